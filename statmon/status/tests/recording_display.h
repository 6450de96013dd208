// A StatusDisplay for tests: keeps what the model shows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "status_services.h"

namespace status {

// Each display call is recorded in a public member, so a test can feed the model replies and then
// read back what the model shows.
class RecordingDisplay : public StatusDisplay {
 public:
  void ShowReply(std::string_view text) override { replies.emplace_back(text); }
  // A later call for the same field replaces the earlier text, so only the last text shown is
  // kept.
  void SetField(StatusField field, const std::string& text) override { fields[field] = text; }
  void SetWarnings(const std::vector<std::string>& list, int width) override {
    warnings = list;
    // Stays -1 until the model first sets the warning list, so a test can tell that no call
    // happened from a width of zero.
    extent = width;
  }
  void EnableInfoCommands(bool enabled) override { info_commands = enabled; }
  void PopUp() override { ++popups; }
  void SetPicture(const std::vector<std::string>& bitmaps) override { picture = bitmaps; }
  void SetIcon(const char* name, const std::string& text) override {
    icon = name;
    tip = text;
  }
  void OpenSuppliesDialog() override { ++supplies_dialogs; }
  void ShowDataFileError(const std::string& text, const std::string& caption) override {
    data_errors.push_back(text);
    data_error_caption = caption;
    // The hook runs inside this call, so a test can re-enter the model while the error box counts
    // as open.
    if (while_data_error) while_data_error();
  }

  // find is used instead of operator[] so that reading a field never set returns an empty string
  // without adding an entry to the map.
  std::string Field(StatusField field) const {
    const auto it = fields.find(field);
    return it == fields.end() ? "" : it->second;
  }

  std::vector<std::string> replies;
  std::map<StatusField, std::string> fields;
  std::vector<std::string> warnings;
  int extent = -1;
  // Starts true so that a test can see the model turn the commands off.
  bool info_commands = true;
  int popups = 0;
  std::vector<std::string> picture;
  std::string icon, tip;
  int supplies_dialogs = 0;
  std::vector<std::string> data_errors;
  std::string data_error_caption;
  std::function<void()> while_data_error;  // runs while the error box is "open"
};

}  // namespace status
