// The driver core, the modules' resources and the registry key as plain
// maps, for the halftone rules' tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halftone_tables.h"

namespace halftone_test {

// One object stands for all three interfaces, so a test passes it as the core, the modules and the
// table store at once and afterwards reads the recorded calls below.
class FakeWorld final : public halftone::CoreCalls,
                        public halftone::ModuleResources,
                        public halftone::TableStore {
 public:
  // Core.
  bool KeyNumbers(const std::string& key, uint32_t buffer_bytes,
                  std::vector<int32_t>* numbers) override {
    // Recorded before the search, so key_lookups also lists keys that were not found.
    key_lookups.push_back(key);
    auto it = number_keys.find(key);
    if (it == number_keys.end()) return false;
    *numbers = it->second;
    // Trims the list to what the buffer holds at four bytes a number: a 64-byte buffer keeps at
    // most 16 numbers.
    if (numbers->size() > buffer_bytes / 4) numbers->resize(buffer_bytes / 4);
    return true;
  }
  bool KeyExists(const std::string& key) override { return text_keys.count(key) != 0; }
  bool CoreString(uint32_t id, std::string* text) override {
    return Find(core_strings, id, text);
  }
  std::vector<std::string> EnumerateKeys(const std::string& key) override {
    auto it = key_lists.find(key);
    return it == key_lists.end() ? std::vector<std::string>{} : it->second;
  }
  // Answers dot_gain for any key list and section, and records every request so a test can check
  // which ids were asked and how often.
  int32_t ProfileNumber(uint32_t key_list_id, uint32_t section_id) override {
    profile_asks.push_back({key_list_id, section_id});
    return dot_gain;
  }

  // Modules.
  bool ExtensionString(uint32_t id, std::string* text) override {
    return Find(extension_strings, id, text);
  }
  bool UiCoreString(uint32_t id, std::string* text) override {
    return Find(ui_core_strings, id, text);
  }
  bool DriverFileExists(const std::string& name) override { return driver_files.count(name) != 0; }
  std::vector<std::string> CoreIniSection(const std::string& section) override {
    auto it = ini_sections.find(section);
    return it == ini_sections.end() ? std::vector<std::string>{} : it->second;
  }
  bool ModelResource(const std::string& type, const std::string& name,
                     std::vector<uint8_t>* bytes) override {
    // Resources are keyed by type and name together, so a TRC and a GCRBG resource may share a
    // name.
    auto it = resources.find({type, name});
    if (it == resources.end()) return false;
    *bytes = it->second;
    return true;
  }

  // Registry.
  bool Open() override { return key_opens; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) override {
    written.emplace_back(name, bytes);
  }

  std::map<std::string, std::vector<int32_t>> number_keys;
  std::set<std::string> text_keys;
  std::map<uint32_t, std::string> core_strings;
  std::map<std::string, std::vector<std::string>> key_lists;
  // What ProfileNumber answers; the default 0 makes full table names end in "_D0_A…".
  int32_t dot_gain = 0;
  std::map<uint32_t, std::string> extension_strings;
  std::map<uint32_t, std::string> ui_core_strings;
  std::set<std::string> driver_files;
  std::map<std::string, std::vector<std::string>> ini_sections;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> resources;
  // False makes Open fail, which stops the copy before any table is written.
  bool key_opens = true;

  // The recorded calls, in call order; tests clear them by hand between cases.
  std::vector<std::string> key_lookups;
  std::vector<std::pair<uint32_t, uint32_t>> profile_asks;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> written;

 private:
  // Copies the string only when the id is present; otherwise text is left untouched and false is
  // returned.
  static bool Find(const std::map<uint32_t, std::string>& strings, uint32_t id, std::string* text) {
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    *text = it->second;
    return true;
  }
};

}  // namespace halftone_test
