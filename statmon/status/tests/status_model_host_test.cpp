// The portable status model under the host sanitizers: the model data file
// read from its text (in code page 936, as the monitor reads it) and fed
// ordinary and hostile replies.
#include "status_model.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ini_text_data.h"
#include "recording_display.h"

namespace {

// UTF-8 to code page 936 with the C library's converter.
std::string ToCp936(const std::string& utf8) {
  // If the converter cannot be opened, the text is returned unconverted.
  iconv_t convert = iconv_open("CP936", "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(-1)) return utf8;
  // A character never needs more bytes in code page 936 than in UTF-8, so twice the input plus
  // slack leaves room for the whole output.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out.data();
  size_t out_left = out.size();
  // out_left counts down as bytes are written, so the resize below keeps only the converted bytes.
  iconv(convert, &in, &in_left, &to, &out_left);
  iconv_close(convert);
  out.resize(out.size() - out_left);
  return out;
}

std::string ModelDataText() {
  // Read in binary so that the line ends reach the INI parser unchanged; the whole file is
  // converted at once, as the monitor sees it.
  std::ifstream file(MODEL_STATUS_DATA, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return ToCp936(text.str());
}

// Texts stay as they are; the clock is the test's.
class FakeHost : public status::StatusHost {
 public:
  // The tick changes only when a test sets it, and Now is fixed so that the stamp written to the
  // log can be matched exactly.
  uint32_t TickCount() override { return tick; }
  status::LocalTime Now() override { return {2024, 5, 6, 7, 8, 9, 10}; }
  std::string Utf8ToAnsi(std::string_view text) override { return ToCp936(std::string(text)); }
  std::string SystemMessage(uint32_t error) override { return "error " + std::to_string(error); }
  void AppendToLog(const std::string& path, std::string_view text) override {
    // Log text builds up in memory under its path, so a test reads what a real file would hold.
    log[path] += text;
  }
  void ExportValue(const std::string& name, const std::string& text) override {
    exported[name] = text;
  }
  uint32_t tick = 100;
  std::map<std::string, std::string> log;
  std::map<std::string, std::string> exported;
};

// Section and key names match without regard to case, spaces around keys and values and the
// trailing CR are trimmed, and lines starting with ';' or without '=' are skipped. That is why
// [Other] holds only x=1. Set replaces an existing key or creates a new section, and Erase removes
// a key.
TEST(IniTextData, ReadsLikeTheProfileFunctions) {
  status::IniTextData data(
      "; comment\n[Misc]\n  Key = value one \r\nkey=second\n[Other]\nx=1\n;y=2\nnoequals\n");
  EXPECT_EQ(data.Read("misc", "KEY"), "value one");
  EXPECT_EQ(data.Read("Misc", "missing"), std::nullopt);
  EXPECT_EQ(data.Read("Nowhere", "x"), std::nullopt);
  EXPECT_EQ(data.Section("OTHER").size(), 1u);
  data.Set("Other", "X", "2");
  data.Set("New", "k", "v");
  EXPECT_EQ(data.Read("other", "x"), "2");
  EXPECT_EQ(data.Read("new", "K"), "v");
  data.Erase("misc", "key");
  EXPECT_EQ(data.Read("Misc", "Key"), std::nullopt);
}

class HostModel : public ::testing::Test {
 protected:
  // The data is read in the constructor, so SetUp can change it before the model is built.
  HostModel() : data_(ModelDataText()) {}
  void SetUp() override {
    // A log path makes every reply that is fed in appear in host_.log, which the last check of the
    // polling test reads.
    data_.Set("Misc", "PJLLog", "pjl.log");
    model_ = std::make_unique<status::StatusModel>(
        data_, display_, host_, status::StatusIdentity{"STWTCH03.INI", true, "P", "IP_1"});
    // Replies are taken only once a parser exists, so this must succeed before any FeedReply.
    ASSERT_TRUE(model_->CreateParser());
  }
  status::IniTextData data_;
  status::RecordingDisplay display_;
  FakeHost host_;
  std::unique_ptr<status::StatusModel> model_;
};

TEST_F(HostModel, APollingCycle) {
  model_->FeedReply("@PJL INFO CONFIG\r\nDUPLEX=INSTALLED [1 ENUMERATED]\r\n\tINSTALLED\r\n\f");
  model_->FeedReply(
      "@PJL INFO DSTATUS\r\nCODE=49999\r\nCONSUMETONERC=9\r\nERRORS=\"41000,40038\"\r\n\f");
  model_->ShowStatus(true);
  EXPECT_EQ(model_->fields().options, 0x4040u);
  // The errors arrive as 41000,40038 but are kept in priority order, and the exported code is the
  // first of the sorted list.
  EXPECT_EQ(model_->fields().multi_errors, (std::vector<uint32_t>{40038, 41000}));
  EXPECT_EQ(host_.exported["P IP_1"], "40038");
  // The exported toner levels run C, M, Y, K; only cyan was in the reply, so the other three read
  // 0.
  EXPECT_EQ(host_.exported["P TonerRemain"], "9,0,0,0");
  // A cyan level of 9 counts as low, so the supplies dialog opens during the feed.
  EXPECT_EQ(display_.supplies_dialogs, 1);
  EXPECT_EQ(display_.icon, "CYANICON");
  EXPECT_EQ(display_.picture,
            (std::vector<std::string>{"IDB_FRAME", "IDB_TRAY1", "IDB_DUPLEX", "IDB_ERRJAM"}));
  // Each logged reply starts with CR LF, the bracketed time from the host and another CR LF.
  EXPECT_EQ(host_.log["pjl.log"].substr(0, 31), "\r\n[2024/05/06 07:08:09.0010]\r\n@");
}

// Hostile replies: longest words, most tokens, odd numbers, broken text.
TEST_F(HostModel, HostileRepliesAreSafe) {
  // A code far too long for any integer type.
  const std::string long_word(300, '9');
  std::string many_errors = "@PJL INFO DSTATUS\r\nCODE=49999\r\nERRORS=\"";
  // Eighty error codes, more than the list may hold.
  for (int i = 0; i < 80; ++i) many_errors += "40010,";
  many_errors += "\"\r\n\f";
  // The count claims the largest int while 700 entries follow, so the count and the text disagree.
  std::string many_tokens = "@PJL INFO WARNINGLIST\r\nWARNINGLIST [2147483647 ENUMERATED]\r\n";
  for (int i = 0; i < 700; ++i) many_tokens += "\tW1TRAY1EMPTY=30101\r\n";
  many_tokens += "\f";
  const std::string replies[] = {
      "@PJL INFO DSTATUS\r\nCODE=" + long_word + "\r\n\f",
      "@PJL INFO DSTATUS\r\nCODE=-1\r\nCONSUMETONERK=-2147483648\r\n\f",
      many_errors,
      many_tokens,
      "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + std::string(200, '\xFF') + "\"\r\n\f",
      "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + std::string(200, '\xC4') + "\"\r\n\f",
      "@PJL USTATUS PAGE\r\n-2147483648\r\n\f",
      "@PJL INQUIRE JOB NAME" + std::string(300, ' ') + "\f",
      "@PJL INFO CONFIG\r\nOUTOPTION=FINISHER\r\n\f",
      "@PJL USTATUS DTIMED\r\nCODE=420807\r\n\f",
  };
  // Every reply is both parsed and shown, so both paths meet each hostile input.
  for (const std::string& reply : replies) {
    model_->FeedReply(reply);
    model_->ShowStatus(true);
  }
  // The bounds check that lists and the job name stayed within their limits whatever the replies
  // claimed.
  EXPECT_LE(display_.warnings.size(), 500u);
  EXPECT_LE(model_->fields().multi_errors.size(), status::kMaxMultiErrors);
  EXPECT_LE(display_.Field(status::StatusField::kJobName).size(), 32u);

  // A fixed seed makes the rounds repeatable. Each round cuts a reply to a random length,
  // overwrites up to four bytes and ends it with a form feed. Only the absence of crashes and
  // sanitizer reports is checked.
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    std::string reply = replies[random() % std::size(replies)];
    reply.resize(random() % (reply.size() + 1));
    for (int i = 0; i < 4 && !reply.empty(); ++i) reply[random() % reply.size()] = char(random());
    model_->FeedReply(reply + "\f");
    model_->ShowStatus(random() % 2 == 0);
  }
}

}  // namespace
