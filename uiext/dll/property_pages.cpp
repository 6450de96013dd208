// The property pages: sheet start and end, the per-page context, and the
// messages every page answers the same way, with the differences between
// the pages held in the page descriptions below.
#include "property_pages.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "conflict_dialogs.h"
#include "control_access.h"
#include "control_engine.h"
#include "core_binding.h"
#include "devmode_layout.h"
#include "dialog_texts.h"
#include "ini_location.h"
#include "ini_text.h"
#include "media_lists.h"
#include "settings_rules.h"
#include "settings_snapshot.h"
#include "sheet_rules.h"
#include "win_dialog_surface.h"
#include "win_spooler_access.h"

namespace {

// ---- The page table and the pages ----

const CDDM_PAGE_ENTRY kPageTable[] = {
    {"TAB0R", "DDMTAB0", nullptr, nullptr, 3, 2, nullptr},
    {"TAB1R", "DDMTAB1", nullptr, nullptr, 3, 2, nullptr},
    {"TAB2R", "DDMTAB2", nullptr, nullptr, 3, 2, nullptr},
    {"TAB3", "DDMTAB3", nullptr, nullptr, 3, 2, nullptr},
    {},
};

// Identifies each page. The two rowless pages have descriptions but no controls to route.
enum class PageId { kSettings, kPaper, kQuality, kOptions, kJob, kRowless5, kRowless6 };

// Holds everything that differs between pages. PageProcedure and Page read only this description,
// so adding a page means adding an entry here and an exported procedure.
struct PageKind {
  PageId id;
  const char* dialog;           // the control table's dialog name
  LPARAM preview;               // what the common area shows, 0 for nothing
  std::vector<uint32_t> routed;  // controls whose commands are dispatched
  std::vector<uint32_t> edits;   // edits that follow the focus protocol
  // Controls that Adjust hides when the sheet cannot write the printer data.
  std::vector<uint32_t> no_write_hidden;
  bool ends_dialog;              // CDDMEndDialog at WM_DESTROY
};

const PageKind kSettingsPage{PageId::kSettings, "DLGTAB0", kPreviewLayout,
                             {1111, 1141, 1170, 1172, 1173, 1176, 1210, 1220, 1230, 1240, 1410,
                              1420, 1430, 1510, 1521, 1610, 1620, 1621, 1630, 1880, 1891, 1892},
                             {}, {1630}, true};
const PageKind kPaperPage{PageId::kPaper, "DLGTAB1", kPreviewLayout,
                          {1901, 2002, 2003, 2005, 2006, 2007, 2019, 2020, 2023, 2026, 2027, 2029,
                           2030, 2031, 2032},
                          {1902, 1907, 2009, 2014}, {2003, 1892}, true};
const PageKind kQualityPage{PageId::kQuality, "DLGTAB2", kPreviewLayout,
                            {3003, 3202, 3203, 3205, 3206, 3208, 3227, 3228, 3229, 3235, 3246, 3247,
                             3248},
                            {}, {}, true};
const PageKind kOptionsPage{PageId::kOptions, "DLGTAB3", kPreviewPrinter,
                            {4004, 4005, 4008, 4011, 4012}, {4010}, {}, true};
const PageKind kJobPage{PageId::kJob, "DLGTAB4", kPreviewLayout,
                        {5002, 5005, 5009, 5010, 5012}, {5004, 5007, 5014}, {}, true};
// With no preview, no routed controls or edits and ends_dialog false, this page shows no preview,
// treats every command as unhandled and skips CDDMEndDialog.
const PageKind kRowless5{PageId::kRowless5, "DLGTAB5", 0, {}, {}, {}, false};
const PageKind kRowless6{PageId::kRowless6, "DLGTAB6", 0, {}, {}, {}, false};

// The quality page's colour controls, hidden when the device has no colour.
bool IsColourControl(uint32_t id) {
  // These are explicit ids plus three closed ranges, for example 3226 through 3229 inclusive.
  return id == 3201 || id == 3202 || id == 3203 || id == 3204 || id == 3205 || id == 3206 ||
         (id >= 3243 && id <= 3248) || (id >= 3226 && id <= 3229) || (id >= 3209 && id <= 3218);
}

// Template names of tabs that the sheet shows without a caption of their
// own, and the strings that replace them.
struct TabCaption {
  const char* template_name;
  UINT string_id;
};
// Looked up by exact text match in RenameTabs; a tab whose text matches none keeps its caption.
const TabCaption kTabCaptions[] = {
    {"TAB0", 1000}, {"TAB1", 2000}, {"TAB2", 3000}, {"TAB3", 4000}, {"TAB4", 5000},
};

// String-table ids for the warning StartSheet shows when the media lists are missing or
// incomplete.
constexpr UINT kMissingMediaText = 9420;
constexpr UINT kWarningCaption = 9642;

// ---- The UI core's calls ----

// The UI core that runs the pages is the module that loaded this DLL, so
// its calls are taken from the loaded module.
struct UiCore {
  PFN_CDDMCrackInfo crack = nullptr;
  PFN_CDDMDialogAlloc alloc = nullptr;
  PFN_GetCDDMUIInfo info = nullptr;
  PFN_CDDMGetMode mode = nullptr;
  PFN_CDDMEndDialog end = nullptr;
  // Every message is handled only when all five exports were found.
  bool complete() const { return crack && alloc && info && mode && end; }
};

template <typename F>
F Export(HMODULE module, const char* name) {
  // Unlike MediaLists::Call, this does not check the module for null; FindUiCore checks it first.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// GetModuleHandleW takes no reference. If the core module is not loaded, the returned core is all
// null, complete() is false, and every page message goes unhandled.
UiCore FindUiCore() {
  UiCore core;
  HMODULE module = GetModuleHandleW(core_binding::ModuleNames().ui);
  if (module == nullptr) return core;
  core.crack = Export<PFN_CDDMCrackInfo>(module, "CDDMCrackInfo");
  core.alloc = Export<PFN_CDDMDialogAlloc>(module, "CDDMDialogAlloc");
  core.info = Export<PFN_GetCDDMUIInfo>(module, "GetCDDMUIInfo");
  core.mode = Export<PFN_CDDMGetMode>(module, "CDDMGetMode");
  core.end = Export<PFN_CDDMEndDialog>(module, "CDDMEndDialog");
  return core;
}

// ---- The sheet ----

INT_PTR CALLBACK CommonAreaProc(HWND, UINT message, WPARAM, LPARAM) {
  // TRUE on WM_INITDIALOG lets the dialog manager set the default focus; the common area handles
  // nothing else.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Returns empty text when the file cannot be opened, is empty, or is larger than 4 << 20 =
// 4,194,304 bytes. A failed read also yields empty text, and a short read keeps only the bytes
// read.
std::string ReadWholeFile(const std::string& path) {
  std::string text;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  LARGE_INTEGER size{};
  // The INI file is small; one that claims more than 4 MiB is not ours.
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= (4 << 20)) {
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
    text.resize(read);
  }
  CloseHandle(file);
  return text;
}

// The trailing separator is kept, so "C:\drv\x.dll" gives "C:\drv\". A null path or a path without
// a separator gives empty text.
std::string DirectoryOf(const char* path) {
  if (path == nullptr) return {};
  std::string text(path);
  const size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// The state all pages of one sheet share, from the first page's start to
// the last page's end. The sheet block of the UI core points at it.
struct Sheet {
  std::string ini_path;
  settings::IniText ini;
  controls::TableBindings bindings;
  // May be null if allocation failed. StartSheet then warns, and users of media must check for
  // null.
  std::unique_ptr<uiext::MediaLists> media;
  // Created once per sheet and reparented onto whichever page is active. Null if creation failed,
  // in which case preview and change messages are skipped.
  HWND common_area = nullptr;
  // Set by EndSheet; nothing else shown here reads it.
  bool ended = false;
  bool settings_changed = false;  // the common area's refresh reads it
  // True when PrinterDataWritable failed, which makes Adjust hide each page's no_write_hidden
  // controls.
  bool no_write = false;
  // Cleared by the settings page's first activation, so kMsgFirstActivation is posted once per
  // sheet.
  bool first_activation_pending = true;
  // Each Page constructor adds one and each destructor removes one. The page that brings it to
  // zero deletes the sheet.
  int pages = 0;  // pages that hold the sheet
};

// The extension's layout of the UI core's sheet block.
struct SheetBlock {
  uint32_t signature;
  // Non-zero from StartSheet until EndSheet. Together with the signature it decides whether a page
  // joins an existing sheet.
  uint32_t started;
  uint32_t started_again;
  Sheet* sheet;
};
// A block without this signature is treated as not started, so the first page initialises it.
constexpr uint32_t kSheetSignature = 0x48535850;  // "PXSH"
// The extension's layout must fit in the block that the UI core allocates.
static_assert(sizeof(SheetBlock) <= CDDM_SHEET_BLOCK_SIZE);

// A locked view of the sheet block for one access.
class LockedBlock {
 public:
  // A null handle or a failed GlobalLock gives a view that tests false.
  explicit LockedBlock(HGLOBAL handle)
      : handle_(handle), block_(handle ? static_cast<SheetBlock*>(GlobalLock(handle)) : nullptr) {}
  ~LockedBlock() {
    if (block_ != nullptr) GlobalUnlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  // Not checked; every caller tests the view with operator bool first.
  SheetBlock* operator->() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  HGLOBAL handle_;
  SheetBlock* block_;
};

// The printer data accepts a write: "WriteTest" is stored empty and read
// back. A queue the user may not change hides the editing buttons.
bool PrinterDataWritable(const char* printer) {
  if (printer == nullptr) return false;
  printer_data::WinSpoolerAccess spooler;
  uint32_t error = 0;
  // Opening is tried first with access 12, then with PRINTER_ALL_ACCESS; if neither succeeds the
  // data counts as not writable.
  printer_data::SpoolerAccess::Handle handle = spooler.Open(printer, 12, &error);
  if (handle == nullptr) handle = spooler.Open(printer, PRINTER_ALL_ACCESS, &error);
  if (handle == nullptr) return false;
  const uint8_t empty[1] = {0};
  // One NUL byte is stored as an empty REG_SZ value.
  bool writable = spooler.Set(handle, "WriteTest", REG_SZ, empty, 1) == ERROR_SUCCESS;
  if (writable) {
    uint32_t type = 0, needed = 0;
    // A sizing query with no buffer only reports the needed size in needed.
    spooler.Get(handle, "WriteTest", &type, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed + 1);
    // Writable only if the read-back reports a non-zero size and the second read succeeds.
    writable = needed > 0 && spooler.Get(handle, "WriteTest", &type, buffer.data(),
                                         static_cast<uint32_t>(buffer.size()),
                                         &needed) == ERROR_SUCCESS;
  }
  spooler.Close(handle);
  return writable;
}

// ---- One page ----

class ShowItemsThroughEngine : public settings::ShowItemRule {
 public:
  void set_engine(controls::ControlEngine* engine) { engine_ = engine; }
  bool IsItemShown(std::string_view key) override {
    // Without an engine every item counts as shown.
    return engine_ == nullptr || engine_->IsItemShown(key);
  }

 private:
  controls::ControlEngine* engine_ = nullptr;
};

class Page {
 public:
  // The initialisers depend on declaration order. engine_ receives pointers to context_, surface_
  // and texts_, and rules_ receives engine_ and presenter_, so those members must stay declared
  // before the ones that use them.
  Page(HWND window, const PageKind& kind, HMODULE resources, LPDEVMODEA devmode,
       PCDDM_DEVICE_INFO block, HGLOBAL sheet_block, Sheet* sheet)
      : window_(window),
        kind_(kind),
        resources_(resources),
        devmode_(devmode),
        block_(block),
        sheet_block_(sheet_block),
        sheet_(sheet),
        surface_(window, resources, {}, 0),
        texts_(resources),
        presenter_(resources, window),
        engine_(Environment()),
        rules_(&sheet->ini, controls::ControlTable(), &engine_, &presenter_, nullptr) {
    // The view spans the public DEVMODE part (dmSize) plus the driver's private bytes
    // (dmDriverExtra).
    context_.devmode = settings::DevmodeView(
        reinterpret_cast<uint8_t*>(devmode), static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra);
    context_.services.controls = &sheet->bindings;
    show_items_.set_engine(&engine_);
    context_.services.show_items = &show_items_;
    context_.services.ini = &sheet->ini;
    context_.ini_path = sheet->ini_path;
    // Rules are attached only after both engine_ and rules_ exist, because each refers to the
    // other.
    engine_.set_rules(&rules_);
    ++sheet_->pages;
  }
  ~Page() {
    // The sheet outlives every page that holds it and is freed with the last one.
    if (--sheet_->pages == 0) delete sheet_;
  }

  void Create(bool read_only);
  void Activate();
  INT_PTR Command(WPARAM wparam, LPARAM lparam);
  void Scroll(WPARAM wparam, LPARAM lparam);
  void Apply();
  // Cancel puts back the settings of the page's creation or last Apply;
  // the working snapshot follows every accepted change for change
  // detection, so it cannot serve.
  void Reset() {
    // applied_ is set by Create and by each Apply.
    context_.snapshot = applied_;
    settings::RestoreSnapshot(context_);
  }
  void Refresh();
  void EndSheet();
  const PageKind& kind() const { return kind_; }

 private:
  controls::EngineEnvironment Environment() {
    controls::EngineEnvironment environment;
    environment.context = &context_;
    environment.surface = &surface_;
    environment.texts = &texts_;
    // Null when the sheet's media lists could not be allocated.
    environment.media = sheet_->media.get();
    return environment;
  }
  void DisableEverything();
  void DisableOptionButtons();
  void Adjust();
  void AfterAcceptedChange(uint32_t control_id);

  HWND window_;
  // A reference to one of the static page descriptions, so it stays valid for the page's lifetime.
  const PageKind& kind_;
  HMODULE resources_;
  LPDEVMODEA devmode_;
  PCDDM_DEVICE_INFO block_;
  HGLOBAL sheet_block_;
  Sheet* sheet_;
  settings::ExtensionContext context_;
  ShowItemsThroughEngine show_items_;
  controls::WinDialogSurface surface_;
  controls::ModuleTexts texts_;
  uiext::DialogConflictPresenter presenter_;
  controls::ControlEngine engine_;
  rules::SheetRules rules_;
  settings::Snapshot applied_;
  bool read_only_ = false;
  // True between EN_SETFOCUS and EN_KILLFOCUS of one of the page's edits.
  bool edit_focus_ = false;
};

void Page::DisableEverything() {
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // The common area is skipped because it is a child of the active page but belongs to the
    // sheet.
    if (child != sheet_->common_area) EnableWindow(child, FALSE);
  }
}

void Page::Adjust() {
  if (sheet_->no_write) {
    // Adjust only hides controls; nothing here shows them again.
    for (uint32_t id : kind_.no_write_hidden) ShowWindow(GetDlgItem(window_, static_cast<int>(id)), SW_HIDE);
  }
  // A dmColor of zero hides every colour control of the quality page.
  if (kind_.id == PageId::kQuality && devmode_->dmColor == 0) {
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (IsColourControl(static_cast<uint32_t>(GetDlgCtrlID(child)))) ShowWindow(child, SW_HIDE);
    }
  }
}

void Page::Create(bool read_only) {
  read_only_ = read_only;
  // Template placeholder texts are replaced before the engine initialises the controls.
  uiext::LoadChildTexts(window_, resources_);
  // The first snapshot is the baseline both for change detection and for Reset.
  settings::TakeSnapshot(context_);
  applied_ = context_.snapshot;
  engine_.InitPageControls(kind_.dialog);
  DisableOptionButtons();
  // Read-only is applied last, after the engine and the option-button rule have set control
  // states.
  if (read_only_) DisableEverything();
}

// Add and Remove wait until an option of either list is selected.
void Page::DisableOptionButtons() {
  if (kind_.id != PageId::kOptions) return;
  EnableWindow(GetDlgItem(window_, 4004), FALSE);
  EnableWindow(GetDlgItem(window_, 4005), FALSE);
}

// Controls are initialised again on every activation, then hidden per Adjust, then refreshed. The
// option-button and read-only rules are applied again after the refresh so that whatever the
// refresh enabled is disabled again.
void Page::Activate() {
  engine_.InitPageControls(kind_.dialog);
  Adjust();
  if (sheet_->common_area != nullptr && kind_.preview != 0) {
    SendMessageA(sheet_->common_area, kMsgShowPreview, 0, kind_.preview);
  }
  if (kind_.id == PageId::kSettings && sheet_->first_activation_pending) {
    sheet_->first_activation_pending = false;
    // The message is posted, not sent, so it arrives after activation has finished.
    PostMessageA(window_, kMsgFirstActivation, 0, 0);
  }
  engine_.RefreshPage(true, kind_.dialog);
  DisableOptionButtons();
  if (read_only_) DisableEverything();
  // The shared common area moves onto the newly active page and is raised and shown at its own
  // size.
  if (sheet_->common_area != nullptr && GetParent(sheet_->common_area) != window_) {
    SetParent(sheet_->common_area, window_);
    SetWindowPos(sheet_->common_area, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  }
}

void Page::AfterAcceptedChange(uint32_t control_id) {
  settings::NormaliseSettings(context_, control_id, false);
  // The snapshot is taken again so the next SettingsChanged compares against the state just
  // accepted.
  settings::TakeSnapshot(context_);
  // Tells the property sheet the page is changed, which enables its Apply button.
  PropSheet_Changed(GetParent(window_), window_);
  Adjust();
  if (sheet_->common_area != nullptr) SendMessageA(sheet_->common_area, kMsgSettingsChanged, 0, 0);
}

INT_PTR Page::Command(WPARAM wparam, LPARAM) {
  const uint32_t id = LOWORD(wparam);
  const uint32_t code = HIWORD(wparam);
  bool handled = false;
  bool changed = false;
  // Routed controls are dispatched for every notification code. Edits are dispatched only for the
  // three codes below, and any other control goes unhandled.
  if (std::find(kind_.routed.begin(), kind_.routed.end(), id) != kind_.routed.end()) {
    handled = true;
    changed = engine_.DispatchControlCommand(code, id);
  } else if (std::find(kind_.edits.begin(), kind_.edits.end(), id) != kind_.edits.end()) {
    // An edit commits what was typed when it loses the focus; while it has
    // the focus every change marks the sheet changed.
    if (code == EN_SETFOCUS) {
      edit_focus_ = true;
      handled = true;
    } else if (code == EN_UPDATE && edit_focus_) {
      handled = true;
      changed = engine_.DispatchControlCommand(code, id);
      sheet_->settings_changed = true;
      PropSheet_Changed(GetParent(window_), window_);
    } else if (code == EN_KILLFOCUS) {
      handled = true;
      changed = engine_.DispatchControlCommand(code, id);
      edit_focus_ = false;
    }
  }
  if (!handled) return FALSE;
  // The engine reporting a change is not enough; the settings must also differ from the snapshot.
  const bool accepted = changed && settings::SettingsChanged(context_);
  if (accepted) AfterAcceptedChange(id);
  // While typing in a focused edit, the EN_UPDATE branch keeps the flag true. Otherwise it follows
  // whether this command was accepted, so an EN_KILLFOCUS that changes nothing clears it.
  if (!(code == EN_UPDATE && edit_focus_)) sheet_->settings_changed = accepted;
  engine_.RefreshPage(changed, kind_.dialog);
  if (read_only_) DisableEverything();
  return TRUE;
}

void Page::Scroll(WPARAM wparam, LPARAM lparam) {
  // For scroll messages the lParam is the scroll control's window, so the control id is taken from
  // it.
  const uint32_t id = static_cast<uint32_t>(GetDlgCtrlID(reinterpret_cast<HWND>(lparam)));
  const bool changed = engine_.DispatchControlCommand(HIWORD(wparam), id);
  if (changed && settings::SettingsChanged(context_)) {
    settings::NormaliseSettings(context_, id, false);
    sheet_->settings_changed = true;
    PropSheet_Changed(GetParent(window_), window_);
  }
  engine_.RefreshPage(changed, kind_.dialog);
  if (read_only_) DisableEverything();
}

void Page::Apply() {
  if (kind_.id == PageId::kSettings) {
    // Only the settings page normalises with the final flag set, and it clears the shared changed
    // flag.
    settings::NormaliseSettings(context_, 0, true);
    sheet_->settings_changed = false;
  }
  if (kind_.id == PageId::kPaper) {
    // A number typed but not yet left is committed as if the box lost the
    // focus.
    for (uint32_t id : kind_.edits) {
      // Each edit is sent a synthetic EN_KILLFOCUS and its settings normalised, even if it never
      // had the focus.
      engine_.DispatchControlCommand(EN_KILLFOCUS, id);
      settings::NormaliseSettings(context_, id, false);
    }
    engine_.RefreshPage(true, kind_.dialog);
  }
  // Only these three pages take a new snapshot here. For the others applied_ becomes the snapshot
  // last taken, by Create or after the last accepted change.
  if (kind_.id == PageId::kSettings || kind_.id == PageId::kPaper || kind_.id == PageId::kQuality) {
    settings::TakeSnapshot(context_);
  }
  // This becomes what Reset restores.
  applied_ = context_.snapshot;
}

void Page::Refresh() {
  engine_.InitPageControls(kind_.dialog);
  engine_.RefreshPage(true, kind_.dialog);
  DisableOptionButtons();
  // This answers kMsgSettingsChanged. Normalising with the final flag and clearing
  // settings_changed matches what Apply does on the settings page.
  settings::NormaliseSettings(context_, 0, true);
  sheet_->settings_changed = false;
  if (read_only_) DisableEverything();
}

// Sheet end, by the first page to go: the common area goes and the sheet
// is marked ended so the other pages only clean up after themselves.
void Page::EndSheet() {
  LockedBlock block(sheet_block_);
  // Only the first page to end finds the block marked started; every later page returns here.
  if (!block || block->signature != kSheetSignature || block->started == 0) return;
  if (sheet_->common_area != nullptr) DestroyWindow(sheet_->common_area);
  sheet_->common_area = nullptr;
  // Commits or discards the media lists by their changed flags. The Sheet itself is freed later by
  // the last Page destructor.
  if (sheet_->media != nullptr) sheet_->media->End();
  sheet_->ended = true;
  block->started = 0;
  block->started_again = 0;
  block->sheet = nullptr;
}

// ---- Sheet start ----

void RenameTabs(HWND sheet, HMODULE resources) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  if (tabs == nullptr) return;
  const int count = TabCtrl_GetItemCount(tabs);
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The tab text is read into a 64-byte buffer; a tab that cannot be read is skipped.
    if (!SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item))) continue;
    for (const TabCaption& caption : kTabCaptions) {
      char replacement[64];
      if (std::strcmp(text, caption.template_name) == 0 &&
          LoadStringA(resources, caption.string_id, replacement, sizeof replacement) > 0) {
        item.pszText = replacement;
        SendMessageA(tabs, TCM_SETITEMA, i, reinterpret_cast<LPARAM>(&item));
      }
    }
  }
}

// The sheet of the block, started by the first page that comes.
Sheet* StartSheet(HWND page, HGLOBAL handle, HMODULE resources, PCDDM_DEVICE_INFO block) {
  LockedBlock locked(handle);
  if (!locked) return nullptr;
  // A later page joins the sheet already recorded in the block, so the set-up below runs once per
  // sheet.
  if (locked->signature == kSheetSignature && locked->started != 0 && locked->sheet != nullptr) {
    return locked->sheet;
  }
  auto* sheet = new (std::nothrow) Sheet;
  if (sheet == nullptr) return nullptr;
  const std::string driver_directory = DirectoryOf(block->pDataFile);
  settings::ExtensionContext scratch;
  // The low byte of GetVersion's low word is the major Windows version.
  const DWORD version = GetVersion();
  sheet->ini_path = settings::FixIniPath(scratch, nullptr, driver_directory, LOBYTE(LOWORD(version)));
  // Without a path the INI text stays default-constructed.
  if (!sheet->ini_path.empty()) sheet->ini = settings::IniText(ReadWholeFile(sheet->ini_path));
  sheet->no_write = !PrinterDataWritable(block->pPrinterName);
  HWND property_sheet = GetParent(page);
  sheet->common_area = CreateDialogParamA(resources, "DLGCOMMONAREA", property_sheet,
                                          CommonAreaProc, 0);
  // Set-up continues without a common area after telling the user.
  if (sheet->common_area == nullptr) {
    MessageBoxA(page, "CreateDialog Failed", "CreateDialog Result", MB_OK);
  }
  RenameTabs(property_sheet, resources);
  HMODULE self = nullptr;
  // The module containing StartSheet is this extension; the handle is taken without adding a
  // reference.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&StartSheet), &self);
  sheet->media.reset(new (std::nothrow) uiext::MediaLists(self, block));
  // The warning appears at most once per sheet, because only sheet start reaches it.
  if (sheet->media == nullptr || sheet->media->Incomplete()) {
    char text[256] = {}, caption[64] = {};
    LoadStringA(resources, kMissingMediaText, text, sizeof text);
    LoadStringA(resources, kWarningCaption, caption, sizeof caption);
    MessageBoxA(page, text, caption, MB_OK | MB_ICONWARNING);
  }
  // The block is marked only after every step has run, so an early failure leaves it unmarked and
  // the next page tries again.
  locked->signature = kSheetSignature;
  locked->started = 1;
  locked->started_again = 1;
  locked->sheet = sheet;
  return sheet;
}

// ---- The page procedure ----

// What the UI core's context memory holds for a page.
struct ContextRecord {
  uint32_t signature;
  Page* page;
};
// Records without this signature (never set, or zeroed at WM_DESTROY) give no page.
constexpr uint32_t kContextSignature = 0x45474150;  // "PAGE"

// Messages that arrive before WM_INITDIALOG set the record, or after WM_DESTROY cleared it, give
// null and go unhandled.
Page* PageOf(const UiCore& core, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LPVOID memory = nullptr;
  if (!core.crack(window, message, wparam, lparam, nullptr, nullptr, &memory, nullptr, nullptr,
                  nullptr) ||
      memory == nullptr) {
    return nullptr;
  }
  auto* record = static_cast<ContextRecord*>(memory);
  return record->signature == kContextSignature ? record->page : nullptr;
}

INT_PTR InitPage(const UiCore& core, const PageKind& kind, HWND window, WPARAM wparam,
                 LPARAM lparam) {
  HANDLE ui_core = nullptr;
  HMODULE resources = nullptr;
  LPVOID memory = nullptr, private_part = nullptr;
  LPDEVMODEA devmode = nullptr;
  PCDDM_DEVICE_INFO block = nullptr;
  if (!core.crack(window, WM_INITDIALOG, wparam, lparam, &ui_core, &resources, &memory, &devmode,
                  &private_part, &block) ||
      devmode == nullptr || block == nullptr) {
    return FALSE;
  }
  auto* record = static_cast<ContextRecord*>(core.alloc(window, sizeof(ContextRecord) + 8));
  CDDM_PAGE_INFO* info = core.info(window, WM_INITDIALOG, wparam, lparam);
  if (record == nullptr || info == nullptr) return FALSE;
  // The sheet block comes from the UI core's page info, so pages of one sheet share it.
  Sheet* sheet = StartSheet(window, info->hSheetBlock, resources, block);
  if (sheet == nullptr) return FALSE;
  auto* page = new (std::nothrow) Page(window, kind, resources, devmode, block, info->hSheetBlock, sheet);
  if (page == nullptr) {
    // A sheet that no page holds is freed here.
    if (sheet->pages == 0) delete sheet;
    return FALSE;
  }
  record->signature = kContextSignature;
  record->page = page;
  DWORD flags = 0;
  // The page is read-only only if the mode query succeeds and reports CDDM_MODE_READ_ONLY.
  const bool read_only = core.mode(window, WM_INITDIALOG, lparam, &flags) && (flags & CDDM_MODE_READ_ONLY);
  page->Create(read_only);
  return TRUE;
}

INT_PTR PageProcedure(const PageKind& kind, HWND window, UINT message, WPARAM wparam,
                      LPARAM lparam) {
  // The core's exports are looked up again on every message, and nothing is cached between calls.
  const UiCore core = FindUiCore();
  if (!core.complete()) return FALSE;
  // WM_INITDIALOG is handled before PageOf because the page record does not exist yet.
  if (message == WM_INITDIALOG) return InitPage(core, kind, window, wparam, lparam);
  Page* page = PageOf(core, window, message, wparam, lparam);
  if (page == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return page->Command(wparam, lparam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      page->Scroll(wparam, lparam);
      return TRUE;
    case kMsgSettingsChanged:
      page->Refresh();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      switch (header->code) {
        case PSN_SETACTIVE:
          page->Activate();
          // A result of 0 accepts the activation.
          SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
          return TRUE;
        case PSN_APPLY:
          page->Apply();
          SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_NOERROR);
          return TRUE;
        case PSN_RESET:
          page->Reset();
          return TRUE;
        case PSN_KILLACTIVE:
          // FALSE lets the page be left; the page does no validation of its own here.
          SetWindowLongPtrA(window, DWLP_MSGRESULT, FALSE);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DESTROY: {
      // The first page destroyed ends the sheet; later pages only tear themselves down.
      page->EndSheet();
      auto* record = static_cast<ContextRecord*>(nullptr);
      LPVOID memory = nullptr;
      if (core.crack(window, message, wparam, lparam, nullptr, nullptr, &memory, nullptr, nullptr,
                     nullptr)) {
        // The record pointer is fetched before the page is deleted, so it can be cleared
        // afterwards.
        record = static_cast<ContextRecord*>(memory);
      }
      const bool ends = page->kind().ends_dialog;
      // Deleting the last page also deletes the shared Sheet through the Page destructor.
      delete page;
      // Zeroing the record clears its signature, so PageOf finds no page in any message that
      // arrives later.
      if (record != nullptr) *record = {};
      // The rowless pages have ends_dialog false and skip CDDMEndDialog.
      if (ends) core.end(window, 0);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

extern "C" {

// The returned table is static and ends with an all-empty entry; the device info argument is not
// used.
const CDDM_PAGE_ENTRY* WINAPI GetPropSheetPages(PCDDM_DEVICE_INFO) { return kPageTable; }

// Each exported procedure binds the shared page procedure to one page description.
INT_PTR CALLBACK DDMTAB0(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kSettingsPage, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB1(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kPaperPage, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB2(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kQualityPage, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB3(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kOptionsPage, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB4(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kJobPage, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB5(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kRowless5, window, message, wparam, lparam);
}
INT_PTR CALLBACK DDMTAB6(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PageProcedure(kRowless6, window, message, wparam, lparam);
}

}  // extern "C"
