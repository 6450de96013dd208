// Binding the journal renderer RENDER03.
#pragma once

#include <windows.h>

#include "jspool03.h"

namespace jspool {

struct RendererBinding {
  HMODULE module = nullptr;
  IMF_STARTDOC start_doc = nullptr;
  IMF_ENDDOC end_doc = nullptr;
  IMF_WRITEPRINTER write_printer = nullptr;
  IMF_ABORT abort = nullptr;
  IMF_SETFILEINFO set_file_info = nullptr;
  IMF_EXCHANGEINFO exchange_info = nullptr;
};

// Loads RENDER03 from the safe search path (the application's directory
// and the system directories, never the current directory), else from the
// printer driver directory's version folder, and takes its exports.
// ImfWritePrinter is required, and ImfStartDoc too when `need_start_doc`;
// the optional exports are taken only when ImfStartDoc, ImfEndDoc and
// ImfWritePrinter all exist. Fails with no module loaded.
bool BindRenderer(HANDLE printer, bool need_start_doc, RendererBinding* binding);

// Frees the module; true when there was one and it was freed.
bool ReleaseRenderer(RendererBinding* binding);

}  // namespace jspool
