// DDMCORE03 stand-in: the device-module core. It reads model description
// files of our own format (model_file.h), answers key lookups, standard
// defaults, resolutions, paper geometry and profile lookups from them, and
// appends the device-module information block to devmodes. Every call is
// traced and can be made to fail (standin_trace.h, prefix DDMCORE03).
//
// Models are found by the model description file the device info block
// names, read once and read again when the file changes. The model module
// CDDMLoadDriver hands out is this DLL's own: the stand-in keeps no model
// resources.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "byteorder.h"
#include "ddm_core.h"
#include "devmode_layout.h"
#include "info_block.h"
#include "model_loader.h"
#include "standin_trace.h"

namespace {

namespace layout = devmode_layout;
using standin::Text;

// Every exported call below first writes a trace line and then asks ShouldFail under its own name,
// before any argument is checked.
const standin::Trace trace("DDMCORE03");
// Set at process attach; CDDMLoadDriver hands this handle out as the loaded model module.
HMODULE self_module = nullptr;

// The core's own strings: names of printer keys the extension asks for.
const struct {
  UINT id;
  const char* text;
} kStrings[] = {
    {1122, "DotGainKeys"},
    {2250, "HalftoneDefault"},
    {2253, "HelpFile"},
    {2269, "Halftones"},
    {2270, "UseHalftoneResources"},
};

// ---- Models, by file ----

struct CachedModel {
  // Last-write time of the file when it was parsed; the cached model is reused only while the file
  // still reports exactly this time.
  FILETIME written = {};
  std::shared_ptr<const ddmcore::Model> model;
};
std::mutex models_mutex;
// Keyed by the upper-cased path, so paths differing only in letter case share one entry; guarded
// by models_mutex.
std::map<std::string, CachedModel> models;

// The parsed model of a file, or null with the last error set and the
// reason traced.
std::shared_ptr<const ddmcore::Model> LoadModel(const char* path) {
  if (path == nullptr || *path == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  // The attributes are read first because their write time decides whether the cached model is
  // still current; any failure here is reported as ERROR_FILE_NOT_FOUND.
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) {
    trace.Line("model", "%s: cannot be read (error %lu)", path, GetLastError());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  const std::string key = ddmcore::Upper(path);
  {
    // The lock covers only the lookup. Parsing runs unlocked, so two threads can parse the same
    // file at once; the later store simply replaces the earlier one.
    std::lock_guard<std::mutex> lock(models_mutex);
    const auto it = models.find(key);
    if (it != models.end() && CompareFileTime(&it->second.written, &attributes.ftLastWriteTime) == 0) {
      return it->second.model;
    }
  }
  std::string error;
  std::unique_ptr<ddmcore::Model> parsed = ddmcore::LoadModelFile(path, &error);
  if (parsed == nullptr) {
    trace.Line("model", "%s: %s", path, error.c_str());
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  // Callers hold the shared pointer, so a model replaced in the cache stays alive until the last
  // caller drops it.
  std::shared_ptr<const ddmcore::Model> model = std::move(parsed);
  std::lock_guard<std::mutex> lock(models_mutex);
  models[key] = {attributes.ftLastWriteTime, model};
  return model;
}

std::shared_ptr<const ddmcore::Model> ModelOf(PCDDM_DEVICE_INFO block) {
  // The block is validated before its pDataFile is read.
  if (!CddmIsDeviceInfo(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadModel(block->pDataFile);
}

// Copies a text with its zero; its length, or 0 when it does not fit.
DWORD CopyText(const std::string& text, char* buffer, DWORD size) {
  // The buffer must be larger than the text to hold its zero. For example, "Halftones" (9
  // characters) needs a size of at least 10 and returns 9.
  if (buffer == nullptr || size <= text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

BOOL CopyWord(uint32_t value, void* buffer, DWORD size) {
  if (buffer == nullptr || size < 4) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Always stores exactly four bytes, laid out by bytes::Store32.
  bytes::Store32(static_cast<uint8_t*>(buffer), value);
  return TRUE;
}

// The paper geometry for a devmode: its paper when the model has it, else
// its own width and length, else the model's default paper.
ddminfo::PaperGeometry PaperFor(const ddmcore::Model& model, const DEVMODEA& dm) {
  const ddmcore::Paper* paper = model.FindPaper(dm.dmPaperSize);
  // The model's default paper is looked up even when the devmode's paper is found, because its
  // geometry is used whenever dmPaperSize is not in the model.
  const ddmcore::Paper* fallback = model.FindPaper(static_cast<uint32_t>(model.defaults.paper));
  ddminfo::PaperGeometry g;
  const ddmcore::Paper* chosen = paper != nullptr ? paper : fallback;
  g.width = chosen->width;
  g.length = chosen->length;
  std::memcpy(g.margins, chosen->margins, sizeof g.margins);
  // A custom size is taken only when the devmode's paper is unknown, both size fields are flagged,
  // and each dimension exceeds the two opposite margins of the chosen paper (left plus right, top
  // plus bottom). The margins themselves stay those of the default paper.
  if (paper == nullptr && (dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH) &&
      dm.dmPaperWidth > g.margins[0] + g.margins[2] && dm.dmPaperLength > g.margins[1] + g.margins[3]) {
    g.width = dm.dmPaperWidth;
    g.length = dm.dmPaperLength;
  }
  return g;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self_module = instance;
    // No per-thread notifications are needed; the only state is process-wide.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HMODULE WINAPI CDDMLoadDriver(LPCSTR data_file, DWORD reserved) {
  trace.Line("CDDMLoadDriver", "%s %lu", Text(data_file), reserved);
  if (trace.ShouldFail("CDDMLoadDriver")) return nullptr;
  // The model is loaded only to prove the file parses. It stays cached for later calls keyed on
  // the same file.
  return LoadModel(data_file) != nullptr ? self_module : nullptr;
}

LONG WINAPI CDDMGetPrinterKeyValue(PCDDM_DEVICE_INFO block, DWORD source, LPCSTR key, DWORD kind,
                                   LPVOID buffer, DWORD size) {
  trace.Line("CDDMGetPrinterKeyValue", "%lu %s %lu %lu", source, Text(key), kind, size);
  if (trace.ShouldFail("CDDMGetPrinterKeyValue")) return 0;
  const auto model = ModelOf(block);
  if (model == nullptr) return 0;
  // Kinds above CDDM_KEY_NUMBER_LIST are refused before the lookup.
  if (key == nullptr || kind > CDDM_KEY_NUMBER_LIST) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // LookupKey writes into the caller's buffer; only a found key returns its result, and every
  // other status becomes a matching last error with 0.
  const ddmcore::Lookup found = ddmcore::LookupKey(*model, key, kind, buffer, size);
  switch (found.status) {
    case ddmcore::LookupStatus::kFound:
      return static_cast<LONG>(found.result);
    case ddmcore::LookupStatus::kMissing:
      SetLastError(ERROR_NOT_FOUND);
      return 0;
    case ddmcore::LookupStatus::kWrongKind:
      SetLastError(ERROR_INVALID_DATATYPE);
      return 0;
    case ddmcore::LookupStatus::kBufferTooSmall:
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
  }
  return 0;
}

int WINAPI CDDMLoadString(HANDLE ui_core, UINT id, LPSTR buffer, int size) {
  trace.Line("CDDMLoadString", "%p %u %d", ui_core, id, size);
  if (trace.ShouldFail("CDDMLoadString")) return 0;
  for (const auto& s : kStrings) {
    // A size of zero or less returns 0 without touching the buffer. Otherwise the result is the
    // copied length, or 0 when the string does not fit.
    if (s.id == id) return size > 0 ? static_cast<int>(CopyText(s.text, buffer, static_cast<DWORD>(size))) : 0;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

BOOL WINAPI CDDMGetStdDefaults(PCDDM_DEVICE_INFO block, LPDEVMODEA dm) {
  trace.Line("CDDMGetStdDefaults", "%p", static_cast<void*>(dm));
  if (trace.ShouldFail("CDDMGetStdDefaults")) return FALSE;
  const auto model = ModelOf(block);
  if (model == nullptr) return FALSE;
  if (dm == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ddmcore::Defaults& d = model->defaults;
  // The caller's buffer must hold sizeof(DEVMODEA) plus kPrivMinSize bytes, because all of that
  // span is cleared and filled below.
  const uint32_t private_size = layout::kPrivMinSize;
  std::memset(dm, 0, sizeof(DEVMODEA) + private_size);
  // snprintf truncates a long model name to dmDeviceName and always leaves a zero.
  std::snprintf(reinterpret_cast<char*>(dm->dmDeviceName), sizeof dm->dmDeviceName, "%s",
                model->name.c_str());
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmDriverVersion = 0x0300;
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmDriverExtra = static_cast<WORD>(private_size);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR |
                 DM_DUPLEX | DM_YRESOLUTION | DM_DEFAULTSOURCE;
  dm->dmOrientation = static_cast<short>(d.orientation);
  dm->dmPaperSize = static_cast<short>(d.paper);
  dm->dmScale = 100;
  dm->dmCopies = static_cast<short>(d.copies);
  dm->dmPrintQuality = static_cast<short>(d.resolution);
  dm->dmYResolution = static_cast<short>(d.resolution);
  // A monochrome model forces DMCOLOR_MONOCHROME whatever its default colour says.
  dm->dmColor = static_cast<short>(model->color ? d.color : DMCOLOR_MONOCHROME);
  dm->dmDuplex = static_cast<short>(d.duplex);
  // The default source is the first tray of the first tray set, or DMBIN_AUTO when that set is
  // empty.
  dm->dmDefaultSource = static_cast<short>(
      model->tray_sets[0].empty() ? DMBIN_AUTO : model->tray_sets[0].front().code);

  // The private part starts right after the public part, at dmSize.
  uint8_t* priv = reinterpret_cast<uint8_t*>(dm) + dm->dmSize;
  bytes::Store32(priv + layout::kPrivVersion, 0x0300);
  // The name field is bounded by the offset of the field that follows it.
  std::snprintf(reinterpret_cast<char*>(priv + layout::kPrivModelName),
                layout::kPrivCompression - layout::kPrivModelName, "%s", model->name.c_str());
  bytes::Store32(priv + layout::kPrivDriverFlags, model->color ? 0 : layout::kFlagMonochrome);
  bytes::Store32(priv + layout::kPrivNUp, 1);
  bytes::Store32(priv + layout::kPrivScale, 100);
  bytes::Store32(priv + layout::kPrivLength, private_size);
  // Only the first number of the ModelType key is stored, cut down to one byte.
  if (const ddmcore::Key* type = model->FindKey("ModelType");
      type != nullptr && !type->numbers.empty()) {
    priv[layout::kPrivModelType] = static_cast<uint8_t>(type->numbers.front());
  }
  return TRUE;
}

BOOL WINAPI CDDMGetDDMInfo(PCDDM_DEVICE_INFO block, LPDEVMODEA dm) {
  trace.Line("CDDMGetDDMInfo", "%p", static_cast<void*>(dm));
  if (trace.ShouldFail("CDDMGetDDMInfo")) return FALSE;
  const auto model = ModelOf(block);
  if (model == nullptr) return FALSE;
  // The block goes behind the private part, inside the caller's buffer.
  if (dm == nullptr || dm->dmSize < sizeof(DEVMODEA) ||
      size_t(dm->dmSize) + dm->dmDriverExtra + ddminfo::kBlockSize > CDDM_DEVMODE_BUFFER) {
    trace.Line("CDDMGetDDMInfo", "refused: no room for the block behind the devmode");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A zero or negative print quality (the device-independent DMRES_ codes) falls back to the
  // model's default resolution, and a missing Y resolution follows X. For example, quality -4 with
  // Y 0 gives the default for both.
  const int32_t dpi_x = dm->dmPrintQuality > 0 ? dm->dmPrintQuality : model->defaults.resolution;
  const int32_t dpi_y = dm->dmYResolution > 0 ? dm->dmYResolution : dpi_x;
  ddminfo::InfoValues v;
  v.version = model->info_version;
  ddminfo::SetColour(&v, model->color && dm->dmColor != DMCOLOR_MONOCHROME);
  ddminfo::SetPage(&v, PaperFor(*model, *dm), dm->dmOrientation == DMORIENT_LANDSCAPE,
                   static_cast<uint32_t>(dpi_x), static_cast<uint32_t>(dpi_y));
  OSVERSIONINFOA os = {};
  os.dwOSVersionInfoSize = sizeof os;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // When the call fails, the OS version fields keep their InfoValues defaults.
  if (GetVersionExA(&os)) {
#pragma GCC diagnostic pop
    v.os_major = os.dwMajorVersion;
    v.os_minor = os.dwMinorVersion;
  }
  v.process_id = GetCurrentProcessId();
  uint8_t* info = reinterpret_cast<uint8_t*>(dm) + dm->dmSize + dm->dmDriverExtra;
  ddminfo::WriteInfoBlock(v, info, ddminfo::kBlockSize);
  return TRUE;
}

DWORD WINAPI CDDMGetResolutionList(PCDDM_DEVICE_INFO block, CDDM_RESOLUTION* buffer) {
  trace.Line("CDDMGetResolutionList", "%p", static_cast<void*>(buffer));
  if (trace.ShouldFail("CDDMGetResolutionList")) return 0;
  const auto model = ModelOf(block);
  if (model == nullptr) return 0;
  // A null buffer asks for the count only; otherwise the buffer must have room for that many
  // entries.
  if (buffer != nullptr) {
    for (size_t i = 0; i < model->resolutions.size(); ++i) {
      buffer[i] = {model->resolutions[i].x, model->resolutions[i].y};
    }
  }
  return static_cast<DWORD>(model->resolutions.size());
}

BOOL WINAPI GetPaperSize(PCDDM_DEVICE_INFO block, DWORD code, CDDM_PAPER_SIZE* size) {
  trace.Line("GetPaperSize", "%lu", code);
  if (trace.ShouldFail("GetPaperSize")) return FALSE;
  const auto model = ModelOf(block);
  if (model == nullptr) return FALSE;
  const ddmcore::Paper* paper = model->FindPaper(code);
  if (paper == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *size = {paper->width, paper->length, CDDM_UNIT_TENTH_MM};
  return TRUE;
}

BOOL WINAPI CDDMGetPaperArea(PCDDM_DEVICE_INFO block, DWORD code, CDDM_PAPER_AREA* area,
                             DWORD size) {
  trace.Line("CDDMGetPaperArea", "%lu %lu", code, size);
  if (trace.ShouldFail("CDDMGetPaperArea")) return FALSE;
  const auto model = ModelOf(block);
  if (model == nullptr) return FALSE;
  const ddmcore::Paper* paper = model->FindPaper(code);
  if (paper == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (area == nullptr || size < sizeof *area) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *area = {paper->margins[0], paper->margins[1], paper->width - paper->margins[2],
           paper->length - paper->margins[3]};
  return TRUE;
}

BOOL WINAPI CDDMGetPrinterModelIndex(PCDDM_DEVICE_INFO block, LPVOID buffer, DWORD size) {
  trace.Line("CDDMGetPrinterModelIndex", "%lu", size);
  if (trace.ShouldFail("CDDMGetPrinterModelIndex")) return FALSE;
  const auto model = ModelOf(block);
  // FALSE covers both a missing model and a buffer smaller than four bytes.
  return model != nullptr && CopyWord(model->index, buffer, size);
}

DWORD WINAPI CDDMEnumerateKeys(PCDDM_DEVICE_INFO block, LPCSTR parent, LPSTR buffer, DWORD size) {
  trace.Line("CDDMEnumerateKeys", "%s %lu", Text(parent), size);
  if (trace.ShouldFail("CDDMEnumerateKeys")) return 0;
  const auto model = ModelOf(block);
  if (model == nullptr) return 0;
  if (parent == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::vector<std::string> names = ddmcore::KeysBelow(*model, parent);
  if (names.empty()) {
    SetLastError(ERROR_NOT_FOUND);
    return 0;
  }
  std::string list;
  // Each name is followed by its own zero. For example, "A" and "BC" become "A\0BC\0" (5 bytes);
  // the extra closing zero makes 6 bytes needed.
  for (const std::string& name : names) list += name + '\0';
  // The list ends with an empty name: one more zero.
  if (buffer == nullptr || size < list.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = 0;
  // Returns the number of names, not the number of bytes written.
  return static_cast<DWORD>(names.size());
}

DWORD WINAPI CDDMGetProfile(PCDDM_DEVICE_INFO block, LPCSTR section, LPCSTR entry, LPSTR buffer,
                            DWORD size) {
  trace.Line("CDDMGetProfile", "%s %s %lu", Text(section), Text(entry), size);
  if (trace.ShouldFail("CDDMGetProfile")) return 0;
  const auto model = ModelOf(block);
  if (model == nullptr) return 0;
  if (section == nullptr || entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Section and entry are upper-cased before lookup, so they match the model's profile names only
  // in that form.
  const auto s = model->profiles.find(ddmcore::Upper(section));
  if (s == model->profiles.end() || s->second.count(ddmcore::Upper(entry)) == 0) {
    SetLastError(ERROR_NOT_FOUND);
    return 0;
  }
  return CopyText(s->second.at(ddmcore::Upper(entry)), buffer, size);
}

DWORD WINAPI CDDMFindProfileSection(PCDDM_DEVICE_INFO block, DWORD id, LPSTR buffer, DWORD size) {
  trace.Line("CDDMFindProfileSection", "%lu %lu", id, size);
  if (trace.ShouldFail("CDDMFindProfileSection")) return 0;
  const auto model = ModelOf(block);
  if (model == nullptr) return 0;
  const auto it = model->profile_sections.find(id);
  if (it == model->profile_sections.end()) {
    SetLastError(ERROR_NOT_FOUND);
    return 0;
  }
  return CopyText(it->second, buffer, size);
}

DWORD WINAPI CDDMCreateProfileKey(PCDDM_DEVICE_INFO block, const LONG* values, DWORD count,
                                  LPSTR buffer, DWORD size) {
  trace.Line("CDDMCreateProfileKey", "%lu %lu", count, size);
  if (trace.ShouldFail("CDDMCreateProfileKey")) return 0;
  // The model is loaded only to validate the block; the key itself depends only on the values.
  if (ModelOf(block) == nullptr) return 0;
  // The key is the values in decimal, joined by commas ("600,600,2").
  if (values == nullptr || count == 0 || count > 64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key;
  // For example, {600, 600, 2} gives "600,600,2" and returns 9.
  for (DWORD i = 0; i < count; ++i) key += (i > 0 ? "," : "") + std::to_string(values[i]);
  return CopyText(key, buffer, size);
}

BOOL WINAPI CDDMProfileSearch(PCDDM_DEVICE_INFO block, LPCSTR section, LPCSTR key, LPVOID buffer,
                              DWORD size) {
  trace.Line("CDDMProfileSearch", "%s %s %lu", Text(section), Text(key), size);
  if (trace.ShouldFail("CDDMProfileSearch")) return FALSE;
  const auto model = ModelOf(block);
  if (model == nullptr) return FALSE;
  if (section == nullptr || key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto s = model->profiles.find(ddmcore::Upper(section));
  if (s == model->profiles.end()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  const auto e = s->second.find(ddmcore::Upper(key));
  char* end = nullptr;
  // strtoul with base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal, so "0x20" yields
  // 32.
  const unsigned long value = e == s->second.end() ? 0 : std::strtoul(e->second.c_str(), &end, 0);
  // The whole entry must parse: an empty entry or trailing text such as "12ab" counts as not
  // found.
  if (e == s->second.end() || end == e->second.c_str() || *end != 0) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return CopyWord(static_cast<uint32_t>(value), buffer, size);
}

}  // extern "C"
