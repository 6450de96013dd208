// JPPROC03.DLL: its exports on their own, and jobs despooled through it by
// the spooler host, with journals and printer-ready data in both datatypes.
#include "jpproc03.h"

#include <windows.h>

#include <winspool.h>
#include <winsplp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "expected_play.h"
#include "journal_reader.h"
#include "render03_probe.h"
#include "sample_journal.h"
#include "spooler_host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace splhost_test;

// Registered during static initialization, so gtest sets this environment up before any test runs;
// the pointer is kept only so that the call is made.
const ::testing::Environment* const kTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// ---------------------------------------------------------------------------
// The exports on their own

TEST(Exports, DatatypesAreRawAndImf) {
  BYTE buffer[64] = {};
  // returned starts at 7 so that the failing call below is seen to reset it to 0.
  DWORD needed = 0, returned = 7;
  // 32 bytes are needed: two 8-byte entries in bytes 0–15, then "IMF" at 16–23 and "RAW" at 24–31,
  // each four wide characters with the terminator. Passing 31 is one byte short.
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, buffer, 31, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 32u);
  EXPECT_EQ(returned, 0u);
  // A null buffer fails even though cbBuf claims 64 bytes.
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, nullptr, 64, &needed, &returned));

  ASSERT_TRUE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, buffer, 32, &needed, &returned));
  ASSERT_EQ(returned, 2u);
  const auto* info = reinterpret_cast<const DATATYPES_INFO_1W*>(buffer);
  EXPECT_STREQ(info[0].pName, L"RAW");
  EXPECT_STREQ(info[1].pName, L"IMF");
  // The names are packed from the end of the buffer.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(info[0].pName), buffer + 24);
  // Names are placed downward from the end in entry order: RAW, the first entry, takes the last 8
  // bytes.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(info[1].pName), buffer + 16);
}

TEST(Exports, Capabilities) {
  struct Case {
    const wchar_t* datatype;
    bool buffer;
    DWORD size;
    DWORD result;
    DWORD level;  // dwLevel afterwards
  };
  // "imf" in lower case succeeds, so the datatype match ignores case; 15 bytes is one short of the
  // 16-byte structure. A level of 0xAA means the structure was left untouched.
  const Case cases[] = {
      {L"RAW", true, 16, ERROR_SUCCESS, 1},   {L"imf", true, 64, ERROR_SUCCESS, 1},
      {L"EMF", true, 16, ERROR_INVALID_DATATYPE, 1}, {L"RAW", true, 15, ERROR_MORE_DATA, 0xAA},
      {L"RAW", false, 16, ERROR_INVALID_PARAMETER, 0xAA},
      {nullptr, true, 16, ERROR_INVALID_PARAMETER, 0xAA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datatype != nullptr ? c.datatype : L"(none)");
    PRINTPROCESSOR_CAPS_1 caps;
    // Filling with 0xAA shows which fields the call writes and which it leaves alone.
    std::memset(&caps, 0xAA, sizeof caps);
    DWORD needed = 0;
    EXPECT_EQ(GetPrintProcessorCapabilities(
                  reinterpret_cast<LPTSTR>(const_cast<wchar_t*>(c.datatype)), 0,
                  c.buffer ? reinterpret_cast<BYTE*>(&caps) : nullptr, c.size, &needed),
              c.result);
    // The needed size is reported as 16 in every case, including the failures.
    EXPECT_EQ(needed, 16u);
    // Only the low byte is compared: an untouched dwLevel is 0xAAAAAAAA, and the case table lists
    // it as 0xAA.
    EXPECT_EQ(caps.dwLevel & 0xFF, c.level & 0xFF);
    EXPECT_EQ(caps.dwPageOrderFlags, 0xAAAAAAAAu) << "left as the caller passed it";
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(caps.dwNupOptions, 1u);
      // 0xFFFFFFFF is what the processor reports for the number of copies.
      EXPECT_EQ(caps.dwNumberOfCopies, 0xFFFFFFFFu);
    }
  }
}

TEST(Exports, HandlesAreChecked) {
  EXPECT_TRUE(ControlPrintProcessor(nullptr, JOB_CONTROL_CANCEL)) << "nothing to cancel";
  // Readable memory that did not come from OpenPrintProcessor. Rejecting it means the check looks
  // at the handle's contents, not only at null.
  uint32_t not_a_processor[32] = {0x12345678};
  // Pause, print and close must all fail on both handles.
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(not_a_processor)}) {
    SetLastError(0);
    EXPECT_FALSE(ControlPrintProcessor(handle, JOB_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(PrintDocumentOnPrintProcessor(handle, const_cast<wchar_t*>(L"P, Job 1")));
    EXPECT_FALSE(ClosePrintProcessor(handle));
  }
  // Unlike a null handle, which has nothing to cancel, a cancel on a handle that is not a
  // processor fails.
  EXPECT_TRUE(ControlPrintProcessor(not_a_processor, JOB_CONTROL_CANCEL) == FALSE);
  EXPECT_TRUE(InstallPrintProcessor(nullptr));

  JPPROC_FUNCTIONS table = {};
  EXPECT_FALSE(InitializePrintProcessor(nullptr));
  ASSERT_TRUE(InitializePrintProcessor(&table));
  EXPECT_TRUE(table.pfnEnumDatatypes && table.pfnOpen && table.pfnPrintForwardedJob &&
              table.pfnClose && table.pfnControl);
  DWORD needed = 0, returned = 0;
  BYTE buffer[32];
  // This table entry takes no server or environment arguments; 32 bytes hold both entries.
  EXPECT_TRUE(table.pfnEnumDatatypes(1, buffer, sizeof buffer, &needed, &returned));
  EXPECT_EQ(returned, 2u);
}

// ---------------------------------------------------------------------------
// Jobs through the spooler host

class Despool : public SpoolerHostTest {
 protected:
  // Every Despool test prints on printer "P", whose output goes to the file port.prn.
  Despool() : SpoolerHostTest(L"P", "port.prn") {}
  // The job on "P", printed.
  SPLHOST_JOB_RESULT Finish(DWORD job) {
    // Waits up to 30 seconds; a job that ends without printing fails the test with its status and
    // error.
    const SPLHOST_JOB_RESULT result = SpoolerHostTest::Finish(printer, job, 30000);
    EXPECT_TRUE(result.Printed) << "job " << job << ": status 0x" << std::hex << result.Status
                                << ", error " << std::dec << result.LastError;
    return result;
  }
};

Bytes PrinterReady(size_t size) {
  Bytes data(size);
  const char head[] = "%!PS-Adobe-3.0\n";
  // The bytes follow a position pattern, e.g. data[600] = (600·131 + 600>>9) mod 256 = (78600 + 1)
  // mod 256 = 9. The PostScript header then overwrites the start, truncated when size is under 15.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  std::memcpy(data.data(), head, std::min(size, sizeof head - 1));
  return data;
}

// A journal read through the file is played page by page; one read as a
// stream record by record.
std::vector<Bytes> RecordsOf(const Bytes& journal, bool stream = false) {
  // The stream expectation is given the current process id; the file expectation needs no extra
  // input.
  return stream ? imfplay::samples::ExpectedStreamPlay(journal, GetCurrentProcessId())
                : imfplay::samples::ExpectedPlay(journal);
}

TEST_F(Despool, TheDataDecideWhetherAJobIsPlayedOrCopied) {
  imfplay::samples::SampleDocument random;
  random.random_access = true;
  const Bytes journal = imfplay::samples::BuildJournal({});
  const Bytes random_journal = imfplay::samples::BuildJournal(random);
  const Bytes raw = PrinterReady(150000);
  struct Case {
    const char* name;
    const wchar_t* datatype;
    const Bytes* data;
    bool journal;
    bool random_access;  // played through a copy when it can only be read as a stream
  };
  const Case cases[] = {
      {"RAW job that is a journal", L"RAW", &journal, true, false},
      {"IMF job that is a journal recorded for random access", L"IMF", &random_journal, true, true},
      {"IMF job that is not a journal", L"IMF", &raw, false, false},
      {"RAW job of printer-ready data", L"RAW", &raw, false, false},
      {"IMF job of three bytes", L"IMF", nullptr, false, false},
  };
  // Three bytes are too short to be a journal, so the job must be copied to the port unchanged.
  const Bytes three = {'Y', 'I', 'M'};
  // From the spool file, and from ReadPrinter alone when the spool file
  // cannot be opened.
  for (DWORD options : {DWORD{0}, DWORD{SPLHOST_LOCK_SPOOL_FILES}}) {
    // With SPLHOST_LOCK_SPOOL_FILES, the processor can read the job only through ReadPrinter.
    spooler.SplHostSetOptions(options);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (options != 0 ? ", spool file locked" : ""));
      const Bytes& data = c.data != nullptr ? *c.data : three;
      // Deleting the port file first makes each case's output start empty.
      DeleteFileA(port.c_str());
      // A fresh probe per case records only this job's rendering.
      render03::Probe probe;
      const DWORD job = Spool(spooler, L"P", data, c.datatype);
      ASSERT_NE(job, 0u);
      const SPLHOST_JOB_RESULT result = Finish(job);
      EXPECT_EQ(result.Status & JOB_STATUS_PRINTED, static_cast<DWORD>(JOB_STATUS_PRINTED));
      if (c.journal) {
        // A journal is read as a stream only when the spool file is locked and it was not recorded
        // for random access; a random-access journal is read page by page through a copy.
        const bool stream = options != 0 && !c.random_access;
        EXPECT_EQ(probe.Records(), RecordsOf(data, stream));
        // A played journal sends nothing to the port itself.
        EXPECT_TRUE(ReadFileBytes(port).empty());
      } else {
        EXPECT_TRUE(probe.Trace().empty());
        EXPECT_EQ(ReadFileBytes(port), data) << "copied unchanged, first bytes included";
      }
    }
  }
}

// Holds the despool thread at the first write to the port, so that the
// test can pause or cancel the job at a known point.
struct PortGate {
  // Manual-reset events: once set, they stay set for every later wait.
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> bytes{0};
  std::atomic<int> writes{0};
  ~PortGate() {
    CloseHandle(reached);
    CloseHandle(go);
  }
  // Runs on the despool thread. Only the first port write blocks, for at most 30 seconds, until
  // the test sets go.
  static VOID WINAPI Observe(LPVOID context, DWORD event, DWORD, DWORD count) {
    auto* gate = static_cast<PortGate*>(context);
    if (event != SPLHOST_EVENT_PORT_WRITE) return;
    // The byte count is added before blocking, so the first write's size is already counted when
    // reached is signalled.
    gate->bytes += count;
    if (++gate->writes == 1) {
      SetEvent(gate->reached);
      WaitForSingleObject(gate->go, 30000);
    }
  }
};

TEST_F(Despool, APausedRawCopyWaitsAfterTheChunkInHandUntilResumed) {
  const Bytes raw = PrinterReady(300000);
  PortGate gate;
  spooler.SplHostSetObserver(&PortGate::Observe, &gate);
  const DWORD job = Spool(spooler, L"P", raw, L"RAW");
  ASSERT_NE(job, 0u);
  // Once reached is set, the despool thread is held inside its first port write.
  ASSERT_EQ(WaitForSingleObject(gate.reached, 30000), WAIT_OBJECT_0);
  // The pause is issued while the write is held, so the copy reaches its pause check at a known
  // point.
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_PAUSE));
  SetEvent(gate.go);
  // Gives the released thread time to stop at the pause before the byte count is read.
  Sleep(300);
  EXPECT_EQ(gate.bytes.load(), 4u) << "only the four bytes looked at went out";
  SPLHOST_JOB_RESULT result;
  // A timeout of 0 returns at once: the job has not finished while it is paused.
  EXPECT_FALSE(spooler.SplHostWaitForJob(printer, job, 0, &result)) << "still paused";
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_RESUME));
  Finish(job);
  // After the resume the whole 300000 bytes arrive, the first four included, in order.
  EXPECT_EQ(ReadFileBytes(port), raw);
}

TEST_F(Despool, ACancelWhilePausedStopsTheCopy) {
  const Bytes raw = PrinterReady(300000);
  PortGate gate;
  spooler.SplHostSetObserver(&PortGate::Observe, &gate);
  const DWORD job = Spool(spooler, L"P", raw, L"RAW");
  ASSERT_NE(job, 0u);
  ASSERT_EQ(WaitForSingleObject(gate.reached, 30000), WAIT_OBJECT_0);
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_PAUSE));
  SetEvent(gate.go);
  // Lets the released thread reach its paused state before the cancel arrives.
  Sleep(100);
  ASSERT_TRUE(spooler.SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL));
  const SPLHOST_JOB_RESULT result = Finish(job);
  EXPECT_NE(result.Status & JOB_STATUS_DELETED, 0u);
  // Only the four bytes written before the pause reach the port file.
  EXPECT_EQ(ReadFileBytes(port).size(), 4u) << "nothing after the cancel";
}

// ---------------------------------------------------------------------------
// Forwarding a job to another printer

TEST_F(Despool, AJournalIsPassedOnUnchangedToAPrinterThatPlaysIt) {
  const std::string other_port = TempDirectory() + "other.prn";
  // "From" is a network printer whose NetIMF value (set below) names jpproc03, the processor a
  // journal may be passed to unchanged.
  HANDLE from = spooler.AddPrinter(L"From", Wide(TempDirectory() + "from.prn").c_str(),
                                   L"JPPROC03", L"IMF", PRINTER_ATTRIBUTE_NETWORK);
  HANDLE to = spooler.AddPrinter(L"To", Wide(other_port).c_str(), L"JPPROC03", L"IMF");
  ASSERT_TRUE(from != nullptr && to != nullptr);
  ASSERT_EQ(spooler.SetString(from, L"NetIMF", L"jpproc03"), static_cast<DWORD>(ERROR_SUCCESS));
  // Jobs on "From" stay spooled: the queue component forwards them.
  ASSERT_TRUE(spooler.SetPrinterW(from, 0, nullptr, PRINTER_CONTROL_PAUSE));
  const Bytes journal = imfplay::samples::BuildJournal({});
  const DWORD job = Spool(spooler, L"From", journal, L"IMF");
  ASSERT_NE(job, 0u);

  render03::Probe probe;
  JPPROC_FUNCTIONS table;
  ASSERT_TRUE(InitializePrintProcessor(&table));
  HANDLE processor = table.pfnOpen(const_cast<wchar_t*>(L"From"));
  ASSERT_NE(processor, nullptr);
  // No spool file is given, so the processor must read the job from "From" itself.
  const JPPROC_FORWARD_JOB forward = {L"IMF", L"Forwarded", L"To", job, nullptr};
  EXPECT_TRUE(table.pfnPrintForwardedJob(processor, &forward));
  EXPECT_TRUE(table.pfnClose(processor));

  // The new job on "To" is the journal, and its print processor plays it.
  SPLHOST_JOB_RESULT result = {};
  // The forwarded job is expected to take the next job id, on "To".
  ASSERT_TRUE(spooler.SplHostWaitForJob(to, job + 1, 30000, &result));
  EXPECT_TRUE(result.Printed);
  // A byte count equal to the journal's size means it was passed on without change.
  EXPECT_EQ(result.Bytes, journal.size());
  EXPECT_EQ(probe.Records(), RecordsOf(journal));

  // The original job stays on the paused "From" queue, so it is cancelled before the printers are
  // closed.
  ASSERT_TRUE(spooler.SetJobW(from, job, 0, nullptr, JOB_CONTROL_CANCEL));
  spooler.ClosePrinter(from);
  spooler.ClosePrinter(to);
  DeleteFileA(other_port.c_str());
  DeleteFileA((TempDirectory() + "from.prn").c_str());
}

}  // namespace
