// The center's rules for its printer rows that do not touch Windows: reading
// a DSTATUS reply into the row's status and toner texts, the status column's
// text and icon, the decision what activating a row does, the monitor's
// command line, the web page address and the user's address list.
// Portable, no windows.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace center {

// Row status texts the center makes itself.
inline constexpr char kConnecting[] = "A00001";
inline constexpr char kCannotConnect[] = "A00002";
inline constexpr char kNoCode[] = "A00003";
inline constexpr char kBidiOff[] = "A00004";

struct StatusReading {
  std::string status;  // at most 6 characters
  std::string toner;   // "C,M,Y,K", each at most 3 digits
};

// The status and toner of a DSTATUS reply. The code is the run of digits
// (at most six) after "CODE="; when it equals `multi_error_code` (nonzero)
// and the reply has ERRORS="a,b,...", the first of those codes is taken
// instead. No "CODE=" with a digit after it gives "A00003". Each toner level
// is up to three digits after CONSUMETONERC=, M=, Y=, K=.
StatusReading ParseStatusReply(std::string_view reply, uint32_t multi_error_code);

// The status column: the center's own codes by name; a printer code through
// its entry of the monitor's data file ([ErrorMessages], "severity;text;...")
// when the file exists, the code itself when it does not.
std::string StatusColumnText(std::string_view status, bool have_data_file,
                             const std::optional<std::string>& entry);

// The row's icon for its status text (1 fine, 2 attention or unreachable, 3 error).
int StatusIcon(std::string_view status, bool have_data_file,
               const std::optional<std::string>& entry);

enum class Activation { kNothing, kMonitor, kWebPage };

// What double-clicking a row does. `model_text` is the queue's driver name
// (local row) or the row name (network row); the package's model is 7110.
Activation ChooseActivation(bool network_row, std::string_view model_text,
                            bool address_resolves, bool use_web_page);

// The monitor's command line:
//   "DIR\STWTCH03.EXE" /m 1|2 /p "NAME" /t "ADDRESS"
// The name and address may come off the network: double quotes and control
// characters are dropped from them so they stay one argument each.
std::string MonitorCommandLine(std::string_view directory, bool network_row,
                               std::string_view name, std::string_view address);

// Text safe to place between double quotes on a command line.
std::string CommandLineArgument(std::string_view text);

// "http://a.b.c.d" for a valid dotted address text, nothing otherwise.
std::optional<std::string> WebPageAddress(std::string_view address_text);

// The "IP Address" value: comma-separated addresses. Blanks around them are
// ignored, as are 0.0.0.0, 255.255.255.255, texts that are not dotted
// addresses and repeats.
std::vector<std::string> ParseAddressList(std::string_view value);
std::string JoinAddressList(const std::vector<std::string>& addresses);

// Whether `address` may be added to `list` from the address dialog.
bool CanAddAddress(const std::vector<std::string>& list, std::string_view address);

// A timeout typed in the options dialog: whole seconds, one to three digits,
// not zero; the stored value is in milliseconds.
std::optional<uint32_t> TimeoutFromSeconds(std::string_view text);

}  // namespace center
