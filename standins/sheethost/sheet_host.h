// The common property sheet UI as a printer interface DLL meets it: the
// spooler's common UI calls the DLL's sheet function (DrvDocumentPropertySheets,
// DrvDevicePropertySheets) with the reasons INIT, GET_INFO_HEADER,
// SET_RESULT and DESTROY, and hands it a callback through which the DLL adds
// its pages and reports results. Wine's common UI does not offer the
// callback functions such a DLL uses (adding an ANSI page, setting a
// result), so tests and tools run the DLL through this host instead.
//
// The host plays one sheet the way the common UI does:
//
//   INIT             the DLL adds its pages (CPSFUNC_ADD_PROPSHEETPAGEA/W);
//                    a result of 0 or less ends the sheet (DESTROY follows)
//   GET_INFO_HEADER  the DLL fills the header: flags, title, instance
//   the sheet        shown as a real modeless property sheet when asked;
//                    a page's CPSFUNC_SET_RESULT comes back to the DLL as
//                    SET_RESULT with that result
//   DESTROY          always, last; its parameter is 1 when OK closed the sheet
//
// Every call in either direction is recorded, one line each, and the host
// can be told to refuse an added page. Pages are run through the host's own
// dialog procedure, which hands the page's procedure, at WM_INITDIALOG, a
// copy of its page structure followed by the common UI's PSPINFO, as the
// common UI does.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <compstui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sheethost {

struct SheetOptions {
  // Create the property sheet window. Without it the host goes from the
  // header straight to DESTROY (or to `result_without_window` first).
  bool show = false;
  HWND owner = nullptr;
  // Called with the shown sheet's window: take screenshots, press buttons.
  // When it returns with the sheet still open, the host cancels it.
  std::function<void(HWND sheet)> while_shown;
  // Without a window: a result a page would set (CPSFUNC_SET_RESULT), or
  // -1 for none.
  LONG_PTR result_without_window = -1;
  // The added page (1-based) that the host refuses; 0 refuses none.
  int refuse_page = 0;
};

struct SheetOutcome {
  LONG init_result = 0;   // what INIT returned
  bool shown = false;
  bool ok = false;        // closed with OK
  std::wstring title;     // from GET_INFO_HEADER
  WORD header_flags = 0;
  HINSTANCE header_instance = nullptr;
};

class SheetHost {
 public:
  SheetHost();
  ~SheetHost();
  SheetHost(const SheetHost&) = delete;
  SheetHost& operator=(const SheetHost&) = delete;

  // Runs `sheet_function` (the DLL's sheet export) with `parameter` (a
  // DOCUMENTPROPERTYHEADER or DEVICEPROPERTYHEADER) as the common UI does.
  SheetOutcome Run(PFNPROPSHEETUI sheet_function, LPARAM parameter, const SheetOptions& options);

  // Every call so far, in order: "reason INIT -> 1", "CPSFUNC_ADD_PROPSHEETPAGEA
  // page 1 -> accepted", "CPSFUNC_SET_RESULT 1", "reason SET_RESULT 1 -> 1", ...
  const std::vector<std::string>& calls() const { return calls_; }
  // The pages the DLL added, as it handed them over.
  size_t page_count() const;
  const PROPSHEETPAGEA* page(size_t index) const;

  struct Page;
  struct Sheet;

 private:
  friend LONG_PTR CALLBACK ComPropSheet(HANDLE, UINT, LPARAM, LPARAM);
  friend INT_PTR CALLBACK HostPageProc(HWND, UINT, WPARAM, LPARAM);

  LONG CallSheetFunction(WORD reason, LPARAM parameter);
  LONG_PTR Callback(UINT function, LPARAM first, LPARAM second);
  void Record(const char* format, ...);

  std::unique_ptr<Sheet> sheet_;
  std::vector<std::string> calls_;
};

}  // namespace sheethost
