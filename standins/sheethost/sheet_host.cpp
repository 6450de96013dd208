/*
 * Hosts a printer driver's property sheet function for tests and records each exchange as one line
 * in calls_. Run calls the function with INIT and GET_INFO_HEADER, then either shows a modeless
 * property sheet or sets a result with no window, and always ends with DESTROY. During those calls
 * the DLL calls back through ComPropSheet, which checks the sheet's signature and hands off to
 * Callback to add pages, count them or set a result. Each accepted page is kept as a copy of its
 * structure with a PSPINFO after it. When the sheet is shown, HostPageProc stands in for every
 * page's procedure, passes that block at WM_INITDIALOG and notes PSN_APPLY.
 */
#include "sheet_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sheethost {

namespace {

// Name of the window property that holds a page's record from WM_INITDIALOG until WM_NCDESTROY, so
// later messages to that window can find it.
const char kPageProperty[] = "SheetHost.Page";
// A handle the host gives out begins with this word; the callback checks it
// before it trusts the handle.
const uint32_t kSheetSignature = 0x54454853;  // "SHET"
const uint32_t kPageSignature = 0x45474150;   // "PAGE"

// Any reason other than these four is recorded as "?".
const char* ReasonName(WORD reason) {
  switch (reason) {
    case PROPSHEETUI_REASON_INIT: return "INIT";
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return "GET_INFO_HEADER";
    case PROPSHEETUI_REASON_DESTROY: return "DESTROY";
    case PROPSHEETUI_REASON_SET_RESULT: return "SET_RESULT";
  }
  return "?";
}

const struct {
  UINT function;
  const char* name;
} kFunctionNames[] = {
    {CPSFUNC_ADD_HPROPSHEETPAGE, "CPSFUNC_ADD_HPROPSHEETPAGE"},
    {CPSFUNC_ADD_PROPSHEETPAGEW, "CPSFUNC_ADD_PROPSHEETPAGEW"},
    {CPSFUNC_ADD_PCOMPROPSHEETUIA, "CPSFUNC_ADD_PCOMPROPSHEETUIA"},
    {CPSFUNC_ADD_PCOMPROPSHEETUIW, "CPSFUNC_ADD_PCOMPROPSHEETUIW"},
    {CPSFUNC_ADD_PFNPROPSHEETUIA, "CPSFUNC_ADD_PFNPROPSHEETUIA"},
    {CPSFUNC_ADD_PFNPROPSHEETUIW, "CPSFUNC_ADD_PFNPROPSHEETUIW"},
    {CPSFUNC_GET_PAGECOUNT, "CPSFUNC_GET_PAGECOUNT"},
    {CPSFUNC_SET_RESULT, "CPSFUNC_SET_RESULT"},
    {CPSFUNC_ADD_PROPSHEETPAGEA, "CPSFUNC_ADD_PROPSHEETPAGEA"},
};

// A code missing from the table is recorded by number, e.g. 99 gives "CPSFUNC 99".
std::string FunctionName(UINT function) {
  for (const auto& f : kFunctionNames) {
    if (f.function == function) return f.name;
  }
  return "CPSFUNC " + std::to_string(function);
}

std::string Utf8(const std::wstring& text) {
  // Empty text returns at once. Otherwise the first call measures the UTF-8 size and the second
  // fills a string of exactly that size.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), 0);
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

}  // namespace

// One added page: the structure as the DLL handed it over and the block its
// procedure gets at WM_INITDIALOG (that structure, then the PSPINFO).
struct SheetHost::Page {
  uint32_t signature = kPageSignature;
  SheetHost* host = nullptr;
  size_t number = 0;
  bool wide = false;
  // Held as 64-bit words so the block starts 8-byte aligned. Its size is rounded up to whole
  // words.
  std::vector<uint64_t> init_block;  // 8-byte aligned: page structure + PSPINFO
  // Reads the copied structure at the front of init_block, seen through the ANSI layout even when
  // the page came in wide.
  const PROPSHEETPAGEA* page() const { return reinterpret_cast<const PROPSHEETPAGEA*>(init_block.data()); }
  DLGPROC procedure() const { return page()->pfnDlgProc; }
};

struct SheetHost::Sheet {
  uint32_t signature = kSheetSignature;
  SheetHost* host = nullptr;
  PFNPROPSHEETUI function = nullptr;
  PROPSHEETUI_INFO info = {};
  SheetOptions options;
  std::vector<std::unique_ptr<Page>> pages;
  // Counts every add call, refused ones included, so page numbers and refuse_page follow the order
  // of offer. With refuse_page 2, the third offered page keeps the number 3.
  size_t offered = 0;  // pages offered, refused ones included
  // Set by HostPageProc on PSN_APPLY. After a shown sheet closes, it alone decides outcome.ok.
  bool applied = false;
};

// The callback the DLL gets through the info header and each PSPINFO. A null handle, a wrong
// signature or no host gives 0 with ERROR_INVALID_HANDLE.
LONG_PTR CALLBACK ComPropSheet(HANDLE handle, UINT function, LPARAM first, LPARAM second) {
  auto* sheet = static_cast<SheetHost::Sheet*>(handle);
  if (sheet == nullptr || sheet->signature != kSheetSignature || sheet->host == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return sheet->host->Callback(function, first, second);
}

INT_PTR CALLBACK HostPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SheetHost::Page* page = nullptr;
  if (message == WM_INITDIALOG && lparam != 0) {
    // lParam is the property sheet's copy of the host's page structure,
    // whose lParam is the host's page record.
    page = reinterpret_cast<SheetHost::Page*>(reinterpret_cast<const PROPSHEETPAGEA*>(lparam)->lParam);
    if (page == nullptr || page->signature != kPageSignature) return FALSE;
    SetPropA(window, kPageProperty, page);
    // The page procedure gets init_block rather than the sheet's copy, so it sees its own
    // structure, followed by the PSPINFO.
    return page->procedure()(window, message, wparam, reinterpret_cast<LPARAM>(page->init_block.data()));
  }
  // Messages that come before WM_INITDIALOG find no property and return FALSE without reaching the
  // page's procedure.
  page = static_cast<SheetHost::Page*>(GetPropA(window, kPageProperty));
  if (page == nullptr) return FALSE;
  // PSN_APPLY is recorded and flagged before the page's own procedure handles it.
  if (message == WM_NOTIFY && lparam != 0 && reinterpret_cast<NMHDR*>(lparam)->code == PSN_APPLY) {
    page->host->Record("page %zu: PSN_APPLY", page->number);
    page->host->sheet_->applied = true;
  }
  const INT_PTR result = page->procedure()(window, message, wparam, lparam);
  // The property is removed only after the page procedure has seen WM_NCDESTROY.
  if (message == WM_NCDESTROY) RemovePropA(window, kPageProperty);
  return result;
}

SheetHost::SheetHost() = default;
SheetHost::~SheetHost() = default;

// Lines longer than 511 characters are cut.
void SheetHost::Record(const char* format, ...) {
  char line[512];
  va_list list;
  va_start(list, format);
  std::vsnprintf(line, sizeof line, format, list);
  va_end(list);
  calls_.emplace_back(line);
}

size_t SheetHost::page_count() const { return sheet_ != nullptr ? sheet_->pages.size() : 0; }

const PROPSHEETPAGEA* SheetHost::page(size_t index) const {
  return sheet_ != nullptr && index < sheet_->pages.size() ? sheet_->pages[index]->page() : nullptr;
}

// Sets Reason in the shared info before each call. For SET_RESULT the parameter is a
// SETRESULT_INFO, whose Result is recorded.
LONG SheetHost::CallSheetFunction(WORD reason, LPARAM parameter) {
  sheet_->info.Reason = reason;
  const LONG result = sheet_->function(&sheet_->info, parameter);
  if (reason == PROPSHEETUI_REASON_SET_RESULT) {
    const auto* set = reinterpret_cast<const SETRESULT_INFO*>(parameter);
    Record("reason SET_RESULT %lld -> %ld", static_cast<long long>(set->Result), result);
  } else {
    Record("reason %s -> %ld", ReasonName(reason), result);
  }
  return result;
}

LONG_PTR SheetHost::Callback(UINT function, LPARAM first, LPARAM second) {
  // Works on the sheet of the current Run.
  Sheet& sheet = *sheet_;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEA:
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      const size_t number = ++sheet.offered;
      const auto* given = reinterpret_cast<const PROPSHEETPAGEA*>(first);
      // Both forms have the same layout; the W form's texts are wide.
      if (given == nullptr || given->dwSize < PROPSHEETPAGEA_V1_SIZE || given->dwSize > 0x1000 ||
          given->pfnDlgProc == nullptr) {
        Record("%s page %zu -> refused: no page structure the host can use", FunctionName(function).c_str(),
               number);
        return 0;
      }
      if (static_cast<int>(number) == sheet.options.refuse_page) {
        Record("%s page %zu -> refused (told to)", FunctionName(function).c_str(), number);
        return 0;
      }
      auto page = std::make_unique<Page>();
      page->host = this;
      page->number = number;
      page->wide = function == CPSFUNC_ADD_PROPSHEETPAGEW;
      // Example: a 100-byte total (structure plus PSPINFO) rounds up to 13 words, or 104 bytes.
      page->init_block.assign((given->dwSize + sizeof(PSPINFO) + 7) / 8, 0);
      auto* bytes = reinterpret_cast<uint8_t*>(page->init_block.data());
      std::memcpy(bytes, given, given->dwSize);
      PSPINFO info = {};
      info.cbSize = sizeof info;
      // The page gets the sheet handle and ComPropSheet so it can call back. hCPSUIPage is its
      // record, the same pointer the add call returns.
      info.hComPropSheet = &sheet;
      info.hCPSUIPage = page.get();
      info.pfnComPropSheet = ComPropSheet;
      std::memcpy(bytes + given->dwSize, &info, sizeof info);
      Record("%s page %zu -> accepted", FunctionName(function).c_str(), number);
      sheet.pages.push_back(std::move(page));
      // A nonzero result means accepted; every refusal returns 0.
      return reinterpret_cast<LONG_PTR>(sheet.pages.back().get());
    }
    case CPSFUNC_GET_PAGECOUNT:
      Record("CPSFUNC_GET_PAGECOUNT -> %zu", sheet.pages.size());
      return static_cast<LONG_PTR>(sheet.pages.size());
    case CPSFUNC_SET_RESULT: {
      // Turns the request into a SET_RESULT call of the sheet function and returns 1 whatever that
      // call gives.
      Record("CPSFUNC_SET_RESULT %lld", static_cast<long long>(second));
      SETRESULT_INFO set = {};
      set.cbSize = sizeof set;
      set.hSetResult = reinterpret_cast<HANDLE>(first);
      set.Result = second;
      CallSheetFunction(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set));
      return 1;
    }
    default:
      Record("%s -> not offered by this host", FunctionName(function).c_str());
      // Any other function is recorded and fails with ERROR_NOT_SUPPORTED.
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
  }
}

SheetOutcome SheetHost::Run(PFNPROPSHEETUI sheet_function, LPARAM parameter, const SheetOptions& options) {
  SheetOutcome outcome;
  // Each Run replaces the previous sheet, which frees its pages. Pointers from page() taken
  // earlier then dangle.
  sheet_ = std::make_unique<Sheet>();
  Sheet& sheet = *sheet_;
  sheet.host = this;
  sheet.function = sheet_function;
  sheet.options = options;
  sheet.info.cbSize = sizeof sheet.info;
  sheet.info.Version = PROPSHEETUI_INFO_VERSION;
  sheet.info.hComPropSheet = &sheet;
  sheet.info.pfnComPropSheet = ComPropSheet;
  sheet.info.lParamInit = parameter;

  outcome.init_result = CallSheetFunction(PROPSHEETUI_REASON_INIT, parameter);
  // INIT must return more than 0. Otherwise only DESTROY follows, with 0.
  if (outcome.init_result > 0) {
    PROPSHEETUI_INFO_HEADER header = {};
    header.cbSize = sizeof header;
    header.hWndParent = options.owner;
    // Flags, instance and title are taken only when the function answers the header with more than
    // 0.
    if (CallSheetFunction(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) > 0) {
      outcome.header_flags = header.Flags;
      outcome.header_instance = header.hInst;
      // The spooler's common UI is a Unicode one: the title is wide.
      if (header.pTitle != nullptr) outcome.title = reinterpret_cast<const wchar_t*>(header.pTitle);
      Record("header flags 0x%x title \"%s\"", header.Flags, Utf8(outcome.title).c_str());
    }
    // With show set but no accepted page, no window opens and no result is set, so ok stays false.
    if (options.show && !sheet.pages.empty()) {
      std::vector<HPROPSHEETPAGE> handles;
      for (const auto& page : sheet.pages) {
        // The sheet runs the host's procedure, which runs the page's own.
        PROPSHEETPAGEA copy = {};
        // At most the host's structure size is copied, and dwSize is clamped to match. The page
        // procedure still gets the full original through init_block.
        std::memcpy(&copy, page->page(), std::min<size_t>(page->page()->dwSize, sizeof copy));
        copy.dwSize = std::min<DWORD>(copy.dwSize, sizeof copy);
        // The sheet runs HostPageProc, and its lParam leads back to the page record.
        copy.pfnDlgProc = HostPageProc;
        copy.lParam = reinterpret_cast<LPARAM>(page.get());
        HPROPSHEETPAGE handle = page->wide ? CreatePropertySheetPageW(reinterpret_cast<PROPSHEETPAGEW*>(&copy))
                                           : CreatePropertySheetPageA(&copy);
        if (handle == nullptr) {
          Record("page %zu: the property sheet refused it", page->number);
        } else {
          handles.push_back(handle);
        }
      }
      PROPSHEETHEADERW frame = {};
      frame.dwSize = sizeof frame;
      frame.dwFlags = PSH_MODELESS | ((outcome.header_flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
                      ((outcome.header_flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
      frame.hwndParent = options.owner;
      frame.pszCaption = outcome.title.c_str();
      frame.nPages = static_cast<UINT>(handles.size());
      frame.phpage = handles.data();
      // With PSH_MODELESS, PropertySheetW returns the sheet's window. With no page handles the
      // call is skipped.
      HWND window = handles.empty() ? nullptr : reinterpret_cast<HWND>(PropertySheetW(&frame));
      if (window == nullptr) {
        // Handles never given to a sheet are destroyed here.
        for (HPROPSHEETPAGE handle : handles) DestroyPropertySheetPage(handle);
        Record("the property sheet could not be created");
      } else {
        outcome.shown = true;
        Record("sheet shown with %zu pages", handles.size());
        // while_shown may drive the sheet. If any page is still current afterwards, the host
        // presses Cancel.
        if (options.while_shown) options.while_shown(window);
        if (PropSheet_GetCurrentPageHwnd(window) != nullptr) {
          Record("sheet cancelled by the host");
          PropSheet_PressButton(window, PSBTN_CANCEL);
        }
        // A modeless sheet is ended by its owner once the pages have gone.
        MSG message;
        // Pumps messages until no page is current, for at most 200 rounds of 10 ms, about 2
        // seconds.
        for (int spins = 0; PropSheet_GetCurrentPageHwnd(window) != nullptr && spins < 200; ++spins) {
          while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!PropSheet_IsDialogMessage(window, &message)) {
              TranslateMessage(&message);
              DispatchMessageW(&message);
            }
          }
          Sleep(10);
        }
        DestroyWindow(window);
        outcome.ok = sheet.applied;
        Record("sheet closed with %s", outcome.ok ? "OK" : "Cancel");
      }
    } else if (!options.show && options.result_without_window >= 0) {
      Callback(CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(&sheet), options.result_without_window);
      outcome.ok = options.result_without_window == CPSUI_OK;
    }
  }
  // DESTROY gets 1 only when the outcome is OK.
  CallSheetFunction(PROPSHEETUI_REASON_DESTROY, outcome.ok ? 1 : 0);
  return outcome;
}

}  // namespace sheethost
