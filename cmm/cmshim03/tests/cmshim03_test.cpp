// CMSHIM03.DLL loaded by path under Wine: profile queries on the synthetic
// profile and its damaged copies, where profiles are found, handle checks,
// transforms through the CMMENG03 stand-in (the default CMM, found beside
// the program) and TranslateLab2Cmyk counted through its trace.
#include <windows.h>

#include <icm.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cmm_probe.h"
#include "lab_cache.h"
#include "lab_conversion.h"
#include "profile_file.h"
#include "shim_api.h"
#include "synthetic_profile.h"

namespace {

using synthetic_profile::Raw;

// Truncates on open, so writing a shorter damaged copy over the same path leaves none of the
// earlier, longer file's bytes behind.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// GetTempPathA returns the path with a trailing backslash and its length without the terminator;
// the backslash is dropped so callers can append "\\name" without doubling it.
std::string TempDirectory() {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  std::string directory(temp, length);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

// Builds the string from the size the shim hands back, so it equals the opened path only when that
// size is the path's length without its terminator, which the callers' equality checks demand.
std::string PathOf(const shim_api::Api& api, HPROFILE profile) {
  char path[MAX_PATH] = {};
  DWORD size = sizeof path;
  api.GetColorProfileFromHandle(profile, reinterpret_cast<BYTE*>(path), &size);
  return std::string(path, size);
}

// Each test gets a freshly loaded shim from beside the test program and a new copy of the
// synthetic profile in the temp directory; TearDown deletes the file and unloads the DLL, so no
// profile state carries between tests.
class Cmshim : public testing::Test {
 protected:
  void SetUp() override {
    // The DLL's full path is given, so the copy beside the program is the one tested, not one
    // found on the search path.
    ASSERT_TRUE(api_.Load(shim_api::ExeDirectory() + "\\CMSHIM03.DLL")) << GetLastError();
    profile_path_ = TempDirectory() + "\\cmshim-synthetic.icc";
    WriteFile(profile_path_, synthetic_profile::Profile());
  }
  void TearDown() override {
    DeleteFileA(profile_path_.c_str());
    FreeLibrary(api_.module);
  }

  shim_api::Api api_;
  std::string profile_path_;
};

TEST_F(Cmshim, ProfileQueriesOnTheSyntheticProfile) {
  // The wide form takes the same ANSI profile data.
  for (auto open : {api_.OpenColorProfileA, api_.OpenColorProfileW}) {
    // The data size counts the terminator, so for "C:\\t\\x.icc" (12 characters) it is 13.
    PROFILE description = {PROFILE_FILENAME, profile_path_.data(), DWORD(profile_path_.size() + 1)};
    HPROFILE profile = open(&description, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(profile, nullptr) << GetLastError();
    EXPECT_EQ(PathOf(api_, profile), profile_path_);
    // Compares the handle's memory directly with the path bytes, terminator included, so any
    // change to what a handle points at breaks this check.
    EXPECT_EQ(std::memcmp(profile, profile_path_.c_str(), profile_path_.size() + 1), 0)
        << "the handle points at the path, as the CMM reads it";

    PROFILEHEADER header;
    ASSERT_TRUE(api_.GetColorProfileHeader(profile, &header));
    // The header must match the first bytes of the file exactly, so it is handed back as stored,
    // with no field reordered or converted.
    EXPECT_EQ(std::memcmp(&header, synthetic_profile::Profile().data(), sizeof header), 0);
    DWORD count = 0;
    ASSERT_TRUE(api_.GetCountColorProfileElements(profile, &count));
    // The synthetic profile holds two tags, desc then wtpt, and element indices run from 1 to that
    // count.
    EXPECT_EQ(count, 2u);

    TAGTYPE tag = 0;
    EXPECT_TRUE(api_.GetColorProfileElementTag(profile, 1, &tag));
    EXPECT_EQ(tag, Raw("desc"));
    EXPECT_TRUE(api_.GetColorProfileElementTag(profile, 2, &tag));
    EXPECT_EQ(tag, Raw("wtpt"));
    // Index 0 and count + 1 fall just outside the 1-based range and both must fail with
    // ERROR_INVALID_PARAMETER.
    for (DWORD index : {0u, 3u}) {
      SetLastError(0);
      EXPECT_FALSE(api_.GetColorProfileElementTag(profile, index, &tag)) << index;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << index;
    }

    // Starting at 7 rather than TRUE or FALSE shows that the call writes the flag in both the
    // found and the not-found case.
    BOOL present = 7;
    EXPECT_TRUE(api_.IsColorProfileTagPresent(profile, Raw("wtpt"), &present));
    EXPECT_EQ(present, TRUE);
    EXPECT_TRUE(api_.IsColorProfileTagPresent(profile, Raw("cprt"), &present));
    EXPECT_EQ(present, FALSE);

    // Without a buffer: FALSE and the element's size.
    DWORD size = 3;
    // The size goes in as 3 and must come back as the element's full size, whatever value was
    // passed in.
    EXPECT_FALSE(api_.GetColorProfileElement(profile, Raw("wtpt"), 0, &size, nullptr, nullptr));
    EXPECT_EQ(size, synthetic_profile::kWtptSize);
    // With one: at most the size given, from the offset on.
    uint8_t buffer[32];
    // The 0xEE fill marks bytes the call must not touch, which is checked one past the copied
    // range.
    std::memset(buffer, 0xEE, sizeof buffer);
    BOOL reference = 7;
    size = 8;
    // Offset 4 with size 8 copies element bytes 4 to 11 into buffer[0] to buffer[7], leaving
    // buffer[8] at its fill.
    ASSERT_TRUE(api_.GetColorProfileElement(profile, Raw("wtpt"), 4, &size, buffer, &reference));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(buffer[0], 0x14);
    EXPECT_EQ(buffer[7], 0x1B);
    EXPECT_EQ(buffer[8], 0xEE);
    size = sizeof buffer;
    // The element is 20 bytes long, so from offset 16 only 20 - 16 = 4 bytes remain, even though
    // the buffer offers 32.
    ASSERT_TRUE(api_.GetColorProfileElement(profile, Raw("wtpt"), 16, &size, buffer, &reference));
    EXPECT_EQ(size, 4u) << "only what the element holds past the offset";
    size = sizeof buffer;
    // An offset equal to the element's length is accepted and copies nothing.
    EXPECT_TRUE(api_.GetColorProfileElement(profile, Raw("wtpt"), 20, &size, buffer, &reference));
    EXPECT_EQ(size, 0u);
    size = sizeof buffer;
    SetLastError(0);
    // Offset 21 is one past the end; subtracting it from 20 as a DWORD would wrap to 0xFFFFFFFF,
    // so it must be refused with ERROR_INVALID_PARAMETER instead.
    EXPECT_FALSE(api_.GetColorProfileElement(profile, Raw("wtpt"), 21, &size, buffer, &reference));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "past the element: no underflow";
    // A tag the profile lacks fails with ERROR_TAG_NOT_FOUND rather than a parameter error.
    EXPECT_FALSE(api_.GetColorProfileElement(profile, Raw("cprt"), 0, &size, buffer, &reference));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TAG_NOT_FOUND));

    BOOL valid = FALSE;
    EXPECT_TRUE(api_.IsColorProfileValid(profile, &valid));
    EXPECT_TRUE(valid);
    // Header writes fail on this handle, which was opened with PROFILE_READ.
    EXPECT_FALSE(api_.SetColorProfileHeader(profile, &header));
    EXPECT_TRUE(api_.CloseColorProfile(profile));
  }
}

// FALSE comes back in both cases below; only the buffer's contents tell a copied path from a
// refused one.
TEST_F(Cmshim, PathFromHandleFitsOrOnlyGivesItsLength) {
  HPROFILE profile = api_.Open(profile_path_);
  ASSERT_NE(profile, nullptr);
  const DWORD length = DWORD(profile_path_.size());
  std::vector<char> buffer(length + 1, 'x');
  // Too small by one: the size stays at the path's length and the buffer keeps its 'x' fill.
  DWORD size = length;  // no room for the terminator: nothing written
  EXPECT_FALSE(api_.GetColorProfileFromHandle(profile, reinterpret_cast<BYTE*>(buffer.data()), &size));
  EXPECT_EQ(size, length);
  EXPECT_EQ(buffer[0], 'x');
  size = length + 1;
  // With room for the terminator the path is written whole, even though the call still returns
  // FALSE.
  EXPECT_FALSE(api_.GetColorProfileFromHandle(profile, reinterpret_cast<BYTE*>(buffer.data()), &size));
  EXPECT_EQ(std::string(buffer.data()), profile_path_);
  api_.CloseColorProfile(profile);
}

// Each damaged copy names the first part it breaks; Breaks is ordered, so a query that needs only
// earlier parts still works, and every failing query sets ERROR_INVALID_PROFILE.
TEST_F(Cmshim, DamagedCopiesFailAsInvalidProfiles) {
  using synthetic_profile::Breaks;
  for (const auto& damaged : synthetic_profile::DamagedCopies()) {
    SCOPED_TRACE(damaged.name);
    WriteFile(profile_path_, damaged.bytes);
    HPROFILE profile = api_.Open(profile_path_);
    ASSERT_NE(profile, nullptr) << "opening does not read the file";
    // Compares success with the expected outcome and checks the error code only on failures, since
    // success leaves the last error unchecked.
    auto expect = [&](BOOL ok, bool works, const char* query) {
      EXPECT_EQ(ok != FALSE, works) << query;
      if (!works) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PROFILE)) << query;
      }
    };
    PROFILEHEADER header;
    DWORD count = 0, size = 64;
    TAGTYPE tag = 0;
    BOOL present = FALSE;
    uint8_t buffer[64];
    SetLastError(0);
    // The header survives every damage that lies past the header itself, such as damage to the
    // count or the tag table.
    expect(api_.GetColorProfileHeader(profile, &header), damaged.breaks > Breaks::kHeader, "header");
    expect(api_.GetCountColorProfileElements(profile, &count), damaged.breaks > Breaks::kCount, "count");
    const bool table = damaged.breaks > Breaks::kTagTable;
    expect(api_.GetColorProfileElementTag(profile, 1, &tag), table, "tag");
    expect(api_.IsColorProfileTagPresent(profile, Raw("desc"), &present), table, "present");
    expect(api_.GetColorProfileElement(profile, Raw("desc"), 0, &size, buffer, nullptr), table, "desc");
    // The previous call may have rewritten size, so it is restored before the next query.
    size = 64;
    // The wtpt read is expected to fail on every damaged copy, whatever part it breaks.
    expect(api_.GetColorProfileElement(profile, Raw("wtpt"), 0, &size, buffer, nullptr), false, "wtpt");
    api_.CloseColorProfile(profile);
  }
}

TEST_F(Cmshim, OpenRefusesWhatItCannotHold) {
  const std::string missing = TempDirectory() + "\\cmshim-missing.icc";
  // MAX_PATH 'p's plus ".icc" make 264 characters, past the 260 a name may have.
  const std::string long_name = std::string(MAX_PATH, 'p') + ".icc";
  std::string unterminated = profile_path_;  // the size given bounds the name
  const struct {
    const char* what;
    DWORD type;
    const char* data;
    DWORD size;
    DWORD error;
  } cases[] = {
      {"memory profile", PROFILE_MEMBUFFER, profile_path_.c_str(), DWORD(profile_path_.size() + 1), ERROR_NOT_SUPPORTED},
      {"no data", PROFILE_FILENAME, nullptr, 10, 0x80070057},
      {"empty name", PROFILE_FILENAME, "", 1, 0x80070057},
      {"missing file", PROFILE_FILENAME, missing.c_str(), DWORD(missing.size() + 1), ERROR_FILE_NOT_FOUND},
      {"name past 260", PROFILE_FILENAME, long_name.c_str(), DWORD(long_name.size() + 1), ERROR_FILENAME_EXCED_RANGE},
      {"cut by its size", PROFILE_FILENAME, unterminated.c_str(), DWORD(unterminated.size() - 1), ERROR_FILE_NOT_FOUND},
  };
  SetLastError(0);
  // A null PROFILE pointer fails with the same error code as null or empty name data.
  EXPECT_EQ(api_.OpenColorProfileA(nullptr, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), 0x80070057u);
  for (const auto& c : cases) {
    // The const_cast only satisfies the PROFILE field's type; the name is only read during the
    // open.
    PROFILE profile = {c.type, const_cast<char*>(c.data), c.size};
    SetLastError(0);
    EXPECT_EQ(api_.OpenColorProfileA(&profile, PROFILE_READ, 0, OPEN_EXISTING), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

// Opening only records the path, so removing the file afterwards makes every later read fail with
// ERROR_OPEN_FAILED.
TEST_F(Cmshim, QueriesOnAFileGoneFailAsOpenFailed) {
  HPROFILE profile = api_.Open(profile_path_);
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(DeleteFileA(profile_path_.c_str()));
  PROFILEHEADER header;
  DWORD count = 0, size = 4;
  SetLastError(0);
  EXPECT_FALSE(api_.GetColorProfileHeader(profile, &header));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_OPEN_FAILED));
  EXPECT_FALSE(api_.GetCountColorProfileElements(profile, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_OPEN_FAILED));
  EXPECT_FALSE(api_.GetColorProfileElement(profile, Raw("desc"), 0, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_OPEN_FAILED));
  api_.CloseColorProfile(profile);
}

// Three handles the shim never issued or has already released: null, a buffer holding the same
// path bytes a real handle points at, and a closed handle.
TEST_F(Cmshim, HandlesThatAreNotLiveProfilesFail) {
  HPROFILE closed = api_.Open(profile_path_);
  ASSERT_NE(closed, nullptr);
  ASSERT_TRUE(api_.CloseColorProfile(closed));
  char foreign[MAX_PATH];
  std::strcpy(foreign, profile_path_.c_str());  // looks like a profile, is not ours
  // Content alone must not make a handle valid, since the foreign buffer matches a live handle's
  // bytes exactly; a second close of the closed handle must also fail.
  for (HPROFILE handle : {HPROFILE(nullptr), HPROFILE(foreign), closed}) {
    PROFILEHEADER header;
    DWORD count = 0, size = 4;
    BOOL flag = FALSE;
    SetLastError(0);
    EXPECT_FALSE(api_.GetColorProfileHeader(handle, &header));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(api_.GetCountColorProfileElements(handle, &count));
    EXPECT_FALSE(api_.IsColorProfileTagPresent(handle, Raw("desc"), &flag));
    EXPECT_FALSE(api_.GetColorProfileElement(handle, Raw("desc"), 0, &size, nullptr, nullptr));
    EXPECT_FALSE(api_.IsColorProfileValid(handle, &flag));
    EXPECT_FALSE(api_.CloseColorProfile(handle));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
}

// The readable callback logs each path tried and answers from present, so the test sees both the
// result and the order: the name as given, then the colour directory, then the DLL's own
// directory.
TEST(ProfileSearch, LooksInTheColourDirectoryThenBesideTheDll) {
  std::vector<std::string> asked;
  std::vector<std::string> present;
  cmshim::ProfileSearch search;
  search.readable = [&](const std::string& path) {
    asked.push_back(path);
    for (const std::string& p : present) if (p == path) return true;
    return false;
  };
  std::string colour = "C:\\colour";
  search.colour_directory = [&] { return colour; };
  search.system_directory = [] { return std::string("C:\\sys"); };
  search.own_directory = "C:\\own";

  present = {"C:\\own\\a.icc"};
  EXPECT_EQ(cmshim::FindProfile("a.icc", search), "C:\\own\\a.icc");
  // The bare name is tried first as given, relative to the current directory, before the two
  // directories.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.icc", "C:\\colour\\a.icc", "C:\\own\\a.icc"}));

  present = {"C:\\colour\\a.icc", "C:\\own\\a.icc"};
  // When both directories hold the file, the colour directory's copy wins.
  EXPECT_EQ(cmshim::FindProfile("a.icc", search), "C:\\colour\\a.icc");

  // Without a colour directory from the colour DLL: the system directory's.
  colour.clear();
  present = {"C:\\sys\\color\\a.icc"};
  // With an empty colour directory the search falls back to the system directory plus "\\color".
  EXPECT_EQ(cmshim::FindProfile("a.icc", search), "C:\\sys\\color\\a.icc");

  // An absolute name is only looked for where it says.
  asked.clear();
  present = {"C:\\own\\b.icc"};
  // An absolute name gets a single try where it points, and the own-directory copy of the same
  // file name is ignored, giving an empty result.
  EXPECT_EQ(cmshim::FindProfile("D:\\b.icc", search), "");
  EXPECT_EQ(asked, (std::vector<std::string>{"D:\\b.icc"}));
}

// The limit is inclusive: a 200-byte file is refused with a limit of 199, leaving no data, and
// read whole with a limit of 200.
TEST(ProfileFile, AFileLargerThanTheLimitIsNotRead) {
  const std::string path = TempDirectory() + "\\cmshim-large.icc";
  WriteFile(path, std::vector<uint8_t>(200, 0x41));
  cmshim::FileBytes bytes;
  EXPECT_EQ(cmshim::ReadProfileFile(path.c_str(), &bytes, 199), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(bytes.data, nullptr);
  EXPECT_EQ(cmshim::ReadProfileFile(path.c_str(), &bytes, 200), 0u);
  EXPECT_EQ(bytes.size, 200u);
  DeleteFileA(path.c_str());
}

// A bare name that only the system colour directory holds; and one that
// only this DLL's directory holds, with the current directory elsewhere.
TEST_F(Cmshim, BareNamesFromTheColourDirectoryAndBesideTheDll) {
  // GetColorDirectoryA is taken from the system colour DLL to learn where a bare name should be
  // found.
  HMODULE mscms = LoadLibraryA("mscms.dll");
  ASSERT_NE(mscms, nullptr);
  using GetDirectory = BOOL(WINAPI*)(PCSTR, PSTR, PDWORD);
  const auto get = reinterpret_cast<GetDirectory>(
      reinterpret_cast<void (*)()>(GetProcAddress(mscms, "GetColorDirectoryA")));
  char directory[MAX_PATH];
  DWORD size = sizeof directory;
  ASSERT_TRUE(get(nullptr, directory, &size));
  // The directory may not exist yet in a fresh prefix; an error from creating one that already
  // exists is ignored.
  CreateDirectoryA(directory, nullptr);
  const std::string in_colour = std::string(directory) + "\\cmshim-colour-only.icc";
  WriteFile(in_colour, synthetic_profile::Profile());
  const std::string beside = shim_api::ExeDirectory() + "\\cmshim-beside-only.icc";
  WriteFile(beside, synthetic_profile::Profile());
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  // With the current directory moved to the temp directory, neither bare name resolves there, so
  // only the colour-directory and beside-the-DLL steps can find them.
  SetCurrentDirectoryA(TempDirectory().c_str());

  HPROFILE profile = api_.Open("cmshim-colour-only.icc");
  ASSERT_NE(profile, nullptr) << GetLastError();
  // The handle keeps the full path where the file was found, not the bare name it was opened with.
  EXPECT_EQ(PathOf(api_, profile), in_colour);
  DWORD count = 0;
  EXPECT_TRUE(api_.GetCountColorProfileElements(profile, &count));
  api_.CloseColorProfile(profile);
  profile = api_.Open("cmshim-beside-only.icc");
  ASSERT_NE(profile, nullptr) << GetLastError();
  EXPECT_EQ(PathOf(api_, profile), beside);
  api_.CloseColorProfile(profile);

  // The current directory is restored and both files removed, since they lie outside the fixture's
  // own cleanup.
  SetCurrentDirectoryA(previous);
  DeleteFileA(in_colour.c_str());
  DeleteFileA(beside.c_str());
  FreeLibrary(mscms);
}

// --- Transforms through the default CMM --------------------------------

using Packed = std::array<uint16_t, 4>;

// The reference result for one packed colour: its first three words go through cmmeng::Convert,
// and the pad word plays no part.
Packed Expected(const Packed& lab) {
  const cmmeng::Cmyk c = cmmeng::Convert(lab[0], lab[1], lab[2], false);
  return {c.c, c.m, c.y, c.k};
}

// The first colour from c0 = `from` on whose cache slot is `slot`.
Packed ColourInSlot(uint32_t slot, uint16_t from) {
  // A brute-force search with b fixed at 0x300 and a starting at 1, so the colour found is never
  // (0,0,0); an empty result means no colour maps to the slot.
  for (uint32_t c0 = from; c0 < 0x10000; ++c0) {
    for (uint32_t c1 = 1; c1 < 0x10000; ++c1) {
      if (lab::SlotOf(uint16_t(c0), uint16_t(c1), 0x300) == slot) return {uint16_t(c0), uint16_t(c1), 0x300, 0};
    }
  }
  return {};
}

// Adds one open profile, used as the destination of every transform these tests create and closed
// before the base fixture unloads the DLL.
class Transforms : public Cmshim {
 protected:
  void SetUp() override {
    Cmshim::SetUp();
    profile_ = api_.Open(profile_path_);
    ASSERT_NE(profile_, nullptr);
  }
  void TearDown() override {
    api_.CloseColorProfile(profile_);
    Cmshim::TearDown();
  }
  // No log colour space and no target profile: only the destination is given.
  HTRANSFORM Create() { return api_.CreateColorTransformA(nullptr, profile_, nullptr, 0); }

  // Converts `colours` in one call; the number of CMM conversions it made.
  size_t Convert(HTRANSFORM transform, const std::vector<Packed>& colours, std::vector<Packed>* out) {
    // The CMM's conversion count is read before the call, so the return value counts only this
    // call's conversions.
    const size_t before = cmm_.Count("CMLab2CMYK");
    // One extra element set to 0xAAAA sits past the real outputs to catch a write beyond the count
    // given.
    out->assign(colours.size() + 1, Packed{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
    EXPECT_TRUE(api_.TranslateLab2Cmyk(transform, colours.data(), DWORD(colours.size()), COLOR_Lab,
                                       out->data(), COLOR_CMYK));
    EXPECT_EQ(out->back(), (Packed{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA})) << "nothing written past the array";
    out->pop_back();
    // Every output, whether cached or freshly converted, must match the reference conversion.
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ((*out)[i], Expected(colours[i])) << i;
    return cmm_.Count("CMLab2CMYK") - before;
  }

  // Reads the CMM's trace: Count and Calls give the calls made by name, and Configure sets how the
  // CMM answers.
  cmm_probe::Probe cmm_;
  HPROFILE profile_ = nullptr;
};

// The target is closed and its file deleted right after creation, so the trace must show the paths
// the CMM received at creation time.
TEST_F(Transforms, TheCmmGetsTheProfileObjectsAndTheForwardedCalls) {
  const std::string target_path = TempDirectory() + "\\cmshim-target.icc";
  WriteFile(target_path, synthetic_profile::Profile());
  HPROFILE target = api_.Open(target_path);
  HTRANSFORM transform = api_.CreateColorTransformW(nullptr, profile_, target, 0);
  ASSERT_NE(transform, nullptr) << GetLastError();
  api_.CloseColorProfile(target);
  DeleteFileA(target_path.c_str());
  ASSERT_EQ(cmm_.Count("CMCreateTransformA"), 1u);
  EXPECT_EQ(cmm_.Calls("CMCreateTransformA")[0],
            "CMCreateTransformA module=CMMENG03.DLL dest=" + profile_path_ + " target=" + target_path +
                " colourspace=(null)");

  // in[0] stays (0,0,0) and in[1] is (1000,2000,3000).
  COLOR in[2] = {}, out[2] = {};
  in[1].Lab.L = 1000, in[1].Lab.a = 2000, in[1].Lab.b = 3000;
  EXPECT_TRUE(api_.TranslateColors(transform, in, 2, COLOR_Lab, out, COLOR_CMYK));
  // 5 and 7 are the icm.h values of COLOR_Lab and COLOR_CMYK, forwarded unchanged, and first is
  // in[0].
  EXPECT_EQ(cmm_.Calls("CMTranslateColors")[0], "CMTranslateColors count=2 in=5 out=7 first=0,0,0");
  EXPECT_EQ(out[1].cmyk.cyan, Expected({1000, 2000, 3000, 0})[0]);
  BYTE results[2] = {9, 9};
  // The first colour is changed to L = 65000 so the check results of the two colours differ: 1 for
  // it, 0 for the second.
  in[0].Lab.L = 65000, in[0].Lab.a = 0;
  EXPECT_TRUE(api_.CheckColors(transform, in, 2, COLOR_Lab, results));
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 0);

  // Rows of two 3-byte pixels use 6 of 8 source bytes and 6 of 12 destination bytes, so the
  // strides differ from the row widths.
  uint8_t source[2][8] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, dest[2][12] = {};
  auto callback = [](ULONG, ULONG, LPARAM) -> BOOL { return TRUE; };
  PBMCALLBACKFN callback_pointer = callback;
  EXPECT_TRUE(api_.TranslateBitmapBits(transform, source, BM_RGBTRIPLETS, 2, 2, 8, dest, BM_BGRTRIPLETS,
                                       12, callback_pointer, 0x123456789ALL));
  char expected[256];
  // The expected trace holds the caller's own buffer and callback pointers, so the shim must
  // forward them as they are.
  std::snprintf(expected, sizeof expected,
                "CMTranslateRGBs src=%p in=%d cx=2 cy=2 stride=8 dst=%p out=%d dstride=12 "
                "callback=%p data=123456789a",
                static_cast<void*>(source), int(BM_RGBTRIPLETS), static_cast<void*>(dest),
                int(BM_BGRTRIPLETS), reinterpret_cast<void*>(callback_pointer));
  EXPECT_EQ(cmm_.Calls("CMTranslateRGBs")[0], expected);
  // The second row's first output byte is 255 minus its first input byte, 7.
  EXPECT_EQ(dest[1][0], 0xFF - 7);

  EXPECT_TRUE(api_.DeleteColorTransform(transform));
  EXPECT_EQ(cmm_.Count("CMDeleteTransform"), 1u);
}

TEST_F(Transforms, LabToCmykIsServedFromTheCache) {
  HTRANSFORM transform = Create();
  ASSERT_NE(transform, nullptr) << GetLastError();
  std::vector<Packed> out;
  const Packed a = {30000, 40000, 50000, 0};
  const Packed a_pad = {30000, 40000, 50000, 77};  // the pad word is not compared
  // Three colours, one conversion: the repeats within one call are served from the cache, and the
  // differing pad word does not count as a different colour.
  EXPECT_EQ(Convert(transform, {a, a, a_pad}, &out), 1u);
  EXPECT_EQ(Convert(transform, {a}, &out), 0u) << "a later call hits too";

  const Packed black = {0, 0, 0, 0};
  // (0,0,0) is converted once and its repeat comes from the cache.
  EXPECT_EQ(Convert(transform, {black, black}, &out), 1u) << "(0,0,0) twice: the CMM once";
  const Packed slot_zero = ColourInSlot(0, 1);
  // The slot-0 colour is converted both times while black still hits: 2 conversions in all.
  EXPECT_EQ(Convert(transform, {slot_zero, slot_zero, black}, &out), 2u)
      << "slot 0 caches nothing but (0,0,0)";

  const Packed first = ColourInSlot(1234, 1);
  // Searching from first's L + 1 on gives a different colour in the same slot, 1234.
  const Packed second = ColourInSlot(1234, uint16_t(first[0] + 1));
  // Alternating the two colours that share slot 1234 gives four conversions: each one replaces the
  // other's cached entry.
  EXPECT_EQ(Convert(transform, {first, second, first, second}, &out), 4u)
      << "colliding colours evict each other and both come out right";
  // The CMM is called one colour at a time, and the first call of this test carried colour a.
  EXPECT_EQ(cmm_.Calls("CMLab2CMYK")[0], "CMLab2CMYK count=1 in=5 out=7 first=30000,40000,50000");
  EXPECT_TRUE(api_.DeleteColorTransform(transform));
}

TEST_F(Transforms, AColourTheCmmRefusesStopsTheConversion) {
  // The CMM is set to refuse the colour (5,6,7), which is the second of the three inputs.
  cmm_.Configure("fail_colour=5,6,7");
  HTRANSFORM transform = Create();
  ASSERT_NE(transform, nullptr);
  const Packed in[3] = {{1, 2, 3, 0}, {5, 6, 7, 0}, {8, 9, 10, 0}};
  Packed out[3] = {};
  SetLastError(0);
  EXPECT_FALSE(api_.TranslateLab2Cmyk(transform, in, 3, COLOR_Lab, out, COLOR_CMYK));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // The CMM sees the first two colours and the conversion stops at the refused one, so the third
  // is never converted and out[2] stays zero.
  EXPECT_EQ(cmm_.Count("CMLab2CMYK"), 2u);
  EXPECT_EQ(out[2], (Packed{}));
  // The first colour was converted before the failure, and now converting it alone succeeds.
  EXPECT_TRUE(api_.TranslateLab2Cmyk(transform, in, 1, COLOR_Lab, out, COLOR_CMYK)) << "cached";
  // A count of zero succeeds even with no output array.
  EXPECT_TRUE(api_.TranslateLab2Cmyk(transform, in, 0, COLOR_Lab, nullptr, COLOR_CMYK));
  EXPECT_FALSE(api_.TranslateLab2Cmyk(transform, nullptr, 1, COLOR_Lab, out, COLOR_CMYK));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  api_.DeleteColorTransform(transform);
}

// Bad profile handles are rejected before the CMM is called; only a valid pair reaches it, and
// then the CMM's own failure code is passed back.
TEST_F(Transforms, CreationErrors) {
  SetLastError(0);
  EXPECT_EQ(api_.CreateColorTransformA(nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "no destination profile";
  char foreign[MAX_PATH];
  std::strcpy(foreign, profile_path_.c_str());
  EXPECT_EQ(api_.CreateColorTransformA(nullptr, foreign, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(api_.CreateColorTransformA(nullptr, profile_, foreign, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(cmm_.Count("CMCreateTransformA"), 0u) << "the CMM never sees a bad profile";

  cmm_.Configure("fail_create=1");
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE)) << "the CMM's own error";
}

TEST_F(Transforms, CallsOnMissingOrClosedTransformsFail) {
  HTRANSFORM closed = Create();
  ASSERT_NE(closed, nullptr);
  ASSERT_TRUE(api_.DeleteColorTransform(closed));
  int foreign = 0;
  const struct {
    HTRANSFORM handle;
    DWORD error;
  } cases[] = {{nullptr, ERROR_INVALID_PARAMETER}, {&foreign, ERROR_INVALID_HANDLE}, {closed, ERROR_INVALID_HANDLE}};
  for (const auto& c : cases) {
    COLOR colour = {};
    BYTE result = 0;
    Packed packed = {};
    uint8_t pixel[4] = {};
    SetLastError(0);
    EXPECT_FALSE(api_.TranslateColors(c.handle, &colour, 1, COLOR_Lab, &colour, COLOR_CMYK));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(api_.CheckColors(c.handle, &colour, 1, COLOR_Lab, &result));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(api_.TranslateBitmapBits(c.handle, pixel, BM_RGBTRIPLETS, 1, 1, 4, pixel,
                                          BM_RGBTRIPLETS, 4, nullptr, 0));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(api_.TranslateLab2Cmyk(c.handle, &packed, 1, COLOR_Lab, &packed, COLOR_CMYK));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(api_.DeleteColorTransform(c.handle));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Only the one real deletion reaches the CMM; none of the failing deletes does.
  EXPECT_EQ(cmm_.Count("CMDeleteTransform"), 1u);
}

}  // namespace
