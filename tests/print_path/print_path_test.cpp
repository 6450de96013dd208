// The print path end to end: a document script recorded through the graphics
// engine stand-in and the recording driver, its EngWritePrinter calls
// delivered into a job of the spooler host, despooled through JPPROC03 and
// JSPOOL03's player to the RENDER03 stand-in (or, for a printer with a
// user-mode spool driver, handed to JSPOOL03 as it arrives).
//
// The document is an input: PRINT_PATH_DOCUMENT in the environment, else
// the script the build chose (see CMakeLists.txt). After every test no
// printer handle of the host is open and no temporary file is left.
#include <windows.h>

#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document_recorder.h"
#include "expected_play.h"
#include "jspool03.h"
#include "journal_check.h"
#include "render03_probe.h"
#include "splhlp03.h"
#include "spooler_host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imfplay::samples::ExpectedPlay;
using imfplay::samples::Records;
using imfplay::samples::ExpectedStreamPlay;
using namespace splhost_test;

const ::testing::Environment* const kTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

std::string DocumentPath() {
  const char* chosen = std::getenv("PRINT_PATH_DOCUMENT");
  return chosen != nullptr && chosen[0] != '\0' ? chosen : PRINT_PATH_DEFAULT_DOCUMENT;
}

const RecordedDocument& Document() {
  static const RecordedDocument document = RecordDocument(DocumentPath());
  return document;
}

std::string Join(const std::vector<uint32_t>& numbers) {
  std::string out;
  for (uint32_t n : numbers) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

// A page order that asks for the last page first.
std::vector<uint32_t> LastPageFirst(uint32_t pages) {
  std::vector<uint32_t> order = {pages};
  for (uint32_t page = 1; page < pages; ++page) order.push_back(page);
  return order;
}

class PrintPath : public SpoolerHostTest {
 protected:
  PrintPath() : SpoolerHostTest(kPrinter, "tintora.prn") {}

  void SetUp() override {
    const RecordedDocument& document = Document();
    ASSERT_TRUE(document.ok) << DocumentPath() << ": " << document.error;
    const journal::ScanResult scan =
        journal::CheckJournal({document.journal.data(), document.journal.size()});
    ASSERT_TRUE(scan.ok()) << journal::Describe(scan.error);
    pages = static_cast<uint32_t>(scan.pages.size());
    ASSERT_GE(pages, 2u) << "the document needs pages to reorder";
    random_access = !scan.records.empty() && (scan.records[0].value & 2) != 0;
    ASSERT_NO_FATAL_FAILURE(SpoolerHostTest::SetUp());
  }

  // The document as a job on `on`, despooled by the host.
  DWORD Print(HANDLE on, const wchar_t* datatype = L"IMF", size_t writes_before_abort = kNoAbort) {
    return SpoolDocument(spooler, on, Document(), datatype, writes_before_abort);
  }

  // A printer whose documents go to JSPOOL03 as a user-mode spool driver.
  HANDLE SpoolDriverPrinter(bool raw_mode) {
    HANDLE added = spooler.AddPrinter(L"tintora UMPD", Wide(port).c_str(), L"JPPROC03", L"IMF");
    EXPECT_NE(added, nullptr);
    EXPECT_EQ(spooler.SetString(added, L"SPLUserModePrinterDriver", L"JSPOOL03.DLL"), 0u);
    if (raw_mode) {
      EXPECT_EQ(spooler.SetDword(added, L"RawMode", 1), 0u);
    }
    return added;
  }

  static constexpr const wchar_t* kPrinter = L"tintora 7110DN";
  uint32_t pages = 0;
  bool random_access = false;
};

TEST_F(PrintPath, PagesComeInDocumentOrderWhenTheRendererAsksForNone) {
  render03::Probe probe;
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  const SPLHOST_JOB_RESULT result = Finish(printer, job);
  EXPECT_EQ(result.Status, static_cast<DWORD>(JOB_STATUS_PRINTED));
  EXPECT_TRUE(result.Printed);
  EXPECT_EQ(result.Bytes, Document().journal.size());
  EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal));
  EXPECT_EQ(probe.Calls("ImfExchangeInfo 12 ").size(), 1u);
  EXPECT_EQ(probe.Calls("ImfExchangeInfo 13 end").size(), pages);
  EXPECT_TRUE(ReadFileBytes(port).empty()) << "a journal is not copied to the port";
}

TEST_F(PrintPath, PagesComeInTheOrderTheRendererAsksFor) {
  const std::vector<uint32_t> order = LastPageFirst(pages);
  render03::Probe probe("order=" + Join(order));
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(Finish(printer, job).Printed);
  EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal, order));
  const std::vector<std::string> blocks = probe.Calls("ImfExchangeInfo 13 block=");
  ASSERT_EQ(blocks.size(), pages);
  EXPECT_NE(blocks[0].find("33:1:4=" + std::to_string(pages) + "}"), std::string::npos)
      << blocks[0];
}

TEST_F(PrintPath, APageBeyondTheDocumentComesOutBlank) {
  const std::vector<uint32_t> order = {1, pages + 1};
  render03::Probe probe("order=" + Join(order) + ";bytes=5,6");
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(Finish(printer, job).Printed);
  EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal, order));
  const std::vector<std::string> blocks = probe.Calls("ImfExchangeInfo 13 block=");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(blocks[1].find("block={0:1:4=3 4:0:4=1 32:0:1=6 33:1:4=" +
                           std::to_string(pages + 1) + "}"),
            std::string::npos)
      << blocks[1];
}

// The reader the print processor would give the player: the job's data
// through ReadPrinter.
struct JobReader {
  IMF_READER reader;
  SpoolerClient* spooler;
  std::wstring name;
};

BOOL WINAPI OpenJob(IMF_READER* reader) {
  auto* job = reinterpret_cast<JobReader*>(reader);
  HANDLE handle = nullptr;
  if (!job->spooler->OpenPrinterW(job->name.data(), &handle, nullptr)) return FALSE;
  reader->hRead = handle;
  reader->hClose = handle;
  return TRUE;
}

TEST_F(PrintPath, CopiesPlayTheWholeDocumentEachTime) {
  // The print processor prints one copy; a player asked for three plays the
  // job three times, from the spool file and from ReadPrinter alike.
  ASSERT_TRUE(spooler.SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  char spool_file[MAX_PATH];
  ASSERT_TRUE(YSP_MakeSpoolFilePath(job, spool_file, MAX_PATH));
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "from the spool file" : "from ReadPrinter");
    // A stream not recorded for random access: every copy record by record.
    const Records once = from_file || random_access
                             ? ExpectedPlay(Document().journal)
                             : ExpectedStreamPlay(Document().journal, GetCurrentProcessId());
    Records thrice;
    for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
    render03::Probe probe;
    JobReader reader = {{}, &spooler, std::wstring(kPrinter) + L", Job " + std::to_wstring(job)};
    reader.reader = {nullptr, "job", &OpenJob, nullptr, spooler.ReadPrinter, nullptr,
                     spooler.ClosePrinter};
    EXPECT_TRUE(ImfPrintJob(printer, from_file ? spool_file : nullptr, &reader.reader, job, 3,
                            nullptr, nullptr));
    EXPECT_EQ(probe.Records(), thrice);
    EXPECT_EQ(probe.Calls("ImfSetFileInfo").size(), 3u);
  }
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_NE(Finish(printer, job).Status & JOB_STATUS_DELETED, 0u);
  ASSERT_TRUE(spooler.SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
}

TEST_F(PrintPath, AJobTheProcessorCanOnlyReadIsPlayedAsWell) {
  spooler.SplHostSetOptions(SPLHOST_LOCK_SPOOL_FILES);
  render03::Probe probe("order=" + Join(LastPageFirst(pages)));
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(Finish(printer, job).Printed);
  if (random_access) {
    // Recorded for random access: copied to a temporary file, played from it.
    EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal, LastPageFirst(pages)));
    const std::vector<std::string> info = probe.Calls("ImfSetFileInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("\\IMF"), std::string::npos) << info[0];
  } else {
    EXPECT_EQ(probe.Records(), ExpectedStreamPlay(Document().journal, GetCurrentProcessId()));
  }
}

TEST_F(PrintPath, DatatypeAndDataDisagree) {
  {
    render03::Probe probe;
    const DWORD job = Print(printer, L"RAW");
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(Finish(printer, job).Printed);
    EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal)) << "a RAW job that is a journal";
  }
  Bytes text(200000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("%!PS-Adobe\n"[i % 11]);
  render03::Probe probe;
  const DWORD job = Spool(spooler, kPrinter, text, L"IMF");
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(Finish(printer, job).Printed);
  EXPECT_TRUE(probe.Trace().empty());
  EXPECT_EQ(ReadFileBytes(port), text) << "an IMF job that is not a journal, copied unchanged";
}

TEST_F(PrintPath, ASpoolDriverCollectsTheDocumentAndPlaysItAtTheEnd) {
  HANDLE umpd = SpoolDriverPrinter(false);
  render03::Probe probe;
  const RecordedDocument& document = Document();
  DOC_INFO_1W info = {const_cast<wchar_t*>(L"Collected"), nullptr, nullptr};
  const DWORD job = spooler.StartDocPrinterW(umpd, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  size_t at = 0;
  for (size_t i = 0; i < document.writes.size(); ++i) {
    if (i == document.writes.size() / 2) {
      EXPECT_EQ(TempFiles("IMF*.tmp").size(), 1u) << "the document goes to a temporary file";
      EXPECT_TRUE(probe.Trace().empty()) << "nothing is played before the end";
    }
    DWORD written = 0;
    ASSERT_TRUE(spooler.WritePrinter(umpd, const_cast<uint8_t*>(&document.journal[at]),
                                     document.writes[i], &written));
    at += document.writes[i];
  }
  EXPECT_TRUE(spooler.EndDocPrinter(umpd));
  EXPECT_EQ(Finish(umpd, job).Status, static_cast<DWORD>(JOB_STATUS_PRINTED));
  EXPECT_EQ(probe.Records(), ExpectedPlay(document.journal));
  spooler.ClosePrinter(umpd);
}

// The spool driver cannot store one write of the document (here the
// devmode record where the document turns to landscape, handed over from
// memory it cannot read, so that writing it to the job file fails). The
// collected journal has a hole: the job fails, nothing of it is played and
// the job file is gone.
TEST_F(PrintPath, ASpoolDriverThatCouldNotStoreAWriteFailsTheJob) {
  const Bytes& journal = Document().journal;
  const journal::ScanResult scan = journal::CheckJournal({journal.data(), journal.size()});
  size_t lost = scan.records.size() / 2;
  bool page_ended = false;
  for (size_t i = 0; i < scan.records.size(); ++i) {
    page_ended = page_ended || scan.records[i].type == journal::IMFR_ENDPAGE;
    if (page_ended && scan.records[i].type == journal::IMFR_DEVMODE) {
      lost = i;
      break;
    }
  }
  const journal::RecordSummary& hole = scan.records[lost];
  void* unreadable = VirtualAlloc(nullptr, hole.size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  ASSERT_NE(unreadable, nullptr);

  HANDLE umpd = SpoolDriverPrinter(false);
  render03::Probe probe;
  DOC_INFO_1W info = {const_cast<wchar_t*>(L"Hole"), nullptr, nullptr};
  const DWORD job = spooler.StartDocPrinterW(umpd, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  // One write per record, as a driver that flushes at every record would.
  for (size_t i = 0; i < scan.records.size(); ++i) {
    const journal::RecordSummary& record = scan.records[i];
    void* from = i == lost ? unreadable : const_cast<uint8_t*>(&journal[record.offset]);
    DWORD written = 0;
    const BOOL ok = spooler.WritePrinter(umpd, from, record.size, &written);
    if (i == lost) {
      EXPECT_FALSE(ok) << "the write that did not reach the job file";
    }
  }
  EXPECT_FALSE(spooler.EndDocPrinter(umpd));
  const SPLHOST_JOB_RESULT result = Finish(umpd, job);
  EXPECT_EQ(result.Status & JOB_STATUS_PRINTED, 0u);
  EXPECT_NE(result.Status & JOB_STATUS_ERROR, 0u);
  EXPECT_FALSE(result.Printed);
  EXPECT_TRUE(probe.Trace().empty()) << "nothing of the job reached the renderer";
  EXPECT_TRUE(TempFiles("IMF*.tmp").empty());
  spooler.ClosePrinter(umpd);
  VirtualFree(unreadable, 0, MEM_RELEASE);
}

TEST_F(PrintPath, InRawModeTheDocumentFlowsStraightIntoTheRenderer) {
  HANDLE umpd = SpoolDriverPrinter(true);
  render03::Probe probe;
  const RecordedDocument& document = Document();
  DOC_INFO_1W info = {const_cast<wchar_t*>(L"Raw mode"), nullptr, nullptr};
  const DWORD job = spooler.StartDocPrinterW(umpd, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  size_t at = 0;
  for (size_t i = 0; i < document.writes.size(); ++i) {
    DWORD written = 0;
    ASSERT_TRUE(spooler.WritePrinter(umpd, const_cast<uint8_t*>(&document.journal[at]),
                                     document.writes[i], &written));
    at += document.writes[i];
    EXPECT_EQ(probe.Output().size(), at) << "the bytes reach the renderer as they arrive";
    EXPECT_TRUE(TempFiles("IMF*.tmp").empty());
  }
  EXPECT_TRUE(spooler.EndDocPrinter(umpd));
  EXPECT_EQ(probe.Output(), document.journal);
  const std::vector<std::string> trace = probe.Trace();
  EXPECT_EQ(trace.front(), "ImfStartDoc job=" + std::to_string(job));
  EXPECT_EQ(trace.back(), "ImfEndDoc");
  EXPECT_EQ(probe.Calls("ImfWritePrinter").size(), document.writes.size());
  spooler.ClosePrinter(umpd);
}

TEST_F(PrintPath, AnAbortedDocumentIsNeitherPlayedNorKept) {
  // Half the document, at least one write of it, then AbortPrinter.
  const size_t half = (Document().writes.size() + 1) / 2;
  HANDLE umpd = SpoolDriverPrinter(false);
  for (HANDLE on : {printer, umpd}) {
    SCOPED_TRACE(on == umpd ? "user-mode spool driver" : "print processor");
    render03::Probe probe;
    const DWORD job = Print(on, L"IMF", half);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(Finish(on, job).Status, static_cast<DWORD>(JOB_STATUS_DELETED));
    EXPECT_TRUE(probe.Trace().empty());
  }
  spooler.ClosePrinter(umpd);
}

// Holds the renderer at one of its writes while the test pauses or cancels
// the job.
class RendererGate {
 public:
  RendererGate() : name_("render-gate-" + std::to_string(GetCurrentProcessId())) {
    reached_ = CreateEventA(nullptr, TRUE, FALSE, (name_ + ".reached").c_str());
    go_ = CreateEventA(nullptr, TRUE, FALSE, (name_ + ".go").c_str());
  }
  ~RendererGate() {
    SetEvent(go_);
    CloseHandle(reached_);
    CloseHandle(go_);
  }
  std::string Settings(int at) const { return "gate=" + name_ + ";gate_at=" + std::to_string(at); }
  bool WaitReached() { return WaitForSingleObject(reached_, 60000) == WAIT_OBJECT_0; }
  void Release() { SetEvent(go_); }

 private:
  std::string name_;
  HANDLE reached_;
  HANDLE go_;
};

TEST_F(PrintPath, APausedJobWaitsBetweenRecordsUntilResumed) {
  RendererGate gate;
  render03::Probe probe(gate.Settings(3));
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(gate.WaitReached());
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_PAUSE));
  gate.Release();
  Sleep(300);
  EXPECT_EQ(probe.Calls("ImfWritePrinter").size(), 3u) << "paused after the record in hand";
  SPLHOST_JOB_RESULT result;
  EXPECT_FALSE(spooler.SplHostWaitForJob(printer, job, 0, &result));
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_RESUME));
  EXPECT_TRUE(Finish(printer, job).Printed);
  EXPECT_EQ(probe.Records(), ExpectedPlay(Document().journal));
}

TEST_F(PrintPath, ACancelledJobStopsAfterTheRecordInHand) {
  RendererGate gate;
  render03::Probe probe(gate.Settings(3));
  const DWORD job = Print(printer);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(gate.WaitReached());
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL));
  gate.Release();
  const SPLHOST_JOB_RESULT result = Finish(printer, job);
  EXPECT_NE(result.Status & JOB_STATUS_DELETED, 0u);
  EXPECT_FALSE(result.Printed);
  EXPECT_EQ(probe.Calls("ImfWritePrinter").size(), 3u);
  EXPECT_EQ(probe.Trace().back(), "ImfEndDoc");
}

// The driver's write is refused in the middle of the second page while the
// document goes straight into a job. The application goes on drawing: from
// the refusal on every call fails, so it abandons the document, and the
// job is neither printed nor played in part.
TEST_F(PrintPath, ADocumentWhoseWriteIsRefusedIsNotPrinted) {
  const std::string script = R"(
enable address=LPT1:
startdoc name="Refused write" job=12
bitmap name=photo format=24 width=1000 height=200 fill=checker cell=1 color=#123456
brush name=ink solid=#222222
startpage
rect dest=100,100,900,300 brush=ink
blit src=photo dest=100,400,1100,600
sendpage
startpage
fail-write n=1
expect-failure
blit src=photo dest=100,400,1100,600
rect dest=100,700,900,900 brush=ink
sendpage
enddoc
)";
  render03::Probe probe;
  const DWORD job = PrintScript(spooler, printer, script, L"IMF");
  ASSERT_NE(job, 0u);
  const SPLHOST_JOB_RESULT result = Finish(printer, job);
  EXPECT_FALSE(result.Printed);
  EXPECT_EQ(result.Status, static_cast<DWORD>(JOB_STATUS_DELETED));
  EXPECT_TRUE(probe.Trace().empty()) << "nothing reached the renderer";
}

}  // namespace
