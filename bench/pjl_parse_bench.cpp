// Throughput of the PJL reply parser on replies of the sizes a status monitor
// sees: the replies of one polling cycle (status, consumables, configuration,
// counters, memory, page count, warnings) with unsolicited device, job and
// page messages, then the largest and the smallest reply on their own. Each
// reply is mapped and fed character by character, as the monitor does, to a
// line handler that makes the lookups a status model makes. For each mix it
// prints MB/s (10^6 bytes of reply text) and replies per second.
//
// The baseline, timed in the same run on the same reply bytes, splits every
// reply into lines with memchr and counts them: the least any line parser
// must do. Medians of interleaved rounds after a warm-up (see race.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pjl_parser.h"
#include "race.h"

namespace {

const std::string kStatus =
    "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f";
const std::string kDstatus =
    "@PJL INFO DSTATUS\r\nCODE=10001\r\nCONSUMETONERK=64\r\nCONSUMETONERC=80\r\n"
    "CONSUMETONERM=75\r\nCONSUMETONERY=91\r\nCONSUMETRSBELT=55\r\nCONSUMEIMGDRUM=47\r\n"
    "CONSUMEFUSER=62\r\nCONSUMETONERTYPEK=1\r\nCONSUMETONERTYPEC=1\r\nCONSUMETONERTYPEM=1\r\n"
    "CONSUMETONERTYPEY=1\r\nCONSUMETONERCOUNTERFEITK=0\r\nCONSUMETONERCOUNTERFEITC=0\r\n"
    "CONSUMETONERCOUNTERFEITM=0\r\nCONSUMETONERCOUNTERFEITY=0\r\nERRORS=\"\"\r\n\f";
const std::string kConfig =
    "@PJL INFO CONFIG\r\nIN TRAYS [4 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 LC\r\n"
    "\tINTRAY3 LC\r\n\tMANUAL\r\nOUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\n"
    "PAPERS [12 ENUMERATED]\r\n\tLETTER\r\n\tLEGAL\r\n\tA4\r\n\tA5\r\n\tB5JIS\r\n"
    "\tEXECUTIVE\r\n\tMONARCH\r\n\tCOM10\r\n\tDL\r\n\tC5\r\n\tHAGAKI\r\n\tCUSTOM\r\n"
    "LANGUAGES [3 ENUMERATED]\r\n\tPCL\r\n\tPCLXL\r\n\tPOSTSCRIPT\r\n"
    "USTATUS [4 ENUMERATED]\r\n\tDEVICE\r\n\tJOB\r\n\tPAGE\r\n\tTIMED\r\n"
    "DUPLEX=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
    "NETCARD=ETHERNETCARD [3 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
    "\tETHERNETCARD\r\nMEMORY=262144\r\n\f";
const std::string kCounter =
    "@PJL INFO COUNTER\r\nCOUNTTOTAL=15230\r\nCOUNTTONERC=3120\r\nCOUNTTONERM=3180\r\n"
    "COUNTTONERY=3050\r\nCOUNTTONERK=12980\r\n\f";
const std::string kMemory = "@PJL INFO MEMORY\r\nTOTAL=268435456\r\nLARGEST=134217728\r\n\f";
const std::string kPagecount = "@PJL INFO PAGECOUNT\r\nPAGECOUNT=15230\r\n\f";
const std::string kWarnings =
    "@PJL INFO WARNINGLIST\r\nWARNINGLIST [3 ENUMERATED]\r\n\tW1TRAY2NEAREMPTY=30112\r\n"
    "\tW1TONERCNEAREMPTY=30221\r\n\tW1FUSERLIFELOW=30410\r\n\f";
const std::string kDevice =
    "@PJL USTATUS DEVICE\r\nCODE=10023\r\nDISPLAY=\"Printing\"\r\nONLINE=TRUE\r\n\f";
const std::string kJobStart = "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"Quarterly report.docx\"\r\n\f";
const std::string kJobEnd =
    "@PJL USTATUS JOB\r\nEND\r\nNAME=\"Quarterly report.docx\"\r\nPAGES=12\r\nRESULT=OK\r\n\f";
const std::string kPage = "@PJL USTATUS PAGE\r\n7\r\n\f";

struct Sink {
  uint64_t lines = 0;
  int64_t checksum = 0;  // keeps the lookups from being optimised away
};

void* Allocate(void*, size_t size) { return std::malloc(size ? size : 1); }
void Release(void*, void* memory) { std::free(memory); }

void HandleLine(void* user, int, pjl::Token* tokens, uint32_t count) {
  auto* sink = static_cast<Sink*>(user);
  ++sink->lines;
  sink->checksum += pjl::GetCommand(tokens, count);
  sink->checksum += pjl::GetNumberValue(tokens, count, pjl::kwCODE);
  sink->checksum += pjl::GetKeywordValue(tokens, count, pjl::kwONLINE);
  if (const char* display = pjl::GetStringValue(tokens, count, pjl::kwDISPLAY)) {
    sink->checksum += display[0];
  }
}

struct Figures {
  double parse_seconds;  // per pass over the mix
  double scan_seconds;
};

// Lines in the mix, found with memchr: the baseline.
uint64_t ScanLines(const std::vector<const std::string*>& mix) {
  uint64_t lines = 0;
  for (const std::string* reply : mix) {
    const char* at = reply->data();
    const char* end = at + reply->size();
    while (const void* nl = std::memchr(at, '\n', size_t(end - at))) {
      ++lines;
      at = static_cast<const char*>(nl) + 1;
    }
  }
  return lines;
}

Figures Measure(pjl::Parser* parser, const std::vector<const std::string*>& mix,
                const bench::RaceOptions& options) {
  uint64_t scanned = 0;
  std::vector<bench::Contender> contenders;
  contenders.push_back({"parse", [&] {
                          for (const std::string* reply : mix) {
                            if (!pjl::FeedReplyText(parser, reply->data(), reply->size())) {
                              std::abort();
                            }
                          }
                        }});
  contenders.push_back({"memchr", [&] {
                          scanned += ScanLines(mix);
                          bench::Touch(&scanned);
                        }});
  bench::Race(contenders, options);
  return {contenders[0].median(), contenders[1].median()};
}

}  // namespace

int main() {
  Sink sink;
  pjl::Parser* parser =
      pjl::CreateParser({&Allocate, &Release, &HandleLine}, &sink, pjl::kDefaultTokenCapacity);
  if (parser == nullptr) return 1;

  struct Mix {
    const char* name;
    std::vector<const std::string*> replies;
  };
  const Mix mixes[] = {
      {"polling cycle and unsolicited",
       {&kStatus, &kDstatus, &kConfig, &kCounter, &kMemory, &kPagecount, &kWarnings, &kDevice,
        &kJobStart, &kPage, &kPage, &kJobEnd}},
      {"INFO CONFIG only", {&kConfig}},
      {"USTATUS DEVICE only", {&kDevice}},
  };
  const bench::RaceOptions options;
  std::printf("medians of %d interleaved rounds after %d warm-up runs\n", options.rounds,
              options.warm_up_runs);
  std::printf("baseline: memchr splitting the same reply bytes into lines\n");
  std::printf("%-32s %8s %10s %12s %12s %10s\n", "mix", "bytes", "MB/s", "replies/s",
              "memchr MB/s", "vs memchr");
  for (const Mix& mix : mixes) {
    size_t bytes = 0;
    for (const std::string* reply : mix.replies) bytes += reply->size();
    const Figures f = Measure(parser, mix.replies, options);
    std::printf("%-32s %8zu %10.1f %12.0f %12.1f %10.3f\n", mix.name, bytes,
                bytes / f.parse_seconds / 1e6, mix.replies.size() / f.parse_seconds,
                bytes / f.scan_seconds / 1e6, f.scan_seconds / f.parse_seconds);
  }
  std::printf("(%llu lines, checksum %lld)\n", static_cast<unsigned long long>(sink.lines),
              static_cast<long long>(sink.checksum));
  pjl::DestroyParser(parser);
  return 0;
}
