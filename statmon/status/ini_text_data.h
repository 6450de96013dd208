// A status data file read from its text, without the profile functions:
// for the portable tests, the fuzz target and the benchmark. Sections and
// keys compare without regard to case; blanks around keys and values are
// dropped; lines starting with ';' are comments; the first of two equal keys
// is the one read, as with the profile functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "status_services.h"

namespace status {

class IniTextData final : public StatusData {
 public:
  explicit IniTextData(std::string_view text);

  std::optional<std::string> Read(const std::string& section, const std::string& key) override;
  std::vector<std::pair<std::string, std::string>> Section(const std::string& section) override;

  // Changes a value (adding the section and key when they are new) or
  // removes it.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void Erase(const std::string& section, const std::string& key);

 private:
  struct SectionLines {
    std::vector<std::pair<std::string, std::string>> lines;  // in file order
  };
  std::map<std::string, SectionLines> sections_;  // by lower-case name
};

}  // namespace status
