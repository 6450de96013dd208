/*
 * Turns PJL replies into the monitor's status. FeedReply logs each reply and hands it to the pjl
 * parser, which calls OnLine for each line; HandleLine sends INFO, USTATUS and INQUIRE lines to
 * handlers that update fields_ with the current code, job fields, options, counters, consumables,
 * warnings and the multi-error list. ShowStatus then combines fields_ with the status data file to
 * push picture layers, message texts and the tray icon to the display. Settings are read once in
 * the constructor, and replies have no effect until CreateParser succeeds.
 */
#include "status_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace status {
namespace {

constexpr char kMisc[] = "Misc";
constexpr char kErrorMessages[] = "ErrorMessages";
constexpr char kWarningMessages[] = "WarningMessages";
constexpr char kBmpOptions[] = "BMPOptions";

// Texts the monitor shows itself, in UTF-8; the host turns them into the
// ANSI code page.
constexpr char kUndefinedInternalCode[] = "未定义的内部状态监视器代码：";
constexpr char kUndefinedInternalRecovery[] =
    "打印机通信出现不明故障。如果此故障仍然存在，\r\n请重新安装打印机驱动程序。";
constexpr char kUndefinedPjlCode[] = "未定义的 PJL 状态代码：";
constexpr char kUndefinedPjlRecovery[] =
    "打印机发送了未定义的状态代码。\r\nIf 如果出现打印问题，请重新安装驱动程序。";
constexpr char kJobCompleted[] = "作业已完成";
constexpr char kJobCancelled[] = "作业已取消";
constexpr char kMissingDataCaption[] = "缺少 INI 数据";
constexpr char kDefaultTip[] = "YJStatus";

// Severity given to codes the status data file does not know: an error.
constexpr int32_t kUnknownCodeSeverity = 1;

// The multi-error texts stay under this size with a few bytes to spare.
constexpr size_t kMultiTextLimit = 2048;
constexpr size_t kMultiTextSpare = 9;

// The tray tip holds 127 characters.
constexpr size_t kMaxTipLength = 127;

// Option keys of [BMPOptions] in the order they are applied, with the bit
// of the installed-options word that applies each.
struct PictureOption {
  const char* key;
  uint32_t bit;
};
// Several keys share one bit, and MANUAL appears twice; every entry whose bit is set and whose key
// exists is applied in this order, so a later entry can override an earlier one's switches.
constexpr PictureOption kPictureOptions[] = {
    {"MANUAL", kOptionManualFeed},           {"MANUAL", kOptionTray2},
    {"TRAY2", kOptionTray2},                 {"INTRAY2", kOptionTray2},
    {"INPTRAY2", kOptionTray2},              {"INPTRAY3", kOptionTray3},
    {"INTRAY3", kOptionTray3},               {"INTRAY4 LCC", kOptionTray4},
    {"INTRAY4", kOptionTray4},               {"LCC", kOptionLccTray4},
    {"INTRAY5", kOptionTray5},               {"DUPLEX", kOptionDuplex},
    {"5BIN-MAILBIN", kOption5BinMailbox},    {"10BIN-MAILBIN", kOption10BinMailbox},
    {"FINISHER", kOptionFinisher},           {"MAILBIN-FINISHER", kOptionMailboxFinisher},
    {"NETCARD", kOptionNetworkCard},         {"SHIFTRAY", kOptionShiftTray},
    {"CONFIG", kOptionConfigKnown},
};

// While the code is one of these there is nothing to ask the printer.
bool DisablesInfoCommands(uint32_t code) {
  // The printing code tested here is the built-in default, not the [Status_Override] one.
  switch (code) {
    case kCodeNoConnection:
    case kCodeQueueError:
    case kCodeAccessDenied:
    case kDefaultPrintingCode:
    case kCodeNoData:
    case kCodeBidiOff:
    case kCodeNotLocalPort:
    case kCodeWrongModel:
      return true;
    default:
      return false;
  }
}

// Zero-size requests are raised to one byte, so a successful allocation never returns null.
void* Allocate(void*, size_t size) { return std::malloc(size != 0 ? size : 1); }
void Release(void*, void* memory) { std::free(memory); }

// Takes the first number token for the variable, narrowed to int32_t; when none is found, *value
// is left untouched, so callers keep their previous field values.
bool FindNumber(const pjl::Token* tokens, uint32_t count, uint16_t variable, int32_t* value) {
  for (uint32_t i = 0; i < count; ++i) {
    if (tokens[i].kind == pjl::kNumberToken && tokens[i].variable == variable) {
      *value = static_cast<int32_t>(static_cast<int64_t>(tokens[i].value));
      return true;
    }
  }
  return false;
}

// Matches the keyword anywhere in the line.
bool HasKeyword(const pjl::Token* tokens, uint32_t count, uint16_t keyword) {
  for (uint32_t i = 0; i < count; ++i) {
    if (tokens[i].kind == pjl::kKeywordToken && tokens[i].value == keyword) return true;
  }
  return false;
}

// Pads to at least two digits: 3 gives "03", while 123 stays "123".
std::string TwoDigits(size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

// Only the text is upper-cased, so the prefix must already be upper case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Only spaces are trimmed, not tabs.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

StatusModel::StatusModel(StatusData& data, StatusDisplay& display, StatusHost& host,
                         StatusIdentity identity)
    : data_(data), display_(display), host_(host), identity_(std::move(identity)) {
  // An absent or empty value gives the fallback; otherwise ReadNumber parses it.
  auto number = [&](const char* section, const char* key, int32_t fallback) {
    const auto value = data_.Read(section, key);
    return value && !value->empty() ? ReadNumber(*value) : fallback;
  };
  settings_.multi_error_code = static_cast<uint32_t>(number(kMisc, "MultiErrCode", 0));
  // At most kMaxResetCodes entries are kept; "40038,111111" gives two reset codes.
  for (int32_t code : ReadNumberList(data_.Read(kMisc, "ResetPrintJobInfo").value_or(""),
                                     kMaxResetCodes)) {
    settings_.reset_codes.push_back(static_cast<uint32_t>(code));
  }
  settings_.job_flag = number(kMisc, "JobFlag", 0) != 0;
  settings_.warn_unknown = number(kMisc, "WarnUnkPjl", 1) != 0;
  settings_.pjl_log = data_.Read(kMisc, "PJLLog").value_or("");
  for (int32_t n : ReadNumberList(data_.Read(kMisc, "PJLcapabilities").value_or(""), 32)) {
    // "1,2,3,5,7" sets 0x57, which is warning list, config, DForms, consumables and job name;
    // numbers outside 1 to 32 are dropped, so the shift stays in range.
    if (n >= 1 && n <= 32) settings_.capabilities |= 1u << (n - 1);
  }
  settings_.ready_code =
      static_cast<uint32_t>(number("Status_Override", "STATUS_READY", kDefaultReadyCode));
  settings_.printing_code =
      static_cast<uint32_t>(number("Status_Override", "STATUS_PRINTING", kDefaultPrintingCode));
  std::vector<std::pair<uint32_t, int32_t>> priorities;
  for (const auto& [key, value] : data_.Section("Priority")) {
    // Each [Priority] key is a code and its value that code's priority.
    priorities.emplace_back(static_cast<uint32_t>(ReadNumber(key)), ReadNumber(value));
  }
  settings_.priorities = PriorityTable(std::move(priorities));
}

StatusModel::~StatusModel() { DestroyParser(); }

bool StatusModel::CreateParser() {
  // A second call keeps the existing parser.
  if (parser_ == nullptr) {
    // The model is passed as context, so the static OnLine callback can reach it.
    parser_ = pjl::CreateParser({&Allocate, &Release, &StatusModel::OnLine}, this,
                                pjl::kDefaultTokenCapacity);
  }
  return parser_ != nullptr;
}

void StatusModel::DestroyParser() {
  // parser_ is nulled, so later FeedReply calls return early.
  pjl::DestroyParser(parser_);
  parser_ = nullptr;
}

void StatusModel::FeedReply(std::string_view reply) {
  // Empty replies, and replies before CreateParser, are neither shown nor logged.
  if (reply.empty() || parser_ == nullptr) return;
  display_.ShowReply(reply);
  if (!settings_.pjl_log.empty()) {
    const LocalTime t = host_.Now();
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "\r\n[%04d/%02d/%02d %02d:%02d:%02d.%04d]\r\n", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    // Each logged reply is preceded by its own timestamp line.
    host_.AppendToLog(settings_.pjl_log, std::string(stamp) + std::string(reply));
  }
  pjl::FeedReplyText(parser_, reply.data(), reply.size());
}

void StatusModel::OnLine(void* self, int command, pjl::Token* tokens, uint32_t count) {
  // Callbacks other than kLineCommand are ignored.
  if (command == pjl::kLineCommand) static_cast<StatusModel*>(self)->HandleLine(tokens, count);
}

void StatusModel::HandleLine(pjl::Token* tokens, uint32_t count) {
  switch (pjl::GetCommand(tokens, count)) {
    case pjl::kwINFO:
      HandleInfo(pjl::GetKeywordValue(tokens, count, pjl::kwINFO), tokens, count);
      break;
    case pjl::kwUSTATUS:
      HandleUstatus(pjl::GetKeywordValue(tokens, count, pjl::kwUSTATUS), tokens, count);
      break;
    case pjl::kwINQUIRE:
      HandleInquire(tokens, count);
      break;
    default:
      break;
  }
}

void StatusModel::HandleInfo(uint16_t category, pjl::Token* tokens, uint32_t count) {
  int32_t code = 0;
  switch (category) {
    case pjl::kwCONFIG:
      HandleConfig(tokens, count);
      break;
    case pjl::kwMEMORY:
      FindNumber(tokens, count, pjl::kwTOTAL, &fields_.memory_total);
      FindNumber(tokens, count, pjl::kwLARGEST, &fields_.memory_largest);
      break;
    case pjl::kwPAGECOUNT:
      FindNumber(tokens, count, pjl::kwPAGECOUNT, &fields_.page_count);
      break;
    case pjl::kwCOUNTER:
      FindNumber(tokens, count, pjl::kwCOUNTTOTAL, &fields_.count_total);
      FindNumber(tokens, count, pjl::kwCOUNTTONERC, &fields_.count_c);
      FindNumber(tokens, count, pjl::kwCOUNTTONERM, &fields_.count_m);
      FindNumber(tokens, count, pjl::kwCOUNTTONERY, &fields_.count_y);
      FindNumber(tokens, count, pjl::kwCOUNTTONERK, &fields_.count_k);
      break;
    case pjl::kwSTATUS:
    case pjl::kwDSTATUS: {
      // Consumables are stored before the code is applied, so the export inside ApplyDeviceCode
      // carries the new toner levels; the supplies check runs after.
      const bool consumables = (settings_.capabilities & kCapConsumables) != 0;
      if (consumables) StoreConsumables(tokens, count);
      // A reply cut before its CODE says nothing about the status.
      if (FindNumber(tokens, count, pjl::kwCODE, &code)) {
        ApplyDeviceCode(static_cast<uint32_t>(code),
                        pjl::GetStringValue(tokens, count, pjl::kwERRORS));
      }
      if (consumables) CheckSupplies();
      break;
    }
    case pjl::kwWARNINGLIST:
      HandleWarningList(tokens, count);
      break;
    default:
      break;
  }
}

void StatusModel::HandleUstatus(uint16_t category, pjl::Token* tokens, uint32_t count) {
  int32_t code = 0;
  // The code and the ERRORS string are read once for all categories; without a CODE, every
  // category keeps the code already held.
  const bool has_code = FindNumber(tokens, count, pjl::kwCODE, &code);
  const char* errors = pjl::GetStringValue(tokens, count, pjl::kwERRORS);
  switch (category) {
    case pjl::kwDEVICE:
      // DEVICE and TIMED set the code directly, while DDEVICE and DTIMED go through
      // ApplyDeviceCode, which also handles warnings, multi-errors and export.
      if (has_code) SetCurrentCode(static_cast<uint32_t>(code));
      break;
    case pjl::kwDDEVICE:
      if (has_code) ApplyDeviceCode(static_cast<uint32_t>(code), errors);
      break;
    case pjl::kwTIMED:
      if (has_code) SetCurrentCode(static_cast<uint32_t>(code));
      // Without a CODE in the line, this tests the code already held.
      if (IsResetCode(fields_.code)) ClearJobFields();
      CheckFinishedJob();
      break;
    case pjl::kwDTIMED:
      if (has_code) ApplyDeviceCode(static_cast<uint32_t>(code), errors);
      CheckFinishedJob();
      break;
    case pjl::kwJOB:
      HandleJob(tokens, count);
      break;
    case pjl::kwPAGE:
      HandlePage(tokens, count);
      break;
    default:
      break;
  }
}

void StatusModel::HandleConfig(const pjl::Token* tokens, uint32_t count) {
  auto value = [&](uint16_t variable) { return pjl::GetKeywordValue(tokens, count, variable); };
  uint32_t& options = fields_.options;
  // install sets the bit on INSTALLED, clears it on NOTINSTALLED and otherwise leaves it; the bits
  // set directly in this method are never cleared by later replies.
  auto install = [&](uint16_t state, uint32_t bit) {
    if (state == pjl::kwINSTALLED) options |= bit;
    if (state == pjl::kwNOTINSTALLED) options &= ~bit;
  };

  if (value(pjl::kwINTRAY4) == pjl::kwLCC) options |= kOptionLccTray4;
  if (HasKeyword(tokens, count, pjl::kwMANUAL)) options |= kOptionManualFeed;
  install(value(pjl::kwDUPLEX), kOptionDuplex);
  if (value(pjl::kwSHIFTRAY) == pjl::kwINSTALLED) options |= kOptionShiftTray;
  const uint16_t card = value(pjl::kwNETCARD);
  if (card == pjl::kwETHERNETCARD || card == pjl::kwINSTALLED) options |= kOptionNetworkCard;

  // A tray is named TRAYn, INTRAYn or INPTRAYn, depending on the model.
  auto tray = [&](uint16_t tray_word, uint16_t intray_word, uint16_t inptray_word, uint32_t bit) {
    // A TRAYn value that is present decides on its own; otherwise INTRAYn can only set the bit,
    // and failing that INPTRAYn may set or clear it.
    if (value(tray_word) != pjl::kNoKeyword) {
      install(value(tray_word), bit);
    } else if (value(intray_word) == pjl::kwINSTALLED) {
      options |= bit;
    } else {
      install(value(inptray_word), bit);
    }
  };
  tray(pjl::kwTRAY2, pjl::kwINTRAY2, pjl::kwINPTRAY2, kOptionTray2);
  tray(pjl::kwTRAY3, pjl::kwINTRAY3, pjl::kwINPTRAY3, kOptionTray3);
  if (value(pjl::kwINTRAY4) == pjl::kwINSTALLED) options |= kOptionTray4;
  if (value(pjl::kwINTRAY5) == pjl::kwINSTALLED) options |= kOptionTray5;

  switch (value(pjl::kwOUTOPTION)) {
    case pjl::kw5BIN_MAILBIN:
      options |= kOption5BinMailbox;
      break;
    case pjl::kw10BIN_MAILBIN:
      options |= kOption10BinMailbox;
      break;
    case pjl::kwFINISHER:
      options |= kOptionFinisher;
      break;
    case pjl::kwMAILBIN_FINISHER:
      options |= kOptionMailboxFinisher;
      break;
    default:
      break;
  }
  // Marks that a configuration was seen, which also makes options nonzero for PictureLayers.
  options |= kOptionConfigKnown;
}

void StatusModel::HandleWarningList(const pjl::Token* tokens, uint32_t count) {
  // The WARNINGLIST number says how many number tokens to take after ENUMERATED; without
  // ENUMERATED, first equals count and nothing is taken.
  const int32_t wanted = pjl::GetNumberValue(tokens, count, pjl::kwWARNINGLIST);
  uint32_t first = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (tokens[i].kind == pjl::kKeywordToken && tokens[i].value == pjl::kwENUMERATED) {
      first = i + 1;
      break;
    }
  }
  std::vector<std::string> warnings;
  size_t longest = 0;
  int32_t taken = 0;
  for (uint32_t i = first; i < count && taken < wanted; ++i) {
    if (tokens[i].kind != pjl::kNumberToken) continue;
    ++taken;
    const auto code = static_cast<int32_t>(static_cast<int64_t>(tokens[i].value));
    // Codes without a [WarningMessages] text count toward the total but add no line.
    if (auto text = data_.Read(kWarningMessages, std::to_string(code))) {
      longest = std::max(longest, text->size());
      warnings.push_back(std::move(*text));
    }
  }
  fields_.warnings = warnings;
  // Ten per character of the longest text, with the length capped at 1 << 20 so the product fits
  // in int: texts of 12 and 30 characters give 300.
  display_.SetWarnings(warnings, static_cast<int>(std::min<size_t>(longest, 1u << 20) * 10));
}

void StatusModel::HandleJob(pjl::Token* tokens, uint32_t count) {
  const char* name = pjl::GetStringValue(tokens, count, pjl::kwNAME);
  // A nonempty NAME starts a job: the name is shortened, page and result are cleared, and a ready
  // code becomes the printing code.
  if (name != nullptr && name[0] != '\0') {
    SetJobField(StatusField::kJobName, &fields_.job_name, ShortJobName(Ansi(name)));
    SetJobField(StatusField::kPageNumber, &fields_.page_text, "");
    SetJobField(StatusField::kJobResult, &fields_.result_text, "");
    fields_.job_active = true;
    if (fields_.code == settings_.ready_code) fields_.code = settings_.printing_code;
  }
  int32_t pages = 0;
  // PAGES updates the page field only when it is positive.
  if (FindNumber(tokens, count, pjl::kwPAGES, &pages) && pages > 0) {
    SetJobField(StatusField::kPageNumber, &fields_.page_text, std::to_string(pages));
  }
  // A job line without END resets the page counter and leaves the job running.
  if (!HasKeyword(tokens, count, pjl::kwEND)) {
    fields_.last_page = 0;
    return;
  }
  fields_.job_active = false;
  switch (pjl::GetKeywordValue(tokens, count, pjl::kwRESULT)) {
    case pjl::kwOK:
      SetJobField(StatusField::kJobResult, &fields_.result_text, Ansi(kJobCompleted));
      break;
    case pjl::kwUSER_CANCELED:
    case pjl::kwHOST_CANCELED:
    case pjl::kwRESOURCE_CANCELED:
      SetJobField(StatusField::kJobResult, &fields_.result_text, Ansi(kJobCancelled));
      break;
    default:
      break;
  }
  // On END, printing reverts to ready and the finish tick is taken; ExpireFinishedJob uses it to
  // clear the fields later.
  if (fields_.code == settings_.printing_code) fields_.code = settings_.ready_code;
  fields_.job_finished = true;
  fields_.job_finished_tick = host_.TickCount();
}

void StatusModel::HandlePage(const pjl::Token* tokens, uint32_t count) {
  int32_t page = 0;
  // The page is the line's unnamed number token; a line without one is ignored.
  if (!FindNumber(tokens, count, pjl::kNoKeyword, &page)) return;
  SetJobField(StatusField::kPageNumber, &fields_.page_text, std::to_string(page));
  SetJobField(StatusField::kJobResult, &fields_.result_text, "");
  // A lower page number belongs to another job.
  if (page < fields_.last_page) SetJobField(StatusField::kJobName, &fields_.job_name, "");
  fields_.last_page = page;
}

void StatusModel::HandleInquire(const pjl::Token* tokens, uint32_t count) {
  const char* rest = pjl::GetStringValue(tokens, count, pjl::kwINQUIRE);
  constexpr std::string_view kJobName = "JOB NAME";
  // Only text starting with "JOB NAME", in any case, is taken; what follows, with blanks trimmed,
  // is the name, so "job name  Report " gives "Report".
  if (rest == nullptr || !StartsWithIgnoringCase(rest, kJobName)) return;
  const std::string_view name = TrimBlanks(std::string_view(rest).substr(kJobName.size()));
  SetJobField(StatusField::kJobName, &fields_.job_name, std::string(name));
  SetJobField(StatusField::kPageNumber, &fields_.page_text, "");
  SetJobField(StatusField::kJobResult, &fields_.result_text, "");
  fields_.last_page = 0;
}

void StatusModel::StoreConsumables(const pjl::Token* tokens, uint32_t count) {
  const std::pair<uint16_t, int32_t*> values[] = {
      {pjl::kwCONSUMETONERK, &fields_.toner_k},
      {pjl::kwCONSUMETONERC, &fields_.toner_c},
      {pjl::kwCONSUMETONERM, &fields_.toner_m},
      {pjl::kwCONSUMETONERY, &fields_.toner_y},
      {pjl::kwCONSUMETRSBELT, &fields_.belt},
      {pjl::kwCONSUMEIMGDRUM, &fields_.drum},
      {pjl::kwCONSUMEFUSER, &fields_.fuser},
      {pjl::kwCONSUMETONERTYPEK, &fields_.type_k},
      {pjl::kwCONSUMETONERTYPEC, &fields_.type_c},
      {pjl::kwCONSUMETONERTYPEM, &fields_.type_m},
      {pjl::kwCONSUMETONERTYPEY, &fields_.type_y},
      {pjl::kwCONSUMETONERCOUNTERFEITK, &fields_.counterfeit_k},
      {pjl::kwCONSUMETONERCOUNTERFEITC, &fields_.counterfeit_c},
      {pjl::kwCONSUMETONERCOUNTERFEITM, &fields_.counterfeit_m},
      {pjl::kwCONSUMETONERCOUNTERFEITY, &fields_.counterfeit_y},
  };
  // A field keeps its previous value when the reply lacks its variable.
  for (const auto& [variable, field] : values) FindNumber(tokens, count, variable, field);
}

void StatusModel::SetCurrentCode(uint32_t code) {
  // While a job runs the printer may still say "ready".
  if (fields_.job_active && settings_.job_flag && code == settings_.ready_code) {
    code = settings_.printing_code;
  }
  fields_.code = code;
}

void StatusModel::ApplyDeviceCode(uint32_t code, const char* errors) {
  const std::string text = CodeText(code);
  // A code with a [WarningMessages] entry is exported but leaves the current code and the
  // multi-error list alone.
  if (data_.Read(kWarningMessages, text)) {
    // A warning: shown in the list, exported, but not the status.
    ExportStatus(text);
  } else {
    SetCurrentCode(code);
    // When the new code equals MultiErrCode, the ERRORS list is rebuilt and its highest-priority
    // member is exported in place of that code; an empty list exports nothing.
    if (settings_.multi_error_code != 0 && fields_.code == settings_.multi_error_code) {
      BuildMultiErrorList(errors != nullptr ? errors : "");
      if (!fields_.multi_errors.empty()) ExportStatus(CodeText(fields_.multi_errors.front()));
    } else {
      ExportStatus(text);
    }
  }
  // Tested against the resulting code, so after a warning the code already held can still clear
  // the job fields.
  if (IsResetCode(fields_.code)) ClearJobFields();
}

void StatusModel::BuildMultiErrorList(std::string_view errors) {
  std::vector<std::pair<uint32_t, int32_t>> kept;
  // Stops once kMaxMultiErrors codes are kept; entries that parse to zero or below, or whose
  // priority is 0, are dropped. With priorities 5 and 9, "40010,40021,x" keeps both codes.
  while (!errors.empty() && kept.size() < kMaxMultiErrors) {
    const size_t comma = errors.find(',');
    const int32_t code = ReadNumber(errors.substr(0, comma));
    if (code > 0) {
      const int32_t priority = settings_.priorities.Find(static_cast<uint32_t>(code));
      if (priority != 0) kept.emplace_back(static_cast<uint32_t>(code), priority);
    }
    if (comma == std::string_view::npos) break;
    errors.remove_prefix(comma + 1);
  }
  // Higher priorities come first and equal ones keep their input order, so the example becomes
  // 40021, then 40010.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // The list is replaced even when nothing was kept, which empties it.
  fields_.multi_errors.clear();
  for (const auto& entry : kept) fields_.multi_errors.push_back(entry.first);
}

void StatusModel::ExportStatus(const std::string& code_text) {
  // Each export sends two values: the code text under "<printer> <port>", and the toner line under
  // "<printer> TonerRemain".
  if (!identity_.export_status) return;
  host_.ExportValue(identity_.printer_name + " " + identity_.port, code_text);
  char toner[64];
  // The order is C, M, Y, K, for example "80,75,60,90".
  std::snprintf(toner, sizeof toner, "%d,%d,%d,%d", fields_.toner_c, fields_.toner_m,
                fields_.toner_y, fields_.toner_k);
  host_.ExportValue(identity_.printer_name + " TonerRemain", toner);
}

void StatusModel::CheckFinishedJob() {
  // A job counts as finished once pages were seen and the code is back to ready; resetting
  // last_page makes this fire once per job.
  if (fields_.last_page > 0 && fields_.code == settings_.ready_code) {
    fields_.job_finished = true;
    fields_.job_finished_tick = host_.TickCount();
    fields_.last_page = 0;
  }
}

void StatusModel::CheckSupplies() {
  // Read as text of at most two characters: 0 to 99 percent.
  const std::string setting = data_.Read(kMisc, "UserDefineConsumptionPercentage").value_or("");
  // Only the first two characters are parsed: "15" gives 15, and so does "150".
  const int32_t threshold = ReadNumber(std::string_view(setting).substr(0, 2));
  bool low = false;
  for (int32_t level : {fields_.toner_k, fields_.toner_c, fields_.toner_m, fields_.toner_y,
                        fields_.drum}) {
    // Levels of 0 or below never count as low; the drum is checked, but the belt and fuser are
    // not.
    low = low || (level >= 1 && level <= threshold);
  }
  if (!low) return;
  const int64_t wait_ms =
      int64_t{std::max(0, ReadNumber(data_.Read(kMisc, "SuppliesPopupWait").value_or("0")))} * 1000;
  const uint32_t now = host_.TickCount();
  // The unsigned difference stays right across a tick wraparound; the dialog reopens only once the
  // wait has passed since it was last opened.
  if (supplies_popup_shown_ && int64_t{now - supplies_popup_tick_} < wait_ms) return;
  supplies_popup_shown_ = true;
  supplies_popup_tick_ = now;
  display_.OpenSuppliesDialog();
}

bool StatusModel::IsResetCode(uint32_t code) const {
  return std::find(settings_.reset_codes.begin(), settings_.reset_codes.end(), code) !=
         settings_.reset_codes.end();
}

void StatusModel::SetJobField(StatusField field, std::string* store, const std::string& text) {
  *store = text;
  display_.SetField(field, text);
}

void StatusModel::ClearJobFields() {
  SetJobField(StatusField::kJobName, &fields_.job_name, "");
  SetJobField(StatusField::kPageNumber, &fields_.page_text, "");
  SetJobField(StatusField::kJobResult, &fields_.result_text, "");
}

void StatusModel::ExpireFinishedJob() {
  constexpr uint32_t kShownFor = 1000;
  // The unsigned difference measures elapsed ticks across a wraparound; the fields clear only
  // after more than 1000 ticks.
  if (fields_.job_finished && host_.TickCount() - fields_.job_finished_tick > kShownFor) {
    fields_.job_finished = false;
    ClearJobFields();
  }
}

void StatusModel::SetCode(uint32_t code, uint32_t saved_error) {
  fields_.code = code;
  // The saved error is what LookupCode appends to the queue-error message.
  saved_error_ = saved_error;
}

StatusMessage StatusModel::LookupCode(uint32_t code) {
  const std::string text = CodeText(code);
  if (const auto value = data_.Read(kErrorMessages, text)) {
    const MessageEntry entry = ReadMessageEntry(*value);
    StatusMessage message{entry.severity, entry.status, entry.recovery};
    if (code == kCodeQueueError) message.status += "\r\n" + host_.SystemMessage(saved_error_);
    return message;
  }
  StatusMessage message;
  message.severity = kUnknownCodeSeverity;
  // An unknown code above 999999 whose text contains "999999" gets the internal-code texts. Other
  // unknown codes get the PJL texts only when WarnUnkPjl is on, and otherwise empty texts, yet
  // still with error severity.
  if (code > kCodeNoData && text.find("999999") != std::string::npos) {
    message.status = Ansi(kUndefinedInternalCode) + text;
    message.recovery = Ansi(kUndefinedInternalRecovery);
  } else if (settings_.warn_unknown) {
    message.status = Ansi(kUndefinedPjlCode) + text;
    message.recovery = Ansi(kUndefinedPjlRecovery);
  }
  return message;
}

StatusMessage StatusModel::LookupMessage() {
  // Multi-error mode needs a configured MultiErrCode, a current code equal to it and a nonempty
  // list; otherwise the single code is looked up.
  const bool several = settings_.multi_error_code != 0 &&
                       fields_.code == settings_.multi_error_code && !fields_.multi_errors.empty();
  if (!several) return LookupCode(fields_.code);
  StatusMessage combined;
  size_t number = 0;
  for (uint32_t code : fields_.multi_errors) {
    const StatusMessage message = LookupCode(code);
    ++number;
    // Entries are numbered from 01, as " 01: status" and " 01:" above the recovery text, and each
    // is followed by a blank line.
    const std::string status = " " + TwoDigits(number) + ": " + message.status + "\r\n\r\n";
    const std::string recovery = " " + TwoDigits(number) + ":\r\n" + message.recovery + "\r\n\r\n";
    // Stops before an entry would bring either text within kMultiTextSpare of 2048 bytes; the
    // severity comes from the last entry that fitted.
    if (combined.status.size() + status.size() + kMultiTextSpare >= kMultiTextLimit ||
        combined.recovery.size() + recovery.size() + kMultiTextSpare >= kMultiTextLimit) {
      break;
    }
    combined.status += status;
    combined.recovery += recovery;
    combined.severity = message.severity;
  }
  return combined;
}

std::vector<std::string> StatusModel::PictureLayers() {
  // Without DEFAULT there is no picture: an empty layer list is returned, after the error box if
  // WarnUnkPjl is on.
  const auto defaults = data_.Read(kBmpOptions, "DEFAULT");
  if (!defaults) {
    // Shown once while the box is open: a repaint under it asks again.
    if (settings_.warn_unknown && !data_error_open_) {
      data_error_open_ = true;
      const std::string text =
          Ansi("错误：数据文件可能已损坏或破坏。\n可能需要重新安装。\n\n详细信息：\n文件：") +
          identity_.data_file + Ansi("\n段：[") + kBmpOptions + Ansi("]\n条目：'") + "DEFAULT" +
          Ansi("'。\n扩展信息=") + "1";
      display_.ShowDataFileError(text, Ansi(kMissingDataCaption));
      data_error_open_ = false;
    }
    return {};
  }
  // The layer states, one character per layer; options switch them.
  std::string states;
  // Each DEFAULT number adds its decimal digits, so "1,1,0" gives "110"; states has one character
  // per layer only while every entry has one digit.
  for (int32_t n : ReadNumberList(*defaults, kMaxLayers)) states += std::to_string(n);
  if (fields_.options != 0) {
    for (const PictureOption& option : kPictureOptions) {
      if ((fields_.options & option.bit) == 0) continue;
      const auto value = data_.Read(kBmpOptions, option.key);
      if (!value) continue;
      const std::vector<int32_t> switches = ReadNumberList(*value, kMaxLayers);
      // Entries beyond the default list have no layer to switch.
      for (size_t i = 0; i < switches.size() && i < states.size(); ++i) {
        // 1 switches a layer on, 2 switches it off, and any other value leaves it: "0,0,0,0,1"
        // turns on the fifth layer.
        if (switches[i] == 1) states[i] = '1';
        if (switches[i] == 2) states[i] = '0';
      }
    }
  }

  uint32_t code = fields_.code;
  if (settings_.multi_error_code != 0 && code == settings_.multi_error_code &&
      !fields_.multi_errors.empty()) {
    code = fields_.multi_errors.front();
  }
  auto ids = data_.Read("CodesToBmps", CodeText(code) + "_C_" + states);
  // The code-and-states key is tried first; a missing value, or one shorter than two characters,
  // falls back to the plain code key.
  if (!ids || ids->size() < 2) ids = data_.Read("CodesToBmps", CodeText(code));
  if (!ids) return {};

  std::vector<std::string> bitmaps;
  const std::vector<int32_t> layers = ReadNumberList(*ids, kMaxLayers);
  for (size_t i = 0; i < layers.size(); ++i) {
    // A layer is drawn only when its state is '1' and its id is nonzero; ids beyond the states are
    // skipped, and names become "IDB_" plus the name, so 2=TRAY1 gives "IDB_TRAY1".
    if (i >= states.size() || states[i] != '1' || layers[i] == 0) continue;
    const auto name = data_.Read("BMPNames", std::to_string(layers[i]));
    if (name && !name->empty()) bitmaps.push_back("IDB_" + *name);
  }
  return bitmaps;
}

void StatusModel::ShowStatus(bool may_pop_up) {
  // Output-bin codes say which bin; the factor follows the installed output
  // option and stays when none is known.
  const uint32_t options = fields_.options;
  // The 5-bin mailbox wins over the 10-bin one, which wins over the finishers; with none of them
  // set, output_factor_ keeps its value.
  if (options & kOption5BinMailbox) {
    output_factor_ = 1;
  } else if (options & kOption10BinMailbox) {
    output_factor_ = 10;
  } else if (options & (kOptionFinisher | kOptionMailboxFinisher)) {
    output_factor_ = 100;
  }
  if (fields_.code > 420800 && fields_.code < 420808 && output_factor_ != 0) {
    // With a 10-bin mailbox, 420803 becomes 4208030, which is out of range, so later calls do not
    // scale it again.
    fields_.code *= output_factor_;
  }
  const uint32_t code = fields_.code;

  display_.EnableInfoCommands(!DisablesInfoCommands(code));

  // Pops up once per change of code; a nonzero [InactivePopups] value suppresses it, but the code
  // is still recorded.
  if (may_pop_up && code != fields_.last_popup_code) {
    fields_.last_popup_code = code;
    const auto inactive = data_.Read("InactivePopups", CodeText(code));
    if (!inactive || ReadNumber(*inactive) == 0) display_.PopUp();
  }

  display_.SetPicture(PictureLayers());

  const StatusMessage message = LookupMessage();
  // The severity stored here is the one LookupMessage chose, which in multi-error mode comes from
  // the last entry that fitted.
  fields_.severity = message.severity;
  display_.SetField(StatusField::kStatusText, message.status);
  display_.SetField(StatusField::kRecoveryText, message.recovery);
  // An empty status falls back to the default tip; otherwise the text is cut to at most 127
  // characters without splitting a character.
  const std::string tip = message.status.empty()
                              ? std::string(kDefaultTip)
                              : std::string(CutAtCharacterBoundary(message.status, kMaxTipLength));
  display_.SetIcon(IconForSeverity(message.severity), tip);

  // Reset codes clear the job fields here as well as when they arrive.
  if (IsResetCode(code)) ClearJobFields();
}

}  // namespace status
