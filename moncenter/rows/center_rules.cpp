/*
 * Pure functions that the center's printer rows are built from. ParseStatusReply turns a DSTATUS
 * reply into a status code and toner text, and StatusColumnText and StatusIcon then map those,
 * through an optional data-file entry, to what the row shows. ChooseActivation decides what a
 * double-click does, and MonitorCommandLine builds the monitor's launch line, with
 * CommandLineArgument scrubbing each value. The address helpers all go through
 * slp::ParseDottedAddress, so the user's list, web page links and the dialog's checks share one
 * strict reading of IPv4 text. None of the functions keep state, so they can be called in any
 * order.
 */
#include "center_rules.h"

#include "slp_message.h"

namespace center {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies at most `at_most` digits from the start and stops at the first non-digit. With 3, "1234x"
// gives "123", and a text that starts with a non-digit gives an empty string.
std::string LeadingDigits(std::string_view text, size_t at_most) {
  size_t n = 0;
  while (n < text.size() && n < at_most && IsDigit(text[n])) ++n;
  return std::string(text.substr(0, n));
}

// Returns the text after the first occurrence of `key`. It is empty both when the key is missing
// and when nothing follows it, and callers treat the two alike.
std::string_view After(std::string_view reply, std::string_view key) {
  const size_t at = reply.find(key);
  if (at == std::string_view::npos) return {};
  return reply.substr(at + key.size());
}

// The n-th ';' field of a data-file entry.
std::string_view Field(std::string_view entry, int n) {
  // Skips n separators; if there are too few, the field does not exist and an empty view is
  // returned. For the entry "1;缺纸:纸盒1;", n 1 gives "缺纸:纸盒1" and n 0 gives "1".
  for (; n > 0; --n) {
    const size_t semicolon = entry.find(';');
    if (semicolon == std::string_view::npos) return {};
    entry.remove_prefix(semicolon + 1);
  }
  return entry.substr(0, entry.find(';'));
}

}  // namespace

StatusReading ParseStatusReply(std::string_view reply, uint32_t multi_error_code) {
  StatusReading reading;
  // Only the first "CODE=" counts, and 5 is its length. At most six digits are kept, so
  // "CODE=123456789" reads as "123456".
  const size_t code_at = reply.find("CODE=");
  std::string code;
  if (code_at != std::string_view::npos) code = LeadingDigits(reply.substr(code_at + 5), 6);
  if (code.empty()) {
    reading.status = kNoCode;
  } else {
    // The multi-error code is replaced by the first listed code. With multi 40000, CODE=40000 and
    // ERRORS="30010,40021" give "30010", while an empty or missing list keeps 40000. stoul cannot
    // fail here because code holds one to six digits.
    if (multi_error_code != 0 && std::stoul(code) == multi_error_code) {
      std::string_view errors = After(reply, "ERRORS=");
      if (!errors.empty() && errors[0] == '"') errors.remove_prefix(1);
      const std::string first = LeadingDigits(errors, 6);
      if (!first.empty()) code = first;
    }
    reading.status = code;
  }
  // Each level is looked up anywhere in the reply and cut to three digits. A missing key leaves
  // its slot empty, so a reply with no levels gives ",,,", and the commas keep the C,M,Y,K
  // positions fixed.
  const char* keys[] = {"CONSUMETONERC=", "CONSUMETONERM=", "CONSUMETONERY=", "CONSUMETONERK="};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) reading.toner += ',';
    reading.toner += LeadingDigits(After(reply, keys[i]), 3);
  }
  return reading;
}

std::string StatusColumnText(std::string_view status, bool have_data_file,
                             const std::optional<std::string>& entry) {
  // The center's own codes come first and need no data file. kNoCode is not among them, so it goes
  // through the same path as a printer code.
  if (status == kConnecting) return "正在连接";
  if (status == kCannotConnect) return "无法连接";
  if (status == kBidiOff) return "已禁用双向打印机通信";
  if (!have_data_file) return std::string(status);
  if (!entry) return "未知状态";
  std::string_view text = Field(*entry, 1);
  // Texts that name a service call are cut at their first ':', so "错误 联系维修:50000" shows as "错误
  // 联系维修". Other texts keep their colon.
  if (text.find("联系维修") != std::string_view::npos) text = text.substr(0, text.find(':'));
  return std::string(text);
}

int StatusIcon(std::string_view status, bool have_data_file,
               const std::optional<std::string>& entry) {
  // Follows the same order as StatusColumnText. Without a data file every printer code gets icon
  // 1. With one, the entry's first field picks the icon: severity "1" gives 2, "2" gives 1, and
  // anything else, or no entry, gives 3.
  if (status == kConnecting) return 1;
  if (status == kCannotConnect || status == kBidiOff) return 2;
  if (!have_data_file) return 1;
  if (!entry) return 3;
  const std::string_view severity = Field(*entry, 0);
  if (severity == "1") return 2;
  if (severity == "2") return 1;
  return 3;
}

Activation ChooseActivation(bool network_row, std::string_view model_text,
                            bool address_resolves, bool use_web_page) {
  // This is a plain substring test, so "7110" anywhere in the text counts.
  const bool model_found = model_text.find("7110") != std::string_view::npos;
  // A network row never gets kNothing. It gets the monitor for a 7110 unless the web page is
  // preferred, and the web page otherwise.
  if (network_row) {
    return model_found && !use_web_page ? Activation::kMonitor : Activation::kWebPage;
  }
  // A local 7110 row opens the web page only if its address resolves and the web page is
  // preferred; otherwise it gets the monitor, even without an address. Other local rows need a
  // resolving address to do anything.
  if (model_found) {
    return address_resolves && use_web_page ? Activation::kWebPage : Activation::kMonitor;
  }
  return address_resolves ? Activation::kWebPage : Activation::kNothing;
}

std::string CommandLineArgument(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are kept, so multibyte names such as "办公室" pass through unchanged.
    if (c == '"' || byte < 0x20 || byte == 0x7F) continue;
    out += c;
  }
  return out;
}

std::string MonitorCommandLine(std::string_view directory, bool network_row,
                               std::string_view name, std::string_view address) {
  std::string line = "\"";
  // The directory is scrubbed too, and the executable name is fixed, so the first quoted token is
  // the monitor's path.
  line += CommandLineArgument(directory);
  line += "\\STWTCH03.EXE\" /m ";
  // Mode 2 marks a network row and 1 a local row.
  line += network_row ? '2' : '1';
  line += " /p \"" + CommandLineArgument(name) + "\"";
  line += " /t \"" + CommandLineArgument(address) + "\"";
  return line;
}

std::optional<std::string> WebPageAddress(std::string_view address_text) {
  uint32_t address = 0;
  if (!slp::ParseDottedAddress(address_text, &address)) return std::nullopt;
  return "http://" + std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) +
         "." + std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool CanAddAddress(const std::vector<std::string>& list, std::string_view address) {
  uint32_t value = 0;
  if (!slp::ParseDottedAddress(address, &value)) return false;
  if (value == 0 || value == 0xFFFFFFFFu) return false;
  for (const auto& listed : list) {
    if (listed == address) return false;
  }
  return true;
}

std::vector<std::string> ParseAddressList(std::string_view value) {
  std::vector<std::string> list;
  while (!value.empty()) {
    // Takes the text up to the next comma, or all of it, and consumes the comma. A trailing comma
    // leaves nothing behind, which ends the loop.
    const size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Empty items after trimming and invalid texts fail here, and for a repeat only its first copy
    // is kept, so the order in which addresses were first seen is preserved.
    if (CanAddAddress(list, item)) list.emplace_back(item);
  }
  return list;
}

std::string JoinAddressList(const std::vector<std::string>& addresses) {
  std::string value;
  for (const auto& address : addresses) {
    // Commas go only between addresses, so an empty list gives "" and the output is in the form
    // ParseAddressList reads.
    if (!value.empty()) value += ',';
    value += address;
  }
  return value;
}

std::optional<uint32_t> TimeoutFromSeconds(std::string_view text) {
  // Allowing at most three digits caps the value at 999 seconds, so the product stays at or below
  // 999000 and cannot overflow. "1000" is refused outright.
  if (text.empty() || text.size() > 3) return std::nullopt;
  uint32_t seconds = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    seconds = seconds * 10 + static_cast<uint32_t>(c - '0');
  }
  // Zero in any spelling, such as "000", is refused.
  if (seconds == 0) return std::nullopt;
  return seconds * 1000;
}

}  // namespace center
