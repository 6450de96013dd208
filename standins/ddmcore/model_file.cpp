/*
 * Parses a model description text into a Model in two passes: SplitLines cuts the text into
 * sections of name=value entries and checks the shape of each line, then ParseModel hands each
 * known section to its reader by upper-cased name. All readers report through one Reader, whose
 * Fail keeps only the first fault and its line and returns false, so each caller can stop at once.
 * Checks that span sections (a [Model] present, Num against the [Papers] count, the default paper)
 * run only after every section is read. LookupKey and KeysBelow then answer queries from the
 * finished Model's upper-cased key map.
 */
#include "model_file.h"

#include <cctype>
#include <cstring>
#include <set>

namespace ddmcore {

namespace {

// A trailing '\r' is dropped as well, so lines ending in CR LF read like LF lines.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Always yields at least one trimmed field: an empty string gives one empty field and "a,,b" gives
// three with an empty middle one, so callers see empty items and can reject them.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t at = s.find(separator);
    fields.push_back(Trim(s.substr(0, at)));
    if (at == std::string_view::npos) return fields;
    s.remove_prefix(at + 1);
  }
}

// A 32-bit number, decimal (optionally negative) or 0x-hexadecimal.
std::optional<int32_t> Number(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // Hex needs a digit after the prefix, so a bare "0x" stays decimal and fails at the 'x'. A '-'
  // may come before the prefix: "-0x10" is -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Ten digits cannot overflow the 64-bit accumulator, so the range checks below see the exact
  // value.
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
  }
  if (negative) {
    if (value > 0x80000000u) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(value));
  }
  // Positive values up to 0xFFFFFFFF are kept as their bit pattern: "4294967295" and "0xFFFFFFFF"
  // both come back as -1.
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

struct Entry {
  std::string name;
  std::string value;
  size_t line;
};
struct Section {
  std::string name;
  size_t line;
  std::vector<Entry> entries;
};

// The reader keeps the first fault and stops there.
class Reader {
 public:
  // Returning false lets a reader write return r->Fail(...); a later fault leaves the first one's
  // line and message in place.
  bool Fail(size_t line, std::string message) {
    if (result.error.empty()) {
      result.line = line;
      result.error = std::move(message);
    }
    return false;
  }
  ParseResult result;
};

bool SplitLines(std::string_view text, std::vector<Section>* sections, Reader* r) {
  std::set<std::string> seen;
  size_t line = 0;
  while (!text.empty()) {
    ++line;
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Checked on the raw line before trimming, so a zero byte anywhere in it fails the line.
    if (raw.find('\0') != std::string_view::npos) return r->Fail(line, "a zero byte in the line");
    const std::string_view s = Trim(raw);
    // Comments are recognised after leading blanks; a ';' later in a line stays part of the value.
    if (s.empty() || s.front() == ';' || s.front() == '#') continue;
    if (s.front() == '[') {
      if (s.back() != ']' || s.size() < 3) return r->Fail(line, "a section header without its ']'");
      std::string name(Trim(s.substr(1, s.size() - 2)));
      // Section names are unique regardless of case: [Papers] and [PAPERS] clash.
      if (!seen.insert(Upper(name)).second) return r->Fail(line, "section [" + name + "] again");
      sections->push_back({std::move(name), line, {}});
      continue;
    }
    // The first '=' splits, so a value may itself contain '='; an empty value passes here and is
    // left to the section readers.
    const size_t equals = s.find('=');
    if (equals == std::string_view::npos) return r->Fail(line, "a line that is neither a section nor name=value");
    const std::string_view name = Trim(s.substr(0, equals));
    if (name.empty()) return r->Fail(line, "an entry without a name");
    if (sections->empty()) return r->Fail(line, "an entry before the first section");
    // Entry names are unique within a section regardless of case, found by a linear scan.
    for (const Entry& e : sections->back().entries) {
      if (Upper(e.name) == Upper(name)) {
        return r->Fail(line, "'" + std::string(name) + "' again in [" + sections->back().name + "]");
      }
    }
    sections->back().entries.push_back({std::string(name), std::string(Trim(s.substr(equals + 1))), line});
  }
  return true;
}

bool NumberField(std::string_view text, int32_t* out, const Entry& e, Reader* r) {
  const std::optional<int32_t> n = Number(text);
  if (!n) return r->Fail(e.line, "'" + std::string(text) + "' is not a number");
  *out = *n;
  return true;
}

bool ReadModel(const Section& s, Model* m, Reader* r) {
  for (const Entry& e : s.entries) {
    const std::string key = Upper(e.name);
    int32_t n = 0;
    if (key == "NAME") {
      m->name = e.value;
    } else if (key == "INDEX") {
      if (!NumberField(e.value, &n, e, r)) return false;
      m->index = static_cast<uint32_t>(n);
    } else if (key == "INFOVERSION") {
      if (!NumberField(e.value, &n, e, r)) return false;
      if (n < 0x400 || n > 0x798) return r->Fail(e.line, "InfoVersion outside 0x400..0x798");
      m->info_version = static_cast<uint32_t>(n);
    } else if (key == "COLOR") {
      if (!NumberField(e.value, &n, e, r)) return false;
      if (n != 0 && n != 1) return r->Fail(e.line, "Color is 0 or 1");
      m->color = n == 1;
    }
  }
  // Checked after the loop, so Name may come anywhere in the section; names not matched above are
  // ignored.
  if (m->name.empty()) return r->Fail(s.line, "[Model] has no Name");
  return true;
}

bool ReadDefaults(const Section& s, Model* m, Reader* r) {
  // Each row names a Defaults member by pointer with its inclusive range, so one loop checks and
  // stores all six; an unknown name matches no row and is ignored.
  const struct {
    const char* name;
    int32_t Defaults::*member;
    int32_t low, high;
  } fields[] = {
      {"ORIENTATION", &Defaults::orientation, 1, 2},
      {"PAPER", &Defaults::paper, 1, 511},
      {"RESOLUTION", &Defaults::resolution, 72, 4800},
      {"COLOR", &Defaults::color, 1, 2},
      {"COPIES", &Defaults::copies, 1, 999},
      {"DUPLEX", &Defaults::duplex, 1, 3},
  };
  for (const Entry& e : s.entries) {
    for (const auto& f : fields) {
      if (Upper(e.name) != f.name) continue;
      int32_t n = 0;
      if (!NumberField(e.value, &n, e, r)) return false;
      if (n < f.low || n > f.high) return r->Fail(e.line, e.name + " out of range");
      m->defaults.*f.member = n;
    }
  }
  return true;
}

bool ReadResolutions(const Section& s, Model* m, Reader* r) {
  for (const Entry& e : s.entries) {
    if (Upper(e.name) != "LIST") continue;
    for (std::string_view item : Split(e.value, ',')) {
      const size_t x = item.find_first_of("xX");
      Resolution res;
      if (x == std::string_view::npos) return r->Fail(e.line, "a resolution is written XxY");
      if (!NumberField(item.substr(0, x), &res.x, e, r) ||
          !NumberField(item.substr(x + 1), &res.y, e, r)) {
        return false;
      }
      if (res.x <= 0 || res.y <= 0) return r->Fail(e.line, "a resolution must be positive");
      m->resolutions.push_back(res);
    }
  }
  return true;
}

// The entry's name, not its value, holds the code, which must lie in 0..limit-1: in [Papers] a
// code of 512 fails.
bool Code(const Entry& e, uint32_t limit, uint32_t* code, Reader* r) {
  int32_t n = 0;
  if (!NumberField(e.name, &n, e, r)) return false;
  if (n < 0 || static_cast<uint32_t>(n) >= limit) return r->Fail(e.line, "code " + e.name + " out of range");
  *code = static_cast<uint32_t>(n);
  return true;
}

bool ReadPapers(const Section& s, Model* m, Reader* r) {
  for (const Entry& e : s.entries) {
    Paper p;
    if (!Code(e, 512, &p.code, r)) return false;
    const std::vector<std::string_view> f = Split(e.value, ',');
    if (f.size() != 7 || f[0].empty()) return r->Fail(e.line, "a paper is name,width,length,left,top,right,bottom");
    p.name = std::string(f[0]);
    int32_t* numbers[] = {&p.width, &p.length, &p.margins[0], &p.margins[1], &p.margins[2], &p.margins[3]};
    for (size_t i = 0; i < 6; ++i) {
      if (!NumberField(f[i + 1], numbers[i], e, r)) return false;
      if (*numbers[i] < 0) return r->Fail(e.line, "paper sizes are not negative");
    }
    // Example: a width of 2100 with left and right margins of 50 each passes; left and right
    // margins summing to 2100 or more fail.
    if (p.width == 0 || p.length == 0 || p.margins[0] + p.margins[2] >= p.width ||
        p.margins[1] + p.margins[3] >= p.length) {
      return r->Fail(e.line, "the margins leave no printable area");
    }
    m->papers.push_back(std::move(p));
  }
  return true;
}

bool ReadBins(const Section& s, std::vector<Bin>* bins, Reader* r) {
  for (const Entry& e : s.entries) {
    Bin b;
    if (!Code(e, 0x10000, &b.code, r)) return false;
    const std::vector<std::string_view> f = Split(e.value, ',');
    // An empty value splits into one empty field and fails here; bin names stay under 68
    // characters.
    if (f.size() > 2 || f[0].empty() || f[0].size() >= 68) return r->Fail(e.line, "a bin is name[,show-item key]");
    b.name = std::string(f[0]);
    if (f.size() == 2) {
      if (f[1].size() >= 33) return r->Fail(e.line, "a show-item key has at most 32 characters");
      b.show_key = std::string(f[1]);
    }
    bins->push_back(std::move(b));
  }
  return true;
}

bool ReadOutputBins(const Section& s, Model* m, Reader* r) {
  for (const Entry& e : s.entries) {
    OutputBin b;
    if (!Code(e, 0x10000, &b.code, r)) return false;
    const std::vector<std::string_view> f = Split(e.value, ',');
    int32_t number = 0;
    if (f.size() != 2 || f[0].empty() || f[0].size() >= 68) return r->Fail(e.line, "an output bin is name,bin number");
    if (!NumberField(f[1], &number, e, r)) return false;
    if (number < 0 || number > 31) return r->Fail(e.line, "a bin number is 0..31");
    b.name = std::string(f[0]);
    b.number = static_cast<uint32_t>(number);
    m->output_bins.push_back(std::move(b));
  }
  return true;
}

bool ReadKeys(const Section& s, Model* m, Reader* r) {
  static const struct {
    const char* prefix;
    KeyKind kind;
  } kinds[] = {{"flag:", KeyKind::kFlag}, {"number:", KeyKind::kNumber},
               {"text:", KeyKind::kText}, {"list:", KeyKind::kNumberList}};
  // Prefixes are compared regardless of case and none begins another, so at most one row matches;
  // substr clamps a value shorter than the prefix.
  for (const Entry& e : s.entries) {
    Key key;
    key.name = e.name;
    bool known = false;
    for (const auto& k : kinds) {
      const size_t length = std::strlen(k.prefix);
      if (Upper(e.value.substr(0, length)) != Upper(k.prefix)) continue;
      known = true;
      key.kind = k.kind;
      const std::string_view value = Trim(std::string_view(e.value).substr(length));
      if (k.kind == KeyKind::kText) {
        key.text = std::string(value);
      } else {
        // An empty list splits into one empty item that fails as a number, so a flag, number or
        // list key holds at least one number.
        for (std::string_view item : Split(value, ',')) {
          int32_t n = 0;
          if (!NumberField(item, &n, e, r)) return false;
          key.numbers.push_back(n);
        }
        if (k.kind == KeyKind::kFlag && (key.numbers.size() != 1 || (key.numbers[0] != 0 && key.numbers[0] != 1))) {
          return r->Fail(e.line, "a flag is 0 or 1");
        }
        if (k.kind == KeyKind::kNumber && key.numbers.size() != 1) return r->Fail(e.line, "a number key holds one number");
      }
    }
    if (!known) return r->Fail(e.line, "a key value begins with flag:, number:, text: or list:");
    // Stored under the upper-cased name; SplitLines already rejected the same name twice, so
    // nothing is overwritten.
    m->keys[Upper(e.name)] = std::move(key);
  }
  return true;
}

// Spellings such as "1" and "01" are distinct entry names but the same id, so the later one
// replaces the earlier.
bool ReadNumbered(const Section& s, std::map<uint32_t, std::string>* out, Reader* r) {
  for (const Entry& e : s.entries) {
    uint32_t id = 0;
    if (!Code(e, 0x10000, &id, r)) return false;
    (*out)[id] = e.value;
  }
  return true;
}

}  // namespace

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const Paper* Model::FindPaper(uint32_t code) const {
  for (const Paper& p : papers) {
    // Returns the first paper with the code; "9" and "0x9" pass as distinct entry names yet give
    // the same code.
    if (p.code == code) return &p;
  }
  return nullptr;
}

const Key* Model::FindKey(std::string_view name) const {
  const auto it = keys.find(Upper(name));
  return it == keys.end() ? nullptr : &it->second;
}

ParseResult ParseModel(std::string_view text) {
  Reader r;
  std::vector<Section> sections;
  if (!SplitLines(text, &sections, &r)) return std::move(r.result);
  Model& m = r.result.model;
  const Section* model_section = nullptr;
  const Section* paper_info = nullptr;
  for (const Section& s : sections) {
    const std::string name = Upper(s.name);
    bool ok = true;
    if (name == "MODEL") {
      model_section = &s;
      ok = ReadModel(s, &m, &r);
    } else if (name == "DEFAULTS") {
      ok = ReadDefaults(s, &m, &r);
    } else if (name == "RESOLUTIONS") {
      ok = ReadResolutions(s, &m, &r);
    } else if (name == "PAPERINFO") {
      // Only remembered here: Num is checked after all sections, since [Papers] may come later in
      // the file.
      paper_info = &s;
    } else if (name == "PAPERS") {
      ok = ReadPapers(s, &m, &r);
    } else if (name == "TRAYSET0" || name == "TRAYSET1") {
      // The matched name's last character, '0' or '1', picks the tray set.
      ok = ReadBins(s, &m.tray_sets[name.back() - '0'], &r);
    } else if (name == "OUTPUTBINS") {
      ok = ReadOutputBins(s, &m, &r);
    } else if (name == "KEYS") {
      ok = ReadKeys(s, &m, &r);
    } else if (name == "PROFILESECTIONS") {
      ok = ReadNumbered(s, &m.profile_sections, &r);
    } else if (name.rfind("PROFILE:", 0) == 0) {
      // Keyed by the upper-cased text after "PROFILE:"; its entries are stored without any checks.
      auto& entries = m.profiles[name.substr(8)];
      for (const Entry& e : s.entries) entries[Upper(e.name)] = e.value;
    }
    // A failing reader ends the loop; the partly filled model comes back with ok still false.
    if (!ok) return std::move(r.result);
  }
  if (model_section == nullptr) {
    r.Fail(0, "no [Model] section");
    return std::move(r.result);
  }
  if (paper_info != nullptr) {
    for (const Entry& e : paper_info->entries) {
      int32_t n = 0;
      if (Upper(e.name) != "NUM") continue;
      if (!NumberField(e.value, &n, e, &r)) return std::move(r.result);
      // n < 0 is tested first so that the cast to size_t cannot turn a negative count into a huge
      // one.
      if (n < 0 || static_cast<size_t>(n) != m.papers.size()) {
        r.Fail(e.line, "Num differs from the number of [Papers] lines");
        return std::move(r.result);
      }
    }
  }
  // With no listed resolutions, the default one serves for both axes: 600 gives a single 600x600
  // entry.
  if (m.resolutions.empty()) m.resolutions.push_back({m.defaults.resolution, m.defaults.resolution});
  // The Defaults value applies even without a [Defaults] section, so that paper code must appear
  // in [Papers].
  if (m.FindPaper(static_cast<uint32_t>(m.defaults.paper)) == nullptr) {
    r.Fail(0, "the default paper is not among [Papers]");
    return std::move(r.result);
  }
  r.result.ok = true;
  return std::move(r.result);
}

Lookup LookupKey(const Model& model, std::string_view name, uint32_t kind, void* buffer,
                 size_t size) {
  const Key* key = model.FindKey(name);
  if (key == nullptr) return {LookupStatus::kMissing};
  // `kind` is the caller's number, compared with the enum's underlying value: 0 flag, 1 number, 2
  // text, 3 list.
  if (static_cast<uint32_t>(key->kind) != kind) return {LookupStatus::kWrongKind};
  if (key->kind == KeyKind::kText) {
    // Text needs room for its terminating zero: five characters need six bytes.
    if (buffer == nullptr || size < key->text.size() + 1) return {LookupStatus::kBufferTooSmall};
    std::memcpy(buffer, key->text.c_str(), key->text.size() + 1);
    return {LookupStatus::kFound, 1};
  }
  // Each number is copied as a 4-byte int32_t: a three-number list needs 12 bytes and returns 3,
  // while a flag or number needs 4 and returns 1. A null buffer counts as too small.
  const size_t bytes = key->numbers.size() * sizeof(int32_t);
  if (buffer == nullptr || size < bytes) return {LookupStatus::kBufferTooSmall};
  std::memcpy(buffer, key->numbers.data(), bytes);
  const uint32_t result = key->kind == KeyKind::kNumberList ? static_cast<uint32_t>(key->numbers.size()) : 1;
  return {LookupStatus::kFound, result};
}

std::vector<std::string> KeysBelow(const Model& model, std::string_view parent) {
  std::vector<std::string> names;
  // Example: parent "Media" finds "Media\Tray" but not "Media\Tray\Size"; names come back as
  // written, minus the prefix, in the map's order of upper-cased names.
  const std::string prefix = Upper(parent) + "\\";
  for (const auto& [upper, key] : model.keys) {
    if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
        upper.find('\\', prefix.size()) == std::string::npos) {
      // Cutting prefix.size() characters from the written name works because Upper keeps each
      // name's length.
      names.push_back(key.name.substr(prefix.size()));
    }
  }
  return names;
}

}  // namespace ddmcore
