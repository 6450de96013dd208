// control_tablegen: turns control_table.txt (the control records of the
// property pages and their detail dialogs, and the fixed item lists) into
// constant C++ data.
//
//   control_tablegen SOURCE OUT_HEADER OUT_SOURCE
//
// The source is checked strictly: a slip in it would still compile and
// would bind a control to the wrong member or offer the wrong items. The
// first problem found is reported as "SOURCE:LINE: error: ..." and the
// program exits with status 1 without writing anything.
//
// A host tool: standard C++ only, built and run on the build machine even
// when the package itself is cross-compiled.
#include <cstdint>
#include <climits>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
  int line;
  std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message) { throw Failure{line, message}; }

// The record kinds the engine has paths for; the paired lists (8), the
// kept-settings list (21), the reporting combo (20) and the saved-data
// controls (30-32) have none and no record may use them.
const std::map<std::string, int> kKinds = {
    {"label", 0}, {"edit", 1},   {"combo", 2}, {"radio", 3},
    {"check", 4}, {"button", 6}, {"list", 7},  {"slider", 9},
};

const std::map<std::string, std::string> kProcedures = {
    {"paper-source-details", "kPaperSourceDetails"},
    {"output-details", "kOutputDetails"},
    {"nup-style", "kNupStyle"},
    {"watermark-list", "kWatermarkList"},
    {"custom-papers", "kCustomPapers"},
    {"overlay-list", "kOverlayList"},
    {"mailbox", "kMailbox"},
    {"about", "kAbout"},
};

struct Item {
  int64_t code;
  int64_t caption;
  int64_t icon;
  std::string key;
};

struct ItemList {
  int line;
  std::vector<Item> items;
};

struct RadioItem {
  int64_t button, caption, value, icon;
};

struct Record {
  int line;
  std::string dialog;
  std::string kind_name;
  int kind;
  int64_t id;
  std::string name;
  std::map<std::string, std::string> fields;
  std::vector<RadioItem> radio_items;
};

struct Table {
  std::vector<std::string> dialogs;
  std::vector<Record> records;
  std::map<std::string, ItemList> lists;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// Blank-separated words; a value after "=" may be quoted with "..." and
// carry \" and \\ inside.
std::vector<std::string> Words(const std::string& line, int number) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '\\' && i + 1 < line.size()) {
            word += line[i + 1];
            i += 2;
          } else if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          } else {
            word += line[i++];
          }
        }
        if (!closed) Fail(number, "unterminated quoted text");
      } else {
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  return words;
}

int64_t Number(const std::string& text, int line, const std::string& what, int64_t low,
               int64_t high) {
  size_t used = 0;
  int64_t value = 0;
  try {
    value = std::stoll(text, &used, 0);
  } catch (...) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value < low || value > high) {
    Fail(line, what + " \"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                   std::to_string(high));
  }
  return value;
}

constexpr int64_t kId = 0xFFFF;
constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kUint32Max = UINT32_MAX;

const std::set<std::string> kRecordFields = {
    "member", "mask", "caption", "icon", "items", "extra", "fill", "help", "check",
    "edit", "chars", "max-chars", "min", "max", "decimals", "spin", "range-label",
    "button", "dialog", "proc", "reselect", "list", "move-member", "op",
    "slider", "tic", "page", "value", "labels", "show", "conflict", "grayout"};

Table Parse(std::istream& in) {
  Table table;
  std::string text;
  int number = 0;
  std::string dialog;
  ItemList* list = nullptr;
  size_t radio = SIZE_MAX;  // the radio group whose buttons follow, by index
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::vector<std::string> words = Words(text, number);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& head = words[0];
    const bool indented = text[0] == ' ' || text[0] == '\t';
    if (head == "button" && indented) {
      if (radio == SIZE_MAX) Fail(number, "a radio button outside a radio group");
      RadioItem item{Number(words.size() > 1 ? words[1] : "", number, "button id", 1, kId), 0, 0,
                     0};
      item.caption = item.button;
      bool valued = false;
      for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        const std::string name = words[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
        if (name == "value") {
          item.value = Number(value, number, "button value", kInt32Min, kUint32Max);
          valued = true;
        } else if (name == "icon") {
          item.icon = Number(value, number, "button icon", 0, kId);
        } else if (name == "caption") {
          item.caption = Number(value, number, "button caption", 0, kId);
        } else {
          Fail(number, "unknown button field \"" + name + "\"");
        }
      }
      if (!valued) Fail(number, "radio button without a value");
      table.records[radio].radio_items.push_back(item);
      continue;
    }
    radio = SIZE_MAX;
    if (head == "dialog") {
      if (words.size() != 2) Fail(number, "\"dialog\" takes one name");
      for (const std::string& d : table.dialogs) {
        if (d == words[1]) Fail(number, "dialog \"" + words[1] + "\" listed twice");
      }
      dialog = words[1];
      table.dialogs.push_back(dialog);
      list = nullptr;
    } else if (head == "items") {
      if (words.size() != 2) Fail(number, "\"items\" takes one name");
      if (table.lists.count(words[1])) Fail(number, "item list \"" + words[1] + "\" defined twice");
      list = &table.lists[words[1]];
      list->line = number;
      dialog.clear();
    } else if (head == "item") {
      if (list == nullptr) Fail(number, "\"item\" outside an item list");
      if (words.size() < 3) Fail(number, "\"item\" takes a code and a caption");
      Item item{Number(words[1], number, "item code", kInt32Min, kUint32Max),
                Number(words[2], number, "item caption", 1, kId), 0, ""};
      for (size_t i = 3; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        const std::string name = words[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
        if (name == "icon") {
          item.icon = Number(value, number, "item icon", 0, kId);
        } else if (name == "key") {
          item.key = value;
        } else {
          Fail(number, "unknown item field \"" + name + "\"");
        }
      }
      if (item.key.empty()) Fail(number, "item without a key");
      list->items.push_back(item);
    } else {
      const auto kind = kKinds.find(head);
      if (kind == kKinds.end()) Fail(number, "unknown kind \"" + head + "\"");
      if (dialog.empty()) Fail(number, "record outside a dialog");
      if (words.size() < 3) Fail(number, "a record takes an id and a name");
      Record record{number, dialog, head, kind->second,
                    Number(words[1], number, "control id", 1, kId), words[2], {}, {}};
      for (size_t i = 3; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) Fail(number, "field \"" + words[i] + "\" without \"=\"");
        const std::string name = words[i].substr(0, eq);
        if (!kRecordFields.count(name)) Fail(number, "unknown field \"" + name + "\"");
        if (record.fields.count(name)) Fail(number, "field \"" + name + "\" given twice");
        record.fields[name] = words[i].substr(eq + 1);
      }
      for (const Record& other : table.records) {
        if (other.dialog == dialog && other.id == record.id) {
          Fail(number, "duplicate id " + std::to_string(record.id) + " in dialog " + dialog +
                           " (first at line " + std::to_string(other.line) + ")");
        }
      }
      table.records.push_back(record);
      if (record.kind == 3) radio = table.records.size() - 1;
    }
  }
  return table;
}

struct Out {
  std::ostringstream header, source;
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Field(const Record& r, const std::string& name, const std::string& fallback = "") {
  const auto it = r.fields.find(name);
  return it == r.fields.end() ? fallback : it->second;
}

int64_t NumberField(const Record& r, const std::string& name, int64_t fallback, int64_t low,
                    int64_t high) {
  const auto it = r.fields.find(name);
  if (it == r.fields.end()) return fallback;
  return Number(it->second, r.line, name, low, high);
}

void Require(const Record& r, bool condition, const std::string& message) {
  if (!condition) Fail(r.line, message);
}

std::string Generate(const Table& table, std::string* header) {
  std::ostringstream s;
  s << "// Generated by control_tablegen from control_table.txt. Do not edit.\n"
       "#include \"control_table.h\"\n\nnamespace controls {\nnamespace {\n\n";
  for (const auto& [name, list] : table.lists) {
    if (list.items.empty()) Fail(list.line, "item list \"" + name + "\" is empty");
    s << "constexpr Item kItems" << name << "[] = {\n";
    for (const Item& item : list.items) {
      s << "    {" << item.caption << "u, static_cast<int32_t>(" << item.code << "LL), "
        << item.icon << "u, " << Quoted(item.key) << "},\n";
    }
    s << "};\n";
  }
  std::ostringstream records;
  int index = 0;
  for (const Record& r : table.records) {
    const std::string at = std::to_string(index++);
    // Rule keys equal the name, but for sliders, which may leave all three
    // empty.
    for (const char* key : {"show", "conflict", "grayout"}) {
      const auto it = r.fields.find(key);
      if (it == r.fields.end()) continue;
      Require(r, it->second == r.name || (it->second.empty() && r.kind == 9),
              std::string(key) + " key \"" + it->second + "\" differs from the name \"" + r.name +
                  "\"");
    }
    const std::string show = Field(r, "show", r.name);
    const std::string conflict = Field(r, "conflict", r.name);
    const std::string grayout = Field(r, "grayout", r.name);

    int64_t mask_kind = 0, mask = 0;
    if (r.fields.count("mask")) {
      const std::vector<std::string> parts = Split(r.fields.at("mask"), '/');
      Require(r, parts.size() == 2, "mask \"" + r.fields.at("mask") + "\" is not KIND/MASK");
      mask_kind = Number(parts[0], r.line, "mask kind", 0, 2);
      mask = Number(parts[1], r.line, "mask", 0, kUint32Max);
    }
    const std::string member = Field(r, "member");
    Require(r, !(member.empty() && r.fields.count("mask")), "a mask without a member");

    const int64_t caption = NumberField(r, "caption", r.kind == 0 ? r.id : 0, 0, kId);
    const int64_t fill = NumberField(r, "fill", 0, 1, 8);
    const bool fills = r.kind == 2 || r.kind == 7;
    Require(r, fills || !r.fields.count("items"), "only combo boxes and lists take items");
    Require(r, fills || fill == 0, "only combo boxes and lists are filled from a service");
    std::string items = "{}";
    if (r.fields.count("items")) {
      const std::string& name = r.fields.at("items");
      Require(r, table.lists.count(name), "item list \"" + name + "\" is missing");
      items = "kItems" + name;
    } else if (fills) {
      Require(r, fill != 0, "a " + r.kind_name + " without items and without a service fill");
    }

    std::string check = "nullptr";
    if (r.kind == 4) {
      Require(r, r.fields.count("check"), "a check box without its check record");
      const std::vector<std::string> parts = Split(r.fields.at("check"), '/');
      Require(r, parts.size() == 3 && (parts[0] == "equals" || parts[0] == "anybit"),
              "check \"" + r.fields.at("check") + "\" is not equals|anybit/CHECKED/UNCHECKED");
      s << "constexpr CheckRecord kCheck" << at << " = {CheckTest::"
        << (parts[0] == "equals" ? "kEquals" : "kAnyBit") << ", static_cast<int32_t>("
        << Number(parts[1], r.line, "checked value", kInt32Min, kUint32Max)
        << "LL), static_cast<int32_t>("
        << Number(parts[2], r.line, "unchecked value", kInt32Min, kUint32Max) << "LL), 0, 0};\n";
      check = "&kCheck" + at;
    } else {
      Require(r, !r.fields.count("check"), "only check boxes take a check record");
    }

    std::string edit = "nullptr";
    if (r.kind == 1) {
      const std::string type = Field(r, "edit");
      Require(r, type == "numeric" || type == "text", "edit kind \"" + type + "\" is not numeric or text");
      const int64_t max_chars = NumberField(r, "max-chars", -1, 1, 63);
      Require(r, max_chars > 0, "an edit without max-chars");
      const int64_t low = NumberField(r, "min", 0, kInt32Min, INT32_MAX);
      const int64_t high = NumberField(r, "max", 0, kInt32Min, INT32_MAX);
      Require(r, low <= high,
              "edit minimum " + std::to_string(low) + " exceeds its maximum " + std::to_string(high));
      s << "constexpr EditRecord kEdit" << at << " = {EditKind::"
        << (type == "numeric" ? "kNumeric" : "kText") << ", " << Quoted(Field(r, "chars")) << ", "
        << max_chars << "u, " << low << ", " << high << ", "
        << NumberField(r, "decimals", 0, 0, 9) << "u, " << NumberField(r, "spin", 0, 1, kId)
        << "u, " << NumberField(r, "range-label", 0, 1, kId) << "u};\n";
      edit = "&kEdit" + at;
    } else {
      Require(r, !r.fields.count("edit"), "only edits take an edit record");
    }

    std::string button = "nullptr";
    if (r.kind == 6 && r.fields.count("button")) {
      const std::string action = r.fields.at("button");
      std::string dialog_template = Field(r, "dialog");
      std::string proc = "kNone";
      std::string move = "nullptr";
      int64_t reselect = 0;
      std::string action_name;
      if (action == "open" || action == "open-reselect") {
        Require(r, !dialog_template.empty(), "a button that opens a dialog without its template");
        const auto p = kProcedures.find(Field(r, "proc"));
        Require(r, p != kProcedures.end(),
                "unknown dialog procedure \"" + Field(r, "proc") + "\"");
        proc = p->second;
        action_name = action == "open" ? "kOpenDialog" : "kOpenDialogAndReselect";
        if (action == "open-reselect") {
          reselect = NumberField(r, "reselect", 0, 1, kId);
          Require(r, reselect != 0, "an open-reselect button without the combo to reselect");
        }
      } else if (action == "move") {
        const std::string op = Field(r, "op");
        Require(r, op == "set" || op == "clear", "move operation \"" + op + "\" is not set or clear");
        Require(r, !Field(r, "move-member").empty(), "a move button without move-member");
        s << "constexpr ListMove kMove" << at << " = {" << NumberField(r, "list", 0, 1, kId)
          << "u, " << Quoted(Field(r, "move-member")) << ", MoveOperation::"
          << (op == "set" ? "kSetBits" : "kClearBits") << "};\n";
        move = "&kMove" + at;
        action_name = "kMoveListItem";
      } else if (action == "reset") {
        action_name = "kResetToDefaults";
      } else if (action == "empty") {
        action_name = "kOpenDialog";
        dialog_template.clear();
      } else {
        Fail(r.line, "unknown button action \"" + action + "\"");
      }
      s << "constexpr ButtonRecord kButton" << at << " = {ButtonAction::" << action_name << ", "
        << Quoted(dialog_template) << ", DialogProc::" << proc << ", " << move << ", " << reselect
        << "u};\n";
      button = "&kButton" + at;
    } else {
      Require(r, !r.fields.count("button"), "only buttons take a button record");
    }

    std::string radio = "{}";
    if (r.kind == 3) {
      Require(r, !r.radio_items.empty(), "a radio group without buttons");
      s << "constexpr RadioItem kRadio" << at << "[] = {\n";
      for (const RadioItem& b : r.radio_items) {
        s << "    {" << b.button << "u, " << b.caption << "u, static_cast<int32_t>(" << b.value
          << "LL), " << b.icon << "u, \"\"},\n";
      }
      s << "};\n";
      radio = "kRadio" + at;
    }

    std::string slider = "nullptr";
    if (r.kind == 9) {
      const std::vector<std::string> range = Split(Field(r, "slider"), '.');
      Require(r, range.size() == 3 && range[1].empty(), "a slider without its range MIN..MAX");
      const int64_t low = Number(range[0], r.line, "slider minimum", kInt32Min, INT32_MAX);
      const int64_t high = Number(range[2], r.line, "slider maximum", kInt32Min, INT32_MAX);
      Require(r, low < high, "slider minimum " + range[0] + " is not below its maximum " + range[2]);
      const std::vector<std::string> labels = Split(Field(r, "labels", "0/0"), '/');
      Require(r, labels.size() == 2, "slider labels are not MIN/MAX");
      s << "constexpr SliderRecord kSlider" << at << " = {" << high << ", " << low << ", "
        << NumberField(r, "tic", 0, 0, INT32_MAX) << ", " << NumberField(r, "page", 0, 0, INT32_MAX)
        << ", " << NumberField(r, "value", 0, 0, kId) << "u, "
        << Number(labels[0], r.line, "slider label", 0, kId) << "u, "
        << Number(labels[1], r.line, "slider label", 0, kId) << "u};\n";
      slider = "&kSlider" + at;
    }

    records << "    {" << r.id << "u, " << Quoted(r.name) << ", " << Quoted(r.dialog)
            << ", Kind(" << r.kind << "), " << Quoted(member) << ", " << Quoted(show) << ", "
            << Quoted(conflict) << ", " << Quoted(grayout) << ", " << caption << "u, "
            << NumberField(r, "icon", 0, 1, kId) << "u, " << mask_kind << "u, " << mask << "u, "
            << items << ", " << Quoted(Field(r, "extra")) << ", 0, " << radio << ", " << check
            << ", " << edit << ", " << button << ", " << (r.kind == 1 ? 1 : 2) << "u, " << slider
            << ", " << NumberField(r, "help", 0, 0, kId) << "u, Fill(" << fill << ")},\n";
  }
  s << "\nconstexpr ControlRecord kRecords[] = {\n" << records.str() << "};\n\n}  // namespace\n\n"
    << "std::span<const ControlRecord> ControlTable() { return kRecords; }\n\n"
    << "}  // namespace controls\n";
  std::ostringstream h;
  h << "// Generated by control_tablegen from control_table.txt. Do not edit.\n#pragma once\n\n"
       "#include <cstddef>\n\n#include \"control_record.h\"\n\nnamespace controls {\n\n"
       "inline constexpr size_t kControlRecordCount = "
    << table.records.size() << ";\n\n}  // namespace controls\n";
  *header = h.str();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: control_tablegen SOURCE OUT_HEADER OUT_SOURCE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": error: cannot read the source\n";
    return 1;
  }
  std::string header, source;
  try {
    const Table table = Parse(in);
    source = Generate(table, &header);
  } catch (const Failure& failure) {
    std::cerr << argv[1] << ":" << failure.line << ": error: " << failure.message << "\n";
    return 1;
  }
  std::ofstream h(argv[2], std::ios::binary), c(argv[3], std::ios::binary);
  h << header;
  c << source;
  if (!h.flush() || !c.flush()) {
    std::cerr << argv[0] << ": error: cannot write the output\n";
    return 1;
  }
  return 0;
}
