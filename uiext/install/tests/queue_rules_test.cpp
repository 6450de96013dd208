/*
 * Table tests of the pure rules that the install steps use to decide how a queue is changed. They
 * cover which print processor and datatype a model gets, how the attribute bits become queued
 * spooling, and which names may be joined to a directory or put in an uninstall entry. They also
 * cover when the install marker counts as set, and how a number is read from text with its base
 * taken from its prefix. Each table row is one input with its expected result, and the streamed
 * model or text names the failing row.
 */
#include "queue_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace install;

TEST(QueueRules, PrintProcessorAndDatatype) {
  const struct {
    const char* model;
    const char* current;
    bool own;
    bool switch_processor;
  } processors[] = {
      {"JPPROC03", "WinPrint", true, true},
      {"JPPROC03", "jpproc03", true, false},       // already the one, in another case
      {"JPPROC03", "CoreQueueProc", true, false},  // the core's queue keeps its processor
      {"JPPROC03", "corequeueproc", true, true},   // "CoreQueue" is case-sensitive
      {"SMFPrint", "WinPrint", false, false},
      {"smfPRINT", "WinPrint", false, false},
      {"", "WinPrint", false, false},
  };
  for (const auto& c : processors) {
    // Only the JPPROC03 row names a processor of its own; the SMF rows, whatever their case, and
    // the empty model do not.
    EXPECT_EQ(NamesOwnPrintProcessor(c.model), c.own) << c.model;
    // The switch is skipped when the current processor already matches the model in any case, or
    // when it is exactly CoreQueueProc; the lowercase corequeueproc row is still switched.
    EXPECT_EQ(ShouldSwitchPrintProcessor(c.model, c.current), c.switch_processor)
        << c.model << " on " << c.current;
  }
  const struct {
    const char* model;
    const char* current;
    bool set;
  } datatypes[] = {
      {"IMF", "WinPrint", true},
      {"SMF", "WinPrint", false},
      {"smf", "WinPrint", false},
      {"", "WinPrint", false},
      {"IMF", "xCoreQueue", false},
  };
  // Only the IMF model gets its datatype set, and not when the current processor carries
  // CoreQueue, as xCoreQueue does.
  for (const auto& c : datatypes) EXPECT_EQ(ShouldSetDatatype(c.model, c.current), c.set) << c.model;
}

TEST(QueueRules, SpoolWholeJobsClearsDirectSetsQueued) {
  EXPECT_EQ(SpoolWholeJobs(0x0), 0x1u);
  EXPECT_EQ(SpoolWholeJobs(0x2), 0x1u);
  // Worked: 0x843 holds the bits 0x800, 0x40, 0x2 and 0x1; clearing 0x2 and keeping 0x1 gives
  // 0x841.
  EXPECT_EQ(SpoolWholeJobs(0x843), 0x841u);
}

TEST(QueueRules, NamesJoinedToDirectoriesArePlain) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"T7110DN.icm", true}, {"JPPROC03", true}, {"", false}, {".", false}, {"..", false},
      {"..\\win.ini", false}, {"a/b.icm", false}, {"C:x.icm", false}, {"sub\\x.icm", false},
      {"x..icm", false},
  };
  // An empty name, a separator of either kind, a drive colon or any pair of dots fails, so x..icm
  // is refused though it names no parent.
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(QueueRules, UninstallEntry) {
  EXPECT_TRUE(AllowsUninstallEntry("tintora 7110DN"));
  EXPECT_FALSE(AllowsUninstallEntry(""));
  EXPECT_FALSE(AllowsUninstallEntry("a\"b"));
  EXPECT_FALSE(AllowsUninstallEntry("a\\b"));
  // The name sits in double quotes after /PRN:; names holding a quote or a backslash are refused
  // by AllowsUninstallEntry above.
  EXPECT_EQ(UninstallCommand("tintora 7110DN"), "RMVDRV03.EXE /PRN:\"tintora 7110DN\"");
}

TEST(QueueRules, InstallMarkerIsOnlyADwordOne) {
  const uint8_t one[] = {1, 0, 0, 0, 0};
  const uint8_t two[] = {2, 0, 0, 0};
  const uint8_t high[] = {1, 0, 0, 1};
  // The arguments are type, size and data: type 4 with exactly four bytes that read 1 in
  // little-endian order; the fifth byte of one is never read because the size is 4.
  EXPECT_TRUE(InstallMarkerSet(4, 4, one));
  EXPECT_FALSE(InstallMarkerSet(3, 4, one));  // REG_BINARY
  EXPECT_FALSE(InstallMarkerSet(1, 4, one));  // REG_SZ
  EXPECT_FALSE(InstallMarkerSet(4, 5, one));
  EXPECT_FALSE(InstallMarkerSet(4, 3, one));
  EXPECT_FALSE(InstallMarkerSet(4, 4, two));
  // {1,0,0,1} reads as 0x01000001, not 1.
  EXPECT_FALSE(InstallMarkerSet(4, 4, high));
  EXPECT_FALSE(InstallMarkerSet(4, 4, nullptr));
}

TEST(QueueRules, NumbersWithAutomaticBase) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"1", 1u}, {"0", 0u}, {"  12abc", 12u}, {"0x1F", 31u}, {"0X10", 16u}, {"010", 8u},
      {"08", 0u},  // octal stops at the 8
      {"0x", 0u},  // the 0 alone is the number
      {"-1", 0xFFFFFFFFu}, {"+7", 7u}, {"99999999999", 0xFFFFFFFFu},
      {"", std::nullopt}, {"abc", std::nullopt}, {"-", std::nullopt},
  };
  // Traces: "  12abc" skips the blanks and stops at the a, giving 12; "08" stops at the 8 after
  // the octal 0; "-1" wraps to 0xFFFFFFFF; text without a digit gives no value.
  for (const auto& c : cases) EXPECT_EQ(ParseAutoBase(c.text), c.value) << c.text;
}

}  // namespace
