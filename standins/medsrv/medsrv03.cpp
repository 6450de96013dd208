// MEDSRV03 stand-in: the media list service. It keeps four lists per
// printer in the registry and hands out working copies behind handles
// (media_list.h says what callers rely on).
//
// Where the lists live, below "Software\TARVIN MOREX\MEDSRV03\<printer>"
// (backslashes of a connection name become commas), one REG_BINARY value
// per record, named by its position ("0000", "0001", ...):
//   Papers, Watermarks  machine-wide records in HKEY_LOCAL_MACHINE, the
//                       user's own in HKEY_CURRENT_USER, other users' in
//                       their hives under HKEY_USERS; the driver's own
//                       papers (below 512) come from the model description
//                       file and are never stored
//   OutputBins, TraySet0, TraySet1  machine-wide; until first written,
//                       the model's own bins
// A stored record of the wrong type or size makes its list unreadable
// (Read answers NULL) rather than shortened.
//
// A Write stores the parts of the working copy that changed and ends the
// handle; a Cancel ends it. Calls are traced and can be made to fail
// (standin_trace.h, prefix MEDSRV03).
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media_list.h"
#include "model_loader.h"
#include "standin_trace.h"

namespace {

using standin::Text;
// Every exported call writes a line through this trace and asks it whether to fail, under this
// prefix.
const standin::Trace trace("MEDSRV03");

// Each enumerator's value indexes kLists, so the two must keep the same order.
enum class ListType { kPaper, kWatermark, kOutBin, kTraySet0, kTraySet1 };

struct ListInfo {
  const char* key;
  // Bytes in one record; a stored value of any other size makes the whole list unreadable.
  size_t record_size;
  bool per_user;  // machine, own and other users' records
};
const ListInfo kLists[] = {
    {"Papers", sizeof(MRX_PAPER), true},
    {"Watermarks", sizeof(MRX_WATERMARK), true},
    {"OutputBins", sizeof(MRX_OUTBIN), false},
    {"TraySet0", sizeof(MRX_BIN), false},
    {"TraySet1", sizeof(MRX_BIN), false},
};
// Casts the enumerator straight to an index with no range check.
const ListInfo& Info(ListType type) { return kLists[static_cast<int>(type)]; }

// Whose a record is.
enum class Origin { kModel, kMachine, kOwn, kOtherUser };

// One record of a working list, kept as raw bytes of the list's record size, with where it came
// from and, for another user's record, that user's key name.
struct Item {
  Origin origin;
  std::string hive;  // kOtherUser: the user's key below HKEY_USERS
  std::vector<uint8_t> record;
  // The id is the first four bytes of the record for every list type; memcpy reads them without an
  // alignment requirement.
  DWORD id() const {
    DWORD id;
    std::memcpy(&id, record.data(), sizeof id);
    return id;
  }
};

// A handle's private copy: edits change only this until Write stores it or Cancel drops it. The
// two flags decide which hives Write rewrites.
struct WorkingList {
  ListType type;
  std::string printer;
  std::vector<Item> items;
  bool machine_changed = false;
  bool own_changed = false;
};

// Guards the handle map and next_handle; a WorkingList found through the map is then used without
// the lock.
std::mutex lists_mutex;
std::map<HANDLE, std::unique_ptr<WorkingList>> lists;
// Handles are counter values starting at this base and stepping by 4, not pointers; each Read
// takes the next one.
uintptr_t next_handle = 0x4D520000;

// ---- Registry ----

std::string ListPath(const std::string& printer, ListType type) {
  // Backslashes become commas so a connection name stays one key: "\\srv\q" becomes ",,srv,q".
  std::string name = printer;
  std::replace(name.begin(), name.end(), '\\', ',');
  return "Software\\TARVIN MOREX\\MEDSRV03\\" + name + "\\" + Info(type).key;
}

// The current user's key name below HKEY_USERS (the SID string).
std::string CurrentUserSid() {
  HANDLE token;
  // The thread's token comes first so an impersonated caller is matched; the process token is the
  // fallback. When neither opens, the answer is empty and no hive is skipped as the caller's own.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "";
  }
  std::string sid;
  // A fixed 256 bytes for TOKEN_USER; when GetTokenInformation needs more it fails and the answer
  // is empty.
  BYTE buffer[256];
  DWORD size = 0;
  char* text = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// Appends the records stored under root\path; false when one is malformed.
bool ReadStored(HKEY root, const std::string& path, ListType type, Origin origin,
                const std::string& hive, std::vector<Item>* items, bool* exists) {
  HKEY key;
  *exists = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (!*exists) return true;
  bool ok = true;
  for (DWORD index = 0;; ++index) {
    char name[64];
    DWORD name_size = sizeof name, value_type = 0;
    // One byte to spare: a longer value either reads with a size that differs or fails with more
    // data, and both count as malformed.
    std::vector<uint8_t> record(Info(type).record_size + 1);
    DWORD size = static_cast<DWORD>(record.size());
    const LONG status = RegEnumValueA(key, index, name, &name_size, nullptr, &value_type,
                                      record.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A value that is not a record, including one whose name is over 63 characters, ends the read
    // with failure instead of being skipped, and Read then answers NULL.
    if (status != ERROR_SUCCESS || value_type != REG_BINARY || size != Info(type).record_size) {
      trace.Line("read", "%s: value %lu is not a %zu-byte record", path.c_str(), index,
                 Info(type).record_size);
      ok = false;
      break;
    }
    // Drops the spare byte, leaving exactly one record.
    record.resize(size);
    items->push_back({origin, hive, std::move(record)});
  }
  RegCloseKey(key);
  return ok;
}

bool WriteStored(HKEY root, const std::string& path, const WorkingList& list, Origin origin) {
  // The key is rebuilt from nothing, so deleted records leave no stale values behind and positions
  // are renumbered from "0000".
  RegDeleteTreeA(root, path.c_str());
  HKEY key;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  DWORD position = 0;
  for (const Item& item : list.items) {
    if (item.origin != origin) continue;
    char name[16];
    // Positions count only records of this origin: machine records at list places 1 and 3 are
    // stored as "0000" and "0001".
    std::snprintf(name, sizeof name, "%04lu", position++);
    // After one value fails, ok stays false and the short-circuit skips the rest.
    ok = ok && RegSetValueExA(key, name, 0, REG_BINARY, item.record.data(),
                              static_cast<DWORD>(item.record.size())) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return ok;
}

// ---- The model's own records ----

std::unique_ptr<ddmcore::Model> ReadModel(PCDDM_DEVICE_INFO block) {
  std::string error;
  // The model file is loaded anew on each call; nothing is cached.
  std::unique_ptr<ddmcore::Model> model = ddmcore::LoadModelFile(block->pDataFile, &error);
  if (model == nullptr) trace.Line("model", "%s: %s", block->pDataFile, error.c_str());
  return model;
}

void CopyName(char* out, size_t size, const std::string& name) {
  std::snprintf(out, size, "%s", name.c_str());
}

// Whole inches in the upper 16 bits, sixteenths in the lower, rounded.
DWORD PackedInches(int32_t tenth_mm) {
  // 254 tenths of a millimetre to the inch, and +127 rounds half up for non-negative sizes. A
  // width of 2100 gives (33600 + 127) / 254 = 132 sixteenths, 8 inches and 4/16, packed as
  // 0x00080004.
  const int32_t sixteenths = (tenth_mm * 16 + 127) / 254;
  return static_cast<DWORD>((sixteenths / 16) << 16 | (sixteenths % 16));
}

std::vector<uint8_t> Bytes(const void* record, size_t size) {
  const auto* p = static_cast<const uint8_t*>(record);
  return std::vector<uint8_t>(p, p + size);
}

// Model papers are tagged kModel, which Changeable refuses; model bins are tagged kMachine, so
// they can be edited and are stored as machine records once written.
std::vector<Item> ModelItems(const ddmcore::Model& model, ListType type) {
  std::vector<Item> items;
  if (type == ListType::kPaper) {
    for (const ddmcore::Paper& p : model.papers) {
      MRX_PAPER r = {};
      // The paper code doubles as the record id.
      r.Id = p.code;
      r.PaperCode = static_cast<LONG>(p.code);
      CopyName(r.Name, sizeof r.Name, p.name);
      r.WidthTenthMm = static_cast<DWORD>(p.width);
      r.HeightTenthMm = static_cast<DWORD>(p.length);
      r.WidthInches = PackedInches(p.width);
      r.HeightInches = PackedInches(p.length);
      for (int i = 0; i < 4; ++i) r.Values[i] = static_cast<DWORD>(p.margins[i]);
      items.push_back({Origin::kModel, "", Bytes(&r, sizeof r)});
    }
  } else if (type == ListType::kOutBin) {
    for (const ddmcore::OutputBin& b : model.output_bins) {
      MRX_OUTBIN r = {};
      CopyName(r.Name, sizeof r.Name, b.name);
      // The bin's number becomes a one-bit mask: number 3 gives 0x8.
      r.BinBit = 1u << b.number;
      r.BinCode = b.code;
      items.push_back({Origin::kMachine, "", Bytes(&r, sizeof r)});
    }
  } else if (type == ListType::kTraySet0 || type == ListType::kTraySet1) {
    // The comparison's result indexes the model's two tray sets: 0 for TraySet0, 1 for TraySet1.
    for (const ddmcore::Bin& b : model.tray_sets[type == ListType::kTraySet1]) {
      MRX_BIN r = {};
      CopyName(r.Name, sizeof r.Name, b.name);
      r.Code = b.code;
      CopyName(r.ShowItemKey, sizeof r.ShowItemKey, b.show_key);
      items.push_back({Origin::kMachine, "", Bytes(&r, sizeof r)});
    }
  }
  return items;
}

// ---- Handles ----

bool BlockOk(PCDDM_DEVICE_INFO block) {
  if (CddmIsDeviceInfo(block) && block->pPrinterName != nullptr && *block->pPrinterName != 0 &&
      block->pDataFile != nullptr) {
    return true;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

HANDLE Read(PCDDM_DEVICE_INFO block, ListType type) {
  if (!BlockOk(block)) return nullptr;
  // The model is loaded for every list type, so a missing data file fails any Read, even of a list
  // that is stored.
  const std::unique_ptr<ddmcore::Model> model = ReadModel(block);
  if (model == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto list = std::make_unique<WorkingList>();
  list->type = type;
  list->printer = block->pPrinterName;
  const std::string path = ListPath(list->printer, type);
  bool ok = true, exists = false;
  // Items end up ordered as model papers, machine, own, then other users; Count and CopyArray hand
  // them out in that order.
  if (Info(type).per_user) {
    list->items = ModelItems(*model, type);
    // The && stops at the first malformed list, so a bad machine list keeps the own list from
    // being read.
    ok = ReadStored(HKEY_LOCAL_MACHINE, path, type, Origin::kMachine, "", &list->items, &exists) &&
         ReadStored(HKEY_CURRENT_USER, path, type, Origin::kOwn, "", &list->items, &exists);
    // Every other user's hive that is loaded.
    const std::string self = CurrentUserSid();
    // The loop runs only while ok, so a malformed list in any user's hive ends it and Read fails.
    for (DWORD index = 0; ok; ++index) {
      char hive[256];
      DWORD size = sizeof hive;
      if (RegEnumKeyExA(HKEY_USERS, index, hive, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      const std::string name = hive;
      // Skips the caller's hive (already read through HKEY_CURRENT_USER), keys not starting
      // "S-1-5-" such as ".DEFAULT", and the "_Classes" companions of user hives.
      if (_stricmp(hive, self.c_str()) == 0 || name.rfind("S-1-5-", 0) != 0 ||
          (name.size() > 8 && _stricmp(name.c_str() + name.size() - 8, "_Classes") == 0)) {
        continue;
      }
      ok = ReadStored(HKEY_USERS, name + "\\" + path, type, Origin::kOtherUser, name, &list->items,
                      &exists);
    }
  } else {
    ok = ReadStored(HKEY_LOCAL_MACHINE, path, type, Origin::kMachine, "", &list->items, &exists);
    // The model's bins stand in only while no key exists; once a key is stored, even with no
    // values, the list is what the key holds.
    if (ok && !exists) list->items = ModelItems(*model, type);
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The lock covers only the map insertion and the counter; the list was built without it.
  std::lock_guard<std::mutex> lock(lists_mutex);
  HANDLE handle = reinterpret_cast<HANDLE>(next_handle);
  next_handle += 4;
  lists[handle] = std::move(list);
  return handle;
}

// The working list behind a handle of one of the given types; null with
// the error set.
WorkingList* FindList(HANDLE handle, std::initializer_list<ListType> types) {
  WorkingList* list = nullptr;
  {
    std::lock_guard<std::mutex> lock(lists_mutex);
    const auto it = lists.find(handle);
    if (it != lists.end()) list = it->second.get();
  }
  // A handle of another list type fails as invalid: a paper handle passed to a watermark call is
  // rejected.
  if (list == nullptr || std::find(types.begin(), types.end(), list->type) == types.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return list;
}

// The same, for a call that also passes the block: it must be the block of
// the handle's printer.
WorkingList* Find(HANDLE handle, PCDDM_DEVICE_INFO block, std::initializer_list<ListType> types) {
  WorkingList* list = FindList(handle, types);
  if (list == nullptr || !BlockOk(block)) return nullptr;
  // Printer names match case-insensitively.
  if (_stricmp(block->pPrinterName, list->printer.c_str()) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return list;
}

void Release(HANDLE handle) {
  std::lock_guard<std::mutex> lock(lists_mutex);
  // Erasing destroys the WorkingList, so any pointer taken from FindList for this handle is no
  // longer usable.
  lists.erase(handle);
}

// Model and machine records are visible for every kind, so the MRX_KIND_MACHINE bit is never
// tested here.
bool Visible(const Item& item, DWORD kind) {
  switch (item.origin) {
    case Origin::kModel:
    case Origin::kMachine:
      return true;
    case Origin::kOwn:
      return (kind & MRX_KIND_OWN) != 0;
    case Origin::kOtherUser:
      return (kind & MRX_KIND_OTHER_USERS) != 0;
  }
  return false;
}

bool KindOk(DWORD kind) {
  // The kind must be nonzero and no larger than the three bits together.
  if (kind != 0 && kind <= (MRX_KIND_MACHINE | MRX_KIND_OWN | MRX_KIND_OTHER_USERS)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

DWORD Count(HANDLE handle, PCDDM_DEVICE_INFO block, ListType type, DWORD kind) {
  WorkingList* list = Find(handle, block, {type});
  if (list == nullptr || !KindOk(kind)) return 0;
  DWORD count = 0;
  // Each bool adds 0 or 1.
  for (const Item& item : list->items) count += Visible(item, kind);
  return count;
}

BOOL CopyArray(HANDLE handle, PCDDM_DEVICE_INFO block, std::initializer_list<ListType> types,
               void* records, DWORD kind) {
  WorkingList* list = Find(handle, block, types);
  if (list == nullptr || !KindOk(kind)) return FALSE;
  if (records == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Nothing here sizes the caller's buffer: it must hold as many records as Count reports for the
  // same kind.
  auto* out = static_cast<uint8_t*>(records);
  for (const Item& item : list->items) {
    if (!Visible(item, kind)) continue;
    std::memcpy(out, item.record.data(), item.record.size());
    out += item.record.size();
  }
  return TRUE;
}

// First match in list order.
Item* FindId(WorkingList* list, DWORD id) {
  for (Item& item : list->items) {
    if (item.id() == id) return &item;
  }
  return nullptr;
}

BOOL WithId(HANDLE handle, PCDDM_DEVICE_INFO block, ListType type, void* record, DWORD id) {
  WorkingList* list = Find(handle, block, {type});
  if (list == nullptr) return FALSE;
  const Item* item = FindId(list, id);
  if (item == nullptr || record == nullptr) {
    SetLastError(item == nullptr ? ERROR_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(record, item->record.data(), item->record.size());
  return TRUE;
}

DWORD FreeId(HANDLE handle, ListType type, DWORD lowest, DWORD highest) {
  WorkingList* list = FindList(handle, {type});
  if (list == nullptr) return 0;
  // Zero is never handed out; Add rejects id zero.
  if (lowest == 0 || lowest > highest) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::set<DWORD> used;
  for (const Item& item : list->items) used.insert(item.id());
  DWORD id = lowest;
  // Walks the used ids upward from lowest while they stay consecutive, and the first gap is the
  // answer: with ids {3, 4, 6} and range 3 to 10 the answer is 5. When every id through highest is
  // taken, the answer is 0 with ERROR_NO_MORE_ITEMS.
  for (auto it = used.lower_bound(lowest); it != used.end() && *it == id; ++it) {
    if (id == highest) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return 0;
    }
    ++id;
  }
  return id;
}

void MarkChanged(WorkingList* list, Origin origin) {
  // Any origin other than kOwn marks the machine list.
  if (origin == Origin::kOwn) list->own_changed = true;
  else list->machine_changed = true;
}

BOOL Add(HANDLE handle, PCDDM_DEVICE_INFO block, ListType type, const void* record,
         DWORD storage) {
  WorkingList* list = Find(handle, block, {type});
  if (list == nullptr) return FALSE;
  if (record == nullptr || (storage != MRX_STORE_MACHINE && storage != MRX_STORE_OWN)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copies exactly the list's record size from the caller's pointer, so the id comes from its
  // first four bytes.
  Item item{storage == MRX_STORE_MACHINE ? Origin::kMachine : Origin::kOwn, "",
            Bytes(record, Info(type).record_size)};
  // Id zero is invalid and a repeated id is refused, so ids added through this path stay unique
  // within the working list.
  if (item.id() == 0 || FindId(list, item.id()) != nullptr) {
    SetLastError(item.id() == 0 ? ERROR_INVALID_PARAMETER : ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  MarkChanged(list, item.origin);
  list->items.push_back(std::move(item));
  return TRUE;
}

// The record with this id, when the caller may change it: the model's own
// papers and other users' records are read-only.
Item* Changeable(WorkingList* list, DWORD id) {
  Item* item = FindId(list, id);
  if (item == nullptr) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  // Model papers and other users' records are refused with ERROR_ACCESS_DENIED.
  if (item->origin == Origin::kModel || item->origin == Origin::kOtherUser) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return item;
}

BOOL Update(HANDLE handle, PCDDM_DEVICE_INFO block, ListType type, const void* record) {
  WorkingList* list = Find(handle, block, {type});
  if (list == nullptr) return FALSE;
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD id;
  // The id is read from the new record itself, so Update replaces the record with that id and can
  // never change an id.
  std::memcpy(&id, record, sizeof id);
  Item* item = Changeable(list, id);
  if (item == nullptr) return FALSE;
  item->record = Bytes(record, Info(type).record_size);
  MarkChanged(list, item->origin);
  return TRUE;
}

BOOL Delete(HANDLE handle, PCDDM_DEVICE_INFO block, ListType type, DWORD id) {
  WorkingList* list = Find(handle, block, {type});
  if (list == nullptr) return FALSE;
  Item* item = Changeable(list, id);
  if (item == nullptr) return FALSE;
  MarkChanged(list, item->origin);
  // The pointer difference turns the found item back into its index for erase.
  list->items.erase(list->items.begin() + (item - list->items.data()));
  return TRUE;
}

// Stores what changed and ends the handle.
BOOL Write(HANDLE handle, PCDDM_DEVICE_INFO block, std::initializer_list<ListType> types) {
  WorkingList* list = Find(handle, block, types);
  if (list == nullptr) return FALSE;
  const std::string path = ListPath(list->printer, list->type);
  bool ok = true;
  // Only hives whose records changed are rewritten; a handle with no changes writes nothing and
  // still ends.
  if (list->machine_changed) ok = WriteStored(HKEY_LOCAL_MACHINE, path, *list, Origin::kMachine);
  // The own records are written even when the machine write failed, and "&& ok" keeps that earlier
  // failure.
  if (list->own_changed) ok = WriteStored(HKEY_CURRENT_USER, path, *list, Origin::kOwn) && ok;
  // The handle ends even when storing fails, so a retry needs a new Read.
  Release(handle);
  if (!ok) SetLastError(ERROR_ACCESS_DENIED);
  return ok;
}

BOOL Cancel(HANDLE handle, PCDDM_DEVICE_INFO block, std::initializer_list<ListType> types) {
  // Same lookup and type check as Write; the edits are simply dropped with the handle.
  if (Find(handle, block, types) == nullptr) return FALSE;
  Release(handle);
  return TRUE;
}

bool TraySetOk(DWORD set) {
  // Only sets 0 and 1 exist.
  if (set <= 1) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}
ListType TraySet(DWORD set) { return set == 0 ? ListType::kTraySet0 : ListType::kTraySet1; }

// Runs after each call's trace line, so a forced failure still shows in the trace; it returns the
// call's failure value without setting an error.
#define FAILABLE(name, failed) \
  if (trace.ShouldFail(name)) return failed

}  // namespace

extern "C" {

// ---- Papers ----

HANDLE WINAPI CDDMMRXReadPaper(PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXReadPaper");
  FAILABLE("CDDMMRXReadPaper", nullptr);
  return Read(block, ListType::kPaper);
}
DWORD WINAPI CDDMMRXGetPaperNum(HANDLE list, PCDDM_DEVICE_INFO block, DWORD kind) {
  trace.Line("CDDMMRXGetPaperNum", "%p %lu", list, kind);
  FAILABLE("CDDMMRXGetPaperNum", 0);
  return Count(list, block, ListType::kPaper, kind);
}
BOOL WINAPI CDDMMRXGetPaperArray(HANDLE list, PCDDM_DEVICE_INFO block, MRX_PAPER* records,
                                 DWORD kind) {
  trace.Line("CDDMMRXGetPaperArray", "%p %lu", list, kind);
  FAILABLE("CDDMMRXGetPaperArray", FALSE);
  return CopyArray(list, block, {ListType::kPaper}, records, kind);
}
BOOL WINAPI CDDMMRXGetPaperWithID(HANDLE list, PCDDM_DEVICE_INFO block, MRX_PAPER* record,
                                  DWORD id) {
  trace.Line("CDDMMRXGetPaperWithID", "%p %lu", list, id);
  FAILABLE("CDDMMRXGetPaperWithID", FALSE);
  return WithId(list, block, ListType::kPaper, record, id);
}
DWORD WINAPI CDDMMRXGetPaperID(HANDLE list, DWORD lowest, DWORD highest) {
  trace.Line("CDDMMRXGetPaperID", "%p %lu %lu", list, lowest, highest);
  FAILABLE("CDDMMRXGetPaperID", 0);
  return FreeId(list, ListType::kPaper, lowest, highest);
}
BOOL WINAPI CDDMMRXAddPaper(HANDLE list, PCDDM_DEVICE_INFO block, const MRX_PAPER* record,
                            DWORD storage) {
  trace.Line("CDDMMRXAddPaper", "%p %lu %s %lu", list, record != nullptr ? record->Id : 0,
             record != nullptr ? record->Name : "(null)", storage);
  FAILABLE("CDDMMRXAddPaper", FALSE);
  return Add(list, block, ListType::kPaper, record, storage);
}
BOOL WINAPI CDDMMRXUpdatePaper(HANDLE list, PCDDM_DEVICE_INFO block, const MRX_PAPER* record) {
  trace.Line("CDDMMRXUpdatePaper", "%p %lu", list, record != nullptr ? record->Id : 0);
  FAILABLE("CDDMMRXUpdatePaper", FALSE);
  return Update(list, block, ListType::kPaper, record);
}
BOOL WINAPI CDDMMRXDeletePaper(HANDLE list, PCDDM_DEVICE_INFO block, DWORD id) {
  trace.Line("CDDMMRXDeletePaper", "%p %lu", list, id);
  FAILABLE("CDDMMRXDeletePaper", FALSE);
  return Delete(list, block, ListType::kPaper, id);
}
BOOL WINAPI CDDMMRXWritePaper(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXWritePaper", "%p", list);
  FAILABLE("CDDMMRXWritePaper", FALSE);
  return Write(list, block, {ListType::kPaper});
}
BOOL WINAPI CDDMMRXCancelPaper(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXCancelPaper", "%p", list);
  FAILABLE("CDDMMRXCancelPaper", FALSE);
  return Cancel(list, block, {ListType::kPaper});
}

// ---- Watermarks ----

HANDLE WINAPI CDDMMRXReadWatermark(PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXReadWatermark");
  FAILABLE("CDDMMRXReadWatermark", nullptr);
  return Read(block, ListType::kWatermark);
}
DWORD WINAPI CDDMMRXGetWatermarkNum(HANDLE list, PCDDM_DEVICE_INFO block, DWORD kind) {
  trace.Line("CDDMMRXGetWatermarkNum", "%p %lu", list, kind);
  FAILABLE("CDDMMRXGetWatermarkNum", 0);
  return Count(list, block, ListType::kWatermark, kind);
}
BOOL WINAPI CDDMMRXGetWatermarkArray(HANDLE list, PCDDM_DEVICE_INFO block,
                                     MRX_WATERMARK* records, DWORD kind) {
  trace.Line("CDDMMRXGetWatermarkArray", "%p %lu", list, kind);
  FAILABLE("CDDMMRXGetWatermarkArray", FALSE);
  return CopyArray(list, block, {ListType::kWatermark}, records, kind);
}
BOOL WINAPI CDDMMRXGetWatermarkWithID(HANDLE list, PCDDM_DEVICE_INFO block,
                                      MRX_WATERMARK* record, DWORD id) {
  trace.Line("CDDMMRXGetWatermarkWithID", "%p %lu", list, id);
  FAILABLE("CDDMMRXGetWatermarkWithID", FALSE);
  return WithId(list, block, ListType::kWatermark, record, id);
}
DWORD WINAPI CDDMMRXGetWatermarkID(HANDLE list, DWORD lowest, DWORD highest) {
  trace.Line("CDDMMRXGetWatermarkID", "%p %lu %lu", list, lowest, highest);
  FAILABLE("CDDMMRXGetWatermarkID", 0);
  return FreeId(list, ListType::kWatermark, lowest, highest);
}
BOOL WINAPI CDDMMRXAddWatermark(HANDLE list, PCDDM_DEVICE_INFO block,
                                const MRX_WATERMARK* record, DWORD storage) {
  trace.Line("CDDMMRXAddWatermark", "%p %lu %lu", list, record != nullptr ? record->Id : 0,
             storage);
  FAILABLE("CDDMMRXAddWatermark", FALSE);
  return Add(list, block, ListType::kWatermark, record, storage);
}
BOOL WINAPI CDDMMRXUpdateWatermark(HANDLE list, PCDDM_DEVICE_INFO block,
                                   const MRX_WATERMARK* record) {
  trace.Line("CDDMMRXUpdateWatermark", "%p %lu", list, record != nullptr ? record->Id : 0);
  FAILABLE("CDDMMRXUpdateWatermark", FALSE);
  return Update(list, block, ListType::kWatermark, record);
}
BOOL WINAPI CDDMMRXDeleteWatermark(HANDLE list, PCDDM_DEVICE_INFO block, DWORD id) {
  trace.Line("CDDMMRXDeleteWatermark", "%p %lu", list, id);
  FAILABLE("CDDMMRXDeleteWatermark", FALSE);
  return Delete(list, block, ListType::kWatermark, id);
}
BOOL WINAPI CDDMMRXWriteWatermark(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXWriteWatermark", "%p", list);
  FAILABLE("CDDMMRXWriteWatermark", FALSE);
  return Write(list, block, {ListType::kWatermark});
}
BOOL WINAPI CDDMMRXCancelWatermark(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXCancelWatermark", "%p", list);
  FAILABLE("CDDMMRXCancelWatermark", FALSE);
  return Cancel(list, block, {ListType::kWatermark});
}

// ---- Output bins ----

HANDLE WINAPI CDDMMRXReadOUTBin(PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXReadOUTBin");
  FAILABLE("CDDMMRXReadOUTBin", nullptr);
  return Read(block, ListType::kOutBin);
}
DWORD WINAPI CDDMMRXGetOUTBinNum(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXGetOUTBinNum", "%p", list);
  FAILABLE("CDDMMRXGetOUTBinNum", 0);
  return Count(list, block, ListType::kOutBin, MRX_KIND_MACHINE);
}
BOOL WINAPI CDDMMRXGetOUTBinArray(HANDLE list, PCDDM_DEVICE_INFO block, MRX_OUTBIN* records) {
  trace.Line("CDDMMRXGetOUTBinArray", "%p", list);
  FAILABLE("CDDMMRXGetOUTBinArray", FALSE);
  return CopyArray(list, block, {ListType::kOutBin}, records, MRX_KIND_MACHINE);
}
BOOL WINAPI CDDMMRXUpdateOUTBin(HANDLE list, PCDDM_DEVICE_INFO block, const MRX_OUTBIN* record,
                                DWORD code) {
  trace.Line("CDDMMRXUpdateOUTBin", "%p %s %lu", list, record != nullptr ? record->Name : "(null)",
             code);
  FAILABLE("CDDMMRXUpdateOUTBin", FALSE);
  WorkingList* bins = Find(list, block, {ListType::kOutBin});
  if (bins == nullptr) return FALSE;
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (Item& item : bins->items) {
    // Matched by BinCode rather than id, and the first match is replaced whole, so the new record
    // may carry a different BinCode.
    if (reinterpret_cast<const MRX_OUTBIN*>(item.record.data())->BinCode == code) {
      item.record = Bytes(record, sizeof *record);
      bins->machine_changed = true;
      return TRUE;
    }
  }
  SetLastError(ERROR_NOT_FOUND);
  return FALSE;
}
BOOL WINAPI CDDMMRXWriteOUTBin(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXWriteOUTBin", "%p", list);
  FAILABLE("CDDMMRXWriteOUTBin", FALSE);
  return Write(list, block, {ListType::kOutBin});
}
BOOL WINAPI CDDMMRXCancelOUTBin(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXCancelOUTBin", "%p", list);
  FAILABLE("CDDMMRXCancelOUTBin", FALSE);
  return Cancel(list, block, {ListType::kOutBin});
}

// ---- Tray sets ----

HANDLE WINAPI CDDMMRXReadBin(PCDDM_DEVICE_INFO block, DWORD set) {
  trace.Line("CDDMMRXReadBin", "%lu", set);
  FAILABLE("CDDMMRXReadBin", nullptr);
  // The set is checked before Read because TraySet maps every nonzero value to TraySet1.
  return TraySetOk(set) ? Read(block, TraySet(set)) : nullptr;
}
DWORD WINAPI CDDMMRXGetBinNum(HANDLE list, PCDDM_DEVICE_INFO block) {
  trace.Line("CDDMMRXGetBinNum", "%p", list);
  FAILABLE("CDDMMRXGetBinNum", 0);
  WorkingList* bins = Find(list, block, {ListType::kTraySet0, ListType::kTraySet1});
  // Tray sets have no kinds, so every item counts.
  return bins != nullptr ? static_cast<DWORD>(bins->items.size()) : 0;
}
BOOL WINAPI CDDMMRXGetBinArray(HANDLE list, PCDDM_DEVICE_INFO block, MRX_BIN* records) {
  trace.Line("CDDMMRXGetBinArray", "%p", list);
  FAILABLE("CDDMMRXGetBinArray", FALSE);
  return CopyArray(list, block, {ListType::kTraySet0, ListType::kTraySet1}, records,
                   MRX_KIND_MACHINE);
}
BOOL WINAPI CDDMMRXAddBin(HANDLE list, PCDDM_DEVICE_INFO block, const MRX_BIN* record) {
  trace.Line("CDDMMRXAddBin", "%p %s %lu", list, record != nullptr ? record->Name : "(null)",
             record != nullptr ? record->Code : 0);
  FAILABLE("CDDMMRXAddBin", FALSE);
  WorkingList* bins = Find(list, block, {ListType::kTraySet0, ListType::kTraySet1});
  if (bins == nullptr) return FALSE;
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Unlike Add, no id or duplicate check: tray bins are appended as machine records as they come.
  bins->items.push_back({Origin::kMachine, "", Bytes(record, sizeof *record)});
  bins->machine_changed = true;
  return TRUE;
}
BOOL WINAPI CDDMMRXDeleteBin(HANDLE list, PCDDM_DEVICE_INFO block, const MRX_BIN* record) {
  trace.Line("CDDMMRXDeleteBin", "%p %lu", list, record != nullptr ? record->Code : 0);
  FAILABLE("CDDMMRXDeleteBin", FALSE);
  WorkingList* bins = Find(list, block, {ListType::kTraySet0, ListType::kTraySet1});
  if (bins == nullptr) return FALSE;
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (auto it = bins->items.begin(); it != bins->items.end(); ++it) {
    // Only the first bin with a matching Code is removed.
    if (reinterpret_cast<const MRX_BIN*>(it->record.data())->Code == record->Code) {
      bins->items.erase(it);
      bins->machine_changed = true;
      return TRUE;
    }
  }
  SetLastError(ERROR_NOT_FOUND);
  return FALSE;
}
BOOL WINAPI CDDMMRXWriteBin(HANDLE list, PCDDM_DEVICE_INFO block, DWORD set) {
  trace.Line("CDDMMRXWriteBin", "%p %lu", list, set);
  FAILABLE("CDDMMRXWriteBin", FALSE);
  // The set must name the handle's own list: a TraySet0 handle written with set 1 fails as an
  // invalid handle.
  return TraySetOk(set) && Write(list, block, {TraySet(set)});
}
BOOL WINAPI CDDMMRXCancelBin(HANDLE list, PCDDM_DEVICE_INFO block, DWORD set) {
  trace.Line("CDDMMRXCancelBin", "%p %lu", list, set);
  FAILABLE("CDDMMRXCancelBin", FALSE);
  return TraySetOk(set) && Cancel(list, block, {TraySet(set)});
}
DWORD WINAPI CDDMMRXLoadCDDBinInfo(HANDLE list, PCDDM_DEVICE_INFO block, MRX_BIN* records,
                                   DWORD set) {
  trace.Line("CDDMMRXLoadCDDBinInfo", "%p %lu", list, set);
  FAILABLE("CDDMMRXLoadCDDBinInfo", 0);
  // Any tray-set handle passes; the set argument alone picks which of the model's tray sets is
  // returned.
  if (Find(list, block, {ListType::kTraySet0, ListType::kTraySet1}) == nullptr || !TraySetOk(set)) {
    return 0;
  }
  const std::unique_ptr<ddmcore::Model> model = ReadModel(block);
  if (model == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::vector<Item> bins = ModelItems(*model, TraySet(set));
  // With null records only the count is returned; otherwise the buffer must hold that many
  // records.
  if (records != nullptr) {
    // Copies the model's own bins, not the working list or stored records.
    for (size_t i = 0; i < bins.size(); ++i) std::memcpy(&records[i], bins[i].record.data(), sizeof *records);
  }
  return static_cast<DWORD>(bins.size());
}

}  // extern "C"
