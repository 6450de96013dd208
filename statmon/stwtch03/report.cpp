// The printer status report (menu command 40033): the printer is asked for
// its configuration, page count and memory, and one page of text lines
// (monitor::ReportLines) is printed on the monitored queue itself.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "monitor.h"
#include "request.h"
#include "status_report.h"

namespace stwtch03 {
namespace {

// The queue's port as Windows knows it; false when the queue cannot be
// opened or read.
bool QueuePort(const std::string& printer, std::string* port) {
  HANDLE queue = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &queue, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterA(queue, 2, nullptr, 0, &needed);
  bool ok = false;
  if (needed >= sizeof(PRINTER_INFO_2A)) {
    std::vector<BYTE> info(needed);
    if (GetPrinterA(queue, 2, info.data(), needed, &needed)) {
      const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
      *port = p->pPortName != nullptr ? p->pPortName : "";
      ok = true;
    }
  }
  ClosePrinter(queue);
  return ok;
}

// One query whose reply is fed to the model (and returned), under the
// query lock so that the polling thread's exchanges do not come between.
std::string AskAndFeed(Monitor& m, const char* request, uint32_t delay_ms) {
  std::vector<char> data(connection::kReplyBufferSize);
  connection::ReplyBuffer reply{data.data(), data.size()};
  std::string text;
  connection::QueryAndHandle(m.target, request, &reply, delay_ms, [&](bool ok) {
    if (!ok || reply.length == 0) return;
    text.assign(reply.data, reply.length);
    m.model->FeedReply(text);
  });
  return text;
}

bool PrintLines(const monitor::ReportFields& fields) {
  HDC dc = CreateDCA(fields.driver_name.c_str(), fields.device_name.c_str(),
                     fields.port_name.c_str(), nullptr);
  if (dc == nullptr) return false;
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "Printer Status";
  bool ok = StartDocA(dc, &doc) > 0;
  if (ok && StartPage(dc) > 0) {
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int x = GetDeviceCaps(dc, LOGPIXELSX) / 2;
    int y = GetDeviceCaps(dc, LOGPIXELSY) / 2;
    const int h = metrics.tmHeight + metrics.tmInternalLeading;
    for (const monitor::ReportLine& line : monitor::ReportLines(fields)) {
      TextOutA(dc, line.title ? x + 1000 : x, y, line.text.c_str(),
               static_cast<int>(line.text.size()));
      y += h;
    }
    EndPage(dc);
    EndDoc(dc);
  } else {
    ok = false;
    AbortDoc(dc);
  }
  DeleteDC(dc);
  return ok;
}

}  // namespace

bool PrintStatusReport(Monitor& m) {
  monitor::ReportFields fields;
  fields.device_name = m.command.printer;
  char driver[256] = {};
  GetPrivateProfileStringA("Misc", "DriverName", "", driver, sizeof driver, m.data_file.c_str());
  fields.driver_name = driver;

  const std::string config = AskAndFeed(m, "#GET#\n@PJL INFO CONFIG", 500);
  fields.identity = monitor::SplitConfigReply(config);
  AskAndFeed(m, "#GET#\n@PJL INFO PAGECOUNT", 0);
  AskAndFeed(m, "#GET#\n@PJL INFO MEMORY", 0);
  fields.page_count = m.model->fields().page_count;
  fields.memory_total = m.model->fields().memory_total;

  if (!QueuePort(fields.device_name, &fields.port_name)) {
    MessageBoxA(m.window, "ERROR", "ERROR", MB_OK | MB_ICONSTOP);
    return false;
  }
  return PrintLines(fields);
}

}  // namespace stwtch03
