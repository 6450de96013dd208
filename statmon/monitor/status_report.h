// The printer status report: the fields gathered about the monitored
// printer and the page of text lines printed from them.
//
// The identification fields come from the INFO CONFIG reply, split by
// position (SplitConfigReply):
//
//   - while the reply is longer than 512 bytes its first 199 bytes are
//     dropped, so at most the last 512 bytes are looked at;
//   - after the third '=' the firmware version runs to the next '=' or CR;
//   - after the next '=' (searched from where the firmware version ended)
//     comes a device id of ';'-separated fields up to CR: field 1 is
//     "MFG:manufacturer", field 3 "MDL:model"; fields 2, 4 and 5 are kept
//     whole;
//   - after the next '=' the USB vendor id runs to CR, after the following
//     '=' the USB product id.
//
// The reply is untrusted: every field is bounded (kReportField) and every
// search stops at the end of the reply; missing parts leave the remaining
// fields empty. Portable; the monitor draws the lines with TextOutA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

// Longest text a report field keeps.
inline constexpr size_t kReportField = 255;

struct ReportIdentity {
  std::string firmware;
  std::string manufacturer;
  std::string model;
  std::string device_id_2, device_id_4, device_id_5;
  std::string usb_vendor, usb_product;
};

struct ReportFields {
  std::string device_name;  // the monitored queue
  std::string driver_name;
  std::string port_name;
  ReportIdentity identity;
  int64_t memory_total = 0;  // bytes, from INFO MEMORY
  int64_t page_count = 0;    // from INFO PAGECOUNT
};

ReportIdentity SplitConfigReply(std::string_view reply);

struct ReportLine {
  bool title = false;  // drawn 1000 device units right of the margin
  std::string text;
};

// The 30 lines of the page, top to bottom, one line height apart.
std::vector<ReportLine> ReportLines(const ReportFields& fields);

}  // namespace monitor
