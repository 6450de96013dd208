/*
 * Runs RunDeviceInstall against the in-memory FakeInstallWorld and checks both its ordered change
 * log and the world's final state. Each test starts from Fixture, alters one part of the world and
 * runs the install once or twice: the model entries, keys, files, failing operations, printer
 * handle, marker or pending renames. The change strings show which steps ran and in what order.
 * Table cases stream their `why` text into each failure message.
 */
#include "device_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_install_world.h"

namespace {

using install::RunDeviceInstall;
using install_test::FakeInstallWorld;
using Changes = std::vector<std::string>;

// The 7110DN as its model file and keys describe it, with the package's
// files in the driver directory and the uninstaller in place.
FakeInstallWorld Fixture() {
  FakeInstallWorld w;
  w.model = {{"PrintProcessor", "JPPROC03"}, {"DataType", "IMF"}};
  // Each key present here is one the core answers. YlmCancelAtRecordBreak is left out on purpose,
  // so its printer data is not written.
  w.numbers = {{"CopyICMFiles", 1}, {"CopySUINI", 1}, {"StartPrintingAfterLastPageSpooled", 1},
               {"AppHacksInCDD", 1}, {"EAIDCDisable", 3}, {"YlmPJL", 1}, {"YJSWriteMode", 0}};
  // Both profile sources are listed in `files` under the driver version directory, so both get
  // copied.
  w.texts = {{"ICMFILE0", "T7110DN.icm"}, {"ICMFILE1", "T7110DNP.icm"}};
  w.files = {"C:\\drivers\\3\\UIEXTN03.ini", "C:\\drivers\\3\\T7110DN.icm",
             "C:\\drivers\\3\\T7110DNP.icm", "C:\\windows\\system32\\RMVDRV03.EXE"};
  return w;
}

// Ends in a backslash, so profile names can be appended directly.
const char* kColor = "C:\\windows\\system32\\spool\\drivers\\color\\";

TEST(DeviceInstall, FirstInstallRunsEveryStepInOrder) {
  FakeInstallWorld w = Fixture();
  RunDeviceInstall(w);
  // The fake queue starts as WinPrint, RAW, attributes 2. The processor switch and the datatype
  // change therefore each log a queue change, and SpoolWholeJobs turns 2 into 1.
  EXPECT_EQ(w.changes, (Changes{
                           "data OrgPrintProcessor=JPPROC03",
                           "processor JPPROC03 JPPROC03.dll",
                           "queue JPPROC03 RAW 2",
                           "queue JPPROC03 IMF 2",
                           "data AppHacks=C:\\drivers\\3\\T7110DN.DAT",
                           "queue JPPROC03 IMF 1",  // direct off, queued on
                           "data EAIDCDisable=3",
                           "copy C:\\windows\\UIEXTN03.ini",
                           "data DDMDevInstall=1",
                           "data YlmPJL=1",
                           "data YJSWriteMode=0",  // YlmCancelAtRecordBreak has no key
                           std::string("copy ") + kColor + "T7110DN.icm",
                           std::string("copy ") + kColor + "T7110DNP.icm",
                           "uninstall tintora 7110DN",
                       }));
  EXPECT_EQ(w.uninstall["tintora 7110DN"]["UninstallString"], "RMVDRV03.EXE /PRN:\"tintora 7110DN\"");
  EXPECT_EQ(w.directories.count("C:\\windows\\system32\\spool\\drivers\\color"), 1u);
}

TEST(DeviceInstall, SecondCallRedoesOnlyTheRepeatedSteps) {
  FakeInstallWorld w = Fixture();
  RunDeviceInstall(w);
  // The model file changes; the user edits the INI file in place.
  w.model = {{"PrintProcessor", "OTHERPROC"}, {"DataType", "RAW"}};
  w.queue.attributes = 0x2;
  w.changes.clear();
  RunDeviceInstall(w);
  // The first run left a DWORD 1 marker, so the new model processor and the attributes are
  // ignored. The profile copies log nothing because their targets now exist.
  EXPECT_EQ(w.changes, (Changes{"data DDMDevInstall=1", "data YlmPJL=1", "data YJSWriteMode=0",
                                "uninstall tintora 7110DN"}));
  EXPECT_EQ(w.queue.print_processor, "JPPROC03");
  EXPECT_EQ(w.queue.attributes, 0x2u);
}

TEST(DeviceInstall, MarkerCountsOnlyAsADwordOne) {
  const struct {
    const char* why;
    install::RegistryValue marker;
    bool one_time_steps_run;
  } cases[] = {
      {"DWORD 1", {4, {1, 0, 0, 0}}, false},
      {"DWORD 2", {4, {2, 0, 0, 0}}, true},
      {"binary 1", {3, {1, 0, 0, 0}}, true},
      {"one byte", {4, {1}}, true},
  };
  for (const auto& c : cases) {
    FakeInstallWorld w = Fixture();
    w.printer_data["DDMDevInstall"] = c.marker;
    RunDeviceInstall(w);
    // The one-time steps are observed through the processor: the queue moves from WinPrint to
    // JPPROC03 only when the marker is not a 4-byte DWORD 1. Type 3 has the wrong type, and the
    // single byte fails the size check.
    EXPECT_EQ(w.queue.print_processor == "JPPROC03", c.one_time_steps_run) << c.why;
  }
}

// In the table, `failing` names the operation the fake refuses, and `org_written` says whether
// OrgPrintProcessor is stored. The expected datatype RAW is the fake queue's starting value,
// meaning no datatype change. The "..\evil" case shows the processor stays put while the datatype
// still changes.
TEST(DeviceInstall, PrintProcessorAndDatatypeCases) {
  const struct {
    const char* why;
    std::string model_processor, model_datatype, current_processor;
    const char* failing;
    std::string processor, datatype;
    bool org_written;
  } cases[] = {
      {"SMFPrint in any case leaves the queue alone", "sMfPrInT", "IMF", "WinPrint", "",
       "WinPrint", "IMF", false},
      {"SMF datatype is not set", "JPPROC03", "smf", "WinPrint", "", "JPPROC03", "RAW", true},
      {"a CoreQueue processor keeps processor and datatype", "JPPROC03", "IMF", "CoreQueueProc", "",
       "CoreQueueProc", "RAW", true},
      {"a failing AddPrintProcessor keeps the processor, the datatype still follows", "JPPROC03", "IMF",
       "WinPrint", "AddPrintProcessor", "WinPrint", "IMF", true},
      {"a failing SetPrinter leaves the queue as it was", "JPPROC03", "IMF", "WinPrint", "SetPrinter",
       "WinPrint", "RAW", true},
      {"a processor name with a directory is never registered", "..\\evil", "IMF", "WinPrint", "",
       "WinPrint", "IMF", true},
  };
  for (const auto& c : cases) {
    FakeInstallWorld w = Fixture();
    w.model = {{"PrintProcessor", c.model_processor}, {"DataType", c.model_datatype}};
    w.queue.print_processor = c.current_processor;
    // An empty `failing` string injects no failure.
    if (*c.failing) w.failing.insert(c.failing);
    RunDeviceInstall(w);
    EXPECT_EQ(w.queue.print_processor, c.processor) << c.why;
    EXPECT_EQ(w.queue.datatype, c.datatype) << c.why;
    EXPECT_EQ(w.printer_data.count("OrgPrintProcessor"), c.org_written ? 1u : 0u) << c.why;
  }
}

// The registered name differs only in letter case. The processor list staying at two entries shows
// no registration happened, yet the queue still switches.
TEST(DeviceInstall, ARegisteredProcessorIsNotAddedAgain) {
  FakeInstallWorld w = Fixture();
  w.processors = {"WinPrint", "jpproc03"};
  RunDeviceInstall(w);
  EXPECT_EQ(w.processors.size(), 2u);
  EXPECT_EQ(w.queue.print_processor, "JPPROC03");
}

// Without a handle the fake refuses every printer-data and queue call. Only the profile copies and
// the uninstall entry appear, and the INI copy is not among them either.
TEST(DeviceInstall, WithoutPrinterHandleOnlyFilesAndUninstallEntry) {
  FakeInstallWorld w = Fixture();
  w.printer_handle = false;
  RunDeviceInstall(w);
  EXPECT_EQ(w.changes, (Changes{std::string("copy ") + kColor + "T7110DN.icm",
                                std::string("copy ") + kColor + "T7110DNP.icm", "uninstall tintora 7110DN"}));
}

TEST(DeviceInstall, YValuesOnlyWhenTheirKeysExist) {
  FakeInstallWorld w = Fixture();
  w.numbers.erase("YlmPJL");
  w.numbers.erase("YJSWriteMode");
  w.numbers["YlmCancelAtRecordBreak"] = 0;
  RunDeviceInstall(w);
  EXPECT_EQ(w.printer_data.count("YlmPJL"), 0u);
  EXPECT_EQ(w.printer_data.count("YJSWriteMode"), 0u);
  // The value 0 is stored as a 4-byte little-endian DWORD.
  EXPECT_EQ(w.printer_data["YlmCancelAtRecordBreak"].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DeviceInstall, ColourProfileCases) {
  const char* kTarget = "C:\\windows\\system32\\spool\\drivers\\color\\T7110DNP.icm";
  {  // no key 0: nothing is copied even though key 1 exists
    FakeInstallWorld w = Fixture();
    w.texts.erase("ICMFILE0");
    RunDeviceInstall(w);
    EXPECT_EQ(w.files.count(kTarget), 0u);
  }
  {  // a missing source is skipped, the next one still copied
    FakeInstallWorld w = Fixture();
    w.files.erase("C:\\drivers\\3\\T7110DN.icm");
    RunDeviceInstall(w);
    EXPECT_EQ(w.files.count(std::string(kColor) + "T7110DN.icm"), 0u);
    EXPECT_EQ(w.files.count(kTarget), 1u);
  }
  {  // an existing target is not overwritten, nor is the Windows directory's INI file
    FakeInstallWorld w = Fixture();
    w.files.insert(kTarget);
    w.files.insert("C:\\windows\\UIEXTN03.ini");
    RunDeviceInstall(w);
    for (const std::string& change : w.changes) {
      EXPECT_NE(change, std::string("copy ") + kTarget);
      EXPECT_NE(change, "copy C:\\windows\\UIEXTN03.ini");
    }
  }
  {  // names that could leave the directories are skipped, the loop goes on
    FakeInstallWorld w = Fixture();
    // "C:x.icm" holds ':' and is rejected like the ".." name; ICMFILE2 is still copied, so the
    // loop goes on past rejected names.
    w.texts = {{"ICMFILE0", "..\\..\\win.ini"}, {"ICMFILE1", "C:x.icm"}, {"ICMFILE2", "T7110DNP.icm"}};
    // The source exists, so only the name check keeps it from being copied.
    w.files.insert("C:\\drivers\\3\\..\\..\\win.ini");
    RunDeviceInstall(w);
    EXPECT_EQ(w.files.count(kTarget), 1u);
    EXPECT_EQ(w.files.count(std::string(kColor) + "..\\..\\win.ini"), 0u);
  }
  {  // a core that answers every key ends the loop after 256 lookups
    FakeInstallWorld w = Fixture();
    for (int n = 0; n < 400; ++n) w.texts["ICMFILE" + std::to_string(n)] = "none.icm";
    RunDeviceInstall(w);
    // 400 keys answer, so the count stops at install::kMaxIcmFiles instead of 400.
    EXPECT_EQ(w.text_lookups, install::kMaxIcmFiles);
  }
}

TEST(DeviceInstall, UninstallEntryCases) {
  const struct {
    const char* why;
    std::string driver;
    bool uninstaller_present;
    bool written;
  } cases[] = {
      {"the entry", "tintora 7110DN", true, true},
      {"no RMVDRV03.EXE", "tintora 7110DN", false, false},
      {"an empty driver name", "", true, false},
      {"a quote would break the command line", "a\"b", true, false},
      {"a backslash would make a nested key", "a\\b", true, false},
  };
  for (const auto& c : cases) {
    FakeInstallWorld w = Fixture();
    w.driver_name = c.driver;
    if (!c.uninstaller_present) w.files.erase("C:\\windows\\system32\\RMVDRV03.EXE");
    RunDeviceInstall(w);
    // The fake's uninstall map gains one key per written entry.
    EXPECT_EQ(w.uninstall.size(), c.written ? 1u : 0u) << c.why;
  }
}

// Encodes little-endian byte pairs, the layout UnitAt reads.
std::vector<uint8_t> Utf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}

TEST(DeviceInstall, PendingDeletesOfThePackageAreDefusedOnFirstInstall) {
  // The explicit length of 50 keeps the embedded NULs: two delete pairs, each a source, its NUL,
  // and the NUL of an empty destination.
  const std::u16string before(u"C:\\windows\\system32\\UIEXTN03.DLL\0\0C:\\x\\other.dll\0\0\0", 50);
  const std::u16string after(u"C:\\windows\\system32\\UIEXTN03._LL\0\0C:\\x\\other.dll\0\0\0", 50);
  {
    FakeInstallWorld w = Fixture();
    // "UIEXTN03.DLL=1" is cut at '=' and matches the first source; other.dll is not listed and
    // stays unchanged.
    w.log = install::UninstallLogSections{std::string("UIEXTN03.DLL=1\0\0", 16), "YLMON03", "JPPROC03"};
    w.pending = install::RegistryValue{7, Utf16(before)};
    RunDeviceInstall(w);
    EXPECT_EQ(w.pending->bytes, Utf16(after));
    EXPECT_EQ(w.pending->type, 7u);
  }
  {  // no log, or an unchanged value: nothing is written back
    // The first run has no log, since `log` starts empty. For the second run the log names only
    // JSPOOL03.DLL, which matches neither source. Clearing printer_data removes the marker so the
    // first-install path runs again.
    FakeInstallWorld w = Fixture();
    w.pending = install::RegistryValue{7, Utf16(before)};
    RunDeviceInstall(w);
    w.log = install::UninstallLogSections{std::string("JSPOOL03.DLL\0\0", 14), "", ""};
    w.printer_data.clear();
    RunDeviceInstall(w);
    for (const std::string& change : w.changes) EXPECT_NE(change, "pending renames");
  }
}

}  // namespace
