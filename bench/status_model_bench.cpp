// Throughput of the status model: the replies of a polling cycle with
// unsolicited device, job and page messages, fed through the model (PJL
// parser and line handler, with the status data lookups a reply causes),
// and the display step the monitor runs after each reply. Prints MB/s
// (10^6 bytes of reply text) and replies per second for feeding, and
// display steps per second.
//
// Baselines, timed in the same run: for feeding, a memcpy of the same reply
// bytes into one buffer; for the display step, a memcpy of as many bytes as
// one step hands to the display (texts, warnings, tips). Medians of
// interleaved rounds after a warm-up (see race.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ini_text_data.h"
#include "race.h"
#include "status_model.h"

namespace {

// One polling cycle of 13 PJL replies, each ending in a form feed: seven INFO replies, then
// unsolicited device, job and page messages in the order a job runs (start, page 1, page 2, end),
// then a device error list.
const std::vector<std::string> kCycle = {
    "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f",
    "@PJL INFO DSTATUS\r\nCODE=10001\r\nCONSUMETONERK=64\r\nCONSUMETONERC=80\r\n"
    "CONSUMETONERM=75\r\nCONSUMETONERY=91\r\nCONSUMETRSBELT=55\r\nCONSUMEIMGDRUM=47\r\n"
    "CONSUMEFUSER=62\r\nCONSUMETONERTYPEK=1\r\nCONSUMETONERTYPEC=1\r\nCONSUMETONERTYPEM=1\r\n"
    "CONSUMETONERTYPEY=1\r\nCONSUMETONERCOUNTERFEITK=0\r\nCONSUMETONERCOUNTERFEITC=0\r\n"
    "CONSUMETONERCOUNTERFEITM=0\r\nCONSUMETONERCOUNTERFEITY=0\r\nERRORS=\"\"\r\n\f",
    "@PJL INFO CONFIG\r\nIN TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 LC\r\n\tMANUAL\r\n"
    "OUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\nPAPERS [6 ENUMERATED]\r\n\tLETTER\r\n"
    "\tLEGAL\r\n\tA4\r\n\tA5\r\n\tB5JIS\r\n\tEXECUTIVE\r\nLANGUAGES [2 ENUMERATED]\r\n\tPCL\r\n"
    "\tPOSTSCRIPT\r\nDUPLEX=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
    "TRAY2=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\nMEMORY=262144\r\n\f",
    "@PJL INFO COUNTER\r\nCOUNTTOTAL=15230\r\nCOUNTTONERC=3120\r\nCOUNTTONERM=3180\r\n"
    "COUNTTONERY=3050\r\nCOUNTTONERK=12980\r\n\f",
    "@PJL INFO MEMORY\r\nTOTAL=268435456\r\nLARGEST=134217728\r\n\f",
    "@PJL INFO PAGECOUNT\r\nPAGECOUNT=15230\r\n\f",
    "@PJL INFO WARNINGLIST\r\nWARNINGLIST [2 ENUMERATED]\r\n\tW1TRAY2NEAREMPTY=30112\r\n"
    "\tW1TONERCNEAREMPTY=30221\r\n\f",
    "@PJL USTATUS DEVICE\r\nCODE=10023\r\nDISPLAY=\"Printing\"\r\nONLINE=TRUE\r\n\f",
    "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"Quarterly report.docx\"\r\n\f",
    "@PJL USTATUS PAGE\r\n1\r\n\f",
    "@PJL USTATUS PAGE\r\n2\r\n\f",
    "@PJL USTATUS JOB\r\nEND\r\nNAME=\"Quarterly report.docx\"\r\nPAGES=2\r\nRESULT=OK\r\n\f",
    "@PJL USTATUS DDEVICE\r\nCODE=49999\r\nERRORS=\"40010,40021,41000\"\r\n\f",
};

// Host stub: TickCount rises by one on every call, so the model sees time advancing; ExportValue
// sums the length of exported text for the closing report.
class Host : public status::StatusHost {
 public:
  uint32_t TickCount() override { return ++tick; }
  status::LocalTime Now() override { return {}; }
  std::string Utf8ToAnsi(std::string_view text) override { return std::string(text); }
  std::string SystemMessage(uint32_t) override { return {}; }
  void AppendToLog(const std::string&, std::string_view) override {}
  void ExportValue(const std::string&, const std::string& text) override { bytes += text.size(); }
  uint32_t tick = 0;
  size_t bytes = 0;
};

// Display stub that draws nothing but adds to one counter: text length for fields and tips, and
// element counts (not bytes) for warning lists and picture layers; that counter sizes the show
// baseline.
class Display : public status::StatusDisplay {
 public:
  void ShowReply(std::string_view) override {}
  void SetField(status::StatusField, const std::string& text) override { bytes += text.size(); }
  void SetWarnings(const std::vector<std::string>& list, int) override { bytes += list.size(); }
  void EnableInfoCommands(bool) override {}
  void PopUp() override {}
  void SetPicture(const std::vector<std::string>& layers) override { bytes += layers.size(); }
  void SetIcon(const char*, const std::string& tip) override { bytes += tip.size(); }
  void OpenSuppliesDialog() override {}
  void ShowDataFileError(const std::string&, const std::string&) override {}
  size_t bytes = 0;
};

}  // namespace

int main() {
  // The whole data file named by STATUS_DATA_FILE is read in binary mode into one string for
  // IniTextData.
  std::ifstream file(STATUS_DATA_FILE, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  status::IniTextData data(text.str());
  Host host;
  Display display;
  status::StatusModel model(data, display, host, {"STWTCH03.INI", true, "P", "IP"});
  // Exits with 1 when the parser cannot be created, before any timing.
  if (!model.CreateParser()) return 1;

  size_t bytes = 0;
  // Total reply text of one cycle; it sizes the copy buffer and is the numerator of MB/s.
  for (const std::string& reply : kCycle) bytes += reply.size();
  std::vector<char> copied(bytes);
  // One untimed cycle first, so the display step below has a state to show.
  for (const std::string& reply : kCycle) model.FeedReply(reply);  // a state to show
  const size_t before = display.bytes;
  model.ShowStatus(true);
  // Counter growth from one ShowStatus(true), kept at least 1 so the show baseline copies at least
  // one byte.
  const size_t shown = std::max<size_t>(display.bytes - before, 1);
  const std::vector<char> shown_source(shown, 'x');
  std::vector<char> shown_copy(shown);

  std::vector<bench::Contender> contenders;
  // Feeds the same cycle on every run, so model state carries over from run to run.
  contenders.push_back({"feed", [&] {
                          for (const std::string& reply : kCycle) model.FeedReply(reply);
                        }});
  // Copies each reply to the next free offset of `copied`, which holds exactly `bytes`, then hands
  // the buffer to bench::Touch.
  contenders.push_back({"feed memcpy", [&] {
                          size_t at = 0;
                          for (const std::string& reply : kCycle) {
                            std::memcpy(copied.data() + at, reply.data(), reply.size());
                            at += reply.size();
                          }
                          bench::Touch(copied.data());
                        }});
  contenders.push_back({"show", [&] { model.ShowStatus(true); }});
  contenders.push_back({"show memcpy", [&] {
                          std::memcpy(shown_copy.data(), shown_source.data(), shown);
                          bench::Touch(shown_copy.data());
                        }});
  const bench::RaceOptions options;
  bench::Race(contenders, options);
  // Indexes follow push order (feed, feed memcpy, show, show memcpy), so reordering the contenders
  // means changing these; the printout scales medians by 1e6 to get microseconds, so they are
  // seconds per run.
  const double feed = contenders[0].median(), feed_copy = contenders[1].median();
  const double show = contenders[2].median(), show_copy = contenders[3].median();

  std::printf("medians of %d interleaved rounds after %d warm-up runs\n", options.rounds,
              options.warm_up_runs);
  std::printf("baselines: memcpy of the cycle's %zu reply bytes; memcpy of the %zu bytes one\n"
              "display step hands to the display\n", bytes, shown);
  std::printf("%-36s %10s %16s %14s %12s %10s\n", "status model", "MB/s", "replies|steps/s",
              "us/cycle|step", "memcpy us", "vs memcpy");
  // For example, a 2000-byte cycle with a 20 us median gives 2000 / 20e-6 / 1e6 = 100 MB/s and 13
  // / 20e-6 = 650000 replies/s; the last column is baseline time over model time.
  std::printf("%-36s %10.1f %16.0f %14.2f %12.3f %10.4f\n", "feed replies (polling cycle mix)",
              bytes / feed / 1e6, kCycle.size() / feed, feed * 1e6, feed_copy * 1e6,
              feed_copy / feed);
  // A display step has no byte rate, so MB/s prints "-" and steps per second is 1 / median.
  std::printf("%-36s %10s %16.0f %14.2f %12.3f %10.4f\n", "show status (texts, icon, picture)",
              "-", 1 / show, show * 1e6, show_copy * 1e6, show_copy / show);
  // Totals over every call, including the warm-up and the untimed calls before timing.
  std::printf("(%zu display bytes, %zu exported bytes)\n", display.bytes, host.bytes);
  return 0;
}
