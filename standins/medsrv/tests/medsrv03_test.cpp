// MEDSRV03: working copies that a Write stores and a Cancel drops, the list
// kinds, free ids, the bin lists, and bad handles and blocks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "media_list.h"

namespace {

// Exercises the media list functions against the registry. Each test opens a working copy of a
// printer's paper, watermark or bin list with a Read call and changes it through the handle. It
// then ends the copy with Write, which stores the changes, or with Cancel, which drops them. The
// MediaTest fixture gives every test its own printer block and deletes that printer's keys under
// kRoot in both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER before and after, so stored records do
// not carry over between tests. Counts are checked against kModelPapers, the papers the model file
// supplies, which no handle may change or delete.
const char kRoot[] = "Software\\TARVIN MOREX\\MEDSRV03\\";
const DWORD kModelPapers = 8;  // T7110DN.DAT

// A printer of its own for each test, its stored lists removed before and after.
class MediaTest : public ::testing::Test {
 protected:
  // The printer name carries the running test's name, so each test's keys, built as kRoot plus
  // that name, differ from every other test's.
  MediaTest()
      : block_(coretest::ModelPath(),
               std::string("medsrv ") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    // Cleaning here as well as in the destructor removes records left by an earlier run that
    // stopped before its destructor ran.
    Clean();
  }
  ~MediaTest() override { Clean(); }
  void Clean() {
    const std::string key = kRoot + block_.printer_name;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  }
  // Builds a user paper of 100 by 200 mm (sizes are in tenths of a millimetre) with PaperCode -1.
  // Zeroing first keeps padding and unused name bytes at zero, which the byte-for-byte memcmp in
  // the Write test relies on. name must fit in MRX_PAPER::Name, since strcpy does not check.
  static MRX_PAPER Paper(DWORD id, const char* name) {
    MRX_PAPER p = {};
    p.Id = id;
    p.PaperCode = -1;
    std::strcpy(p.Name, name);
    p.WidthTenthMm = 1000;
    p.HeightTenthMm = 2000;
    return p;
  }
  // Sizes the vector from GetPaperNum, then fills it with GetPaperArray for the same kind, so the
  // two calls must agree on the count.
  std::vector<MRX_PAPER> Papers(HANDLE list, DWORD kind) {
    std::vector<MRX_PAPER> papers(CDDMMRXGetPaperNum(list, block_.get(), kind));
    EXPECT_TRUE(CDDMMRXGetPaperArray(list, block_.get(), papers.data(), kind));
    return papers;
  }
  coretest::Block block_;
};

TEST_F(MediaTest, AddThenCancelLeavesNothing) {
  const std::string trace = coretest::ExeDir() + "medsrv-cancel.trace";
  DeleteFileA(trace.c_str());
  // Setting MEDSRV03_TRACE makes the library write call lines to this file; deleting the file
  // first means only this test's lines are searched.
  coretest::ScopedEnv env("MEDSRV03_TRACE", trace);
  HANDLE list = CDDMMRXReadPaper(block_.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), MRX_KIND_USER), kModelPapers);
  // Asks for the smallest free id in [512, 0x7FFFFFFF]; no paper uses 512 yet, so 512 comes back.
  const DWORD id = CDDMMRXGetPaperID(list, 512, 0x7FFFFFFF);
  EXPECT_EQ(id, 512u);
  MRX_PAPER paper = Paper(id, "Postcard");
  ASSERT_TRUE(CDDMMRXAddPaper(list, block_.get(), &paper, MRX_STORE_OWN));
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), MRX_KIND_USER), kModelPapers + 1);
  // Cancel drops the added paper and ends the handle, so list is used below only to check the
  // error.
  EXPECT_TRUE(CDDMMRXCancelPaper(list, block_.get()));

  SetLastError(0);
  // A call on an ended handle returns 0 and sets ERROR_INVALID_HANDLE; clearing the last error
  // first ensures the code comes from this call.
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), MRX_KIND_USER), 0u) << "the handle has ended";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  HANDLE fresh = CDDMMRXReadPaper(block_.get());
  ASSERT_NE(fresh, nullptr);
  // The administrator kind still shows only the model's papers, so the cancelled add was never
  // stored.
  EXPECT_EQ(CDDMMRXGetPaperNum(fresh, block_.get(), MRX_KIND_ADMINISTRATOR), kModelPapers);
  MRX_PAPER found;
  EXPECT_FALSE(CDDMMRXGetPaperWithID(fresh, block_.get(), &found, id));
  CDDMMRXCancelPaper(fresh, block_.get());
  const std::string lines = coretest::ReadFile(trace);
  char added[64];
  // The trace prints the handle with %p, so the expected line is built with the same format from
  // the handle that was in use.
  std::snprintf(added, sizeof added, "CDDMMRXAddPaper %p 512 Postcard 2\n", list);
  EXPECT_NE(lines.find(added), std::string::npos) << lines;
  DeleteFileA(trace.c_str());
}

TEST_F(MediaTest, AddThenWritePersistsMachineWideAndOwnRecordsApart) {
  HANDLE list = CDDMMRXReadPaper(block_.get());
  ASSERT_NE(list, nullptr);
  MRX_PAPER everyone = Paper(512, "For everyone"), mine = Paper(513, "Mine");
  // One paper goes to the machine-wide store and one to the user's own store; the counts by kind
  // below tell the two apart.
  ASSERT_TRUE(CDDMMRXAddPaper(list, block_.get(), &everyone, MRX_STORE_MACHINE));
  ASSERT_TRUE(CDDMMRXAddPaper(list, block_.get(), &mine, MRX_STORE_OWN));
  EXPECT_FALSE(CDDMMRXAddPaper(list, block_.get(), &mine, MRX_STORE_OWN)) << "id 513 is taken";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(CDDMMRXWritePaper(list, block_.get()));

  // A fresh Read is taken after Write instead of reusing the earlier handle.
  list = CDDMMRXReadPaper(block_.get());
  ASSERT_NE(list, nullptr);
  // Kind 1 counts the model's 8 papers plus the machine-wide 512, giving 9; kind 2 also counts the
  // user's own 513, giving 10.
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), 1), kModelPapers + 1);
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), 2), kModelPapers + 2);
  MRX_PAPER found = {};
  ASSERT_TRUE(CDDMMRXGetPaperWithID(list, block_.get(), &found, 513));
  EXPECT_STREQ(found.Name, "Mine");
  EXPECT_EQ(std::memcmp(&found, &mine, sizeof mine), 0) << "stored byte for byte";
  // Added papers come after the model's in the user kind's array, so the last entry is 513.
  EXPECT_EQ(Papers(list, MRX_KIND_USER).back().Id, 513u);

  // Changes and deletions persist as well; the model's own papers are fixed.
  std::strcpy(found.Name, "Still mine");
  EXPECT_TRUE(CDDMMRXUpdatePaper(list, block_.get(), &found));
  EXPECT_TRUE(CDDMMRXDeletePaper(list, block_.get(), 512));
  MRX_PAPER a4 = {};
  ASSERT_TRUE(CDDMMRXGetPaperWithID(list, block_.get(), &a4, 9));
  EXPECT_STREQ(a4.Name, "A4");
  // Inches hold whole inches in the high 16 bits and sixteenths in the low 16: 210 mm is about
  // 8.27 in, and 0.27 in holds 4 whole sixteenths, giving (8 << 16) | 4.
  EXPECT_EQ(a4.WidthInches, (8u << 16) | 4) << "210 mm is 8 4/16 inches";
  // Model papers such as A4 (id 9) refuse Update with ERROR_ACCESS_DENIED and refuse Delete as
  // well.
  EXPECT_FALSE(CDDMMRXUpdatePaper(list, block_.get(), &a4));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CDDMMRXDeletePaper(list, block_.get(), 9));
  ASSERT_TRUE(CDDMMRXWritePaper(list, block_.get()));
  list = CDDMMRXReadPaper(block_.get());
  // After the second Write, 512 is gone and 513 remains, so the user kind counts 8 + 1.
  EXPECT_EQ(CDDMMRXGetPaperNum(list, block_.get(), MRX_KIND_USER), kModelPapers + 1);
  ASSERT_TRUE(CDDMMRXGetPaperWithID(list, block_.get(), &found, 513));
  EXPECT_STREQ(found.Name, "Still mine");
  CDDMMRXCancelPaper(list, block_.get());
}

// Kind 7 sees what kind 3 sees plus the other users' own records.
TEST_F(MediaTest, TheAdministratorsKindAddsOtherUsersRecords) {
  // Fakes another user's store under HKEY_USERS with a made-up SID, at the same relative key as
  // the current user's records, so that the administrator kind below picks it up.
  const std::string other = std::string("S-1-5-21-7-7-7-4242\\") + kRoot + block_.printer_name;
  const std::string watermarks = other + "\\Watermarks";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, watermarks.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  MRX_WATERMARK theirs = {};
  theirs.Id = 300;
  std::strcpy(theirs.Name, "Theirs");
  // The record is written raw as a REG_BINARY value of exactly sizeof theirs bytes.
  RegSetValueExA(key, "0000", 0, REG_BINARY, reinterpret_cast<BYTE*>(&theirs), sizeof theirs);
  RegCloseKey(key);

  HANDLE list = CDDMMRXReadWatermark(block_.get());
  ASSERT_NE(list, nullptr);
  MRX_WATERMARK mine = {};
  // No watermark uses 128 yet, so the smallest free id from 128 is 128 itself.
  mine.Id = CDDMMRXGetWatermarkID(list, 128, 0x7FFFFFFF);
  EXPECT_EQ(mine.Id, 128u);
  ASSERT_TRUE(CDDMMRXAddWatermark(list, block_.get(), &mine, MRX_STORE_OWN));
  EXPECT_EQ(CDDMMRXGetWatermarkNum(list, block_.get(), MRX_KIND_USER), 1u);
  ASSERT_EQ(CDDMMRXGetWatermarkNum(list, block_.get(), MRX_KIND_ADMINISTRATOR), 2u);
  std::vector<MRX_WATERMARK> all(2);
  ASSERT_TRUE(CDDMMRXGetWatermarkArray(list, block_.get(), all.data(), MRX_KIND_ADMINISTRATOR));
  // The test does not fix the order of the two records, so either slot may hold the other user's
  // record.
  EXPECT_TRUE(std::strcmp(all[0].Name, "Theirs") == 0 || std::strcmp(all[1].Name, "Theirs") == 0);
  // Seen, not changed.
  EXPECT_FALSE(CDDMMRXDeleteWatermark(list, block_.get(), 300));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The range [300, 300] holds only 300, which the other user's record already takes, so 0 means
  // no free id.
  EXPECT_EQ(CDDMMRXGetWatermarkID(list, 300, 300), 0u) << "their id is taken too";
  CDDMMRXCancelWatermark(list, block_.get());
  // Deletes the whole made-up SID key, which the fixture's Clean does not reach.
  RegDeleteTreeA(HKEY_USERS, "S-1-5-21-7-7-7-4242");
}

// One free-id check: the ids added to a fresh working copy, the inclusive range asked for, and the
// expected id, with 0 meaning the range has none free.
struct FreeIdCase {
  std::vector<DWORD> used;
  DWORD lowest, highest, expected;
  const char* why;
};

TEST_F(MediaTest, GivesTheSmallestFreeIdOfARange) {
  // With lowest 600 above highest 599 the range is empty and the answer is 0; with 0x7FFFFFFE
  // taken, the top id 0x7FFFFFFF is still returned.
  const FreeIdCase cases[] = {
      {{}, 512, 0x7FFFFFFF, 512, "empty"},
      {{512, 513, 515}, 512, 0x7FFFFFFF, 514, "the first gap"},
      {{513}, 512, 0x7FFFFFFF, 512, ""},
      {{512, 513}, 512, 513, 0, "a full range"},
      {{512}, 512, 512, 0, "a full range of one"},
      {{512}, 513, 513, 513, ""},
      {{0x7FFFFFFE}, 0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF, "the last id"},
      {{}, 600, 599, 0, "an empty range"},
  };
  // Each case reads and cancels its own handle, so ids added in one case are never seen by the
  // next.
  for (const FreeIdCase& c : cases) {
    SCOPED_TRACE(c.why);
    HANDLE list = CDDMMRXReadPaper(block_.get());
    ASSERT_NE(list, nullptr);
    for (DWORD id : c.used) {
      MRX_PAPER p = Paper(id, "x");
      ASSERT_TRUE(CDDMMRXAddPaper(list, block_.get(), &p, MRX_STORE_OWN));
    }
    EXPECT_EQ(CDDMMRXGetPaperID(list, c.lowest, c.highest), c.expected);
    CDDMMRXCancelPaper(list, block_.get());
  }
  HANDLE list = CDDMMRXReadPaper(block_.get());
  EXPECT_EQ(CDDMMRXGetPaperID(list, 1, 0x7FFFFFFF), 2u) << "the model's paper 1 counts";
  CDDMMRXCancelPaper(list, block_.get());
}

TEST_F(MediaTest, BinListsStartFromTheModelAndKeepWhatIsWritten) {
  HANDLE set0 = CDDMMRXReadBin(block_.get(), 0);
  ASSERT_NE(set0, nullptr);
  ASSERT_EQ(CDDMMRXGetBinNum(set0, block_.get()), 6u);
  // Given a null buffer, LoadCDDBinInfo returns only how many records it would write, 3 here,
  // which sizes model; the second call fills it and returns the same count.
  std::vector<MRX_BIN> model(CDDMMRXLoadCDDBinInfo(set0, block_.get(), nullptr, 1));
  EXPECT_EQ(model.size(), 3u);
  EXPECT_EQ(CDDMMRXLoadCDDBinInfo(set0, block_.get(), model.data(), 1), 3u);
  EXPECT_STREQ(model[1].Name, "Multi-purpose tray");
  EXPECT_STREQ(model[1].ShowItemKey, "SourceMPT");
  std::vector<MRX_BIN> bins(6);
  ASSERT_TRUE(CDDMMRXGetBinArray(set0, block_.get(), bins.data()));
  // Every bin can be deleted, leaving the set empty; deleting one that is already gone fails.
  for (const MRX_BIN& bin : bins) ASSERT_TRUE(CDDMMRXDeleteBin(set0, block_.get(), &bin));
  EXPECT_FALSE(CDDMMRXDeleteBin(set0, block_.get(), &bins[0]));
  // Re-adding bins[2] leaves a single bin, whose Code reads back as 7 after the Write.
  ASSERT_TRUE(CDDMMRXAddBin(set0, block_.get(), &bins[2]));
  // WriteBin must be given the tray set the handle was read for; passing 1 fails without ending
  // the handle, since the Write with 0 below still succeeds.
  EXPECT_FALSE(CDDMMRXWriteBin(set0, block_.get(), 1)) << "the handle is tray set 0's";
  ASSERT_TRUE(CDDMMRXWriteBin(set0, block_.get(), 0));
  set0 = CDDMMRXReadBin(block_.get(), 0);
  ASSERT_EQ(CDDMMRXGetBinNum(set0, block_.get()), 1u);
  MRX_BIN only;
  CDDMMRXGetBinArray(set0, block_.get(), &only);
  EXPECT_EQ(only.Code, 7u);
  EXPECT_TRUE(CDDMMRXCancelBin(set0, block_.get(), 0));

  HANDLE out = CDDMMRXReadOUTBin(block_.get());
  ASSERT_EQ(CDDMMRXGetOUTBinNum(out, block_.get()), 11u);
  std::vector<MRX_OUTBIN> outs(11);
  ASSERT_TRUE(CDDMMRXGetOUTBinArray(out, block_.get(), outs.data()));
  // The entry at index 3 carries BinBit 1 << 3, which is 8.
  EXPECT_EQ(outs[3].BinBit, 1u << 3);
  std::strcpy(outs[3].Name, "Accounts");
  // UpdateOUTBin finds the entry to change by the BinCode passed; 999 matches no bin and fails.
  ASSERT_TRUE(CDDMMRXUpdateOUTBin(out, block_.get(), &outs[3], outs[3].BinCode));
  EXPECT_FALSE(CDDMMRXUpdateOUTBin(out, block_.get(), &outs[3], 999));
  ASSERT_TRUE(CDDMMRXWriteOUTBin(out, block_.get()));
  out = CDDMMRXReadOUTBin(block_.get());
  ASSERT_TRUE(CDDMMRXGetOUTBinArray(out, block_.get(), outs.data()));
  EXPECT_STREQ(outs[3].Name, "Accounts");
  CDDMMRXCancelOUTBin(out, block_.get());
}

TEST_F(MediaTest, BadHandlesBlocksAndStoredDataFailClearly) {
  // Id 600 is unused, so each failure below comes from the handle, block or argument under test,
  // not from the record.
  MRX_PAPER paper = Paper(600, "x");
  SetLastError(0);
  EXPECT_EQ(CDDMMRXGetPaperNum(nullptr, block_.get(), MRX_KIND_USER), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CDDMMRXAddPaper(nullptr, block_.get(), &paper, MRX_STORE_OWN));
  // A non-null value that Read never returned is refused as well.
  EXPECT_FALSE(CDDMMRXWritePaper(reinterpret_cast<HANDLE>(0x1234), block_.get()));
  EXPECT_EQ(CDDMMRXGetPaperID(nullptr, 512, 0x7FFFFFFF), 0u);
  // A null block makes Read fail with ERROR_INVALID_PARAMETER, not ERROR_INVALID_HANDLE.
  EXPECT_EQ(CDDMMRXReadPaper(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  HANDLE papers = CDDMMRXReadPaper(block_.get());
  ASSERT_NE(papers, nullptr);
  // Handles are typed: the watermark calls refuse a paper handle with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CDDMMRXCancelWatermark(papers, block_.get())) << "a paper handle";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CDDMMRXAddPaper(papers, block_.get(), &paper, 3)) << "no storage class 3";
  EXPECT_FALSE(CDDMMRXAddPaper(papers, block_.get(), nullptr, MRX_STORE_OWN));
  EXPECT_EQ(CDDMMRXGetPaperNum(papers, block_.get(), 0), 0u) << "no kind 0";
  EXPECT_EQ(CDDMMRXGetPaperNum(papers, nullptr, MRX_KIND_USER), 0u);
  coretest::Block other(coretest::ModelPath(), "another printer");
  // A valid handle is refused with another printer's block, so a handle is tied to the block it
  // was read with.
  EXPECT_EQ(CDDMMRXGetPaperNum(papers, other.get(), MRX_KIND_USER), 0u) << "another printer's block";
  EXPECT_TRUE(CDDMMRXCancelPaper(papers, block_.get()));
  EXPECT_FALSE(CDDMMRXCancelPaper(papers, block_.get())) << "ended already";
  // Only tray sets 0 and 1 exist; set 2 gives no handle.
  EXPECT_EQ(CDDMMRXReadBin(block_.get(), 2), nullptr) << "two tray sets";

  // A stored record of the wrong size makes the list unreadable.
  const std::string key = kRoot + block_.printer_name + "\\Papers";
  HKEY stored;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &stored, nullptr),
            ERROR_SUCCESS);
  // Stores one byte less than a whole MRX_PAPER under the user's Papers key; the destructor's
  // Clean removes it again.
  RegSetValueExA(stored, "0000", 0, REG_BINARY, reinterpret_cast<BYTE*>(&paper), sizeof paper - 1);
  RegCloseKey(stored);
  SetLastError(0);
  EXPECT_EQ(CDDMMRXReadPaper(block_.get()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));

  // A block whose model file does not exist yields no watermark list.
  coretest::Block no_model(coretest::ExeDir() + "NOSUCH.DAT", block_.printer_name);
  EXPECT_EQ(CDDMMRXReadWatermark(no_model.get()), nullptr);
  // While MEDSRV03_FAIL is set, the function it names fails with ERROR_GEN_FAILURE.
  coretest::ScopedEnv fail("MEDSRV03_FAIL", "CDDMMRXReadOUTBin");
  EXPECT_EQ(CDDMMRXReadOUTBin(block_.get()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
}

}  // namespace
