#include "status_report.h"

namespace monitor {
namespace {

constexpr size_t kLookedAt = 512;
constexpr size_t kDropStep = 199;

// Reads through a reply without ever passing its end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Moves past the next `c`; false (and at the end) when there is none.
  bool SkipPast(char c) {
    const size_t at = text_.find(c, pos_);
    if (at == std::string_view::npos) {
      pos_ = text_.size();
      return false;
    }
    pos_ = at + 1;
    return true;
  }

  // Moves past `c` when the cursor stands on it.
  bool Consume(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // The text up to (not including) the first of `stops` or the end,
  // bounded to a field; the cursor stops on the stop character.
  std::string TakeUntil(std::string_view stops) {
    size_t end = text_.find_first_of(stops, pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string taken(text_.substr(pos_, end - pos_));
    if (taken.size() > kReportField) taken.resize(kReportField);
    pos_ = end;
    return taken;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string AfterColon(const std::string& field) {
  const size_t colon = field.find(':');
  return colon == std::string::npos ? std::string() : field.substr(colon + 1);
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

}  // namespace

ReportIdentity SplitConfigReply(std::string_view reply) {
  while (reply.size() > kLookedAt) reply.remove_prefix(kDropStep);
  ReportIdentity id;
  Cursor cursor(reply);
  for (int i = 0; i < 3; ++i) {
    if (!cursor.SkipPast('=')) return id;
  }
  id.firmware = cursor.TakeUntil("=\r");

  if (!cursor.SkipPast('=')) return id;
  std::string* device_fields[] = {&id.manufacturer, &id.device_id_2, &id.model,
                                  &id.device_id_4, &id.device_id_5};
  for (size_t i = 0; i < 5; ++i) {
    *device_fields[i] = cursor.TakeUntil(";\r");
    if (!cursor.Consume(';')) break;  // the device id ended at CR or the reply's end
  }
  id.manufacturer = AfterColon(id.manufacturer);
  id.model = AfterColon(id.model);

  if (!cursor.SkipPast('=')) return id;
  id.usb_vendor = cursor.TakeUntil("\r");
  if (!cursor.SkipPast('=')) return id;
  id.usb_product = cursor.TakeUntil("\r");
  return id;
}

std::vector<ReportLine> ReportLines(const ReportFields& f) {
  const ReportIdentity& id = f.identity;
  const std::string indent = Blanks(12), deep = Blanks(24);
  std::vector<ReportLine> lines = {
      {true, id.manufacturer + " " + id.model + " Printer Status Report"},
      {}, {},
      {false, "HOST INFORMATION "},
      {},
      {false, indent + "Device Name : " + f.device_name},
      {},
      {false, indent + "Driver Name : " + f.driver_name},
      {},
      {false, indent + "Port Name: " + f.port_name},
      {}, {}, {},
      {false, "PERIPHERAL INFORMATION "},
      {},
      {false, indent + "Device ID : MFG:" + id.manufacturer},
      {false, deep + id.device_id_2},
      {false, deep + "MDL:" + id.model},
      {false, deep + id.device_id_4},
      {false, deep + id.device_id_5},
      {},
      {false, indent + "USB_VID : " + id.usb_vendor},
      {},
      {false, indent + "USB_PID : " + id.usb_product},
      {},
      {false, indent + "Firmware Version : " + id.firmware},
      {},
      {false, indent + "Memory Size : " + std::to_string(f.memory_total / 1000000) + " MB"},
      {},
      {false, indent + "Page Count : " + std::to_string(f.page_count)},
  };
  return lines;
}

}  // namespace monitor
