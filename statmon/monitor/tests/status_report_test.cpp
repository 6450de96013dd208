#include "status_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An INFO CONFIG reply laid out as the report expects it by position.
const char kConfig[] =
    "@PJL INFO CONFIG\r\nMODEL=7110DN\r\nSERIAL=X1\r\nFIRMWARE=V1.23\r\n"
    "DEVICEID=MFG:TARVIN MOREX;CMD:PJL,PCL;MDL:tintora 7110DN;CLS:PRINTER;DES:laser\r\n"
    "USB_VID=0x1A2B\r\nUSB_PID=0x3C4D\r\n\f";

TEST(StatusReport, SplitsTheConfigReplyByPosition) {
  const monitor::ReportIdentity id = monitor::SplitConfigReply(kConfig);
  EXPECT_EQ(id.firmware, "V1.23");
  EXPECT_EQ(id.manufacturer, "TARVIN MOREX");
  EXPECT_EQ(id.device_id_2, "CMD:PJL,PCL");
  EXPECT_EQ(id.model, "tintora 7110DN");
  EXPECT_EQ(id.device_id_4, "CLS:PRINTER");
  EXPECT_EQ(id.device_id_5, "DES:laser");
  EXPECT_EQ(id.usb_vendor, "0x1A2B");
  EXPECT_EQ(id.usb_product, "0x3C4D");
}

TEST(StatusReport, ShortAndTruncatedRepliesLeaveTheRestEmpty) {
  // Fewer than three '=': nothing at all.
  monitor::ReportIdentity id = monitor::SplitConfigReply("A=1\r\nB=2\r\n");
  EXPECT_EQ(id.firmware, "");
  EXPECT_EQ(id.manufacturer, "");
  EXPECT_EQ(monitor::SplitConfigReply("").model, "");

  // A device id of two fields ending at CR: the fields after it stay empty
  // and the search does not run into the lines below.
  id = monitor::SplitConfigReply("a=b=c=FW\r\nID=MFG:M;CMD:X\r\nNEXT=1;2;3\r\n");
  EXPECT_EQ(id.firmware, "FW");
  EXPECT_EQ(id.manufacturer, "M");
  EXPECT_EQ(id.device_id_2, "CMD:X");
  EXPECT_EQ(id.model, "");
  EXPECT_EQ(id.usb_vendor, "1;2;3");
  EXPECT_EQ(id.usb_product, "");

  // A reply that stops in the middle of a field, without CR or form feed.
  id = monitor::SplitConfigReply("a=b=c=FW\r\nID=MFG:M;CMD:X;MDL:Par");
  EXPECT_EQ(id.model, "Par");
  EXPECT_EQ(id.device_id_4, "");
}

TEST(StatusReport, LongRepliesAreCutFromTheFrontAndFieldsBounded) {
  // 1000 bytes: three drops of 199 leave the last 403, which hold the fields.
  std::string tail = "x=y=z=FW9\r\nD=MFG:Q;2;MDL:R;4;5\r\nV=11\r\nP=22\r\n";
  std::string reply = std::string(1000 - 403, '=') + std::string(403 - tail.size(), '.') + tail;
  ASSERT_EQ(reply.size(), 1000u);
  monitor::ReportIdentity id = monitor::SplitConfigReply(reply);
  // The 403 bytes start with dots: the '=' of the dropped part are not counted.
  EXPECT_EQ(id.firmware, "FW9");
  EXPECT_EQ(id.model, "R");
  EXPECT_EQ(id.usb_product, "22");

  // 513 bytes: one drop. With 199 '=' in front, nothing of them survives.
  reply = std::string(199, '=') + std::string(513 - 199 - tail.size(), '.') + tail;
  EXPECT_EQ(monitor::SplitConfigReply(reply).firmware, "FW9");
  // 512 bytes are split whole: the leading '=' count.
  reply = "=" + std::string(511 - tail.size(), '.') + tail;
  EXPECT_EQ(monitor::SplitConfigReply(reply).firmware, "z");

  // A field longer than the report keeps is cut to 255 characters.
  const std::string firmware(400, 'F');
  id = monitor::SplitConfigReply("a=b=c=" + firmware + "\r\n");
  EXPECT_EQ(id.firmware, std::string(monitor::kReportField, 'F'));
}

TEST(StatusReport, LinesOfThePage) {
  monitor::ReportFields fields;
  fields.device_name = "tintora 7110DN";
  fields.driver_name = "TARVIN MOREX tintora 7110DN";
  fields.port_name = "IP_127.0.0.2";
  fields.identity = monitor::SplitConfigReply(kConfig);
  fields.memory_total = 16777216;
  fields.page_count = 1234;
  const auto lines = monitor::ReportLines(fields);
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_TRUE(lines[0].title);
  EXPECT_EQ(lines[0].text, "TARVIN MOREX tintora 7110DN Printer Status Report");
  const std::string b12(12, ' '), b24(24, ' ');
  const struct {
    size_t line;  // 1-based, as on the page
    std::string text;
  } expected[] = {
      {2, ""},
      {4, "HOST INFORMATION "},
      {6, b12 + "Device Name : tintora 7110DN"},
      {8, b12 + "Driver Name : TARVIN MOREX tintora 7110DN"},
      {10, b12 + "Port Name: IP_127.0.0.2"},
      {13, ""},
      {14, "PERIPHERAL INFORMATION "},
      {16, b12 + "Device ID : MFG:TARVIN MOREX"},
      {17, b24 + "CMD:PJL,PCL"},
      {18, b24 + "MDL:tintora 7110DN"},
      {19, b24 + "CLS:PRINTER"},
      {20, b24 + "DES:laser"},
      {22, b12 + "USB_VID : 0x1A2B"},
      {24, b12 + "USB_PID : 0x3C4D"},
      {26, b12 + "Firmware Version : V1.23"},
      {28, b12 + "Memory Size : 16 MB"},
      {30, b12 + "Page Count : 1234"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(lines[e.line - 1].text, e.text) << "line " << e.line;
    EXPECT_FALSE(lines[e.line - 1].title) << "line " << e.line;
  }
}

}  // namespace
