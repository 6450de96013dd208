/*
 * Table-driven checks of the center's row rules. Each test lists inputs with their expected
 * results and loops over them, streaming the failing input with each EXPECT. The tests pin the
 * status reading, the column text and icon, the activation choices, the monitor command line, web
 * page addresses, address lists and timeouts.
 */
#include "center_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using center::Activation;

// Covers a full reply, overlong codes and toner values, replies without a usable code, and the
// multi-error substitution with and without an ERRORS list.
TEST(CenterRules, StatusReplies) {
  const struct {
    const char* reply;
    uint32_t multi;
    const char* status;
    const char* toner;
  } cases[] = {
      {"@PJL INFO DSTATUS\r\nCODE=10001\r\nCONSUMETONERC=80\r\nCONSUMETONERM=7\r\n"
       "CONSUMETONERY=100\r\nCONSUMETONERK=0\r\n\f",
       0, "10001", "80,7,100,0"},
      // A five-digit code followed by CR LF is read as its digits alone.
      {"CODE=40021\r\n", 0, "40021", ",,,"},
      {"CODE=123456789\r\n", 0, "123456", ",,,"},
      {"CODE=\r\n", 0, "A00003", ",,,"},
      {"DISPLAY=\"Ready\"\r\n", 0, "A00003", ",,,"},
      {"", 0, "A00003", ",,,"},
      {"CODE=40000\r\nERRORS=\"30010,40021\"\r\n", 40000, "30010", ",,,"},
      {"CODE=40000\r\nERRORS=\"30010,40021\"\r\n", 0, "40000", ",,,"},
      {"CODE=40000\r\nERRORS=\"\"\r\n", 40000, "40000", ",,,"},
      {"CODE=40000\r\n", 40000, "40000", ",,,"},
      {"CONSUMETONERC=1234\r\nCONSUMETONERK=x\r\nCODE=10001", 0, "10001", "123,,,"},
  };
  // Both fields are checked for every case, so a toner mismatch shows up even in a case that is
  // about the status.
  for (const auto& c : cases) {
    const auto r = center::ParseStatusReply(c.reply, c.multi);
    EXPECT_EQ(r.status, c.status) << c.reply;
    EXPECT_EQ(r.toner, c.toner) << c.reply;
  }
}

// Includes an entry with no ';' ("x"). Its text field is empty and its severity is neither 1 nor
// 2, so it gets icon 3.
TEST(CenterRules, StatusColumnAndIcon) {
  const std::optional<std::string> none;
  const struct {
    const char* status;
    bool data_file;
    std::optional<std::string> entry;
    const char* text;
    int icon;
  } cases[] = {
      {"A00001", true, none, "正在连接", 1},
      {"A00002", true, none, "无法连接", 2},
      {"A00004", false, none, "已禁用双向打印机通信", 2},
      {"10001", false, none, "10001", 1},
      {"A00003", false, none, "A00003", 1},
      {"A00003", true, none, "未知状态", 3},
      {"10001", true, std::string("2;就绪;"), "就绪", 1},
      {"40021", true, std::string("1;缺纸:纸盒1;"), "缺纸:纸盒1", 2},
      {"50000", true, std::string("3;错误 联系维修:50000;"), "错误 联系维修", 3},
      {"50001", true, std::string("x"), "", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(center::StatusColumnText(c.status, c.data_file, c.entry), c.text) << c.status;
    EXPECT_EQ(center::StatusIcon(c.status, c.data_file, c.entry), c.icon) << c.status;
  }
}

// The whl column is the use-web-page flag. The cases cover both row kinds, a 7110 and other
// models, and a local 7110 without a resolving address, which still gets the monitor.
TEST(CenterRules, Activation) {
  const struct {
    bool network;
    const char* model;
    bool resolves;
    bool whl;
    Activation action;
  } cases[] = {
      {true, "tintora 7110DN", true, false, Activation::kMonitor},
      {true, "tintora 7110DN", true, true, Activation::kWebPage},
      {true, "tintora 7120DN", true, false, Activation::kWebPage},
      {false, "TARVIN MOREX tintora 7110DN", true, false, Activation::kMonitor},
      {false, "TARVIN MOREX tintora 7110DN", true, true, Activation::kWebPage},
      {false, "TARVIN MOREX tintora 7110DN", false, true, Activation::kMonitor},
      {false, "TARVIN MOREX tintora 7140DN", true, false, Activation::kWebPage},
      {false, "TARVIN MOREX tintora 7140DN", false, false, Activation::kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(center::ChooseActivation(c.network, c.model, c.resolves, c.whl), c.action)
        << c.model << " network=" << c.network << " resolves=" << c.resolves << " whl=" << c.whl;
  }
}

// The first case keeps a directory with a space and a multibyte name intact inside their quotes.
TEST(CenterRules, MonitorCommandLinesQuoteEveryValue) {
  EXPECT_EQ(center::MonitorCommandLine("C:\\Program Files\\MOREX", false, "办公室 7110",
                                       "IP_127.0.0.5"),
            "\"C:\\Program Files\\MOREX\\STWTCH03.EXE\" /m 1 /p \"办公室 7110\" /t \"IP_127.0.0.5\"");
  // A model name off the network cannot end its quotes or add arguments.
  EXPECT_EQ(center::MonitorCommandLine("C:\\M", true, "tintora\" /x \"7110\r\nDN\x7f",
                                       "127.0.0.5"),
            "\"C:\\M\\STWTCH03.EXE\" /m 2 /p \"tintora /x 7110DN\" /t \"127.0.0.5\"");
}

TEST(CenterRules, WebPagesOnlyForDottedAddresses) {
  EXPECT_EQ(center::WebPageAddress("127.0.0.5"), "http://127.0.0.5");
  // A path or query after the address, or shell characters, make the text fail strict dotted
  // parsing, so no URL is made.
  EXPECT_EQ(center::WebPageAddress("10.0.0.1/x?y"), std::nullopt);
  EXPECT_EQ(center::WebPageAddress("evil\" & calc"), std::nullopt);
  EXPECT_EQ(center::WebPageAddress(""), std::nullopt);
}

// The list mixes spaces, an all-zeros and an all-ones address, a repeat, a host name and an empty
// item. Only the three distinct valid addresses remain, in their original order.
TEST(CenterRules, AddressLists) {
  EXPECT_EQ(center::ParseAddressList("127.0.0.5, 127.0.0.6,0.0.0.0,255.255.255.255,127.0.0.5,"
                                     "host,,127.0.0.7"),
            (std::vector<std::string>{"127.0.0.5", "127.0.0.6", "127.0.0.7"}));
  // An empty value gives an empty list, and an empty list joins to "", so an unset value
  // round-trips.
  EXPECT_TRUE(center::ParseAddressList("").empty());
  EXPECT_EQ(center::JoinAddressList({"127.0.0.5", "127.0.0.6"}), "127.0.0.5,127.0.0.6");
  EXPECT_EQ(center::JoinAddressList({}), "");
  EXPECT_FALSE(center::CanAddAddress({"127.0.0.5"}, "127.0.0.5"));
  EXPECT_TRUE(center::CanAddAddress({"127.0.0.5"}, "127.0.0.6"));
}

// Checks the bounds of the seconds field: one to three digits, digits only, and not zero. Results
// are in milliseconds, so 999 gives 999000.
TEST(CenterRules, Timeouts) {
  EXPECT_EQ(center::TimeoutFromSeconds("1"), 1000u);
  EXPECT_EQ(center::TimeoutFromSeconds("999"), 999000u);
  EXPECT_EQ(center::TimeoutFromSeconds("0"), std::nullopt);
  EXPECT_EQ(center::TimeoutFromSeconds("000"), std::nullopt);
  EXPECT_EQ(center::TimeoutFromSeconds("1000"), std::nullopt);
  EXPECT_EQ(center::TimeoutFromSeconds(""), std::nullopt);
  EXPECT_EQ(center::TimeoutFromSeconds("1a"), std::nullopt);
}

}  // namespace
