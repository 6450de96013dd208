// Halftone selection and threshold tables.
//
// The driver core renders with three halftone members of the devmode's
// private part: Dither, nGrayBits and CellSize. When a job's halftone
// choice (mdmDitherPattern) or its resolution changes, the extension sets
// them and copies the tables the renderer needs for them into the registry.
//
// Choosing the members:
//   1. The printer key "DitherList<pattern>" (a number list) gives them as
//      its first three numbers.
//   2. Otherwise the halftone list gives them: at most 64 texts
//      "name=file;description", taken in this order from the extension's
//      strings 3500 onwards; the UI core's strings 700 onwards (only when
//      the core key named by core string 2270 exists and HTRES03.DLL is in
//      the printer driver directory); the entries of section "Halftoning"
//      of CDDM.INI; the keys the core lists under the key named by core
//      string 2269. The entry at index pattern (index 0 for pattern 2) has
//      three hexadecimal digits as the fifth to seventh characters of its
//      file part, which are the three members.
//
// Threshold tables, four per member set (table 0 to 3):
//   name       "dCDTA" + one digit each for Dither, nGrayBits, CellSize
//              ('0'..'9', then 'A' onwards for 10 and above) + table number
//   full name  name + "_D<dot gain>_A<aspect>", the aspect being
//              dmPrintQuality * 100 / dmYResolution (100 when the latter is 0)
//              and the dot gain the core's profile number for key list 1122
//              and section 1104.
// A "TRC" resource of the model module, named by the full name or else by
// the name, is stored as the REG_BINARY value of the full name under
// HKLM "Software\TARVIN MOREX\RIPENG03\ThresholdLUTs". A "GCRBG" resource
// found the same way sets GCR from its first 32-bit word and
// BlackGeneration from its second and third (the third wins), as far as
// the resource is long enough.
//
// Everything outside comes through the interfaces below, so these rules are
// plain portable C++ tested without Windows. The halftone choice arrives in
// any document or preset, and resources, list texts and printer keys are
// data from outside the package: an out-of-range choice or a list entry
// without its digits changes nothing, and members that have no digit give
// no table names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halftone {

// The device-module core's calls the halftone code makes.
class CoreCalls {
 public:
  virtual ~CoreCalls() = default;
  // Key lookup, number-list kind (3), into a buffer of `buffer_bytes`.
  virtual bool KeyNumbers(const std::string& key, uint32_t buffer_bytes,
                          std::vector<int32_t>* numbers) = 0;
  // Key lookup, text kind (2): whether the key exists.
  virtual bool KeyExists(const std::string& key) = 0;
  // A string of the core by its id (CDDMLoadString).
  virtual bool CoreString(uint32_t id, std::string* text) = 0;
  // The keys the core lists under `key` (CDDMEnumerateKeys).
  virtual std::vector<std::string> EnumerateKeys(const std::string& key) = 0;
  // The profile lookup: the 32-bit number the core's profile holds for the
  // job's settings selected by key list `key_list_id`, in section
  // `section_id`; 0 when any step fails.
  virtual int32_t ProfileNumber(uint32_t key_list_id, uint32_t section_id) = 0;
};

// Strings, files and resources of the modules around the extension.
class ModuleResources {
 public:
  virtual ~ModuleResources() = default;
  virtual bool ExtensionString(uint32_t id, std::string* text) = 0;
  virtual bool UiCoreString(uint32_t id, std::string* text) = 0;
  virtual bool DriverFileExists(const std::string& name) = 0;
  // The lines "key=value" of a section of the core's CDDM.INI.
  virtual std::vector<std::string> CoreIniSection(const std::string& section) = 0;
  // The bytes of a resource of the model module by type and name.
  virtual bool ModelResource(const std::string& type, const std::string& name,
                             std::vector<uint8_t>* bytes) = 0;
};

// The registry key the renderer reads its threshold tables from.
class TableStore {
 public:
  virtual ~TableStore() = default;
  // Creates or opens the key; false stops the copy.
  virtual bool Open() = 0;
  virtual void Write(const std::string& name, const std::vector<uint8_t>& bytes) = 0;
};

struct Members {
  int32_t dither = 0;
  int32_t gray_bits = 0;
  int32_t cell_size = 0;
  bool operator==(const Members&) const = default;
};

// What the tables' GCRBG resources set; nothing when none was found.
struct BlackSettings {
  std::optional<int32_t> gcr;
  std::optional<int32_t> black_generation;
};

inline constexpr uint32_t kDotGainKeyList = 1122;
inline constexpr uint32_t kDotGainSection = 1104;
inline constexpr uint32_t kCoreStringHalftoneResourceKey = 2270;
inline constexpr uint32_t kCoreStringHalftoneKeys = 2269;
inline constexpr uint32_t kExtensionHalftoneStrings = 3500;
inline constexpr uint32_t kUiCoreHalftoneStrings = 700;
inline constexpr size_t kMaxHalftoneEntries = 64;
inline constexpr uint32_t kDitherListBytes = 64;
inline constexpr int kTablesPerSet = 4;

// The name digit of a member: '0'..'9', 'A'..'Z' for 10..35; nothing
// outside 0..35.
std::optional<char> MemberDigit(int32_t value);

// "dCDTA" + the three digits + `table`; nothing when a member has no digit.
std::optional<std::string> TableName(const Members& members, int table);

std::string FullTableName(const std::string& name, int32_t dot_gain, int32_t aspect);

// dmPrintQuality * 100 / dmYResolution, 100 when dmYResolution is 0.
int32_t AspectPercent(int16_t print_quality, int16_t y_resolution);

// The file part of a halftone list text "name=file;description": between
// the first '=' and the next ';' (or the end); empty without '='.
std::string_view HalftoneFilePart(std::string_view entry);

// The members named by the fifth to seventh characters of a file part;
// nothing when it is shorter or they are not hexadecimal digits.
std::optional<Members> MembersFromFilePart(std::string_view file);

// GCRBG resource: GCR from bytes 0..3, BlackGeneration from 4..7 and then
// 8..11 (little-endian), as far as the resource reaches.
BlackSettings ReadBlackSettings(const std::vector<uint8_t>& resource);

// The halftone list, at most kMaxHalftoneEntries texts.
std::vector<std::string> BuildHalftoneList(CoreCalls& core, ModuleResources& resources);

// The members for a halftone choice, or nothing when the choice names no
// usable entry (the caller then leaves its members as they are).
std::optional<Members> SelectMembers(int32_t dither_pattern, CoreCalls& core,
                                     ModuleResources& resources);

// Copies the threshold tables of `members` into `tables` and returns what
// the GCRBG resources set. Nothing is written when the store cannot be
// opened or a member has no digit.
BlackSettings WriteThresholdTables(const Members& members, int16_t print_quality,
                                   int16_t y_resolution, CoreCalls& core,
                                   ModuleResources& resources, TableStore& tables);

}  // namespace halftone
