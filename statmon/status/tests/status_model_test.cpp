// The status model over the tintora 7110DN status data file, read with the
// profile functions in code page 936 as the monitor reads it: replies in;
// code, texts, icon, options word, picture layers, job fields and the
// shared registry values out.
#include "status_model.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "recording_display.h"
#include "windows_status.h"
#include "win_text.h"

namespace {

using status::StatusField;
using Layers = std::vector<std::string>;

// The data file is looked for next to the test executable: the path is cut just after its last
// backslash and the name is appended.
std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + name;
}

// Text passes through UTF-16. Utf8 and Ansi move between the UTF-8 literals in the tests and the
// ANSI code page the model reads and writes.
std::string Convert(const std::string& text, UINT from, UINT to) {
  return wintext::ToNarrow(wintext::ToWide(text, from), to);
}
std::string Utf8(const std::string& ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }
std::string Ansi(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which the C library does not accept.
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The model data file, with values a test changes (given in UTF-8) or
// removes.
class ModelData : public status::StatusData {
 public:
  // Reads fall through to the INI file built with the tests unless a test has overridden the key.
  ModelData() : file_(BuiltFile("STWTCH03.INI")) {}
  void Set(const std::string& section, const std::string& key, const std::string& utf8) {
    // Overrides are keyed on lower-case section and key, so they match reads in any case, as the
    // profile functions do. Values are converted to ANSI because that is what the file would hold.
    overrides_[{Lower(section), Lower(key)}] = Ansi(utf8);
  }
  void Remove(const std::string& section, const std::string& key) {
    // A nullopt entry makes Read report the key as missing even though the file has it.
    overrides_[{Lower(section), Lower(key)}] = std::nullopt;
  }
  std::optional<std::string> Read(const std::string& section, const std::string& key) override {
    // Keys are recorded before the override lookup, so every [CodesToBmps] key the model builds is
    // seen, found or not.
    if (Lower(section) == "codestobmps") picture_keys.push_back(key);
    const auto it = overrides_.find({Lower(section), Lower(key)});
    if (it != overrides_.end()) return it->second;
    return file_.Read(section, key);
  }
  std::vector<std::pair<std::string, std::string>> Section(const std::string& section) override {
    // Section lists come only from the file; overrides do not change them.
    return file_.Section(section);
  }

  std::vector<std::string> picture_keys;  // [CodesToBmps] keys read, in order

 private:
  status::IniStatusData file_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> overrides_;
};

// The Windows services with a clock the test moves.
class TestHost : public status::StatusHost {
 public:
  // Only the tick is the test's; every other service goes to the real Windows host.
  uint32_t TickCount() override { return tick; }
  status::LocalTime Now() override { return real.Now(); }
  std::string Utf8ToAnsi(std::string_view text) override { return real.Utf8ToAnsi(text); }
  std::string SystemMessage(uint32_t error) override { return real.SystemMessage(error); }
  void AppendToLog(const std::string& path, std::string_view text) override {
    real.AppendToLog(path, text);
  }
  void ExportValue(const std::string& name, const std::string& text) override {
    real.ExportValue(name, text);
  }
  // Job expiry and supplies timing are measured from this value.
  uint32_t tick = 5000;
  status::WindowsStatusHost real;
};

const std::string kStatusReady =
    "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f";
const std::string kDeviceReady =
    "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f";

// Only the code, the error list, cyan and the drum vary; the other levels stay fixed, so a test
// can check one level without the others changing.
std::string Dstatus(int code, const std::string& errors = "", int toner_c = 75, int drum = 60) {
  return "@PJL INFO DSTATUS\r\nCODE=" + std::to_string(code) +
         "\r\nCONSUMETONERK=80\r\nCONSUMETONERC=" + std::to_string(toner_c) +
         "\r\nCONSUMETONERM=70\r\nCONSUMETONERY=65\r\nCONSUMETRSBELT=90\r\nCONSUMEIMGDRUM=" +
         std::to_string(drum) + "\r\nCONSUMEFUSER=85\r\nCONSUMETONERCOUNTERFEITM=1\r\nERRORS=\"" +
         errors + "\"\r\n\f";
}

std::string Config(const std::string& body) { return "@PJL INFO CONFIG\r\n" + body + "\f"; }

const std::string kDuplexInstalled =
    "DUPLEX=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n";
// The option is named both as the current value and as the second enumerated entry.
std::string OutputOption(const std::string& option) {
  return "OUTOPTION=" + option + " [2 ENUMERATED]\r\n\tNOTINSTALLED\r\n\t" + option + "\r\n";
}

std::string JobStart(const std::string& name) {
  return "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + name + "\"\r\n\f";
}
std::string JobEnd(const std::string& name, int pages, const std::string& result) {
  return "@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGES=" + std::to_string(pages) +
         "\r\nRESULT=" + result + "\r\n\f";
}
std::string Page(int page) { return "@PJL USTATUS PAGE\r\n" + std::to_string(page) + "\r\n\f"; }

class StatusModelTest : public ::testing::Test {
 protected:
  static constexpr char kPrinter[] = "tintora 7110DN";
  static constexpr char kPort[] = "IP_127.0.0.2";

  void SetUp() override {
    // The monitor creates the key with empty values when it starts.
    HKEY key = nullptr;
    // The assert stops the test if the key cannot be created, since every export check reads it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, status::kExportKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    // The model is released first, so nothing is left holding it when the key it exports to is
    // removed.
    model_.reset();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, status::kExportKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, status::kExportKey);
  }

  // Built on first use, so a test can change data_ or reset model_ first; Model() then builds a
  // fresh model that sees those changes.
  status::StatusModel& Model() {
    if (!model_) {
      model_ = std::make_unique<status::StatusModel>(
          data_, display_, host_,
          status::StatusIdentity{BuiltFile("STWTCH03.INI"), true, kPrinter, kPort});
      // A model without a parser drops replies, so every test relies on this call succeeding.
      EXPECT_TRUE(model_->CreateParser());
    }
    return *model_;
  }
  void Feed(const std::string& reply) { Model().FeedReply(reply); }
  void Show(bool may_pop_up = true) { Model().ShowStatus(may_pop_up); }

  std::string Exported(const std::string& name) {
    char value[256] = {};
    // One byte is held back so the value always ends in a terminator.
    DWORD size = sizeof value - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, status::kExportKey, name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
      // A value that is missing or not a string reads as "(none)", which cases use to expect no
      // export.
      return "(none)";
    }
    return value;
  }
  // The code is exported under "<printer> <port>" and the toner levels under "<printer>
  // TonerRemain".
  std::string ExportedCode() { return Exported(std::string(kPrinter) + " " + kPort); }
  std::string ExportedToner() { return Exported(std::string(kPrinter) + " TonerRemain"); }

  // Fields hold ANSI text and are turned into UTF-8 to compare with the literals.
  std::string StatusText() { return Utf8(display_.Field(StatusField::kStatusText)); }
  std::string RecoveryText() { return Utf8(display_.Field(StatusField::kRecoveryText)); }
  std::string JobName() { return Utf8(display_.Field(StatusField::kJobName)); }

  ModelData data_;
  status::RecordingDisplay display_;
  TestHost host_;
  std::unique_ptr<status::StatusModel> model_;
};

struct ShowCase {
  const char* name;
  std::vector<std::string> replies;
  uint32_t code;
  const char* status;
  const char* recovery;
  const char* icon;
  Layers picture;
  const char* exported;
};

TEST_F(StatusModelTest, RepliesBecomeWhatIsShown) {
  // Three cases check more than a plain lookup. With several errors, the code is 49999, the texts
  // are numbered in priority order and the first of that order is exported. The finisher case
  // shows an output-bin code multiplied by 100. In the cut reply, an unknown key before CODE makes
  // the whole DSTATUS reply ignored.
  const ShowCase cases[] = {
      {"info status", {kStatusReady}, 10001, "就绪", "打印机已就绪，可以打印。", "BLUEICON",
       {"IDB_FRAME", "IDB_TRAY1"}, "10001"},
      // Unsolicited device status sets the code; only DSTATUS forms export.
      {"ustatus device with code, display and online", {kDeviceReady}, 10001, "就绪",
       "打印机已就绪，可以打印。", "BLUEICON", {"IDB_FRAME", "IDB_TRAY1"}, "(none)"},
      {"an error", {Dstatus(40010)}, 40010, "纸盘 1 缺纸",
       "请在纸盘 1 中装入纸张。\r\n装好后按“继续”。", "REDICON",
       {"IDB_FRAME", "IDB_TRAY1", "IDB_ERRTRAY1"}, "40010"},
      {"a warning is exported but is not the status", {kStatusReady, Dstatus(30112)}, 10001,
       "就绪", "打印机已就绪，可以打印。", "BLUEICON", {"IDB_FRAME", "IDB_TRAY1"}, "30112"},
      // With the duplex unit installed the layer states pick their own entry.
      {"a jam in the duplex unit", {Config(kDuplexInstalled), Dstatus(40038)}, 40038, "卡纸",
       "请打开前盖并清除卡纸。\t然后关闭前盖。", "REDICON",
       {"IDB_FRAME", "IDB_TRAY1", "IDB_DUPLEX", "IDB_ERRJAM"}, "40038"},
      {"several errors, highest priority first",
       {Dstatus(49999, "40010,40021,41000,30102")}, 49999,
       " 01: 前盖打开\r\n\r\n 02: 纸盘 1 缺纸\r\n\r\n 03: 碳粉用尽\r\n\r\n",
       " 01:\r\n请关闭前盖。\r\n\r\n 02:\r\n请在纸盘 1 中装入纸张。\r\n装好后按“继续”。\r\n\r\n"
       " 03:\r\n请更换黑色碳粉盒。\r\n\r\n",
       "CYANICON", {"IDB_FRAME", "IDB_TRAY1", "IDB_ERRCOVER"}, "40021"},
      {"an undefined printer code", {Dstatus(12345)}, 12345, "未定义的 PJL 状态代码：12345",
       "打印机发送了未定义的状态代码。\r\nIf 如果出现打印问题，请重新安装驱动程序。", "REDICON",
       {}, "12345"},
      {"output bin full with the finisher", {Config(OutputOption("FINISHER")), Dstatus(420801)},
       42080100, "装订器出纸槽已满", "请取走装订器出纸槽中的纸张。", "YELLOWICON", {}, "420801"},
      {"ready is shown as printing while a job runs", {JobStart("a.doc"), kDeviceReady}, 10023,
       "正在打印", "正在处理打印作业。", "BLUEICON", {"IDB_FRAME", "IDB_TRAY1"}, "(none)"},
      {"a reply cut before its code changes nothing",
       {kStatusReady, "@PJL INFO DSTATUS\r\nFROB=1\r\nCODE=40010\r\n\f"}, 10001, "就绪",
       "打印机已就绪，可以打印。", "BLUEICON", {"IDB_FRAME", "IDB_TRAY1"}, "10001"},
      {"no data yet", {"@PJL INFO STATUS\r\nCODE=999999\r\n\f"}, 999999,
       "正在等待打印机的数据...", "请稍候。", "!STATUS", {"IDB_FRAME"}, "999999"},
      {"escapes in the texts", {"@PJL USTATUS DEVICE\r\nCODE=10003\r\n\f"}, 10003, "正在预热",
       "请稍候。\t预热约需 30 秒\\。", "BLUEICON", {"IDB_FRAME", "IDB_TRAY1"}, "(none)"},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown and SetUp are run again for each case so that every case starts with an empty
    // export key and a new model, and the display is replaced with an empty recorder.
    TearDown();
    SetUp();
    display_ = status::RecordingDisplay();
    for (const std::string& reply : c.replies) Feed(reply);
    Show();
    EXPECT_EQ(Model().fields().code, c.code);
    EXPECT_EQ(StatusText(), c.status);
    EXPECT_EQ(RecoveryText(), c.recovery);
    EXPECT_EQ(display_.icon, c.icon);
    EXPECT_EQ(display_.picture, c.picture);
    EXPECT_EQ(ExportedCode(), c.exported);
  }
}

TEST_F(StatusModelTest, ConsumablesAreStoredAndExportedWithTheCode) {
  Feed(Dstatus(10001, "", 42, 55));
  const status::StatusFields& f = Model().fields();
  EXPECT_EQ(f.toner_k, 80);
  EXPECT_EQ(f.toner_c, 42);
  EXPECT_EQ(f.toner_m, 70);
  EXPECT_EQ(f.toner_y, 65);
  EXPECT_EQ(f.belt, 90);
  EXPECT_EQ(f.drum, 55);
  EXPECT_EQ(f.fuser, 85);
  EXPECT_EQ(f.counterfeit_m, 1);
  // The exported order is C, M, Y, K, which differs from the order the reply lists them in.
  EXPECT_EQ(ExportedToner(), "42,70,65,80");  // C, M, Y, K

  // Without the consumables capability levels are not read.
  model_.reset();
  // model_ was reset, so the Feed below builds a new model that reads this value.
  data_.Set("Misc", "PJLcapabilities", "1,2,3");
  Feed(Dstatus(10001, "", 42, 55));
  EXPECT_EQ(Model().fields().toner_c, 0);
}

TEST_F(StatusModelTest, InstalledOptionsFromInfoConfig) {
  const struct {
    const char* name;
    std::vector<std::string> bodies;
    uint32_t options;
  } cases[] = {
      {"duplex installed, tray 2 not",
       {"IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n" + kDuplexInstalled +
        "TRAY2=NOTINSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\nMEMORY=131072\r\n"},
       0x4040},
      {"manual feed, LCC as tray 4, shift tray, network card",
       {"IN TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY4 LCC\r\n\tMANUAL\r\n"
        "SHIFTRAY=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
        "NETCARD=ETHERNETCARD [1 ENUMERATED]\r\n\tETHERNETCARD\r\n"},
       0x7801},
      {"trays named INTRAYn and INPTRAYn, 5-bin mailbox",
       {"INTRAY2=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"
        "INPTRAY3=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"
        "INTRAY4=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"
        "INTRAY5=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n" + OutputOption("5BIN-MAILBIN")},
       0x409E},
      {"TRAYn wins over INTRAYn",
       {"TRAY2=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"
        "TRAY3=NOTINSTALLED [1 ENUMERATED]\r\n\tNOTINSTALLED\r\n"
        "INTRAY3=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"},
       0x4002},
      {"unknown first item: only the configuration is known",
       {"FROB TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n" + kDuplexInstalled}, 0x4000},
      {"a later reply clears the duplex unit",
       {kDuplexInstalled, "DUPLEX=NOTINSTALLED [1 ENUMERATED]\r\n\tNOTINSTALLED\r\n"}, 0x4000},
      {"output options add up", {OutputOption("10BIN-MAILBIN"), OutputOption("MAILBIN-FINISHER")},
       0x4500},
  };
  for (const auto& c : cases) {
    // Each case starts from a new model so that options from the last case do not carry over;
    // inside a case the replies add to or clear earlier bits, as the "later reply" case shows.
    model_.reset();
    for (const std::string& body : c.bodies) Feed(Config(body));
    EXPECT_EQ(Model().fields().options, c.options) << c.name;
  }
  // ClearOptions zeroes the whole word.
  Model().ClearOptions();
  EXPECT_EQ(Model().fields().options, 0u);
}

TEST_F(StatusModelTest, OptionsSwitchPictureLayers) {
  const struct {
    const char* name;
    std::vector<std::string> bodies;
    const char* states;
    Layers picture;
  } cases[] = {
      {"nothing known", {}, "110000011110", {"IDB_FRAME", "IDB_TRAY1"}},
      // FINISHER comes after 5BIN-MAILBIN and turns the mailbox off again.
      {"a later key undoes an earlier one",
       {OutputOption("5BIN-MAILBIN"), OutputOption("FINISHER")}, "110001011110",
       {"IDB_FRAME", "IDB_TRAY1", "IDB_FINISHER"}},
      {"mailbox finisher", {OutputOption("MAILBIN-FINISHER")}, "110001111110",
       {"IDB_FRAME", "IDB_TRAY1", "IDB_FINISHER", "IDB_MAILBOX"}},
      // Its list is longer than DEFAULT: the extra entries switch nothing,
      // and the layer states keep their length.
      {"an option list longer than the default", {OutputOption("10BIN-MAILBIN")},
       "110000111110", {"IDB_FRAME", "IDB_TRAY1", "IDB_MAILBOX"}},
      {"tray 2 and the LCC",
       {"IN TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY4 LCC\r\n\tMANUAL\r\n"
        "DUPLEX=NOTINSTALLED [1 ENUMERATED]\r\n\tNOTINSTALLED\r\n"
        "TRAY2=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n"},
       "111000011111", {"IDB_FRAME", "IDB_TRAY1", "IDB_TRAY2", "IDB_LCC"}},
  };
  for (const auto& c : cases) {
    model_.reset();
    for (const std::string& body : c.bodies) Feed(Config(body));
    Feed(kStatusReady);
    // Cleared after feeding, so only the keys read by PictureLayers are checked; the first of them
    // names the code, "_C_" and the twelve layer states.
    data_.picture_keys.clear();
    EXPECT_EQ(Model().PictureLayers(), c.picture) << c.name;
    ASSERT_FALSE(data_.picture_keys.empty());
    EXPECT_EQ(data_.picture_keys[0], std::string("10001_C_") + c.states) << c.name;
  }
}

TEST_F(StatusModelTest, MissingDefaultLayersShowOneErrorBox) {
  data_.Remove("BMPOptions", "DEFAULT");
  Feed(kStatusReady);
  // A repaint while the box is open asks for the picture again.
  display_.while_data_error = [this] { Show(false); };
  Show();
  ASSERT_EQ(display_.data_errors.size(), 1u);
  EXPECT_EQ(Utf8(display_.data_error_caption), "缺少 INI 数据");
  EXPECT_EQ(Utf8(display_.data_errors[0]),
            "错误：数据文件可能已损坏或破坏。\n可能需要重新安装。\n\n详细信息：\n文件：" +
                Utf8(BuiltFile("STWTCH03.INI")) + "\n段：[BMPOptions]\n条目：'DEFAULT'。\n扩展信息=1");
  // The picture is left empty when its data is missing, while the texts are still set.
  EXPECT_TRUE(display_.picture.empty());
  EXPECT_EQ(StatusText(), "就绪") << "the rest of the status is still shown";

  model_.reset();
  display_ = status::RecordingDisplay();
  // With WarnUnkPjl at 0 the same missing entry opens no box; the new model built by Show reads
  // it.
  data_.Set("Misc", "WarnUnkPjl", "0");
  Show();
  EXPECT_TRUE(display_.data_errors.empty());
}

TEST_F(StatusModelTest, OutputBinCodesScaleByTheLastKnownOutputOption) {
  const struct {
    const char* option;
    uint32_t shown;
  } cases[] = {{"5BIN-MAILBIN", 420801}, {"10BIN-MAILBIN", 4208010}, {"FINISHER", 42080100}};
  for (const auto& c : cases) {
    model_.reset();
    Feed(Config(OutputOption(c.option)));
    Feed(Dstatus(420801));
    Show();
    EXPECT_EQ(Model().fields().code, c.shown) << c.option;
  }
  // The factor stays when the options are cleared at the end of a cycle;
  // 420808 is outside the range.
  Model().ClearOptions();
  Feed(Dstatus(420807));
  Show();
  EXPECT_EQ(Model().fields().code, 42080700u);
  Feed(Dstatus(420808));
  Show();
  EXPECT_EQ(Model().fields().code, 420808u);
  // Before any output option is known codes are not scaled.
  model_.reset();
  Feed(Dstatus(420801));
  Show();
  EXPECT_EQ(Model().fields().code, 420801u);
}

TEST_F(StatusModelTest, MonitorCodesAndUndefinedCodes) {
  // A monitor code outside those the data defines gets the undefined-monitor-code text, and the
  // info commands are turned off.
  Model().SetCode(status::kCodeWrongModel);
  Show();
  EXPECT_EQ(StatusText(), "未定义的内部状态监视器代码：99999903");
  EXPECT_EQ(RecoveryText(),
            "打印机通信出现不明故障。如果此故障仍然存在，\r\n请重新安装打印机驱动程序。");
  EXPECT_FALSE(display_.info_commands);

  // For the queue error the status text is followed by the system message for the error number
  // given.
  Model().SetCode(status::kCodeQueueError, ERROR_ACCESS_DENIED);
  Show();
  const std::string message = Utf8(host_.SystemMessage(ERROR_ACCESS_DENIED));
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(StatusText(), "无法打开打印机。\r\n" + message);

  Model().SetCode(10001);
  Show();
  // A printer code turns the info commands back on.
  EXPECT_TRUE(display_.info_commands);

  // Without WarnUnkPjl an undefined printer code shows no text; the tip
  // then names the monitor.
  model_.reset();
  data_.Set("Misc", "WarnUnkPjl", "0");
  // The model was reset first so that it reads WarnUnkPjl at 0.
  Model().SetCode(12345);
  Show();
  EXPECT_EQ(StatusText(), "");
  EXPECT_EQ(display_.tip, "YJStatus");
}

TEST_F(StatusModelTest, TheTipIsCutOnACharacterBoundary) {
  std::string paper;
  for (int i = 0; i < 100; ++i) paper += "纸";
  // The text is "a" followed by 100 two-byte characters; the tip holds at most 127 bytes, and a
  // 64th character would end at byte 129.
  data_.Set("ErrorMessages", "40010", "1;a" + paper + ";");
  Feed(Dstatus(40010));
  Show();
  // "a" and 63 two-byte characters: 127 bytes.
  EXPECT_EQ(display_.tip.size(), 127u);
  // Converting to UTF-8 and back returns the same bytes only if no character was cut in half.
  EXPECT_EQ(Ansi(Utf8(display_.tip)), display_.tip) << "no character is split";
}

TEST_F(StatusModelTest, PopupsAndTheInfoCommands) {
  Feed(Dstatus(40010));
  Show();
  // A new code with popups allowed brings up the window once.
  EXPECT_EQ(display_.popups, 1);
  Show();
  EXPECT_EQ(display_.popups, 1) << "only for a new code";
  Feed(kStatusReady);
  Show(false);
  EXPECT_EQ(display_.popups, 1) << "not allowed";
  // 10003 has popups switched off; 10001's entry is 0, which keeps them.
  Feed("@PJL USTATUS DEVICE\r\nCODE=10003\r\n\f");
  Show();
  EXPECT_EQ(display_.popups, 1);
  Feed(kDeviceReady);
  Show();
  EXPECT_EQ(display_.popups, 2);
  // 111111 turns off the info commands and clears the job name.
  Feed("@PJL INFO STATUS\r\nCODE=111111\r\n\f");
  Show();
  EXPECT_FALSE(display_.info_commands);
  // 111111 is a reset code: the job fields were cleared.
  EXPECT_EQ(display_.Field(StatusField::kJobName), "");
}

TEST_F(StatusModelTest, MultiErrorListKeepsThe34FirstListedByPriority) {
  std::string errors;
  const char* const codes[] = {"40010", "40021", "41000", "40038", "30102"};
  for (int i = 0; i < 50; ++i) errors += std::string(codes[i % 5]) + ",";
  Model().BuildMultiErrorList(errors);
  const std::vector<uint32_t>& list = Model().fields().multi_errors;
  // 40 of the 50 have a priority; the first 34 of those are kept (9 each of
  // 40010 and 40021, 8 each of 41000 and 40038), highest priority first.
  ASSERT_EQ(list.size(), 34u);
  EXPECT_EQ(std::count(list.begin(), list.end(), 40021u), 9);
  EXPECT_EQ(list.front(), 40021u);
  EXPECT_EQ(list[9], 40038u);
  EXPECT_EQ(list.back(), 41000u);
  // The list must run from the highest priority to the lowest, as priorities.Find reports them.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
    return Model().settings().priorities.Find(a) > Model().settings().priorities.Find(b);
  }));

  Model().BuildMultiErrorList("");
  EXPECT_TRUE(Model().fields().multi_errors.empty());
  // Entries that are not numbers, negative numbers and empty entries are skipped; only 40010
  // remains.
  Model().BuildMultiErrorList("x,-5,,40010");
  EXPECT_EQ(Model().fields().multi_errors, std::vector<uint32_t>{40010});
}

TEST_F(StatusModelTest, MultiErrorTextsStayUnderTheirLimit) {
  std::string long_text;
  for (int i = 0; i < 150; ++i) long_text += "纸";  // 300 bytes in code page 936
  data_.Set("ErrorMessages", "40010", "1;" + long_text + ";short");
  Feed(Dstatus(49999, "40010,40010,40010,40010,40010,40010,40010,40010"));
  Show();
  const std::string status = display_.Field(StatusField::kStatusText);
  // The text stays at least nine bytes under 2048.
  EXPECT_LT(status.size() + 9, 2048u);
  // " 01: " text CR LF CR LF: six entries fit, the seventh would not.
  EXPECT_EQ(status.size(), 6 * (5 + 300 + 4u));
}

TEST_F(StatusModelTest, JobTracking) {
  Feed(kStatusReady);
  // A long name is cut; ready becomes printing.
  Feed(JobStart(std::string(40, 'j')));
  // 40 characters are cut to 30 and ".." is added.
  EXPECT_EQ(JobName(), std::string(30, 'j') + "..");
  EXPECT_TRUE(Model().fields().job_active);
  EXPECT_EQ(Model().fields().code, 10023u);

  // A UTF-8 name in the ANSI code page, cut between characters.
  std::string chinese = "a";
  for (int i = 0; i < 20; ++i) chinese += "报";
  Feed(JobStart(chinese));
  // The name is "a" followed by 20 two-byte characters: 1 + 14 × 2 = 29 bytes fit in 30, while a
  // 15th character would make 31, so the cut falls at 29.
  EXPECT_EQ(JobName(), "a" + [] {
    std::string s;
    for (int i = 0; i < 14; ++i) s += "报";
    return s;
  }() + "..");

  Feed(Page(1));
  Feed(Page(2));
  EXPECT_EQ(display_.Field(StatusField::kPageNumber), "2");
  Feed(JobEnd("a.doc", 2, "OK"));
  EXPECT_EQ(Utf8(display_.Field(StatusField::kJobResult)), "作业已完成");
  EXPECT_EQ(display_.Field(StatusField::kPageNumber), "2");
  EXPECT_FALSE(Model().fields().job_active);
  // The job end also turns the printing code back into ready.
  EXPECT_EQ(Model().fields().code, 10001u) << "printing is ready again";
  EXPECT_TRUE(Model().fields().job_finished);

  // The job ended at tick 5000. At 6000 the name is still shown, and one tick later it is cleared,
  // so the name stays until more than 1000 ticks have passed.
  host_.tick += 1000;
  Model().ExpireFinishedJob();
  EXPECT_EQ(JobName(), "a.doc");
  host_.tick += 1;
  Model().ExpireFinishedJob();
  EXPECT_EQ(JobName(), "");
  EXPECT_FALSE(Model().fields().job_finished);

  Feed(JobStart("b.doc"));
  Feed(JobEnd("b.doc", 1, "USER_CANCELED"));
  EXPECT_EQ(Utf8(display_.Field(StatusField::kJobResult)), "作业已取消");

  // A lower page number than the last belongs to another job.
  Feed(Page(5));
  // A page number falling from 5 to 1 clears the job name and result.
  Feed(Page(1));
  EXPECT_EQ(JobName(), "");
  EXPECT_EQ(display_.Field(StatusField::kJobResult), "");

  // A timed status at ready after a page marks the job finished.
  host_.tick = 90000;
  Feed("@PJL USTATUS TIMED\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f");
  EXPECT_TRUE(Model().fields().job_finished);
  // The finish time is the host tick when the timed reply arrived, and the page count starts again
  // from 0.
  EXPECT_EQ(Model().fields().job_finished_tick, 90000u);
  EXPECT_EQ(Model().fields().last_page, 0);

  Feed("@PJL INQUIRE JOB NAME\r\nreport.doc\r\n\f");
  EXPECT_EQ(JobName(), "report.doc");
  // The INQUIRE JOB NAME reply is recognised in lower case too.
  Feed("@pjl inquire job name\r\nlower.doc\r\n\f");
  EXPECT_EQ(JobName(), "lower.doc");

  // A reset code clears the job fields.
  Feed(Dstatus(40038));
  EXPECT_EQ(JobName(), "");
}

TEST_F(StatusModelTest, SuppliesPopupOncePerWait) {
  Feed(Dstatus(10001, "", 10));  // cyan at 10%, threshold 15
  EXPECT_EQ(display_.supplies_dialogs, 1);
  // 599 seconds after the first dialog a second low reading opens none; one more second, 600
  // seconds in all, allows the next.
  host_.tick += 599 * 1000;
  Feed(Dstatus(10001, "", 10));
  EXPECT_EQ(display_.supplies_dialogs, 1);
  host_.tick += 1000;
  Feed(Dstatus(10001, "", 75, 3));  // the drum counts too
  EXPECT_EQ(display_.supplies_dialogs, 2);

  // Empty (0) is not low; the threshold is read as two characters.
  model_.reset();
  display_ = status::RecordingDisplay();
  Feed(Dstatus(10001, "", 0));
  EXPECT_EQ(display_.supplies_dialogs, 0);
  // Only the first two characters are read, so "150" means 15. A cyan level of 15 counts as low,
  // while 16 on a new model does not.
  data_.Set("Misc", "UserDefineConsumptionPercentage", "150");
  Feed(Dstatus(10001, "", 15));
  EXPECT_EQ(display_.supplies_dialogs, 1);
  model_.reset();
  Feed(Dstatus(10001, "", 16));
  EXPECT_EQ(display_.supplies_dialogs, 1);
}

TEST_F(StatusModelTest, WarningListAndCounters) {
  Feed("@PJL INFO WARNINGLIST\r\nWARNINGLIST [3 ENUMERATED]\r\n\tW1TRAY2NEAREMPTY=30112\r\n"
       "\tW1FUSERLIFELOW=39999\r\n\tW1TONERCNEAREMPTY=30221\r\n\f");
  // Only two of the three entries appear, so an entry can be left out of the list.
  ASSERT_EQ(display_.warnings.size(), 2u);
  EXPECT_EQ(Utf8(display_.warnings[0]), "纸盘 2 纸张将尽");
  EXPECT_EQ(Utf8(display_.warnings[1]), "青色碳粉不足");
  EXPECT_EQ(display_.extent, 150);  // 10 x the 15 bytes of the longer text
  // Only as many entries as the count says.
  Feed("@PJL INFO WARNINGLIST\r\nWARNINGLIST [1 ENUMERATED]\r\n\tW1TRAY2NEAREMPTY=30112\r\n"
       "\tW1TONERCNEAREMPTY=30221\r\n\f");
  EXPECT_EQ(display_.warnings.size(), 1u);
  // A negative count gives an empty list.
  Feed("@PJL INFO WARNINGLIST\r\nWARNINGLIST [-4 ENUMERATED]\r\n\tW1TRAY2NEAREMPTY=30112\r\n\f");
  EXPECT_TRUE(display_.warnings.empty());

  Feed("@PJL INFO COUNTER\r\nCOUNTTOTAL=1500\r\nCOUNTTONERC=300\r\nCOUNTTONERM=310\r\n"
       "COUNTTONERY=320\r\nCOUNTTONERK=1200\r\n\f");
  Feed("@PJL INFO MEMORY\r\nLARGEST=4194304\r\nTOTAL=8388608\r\n\f");
  Feed("@PJL INFO PAGECOUNT\r\nPAGECOUNT=12345\r\n\f");
  const status::StatusFields& f = Model().fields();
  EXPECT_EQ(f.count_total, 1500);
  EXPECT_EQ(f.count_k, 1200);
  EXPECT_EQ(f.count_y, 320);
  EXPECT_EQ(f.memory_total, 8388608);
  EXPECT_EQ(f.memory_largest, 4194304);
  EXPECT_EQ(f.page_count, 12345);
}

TEST_F(StatusModelTest, RepliesAreShownAndLogged) {
  char directory[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, directory);
  GetTempFileNameA(directory, "pjl", 0, path);
  data_.Set("Misc", "PJLLog", path);
  Feed(kStatusReady);
  // An empty reply is neither shown nor logged; only the two real replies appear.
  Feed("");
  Feed(Page(3));
  EXPECT_EQ(display_.replies, (std::vector<std::string>{kStatusReady, Page(3)}));

  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char text[1024] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  DeleteFileA(path);
  // Before each logged reply come CR LF, the time in brackets with four digits after the seconds,
  // and CR LF again; [^] in the ECMAScript grammar matches any character, line ends included.
  const std::string stamp = R"(\r\n\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{4}\]\r\n)";
  EXPECT_TRUE(std::regex_match(std::string(text, read),
                               std::regex(stamp + R"(@PJL INFO STATUS[^]*\f)" + stamp +
                                          R"(@PJL USTATUS PAGE\r\n3\r\n\f)")))
      << text;

  // Without a parser (the window is closing) replies are dropped.
  Model().DestroyParser();
  Feed(kStatusReady);
  EXPECT_EQ(display_.replies.size(), 2u);
}

}  // namespace
