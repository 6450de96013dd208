// The model description file the device-module core stand-in reads: our own
// format, INI-shaped so that the extension's profile reads of it
// (GetPrivateProfileInt "PaperInfo" "Num") work on the same file.
//
//   ; comment                  lines starting with ';' or '#', and blank ones
//   [Section]                  names are case-insensitive, each appears once
//   Name=value                 spaces around the name and value are dropped
//
// Sections this reader interprets (every other section is kept as text):
//   [Model]        Name (text), Index, InfoVersion (0x400..0x798), Color (0/1)
//   [Defaults]     Orientation, Paper, Resolution, Color, Copies, Duplex
//   [Resolutions]  List = 600x600,1200x1200 ...
//   [PaperInfo]    Num: the number of lines of [Papers]
//   [Papers]       code = name,width,length,left,top,right,bottom
//                  (tenths of a millimetre; codes below 512)
//   [TraySet0], [TraySet1]  code = name[,show-item key]
//   [OutputBins]   code = name,bin number
//   [Keys]         name = flag:0|1, number:N, text:T or list:N,N,...
//                  (a backslash in a name makes a key below another one)
//   [ProfileSections]  id = section name; the section's entries are in
//                  [Profile:name], key = value
// Numbers are decimal or 0x-hexadecimal 32-bit values. Anything else in
// these sections (a line without '=', a bad number, a repeated name, a
// value out of range) makes the whole file fail with its line number:
// a model that is half read would answer with made-up values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddmcore {

enum class KeyKind : uint32_t { kFlag = 0, kNumber = 1, kText = 2, kNumberList = 3 };

struct Key {
  std::string name;             // as written
  KeyKind kind = KeyKind::kFlag;
  std::string text;             // kText
  std::vector<int32_t> numbers; // one for kFlag and kNumber, the list for kNumberList
};

struct Paper {
  uint32_t code = 0;
  std::string name;
  int32_t width = 0, length = 0;  // tenths of a millimetre
  int32_t margins[4] = {};        // left, top, right, bottom
};

struct Bin {
  uint32_t code = 0;
  std::string name;
  std::string show_key;
};

struct OutputBin {
  uint32_t code = 0;
  std::string name;
  uint32_t number = 0;
};

struct Resolution {
  int32_t x = 0, y = 0;
};

struct Defaults {
  int32_t orientation = 1, paper = 9, resolution = 600, color = 2, copies = 1, duplex = 1;
};

struct Model {
  std::string name;
  uint32_t index = 0;
  uint32_t info_version = 0x500;
  bool color = true;
  Defaults defaults;
  std::vector<Resolution> resolutions;
  std::vector<Paper> papers;
  std::vector<Bin> tray_sets[2];
  std::vector<OutputBin> output_bins;
  std::map<std::string, Key> keys;  // upper-cased names
  std::map<uint32_t, std::string> profile_sections;
  // Upper-cased section name -> upper-cased entry -> value.
  std::map<std::string, std::map<std::string, std::string>> profiles;

  const Paper* FindPaper(uint32_t code) const;
  const Key* FindKey(std::string_view name) const;
};

struct ParseResult {
  bool ok = false;
  size_t line = 0;   // of the fault, 1-based; 0 for a fault of the whole file
  std::string error;
  Model model;
};

ParseResult ParseModel(std::string_view text);

// Key lookup into a caller's buffer, as CDDMGetPrinterKeyValue answers it.
enum class LookupStatus { kFound, kMissing, kWrongKind, kBufferTooSmall };
struct Lookup {
  LookupStatus status;
  uint32_t result = 0;  // non-zero when found: 1, or the count of a number list
};
Lookup LookupKey(const Model& model, std::string_view name, uint32_t kind, void* buffer,
                 size_t size);

// The names of the keys directly below `parent` ("Parent\Name"), in order.
std::vector<std::string> KeysBelow(const Model& model, std::string_view parent);

std::string Upper(std::string_view text);

}  // namespace ddmcore
