/*
 * Tests drive the PJL parser through a Rig, whose allocate, release and line-handler callbacks
 * keep a ledger of live allocations and record each handed-over line as Describe texts. Replies
 * pairs whole printer replies with the tokens of the one line each should yield. The tests feed
 * those replies whole, cut into pieces, with small token capacities, with failing allocations, or
 * mixed into random bytes. Each Rig destroys its parser when it goes out of scope and then expects
 * the ledger empty, so every test also checks for leaks. The last test pins the keyword numbers
 * and grammar list shapes that other modules rely on.
 */
#include "pjl_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Line = std::vector<std::string>;

// One token as text: kind letter, value, '@', variable ("-" for none).
// C command, K keyword value, N number, S string (in brackets).
std::string KeywordName(uint64_t number) {
  // A number inside the built-in vocabulary prints as its text. Any other number prints as '#' and
  // the number, so a bad token value shows in a failed comparison instead of indexing past the
  // table.
  return number < pjl::kVocabularySize ? pjl::kVocabulary[number] : "#" + std::to_string(number);
}

// Builds one token's text. For example, a number token with value 10001 and variable CODE becomes
// "N:10001@CODE", and a keyword token with no variable becomes "K:START@-".
std::string Describe(const pjl::Token& token) {
  std::string text;
  switch (token.kind) {
    case pjl::kCommandToken:
      text = "C:" + KeywordName(token.value);
      break;
    case pjl::kKeywordToken:
      text = "K:" + KeywordName(token.value);
      break;
    case pjl::kNumberToken:
      // Numbers are stored sign-extended in 64 bits. Narrowing through int64_t to int32_t recovers
      // the signed value, so a stored -5 prints as "-5" and not as a huge unsigned number.
      text = "N:" + std::to_string(static_cast<int32_t>(static_cast<int64_t>(token.value)));
      break;
    case pjl::kStringToken: {
      // The string pointer travels in the 64-bit value; going through uintptr_t keeps the cast
      // valid where pointers are narrower. A zero value is what TakeStringValue leaves behind,
      // shown as "(taken)".
      const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(token.value));
      text = s != nullptr ? "S:[" + std::string(s) + "]" : "S:(taken)";
      break;
    }
    default:
      // Any kind outside the four known ones still gives a distinct text, so a comparison fails
      // visibly rather than silently matching.
      text = "?" + std::to_string(token.kind);
  }
  // kNoKeyword, meaning the value belongs to no variable, is shown as "-".
  return text + "@" + (token.variable == pjl::kNoKeyword ? "-" : KeywordName(token.variable));
}

// A parser with a ledger of its allocations, recording every line it hands
// over. Allocations can be made to fail; releasing memory the ledger does not
// know (a double free) aborts.
class Rig {
 public:
  // The capacity goes straight to CreateParser, so parser_ is null when the parser is refused. The
  // Rig itself is the user data, which lets the static callbacks find their ledger.
  explicit Rig(uint32_t capacity = pjl::kDefaultTokenCapacity) {
    parser_ = pjl::CreateParser(Callbacks(), this, capacity);
  }
  // DestroyParser runs first, so the leak check covers the parser, its token array and the strings
  // of any unfinished line.
  ~Rig() {
    pjl::DestroyParser(parser_);
    EXPECT_TRUE(live.empty()) << live.size() << " allocations leaked";
  }

  // Static, so CreationFailsCleanly can build more parsers against the same ledger without
  // touching this Rig's parser.
  static pjl::ParserCallbacks Callbacks() { return {&Allocate, &Release, &HandleLine}; }

  pjl::Parser* parser() { return parser_; }

  // Goes through FeedReplyText, so CR, LF and brackets are mapped. The result is false, and
  // feeding stops, at the first refused character after a line end.
  bool Feed(const std::string& text) {
    return pjl::FeedReplyText(parser_, text.data(), text.size());
  }

  // Allocations after the next `n` fail; -1 never fails.
  void FailAfter(int n) { fail_after_ = n; }

  // One entry per line-handler call, in arrival order.
  std::vector<Line> lines;
  // Never shrinks, so comparing its size before and after a feed counts the allocations made
  // during that feed.
  std::vector<size_t> sizes;  // every allocation made
  // Address to size for memory not yet released; it must be empty when the Rig is destroyed.
  std::map<void*, size_t> live;
  // Run inside the line handler, before the line is recorded.
  void (*on_line)(Rig*, pjl::Token*, uint32_t) = nullptr;

 private:
  // A fail_after_ of 0 refuses, a positive value counts down, and a negative value never fails.
  // For example, after FailAfter(1) the next allocation succeeds and leaves 0, so the one after
  // that returns null. A zero-size request still mallocs one byte, giving a distinct address for
  // the ledger.
  static void* Allocate(void* user, size_t size) {
    auto* rig = static_cast<Rig*>(user);
    if (rig->fail_after_ == 0) return nullptr;
    if (rig->fail_after_ > 0) --rig->fail_after_;
    void* p = std::malloc(size ? size : 1);
    std::memset(p, 0xA5, size);  // the parser must not expect zeroed memory
    rig->live[p] = size;
    rig->sizes.push_back(size);
    return p;
  }
  // erase returns the number of entries removed. Zero means the address was never handed out or
  // was already released, and abort stops at once instead of corrupting the heap.
  static void Release(void* user, void* memory) {
    auto* rig = static_cast<Rig*>(user);
    if (rig->live.erase(memory) != 1) std::abort();
    std::free(memory);
  }
  // on_line runs before the tokens are described, so a string taken inside it is recorded as
  // "(taken)".
  static void HandleLine(void* user, int command, pjl::Token* tokens, uint32_t count) {
    auto* rig = static_cast<Rig*>(user);
    EXPECT_EQ(command, pjl::kLineCommand);
    if (rig->on_line != nullptr) rig->on_line(rig, tokens, count);
    Line line;
    for (uint32_t i = 0; i < count; ++i) line.push_back(Describe(tokens[i]));
    rig->lines.push_back(line);
  }

  // Null until the constructor runs, and null when CreateParser refused.
  pjl::Parser* parser_ = nullptr;
  // -1 means allocations never fail.
  int fail_after_ = -1;
};

// name labels failures, reply holds the raw bytes including CR, LF and the closing form feed, and
// tokens holds the expected Describe texts.
struct ReplyCase {
  const char* name;
  std::string reply;
  Line tokens;
};

// Replies as printers send them, one message each, and the tokens of the one
// line each becomes.
const std::vector<ReplyCase>& Replies() {
  // Built once on first use and shared by the tests, which rely on entry 0 being the INFO STATUS
  // reply. Expected rest-of-line strings keep the blanks that MapReplyChar makes from CR and LF,
  // such as the two trailing blanks in the info id case.
  static const std::vector<ReplyCase> cases = {
      {"info status",
       "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f",
       {"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "S:[Ready]@DISPLAY", "K:TRUE@ONLINE"}},
      {"info status, lower case",
       "@pjl info status\r\ncode=10001\r\ndisplay=\"Ready\"\r\nonline=true\r\n\f",
       {"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "S:[Ready]@DISPLAY", "K:TRUE@ONLINE"}},
      {"info status, mixed case",
       "@Pjl Info Status\r\nCode=10001\r\nDisplay=\"Ready\"\r\nOnline=True\r\n\f",
       {"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "S:[Ready]@DISPLAY", "K:TRUE@ONLINE"}},
      {"a word after ONLINE=TRUE ends the line",
       "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE\r\nCODE=5\r\n\f",
       {"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "K:TRUE@ONLINE"}},
      // The rest of the line after ID is one string, separators included.
      {"info id",
       "@PJL INFO ID\r\n\"LP-9000 Series\"\r\n\f",
       {"C:INFO@INFO", "K:ID@INFO", "S:[ \"LP-9000 Series\"  ]@-"}},
      {"info dstatus",
       "@PJL INFO DSTATUS\r\nCODE=40010\r\nCONSUMETONERK=80\r\nCONSUMETONERTYPEK=1\r\n"
       "CONSUMETONERCOUNTERFEITK=0\r\nERRORS=\"40010,40021\"\r\n\f",
       {"C:INFO@INFO", "K:DSTATUS@INFO", "N:40010@CODE", "N:80@CONSUMETONERK",
        "N:1@CONSUMETONERTYPEK", "N:0@CONSUMETONERCOUNTERFEITK", "S:[40010,40021]@ERRORS"}},
      {"info config",
       "@PJL INFO CONFIG\r\nIN TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 LC\r\n"
       "\tMANUAL\r\nOUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\n"
       "PAPERS [2 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\nLANGUAGES [2 ENUMERATED]\r\n\tPCL\r\n"
       "\tPOSTSCRIPT\r\nDUPLEX=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
       "MEMORY=65536\r\n\f",
       {"C:INFO@INFO", "K:CONFIG@INFO", "N:3@IN", "K:MP@INTRAY1", "K:LC@INTRAY2", "K:MANUAL@IN",
        "N:1@OUT", "K:FACEDOWN@NORMAL", "N:2@PAPERS", "K:LETTER@PAPERS", "K:A4@PAPERS",
        "N:2@LANGUAGES", "K:PCL@LANGUAGES", "K:POSTSCRIPT@LANGUAGES", "K:INSTALLED@DUPLEX",
        "N:2@DUPLEX", "K:INSTALLED@DUPLEX", "K:NOTINSTALLED@DUPLEX", "N:65536@MEMORY"}},
      {"info config, unknown first item",
       "@PJL INFO CONFIG\r\nFOO TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\nMEMORY=65536\r\n\f",
       {"C:INFO@INFO", "K:CONFIG@INFO"}},
      {"info warninglist",
       "@PJL INFO WARNINGLIST\r\nWARNINGLIST [2 ENUMERATED]\r\n\tW1TRAY1EMPTY=30101\r\n"
       "\tW1TONERKNEAREMPTY=30201\r\n\f",
       {"C:INFO@INFO", "K:WARNINGLIST@INFO", "N:2@WARNINGLIST", "K:ENUMERATED@-",
        "N:30101@W1TRAY1EMPTY", "N:30201@W1TONERKNEAREMPTY"}},
      {"info pagecount",
       "@PJL INFO PAGECOUNT\r\nPAGECOUNT=12345\r\n\f",
       {"C:INFO@INFO", "K:PAGECOUNT@INFO", "N:12345@PAGECOUNT"}},
      {"info counter",
       "@PJL INFO COUNTER\r\nCOUNTTOTAL=1500\r\nCOUNTTONERC=300\r\nCOUNTTONERM=310\r\n"
       "COUNTTONERY=320\r\nCOUNTTONERK=1200\r\n\f",
       {"C:INFO@INFO", "K:COUNTER@INFO", "N:1500@COUNTTOTAL", "N:300@COUNTTONERC",
        "N:310@COUNTTONERM", "N:320@COUNTTONERY", "N:1200@COUNTTONERK"}},
      {"info memory",
       "@PJL INFO MEMORY\r\nTOTAL=8388608\r\nLARGEST=4194304\r\n\f",
       {"C:INFO@INFO", "K:MEMORY@INFO", "N:8388608@TOTAL", "N:4194304@LARGEST"}},
      {"info memory, largest first",
       "@PJL INFO MEMORY\r\nLARGEST=4194304\r\nTOTAL=8388608\r\n\f",
       {"C:INFO@INFO", "K:MEMORY@INFO", "N:4194304@LARGEST", "N:8388608@TOTAL"}},
      // The grammar has no place for the count before RANGE: reading stops there.
      {"info ustatus",
       "@PJL INFO USTATUS\r\nDEVICE=ON [3 ENUMERATED]\r\n\tON\r\n\tOFF\r\n\tVERBOSE\r\n"
       "JOB=OFF [2 ENUMERATED]\r\n\tON\r\n\tOFF\r\nTIMED=30 [2 RANGE]\r\n\t5\r\n\t300\r\n\f",
       {"C:INFO@INFO", "K:USTATUS@INFO", "K:ON@DEVICE", "N:3@DEVICE", "K:ON@DEVICE", "K:OFF@DEVICE",
        "K:VERBOSE@DEVICE", "K:OFF@JOB", "N:2@JOB", "K:ON@JOB", "K:OFF@JOB", "N:30@TIMED"}},
      {"info variables",
       "@PJL INFO VARIABLES\r\nINTRAY1SIZE=LETTER [3 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\n"
       "\tLEGAL\r\nPOWERSAVE=ON [2 ENUMERATED]\r\n\tON\r\n\tOFF\r\nDENSITY=3 [5 RANGE]\r\n"
       "\t1\r\n\t5\r\nTIMEOUT=15\r\n\f",
       {"C:INFO@INFO", "K:VARIABLES@INFO", "K:LETTER@INTRAY1SIZE", "N:3@INTRAY1SIZE",
        "K:LETTER@INTRAY1SIZE", "K:A4@INTRAY1SIZE", "K:LEGAL@INTRAY1SIZE", "K:ON@POWERSAVE",
        "N:2@POWERSAVE", "K:ON@POWERSAVE", "K:OFF@POWERSAVE", "N:3@DENSITY"}},
      {"inquire job name",
       "@PJL INQUIRE JOB NAME\r\nreport.doc\r\n\f",
       {"C:INQUIRE@INQUIRE", "S:[JOB NAME  report.doc  ]@INQUIRE"}},
      {"dinquire",
       "@PJL DINQUIRE POWERSAVE\r\nON\r\n\f",
       {"C:DINQUIRE@DINQUIRE", "K:ON@POWERSAVE"}},
      {"echo", "@PJL ECHO POLL 0012\r\n\f", {"C:ECHO@ECHO", "S:[POLL 0012  ]@ECHO"}},
      {"ustatus device",
       "@PJL USTATUS DEVICE\r\nCODE=40010\r\nDISPLAY=\"PAPER OUT\"\r\nONLINE=FALSE\r\n\f",
       {"C:USTATUS@USTATUS", "K:DEVICE@USTATUS", "N:40010@CODE", "S:[PAPER OUT]@DISPLAY",
        "K:FALSE@ONLINE"}},
      {"ustatus ddevice",
       "@PJL USTATUS DDEVICE\r\nCODE=41000\r\nCONSUMETONERK=5\r\nERRORS=\"41000,40010\"\r\n\f",
       {"C:USTATUS@USTATUS", "K:DDEVICE@USTATUS", "N:41000@CODE", "N:5@CONSUMETONERK",
        "S:[41000,40010]@ERRORS"}},
      {"ustatus timed",
       "@PJL USTATUS TIMED\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f",
       {"C:USTATUS@USTATUS", "K:TIMED@USTATUS", "N:10001@CODE", "S:[Ready]@DISPLAY",
        "K:TRUE@ONLINE"}},
      {"ustatus job start",
       "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"report.doc\"\r\n\f",
       {"C:USTATUS@USTATUS", "K:JOB@USTATUS", "K:START@-", "S:[report.doc]@NAME"}},
      {"ustatus job end",
       "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.doc\"\r\nPAGES=3\r\nRESULT=OK\r\n\f",
       {"C:USTATUS@USTATUS", "K:JOB@USTATUS", "K:END@-", "S:[report.doc]@NAME", "N:3@PAGES",
        "K:OK@RESULT"}},
      {"ustatus page",
       "@PJL USTATUS PAGE\r\n7\r\n\f",
       {"C:USTATUS@USTATUS", "K:PAGE@USTATUS", "N:7@-"}},
      {"no @ at the line start", "PJL INFO STATUS\r\nCODE=10001\r\n\f", {}},
      {"unknown command", "@PJL FROB STATUS\r\nCODE=10001\r\n\f", {}},
      // An unknown word that the form feed itself ends still hands the line
      // over, exactly as one followed by more text does.
      {"unknown last word",
       "@PJL INFO PAGECOUNT\r\nPAGECOUNT=12 FOO\f",
       {"C:INFO@INFO", "K:PAGECOUNT@INFO", "N:12@PAGECOUNT"}},
      {"unknown last word, more text after it",
       "@PJL INFO PAGECOUNT\r\nPAGECOUNT=12 FOO BAR=1\f",
       {"C:INFO@INFO", "K:PAGECOUNT@INFO", "N:12@PAGECOUNT"}},
      {"unknown last word after a remembered keyword",
       "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE CODE\f",
       {"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "K:TRUE@ONLINE"}},
      {"unknown category at the form feed", "@PJL INFO FROB\f", {"C:INFO@INFO"}},
      {"unknown command at the form feed", "@PJL FROB\f", {}},
      {"over-long last word",
       "@PJL INFO PAGECOUNT\r\nPAGECOUNT=12 " + std::string(200, 'P') + "\f",
       {"C:INFO@INFO", "K:PAGECOUNT@INFO", "N:12@PAGECOUNT"}},
  };
  return cases;
}

// Each reply ends with exactly one form feed and nothing after it, so feeding must not be refused
// and exactly one line must arrive.
TEST(PjlParser, RepliesBecomeTokens) {
  for (const ReplyCase& c : Replies()) {
    Rig rig;
    EXPECT_TRUE(rig.Feed(c.reply)) << c.name;
    ASSERT_EQ(rig.lines.size(), 1u) << c.name;
    EXPECT_EQ(rig.lines[0], c.tokens) << c.name;
  }
}

// The fixed seed makes the cuts repeatable. second falls in [cut, size], so the middle or last
// piece is sometimes empty. For example, with size 10 and cut 4, second is one of 4 to 10. A word,
// number or string split between calls must come out the same, which shows the parser keeps its
// state across FeedReplyText calls.
TEST(PjlParser, RepliesCutAnywhereGiveTheSameTokens) {
  std::mt19937 rng(7);
  for (const ReplyCase& c : Replies()) {
    for (size_t cut = 1; cut < c.reply.size(); ++cut) {
      Rig rig;
      const size_t second = cut + rng() % (c.reply.size() - cut + 1);
      rig.Feed(c.reply.substr(0, cut));
      rig.Feed(c.reply.substr(cut, second - cut));
      rig.Feed(c.reply.substr(second));
      ASSERT_EQ(rig.lines.size(), 1u) << c.name << " cut at " << cut;
      ASSERT_EQ(rig.lines[0], c.tokens) << c.name << " cut at " << cut << " and " << second;
    }
  }
}

// Every capacity from 0 up hands over the first `capacity` tokens, without a
// string copy for a string that does not fit, and the next line is read
// afresh: nothing written while the line was full survives it.
TEST(PjlParser, FullLinesHandOverTheirFirstTokens) {
  // The status reply follows each case, so the second line shows whether the parser starts afresh
  // after a full line.
  const ReplyCase& status = Replies()[0];
  for (const ReplyCase& c : Replies()) {
    // Capacity runs from 0 up to the full token count, and the full count is the uncut baseline.
    for (uint32_t capacity = 0; capacity <= c.tokens.size(); ++capacity) {
      Rig rig(capacity);
      ASSERT_NE(rig.parser(), nullptr);
      // Counting starts after creation, so only string copies made during the feed are counted.
      const size_t allocations = rig.sizes.size();
      EXPECT_TRUE(rig.Feed(c.reply + status.reply));
      ASSERT_EQ(rig.lines.size(), 2u) << c.name;
      EXPECT_EQ(rig.lines[0], Line(c.tokens.begin(), c.tokens.begin() + capacity))
          << c.name << " capacity " << capacity;
      // For example, capacity 2 keeps "C:INFO@INFO" and "K:STATUS@INFO" of the five status tokens.
      const size_t kept = std::min<size_t>(capacity, status.tokens.size());
      EXPECT_EQ(rig.lines[1], Line(status.tokens.begin(), status.tokens.begin() + kept))
          << c.name << " capacity " << capacity;
      // Each handed-over "S:" token costs exactly one allocation, and strings past the capacity
      // cost none. For instance, info status at capacity 3 expects zero new allocations.
      size_t strings = 0;
      for (const Line* line : {&rig.lines[0], &rig.lines[1]}) {
        for (const std::string& token : *line) strings += token.rfind("S:", 0) == 0;
      }
      EXPECT_EQ(rig.sizes.size() - allocations, strings) << c.name << " capacity " << capacity;
    }
  }
}

// With the default capacity of 500, the line holds C, K and N:600, then only 497 of the 600 LETTER
// tokens, at indices 3 to 499.
TEST(PjlParser, LineOfMoreThanFiveHundredTokensHandsOverFiveHundred) {
  std::string reply = "@PJL INFO CONFIG\r\nPAPERS [600 ENUMERATED]\r\n";
  for (int i = 0; i < 600; ++i) reply += "\tLETTER\r\n";
  reply += "\f";
  Rig rig;
  EXPECT_TRUE(rig.Feed(reply));
  ASSERT_EQ(rig.lines.size(), 1u);
  const Line& line = rig.lines[0];
  ASSERT_EQ(line.size(), 500u);
  EXPECT_EQ(line[2], "N:600@PAPERS");
  EXPECT_EQ(line[3], "K:LETTER@PAPERS");
  EXPECT_EQ(line[499], "K:LETTER@PAPERS");
}

// After a form feed, only '@' may continue the input.
TEST(PjlParser, MessagesAfterAFormFeedMustStartWithAt) {
  const std::string first = "@PJL USTATUS PAGE\r\n7\r\n\f";
  const std::string second = "@PJL USTATUS PAGE\r\n8\r\n\f";
  {
    Rig rig;
    // The second message follows its form feed directly, so it is accepted.
    EXPECT_TRUE(rig.Feed(first + second));
    ASSERT_EQ(rig.lines.size(), 2u);
    EXPECT_EQ(rig.lines[1].back(), "N:8@-");
  }
  {
    Rig rig;
    // The blank after the form feed is refused. FeedReplyText stops there, so the second message
    // is never fed and only one line arrives.
    EXPECT_FALSE(rig.Feed(first + " " + second));
    EXPECT_EQ(rig.lines.size(), 1u);
    // The refusal forgets the line end: the next reply is read.
    EXPECT_TRUE(rig.Feed(second));
    ASSERT_EQ(rig.lines.size(), 2u);
    EXPECT_EQ(rig.lines[1].back(), "N:8@-");
  }
  {
    Rig rig;
    // Raw FeedChar skips the mapping, so '\n' is itself the line end. The first 'P' is refused;
    // the refusal forgets the line end, so the second 'P' continues.
    EXPECT_EQ(pjl::FeedChar(rig.parser(), '\n'), pjl::kFeedContinue);
    EXPECT_EQ(pjl::FeedChar(rig.parser(), 'P'), pjl::kFeedRefused);
    EXPECT_EQ(pjl::FeedChar(rig.parser(), 'P'), pjl::kFeedContinue);
  }
}

// A variable named at the end of one line does not stick to the value in the
// same slot of the next.
TEST(PjlParser, VariablesEndWithTheirLine) {
  // "CODE=" ends at the form feed with no value, and the next line's 7 must show no variable.
  Rig rig;
  rig.Feed("@PJL INFO STATUS\r\nCODE=\f@PJL USTATUS PAGE\r\n7\r\n\f");
  ASSERT_EQ(rig.lines.size(), 2u);
  EXPECT_EQ(rig.lines[1], (Line{"C:USTATUS@USTATUS", "K:PAGE@USTATUS", "N:7@-"}));
}

struct NumberCase {
  std::string digits;
  int32_t value;
};

// Values past the 32-bit range clamp instead of wrapping: 2147483648 stays 2147483647. The
// 302-digit run still giving 42 shows a number is not cut the way words are.
TEST(PjlParser, NumbersSaturateAtThe32BitRange) {
  const NumberCase cases[] = {
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {std::string(400, '7'), INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-" + std::string(300, '9'), INT32_MIN},
      {std::string(300, '0') + "42", 42},  // longer than the word buffer
      {"-17", -17},
      {"-", 0},
      {"12-3", 123},  // a '-' inside a number is not a number character
  };
  for (const NumberCase& c : cases) {
    Rig rig;
    // Each digit run is the PAGECOUNT value, and only the line's last token is checked.
    rig.Feed("@PJL INFO PAGECOUNT\r\nPAGECOUNT=" + c.digits + "\r\n\f");
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_EQ(rig.lines[0].back(), "N:" + std::to_string(c.value) + "@PAGECOUNT") << c.digits;
  }
}

// Three places the word buffer applies: a quoted string and the rest of an ECHO line keep their
// first 127 characters, while a long word in grammar position ends the line after N:1@CODE.
TEST(PjlParser, LongTextIsCutToTheWordBuffer) {
  const std::string long_text(300, 'x');
  const std::string kept(pjl::kMaxWordLength, 'x');
  {
    Rig rig;
    rig.Feed("@PJL USTATUS DEVICE\r\nDISPLAY=\"" + long_text + "\"\r\nONLINE=TRUE\r\n\f");
    EXPECT_EQ(rig.lines[0], (Line{"C:USTATUS@USTATUS", "K:DEVICE@USTATUS",
                                  "S:[" + kept + "]@DISPLAY", "K:TRUE@ONLINE"}));
  }
  {
    Rig rig;
    rig.Feed("@PJL ECHO " + long_text + "\f");
    EXPECT_EQ(rig.lines[0], (Line{"C:ECHO@ECHO", "S:[" + kept + "]@ECHO"}));
  }
  {
    Rig rig;
    rig.Feed("@PJL INFO STATUS\r\nCODE=1 " + long_text + "=2\r\n\f");
    EXPECT_EQ(rig.lines[0], (Line{"C:INFO@INFO", "K:STATUS@INFO", "N:1@CODE"}));
  }
}

// A word cut to the buffer is not the keyword it starts with, even when a
// keyword is exactly as long as the buffer allows.
TEST(PjlParser, CutWordNeverMatches) {
  // INFO's text is replaced by 127 'I's, exactly filling the buffer. With no extra 'I', the word
  // matches and gives three tokens. With 1 or 50 extra, the cut word equals the keyword text yet
  // must not match, so the line is empty. longest is declared outside the loop so the installed
  // text outlives each parser.
  std::vector<const char*> texts(pjl::kVocabulary, pjl::kVocabulary + pjl::kVocabularySize);
  const std::string longest(pjl::kMaxWordLength, 'I');
  texts[pjl::kwINFO] = longest.c_str();
  for (size_t extra : {0, 1, 50}) {
    Rig rig;
    ASSERT_TRUE(pjl::InstallVocabulary(rig.parser(), texts.data(), uint32_t(texts.size()),
                                       pjl::VocabularyMode::kReplace));
    rig.Feed("@PJL " + longest + std::string(extra, 'I') + " ID\r\n\"x\"\f");
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_EQ(rig.lines[0].size(), extra == 0 ? 3u : 0u) << extra;
  }
}

// The NUL inside "IN\0FO" is skipped, so the word still reads INFO. Inside the quoted string, the
// expected text drops the 0x01 byte but keeps the high bytes and DEL. sizeof minus one drops only
// the array's closing NUL.
TEST(PjlParser, OddBytesAreKeptInStringsAndIgnoredElsewhere) {
  Rig rig;
  // GBK display text with a control byte and DEL; a NUL inside a word.
  static const char kReply[] = "@PJL IN\0FO STATUS\r\nDISPLAY=\"\xD6\xBD\x01\x7F!\"\r\n\f";
  rig.Feed(std::string(kReply, sizeof kReply - 1));
  ASSERT_EQ(rig.lines.size(), 1u);
  EXPECT_EQ(rig.lines[0], (Line{"C:INFO@INFO", "K:STATUS@INFO", "S:[\xD6\xBD\x7F!]@DISPLAY"}));
}

// Random bytes with a sprinkling of PJL: every line handed over stays within
// the capacity and the word buffer, and nothing leaks.
TEST(PjlParser, GarbageIsSafe) {
  // Fixed seed for repeatable input. About one byte choice in four appends a PJL fragment instead,
  // and "\f@" supplies line ends that are then accepted.
  std::mt19937 rng(12345);
  const char* const pieces[] = {"@PJL INFO CONFIG ", "@PJL USTATUS JOB ", "\f@",         "\"", "=",
                                "ENUMERATED ",       "RESULT=OK ",        "IN TRAYS [3 "};
  for (uint32_t capacity : {0u, 1u, 3u, 500u}) {
    Rig rig(capacity);
    // A capture-free lambda converts to on_line's plain function pointer. Every string token is
    // checked against the word buffer length.
    rig.on_line = [](Rig*, pjl::Token* tokens, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) {
        EXPECT_LE(tokens[i].kind, pjl::kStringToken);
        if (tokens[i].kind == pjl::kStringToken) {
          EXPECT_LE(
              std::strlen(reinterpret_cast<const char*>(static_cast<uintptr_t>(tokens[i].value))),
              pjl::kMaxWordLength);
        }
      }
    };
    std::string input;
    while (input.size() < 200000) {
      if (rng() % 4 == 0) {
        input += pieces[rng() % 8];
      } else {
        input += static_cast<char>(rng() % 256);
      }
    }
    // Raw FeedChar with results ignored: refused characters are simply dropped, and each refusal
    // forgets its line end.
    for (char c : input) pjl::FeedChar(rig.parser(), static_cast<uint8_t>(c));
    // More than 100 lines shows the input really reached line ends, so the per-line checks were
    // exercised.
    EXPECT_GT(rig.lines.size(), 100u);
    // At capacity 0, every line must be empty.
    for (const Line& line : rig.lines) EXPECT_LE(line.size(), capacity);
  }
}

TEST(PjlParser, CreationFailsCleanly) {
  // FailAfter(0) fails the first allocation of the new CreateParser and FailAfter(1) the second.
  // The Rig's own parser already exists, and ~Rig's ledger check shows partial work was released.
  for (int fail_after : {0, 1}) {
    Rig rig;
    rig.FailAfter(fail_after);
    EXPECT_EQ(pjl::CreateParser(Rig::Callbacks(), &rig, 500), nullptr);
  }
  Rig rig;
  // Missing callbacks, a capacity one past the limit, a null parser to FeedChar and a null parser
  // to DestroyParser must each fail or do nothing without crashing.
  EXPECT_EQ(pjl::CreateParser({nullptr, nullptr, nullptr}, &rig, 500), nullptr);
  EXPECT_EQ(pjl::CreateParser(Rig::Callbacks(), &rig, pjl::kMaxTokenCapacity + 1), nullptr);
  EXPECT_EQ(pjl::FeedChar(nullptr, '@'), pjl::kFeedRefused);
  pjl::DestroyParser(nullptr);
}

TEST(PjlParser, StringThatCannotBeCopiedIsLeftOut) {
  Rig rig;
  // Set after creation, so only the copy of "Ready" fails. That string token is left out while the
  // rest of the line is kept.
  rig.FailAfter(0);
  rig.Feed(Replies()[0].reply);
  EXPECT_EQ(rig.lines[0], (Line{"C:INFO@INFO", "K:STATUS@INFO", "N:10001@CODE", "K:TRUE@ONLINE"}));
}

TEST(PjlParser, HandlerCanTakeAString) {
  // Static because on_line cannot capture.
  static char* taken;
  taken = nullptr;
  Rig rig;
  rig.on_line = [](Rig*, pjl::Token* tokens, uint32_t count) {
    taken = pjl::TakeStringValue(tokens, count, pjl::kwDISPLAY);
    EXPECT_EQ(pjl::GetStringValue(tokens, count, pjl::kwDISPLAY), nullptr);
  };
  rig.Feed(Replies()[0].reply);
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken, "Ready");
  // The taken string stays in the ledger after the line, because the handler now owns it.
  EXPECT_EQ(rig.live.count(taken), 1u);  // still allocated: the handler owns it
  EXPECT_EQ(rig.lines[0][3], "S:(taken)@DISPLAY");
  // Releasing it through the same callback keeps ~Rig's leak check passing.
  Rig::Callbacks().release(&rig, taken);
}

TEST(PjlParser, DestroyingMidLineReleasesItsStrings) {
  Rig rig;
  // The feed stops after "CODE=" with no form feed, so no line is handed over and the copy of
  // "Busy" is still held.
  rig.Feed("@PJL USTATUS DEVICE\r\nDISPLAY=\"Busy\"\r\nCODE=");
  EXPECT_TRUE(rig.lines.empty());
  EXPECT_EQ(rig.live.size(), 3u);  // parser, tokens, one string; ~Rig checks they go
}

TEST(PjlParser, LookupsTakeTheFirstMatchOrTheirDefault) {
  static const char kText[] = "Ready";
  // Fields in order: value, kind, variable, reserved. Two entries for ONLINE and for CODE test
  // first-match order.
  const pjl::Token tokens[] = {
      {pjl::kwINFO, pjl::kCommandToken, pjl::kwINFO, 0},
      {pjl::kwTRUE, pjl::kKeywordToken, pjl::kwONLINE, 0},
      {pjl::kwFALSE, pjl::kKeywordToken, pjl::kwONLINE, 0},
      {static_cast<uint64_t>(int64_t{-5}), pjl::kNumberToken, pjl::kwCODE, 0},
      {7, pjl::kNumberToken, pjl::kwCODE, 0},
      {reinterpret_cast<uintptr_t>(kText), pjl::kStringToken, pjl::kwDISPLAY, 0},
  };
  EXPECT_EQ(pjl::GetCommand(tokens, 6), pjl::kwINFO);
  // Starting at tokens + 1, the first token is a keyword token, so there is no command.
  EXPECT_EQ(pjl::GetCommand(tokens + 1, 5), -1);
  EXPECT_EQ(pjl::GetCommand(tokens, 0), -1);
  EXPECT_EQ(pjl::GetKeywordValue(tokens, 6, pjl::kwONLINE), pjl::kwTRUE);
  // CODE has only number tokens, so the keyword default is returned.
  EXPECT_EQ(pjl::GetKeywordValue(tokens, 6, pjl::kwCODE), pjl::kNoKeyword);
  EXPECT_EQ(pjl::GetNumberValue(tokens, 6, pjl::kwCODE), -5);
  EXPECT_EQ(pjl::GetNumberValue(tokens, 6, pjl::kwONLINE), 0);
  EXPECT_EQ(pjl::GetStringValue(tokens, 6, pjl::kwDISPLAY), kText);
  // A count of 5 excludes the string token, so the default null is returned.
  EXPECT_EQ(pjl::GetStringValue(tokens, 5, pjl::kwDISPLAY), nullptr);
}

TEST(PjlParser, VocabularyCanBeExtendedOrReplaced) {
  // Appended, FROB takes the number kVocabularySize, and the status reply must parse as before.
  const char* const extra[] = {"FROB"};
  {
    Rig rig;
    ASSERT_TRUE(pjl::InstallVocabulary(rig.parser(), extra, 1, pjl::VocabularyMode::kAppend));
    rig.Feed(Replies()[0].reply);  // existing numbers are unchanged
    EXPECT_EQ(rig.lines[0], Replies()[0].tokens);
    ASSERT_TRUE(pjl::InstallVocabulary(rig.parser(), pjl::kVocabulary, pjl::kVocabularySize,
                                       pjl::VocabularyMode::kReplace));
    rig.Feed(Replies()[0].reply);
    EXPECT_EQ(rig.lines[1], Replies()[0].tokens);
  }
  {
    Rig rig;  // INFO has no text any more: the line stops after PJL
    ASSERT_TRUE(
        pjl::InstallVocabulary(rig.parser(), pjl::kVocabulary, 2, pjl::VocabularyMode::kReplace));
    rig.Feed(Replies()[0].reply);
    EXPECT_EQ(rig.lines[0], Line{});
  }
  {
    Rig rig;
    // The rejected append changes nothing, so the count is still kVocabularySize. Appending many
    // would give kNoKeyword + 1 texts and is refused. One fewer gives kNoKeyword texts, whose
    // highest number is kNoKeyword - 1, and is accepted.
    const char* const with_null[] = {"A", nullptr};
    EXPECT_FALSE(pjl::InstallVocabulary(rig.parser(), with_null, 2, pjl::VocabularyMode::kAppend));
    // Keyword 0xFFFF would be the end-of-list mark: 0xFFFE is the last number.
    const std::vector<const char*> many(pjl::kNoKeyword - pjl::kVocabularySize + 1, "X");
    EXPECT_FALSE(pjl::InstallVocabulary(rig.parser(), many.data(), uint32_t(many.size()),
                                        pjl::VocabularyMode::kAppend));
    EXPECT_TRUE(pjl::InstallVocabulary(rig.parser(), many.data(), uint32_t(many.size() - 1),
                                       pjl::VocabularyMode::kAppend));
    rig.Feed(Replies()[0].reply);
    EXPECT_EQ(rig.lines[0], Replies()[0].tokens);
  }
}

// Spot checks of the generated tables against the keyword numbers other
// modules rely on.
TEST(PjlTables, KeywordNumbersAndListShapes) {
  // These numbers are fixed for other modules; changing the tables breaks these checks before it
  // breaks them.
  EXPECT_EQ(pjl::kVocabularySize, 358u);
  const std::pair<uint16_t, const char*> numbered[] = {
      {0, "PJL"},          {17, "INFO"},          {61, "IN TRAYS"},   {86, "COPIES~"},
      {105, "INTRAY1"},    {120, "INTRAY8SIZE"},  {164, "TRAY8"},     {195, "15"},
      {256, "INTRAY1 MP"}, {268, "5BIN-MAILBIN"}, {288, "MAILBIN10"}, {356, "JOB NAME"},
      {357, "ERRORS"},
  };
  for (const auto& [number, text] : numbered) EXPECT_STREQ(pjl::kVocabulary[number], text);
  EXPECT_EQ(pjl::kwJOB_NAME, 356);
  EXPECT_EQ(pjl::kw5BIN_MAILBIN, 268);

  // Counts a list's nodes up to its kNoKeyword end mark.
  auto length = [](uint32_t list) {
    uint32_t n = 0;
    while (pjl::kGrammarLists[list][n].keyword != pjl::kNoKeyword) ++n;
    return n;
  };
  EXPECT_EQ(pjl::kGrammarListCount, 59u);
  EXPECT_EQ(length(58), 1u);
  EXPECT_EQ(length(44), 23u);
  // List 42 has 30 nodes. Node 7 must be IN, and node 29, the last, must point to list 44 itself
  // as its children.
  EXPECT_EQ(length(42), 7u + 23u);  // its own nodes, then list 44's
  EXPECT_EQ(pjl::kGrammarLists[42][7].keyword, pjl::kwIN);
  EXPECT_EQ(pjl::kGrammarLists[42][29].children, pjl::kGrammarLists[44]);
  EXPECT_EQ(length(0), 34u);
  // The quoted-string lexer state is pinned at three rules.
  EXPECT_EQ(pjl::kLexerStates[pjl::kQuotedString].count, 3u);
}

}  // namespace
