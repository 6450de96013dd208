// DDMUIX03 stand-in: the device-module UI core. It answers the devmode
// calls of the printer interface DLL without showing a window (a prompt is
// answered with OK), builds property sheets from the settings UI
// extension's page table, keeps each page's record, context and sheet
// block, and runs the extension's install step. Every call is traced and
// can be made to fail (standin_trace.h, prefix DDMUIX03).
//
// The extension is the module the model's text key "UIExtension" names
// (else UIEXTN03.DLL), looked for beside the model description file and
// then on the safe search path.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ddm_core.h"
#include "devmode_layout.h"
#include "model_loader.h"
#include "standin_trace.h"

// Provided by the core DLL; the assert keeps this declaration in step with the
// PFN_CDDMGetStdDefaults type.
extern "C" BOOL WINAPI CDDMGetStdDefaults(PCDDM_DEVICE_INFO block, LPDEVMODEA devmode);
static_assert(std::is_same_v<decltype(&CDDMGetStdDefaults), PFN_CDDMGetStdDefaults>);

namespace {

namespace layout = devmode_layout;
using standin::Text;

const standin::Trace trace("DDMUIX03");
HMODULE self_module = nullptr;
// Window property that ties a page window to its PageRecord from WM_INITDIALOG until
// CDDMEndDialog.
const char kPageProperty[] = "DDMUIX03.Page";
const DWORD kPrivateSize = layout::kPrivMinSize;
// Public part plus private part: the size CDDMExtDeviceMode reports and writes.
const DWORD kDevmodeSize = sizeof(DEVMODEA) + kPrivateSize;
// Pages of one sheet at most, and the largest page context.
const size_t kMaxPages = 16;
// Largest context a page may ask for (1 MiB).
const DWORD kMaxContext = 1 << 20;

struct Sheet;

// One per page. Its info is what GetCDDMUIInfo returns, sheet leads back to the sheet's devmode
// and block, and context is empty until CDDMDialogAlloc fills it.
struct PageRecord {
  CDDM_PAGE_INFO info;
  Sheet* sheet;
  std::vector<uint8_t> context;  // CDDMDialogAlloc
};

// Owns its page records and the extension module. pages is handed to the caller through
// CDDM_SHEET_DATA, so it is not changed after creation.
struct Sheet {
  HMODULE extension = nullptr;
  PCDDM_DEVICE_INFO block = nullptr;
  LPDEVMODEA devmode = nullptr;
  BOOL allow_changes = FALSE;
  HGLOBAL sheet_block = nullptr;
  std::vector<PROPSHEETPAGEA> pages;
  std::vector<std::unique_ptr<PageRecord>> records;
};

std::mutex sheets_mutex;
// Registries of live sheets and records. Pointers coming back from callers or window properties
// are checked against them before use.
std::set<const Sheet*> sheets;
std::set<const PageRecord*> records;

PageRecord* LiveRecord(const void* pointer) {
  std::lock_guard<std::mutex> lock(sheets_mutex);
  auto* record = static_cast<const PageRecord*>(pointer);
  // Returns the record only while it is registered; the lock is released before the caller uses
  // it.
  return records.count(record) != 0 ? const_cast<PageRecord*>(record) : nullptr;
}

// The page record of a window: from the page structure at WM_INITDIALOG
// (tying it to the window), else from the window.
PageRecord* RecordFor(HWND window, UINT message, LPARAM lparam) {
  if (window == nullptr) return nullptr;
  // At WM_INITDIALOG lparam is the page structure, whose lParam holds the record pointer set at
  // sheet creation.
  if (message == WM_INITDIALOG && lparam != 0) {
    PageRecord* record = LiveRecord(reinterpret_cast<void*>(reinterpret_cast<PROPSHEETPAGEA*>(lparam)->lParam));
    if (record != nullptr) SetPropA(window, kPageProperty, record);
    return record;
  }
  // Later messages find the record through the window property, which exists only after a
  // WM_INITDIALOG with a live record.
  return LiveRecord(GetPropA(window, kPageProperty));
}

// The extension named by the model, beside the model file or on the safe
// search path.
HMODULE LoadExtension(PCDDM_DEVICE_INFO block) {
  std::string error;
  // The model file is parsed afresh each time; this DLL keeps no model cache.
  const std::unique_ptr<ddmcore::Model> model = ddmcore::LoadModelFile(block->pDataFile, &error);
  if (model == nullptr) {
    trace.Line("model", "%s: %s", Text(block->pDataFile), error.c_str());
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  const ddmcore::Key* key = model->FindKey("UIExtension");
  const std::string name = key != nullptr && key->kind == ddmcore::KeyKind::kText ? key->text : "UIEXTN03.DLL";
  std::string path = block->pDataFile;
  // Keeps the data file's directory up to its last slash or backslash. With no separator, npos + 1
  // wraps to 0 and the path is the bare name.
  path = path.substr(0, path.find_last_of("\\/") + 1) + name;
  HMODULE module = nullptr;
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR lets the extension's own dependencies load from its
    // directory.
    module = LoadLibraryExA(path.c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // The fallback searches only the application directory and System32 for the bare name.
  if (module == nullptr) {
    module = LoadLibraryExA(name.c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (module == nullptr) trace.Line("extension", "%s cannot be loaded (error %lu)", name.c_str(), GetLastError());
  return module;
}

template <typename F>
F Export(HMODULE module, const char* name) {
  // Goes through a generic function pointer type to convert the address to F.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool DevmodeOk(const DEVMODEA* dm) {
  // Accepts devmodes shorter than DEVMODEA as long as they reach through dmFields; Merge then
  // checks each field against dmSize.
  return dm != nullptr && dm->dmSize >= offsetof(DEVMODEA, dmFields) + sizeof(DWORD) &&
         dm->dmSize <= sizeof(DEVMODEA);
}

// Takes over what a caller's devmode sets: the public fields its dmFields
// name, and its private part when it has this driver's size and version.
void Merge(DEVMODEA* to, const DEVMODEA* from) {
  const struct {
    DWORD field;
    size_t offset;
  } fields[] = {
      {DM_ORIENTATION, offsetof(DEVMODEA, dmOrientation)},
      {DM_PAPERSIZE, offsetof(DEVMODEA, dmPaperSize)},
      {DM_PAPERLENGTH, offsetof(DEVMODEA, dmPaperLength)},
      {DM_PAPERWIDTH, offsetof(DEVMODEA, dmPaperWidth)},
      {DM_SCALE, offsetof(DEVMODEA, dmScale)},
      {DM_COPIES, offsetof(DEVMODEA, dmCopies)},
      {DM_DEFAULTSOURCE, offsetof(DEVMODEA, dmDefaultSource)},
      {DM_PRINTQUALITY, offsetof(DEVMODEA, dmPrintQuality)},
      {DM_COLOR, offsetof(DEVMODEA, dmColor)},
      {DM_DUPLEX, offsetof(DEVMODEA, dmDuplex)},
      {DM_YRESOLUTION, offsetof(DEVMODEA, dmYResolution)},
      {DM_COLLATE, offsetof(DEVMODEA, dmCollate)},
  };
  for (const auto& f : fields) {
    // A field is taken only when it is flagged and lies wholly within the source's dmSize. Every
    // listed field is a short, so two bytes are copied.
    if ((from->dmFields & f.field) == 0 || f.offset + sizeof(short) > from->dmSize) continue;
    std::memcpy(reinterpret_cast<uint8_t*>(to) + f.offset,
                reinterpret_cast<const uint8_t*>(from) + f.offset, sizeof(short));
    to->dmFields |= f.field;
  }
  const uint8_t* priv = reinterpret_cast<const uint8_t*>(from) + from->dmSize;
  uint32_t version = 0;
  // The private part is read only when it has this driver's size and its version field is 0x0300.
  // A devmode with dmDriverExtra 0 leaves version 0, so its private part is ignored.
  if (from->dmDriverExtra == kPrivateSize) std::memcpy(&version, priv + layout::kPrivVersion, 4);
  if (version == 0x0300) std::memcpy(reinterpret_cast<uint8_t*>(to) + to->dmSize, priv, kPrivateSize);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

LONG WINAPI CDDMExtDeviceMode(HWND window, PCDDM_DEVICE_INFO block, LPDEVMODEA in, LPDEVMODEA out,
                              LPVOID reserved, DWORD mode, LPDEVMODEA printer) {
  trace.Line("CDDMExtDeviceMode", "%p %p %p %p %lu %p", static_cast<void*>(window),
             static_cast<void*>(in), static_cast<void*>(out), reserved, mode,
             static_cast<void*>(printer));
  if (trace.ShouldFail("CDDMExtDeviceMode")) return -1;
  if (!CddmIsDeviceInfo(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Mode 0 is a size query and returns the buffer size the caller needs.
  if (mode == 0) return static_cast<LONG>(kDevmodeSize);
  if (((mode & DM_IN_BUFFER) && !DevmodeOk(in)) || ((mode & DM_OUT_BUFFER) && out == nullptr) ||
      (printer != nullptr && !DevmodeOk(printer))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Sized so the defaults call can clear and fill both the public and private parts.
  std::vector<uint8_t> working(kDevmodeSize);
  auto* dm = reinterpret_cast<DEVMODEA*>(working.data());
  if (!CDDMGetStdDefaults(block, dm)) return -1;
  // Defaults first, then the printer's devmode, then the input, so later sources override earlier
  // ones field by field.
  if (printer != nullptr) Merge(dm, printer);
  if (mode & DM_IN_BUFFER) Merge(dm, in);
  if (mode & DM_IN_PROMPT) trace.Line("CDDMExtDeviceMode", "prompt answered with OK");
  if (mode & DM_OUT_BUFFER) std::memcpy(out, dm, kDevmodeSize);
  return IDOK;
}

BOOL WINAPI CDDMCreatePropertySheet(DWORD reserved, PCDDM_DEVICE_INFO block, LPDEVMODEA devmode,
                                    BOOL allow_changes, DWORD mode, CDDM_SHEET_DATA* data) {
  trace.Line("CDDMCreatePropertySheet", "%lu %p %d 0x%lx", reserved, static_cast<void*>(devmode),
             allow_changes, mode);
  if (trace.ShouldFail("CDDMCreatePropertySheet")) return FALSE;
  if (!CddmIsDeviceInfo(block) || !DevmodeOk(devmode) || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto sheet = std::make_unique<Sheet>();
  sheet->block = block;
  sheet->devmode = devmode;
  sheet->allow_changes = allow_changes;
  // Each sheet loads its own reference to the extension, released on failure here or in
  // CDDMDestroyPropertySheet.
  sheet->extension = LoadExtension(block);
  if (sheet->extension == nullptr) return FALSE;
  // Frees the extension and sets the error. The sheet itself is freed by its unique_ptr when this
  // function returns.
  auto cleanup = [&](DWORD error) {
    trace.Line("CDDMCreatePropertySheet", "failed (error %lu)", error);
    FreeLibrary(sheet->extension);
    SetLastError(error);
    return FALSE;
  };
  auto get_pages = Export<PFN_GetPropSheetPages>(sheet->extension, "GetPropSheetPages");
  // The table ends at the first entry with a null template.
  const CDDM_PAGE_ENTRY* table = get_pages != nullptr ? get_pages(block) : nullptr;
  if (table == nullptr) return cleanup(ERROR_PROC_NOT_FOUND);
  // One zeroed block is shared by every page of the sheet through its page info.
  sheet->sheet_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CDDM_SHEET_BLOCK_SIZE);
  if (sheet->sheet_block == nullptr) return cleanup(ERROR_NOT_ENOUGH_MEMORY);
  for (size_t i = 0; table[i].pTemplate != nullptr; ++i) {
    const CDDM_PAGE_ENTRY& entry = table[i];
    DLGPROC procedure = entry.pProcedure != nullptr ? Export<DLGPROC>(sheet->extension, entry.pProcedure) : nullptr;
    // Reaching index kMaxPages means a 17th page, so creation fails and at most 16 pages are
    // built. A page whose procedure is not exported also fails.
    if (i == kMaxPages || procedure == nullptr) {
      trace.Line("CDDMCreatePropertySheet", "page %zu: %s", i,
                 i == kMaxPages ? "too many pages" : "the procedure is not exported");
      GlobalFree(sheet->sheet_block);
      return cleanup(i == kMaxPages ? ERROR_INVALID_DATA : ERROR_PROC_NOT_FOUND);
    }
    auto record = std::make_unique<PageRecord>();
    record->info = {sizeof(CDDM_PAGE_INFO), procedure, sheet->sheet_block};
    record->sheet = sheet.get();
    PROPSHEETPAGEA page = {};
    page.dwSize = sizeof page;
    page.hInstance = sheet->extension;
    page.pszTemplate = entry.pTemplate;
    page.pfnDlgProc = procedure;
    // The record pointer comes back to RecordFor at WM_INITDIALOG through this lParam.
    page.lParam = reinterpret_cast<LPARAM>(record.get());
    sheet->pages.push_back(page);
    sheet->records.push_back(std::move(record));
  }
  {
    // Records become reachable only once every page is built, so a failed creation never registers
    // anything.
    std::lock_guard<std::mutex> lock(sheets_mutex);
    sheets.insert(sheet.get());
    for (const auto& record : sheet->records) records.insert(record.get());
  }
  data->cPages = static_cast<DWORD>(sheet->pages.size());
  data->pPages = sheet->pages.data();
  // Ownership passes to the caller until CDDMDestroyPropertySheet takes it back.
  data->pSheet = sheet.release();
  return TRUE;
}

BOOL WINAPI CDDMDestroyPropertySheet(CDDM_SHEET_DATA* data) {
  trace.Line("CDDMDestroyPropertySheet", "%p", data != nullptr ? data->pSheet : nullptr);
  if (trace.ShouldFail("CDDMDestroyPropertySheet")) return FALSE;
  std::unique_ptr<Sheet> sheet;
  {
    std::lock_guard<std::mutex> lock(sheets_mutex);
    // An unknown or already destroyed sheet is not in the set, so a second destroy is refused with
    // ERROR_INVALID_HANDLE.
    if (data == nullptr || sheets.erase(static_cast<Sheet*>(data->pSheet)) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    sheet.reset(static_cast<Sheet*>(data->pSheet));
    // Records are unregistered under the lock, so later window lookups return null instead of
    // freed memory.
    for (const auto& record : sheet->records) records.erase(record.get());
  }
  GlobalFree(sheet->sheet_block);
  FreeLibrary(sheet->extension);
  *data = {};
  return TRUE;
}

CDDM_PAGE_INFO* WINAPI GetCDDMUIInfo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  trace.Line("GetCDDMUIInfo", "%p %u", static_cast<void*>(window), message);
  (void)wparam;
  if (trace.ShouldFail("GetCDDMUIInfo")) return nullptr;
  PageRecord* record = RecordFor(window, message, lparam);
  if (record == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record != nullptr ? &record->info : nullptr;
}

BOOL WINAPI CDDMCrackInfo(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                          HANDLE* ui_core, HMODULE* resources, LPVOID* context,
                          LPDEVMODEA* devmode, LPVOID* private_part, PCDDM_DEVICE_INFO* block) {
  trace.Line("CDDMCrackInfo", "%p %u", static_cast<void*>(window), message);
  (void)wparam;
  if (trace.ShouldFail("CDDMCrackInfo")) return FALSE;
  PageRecord* record = RecordFor(window, message, lparam);
  // After WM_INITDIALOG a page asks for its context, which it must have.
  if (record == nullptr || (message != WM_INITDIALOG && record->context.empty())) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const Sheet& sheet = *record->sheet;
  if (ui_core != nullptr) *ui_core = self_module;
  if (resources != nullptr) *resources = sheet.extension;
  if (context != nullptr) *context = record->context.empty() ? nullptr : record->context.data();
  if (devmode != nullptr) *devmode = sheet.devmode;
  // The private part begins right after the public part of the sheet's devmode.
  if (private_part != nullptr) *private_part = reinterpret_cast<uint8_t*>(sheet.devmode) + sheet.devmode->dmSize;
  if (block != nullptr) *block = sheet.block;
  return TRUE;
}

LPVOID WINAPI CDDMDialogAlloc(HWND window, DWORD size) {
  trace.Line("CDDMDialogAlloc", "%p %lu", static_cast<void*>(window), size);
  if (trace.ShouldFail("CDDMDialogAlloc")) return nullptr;
  // Message 0 means the record is found only through the window property, so the window must have
  // passed WM_INITDIALOG.
  PageRecord* record = RecordFor(window, 0, 0);
  // A request larger than an existing context is refused. For example, after a first 256 a later
  // 128 returns the same buffer, while 512 fails.
  if (record == nullptr || size == 0 || size > kMaxContext ||
      (!record->context.empty() && size > record->context.size())) {
    SetLastError(record == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One context per page: asking again gives the same memory.
  if (record->context.empty()) record->context.assign(size, 0);
  return record->context.data();
}

BOOL WINAPI CDDMGetMode(HWND window, UINT message, LPARAM lparam, LPDWORD flags) {
  trace.Line("CDDMGetMode", "%p %u", static_cast<void*>(window), message);
  if (trace.ShouldFail("CDDMGetMode")) return FALSE;
  PageRecord* record = RecordFor(window, message, lparam);
  if (record == nullptr || flags == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *flags = record->sheet->allow_changes ? 0 : CDDM_MODE_READ_ONLY;
  return TRUE;
}

BOOL WINAPI CDDMEndDialog(HWND window, DWORD reserved) {
  trace.Line("CDDMEndDialog", "%p %lu", static_cast<void*>(window), reserved);
  if (trace.ShouldFail("CDDMEndDialog")) return FALSE;
  PageRecord* record = RecordFor(window, 0, 0);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The swap really releases the memory; clearing alone would keep the capacity.
  std::vector<uint8_t>().swap(record->context);
  // With the property gone, every later call for this window finds no record.
  RemovePropA(window, kPageProperty);
  return TRUE;
}

LONG WINAPI CDDMAdvancedSetupDialog(HWND window, PCDDM_DEVICE_INFO block, LPDEVMODEA in,
                                    LPDEVMODEA out) {
  trace.Line("CDDMAdvancedSetupDialog", "%p %p %p", static_cast<void*>(window),
             static_cast<void*>(in), static_cast<void*>(out));
  if (trace.ShouldFail("CDDMAdvancedSetupDialog")) return -1;
  // Same as a prompted in-and-out device mode call, so it also answers OK without showing a
  // window.
  return CDDMExtDeviceMode(window, block, in, out, nullptr, DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT,
                           nullptr);
}

DWORD WINAPI CDDMDeviceCapabilities(PCDDM_DEVICE_INFO block, WORD capability, LPSTR output,
                                    LPDEVMODEA devmode) {
  trace.Line("CDDMDeviceCapabilities", "%u %p %p", capability, static_cast<void*>(output),
             static_cast<void*>(devmode));
  if (trace.ShouldFail("CDDMDeviceCapabilities")) return GDI_ERROR;
  if (!CddmIsDeviceInfo(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  std::string error;
  const std::unique_ptr<ddmcore::Model> model = ddmcore::LoadModelFile(block->pDataFile, &error);
  if (model == nullptr) {
    SetLastError(ERROR_BAD_FORMAT);
    return GDI_ERROR;
  }
  const auto& papers = model->papers;
  // Bins come from the first tray set only.
  const auto& bins = model->tray_sets[0];
  // Fills one entry per item when there is an output; the count either way.
  auto each = [&](size_t count, size_t entry_size, auto fill) -> DWORD {
    for (size_t i = 0; output != nullptr && i < count; ++i) fill(output + i * entry_size, i);
    return static_cast<DWORD>(count);
  };
  auto name = [](char* at, size_t size, const std::string& text) {
    std::memset(at, 0, size);
    // Zero-filled and cut to size - 1 bytes, so every name ends with at least one zero.
    std::memcpy(at, text.data(), std::min(text.size(), size - 1));
  };
  switch (capability) {
    case DC_FIELDS:
      return DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
             DM_YRESOLUTION | DM_DEFAULTSOURCE;
    case DC_PAPERS:
      return each(papers.size(), sizeof(WORD), [&](char* at, size_t i) {
        const WORD code = static_cast<WORD>(papers[i].code);
        std::memcpy(at, &code, sizeof code);
      });
    case DC_PAPERSIZE:
      return each(papers.size(), sizeof(POINT), [&](char* at, size_t i) {
        const POINT size = {papers[i].width, papers[i].length};
        std::memcpy(at, &size, sizeof size);
      });
    case DC_PAPERNAMES:
      // Paper names use 64-byte slots; bin names below use 24-byte slots.
      return each(papers.size(), 64, [&](char* at, size_t i) { name(at, 64, papers[i].name); });
    case DC_BINS:
      return each(bins.size(), sizeof(WORD), [&](char* at, size_t i) {
        const WORD code = static_cast<WORD>(bins[i].code);
        std::memcpy(at, &code, sizeof code);
      });
    case DC_BINNAMES:
      return each(bins.size(), 24, [&](char* at, size_t i) { name(at, 24, bins[i].name); });
    case DC_ENUMRESOLUTIONS:
      return each(model->resolutions.size(), 2 * sizeof(LONG), [&](char* at, size_t i) {
        const LONG pair[2] = {model->resolutions[i].x, model->resolutions[i].y};
        std::memcpy(at, pair, sizeof pair);
      });
    case DC_DUPLEX:
      return 1;
    case DC_SIZE:
      return sizeof(DEVMODEA);
    case DC_EXTRA:
      return kPrivateSize;
    case DC_VERSION:
      return DM_SPECVERSION;
    case DC_DRIVER:
      return 0x0300;
    case DC_COPIES:
      return 999;
    case DC_ORIENTATION:
      return 90;
    case DC_COLORDEVICE:
      return model->color ? 1 : 0;
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return GDI_ERROR;
  }
}

BOOL WINAPI CDDMDevInstall(DWORD reserved, PCDDM_DEVICE_INFO block, DWORD reserved2, LPCSTR port) {
  trace.Line("CDDMDevInstall", "%lu %lu %s", reserved, reserved2, Text(port));
  if (trace.ShouldFail("CDDMDevInstall")) return FALSE;
  if (!CddmIsDeviceInfo(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE extension = LoadExtension(block);
  if (extension == nullptr) return FALSE;
  // The install step is optional: a missing export still returns TRUE, and the extension is freed
  // either way.
  if (auto install = Export<PFN_DDMDevInstall>(extension, "DDMDevInstall")) install(0, block, 0);
  FreeLibrary(extension);
  return TRUE;
}

}  // extern "C"
