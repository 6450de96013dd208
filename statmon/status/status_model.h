// The status model: PJL replies in, one current status code and the facts
// about the printer out, and what the user sees (texts, warnings, icon,
// printer picture, job fields) pushed to a StatusDisplay.
//
// Replies go through the PJL reply parser (statmon/pjl); the model is its
// line handler. The meaning of printer codes (texts, severities, pictures,
// priorities) comes from the status data file; the model builds in only the
// monitor's own codes and the rules that map a code to what is shown.
//
// Portable: the Windows services come in through StatusHost. The model is
// not locked inside: the monitor feeds replies under the query lock
// (connection::QueryTarget::lock) and shows the status under it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pjl_parser.h"
#include "status_codes.h"
#include "status_services.h"
#include "status_text.h"

namespace status {

// The facts the replies fill.
struct StatusFields {
  uint32_t code = kCodeChecking;     // the current status code
  uint32_t last_popup_code = 0;      // the last code a popup was considered for
  int32_t severity = 0;              // of the current code's message entry
  uint32_t options = 0;              // installed-options word (status_codes.h)
  // Consumable levels in percent, toner types and counterfeit flags.
  int32_t toner_k = 0, toner_c = 0, toner_m = 0, toner_y = 0;
  int32_t belt = 0, drum = 0, fuser = 0;
  int32_t type_k = 0, type_c = 0, type_m = 0, type_y = 0;
  int32_t counterfeit_k = 0, counterfeit_c = 0, counterfeit_m = 0, counterfeit_y = 0;
  // Counters, page count and memory.
  int32_t count_total = 0, count_c = 0, count_m = 0, count_y = 0, count_k = 0;
  int32_t page_count = 0;
  int32_t memory_total = 0, memory_largest = 0;
  // Several errors at once, highest priority first (at most 34).
  std::vector<uint32_t> multi_errors;
  // Job tracking.
  bool job_active = false;
  bool job_finished = false;
  uint32_t job_finished_tick = 0;
  int32_t last_page = 0;
  std::string job_name, page_text, result_text;  // as the job fields show them
  std::vector<std::string> warnings;             // as the warnings list shows them
};

// The settings the model reads from the status data file when it starts.
struct StatusSettings {
  uint32_t ready_code = kDefaultReadyCode;
  uint32_t printing_code = kDefaultPrintingCode;
  uint32_t multi_error_code = 0;   // 0: no code stands for several errors
  std::vector<uint32_t> reset_codes;  // codes that clear the job fields (at most 64)
  bool job_flag = false;
  bool warn_unknown = true;
  uint32_t capabilities = 0;
  std::string pjl_log;
  PriorityTable priorities;
};

// Who the monitor watches, for the error boxes and the shared registry values.
struct StatusIdentity {
  std::string data_file;     // the status data file's path
  bool export_status = false;  // started with /m: publish code and toner levels
  std::string printer_name;
  std::string port;
};

// A message: severity and the two texts, in the ANSI code page.
struct StatusMessage {
  int32_t severity = 0;
  std::string status;
  std::string recovery;
};

inline constexpr size_t kMaxMultiErrors = 34;
inline constexpr size_t kMaxResetCodes = 64;
inline constexpr size_t kMaxLayers = 32;

class StatusModel {
 public:
  StatusModel(StatusData& data, StatusDisplay& display, StatusHost& host, StatusIdentity identity);
  ~StatusModel();
  StatusModel(const StatusModel&) = delete;
  StatusModel& operator=(const StatusModel&) = delete;

  // The reply parser lives from the window's start to its end.
  bool CreateParser();
  void DestroyParser();
  bool HasParser() const { return parser_ != nullptr; }

  // Records a reply and feeds it to the parser; the parser calls back for
  // each message. Empty replies, and replies while there is no parser, are
  // ignored.
  void FeedReply(std::string_view reply);

  // The display step after every change: scaling of the output-bin codes,
  // menu state, popup, picture, texts, icon.
  void ShowStatus(bool may_pop_up);

  // The texts and severity of the current code.
  StatusMessage LookupMessage();

  // The codes of an ERRORS text that have a priority, highest first.
  void BuildMultiErrorList(std::string_view errors);

  // The shared registry values (only when exporting).
  void ExportStatus(const std::string& code_text);

  // The bitmap names of the current picture, bottom layer first.
  std::vector<std::string> PictureLayers();

  // The monitor's own codes. `saved_error` is the system error behind
  // 111112, shown with its system message.
  void SetCode(uint32_t code, uint32_t saved_error = 0);
  // The end of a polling cycle: options are asked again in the next one.
  void ClearOptions() { fields_.options = 0; }
  void ClearJobFields();
  // The polling thread clears a finished job's fields after a second.
  void ExpireFinishedJob();

  const StatusFields& fields() const { return fields_; }
  const StatusSettings& settings() const { return settings_; }

 private:
  static void OnLine(void* self, int command, pjl::Token* tokens, uint32_t count);
  void HandleLine(pjl::Token* tokens, uint32_t count);
  void HandleInfo(uint16_t category, pjl::Token* tokens, uint32_t count);
  void HandleUstatus(uint16_t category, pjl::Token* tokens, uint32_t count);
  void HandleConfig(const pjl::Token* tokens, uint32_t count);
  void HandleWarningList(const pjl::Token* tokens, uint32_t count);
  void HandleJob(pjl::Token* tokens, uint32_t count);
  void HandlePage(const pjl::Token* tokens, uint32_t count);
  void HandleInquire(const pjl::Token* tokens, uint32_t count);
  void StoreConsumables(const pjl::Token* tokens, uint32_t count);
  void ApplyDeviceCode(uint32_t code, const char* errors);
  void SetCurrentCode(uint32_t code);
  void CheckFinishedJob();
  void CheckSupplies();
  bool IsResetCode(uint32_t code) const;
  void SetJobField(StatusField field, std::string* store, const std::string& text);
  StatusMessage LookupCode(uint32_t code);
  std::string Ansi(std::string_view utf8) { return host_.Utf8ToAnsi(utf8); }

  StatusData& data_;
  StatusDisplay& display_;
  StatusHost& host_;
  StatusIdentity identity_;
  StatusSettings settings_;
  StatusFields fields_;
  pjl::Parser* parser_ = nullptr;
  uint32_t saved_error_ = 0;
  uint32_t output_factor_ = 0;  // 0 until an output option chose one
  bool supplies_popup_shown_ = false;
  uint32_t supplies_popup_tick_ = 0;
  bool data_error_open_ = false;
};

}  // namespace status
