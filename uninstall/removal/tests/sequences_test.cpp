// The loading and removal sequences run tick by tick without a window, on
// the scenario the end-to-end tests use: the paths a user cannot safely
// take under the rig (agreeing to restart Windows) and the UNVEIL filter.
#include "sequences.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "recording_host.h"
#include "scenario.h"

namespace uninstall {
namespace {

// The folder of the running test program, cut at its last backslash. The scenario's files are
// installed from this folder.
std::string BuiltDir() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe);
  return path.substr(0, path.rfind('\\'));
}

// Each test starts from the scenario freshly installed, and Reset undoes it afterward, so no test
// sees another test's removals.
class Sequences : public ::testing::Test {
 protected:
  void SetUp() override { fixture::InstallScenario(BuiltDir()); }
  void TearDown() override { fixture::Reset(); }

  // Runs the loading sequence until it stops running. The 100-tick cap turns a stuck sequence into
  // a failure instead of a hang. An ASSERT here only leaves this helper, so the test body carries
  // on after it.
  void Load(const char* command_line) {
    state_.options = ParseOptions(command_line);
    state_.program_folder = fixture::kProgramFolder;
    LoadingSequence loading(&state_, &host_);
    LoadingSequence::Result result;
    for (int tick = 0; (result = loading.Tick()) == LoadingSequence::Result::kRunning; ++tick) {
      ASSERT_LT(tick, 100);
    }
    ASSERT_EQ(result, LoadingSequence::Result::kDone);
  }
  // Start must come before the first Tick. With a 10 ms sleep, 1000 ticks give the removal about
  // ten seconds.
  void Remove() {
    RemovalSequence removal(&state_, &host_);
    removal.Start();
    for (int tick = 0; removal.Tick() == RemovalSequence::Result::kRunning; ++tick) {
      ASSERT_LT(tick, 1000);
      Sleep(10);  // the alias tool runs meanwhile
    }
    EXPECT_TRUE(host_.finished);
  }
  // On a missing name this records a failure and returns a shared default printer, so the caller's
  // checks still run on it.
  const Printer& Named(const std::string& name) {
    for (const Printer& p : state_.printers) {
      if (p.name == name) return p;
    }
    static const Printer none;
    ADD_FAILURE() << name;
    return none;
  }

  UninstallState state_;
  fixture::RecordingHost host_;
};

TEST_F(Sequences, UnveilRemovesOnlyTheAliasAndRunsTheAliasTool) {
  Load("/UNVEIL /NOPICK");
  EXPECT_EQ(state_.logs.size(), 2u) << "the program folder's and the system directory's copy";
  EXPECT_TRUE(state_.usb.present);
  EXPECT_TRUE(Named("Shadow of Office").selected);
  EXPECT_TRUE(Named("Shadow of Office").alias);
  EXPECT_TRUE(Named("Office 7110").excluded);
  EXPECT_EQ(state_.base.list(kFiles).items(), std::vector<std::string>{"VEILER32.EXE"})
      << "the base plan is the alias component alone";

  Remove();
  EXPECT_FALSE(fixture::PrinterExists("Shadow of Office"));
  EXPECT_TRUE(fixture::PrinterExists("Office 7110"));
  EXPECT_TRUE(fixture::PrinterExists("Lab 5110"));
  // The alias tool is expected to have run with the program folder as its folder.
  EXPECT_EQ(fixture::StandInRecord("AliasToolFolder"), fixture::kProgramFolder);
  EXPECT_TRUE(fixture::FileExists(fixture::Join(fixture::SystemDir(), "STWTCH03.EXE")));
  EXPECT_TRUE(fixture::DeviceExists(fixture::kUsbPrinterId))
      << "the package's USB device goes only with a package printer";
}

TEST_F(Sequences, WithoutFilterTheAliasComponentStaysOutOfThePlan) {
  Load("");
  EXPECT_FALSE(state_.base.list(kFiles).Contains("VEILER32.EXE"));
  EXPECT_TRUE(state_.base.list(kFiles).Contains("T7110.GPD"));
  for (const Printer& p : state_.printers) EXPECT_FALSE(p.excluded || p.selected) << p.name;
}

// The answer is yes, but the restart fails. The expected result is the failure message in place of
// the completion message, with one restart attempt and the printer removed.
TEST_F(Sequences, AgreeingToRestartRestartsWindowsAndSaysSoWhenItCannot) {
  Load("/PRN:\"tintora 7110DN\" /NOPICK");
  host_.answer_yes_no = IDYES;
  host_.restart_works = false;
  Remove();
  EXPECT_TRUE(state_.reboot_needed) << "the service was deleted";
  EXPECT_TRUE(host_.Showed(kMsgRestartQuestion));
  EXPECT_EQ(host_.restarts, 1);
  EXPECT_TRUE(host_.Showed(kMsgRestartFailed));
  EXPECT_FALSE(host_.Showed(kMsgUninstallComplete));
  EXPECT_FALSE(fixture::PrinterExists("Office 7110"));
}

}  // namespace
}  // namespace uninstall
