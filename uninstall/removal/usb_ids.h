// The texts the USB device removal works with, in portable C++: the
// hardware ids of a device as the device registry hands them over, the
// numbers of the log's [Strings], and which ids may be used to pick devices.
//
// A device's hardware ids come as REG_MULTI_SZ: texts that each end with a
// NUL, the list ended by an empty text. The data is the device's and may
// lack either NUL; only the bytes the query returned are read.
//
// The log's id is matched as a prefix of a device's ids, so an id that is
// only a bus name ("USB\", "USBPRINT\") would match every device of that bus.
// A USB id names a device only with its whole vendor and product numbers:
// "USB\VID_hhhh&PID_hhhh".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// How many of a device's hardware ids are compared.
inline constexpr size_t kHardwareIdsCompared = 10;

// The texts of REG_MULTI_SZ data of `size` bytes, at most `max_ids` of
// them. A last text without its NUL still counts; empty texts end the list.
std::vector<std::string> SplitHardwareIds(const char* data, size_t size,
                                          size_t max_ids = kHardwareIdsCompared);

bool AnyStartsWith(const std::vector<std::string>& ids, std::string_view prefix);

// Whether `id` is specific enough to pick devices by prefix: a bus name, a
// backslash and something after it; for the bus "USB" the whole
// "VID_hhhh&PID_hhhh".
bool NamesOneDevice(std::string_view id);

// An id of the bus "USB" itself (it begins with "USB\"), not of a function
// on it such as "USBPRINT\...".
bool IsUsbId(std::string_view id);

// The id "USB\VID_%04X&PID_%04X" of the log's numbers.
std::string UsbIdOf(unsigned vid, unsigned pid);

// "USB_VID" and "USB_PID": decimal digits only, 0 to 65535. False for
// anything else (signs, blanks, hex, overflow).
bool ParseUsbNumber(std::string_view text, unsigned* value);

}  // namespace uninstall
