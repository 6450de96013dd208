/*
 * Connects the sheet to the media list service. The constructor loads the service library and
 * tries to open five lists (papers, watermarks, output bins and two tray sets), each through an
 * exported read call, keeping their handles in handles_. Every accessor looks up its service call
 * by name on each use, so a missing export or an unopened list yields an empty result instead of a
 * failure. MarkChanged flags lists in changed_. End writes the flagged lists, cancels the rest and
 * nulls each handle. It runs at sheet end and again from the destructor, where the nulled handles
 * make it do nothing.
 */
#include "media_lists.h"

#include <cstring>

#include "core_binding.h"

namespace uiext {

namespace {

// A fixed text field of a record, up to its first NUL.
template <size_t N>
std::string Field(const char (&text)[N]) {
  // strnlen caps the scan at N, so a field filled to its full length with no NUL still yields at
  // most N characters.
  return std::string(text, strnlen(text, N));
}

}  // namespace

// With no module loaded every lookup returns null, and callers treat a null function as an empty
// list. The cast goes through a plain function-pointer type because GetProcAddress returns
// FARPROC.
template <typename F>
F MediaLists::Call(const char* name) const {
  return module_ == nullptr
             ? nullptr
             : reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
}

// The service is looked for first beside this module. If that directory is unknown or the load
// fails, the search is limited to the application directory and System32.
MediaLists::MediaLists(HMODULE beside, PCDDM_DEVICE_INFO block) : block_(block) {
  const std::wstring directory = core_binding::ModuleDirectory(beside);
  if (!directory.empty()) {
    const std::wstring path = directory + L"\\MEDSRV03.DLL";
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (module_ == nullptr) {
    module_ = LoadLibraryExW(L"MEDSRV03.DLL", nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  using Read = HANDLE(WINAPI*)(PCDDM_DEVICE_INFO);
  using ReadBin = HANDLE(WINAPI*)(PCDDM_DEVICE_INFO, DWORD);
  // Each list is read only if its export exists; a missing export or a null result leaves that
  // handle null.
  if (auto read = Call<Read>("CDDMMRXReadPaper")) Handle(MediaList::kPapers) = read(block_);
  if (auto read = Call<Read>("CDDMMRXReadWatermark")) Handle(MediaList::kWatermarks) = read(block_);
  if (auto read = Call<Read>("CDDMMRXReadOUTBin")) Handle(MediaList::kOutputBins) = read(block_);
  // Both tray sets come from the same export, called with set number 0 and then 1.
  if (auto read = Call<ReadBin>("CDDMMRXReadBin")) {
    Handle(MediaList::kTraySet0) = read(block_, 0);
    Handle(MediaList::kTraySet1) = read(block_, 1);
  }
}

// End must run before FreeLibrary, because its write and cancel calls live in the module being
// freed.
MediaLists::~MediaLists() {
  End();
  if (module_ != nullptr) FreeLibrary(module_);
}

// Indices 0, 1, 3 and 4 are papers, watermarks and the two tray sets. A missing output-bin list
// does not count as incomplete.
bool MediaLists::Incomplete() const {
  return handles_[0] == nullptr || handles_[1] == nullptr || handles_[3] == nullptr ||
         handles_[4] == nullptr;
}

void MediaLists::End() {
  using End = BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO);
  using EndBin = BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, DWORD);
  struct Ending {
    MediaList list;
    const char* write;
    const char* cancel;
  };
  // For each of the three plain lists the write export is chosen if MarkChanged flagged it,
  // otherwise the cancel export.
  for (const Ending& e : {Ending{MediaList::kPapers, "CDDMMRXWritePaper", "CDDMMRXCancelPaper"},
                          Ending{MediaList::kWatermarks, "CDDMMRXWriteWatermark", "CDDMMRXCancelWatermark"},
                          Ending{MediaList::kOutputBins, "CDDMMRXWriteOUTBin", "CDDMMRXCancelOUTBin"}}) {
    HANDLE& handle = Handle(e.list);
    if (handle == nullptr) continue;
    if (auto f = Call<End>(changed_[static_cast<size_t>(e.list)] ? e.write : e.cancel)) f(handle, block_);
    // The handle is nulled even when the end call is missing, so a later End skips this list.
    handle = nullptr;
  }
  for (int tray_set = 0; tray_set < 2; ++tray_set) {
    HANDLE& handle = TraySet(tray_set);
    if (handle == nullptr) continue;
    // Tray set 0 maps to kTraySet0 and any other value to kTraySet1, matching TraySet().
    const bool changed = changed_[static_cast<size_t>(tray_set == 0 ? MediaList::kTraySet0 : MediaList::kTraySet1)];
    if (auto f = Call<EndBin>(changed ? "CDDMMRXWriteBin" : "CDDMMRXCancelBin")) f(handle, block_, tray_set);
    handle = nullptr;
  }
}

bool MediaLists::IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // The well-known BUILTIN\Administrators SID is built from two sub-authorities; if that fails,
  // the user counts as not an administrator.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  // A null token makes CheckTokenMembership test the calling thread's token; a failed check counts
  // as not a member.
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

std::vector<controls::PaperEntry> MediaLists::Papers(uint32_t kind) {
  std::vector<controls::PaperEntry> entries;
  auto count = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, DWORD)>("CDDMMRXGetPaperNum");
  auto array = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_PAPER*, DWORD)>("CDDMMRXGetPaperArray");
  HANDLE list = Handle(MediaList::kPapers);
  if (count == nullptr || array == nullptr || list == nullptr) return entries;
  // The count is taken per kind, and the same kind is passed to the fill call. A count of zero or
  // a failed fill returns no entries.
  std::vector<MRX_PAPER> records(count(list, block_, kind));
  if (records.empty() || !array(list, block_, records.data(), kind)) return entries;
  for (const MRX_PAPER& r : records) {
    entries.push_back({static_cast<int32_t>(r.Id), Field(r.Name), Field(r.ShowItemKey), r.LocaleMask});
  }
  return entries;
}

std::vector<controls::NamedEntry> MediaLists::Watermarks(uint32_t kind) {
  std::vector<controls::NamedEntry> entries;
  auto count = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, DWORD)>("CDDMMRXGetWatermarkNum");
  auto array = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_WATERMARK*, DWORD)>("CDDMMRXGetWatermarkArray");
  HANDLE list = Handle(MediaList::kWatermarks);
  if (count == nullptr || array == nullptr || list == nullptr) return entries;
  std::vector<MRX_WATERMARK> records(count(list, block_, kind));
  if (records.empty() || !array(list, block_, records.data(), kind)) return entries;
  // Watermark entries carry no show-item key, so the key is empty.
  for (const MRX_WATERMARK& r : records) entries.push_back({static_cast<int32_t>(r.Id), Field(r.Name), ""});
  return entries;
}

std::vector<controls::NamedEntry> MediaLists::OutputBins() {
  std::vector<controls::NamedEntry> entries;
  auto count = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO)>("CDDMMRXGetOUTBinNum");
  auto array = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_OUTBIN*)>("CDDMMRXGetOUTBinArray");
  HANDLE list = Handle(MediaList::kOutputBins);
  if (count == nullptr || array == nullptr || list == nullptr) return entries;
  std::vector<MRX_OUTBIN> records(count(list, block_));
  if (records.empty() || !array(list, block_, records.data())) return entries;
  // Output bins are identified by their BinBit, which becomes the entry's code.
  for (const MRX_OUTBIN& r : records) entries.push_back({static_cast<int32_t>(r.BinBit), Field(r.Name), ""});
  return entries;
}

namespace {

std::vector<controls::NamedEntry> BinEntries(const std::vector<MRX_BIN>& records) {
  std::vector<controls::NamedEntry> entries;
  for (const MRX_BIN& r : records) {
    entries.push_back({static_cast<int32_t>(r.Code), Field(r.Name), Field(r.ShowItemKey)});
  }
  return entries;
}

}  // namespace

std::vector<controls::NamedEntry> MediaLists::ModelBins(int tray_set) {
  auto load = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_BIN*, DWORD)>("CDDMMRXLoadCDDBinInfo");
  HANDLE list = TraySet(tray_set);
  if (load == nullptr || list == nullptr) return {};
  // The first call, with a null buffer, only reports how many records the tray set holds.
  std::vector<MRX_BIN> records(load(list, block_, nullptr, tray_set));
  if (records.empty()) return {};
  // If the filling call reports more records than were sized for, the whole list is dropped;
  // otherwise all sized records are kept.
  records.resize(load(list, block_, records.data(), tray_set) <= records.size() ? records.size() : 0);
  return BinEntries(records);
}

std::vector<controls::NamedEntry> MediaLists::WorkingBins(int tray_set) {
  auto count = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO)>("CDDMMRXGetBinNum");
  auto array = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_BIN*)>("CDDMMRXGetBinArray");
  HANDLE list = TraySet(tray_set);
  if (count == nullptr || array == nullptr || list == nullptr) return {};
  std::vector<MRX_BIN> records(count(list, block_));
  if (records.empty() || !array(list, block_, records.data())) return {};
  return BinEntries(records);
}

void MediaLists::ReplaceWorkingBins(int tray_set, const std::vector<controls::NamedEntry>& bins) {
  auto count = Call<DWORD(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO)>("CDDMMRXGetBinNum");
  auto array = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, MRX_BIN*)>("CDDMMRXGetBinArray");
  auto remove = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, const MRX_BIN*)>("CDDMMRXDeleteBin");
  auto add = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, const MRX_BIN*)>("CDDMMRXAddBin");
  HANDLE list = TraySet(tray_set);
  if (count == nullptr || array == nullptr || remove == nullptr || add == nullptr || list == nullptr) return;
  // Every current record is deleted before the new ones are added. If the old records cannot be
  // fetched, nothing is deleted and the new bins are added on top.
  std::vector<MRX_BIN> old(count(list, block_));
  if (!old.empty() && array(list, block_, old.data())) {
    for (const MRX_BIN& r : old) remove(list, block_, &r);
  }
  for (const controls::NamedEntry& bin : bins) {
    MRX_BIN record = {};
    // The record is zeroed and the copy stops one byte short, so Name stays NUL-terminated; longer
    // names are cut off.
    std::strncpy(record.Name, bin.name.c_str(), sizeof record.Name - 1);
    record.Code = static_cast<DWORD>(bin.code);
    std::strncpy(record.ShowItemKey, bin.key.c_str(), sizeof record.ShowItemKey - 1);
    add(list, block_, &record);
  }
}

// After writing, the handle is replaced by a fresh read of the stored tray set. If that read fails
// the handle becomes null, later calls find no list, and End skips it.
void MediaLists::CommitWorkingBins(int tray_set) {
  auto write = Call<BOOL(WINAPI*)(HANDLE, PCDDM_DEVICE_INFO, DWORD)>("CDDMMRXWriteBin");
  auto read = Call<HANDLE(WINAPI*)(PCDDM_DEVICE_INFO, DWORD)>("CDDMMRXReadBin");
  HANDLE& list = TraySet(tray_set);
  if (write == nullptr || read == nullptr || list == nullptr) return;
  write(list, block_, static_cast<DWORD>(tray_set));
  list = read(block_, static_cast<DWORD>(tray_set));
}

}  // namespace uiext
