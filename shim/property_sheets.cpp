// The document and device property sheets. The common property sheet UI
// calls the sheet procedure with a reason; the sheet context lives in the
// sheet's user data from the initialise reason to the destroy reason. The
// UI core builds the pages; each page runs behind the wrapper below, which
// finds the page's own dialog procedure through the UI core and reports an
// applied page to the common UI.
#include <memory>
#include <vector>

#include "document_properties.h"
#include "driver_context.h"
#include "ui_interface.h"
#include "win_devmode.h"

namespace shim {

namespace {

// This is the window property under which a page keeps the common UI's page info from
// WM_INITDIALOG until WM_NCDESTROY.
const char kPageInfoProperty[] = "UISHIM.PSPINFO";

// Holds the state of one open sheet, owned through the sheet's user data. The pages are copies of
// the core's pages with the dialog procedure replaced.
struct SheetContext {
  DriverContext driver;
  bool document = false;
  DOCUMENTPROPERTYHEADER* header = nullptr;  // document sheets
  DWORD mode = 0;
  BOOL sheet_created = FALSE;
  CDDM_SHEET_DATA sheet = {};
  std::vector<uint8_t> working;  // the ANSI working devmode
  std::vector<PROPSHEETPAGEA> pages;
};

// Every page is run through this wrapper. The UI core maps the window and message to the page's
// record, whose own dialog procedure handles the message. The wrapper only adds the stored page
// info and the apply report.
INT_PTR CALLBACK PageProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ShimModule* module = Module();
  if (module == nullptr || module->cores.ui().GetUIInfo == nullptr) return FALSE;
  if (message == WM_INITDIALOG && lparam != 0) {
    // The common UI's data for this page follows the page structure.
    auto* page = reinterpret_cast<PROPSHEETPAGEA*>(lparam);
    auto* info = reinterpret_cast<PSPINFO*>(reinterpret_cast<BYTE*>(lparam) + page->dwSize);
    // The info is stored only when its size matches PSPINFO.
    if (info->cbSize == sizeof(PSPINFO)) SetPropA(window, kPageInfoProperty, info);
  }
  const CDDM_PAGE_INFO* record = module->cores.ui().GetUIInfo(window, message, wparam, lparam);
  const INT_PTR result =
      record != nullptr && record->pfnDialog != nullptr ? record->pfnDialog(window, message, wparam, lparam) : FALSE;
  // After the page's own procedure has handled PSN_APPLY, the common UI is told that this page's
  // result is OK.
  if (message == WM_NOTIFY && lparam != 0 && reinterpret_cast<NMHDR*>(lparam)->code == PSN_APPLY) {
    auto* info = static_cast<PSPINFO*>(GetPropA(window, kPageInfoProperty));
    if (info != nullptr && info->pfnComPropSheet != nullptr) {
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT,
                            reinterpret_cast<LPARAM>(info->hCPSUIPage), CPSUI_OK);
    }
  } else if (message == WM_NCDESTROY) {
    // The property is removed on the window's last message, so no stale pointer remains.
    RemovePropA(window, kPageInfoProperty);
  }
  return result;
}

// Destroys the core's sheet only if it was created, then frees the context; a null context does
// nothing.
void Destroy(ShimModule& module, SheetContext* context) {
  if (context == nullptr) return;
  if (context->sheet_created && module.cores.ui().DestroyPropertySheet != nullptr) {
    module.cores.ui().DestroyPropertySheet(&context->sheet);
  }
  delete context;
}

// Returns 1 on success and -1 on failure. Once a context has been stored in info->UserData, it
// stays there until the destroy reason.
LONG Initialise(ShimModule& module, PROPSHEETUI_INFO* info, bool document) {
  const auto& ui = module.cores.ui();
  if (ui.CreatePropertySheet == nullptr || ui.GetUIInfo == nullptr || info->pfnComPropSheet == nullptr ||
      info->lParamInit == 0) {
    return -1;
  }
  auto context = std::make_unique<SheetContext>();
  context->document = document;
  HANDLE printer = nullptr;
  const wchar_t* name = nullptr;
  const DEVMODEW* in = nullptr;
  // Document sheets take the printer, name and mode from the document header; the caller's devmode
  // is used only with DM_IN_BUFFER.
  if (document) {
    context->header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
    context->mode = context->header->fMode;
    printer = context->header->hPrinter;
    name = context->header->pszPrinterName;
    if (context->header->pdmIn != nullptr && (context->mode & DM_IN_BUFFER) != 0) {
      in = context->header->pdmIn;
    }
  } else {
    const auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    // Device sheets use kDeviceMode and no input devmode.
    context->mode = kDeviceMode;
    printer = header->hPrinter;
    name = header->pszPrinterName;
  }
  ContextOptions options;
  // The context is localized so the sheet uses the model file for the user's language.
  options.localize = true;
  if (!context->driver.Open(module, printer, name != nullptr ? name : L"", options)) return -1;
  // The working devmode: the defaults (with the printer's own settings),
  // with the caller's devmode merged over them when it is to be used.
  const std::vector<uint8_t> wide = WideDevmode(context->driver.printer(), in);
  if (wide.empty()) return -1;
  // Calling ExtDeviceMode with no buffers yields the core's devmode size, which is passed to
  // AnsiCopy; a result of zero or less is passed as 0.
  const LONG size = ui.ExtDeviceMode(nullptr, context->driver.block(), nullptr, nullptr, nullptr, 0, nullptr);
  context->working = AnsiCopy(reinterpret_cast<const DEVMODEW*>(wide.data()), size > 0 ? size : 0, wide.size());
  if (context->working.empty()) return -1;
  // Changes are allowed only in document sheets that lack DM_NOPERMISSION.
  const BOOL allow_changes = document && (context->mode & DM_NOPERMISSION) == 0;
  context->sheet_created = ui.CreatePropertySheet(0, context->driver.block(),
                                                  reinterpret_cast<LPDEVMODEA>(context->working.data()),
                                                  allow_changes, context->mode, &context->sheet);
  if (!context->sheet_created) {
    // Destroy deletes the released context; sheet_created is false here, so the core's sheet is
    // not destroyed.
    Destroy(module, context.release());
    return -1;
  }
  LONG result = 1;
  // A null page array counts as no pages.
  const DWORD count = context->sheet.pPages != nullptr ? context->sheet.cPages : 0;
  context->pages.assign(context->sheet.pPages, context->sheet.pPages + count);
  for (PROPSHEETPAGEA& page : context->pages) {
    page.pfnDlgProc = PageProcedure;
    // Adding stops at the first page the common UI refuses, and the result becomes -1. The context
    // is still stored, so the destroy reason frees it.
    if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEA,
                              reinterpret_cast<LPARAM>(&page), 0) <= 0) {
      result = -1;
      break;
    }
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(context.release());
  return result;
}

LONG SheetProcedure(PROPSHEETUI_INFO* info, LPARAM param, bool document) {
  ShimModule* module = Module();
  if (module == nullptr) return -1;
  // This stays null until the init reason has stored a context.
  auto* context = reinterpret_cast<SheetContext*>(info->UserData);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      return Initialise(*module, info, document);
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      if (header == nullptr || info->lParamInit == 0) return -1;
      // The title is the printer name from the header that matches the kind of sheet.
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      header->pTitle = document ? reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit)->pszPrinterName
                                : reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit)->pszPrinterName;
      header->hInst = module->self;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      Destroy(*module, context);
      // The field is cleared so a later reason finds no context.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* set = reinterpret_cast<SETRESULT_INFO*>(param);
      if (set == nullptr) return -1;
      // The working devmode is widened into pdmOut only for an OK result in a document sheet with
      // DM_UPDATE or DM_COPY and an output devmode.
      if (context != nullptr && context->document && set->Result == CPSUI_OK &&
          (context->mode & (DM_UPDATE | DM_COPY)) != 0 && context->header->pdmOut != nullptr) {
        WidenInto(context->working.data(), context->working.size(), context->header->pdmOut);
      }
      // The result is passed on whether or not anything was copied.
      info->Result = set->Result;
      return 1;
    }
    default:
      return -1;
  }
}

}  // namespace

}  // namespace shim

extern "C" {

LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM param) {
  return shim::Guarded<LONG>(-1, [&]() -> LONG {
    // A null info means a call without a sheet. In that case param is the document header and the
    // properties are computed directly.
    if (info == nullptr) {
      // No sheet: document properties for the header's devmodes.
      auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(param);
      if (header == nullptr) return -1;
      return shim::DocumentProperties(nullptr, header->hPrinter, header->pszPrinterName,
                                      header->pdmOut, header->pdmIn, header->fMode);
    }
    return shim::SheetProcedure(info, param, true);
  });
}

LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM param) {
  return shim::Guarded<LONG>(-1, [&]() -> LONG {
    // Device sheets have no call without a sheet, so a null info fails.
    if (info == nullptr) return -1;
    return shim::SheetProcedure(info, param, false);
  });
}

}  // extern "C"
