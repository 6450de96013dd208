#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using monitor::Mode;

TEST(CommandLine, GoodFormsRun) {
  const struct {
    const char* text;
    bool named;
    const char* printer;
    const char* target;
    Mode mode;
    bool systray;
  } cases[] = {
      {"", false, "", "", Mode::kPrinter, false},
      {"SYSTRAY", false, "", "", Mode::kPrinter, true},
      {"systray", false, "", "", Mode::kPrinter, true},
      {"/p P1 /t LPT1:", true, "P1", "LPT1:", Mode::kPrinter, false},
      {"/p P1 /t LPT1: /m 1", true, "P1", "LPT1:", Mode::kPort, false},
      {"/m 2 /t 127.0.0.2 /p \"tintora 7110DN\" SysTray", true, "tintora 7110DN",
       "127.0.0.2", Mode::kAddress, true},
      // Quotes may open and close inside a word; other words are ignored.
      {"  extra /p\t\"My \"Printer /t IP_127.0.0.2 -x /P nope", true, "My Printer",
       "IP_127.0.0.2", Mode::kPrinter, false},
  };
  for (const auto& c : cases) {
    const monitor::CommandLine line = monitor::ParseCommandLine(c.text);
    EXPECT_TRUE(line.valid) << c.text;
    EXPECT_EQ(line.named, c.named) << c.text;
    EXPECT_EQ(line.printer, c.printer) << c.text;
    EXPECT_EQ(line.target, c.target) << c.text;
    EXPECT_EQ(line.mode, c.mode) << c.text;
    EXPECT_EQ(line.systray, c.systray) << c.text;
  }
}

TEST(CommandLine, BadFormsEndTheProgram) {
  const std::string name63(63, 'N'), name64(64, 'N');
  const std::string cases[] = {
      "/p",
      "/p P1",                 // /p without /t
      "/t 127.0.0.2",          // /t without /p
      "/p P1 /t LPT1: /m",     // /m without its value
      "/p P1 /t LPT1: /m 3",
      "/p P1 /t LPT1: /m 0",
      "/p P1 /t LPT1: /m 12",
      "/m 1",                  // a mode needs the pair
      "/p \"\" /t LPT1:",      // an empty name
      "/p P1 /t " + name64,    // one byte too long for the 64-byte field
      "/p " + name64 + " /t LPT1:",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(monitor::ParseCommandLine(text).valid) << text;
  }
  // The longest names that fit run, whole.
  const monitor::CommandLine fits =
      monitor::ParseCommandLine("/p " + name63 + " /t " + name63);
  EXPECT_TRUE(fits.valid);
  EXPECT_EQ(fits.printer, name63);
  EXPECT_EQ(fits.target, name63);
}

}  // namespace
