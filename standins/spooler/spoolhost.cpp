// spoolhost: prints a document script through the whole print path.
//
// The script is played through the graphics engine stand-in and the
// recording driver; the driver's EngWritePrinter calls are delivered, call
// for call, into a job of the spooler host (this process, with its own
// spoolss.dll); the host despools the job through JPPROC03 on a worker
// thread, JPPROC03 plays it through JSPOOL03, and JSPOOL03 hands it to the
// RENDER03 stand-in. A short summary follows, and the output folder keeps
// the journal, the renderer's trace and the records it was handed.
//
// Run with WINEDLLOVERRIDES=spoolss=n (the rig: WINE_RIG_OVERRIDES=spoolss=n).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "document_recorder.h"
#include "expected_play.h"
#include "journal_check.h"
#include "script.h"

namespace {

// Printed to stdout for --help and to stderr for wrong arguments.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: spoolhost [--order N,N,...] [--devmode FILE] SCRIPT OUTPUT-FOLDER\n"
               "Prints the document script through the driver, the spooler host, JPPROC03\n"
               "and JSPOOL03 to the RENDER03 stand-in, which answers the page order given\n"
               "(none: document order). --devmode FILE: the document is recorded with the\n"
               "devmode in FILE (as devroad writes it) instead of the devmode builder's.\n"
               "Leaves in OUTPUT-FOLDER:\n"
               "  journal.imf         the journal the driver spooled\n"
               "  render-trace.txt    every call the renderer got, one per line\n"
               "  render-output.imf   the records the renderer was handed, in play order\n"
               "Exits 1 when the job fails or the renderer did not get what it should.\n");
}

// Falls back to the path as given when GetFullPathNameA fails or the full path would not fit in
// MAX_PATH.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return n != 0 && n < MAX_PATH ? full : path;
}

// Each comma-separated field goes through strtoul. For example, "3,1,2" gives 3 1 2, "3,,2" gives
// 3 0 2 (an empty or non-numeric field reads as 0), "3," gives just 3, and "" gives an empty list.
std::vector<uint32_t> Numbers(const std::string& list) {
  std::vector<uint32_t> out;
  for (size_t at = 0; at < list.size();) {
    out.push_back(static_cast<uint32_t>(std::strtoul(list.c_str() + at, nullptr, 10)));
    const size_t comma = list.find(',', at);
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  return out;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A missing file gives an empty vector, because the failed stream's iterator starts at its end.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A missing file gives no lines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  std::string order_text;
  const char* devmode_path = nullptr;
  std::vector<std::string> paths;
  // "--help" anywhere exits 0 at once. An option with no value after it is taken as a path, so the
  // count check below rejects it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc) {
      order_text = argv[++i];
    } else if (std::strcmp(argv[i], "--devmode") == 0 && i + 1 < argc) {
      devmode_path = argv[++i];
    } else {
      paths.push_back(argv[i]);
    }
  }
  // Exactly a script and a folder are required, and exit code 2 marks a usage error. Every other
  // failure exits with 1.
  if (paths.size() != 2) {
    Usage(stderr);
    return 2;
  }
  const std::string script = paths[0];
  const std::string shown = paths[1];  // the folder as the user named it, for the summary
  // Made absolute because the host and the renderer read the paths built from it from the
  // environment, independent of how the user wrote it.
  const std::string folder = FullPath(paths[1]);
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string journal_path = folder + "\\journal.imf";
  const std::string trace_path = folder + "\\render-trace.txt";
  const std::string output_path = folder + "\\render-output.imf";
  const std::string port_path = folder + "\\port.prn";
  // Earlier outputs are removed, so a renderer that writes nothing this time leaves nothing stale
  // to be read below. The journal needs no deletion because WriteAll truncates it.
  for (const std::string& old : {trace_path, output_path, port_path}) DeleteFileA(old.c_str());

  // The host keeps its spool folder in the output folder; the renderer
  // writes its trace and output there.
  SetEnvironmentVariableA("SPLHOST_ROOT", (folder + "\\spool").c_str());
  // The renderer's configuration, e.g.
  // "trace=F\render-trace.txt;output=F\render-output.imf;order=3,1,2". The order part is left out
  // when no --order was given.
  std::string render = "trace=" + trace_path + ";output=" + output_path;
  if (!order_text.empty()) render += ";order=" + order_text;
  SetEnvironmentVariableA("RENDER03_CONFIG", render.c_str());

  // Both variables are set before the first spooler call, because the host reads SPLHOST_ROOT when
  // its state is first built. Load fails unless every listed export is present.
  SpoolerClient spooler;
  if (!spooler.Load()) {
    std::fprintf(stderr, "spoolhost: the spooler host's spoolss.dll did not load "
                         "(run with WINEDLLOVERRIDES=spoolss=n)\n");
    return 1;
  }
  std::vector<uint8_t> devmode;
  if (devmode_path != nullptr) {
    std::string error;
    devmode = ddiplay::ReadDevmodeFile(devmode_path, &error);
    if (devmode.empty()) {
      std::fprintf(stderr, "spoolhost: devmode %s: %s\n", devmode_path, error.c_str());
      return 1;
    }
  }
  // With no --devmode the vector stays empty.
  const RecordedDocument document = RecordDocument(script, std::move(devmode));
  if (!document.ok) {
    std::fprintf(stderr, "spoolhost: %s: %s\n", script.c_str(), document.error.c_str());
    return 1;
  }
  WriteAll(journal_path, document.journal);
  // Used only for the document's page count in the summary.
  const journal::ScanResult scan =
      journal::CheckJournal({document.journal.data(), document.journal.size()});

  const wchar_t* printer_name = L"tintora 7110DN";
  const std::wstring port(port_path.begin(), port_path.end());
  // The processor is registered before the printer that names it. The return value is not checked
  // here.
  spooler.AddPrintProcessorW(nullptr, nullptr, const_cast<wchar_t*>(L"JPPROC03.DLL"),
                             const_cast<wchar_t*>(L"JPPROC03"));
  // The printer's port is port.prn in the output folder, and its datatype matches the one the
  // document is spooled with.
  HANDLE printer = spooler.AddPrinter(printer_name, port.c_str(), L"JPPROC03", L"IMF");
  if (printer == nullptr) {
    std::fprintf(stderr, "spoolhost: AddPrinter failed (%lu)\n", GetLastError());
    return 1;
  }

  // Timing starts just before spooling, so the reported time covers spooling, despooling and the
  // wait.
  const auto start = std::chrono::steady_clock::now();
  const DWORD job = SpoolDocument(spooler, printer, document, L"IMF");
  SPLHOST_JOB_RESULT result = {};
  // A job id of 0 means spooling failed, and the short-circuit then skips the wait. The wait is
  // bounded at 120000 ms, i.e. two minutes. `result` starts zeroed, so Printed reads FALSE when it
  // is never filled.
  const bool ended = job != 0 && spooler.SplHostWaitForJob(printer, job, 120000, &result);
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  spooler.ClosePrinter(printer);

  // What the renderer got.
  const std::vector<uint8_t> output = ReadAll(output_path);
  std::vector<std::vector<uint8_t>> records;
  uint32_t pages = 0;
  // Walks the renderer's output record by record, reading each record's size and type from its
  // header. The loop runs only while a whole header remains. `at` never passes the end, because it
  // advances by a size already checked against the rest of the output.
  for (size_t at = 0; output.size() - at >= journal::kRecordHeaderSize;) {
    uint32_t size, type;
    std::memcpy(&size, &output[at + journal::kRecSize], 4);
    std::memcpy(&type, &output[at + journal::kRecType], 4);
    // A size below the header size stops the walk; a size of 0 would otherwise never advance `at`.
    // A size running past the end also stops it, so trailing partial data is ignored.
    if (size < journal::kRecordHeaderSize || size > output.size() - at) break;
    records.emplace_back(output.begin() + at, output.begin() + at + size);
    // Counts the pages the renderer actually received. The "document" line instead reports the
    // journal's page count, so the two can be compared.
    pages += type == journal::IMFR_STARTPAGE;
    at += size;
  }
  std::string page_order;
  for (const std::string& line : Lines(trace_path)) {
    const size_t tag = line.find(" 33:1:4=");
    // Only trace lines that start with that prefix and carry the tag count. The decimal right
    // after the 8-character tag is taken as a page number, in trace order. For example, three such
    // lines giving 2, 1 and 3 produce "2 1 3".
    if (line.rfind("ImfExchangeInfo 13 block=", 0) != 0 || tag == std::string::npos) continue;
    const uint32_t page = static_cast<uint32_t>(std::strtoul(line.c_str() + tag + 8, nullptr, 10));
    page_order += (page_order.empty() ? "" : " ") + std::to_string(page);
  }
  // The records received are compared whole with the expected play of the journal for the
  // requested order. With no --order the list is empty, matching a renderer configured without an
  // order.
  const bool as_expected =
      records == imfplay::samples::ExpectedPlay(document.journal, Numbers(order_text));

  std::printf("document    %s (%zu pages)\n", script.c_str(), scan.pages.size());
  std::printf("journal     %s/journal.imf: %zu bytes in %zu EngWritePrinter calls\n", shown.c_str(),
              document.journal.size(), document.writes.size());
  std::printf("job %-7lu \"tintora 7110DN\", datatype IMF: spooler host -> JPPROC03 -> JSPOOL03 "
              "-> RENDER03\n",
              static_cast<unsigned long>(job));
  // "printed" requires both that the wait succeeded and that the host reported the job printed.
  std::printf("result      %s\n", ended && result.Printed ? "printed" : "FAILED");
  std::printf("pages       %u\n", pages);
  std::printf("records     %zu (%zu bytes) handed to the renderer\n", records.size(), output.size());
  std::printf("page order  %s\n", page_order.empty() ? "(none)" : page_order.c_str());
  std::printf("time        %.1f ms from StartDocPrinter to the end of the job\n", milliseconds);
  std::printf("renderer    %s/render-trace.txt, %s/render-output.imf\n", shown.c_str(),
              shown.c_str());
  std::printf("check       %s\n", as_expected ? "the renderer got every record of the document, "
                                                "page by page, in that order"
                                              : "MISMATCH: the renderer's records differ");
  // Exits 1 if the wait failed, if the job was not printed, or if the records differ from the
  // expected play.
  return ended && result.Printed && as_expected ? 0 : 1;
}
