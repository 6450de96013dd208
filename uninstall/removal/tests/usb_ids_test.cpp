#include "usb_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uninstall {
namespace {

using Ids = std::vector<std::string>;

TEST(UsbIds, HardwareIdsAreReadOnlyFromTheDataReturned) {
  struct Case {
    std::string data;  // exactly the bytes the device registry returned
    Ids ids;
  };
  const Case cases[] = {
      {std::string("USB\\VID_1234&PID_5678\0USB\\Class_07\0\0", 36),
       {"USB\\VID_1234&PID_5678", "USB\\Class_07"}},
      {std::string("A\0\0B\0", 5), {"A"}},  // an empty text ends the list
      {std::string("A\0B", 3), {"A", "B"}},  // the last NUL missing
      {std::string("A\0", 2), {"A"}},        // the list's end missing
      {"", {}},
      {std::string("\0", 1), {}},
      {std::string("1\0002\0003\0004\0005\0006\0007\0008\0009\00010\00011\0\0", 25),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},  // at most ten
  };
  for (const Case& c : cases) {
    // The bytes after the data are not the device's: they must never be read.
    std::string buffer = c.data + std::string(16, 'X');
    EXPECT_EQ(SplitHardwareIds(buffer.data(), c.data.size()), c.ids) << c.data.size();
  }
}

TEST(UsbIds, OnlyIdsThatNameADeviceArePrefixesToPickDevicesBy) {
  struct Case {
    const char* id;
    bool names_one;
  };
  const Case cases[] = {
      {"USBPRINT\\TARVINMOREXtintora_7110DN", true},
      {"USBPRINT\\x", true},
      {"", false},
      {"USBPRINT", false},
      {"USBPRINT\\", false},
      {"\\x", false},
      {"USB\\", false},
      {"USB\\V", false},                     // every USB device
      {"USB\\VID_", false},
      {"USB\\VID_1234", false},              // every device of the vendor
      {"USB\\VID_1234&PID_567", false},      // every product 0x5670 to 0x567F
      {"USB\\VID_1234&PID_5678", true},
      {"usb\\vid_12ab&pid_56CD&REV_0100", true},
      {"USB\\VID_12G4&PID_5678", false},
      {"USB\\VID_1234+PID_5678", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesOneDevice(c.id), c.names_one) << c.id;
  EXPECT_TRUE(IsUsbId("usb\\x"));
  EXPECT_FALSE(IsUsbId("USBPRINT\\x"));
  EXPECT_EQ(UsbIdOf(4660, 22136), "USB\\VID_1234&PID_5678");
  EXPECT_EQ(UsbIdOf(0, 65535), "USB\\VID_0000&PID_FFFF");
}

TEST(UsbIds, NumbersAreDecimalDigitsUpTo65535) {
  struct Case {
    const char* text;
    bool valid;
    unsigned value;
  };
  const Case cases[] = {
      {"4660", true, 4660}, {"0", true, 0}, {"65535", true, 65535}, {"0000065535", true, 65535},
      {"65536", false, 0},  {"", false, 0}, {"-0", false, 0},       {"+4660", false, 0},
      {" 1", false, 0},     {"1 ", false, 0}, {"0x12", false, 0},   {"12ab", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    unsigned value = 12345;
    EXPECT_EQ(ParseUsbNumber(c.text, &value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : 12345u) << c.text;
  }
}

}  // namespace
}  // namespace uninstall
