// DDMCORE03 as its callers meet it: models from files, keys, defaults, and
// a devmode whose information block the recording driver accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byteorder.h"
#include "core_test_support.h"
#include "devmode_layout.h"
#include "engine.h"
#include "journal_decoders.h"
#include "journal_format.h"
#include "journal_reader.h"

extern "C" BOOL APIENTRY DrvEnableDriver(ULONG, ULONG, DRVENABLEDATA*);

namespace {

namespace layout = devmode_layout;
using coretest::Block;

// Each test gets a freshly loaded DDMCORE03.DLL. Members initialise in declaration order, so core_
// must stay first: every Get below looks its export up in that module. Get records a failed
// expectation naming any export that is absent, so a missing export shows up as a test failure.
class CoreTest : public ::testing::Test {
 protected:
  coretest::Module core_{"DDMCORE03.DLL"};
  PFN_CDDMLoadDriver load_ = core_.Get<PFN_CDDMLoadDriver>("CDDMLoadDriver");
  PFN_CDDMGetPrinterKeyValue key_ = core_.Get<PFN_CDDMGetPrinterKeyValue>("CDDMGetPrinterKeyValue");
  PFN_CDDMGetStdDefaults defaults_ = core_.Get<PFN_CDDMGetStdDefaults>("CDDMGetStdDefaults");
  PFN_CDDMGetDDMInfo info_ = core_.Get<PFN_CDDMGetDDMInfo>("CDDMGetDDMInfo");
};

TEST_F(CoreTest, LoadsTheModelFileAndRefusesBrokenOnesNamingTheLine) {
  ASSERT_TRUE(core_.loaded());
  // The model file beside the test program must load, so a null result here means the file or its
  // parser broke, not the call.
  EXPECT_NE(load_(coretest::ModelPath().c_str(), 0), nullptr);

  // Last error is cleared first, so the code checked afterwards can only have come from this call.
  SetLastError(0);
  // The test expects the open failure's own code to reach the caller's GetLastError unchanged.
  EXPECT_EQ(load_((coretest::ExeDir() + "NOSUCH.DAT").c_str(), 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(load_(nullptr, 0), nullptr);

  const std::string broken = coretest::ExeDir() + "broken-model.dat";
  const std::string trace = coretest::ExeDir() + "ddmcore-broken.trace";
  DeleteFileA(trace.c_str());
  coretest::WriteFile(broken, "[Model]\nName=M\n[Papers]\n9=A4,2100\n");
  coretest::ScopedEnv env("DDMCORE03_TRACE", trace);
  SetLastError(0);
  EXPECT_EQ(load_(broken.c_str(), 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  const std::string lines = coretest::ReadFile(trace);
  // A trace line is the operation's name, then its formatted arguments: here the path and the
  // flags value 0.
  EXPECT_NE(lines.find("CDDMLoadDriver " + broken + " 0\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("line 4: a paper is name,width"), std::string::npos) << lines;
  // Keys of a broken model fail too: nothing is answered from half a file.
  Block block(broken);
  // Preset to 7 so the check below can prove the failing call left the output untouched.
  DWORD flag = 7;
  EXPECT_EQ(key_(block.get(), 2, "CustomPaperUnit", CDDM_KEY_FLAG, &flag, 4), 0);
  EXPECT_EQ(flag, 7u);
  DeleteFileA(broken.c_str());
  DeleteFileA(trace.c_str());
}

TEST_F(CoreTest, KeysAnswerTheirKindAndFailClearly) {
  Block block(coretest::ModelPath());
  // 64 LONGs are the 256 bytes passed below; the result 1 is the number of entries written.
  LONG list[64] = {};
  EXPECT_EQ(key_(block.get(), 2, "ModelType", CDDM_KEY_NUMBER_LIST, list, 256), 1);
  EXPECT_EQ(list[0], 3);
  char text[261];
  EXPECT_NE(key_(block.get(), 2, "HelpFile", CDDM_KEY_TEXT, text, sizeof text), 0);
  EXPECT_STREQ(text, "T7110DN.HLP");

  // "T7110DN.HLP" needs 12 bytes.
  std::memset(text, 'x', sizeof text);
  // The 11-byte buffer is one short, so the call must fail with ERROR_INSUFFICIENT_BUFFER and
  // write nothing: text[0] keeps its 'x'. With 12 bytes it fits exactly and answers 1.
  SetLastError(0);
  EXPECT_EQ(key_(block.get(), 2, "HelpFile", CDDM_KEY_TEXT, text, 11), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(key_(block.get(), 2, "HelpFile", CDDM_KEY_TEXT, text, 12), 1);

  SetLastError(0);
  // An unknown key and a known key asked as the wrong kind fail with different codes, so callers
  // can tell them apart.
  EXPECT_EQ(key_(block.get(), 2, "NoSuchKey", CDDM_KEY_FLAG, list, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
  EXPECT_EQ(key_(block.get(), 2, "HelpFile", CDDM_KEY_NUMBER, list, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATATYPE));
  EXPECT_EQ(key_(block.get(), 2, "HelpFile", 4, list, 4), 0) << "no kind 4";
  EXPECT_EQ(key_(block.get(), 2, nullptr, CDDM_KEY_FLAG, list, 4), 0);

  // Blocks that are absent, unsigned or name no model.
  SetLastError(0);
  // A null block fails with ERROR_INVALID_PARAMETER; the unsigned block and the block without a
  // data file must fail too, though their codes are not checked.
  EXPECT_EQ(key_(nullptr, 2, "ModelType", CDDM_KEY_NUMBER_LIST, list, 256), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  Block unsigned_block(coretest::ModelPath());
  unsigned_block.info.Signature = 0;
  EXPECT_EQ(key_(unsigned_block.get(), 2, "ModelType", CDDM_KEY_NUMBER_LIST, list, 256), 0);
  Block no_model(coretest::ModelPath());
  no_model.info.pDataFile = nullptr;
  EXPECT_EQ(key_(no_model.get(), 2, "ModelType", CDDM_KEY_NUMBER_LIST, list, 256), 0);
}

// The FAIL variable is set only inside the inner scope, so the calls before and after it must
// answer normally. This shows the variable is read at every call, not once at load.
TEST_F(CoreTest, TracesEveryCallAndFailsWhereItIsTold) {
  const std::string trace = coretest::ExeDir() + "ddmcore-calls.trace";
  DeleteFileA(trace.c_str());
  coretest::ScopedEnv env("DDMCORE03_TRACE", trace);
  Block block(coretest::ModelPath());
  // CDDM_DEVMODE_BUFFER bytes leave room for the public part, the private part and the information
  // block behind them.
  std::vector<uint8_t> devmode(CDDM_DEVMODE_BUFFER);
  auto* dm = reinterpret_cast<DEVMODEA*>(devmode.data());
  EXPECT_TRUE(defaults_(block.get(), dm));
  {
    // Names are matched whole against each comma-separated entry, so both listed operations fail
    // and no others do.
    coretest::ScopedEnv fail("DDMCORE03_FAIL", "CDDMGetDDMInfo,CDDMGetStdDefaults");
    SetLastError(0);
    EXPECT_FALSE(defaults_(block.get(), dm));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    EXPECT_FALSE(info_(block.get(), dm));
  }
  // The failure scope has ended, so the same call that was refused above now succeeds with the
  // same block and devmode.
  EXPECT_TRUE(info_(block.get(), dm));
  const std::string lines = coretest::ReadFile(trace);
  EXPECT_NE(lines.find("CDDMGetStdDefaults (made to fail)\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CDDMGetDDMInfo (made to fail)\n"), std::string::npos) << lines;
  DeleteFileA(trace.c_str());
}

TEST_F(CoreTest, DefaultsAreTheModelsAndFillTheModelTypeByte) {
  Block block(coretest::ModelPath());
  // Filled with 0xCC so the last check can see any byte written past dmSize + dmDriverExtra.
  std::vector<uint8_t> devmode(CDDM_DEVMODE_BUFFER, 0xCC);
  auto* dm = reinterpret_cast<DEVMODEA*>(devmode.data());
  ASSERT_TRUE(defaults_(block.get(), dm));
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(dm->dmDriverExtra, layout::kPrivMinSize);
  EXPECT_STREQ(reinterpret_cast<char*>(dm->dmDeviceName), "tintora 7110DN");
  EXPECT_EQ(dm->dmPaperSize, 9);
  EXPECT_EQ(dm->dmPrintQuality, 600);
  EXPECT_EQ(dm->dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(dm->dmDefaultSource, 15) << "the first source of tray set 0";
  // The private part starts right behind the public part, at offset dmSize.
  const uint8_t* priv = devmode.data() + dm->dmSize;
  EXPECT_EQ(priv[layout::kPrivModelType], 3) << "ModelType";
  // A fresh devmode's private length field holds the minimal private size; ForTheDriver below
  // rewrites this field.
  EXPECT_EQ(bytes::Load32(priv + layout::kPrivLength), layout::kPrivMinSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(priv + layout::kPrivModelName), "tintora 7110DN");
  EXPECT_EQ(devmode[dm->dmSize + dm->dmDriverExtra], 0xCC) << "nothing written past the private part";

  SetLastError(0);
  // A null devmode and a null block both fail; the code is read after the second call.
  EXPECT_FALSE(defaults_(block.get(), nullptr));
  EXPECT_FALSE(defaults_(nullptr, dm));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CoreTest, AnInformationBlockNeedsRoomBehindThePrivatePart) {
  Block block(coretest::ModelPath());
  std::vector<uint8_t> devmode(CDDM_DEVMODE_BUFFER);
  auto* dm = reinterpret_cast<DEVMODEA*>(devmode.data());
  ASSERT_TRUE(defaults_(block.get(), dm));
  // 156 + extra + 0x200 bytes must fit in the 16 KiB buffer: 15872 - 156 is
  // the largest private part that leaves room.
  dm->dmDriverExtra = static_cast<WORD>(CDDM_DEVMODE_BUFFER - 0x200 - sizeof(DEVMODEA) + 1);
  EXPECT_FALSE(info_(block.get(), dm));
  dm->dmDriverExtra = static_cast<WORD>(CDDM_DEVMODE_BUFFER - 0x200 - sizeof(DEVMODEA));
  EXPECT_TRUE(info_(block.get(), dm));
  // Twenty bytes is far shorter than DEVMODEA, so the private part could not be found behind it.
  dm->dmSize = 20;
  EXPECT_FALSE(info_(block.get(), dm)) << "a public part too short";
  EXPECT_FALSE(info_(block.get(), nullptr));
}

// The dot-gain lookup the halftone tables use, step by step: the key list,
// the model index, the key, the section, the number.
TEST_F(CoreTest, AnswersTheProfileLookupAndGeometryCalls) {
  Block block(coretest::ModelPath());
  auto load_string = core_.Get<PFN_CDDMLoadString>("CDDMLoadString");
  auto model_index = core_.Get<PFN_CDDMGetPrinterModelIndex>("CDDMGetPrinterModelIndex");
  auto create_key = core_.Get<PFN_CDDMCreateProfileKey>("CDDMCreateProfileKey");
  auto find_section = core_.Get<PFN_CDDMFindProfileSection>("CDDMFindProfileSection");
  auto search = core_.Get<PFN_CDDMProfileSearch>("CDDMProfileSearch");
  auto get_profile = core_.Get<PFN_CDDMGetProfile>("CDDMGetProfile");
  auto enumerate = core_.Get<PFN_CDDMEnumerateKeys>("CDDMEnumerateKeys");

  char name[128];
  // String resource 1122 holds a key name 11 characters long. That key's number list has three
  // entries, and the call below passes 32 bytes of room for them.
  ASSERT_EQ(load_string(nullptr, 1122, name, sizeof name), 11);
  LONG codes[8];
  ASSERT_EQ(key_(block.get(), 2, name, CDDM_KEY_NUMBER_LIST, codes, sizeof codes), 3);
  EXPECT_EQ(codes[2], 6);
  DWORD index = 99;
  // The index is written only into a buffer at least DWORD-sized; three bytes is refused.
  ASSERT_TRUE(model_index(block.get(), &index, sizeof index));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(model_index(block.get(), &index, 3));
  const LONG values[] = {600, 600, 2};
  char key[64];
  // The values are joined with commas: "600,600,2" is 9 characters. The result excludes the
  // terminating zero, so a 9-byte buffer is refused.
  ASSERT_EQ(create_key(block.get(), values, 3, key, sizeof key), 9u);
  EXPECT_STREQ(key, "600,600,2");
  EXPECT_EQ(create_key(block.get(), values, 3, key, 9), 0u) << "no room for the zero";
  EXPECT_EQ(create_key(block.get(), nullptr, 3, key, sizeof key), 0u);
  char section[64];
  // Section id 1104 maps to "DotGain"; 1105 maps to nothing and answers 0.
  ASSERT_NE(find_section(block.get(), 1104, section, sizeof section), 0u);
  EXPECT_STREQ(section, "DotGain");
  EXPECT_EQ(find_section(block.get(), 1105, section, sizeof section), 0u);
  DWORD dot_gain = 0;
  // The search looks the key up in the section and writes a DWORD. An unknown key fails, and so
  // does a 2-byte buffer.
  ASSERT_TRUE(search(block.get(), section, key, &dot_gain, sizeof dot_gain));
  EXPECT_EQ(dot_gain, 14u);
  EXPECT_FALSE(search(block.get(), section, "300,300,2", &dot_gain, sizeof dot_gain));
  EXPECT_FALSE(search(block.get(), section, key, &dot_gain, 2));
  char text[8];
  // The answer is the text length, here 2 for "16", not counting its zero.
  EXPECT_EQ(get_profile(block.get(), "DotGain", "1200,1200,1", text, sizeof text), 2u);
  EXPECT_STREQ(text, "16");

  // "Photo", "Text" and the empty name that ends the list: 12 bytes.
  char names[12];
  ASSERT_EQ(load_string(nullptr, 2269, name, sizeof name), 9);
  // Returns the name count, 2; the 12 bytes are "Photo\0" (6), "Text\0" (5) and the final zero
  // (1). At 11 bytes the final zero no longer fits, so the whole call fails.
  ASSERT_EQ(enumerate(block.get(), name, names, sizeof names), 2u);
  EXPECT_EQ(std::string(names, sizeof names), std::string("Photo\0Text\0\0", 12));
  EXPECT_EQ(enumerate(block.get(), name, names, 11), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(load_string(nullptr, 2253, name, 8), 0) << "\"HelpFile\" needs 9 characters";
  // Resource id 1 holds no string, so the call answers 0.
  EXPECT_EQ(load_string(nullptr, 1, name, sizeof name), 0);

  auto paper_size = core_.Get<PFN_GetPaperSize>("GetPaperSize");
  auto paper_area = core_.Get<PFN_CDDMGetPaperArea>("CDDMGetPaperArea");
  auto resolutions = core_.Get<PFN_CDDMGetResolutionList>("CDDMGetResolutionList");
  CDDM_PAPER_SIZE size = {};
  // The width is in tenths of a millimetre: 2100 is 210 mm.
  ASSERT_TRUE(paper_size(block.get(), DMPAPER_A4, &size));
  EXPECT_EQ(size.Width, 2100);
  EXPECT_EQ(size.Unit, DWORD(CDDM_UNIT_TENTH_MM));
  EXPECT_FALSE(paper_size(block.get(), 512, &size)) << "custom papers are the media service's";
  CDDM_PAPER_AREA area = {};
  // The margins are 42 tenths (4.2 mm), so the bottom edge is 2970 - 42. A struct size one byte
  // short is refused.
  ASSERT_TRUE(paper_area(block.get(), DMPAPER_A4, &area, sizeof area));
  EXPECT_EQ(area.Left, 42);
  EXPECT_EQ(area.Bottom, 2970 - 42);
  EXPECT_FALSE(paper_area(block.get(), DMPAPER_A4, &area, sizeof area - 1));
  CDDM_RESOLUTION list[2];
  // A null list makes the call return only the count; the second call fills both entries.
  ASSERT_EQ(resolutions(block.get(), nullptr), 2u);
  ASSERT_EQ(resolutions(block.get(), list), 2u);
  EXPECT_EQ(list[1].Y, 1200);
}

// ---- The devmode reaches the recording driver ----

// What the printer interface DLL does with the core's devmode before a
// device context is created with it: the private part's length field gets
// the old dmDriverExtra, dmDriverExtra grows by the block, and the devmode
// is widened (names to UTF-16, dmSize + 64).
std::vector<uint8_t> ForTheDriver(const std::vector<uint8_t>& ansi) {
  const auto* dm = reinterpret_cast<const DEVMODEA*>(ansi.data());
  const uint32_t extra = dm->dmDriverExtra;
  const uint8_t* priv = ansi.data() + dm->dmSize;
  // The information block begins at dmSize + dmDriverExtra, and its own length field gives its
  // size.
  const uint32_t block_size = bytes::Load32(priv + extra + layout::kInfoLength);
  std::vector<uint8_t> wide(sizeof(DEVMODEW) + extra + block_size);
  auto* w = reinterpret_cast<DEVMODEW*>(wide.data());
  // Device names are plain bytes, so each is zero-extended into one UTF-16 unit.
  for (int i = 0; i < CCHDEVICENAME; ++i) w->dmDeviceName[i] = dm->dmDeviceName[i];
  // From dmSpecVersion up to dmFormName the A and W layouts match byte for byte. dmFormName is
  // skipped, which leaves the wide form name all zeros.
  std::memcpy(&w->dmSpecVersion, &dm->dmSpecVersion,
              offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  // Everything after dmFormName also matches between the two layouts and is copied as one block.
  std::memcpy(&w->dmLogPixels, &dm->dmLogPixels, sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  w->dmSize = sizeof(DEVMODEW);
  // The driver's private size now covers both the private part and the block appended to it.
  w->dmDriverExtra = static_cast<WORD>(extra + block_size);
  std::memcpy(wide.data() + sizeof(DEVMODEW), priv, extra + block_size);
  // The private length field gets the old dmDriverExtra, so the driver can find where the block
  // starts inside its enlarged private area.
  bytes::Store32(wide.data() + sizeof(DEVMODEW) + layout::kPrivLength, extra);
  return wide;
}

// One driver run: the settings written into the devmode, what the driver must report for them, and
// a label for failures.
struct Setting {
  short orientation;
  short color;
  short resolution;
  ULONG bits_per_pixel;
  const char* why;
};

TEST_F(CoreTest, ItsDevmodeEnablesTheDriverWithTheChosenSettings) {
  const Setting settings[] = {
      {DMORIENT_PORTRAIT, DMCOLOR_COLOR, 600, 24, "the model's defaults"},
      {DMORIENT_LANDSCAPE, DMCOLOR_MONOCHROME, 1200, 8, "turned, grey, fine"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.why);
    Block block(coretest::ModelPath());
    std::vector<uint8_t> ansi(CDDM_DEVMODE_BUFFER);
    auto* dm = reinterpret_cast<DEVMODEA*>(ansi.data());
    ASSERT_TRUE(defaults_(block.get(), dm));
    dm->dmOrientation = s.orientation;
    dm->dmColor = s.color;
    // One resolution sets both dmPrintQuality and dmYResolution, so the X and Y resolutions agree.
    dm->dmPrintQuality = dm->dmYResolution = s.resolution;
    // The information block must be appended before ForTheDriver, which reads the block's length.
    ASSERT_TRUE(info_(block.get(), dm));

    gdiengine::Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    gdiengine::Engine::Device* device = engine.EnableDevice(ForTheDriver(ansi), L"LPT1:");
    ASSERT_NE(device, nullptr) << "the driver refused the core's devmode";
    EXPECT_EQ(device->gdi_info.ulLogPixelsX, ULONG(s.resolution));
    EXPECT_EQ(device->gdi_info.cBitsPixel, s.bits_per_pixel);
    // A4 less 4.2 mm margins, turned for landscape.
    const ULONG narrow = (2100 - 84) * s.resolution / 254, tall = (2970 - 84) * s.resolution / 254;
    const bool landscape = s.orientation == DMORIENT_LANDSCAPE;
    EXPECT_EQ(device->gdi_info.ulHorzRes, landscape ? tall : narrow);
    EXPECT_EQ(device->gdi_info.ulVertRes, landscape ? narrow : tall);
    ASSERT_TRUE(engine.StartDoc(device, L"Core", 1));
    ASSERT_TRUE(engine.StartPage(device));
    ASSERT_TRUE(engine.SendPage(device));
    ASSERT_TRUE(engine.EndDoc(device, 0));
    engine.DisableDevice(device);

    // The journal's job header carries the devmode copy with the settings.
    const std::vector<uint8_t>& out = engine.output();
    journal::JournalView view{out.data(), out.size()};
    journal::ForwardWalker walker(view);
    journal::Record record;
    journal::DocInfo doc;
    bool found = false;
    // Records are walked in order until the first DOCINFO that decodes; the loop ends early once
    // found is true.
    while (!found && walker.Next(&record)) {
      journal::Error error;
      found = record.type == journal::IMFR_DOCINFO && journal::DecodeDocInfo(record, &doc, &error);
    }
    ASSERT_TRUE(found);
    ASSERT_GE(doc.devmode.size, sizeof(DEVMODEW));
    const uint8_t* copy = doc.devmode.data;
    EXPECT_EQ(bytes::Load16(copy + layout::kOrientation), uint16_t(s.orientation));
    EXPECT_EQ(bytes::Load16(copy + layout::kPrintQuality), uint16_t(s.resolution));
    EXPECT_EQ(bytes::Load16(copy + offsetof(DEVMODEW, dmColor)), uint16_t(s.color));
    // The copy in the journal reports only the minimal private size, not the enlarged
    // dmDriverExtra the driver was given.
    EXPECT_EQ(bytes::Load16(copy + layout::kDriverExtra), layout::kPrivMinSize)
        << "the copy stops at the private part";
  }
}

}  // namespace
