// JSPOOL03.DLL through its exports: the player's ways of reading a job, the
// error slot, the renderer binding, and the spool driver's built-in sink.
#include "jspool03.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "byteorder.h"
#include "expected_play.h"
#include "journal_check.h"
#include "render03_probe.h"
#include "sample_journal.h"
#include "taglib03.h"
#include "spooler_host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Registering at static initialization makes gtest set up the private temp environment before the
// first test and tear it down after the last.
const ::testing::Environment* const kTemp =
    ::testing::AddGlobalTestEnvironment(new splhost_test::PrivateTemp);

using splhost_test::TempDirectory;

// The player's temporary files ("IMF*.tmp") in the temp directory.
std::set<std::string> PlayerTempFiles() { return splhost_test::TempFiles("IMF*.tmp"); }

// Any file or directory that has attributes counts as existing.
bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A job file in the temp directory, deleted with the object.
class JobFile {
 public:
  explicit JobFile(const Bytes& content) {
    char name[MAX_PATH];
    // GetTempFileNameA creates the uniquely named empty file, which CREATE_ALWAYS then reopens and
    // overwrites with the content in one write.
    GetTempFileNameA(TempDirectory().c_str(), "JOB", 0, name);
    path_ = name;
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Deleting fails while anyone still holds the file open.
  ~JobFile() { EXPECT_TRUE(DeleteFileA(path_.c_str())) << "the job file is still open"; }
  // The pointer stays valid for the object's lifetime since path_ is never changed after
  // construction.
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

using imfplay::samples::ExpectedPlay;

// ---------------------------------------------------------------------------
// A play operations table that records what it is asked.

struct Recorder {
  std::vector<std::string> calls;
  std::vector<Bytes> records;
  std::vector<HANDLE> write_handles;
  std::string file_name;  // last name ImfSetFileInfo was given
  bool no_handle = false;
  std::vector<uint32_t> order;
  bool order_in_words = false;  // answer the page order in 16-bit units
  // With N at 0 or above, checks 1 to N answer continue and every later check answers stop; -1
  // keeps answering continue.
  long cancel_after = -1;  // the cancel check says stop after this many calls
  long cancel_checks = 0;
  // Only its address matters: RecordStartDoc returns it and the other callbacks compare handles
  // against it.
  int document = 0;  // its address is the document handle
};
// The callbacks are plain WINAPI functions without a context argument, so they reach the fixture's
// recorder through this pointer, set in SetUp and cleared in TearDown.
Recorder* g_recorder = nullptr;

HANDLE WINAPI RecordStartDoc(HANDLE, DWORD job) {
  g_recorder->calls.push_back("start " + std::to_string(job));
  // no_handle makes the start report no document handle.
  return g_recorder->no_handle ? nullptr : &g_recorder->document;
}
BOOL WINAPI RecordEndDoc(HANDLE handle) {
  // A handle other than the document's is logged as "end ?" so that the call-list comparison
  // catches it.
  g_recorder->calls.push_back(handle == &g_recorder->document ? "end" : "end ?");
  return TRUE;
}
BOOL WINAPI RecordWrite(HANDLE handle, LPVOID bytes, DWORD size, LPDWORD written) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  g_recorder->records.emplace_back(p, p + size);
  g_recorder->write_handles.push_back(handle);
  *written = size;
  return TRUE;
}
BOOL WINAPI RecordSetFileInfo(HANDLE, LPCSTR name, DWORD, LPCVOID view) {
  g_recorder->file_name = name != nullptr ? name : "";
  // Logged as "set" plus "name" or "-" plus "mapped" or "none", e.g. "set name mapped" for a
  // mapped job file.
  g_recorder->calls.push_back(std::string("set ") + (name != nullptr ? "name" : "-") +
                              (view != nullptr ? " mapped" : " none"));
  return TRUE;
}
BOOL WINAPI RecordExchange(HANDLE, DWORD code, HANDLE block, HANDLE reply) {
  // Code 13 with a null block logs as "x13 end"; with a block it logs as "x13".
  g_recorder->calls.push_back("x" + std::to_string(code) + (block == nullptr ? " end" : ""));
  // A page order in 2-byte elements; the test that sets order_in_words expects the play to fail
  // with ERROR_INVALID_DATA.
  if (code == IMF_EXCHANGE_DOCUMENT && g_recorder->order_in_words) {
    const uint16_t words[] = {3, 1, 0};
    YTagAddElement(static_cast<HYTAG>(reply), IMF_TAG_PAGE_ORDER, YTAG_UINT, 2, words,
                   sizeof words);
  } else if (code == IMF_EXCHANGE_DOCUMENT && !g_recorder->order.empty()) {
    // Order {3, 1} gives 12 bytes: 3, 1 and a trailing zero element, as the 16-bit reply also ends
    // in 0.
    Bytes words(4 * g_recorder->order.size() + 4, 0);
    for (size_t i = 0; i < g_recorder->order.size(); ++i) {
      bytes::Store32(&words[4 * i], g_recorder->order[i]);
    }
    YTagAddElement(static_cast<HYTAG>(reply), IMF_TAG_PAGE_ORDER, YTAG_UINT, 4, words.data(),
                   static_cast<uint32_t>(words.size()));
  }
  return TRUE;
}
BOOL WINAPI RecordCancel(LPVOID) {
  ++g_recorder->cancel_checks;
  // With cancel_after 4, checks 1 to 4 return FALSE and the fifth returns TRUE.
  return g_recorder->cancel_after >= 0 && g_recorder->cancel_checks > g_recorder->cancel_after;
}

class PlayJob : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &recorder;
    // The IMF*.tmp files present before the test, compared again in TearDown.
    before = PlayerTempFiles();
  }
  void TearDown() override {
    EXPECT_EQ(PlayerTempFiles(), before) << "the player left a temporary file";
    g_recorder = nullptr;
  }
  // Built from the recording callbacks; the slots given nullptr are not supplied.
  const IMF_PLAYOPS ops = {&RecordStartDoc,    &RecordEndDoc,   &RecordWrite, nullptr,
                           &RecordSetFileInfo, &RecordExchange, &RecordCancel, nullptr};
  Recorder recorder;
  std::set<std::string> before;
};

TEST_F(PlayJob, MappedJobFilesPlayEachCopyAfterTellingTheRenderer) {
  const Bytes journal = imfplay::samples::BuildJournal({});
  JobFile file(journal);
  ASSERT_TRUE(ImfPlayJob(&ops, nullptr, 5, file.path(), nullptr, 3));

  const std::vector<std::string> one_copy = {"set name mapped", "x12", "x13", "x13 end", "x13",
                                             "x13 end", "x13", "x13 end"};
  std::vector<std::string> expected = {"start 5"};
  // One start, three copies of eight calls each, and one end: 26 entries in all.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one_copy.begin(), one_copy.end());
  expected.push_back("end");
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_EQ(recorder.file_name, file.path());

  std::vector<Bytes> three;
  for (int i = 0; i < 3; ++i) {
    for (const Bytes& record : ExpectedPlay(journal)) three.push_back(record);
  }
  EXPECT_EQ(recorder.records, three) << "records handed over whole and unchanged";
  // Each write goes to the document handle that RecordStartDoc returned.
  for (HANDLE handle : recorder.write_handles) EXPECT_EQ(handle, &recorder.document);
}

TEST_F(PlayJob, WithoutADocumentHandleThePrinterHandleIsUsed) {
  recorder.no_handle = true;
  JobFile file(imfplay::samples::BuildJournal({}));
  // An arbitrary value, never dereferenced, only compared against the write handles.
  const HANDLE printer = reinterpret_cast<HANDLE>(0x4321);
  ASSERT_TRUE(ImfPlayJob(&ops, printer, 1, file.path(), nullptr, 1));
  for (HANDLE handle : recorder.write_handles) EXPECT_EQ(handle, printer);
  EXPECT_EQ(recorder.calls.back(), "x13 end") << "no ImfEndDoc without a document handle";
}

TEST_F(PlayJob, DataWithoutTheSignatureAreReportedAsAnotherDatatype) {
  const JobFile journal(imfplay::samples::BuildJournal({}));
  // Three inputs without the journal signature, the last one an empty file.
  for (const Bytes& data : {Bytes{'%', '!', 'P', 'S', '-', 'A'}, Bytes{'Y', 'I', 'M'}, Bytes{}}) {
    JobFile file(data);
    // Assigning a fresh Recorder keeps g_recorder valid, because it points at this same member.
    recorder = Recorder();
    EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 1, file.path(), nullptr, 1));
    EXPECT_EQ(ImfGetLastError(), ERROR_DATATYPE_MISMATCH);
    EXPECT_TRUE(recorder.records.empty());
    // Start and end are still called for a job that yields no records.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start 1", "end"}));

    // The slot belongs to this thread, and the next play starts it afresh.
    DWORD other = 1;
    // Read on a new thread, the slot is 0, so the mismatch set on this thread is not shared.
    std::thread([&] { other = ImfGetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    // A successful play clears this thread's slot again.
    EXPECT_TRUE(ImfPlayJob(&ops, nullptr, 1, journal.path(), nullptr, 1));
    EXPECT_EQ(ImfGetLastError(), 0u);
  }
  // A job that cannot be opened at all is no datatype question.
  EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 1, "C:\\no such folder\\job.imf", nullptr, 1));
  // The previous successful play left the slot at 0, so this shows that an open failure leaves it
  // untouched.
  EXPECT_EQ(ImfGetLastError(), 0u);
}

TEST_F(PlayJob, AReplyThePlayerCannotFollowFailsThePlay) {
  recorder.order_in_words = true;
  JobFile file(imfplay::samples::BuildJournal({}));
  // Cleared first so that ERROR_INVALID_DATA can only come from this play.
  SetLastError(0);
  EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 4, file.path(), nullptr, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(recorder.records.empty());
  // The play stops after the first document exchange: no records, no second copy, but the end is
  // still called.
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"start 4", "set name mapped", "x12", "end"}));
}

// ---------------------------------------------------------------------------
// Jobs read through the caller's callbacks

struct MemoryReader {
  IMF_READER reader = {};
  const Bytes* data = nullptr;
  size_t at = 0;
  int opens = 0;
  int closes = 0;
};

BOOL WINAPI MemoryOpen(IMF_READER* reader) {
  // pContext leads back to the MemoryReader; open rewinds the stream and hands the reader itself
  // out as the read and close handle.
  auto* memory = static_cast<MemoryReader*>(reader->pContext);
  ++memory->opens;
  memory->at = 0;
  reader->hRead = memory;
  reader->hClose = memory;
  return TRUE;
}
// Hands out at most 1000 bytes per call.
BOOL WINAPI MemoryRead(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got) {
  auto* memory = static_cast<MemoryReader*>(handle);
  // With a 2500-byte journal and 4096-byte requests, the calls return 1000, 1000, 500 and then 0,
  // which marks the end.
  const size_t n = std::min<size_t>({size, 1000, memory->data->size() - memory->at});
  std::memcpy(buffer, memory->data->data() + memory->at, n);
  memory->at += n;
  *got = static_cast<DWORD>(n);
  return TRUE;
}
BOOL WINAPI MemoryClose(HANDLE handle) {
  ++static_cast<MemoryReader*>(handle)->closes;
  return TRUE;
}

MemoryReader ReaderOver(const Bytes& data) {
  MemoryReader memory;
  memory.data = &data;
  // pContext is left for the caller to set after the return, since the address of this local does
  // not survive being returned.
  memory.reader = {nullptr, "job", &MemoryOpen, nullptr, &MemoryRead, nullptr, &MemoryClose};
  return memory;
}

TEST_F(PlayJob, StreamsArePlayedInStreamOrderWithTheProcessId) {
  const Bytes journal = imfplay::samples::BuildJournal({});
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  ASSERT_TRUE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 1));
  // A stream play gives set-file-info no name and no view, and has no exchanges.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start 2", "set - none", "end"}));
  EXPECT_EQ(memory.opens, 1);
  EXPECT_EQ(memory.closes, 1);

  const journal::ScanResult scan = journal::CheckJournal({journal.data(), journal.size()});
  ASSERT_EQ(recorder.records.size(), scan.records.size());
  for (size_t i = 0; i < scan.records.size(); ++i) {
    Bytes expected(journal.begin() + scan.records[i].offset,
                   journal.begin() + scan.records[i].offset + scan.records[i].size);
    // Each expected record is the journal's record with the reserved field overwritten by this
    // process's id.
    bytes::Store32(&expected[journal::kRecReserved], GetCurrentProcessId());
    EXPECT_EQ(recorder.records[i], expected);
  }
}

TEST_F(PlayJob, RandomAccessStreamsArePlayedFromATemporaryCopy) {
  imfplay::samples::SampleDocument doc;
  doc.random_access = true;
  const Bytes journal = imfplay::samples::BuildJournal(doc);
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  // Two copies, each played in the order 3, 1 that the exchange reply names.
  recorder.order = {3, 1};
  ASSERT_TRUE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 2));
  EXPECT_EQ(memory.opens, 1);
  EXPECT_EQ(memory.closes, 1);
  // The copy's name carries the IMF prefix and the file is gone once the play returns.
  EXPECT_NE(recorder.file_name.find("IMF"), std::string::npos) << recorder.file_name;
  EXPECT_FALSE(Exists(recorder.file_name)) << "the copy is deleted after play";
  std::vector<Bytes> twice = ExpectedPlay(journal, {3, 1});
  const std::vector<Bytes> once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(recorder.records, twice);
}

TEST_F(PlayJob, EveryCopyOfAStreamIsPlayedAsTheFirst) {
  // Devmode changes between pages: a page-table play would leave them out.
  imfplay::samples::SampleDocument doc;
  doc.devmode_changes = true;
  const Bytes journal = imfplay::samples::BuildJournal(doc);
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  recorder.order = {3, 1};  // not asked: a stream has no exchanges
  ASSERT_TRUE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 3));
  // One set-file-info per copy, with a single start and end around all three.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start 2", "set - none", "set - none",
                                                      "set - none", "end"}));
  EXPECT_EQ(memory.opens, 1);
  EXPECT_EQ(memory.closes, 1);
  const std::vector<Bytes> once = imfplay::samples::ExpectedStreamPlay(journal, GetCurrentProcessId());
  std::vector<Bytes> thrice;
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
  EXPECT_EQ(recorder.records, thrice);
}

TEST_F(PlayJob, ACopyOfAStreamStopsWhereTheStreamIsCutShort) {
  Bytes journal = imfplay::samples::BuildJournal({});
  // Dropping the last 10 bytes leaves the final record incomplete.
  journal.resize(journal.size() - 10);
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 2));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start 2", "set - none", "end"}))
      << "no second copy of a broken first";
}

TEST_F(PlayJob, AnOpenReaderIsReadFromWhereItStands) {
  const Bytes journal = imfplay::samples::BuildJournal({});
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  // With no open function the reader counts as already open, so its handles are filled in here.
  memory.reader.pfnOpen = nullptr;
  memory.reader.hRead = &memory;
  memory.reader.hClose = &memory;
  ASSERT_TRUE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 1));
  EXPECT_EQ(memory.closes, 0) << "whoever opened the reader closes it";
  EXPECT_EQ(recorder.records.size(),
            journal::CheckJournal({journal.data(), journal.size()}).records.size());
}

TEST_F(PlayJob, ACancelWhileCopyingLeavesNothingBehind) {
  imfplay::samples::SampleDocument doc;
  doc.random_access = true;
  // Large enough that copying the stream takes many reads of at most 1000 bytes.
  doc.attached_bytes = 200000;
  const Bytes journal = imfplay::samples::BuildJournal(doc);
  MemoryReader memory = ReaderOver(journal);
  memory.reader.pContext = &memory;
  recorder.cancel_after = 1;
  EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 2, nullptr, &memory.reader, 1));
  EXPECT_TRUE(recorder.records.empty());
  // The reader is still closed after the cancel.
  EXPECT_EQ(memory.closes, 1);
  // TearDown checks that the copy is gone.
}

TEST_F(PlayJob, ACancelStopsThePlayAfterTheRecordInHand) {
  JobFile file(imfplay::samples::BuildJournal({}));
  recorder.cancel_after = 4;
  EXPECT_FALSE(ImfPlayJob(&ops, nullptr, 2, file.path(), nullptr, 2));
  // The fifth check is the first to say stop, and the record it came with is still delivered
  // whole.
  EXPECT_EQ(recorder.records.size(), 5u);
  // A cancelled play still ends the document.
  EXPECT_EQ(recorder.calls.back(), "end");
}

// ---------------------------------------------------------------------------
// ImfPrintJob and the RENDER03 stand-in

std::string ModuleDirectory() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory = path;
  // Keeps the trailing backslash; a path without one would give an empty string, because npos + 1
  // wraps to 0.
  return directory.substr(0, directory.find_last_of('\\') + 1);
}

TEST(PrintJob, PlaysToTheRendererInTheOrderItAsksFor) {
  render03::Probe probe("order=3,1,2");
  const Bytes journal = imfplay::samples::BuildJournal({});
  JobFile file(journal);
  ASSERT_TRUE(ImfPrintJob(reinterpret_cast<HANDLE>(0x77), file.path(), nullptr, 7, 1, nullptr,
                          nullptr));
  const std::vector<std::string> trace = probe.Trace();
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0], "ImfStartDoc job=7");
  EXPECT_EQ(trace[1], std::string("ImfSetFileInfo file=") + file.path() + " reserved=0 view=mapped");
  // Only the start of the exchange-12 trace line is compared, and the reply part is searched for
  // separately.
  EXPECT_EQ(trace[2].rfind("ImfExchangeInfo 12 block={0:1:4=2 1:1:4=3 2:1:4[64] 3:1:4[24]", 0),
            0u) << trace[2];
  EXPECT_NE(trace[2].find("reply={0:1:4=16 1:1:4[16]}"), std::string::npos) << trace[2];
  EXPECT_EQ(trace.back(), "ImfEndDoc");
  // Three exchange-13 ends, as in the mapped play of the recording table.
  EXPECT_EQ(probe.Calls("ImfExchangeInfo 13 end").size(), 3u);
  EXPECT_EQ(probe.Records(), ExpectedPlay(journal, {3, 1, 2}));
}

TEST(PrintJob, ARefusedWriteFailsTheJob) {
  render03::Probe probe("fail_write=3");
  JobFile file(imfplay::samples::BuildJournal({}));
  EXPECT_FALSE(ImfPrintJob(nullptr, file.path(), nullptr, 7, 1, nullptr, nullptr));
  // Three write calls were made, so nothing was written after the refused write.
  EXPECT_EQ(probe.Calls("ImfWritePrinter").size(), 3u);
  // The renderer's document is still ended after the failure.
  EXPECT_EQ(probe.Trace().back(), "ImfEndDoc");
}

TEST(PrintJob, ARendererWithOnlyWritePrinterGetsThePagesInOrder) {
  // Loading the variant by full path first means the later bare-name load of RENDER03.DLL gets
  // this already loaded module.
  HMODULE variant = LoadLibraryA((ModuleDirectory() + "render03-write-only\\RENDER03.DLL").c_str());
  ASSERT_NE(variant, nullptr);
  render03::Probe probe("order=3,1,2");
  const Bytes journal = imfplay::samples::BuildJournal({});
  JobFile file(journal);
  EXPECT_TRUE(ImfPrintJob(nullptr, file.path(), nullptr, 7, 1, nullptr, nullptr));
  // Every trace entry is a write: no start, exchange or end was called, and the records keep the
  // journal order.
  EXPECT_EQ(probe.Calls("ImfWritePrinter").size(), probe.Trace().size()) << "nothing else called";
  EXPECT_EQ(probe.Records(), ExpectedPlay(journal));
  // Drops the test's own reference to the variant.
  FreeLibrary(variant);
}

TEST(PrintJob, ARendererWithoutWritePrinterIsNotBound) {
  // This variant lacks ImfWritePrinter, so BindRenderer frees it and fails with
  // ERROR_PROC_NOT_FOUND.
  HMODULE variant = LoadLibraryA((ModuleDirectory() + "render03-no-write\\RENDER03.DLL").c_str());
  ASSERT_NE(variant, nullptr);
  render03::Probe probe;
  JobFile file(imfplay::samples::BuildJournal({}));
  EXPECT_FALSE(ImfPrintJob(nullptr, file.path(), nullptr, 7, 1, nullptr, nullptr));
  // Nothing in the renderer was called.
  EXPECT_TRUE(probe.Trace().empty());
  FreeLibrary(variant);
}

// ---------------------------------------------------------------------------
// The spool driver with its built-in temporary-file sink

class SpoolDriver : public ::testing::Test {
 protected:
  // DrvSplStartDoc's temp file also matches IMF*.tmp, so TearDown catches a file that was left
  // behind.
  void SetUp() override { before = PlayerTempFiles(); }
  void TearDown() override {
    EXPECT_EQ(PlayerTempFiles(), before) << "a temporary job file was left behind";
  }
  // Writes the journal in pieces of changing size, as the spooler passes
  // them on.
  void WriteInPieces(HANDLE driver, const Bytes& journal) {
    size_t at = 0;
    // Piece sizes run 7, 22, 67, 202, 607 and so on; the last piece is cut to whatever remains.
    for (size_t piece = 7; at < journal.size(); piece = piece * 3 + 1) {
      const DWORD n = static_cast<DWORD>(std::min(piece, journal.size() - at));
      DWORD written = 0;
      ASSERT_TRUE(DrvSplWritePrinter(driver, const_cast<uint8_t*>(&journal[at]), n, &written));
      EXPECT_EQ(written, n);
      at += n;
    }
  }
  std::set<std::string> before;
  // Arbitrary and never opened; with no readable RawMode value for it, ReadPrinterDword yields 0
  // and the driver uses the temporary-file sink.
  const HANDLE printer = reinterpret_cast<HANDLE>(0x55);
};

TEST_F(SpoolDriver, CollectsTheDocumentAndPlaysItAtTheEnd) {
  render03::Probe probe;
  const Bytes journal = imfplay::samples::BuildJournal({});
  HANDLE driver = DrvSplStartDoc(printer, 9);
  ASSERT_NE(driver, nullptr);
  // TempFileOpen created its file with the IMF prefix at the start of the document.
  EXPECT_EQ(PlayerTempFiles().size(), before.size() + 1) << "the document goes to a file";
  EXPECT_TRUE(DrvSplStartPage(driver));
  WriteInPieces(driver, journal);
  EXPECT_TRUE(DrvSplEndPage(driver));
  EXPECT_TRUE(probe.Trace().empty()) << "nothing is played before the end";
  // The end closes the temp file and plays it through ImfPrintJob, which binds the renderer.
  EXPECT_TRUE(DrvSplEndDoc(driver));
  EXPECT_EQ(probe.Trace().front(), "ImfStartDoc job=9");
  EXPECT_EQ(probe.Records(), ExpectedPlay(journal));
  // After the end the sink handle is null, so closing only frees the context.
  DrvSplClose(driver);
}

TEST_F(SpoolDriver, AnAbortedDocumentIsNeitherPlayedNorKept) {
  render03::Probe probe;
  const Bytes journal = imfplay::samples::BuildJournal({});
  HANDLE driver = DrvSplStartDoc(printer, 9);
  ASSERT_NE(driver, nullptr);
  WriteInPieces(driver, journal);
  // The abort closes and deletes the temp file and nulls the sink handle.
  EXPECT_TRUE(DrvSplAbort(driver));
  EXPECT_EQ(PlayerTempFiles(), before);
  // The sink is gone: a late end or write does nothing.
  EXPECT_FALSE(DrvSplEndDoc(driver));
  DWORD written = 1;
  // written is preset to 1 to show that DrvSplWritePrinter zeroes it even when it fails.
  EXPECT_FALSE(DrvSplWritePrinter(driver, const_cast<uint8_t*>(journal.data()), 4, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(probe.Trace().empty());
  DrvSplClose(driver);
}

TEST_F(SpoolDriver, AWriteThatMissesTheJobFileFailsTheDocument) {
  render03::Probe probe;
  const Bytes journal = imfplay::samples::BuildJournal({});
  const size_t half = journal.size() / 2;
  // Bytes the driver cannot read: writing them to the job file fails.
  void* unreadable = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  ASSERT_NE(unreadable, nullptr);
  HANDLE driver = DrvSplStartDoc(printer, 9);
  ASSERT_NE(driver, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(DrvSplWritePrinter(driver, const_cast<uint8_t*>(journal.data()), half, &written));
  EXPECT_FALSE(DrvSplWritePrinter(driver, unreadable, 100, &written));
  const DWORD error = GetLastError();
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(DrvSplWritePrinter(driver, const_cast<uint8_t*>(journal.data() + half),
                                  journal.size() - half, &written))
      << "nothing is taken after the hole";
  // Once the write error is set, TempFileWrite makes no WriteFile call and reports 0 bytes.
  EXPECT_EQ(written, 0u);
  SetLastError(0);
  EXPECT_FALSE(DrvSplEndDoc(driver));
  // The end reports the first failed write's error and deletes the file without playing it.
  EXPECT_EQ(GetLastError(), error);
  EXPECT_TRUE(probe.Trace().empty()) << "nothing is played";
  DrvSplClose(driver);
  // Freed only after the driver is closed, since the driver never keeps the pointer.
  VirtualFree(unreadable, 0, MEM_RELEASE);
}

TEST_F(SpoolDriver, ClosingAnUnfinishedDocumentDropsIt) {
  render03::Probe probe;
  HANDLE driver = DrvSplStartDoc(printer, 9);
  ASSERT_NE(driver, nullptr);
  WriteInPieces(driver, imfplay::samples::BuildJournal({}));
  // Closing without an end aborts the sink, so the temp file is deleted and TearDown sees none
  // left.
  DrvSplClose(driver);
  EXPECT_TRUE(probe.Trace().empty());
}

TEST_F(SpoolDriver, RefusesWhatIsNotItsHandle) {
  // Its first word is not the context signature, so ContextOf rejects it like a null handle.
  uint32_t not_a_context[32] = {0x12345678};
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(not_a_context)}) {
    // Preset to 5 to show the count is zeroed before the handle is checked.
    DWORD written = 5;
    SetLastError(0);
    EXPECT_FALSE(DrvSplWritePrinter(handle, not_a_context, 4, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(DrvSplStartPage(handle));
    EXPECT_FALSE(DrvSplEndPage(handle));
    EXPECT_FALSE(DrvSplEndDoc(handle));
    EXPECT_FALSE(DrvSplAbort(handle));
    // Returns without freeing anything when the handle is not a context.
    DrvSplClose(handle);
  }
}

}  // namespace
