/*
 * Loads the RENDER03 renderer module and fills a RendererBinding with its exports. BindRenderer
 * tries the loader's default safe directories first and falls back to the printer driver
 * directory, then demands ImfWritePrinter (and ImfStartDoc on request) before handing the binding
 * out. ReleaseRenderer frees the module and resets the binding. A failed bind frees any module it
 * loaded and leaves the binding default-constructed.
 */
#include "renderer_binding.h"

#include <cstdio>
#include <string>

#include "spooler_api.h"

namespace jspool {

namespace {

constexpr char kRendererName[] = "RENDER03";

// RENDER03 as the printer's driver installs it: <driver directory>\<version>\RENDER03.DLL.
HMODULE LoadFromDriverDirectory(HANDLE printer) {
  std::string directory;
  // An unreadable or empty directory gives up here, which also keeps path.back() further down from
  // touching an empty string.
  if (!ReadDriverDirectory(&directory) || directory.empty()) return nullptr;
  // Only an absolute directory: a relative one would be resolved against
  // whatever the current directory happens to be.
  const bool absolute = (directory.size() > 2 && directory[1] == ':' &&
                         (directory[2] == '\\' || directory[2] == '/')) ||
                        directory.rfind("\\\\", 0) == 0;
  // Accepted forms are a drive path such as "C:\drivers" or a UNC path starting with two
  // backslashes.
  if (!absolute) return nullptr;
  DWORD version = 0;
  char name[64];
  // With driver version 3 the name becomes "3\RENDER03"; without a readable version the DLL is
  // looked for directly in the driver directory.
  if (ReadDriverVersion(printer, &version)) {
    std::snprintf(name, sizeof name, "%lu\\%s", static_cast<unsigned long>(version), kRendererName);
  } else {
    std::snprintf(name, sizeof name, "%s", kRendererName);
  }
  std::string path = directory;
  // A separator is added only when missing, so "C:\drv" and "C:\drv\" both give
  // "C:\drv\3\RENDER03.DLL".
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  path += ".DLL";
  if (path.size() >= MAX_PATH) return nullptr;
  // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH makes the loader resolve the DLL's own
  // dependencies from its directory.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename F>
F Export(HMODULE module, const char* name) {
  // The cast through a plain function pointer turns GetProcAddress's result into F; a missing
  // export yields null.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

bool BindRenderer(HANDLE printer, bool need_start_doc, RendererBinding* binding) {
  *binding = RendererBinding();
  // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS leaves the current directory out of the search.
  HMODULE module = LoadLibraryExA("RENDER03.DLL", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) module = LoadFromDriverDirectory(printer);
  if (module == nullptr) return false;

  RendererBinding bound;
  bound.module = module;
  bound.start_doc = Export<IMF_STARTDOC>(module, "ImfStartDoc");
  bound.end_doc = Export<IMF_ENDDOC>(module, "ImfEndDoc");
  bound.write_printer = Export<IMF_WRITEPRINTER>(module, "ImfWritePrinter");
  // The error is set after FreeLibrary so that the unloading cannot overwrite it; *binding still
  // holds the defaults set on entry.
  if (bound.write_printer == nullptr || (need_start_doc && bound.start_doc == nullptr)) {
    FreeLibrary(module);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // Without both ImfStartDoc and ImfEndDoc, abort, exchange_info and set_file_info stay null.
  if (bound.start_doc != nullptr && bound.end_doc != nullptr) {
    bound.abort = Export<IMF_ABORT>(module, "ImfAbort");
    bound.exchange_info = Export<IMF_EXCHANGEINFO>(module, "ImfExchangeInfo");
    bound.set_file_info = Export<IMF_SETFILEINFO>(module, "ImfSetFileInfo");
  }
  *binding = bound;
  return true;
}

bool ReleaseRenderer(RendererBinding* binding) {
  // The binding is reset even when there was no module or FreeLibrary failed.
  const bool freed = binding->module != nullptr && FreeLibrary(binding->module);
  *binding = RendererBinding();
  return freed;
}

}  // namespace jspool
