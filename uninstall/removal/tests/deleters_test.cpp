// Each deleter against the test's own Wine prefix: what goes, and what must
// stay.
#include "deleters.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "options.h"
#include "recording_host.h"
#include "sequences.h"

namespace uninstall {
namespace {

using fixture::Join;

const char kProcessorKey[] =
    "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\";

// Builds the path of a file next to the running test executable by cutting the executable path
// after its last backslash.
std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe);
  return path.substr(0, path.rfind('\\') + 1) + name;
}

// Finds a printer by exact name. On a miss it records a non-fatal failure and returns a default
// Printer, so the test can go on.
Printer Installed(const std::vector<Printer>& printers, const std::string& name) {
  for (const Printer& p : printers) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << "no printer " << name;
  return {};
}

class Deleters : public ::testing::Test {
 protected:
  // Two drivers share the same two DLLs and differ only in their .GPD file, so tests can check
  // that a shared file or a driver still in use survives.
  void SetUp() override {
    fixture::Reset();
    fixture::InstallDriver("tintora 7110DN", "JSPGDI_U.DLL", "UISHIM03.DLL", "T7110.GPD");
    fixture::InstallDriver("tintora 5110DN", "JSPGDI_U.DLL", "UISHIM03.DLL", "T5110.GPD");
  }
  // Resetting again after the test keeps printers, keys and files from reaching the next test.
  void TearDown() override { fixture::Reset(); }

  std::vector<Printer> Enumerate() {
    std::vector<Printer> printers;
    // EXPECT rather than ASSERT, since a helper that returns a value cannot use ASSERT.
    EXPECT_TRUE(EnumeratePrinters(&printers));
    return printers;
  }
  // Only ever sets selected; names not installed are ignored.
  void Select(std::vector<Printer>* printers, std::initializer_list<const char*> names) {
    for (Printer& p : *printers) {
      for (const char* name : names) p.selected = p.selected || p.name == name;
    }
  }

  // Records each message the code under test shows, as a pair of message id and text.
  fixture::RecordingHost host_;
};

TEST_F(Deleters, EnumerationReadsPackageAliasAndDefault) {
  // The value set to "1" is what the enumeration reports as a package printer.
  fixture::InstallPrinter({"Office", "tintora 7110DN", {{"MorexDriver03", "1"}}});
  fixture::InstallPrinter({"Shadow", "tintora 5110DN", {{"VeilPrinter", "Office"}}});
  // A 300-character alias target is longer than the record holds, so the enumeration drops it.
  fixture::InstallPrinter({"Long", "tintora 5110DN", {{"VeilPrinter", std::string(300, 'x')}}});
  fixture::MakeDefault("Shadow");
  const std::vector<Printer> printers = Enumerate();
  ASSERT_EQ(printers.size(), 3u);
  const Printer office = Installed(printers, "Office");
  EXPECT_TRUE(office.package);
  EXPECT_EQ(office.driver, "tintora 7110DN");
  EXPECT_TRUE(office.server.empty()) << "a local printer";
  EXPECT_FALSE(office.is_default);
  const Printer shadow = Installed(printers, "Shadow");
  EXPECT_FALSE(shadow.package);
  EXPECT_EQ(shadow.alias_target, "Office");
  EXPECT_TRUE(shadow.is_default);
  EXPECT_EQ(Installed(printers, "Long").alias_target, "") << "too long for the record: ignored";
}

TEST_F(Deleters, RemovingTheDefaultPrinterMovesTheDefaultToTheLastOneStaying) {
  // The UniqueID value names a key under HKCR that is removed, with its subkeys, together with the
  // printer.
  fixture::InstallPrinter({"A", "tintora 7110DN", {{"UniqueID", "{7110-unique}"}}});
  fixture::InstallPrinter({"B", "tintora 5110DN", {}});
  fixture::InstallPrinter({"C", "tintora 5110DN", {}});
  fixture::SetString(HKEY_CLASSES_ROOT, "{7110-unique}\\Child", "x", "y");
  // Only the removed printer's value under Printers\Settings should go; B's is there to prove it
  // stays.
  fixture::SetString(HKEY_CURRENT_USER, "Printers\\Settings", "A", "x");
  fixture::SetString(HKEY_CURRENT_USER, "Printers\\Settings", "B", "x");
  // Making the removed printer the default forces the code to pick a new default and tell the
  // host.
  fixture::MakeDefault("A");
  std::vector<Printer> printers = Enumerate();
  Select(&printers, {"A"});
  RemovePrinters(&printers, {}, &host_);

  EXPECT_FALSE(fixture::PrinterExists("A"));
  EXPECT_TRUE(Installed(printers, "A").removed);
  EXPECT_TRUE(fixture::PrinterExists("B"));
  EXPECT_TRUE(fixture::PrinterExists("C"));
  EXPECT_FALSE(fixture::KeyExists(HKEY_CLASSES_ROOT, "{7110-unique}")) << "with its subkeys";
  EXPECT_FALSE(fixture::ValueExists(HKEY_CURRENT_USER, "Printers\\Settings", "A"));
  EXPECT_TRUE(fixture::ValueExists(HKEY_CURRENT_USER, "Printers\\Settings", "B"));

  // The enumeration lists printers by name, so "C" is the last one staying.
  const std::string last = printers.back().name;
  EXPECT_EQ(fixture::DefaultPrinter(), last);
  // Exactly one message is expected: the new default's name, under kMsgNewDefaultPrinter.
  ASSERT_EQ(host_.shown.size(), 1u);
  EXPECT_EQ(host_.shown[0].first, kMsgNewDefaultPrinter);
  EXPECT_EQ(host_.shown[0].second, last);
}

TEST_F(Deleters, RemovingEveryPrinterWarnsThatNoDefaultIsLeft) {
  fixture::InstallPrinter({"A", "tintora 7110DN", {}});
  // With its only printer removed, no printer is left to become the default, so the host must show
  // kMsgDefaultGoneNoPrinter.
  fixture::MakeDefault("A");
  std::vector<Printer> printers = Enumerate();
  Select(&printers, {"A"});
  RemovePrinters(&printers, {}, &host_);
  EXPECT_FALSE(fixture::PrinterExists("A"));
  EXPECT_TRUE(host_.Showed(kMsgDefaultGoneNoPrinter));
}

TEST_F(Deleters, ExcludedAndUnselectedPrintersStay) {
  fixture::InstallPrinter({"A", "tintora 7110DN", {}});
  fixture::InstallPrinter({"B", "tintora 7110DN", {}});
  std::vector<Printer> printers = Enumerate();
  // Excluded wins over selected: B is chosen and also kept out.
  Select(&printers, {"A", "B"});
  printers[1].excluded = true;  // "B": the command line kept it out
  RemovePrinters(&printers, {}, &host_);
  EXPECT_FALSE(fixture::PrinterExists("A"));
  EXPECT_TRUE(fixture::PrinterExists("B"));
  // No default was set here, so removal must not show any message.
  EXPECT_TRUE(host_.shown.empty()) << "the default printer was not touched";
}

TEST_F(Deleters, AnAliasGoesWithItsTargetAndNeverBecomesTheDefault) {
  fixture::InstallDriver("Veil Printer (PSCRIPT)", "PSCRIPT5.DLL", "PS5UI.DLL", "VEIL.PPD");
  fixture::InstallPrinter({"A", "tintora 7110DN", {{"MorexDriver03", "1"}}});
  fixture::InstallPrinter({"B", "tintora 5110DN", {{"MorexDriver03", "1"}}});
  // Last in enumeration order, so it would be the next default if it stayed.
  fixture::InstallPrinter({"Z Shadow", "Veil Printer (PSCRIPT)", {{"VeilPrinter", "A"}}});
  fixture::MakeDefault("A");
  std::vector<Printer> printers = Enumerate();
  // The options pick the printers of one driver without asking. The alias uses another driver, so
  // the options leave it excluded.
  ApplyOptions(ParseOptions("/PRN:\"tintora 7110DN\" /NOPICK"), &printers);
  ASSERT_TRUE(Installed(printers, "Z Shadow").excluded);
  // Building the plan is what ties the alias to its target. The alias is removed below although it
  // was excluded.
  BuildRemovalPlan({}, {}, &printers, {});
  RemovePrinters(&printers, {}, &host_);
  EXPECT_FALSE(fixture::PrinterExists("A"));
  EXPECT_FALSE(fixture::PrinterExists("Z Shadow")) << "an alias goes with its target";
  EXPECT_TRUE(fixture::PrinterExists("B"));
  // B gets the default, not the alias that would have been last in order, since the alias goes
  // too.
  EXPECT_EQ(fixture::DefaultPrinter(), "B");
  ASSERT_EQ(host_.shown.size(), 1u);
  EXPECT_EQ(host_.shown[0].second, "B");
}

TEST_F(Deleters, AUniqueIdThatNamesAnotherKeyIsLeftAlone) {
  // Runs twice, once with an empty UniqueID and once with one holding a backslash. Neither may
  // lead to a deleted HKCR key.
  for (const char* id : {"", "Keep\\Child"}) {
    fixture::InstallPrinter({"A", "tintora 7110DN", {{"UniqueID", id}}});
    fixture::SetString(HKEY_CLASSES_ROOT, "Keep\\Child\\Grandchild", "x", "y");
    std::vector<Printer> printers = Enumerate();
    Select(&printers, {"A"});
    RemovePrinters(&printers, {}, &host_);
    EXPECT_FALSE(fixture::PrinterExists("A")) << id;
    EXPECT_TRUE(fixture::KeyExists(HKEY_CLASSES_ROOT, "Keep\\Child\\Grandchild")) << id;
  }
  // Removes the key the test made, since Reset is not relied on for it.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Keep");
}

TEST_F(Deleters, ADriverAStayingPrinterUsesIsKept) {
  fixture::InstallPrinter({"Office", "tintora 7110DN", {}});
  fixture::InstallPrinter({"Lab", "tintora 7110DN", {}});
  fixture::InstallPrinter({"Sister", "tintora 5110DN", {}});
  std::vector<Printer> printers = Enumerate();
  Select(&printers, {"Office", "Sister"});
  RemovePrinters(&printers, {}, &host_);
  RemovalPlan plan;
  // The plan names the driver, yet "Lab" still uses it, so it must be kept.
  plan.items.list(kDrivers).Add("tintora 7110DN");  // even when the plan names it
  // Only the first environment is processed.
  RemoveDrivers(kEnvironments[0], printers, &plan);

  EXPECT_TRUE(fixture::DriverInstalled("tintora 7110DN")) << "\"Lab\" still uses it";
  EXPECT_FALSE(fixture::DriverInstalled("tintora 5110DN")) << "the removed printer's driver";
  // Each deleted driver version is listed in the plan as a registry key: base, quoted sub key,
  // empty value name, flag 0.
  const ItemList& keys = plan.items.list(kRegistryKeys);
  EXPECT_TRUE(keys.Contains(
      "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows "
      "x64\\Drivers\\Version-3\\tintora 5110DN\",\"\",0"));
  EXPECT_EQ(keys.size(), 4u) << "four versions of the deleted driver, none of the kept one";
}

TEST_F(Deleters, MonitorsGoWithTheirKeysButNotBadNames) {
  fixture::InstallMonitor("tintora 7110DN TCP/IP Port");
  // An empty name and a name with a backslash must be refused. The second would reach the Sub key
  // under the "Local Port" monitor.
  ItemList monitors{"tintora 7110DN TCP/IP Port", "", "Local Port\\Sub"};
  fixture::SetString(HKEY_LOCAL_MACHINE,
                     "System\\CurrentControlSet\\control\\Print\\Monitors\\Local Port\\Sub", "x", "y");
  for (const Environment& env : kEnvironments) RemoveMonitors(env, monitors);
  EXPECT_FALSE(fixture::MonitorInstalled("tintora 7110DN TCP/IP Port"));
  EXPECT_FALSE(fixture::KeyExists(
      HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\control\\Print\\Monitors\\tintora 7110DN TCP/IP Port"));
  EXPECT_TRUE(fixture::MonitorInstalled("Local Port"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE,
                                 "System\\CurrentControlSet\\control\\Print\\Monitors\\Local Port\\Sub"));
  // Cleans up the key the test created under the built-in monitor.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\control\\Print\\Monitors\\Local Port\\Sub");
}

TEST_F(Deleters, APrintProcessorIsDeletedOnceItsPrintersAreSwitched) {
  fixture::InstallPrintProcessor("JPPROC03", "JPPROC03.DLL");
  fixture::InstallPrintProcessor("OTHERPP", "OTHERPP.DLL");
  fixture::InstallPrinter({"Office", "tintora 7110DN", {}, "JPPROC03"});
  ASSERT_TRUE(fixture::PrintProcessorInstalled("JPPROC03"));
  // The name is given in lower case, so the match must ignore case. The printer using the
  // processor is switched first so the processor can be deleted.
  for (const Environment& env : kEnvironments) RemovePrintProcessors(env, ItemList{"jpproc03"});
  EXPECT_FALSE(fixture::PrintProcessorInstalled("JPPROC03"));
  EXPECT_TRUE(fixture::PrintProcessorInstalled("OTHERPP"));
  // After the switch the printer uses WinPrint, compared ignoring case.
  EXPECT_TRUE(lstrcmpiA(fixture::PrintProcessorOf("Office").c_str(), "WinPrint") == 0)
      << fixture::PrintProcessorOf("Office");
}

TEST_F(Deleters, ServicesAreDeletedAndAskForARestart) {
  fixture::InstallService("MrxStatus03");
  fixture::InstallService("OtherSvc");
  bool reboot = false;
  // A missing service in the list is skipped without error.
  DeleteServices(ItemList{"MrxStatus03", "NoSuchService"}, &reboot);
  EXPECT_FALSE(fixture::ServiceExists("MrxStatus03"));
  EXPECT_TRUE(fixture::ServiceExists("OtherSvc"));
  EXPECT_TRUE(reboot);
  reboot = false;
  // With nothing deleted, the flag stays false.
  DeleteServices(ItemList{"NoSuchService"}, &reboot);
  EXPECT_FALSE(reboot);
}

TEST_F(Deleters, HooksAreLoadedOnlyFromTheNamedDirectories) {
  const std::string program_folder = "C:\\rmvdrv";
  fixture::MakeDirectories(program_folder + "\\sub");
  // The DLL sits only in a subdirectory, reachable solely by the paths in the next call's entries.
  ASSERT_TRUE(CopyFileA(BuiltFile("MRXHOOK3.DLL").c_str(), (program_folder + "\\sub\\MRXHOOK3.DLL").c_str(), FALSE));
  // A path in the log is not followed.
  CallHooks(ItemList{"sub\\MRXHOOK3.DLL,UninstallHook", "C:\\rmvdrv\\sub\\MRXHOOK3.DLL,UninstallHook"},
            fixture::DriverDir(), program_folder, &host_);
  // An empty record shows the hook never ran for either the relative or the absolute entry.
  EXPECT_EQ(fixture::StandInRecord("HookFolder"), "");

  ASSERT_TRUE(CopyFileA(BuiltFile("MRXHOOK3.DLL").c_str(), (program_folder + "\\MRXHOOK3.DLL").c_str(), FALSE));
  // Only the first entry runs the hook. A missing export and an entry with no export are skipped
  // quietly.
  CallHooks(ItemList{"MRXHOOK3.DLL,UninstallHook", "MRXHOOK3.DLL,NoSuchExport", "MRXHOOK3.DLL"},
            fixture::DriverDir(), program_folder, &host_);
  // The hook records the folder string it was passed and the path of its own module.
  EXPECT_EQ(fixture::StandInRecord("HookFolder"), program_folder);
  EXPECT_TRUE(EqualNoCase(fixture::StandInRecord("HookModule"), program_folder + "\\MRXHOOK3.DLL"));

  // The driver directory's copy wins.
  ASSERT_TRUE(CopyFileA(BuiltFile("MRXHOOK3.DLL").c_str(), Join(fixture::DriverDir(), "MRXHOOK3.DLL").c_str(), FALSE));
  CallHooks(ItemList{"MRXHOOK3.DLL,UninstallHook"}, fixture::DriverDir(), program_folder, &host_);
  EXPECT_TRUE(EqualNoCase(fixture::StandInRecord("HookModule"), Join(fixture::DriverDir(), "MRXHOOK3.DLL")));
}

TEST_F(Deleters, ShortcutsAndProgramGroups) {
  const std::string programs = fixture::SpecialFolder(CSIDL_PROGRAMS);
  const std::string common = fixture::SpecialFolder(CSIDL_COMMON_PROGRAMS);
  const std::string startup = fixture::SpecialFolder(CSIDL_STARTUP);
  const std::string group = "TARVIN MOREX";
  // Readme.txt is in the group but not named, so it must stay.
  fixture::WriteFile(Join(programs, group + "\\Status Monitor.lnk"), "l");
  fixture::WriteFile(Join(programs, group + "\\Readme.txt"), "r");
  fixture::WriteFile(Join(common, group + "\\Status Monitor.PIF"), "p");
  fixture::WriteFile(Join(startup, "Status Monitor.lnk"), "s");
  fixture::WriteFile(Join(common, "Other\\Tool.lnk"), "t");
  // The first entry names a real shortcut with STARTUP. An empty group, "..", and "Other\.." with
  // an empty description (which would reach the common Programs folder) are all refused.
  RemoveShortcuts(ItemList{"\"TARVIN MOREX\",\"Status Monitor\",STARTUP", ",Tool,", "..,x,",
                           "Other\\..,\"\","});
  EXPECT_FALSE(fixture::FileExists(Join(programs, group + "\\Status Monitor.lnk")));
  EXPECT_FALSE(fixture::FileExists(Join(common, group + "\\Status Monitor.PIF")));
  EXPECT_FALSE(fixture::FileExists(Join(startup, "Status Monitor.lnk")));
  EXPECT_TRUE(fixture::FileExists(Join(programs, group + "\\Readme.txt")));
  EXPECT_TRUE(fixture::FileExists(Join(common, "Other\\Tool.lnk"))) << "bad groups are skipped";

  // A nested file shows the group folder is removed recursively.
  fixture::WriteFile(Join(common, group + "\\Sub\\Help.lnk"), "h");
  RemoveShortcuts(ItemList{"\"TARVIN MOREX\",\"\",\"\""});
  // Only the common Programs copy of the group goes; the per-user one with Readme.txt stays.
  EXPECT_FALSE(fixture::FileExists(Join(common, group))) << "the group folder goes whole";
  EXPECT_TRUE(fixture::FileExists(Join(programs, group + "\\Readme.txt")));
  // Removes the folder left by the refused entries above.
  RemoveDirectoryA(Join(common, "Other").c_str());
}

TEST_F(Deleters, IniLinesAreRemovedOneAtATimeThroughAReplace) {
  const std::string ini = Join(fixture::WindowsDir(), "TARVIN.INI");
  struct Case {
    const char* entry;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"C:\\any\\TARVIN.INI,Programs,Status",
       "[Other]\r\nStatus=a\r\n[programs]\r\n;Status=old\r\nstatus=b\r\nStatus=c\r\n",
       "[Other]\r\nStatus=a\r\n[programs]\r\n;Status=old\r\nStatus=c\r\n"},
      {"TARVIN.INI,Programs,Status", "[Programs]\n;Status=commented\n", "[Programs]\n;Status=commented\n"},
      {"TARVIN.INI,Programs,", "[Programs]\nStatus=a\n", "[Programs]\nStatus=a\n"},
      {"TARVIN.INI,Missing,Status", "[Programs]\nStatus=a\n", "[Programs]\nStatus=a\n"},
      {"..,Programs,Status", "[Programs]\nStatus=a\n", "[Programs]\nStatus=a\n"},
  };
  for (const Case& c : cases) {
    fixture::WriteFile(ini, c.before);
    DeleteIniEntries(ItemList{c.entry}, fixture::WindowsDir());
    EXPECT_EQ(fixture::ReadFile(ini), c.after) << c.entry;
    // In every case, whether rewritten or not, no temporary file is left.
    EXPECT_FALSE(fixture::FileExists(ini + ".rmv"));
  }
}

TEST_F(Deleters, RunValues) {
  const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  fixture::SetString(HKEY_LOCAL_MACHINE, kRun, "TintoraStatus", "STWTCH03.EXE");
  fixture::SetString(HKEY_LOCAL_MACHINE, kRun, "OtherVendor", "x.exe");
  // The empty name in ",x" is refused, so the key's default value is not touched.
  DeleteLoadRunEntries(ItemList{"TintoraStatus,\"STWTCH03.EXE SYSTRAY\"", ",x"});
  EXPECT_FALSE(fixture::ValueExists(HKEY_LOCAL_MACHINE, kRun, "TintoraStatus"));
  EXPECT_TRUE(fixture::ValueExists(HKEY_LOCAL_MACHINE, kRun, "OtherVendor"));
}

TEST_F(Deleters, FilesGoFromEveryDirectoryAndLockedOnesAtRestart) {
  Directories dirs = FindDirectories();
  const std::string package = "C:\\Program Files\\TARVIN MOREX\\Tools";
  fixture::WriteFile(Join(dirs.system, "STWTCH03.EXE"), "x");
  fixture::WriteFile(Join(dirs.color, "TINTORA.ICM"), "x");
  fixture::WriteFile(Join(dirs.print_driver, "3\\sub\\T7110.GPD"), "x");
  // This copy is three levels below the driver directory, one more than is searched, so it stays.
  fixture::WriteFile(Join(dirs.print_driver, "3\\sub\\deeper\\T7110.GPD"), "x");  // three down
  // Three levels below the package directory: package, a, b, c. It is found, and c and b are
  // removed once emptied.
  fixture::WriteFile(Join(package, "a\\b\\c\\MONCTR03.EXE"), "x");
  fixture::WriteFile(Join(package, "a\\KEEP.TXT"), "x");
  fixture::WriteFile(Join(package, "empty\\MONCTR03.EXE"), "x");
  fixture::WriteFile(Join(dirs.system, "LOCKED03.DLL"), "x");
  fixture::WriteFile(Join(dirs.system, "OTHER.DLL"), "x");
  fixture::WriteFile(Join(dirs.windows, "YRESTART.EXE"), "x");
  // The package directory comes from this registry value.
  fixture::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\OEMPaths", "Tools", package);
  dirs.package = PackageDirectories(dirs);
  ASSERT_EQ(dirs.package.size(), 1u);

  bool reboot = false;
  {
    // The lock lasts only for the DeleteFiles call, so the file must be scheduled for restart.
    fixture::LockedFile locked(Join(dirs.system, "LOCKED03.DLL"));
    // "*.DLL" is not a plain name and is dropped. The "=1" suffix is cut off.
    DeleteFiles(ItemList{"STWTCH03.EXE=1", "TINTORA.ICM", "T7110.GPD", "MONCTR03.EXE", "LOCKED03.DLL", "*.DLL"},
                dirs, true, &reboot);
  }
  EXPECT_FALSE(fixture::FileExists(Join(dirs.system, "STWTCH03.EXE")));
  EXPECT_FALSE(fixture::FileExists(Join(dirs.color, "TINTORA.ICM")));
  EXPECT_FALSE(fixture::FileExists(Join(dirs.print_driver, "3\\sub\\T7110.GPD")));
  EXPECT_TRUE(fixture::FileExists(Join(dirs.print_driver, "3\\sub\\deeper\\T7110.GPD")));
  EXPECT_FALSE(fixture::FileExists(Join(package, "a\\b\\c\\MONCTR03.EXE")));
  EXPECT_FALSE(fixture::FileExists(Join(package, "a\\b"))) << "emptied subdirectories go";
  // Its only file goes, so the emptied subdirectory goes too.
  EXPECT_FALSE(fixture::FileExists(Join(package, "empty")));
  EXPECT_TRUE(fixture::FileExists(Join(package, "a\\KEEP.TXT")));
  EXPECT_TRUE(fixture::FileExists(Join(dirs.system, "OTHER.DLL"))) << "a wildcard names nothing";
  EXPECT_TRUE(reboot);
  // The locked file must appear among the deletes pending for restart.
  const std::vector<std::string> pending = fixture::PendingDeletes();
  EXPECT_NE(std::find_if(pending.begin(), pending.end(),
                         [&](const std::string& p) { return EqualNoCase(p, Join(dirs.system, "LOCKED03.DLL")); }),
            pending.end());
  EXPECT_TRUE(fixture::FileExists(Join(dirs.windows, "YRESTART.EXE")))
      << "the restart helper stays when a restart is needed";

  reboot = false;
  // Recreated so the package has one last file below "a". Removing it, then a\b and a, lets the
  // package directory itself go.
  fixture::WriteFile(Join(package, "a\\b\\MONCTR03.EXE"), "x");
  // Without a pending restart the helper is removed this time, including its copy in the Windows
  // directory.
  DeleteFiles(ItemList{"KEEP.TXT", "MONCTR03.EXE"}, dirs, true, &reboot);
  EXPECT_FALSE(fixture::FileExists(Join(dirs.windows, "YRESTART.EXE")));
  EXPECT_FALSE(fixture::FileExists(package)) << "the emptied package directory goes too";
  EXPECT_FALSE(reboot);
}

TEST_F(Deleters, PackageDirectoriesThatCouldReachSystemFilesAreRefused) {
  const Directories dirs = FindDirectories();
  const char kPaths[] = "SOFTWARE\\TARVIN MOREX\\OEM03\\OEMPaths";
  fixture::SetString(HKEY_LOCAL_MACHINE, kPaths, "ok", "C:\\Program Files\\TARVIN MOREX\\Tools\\");
  // Drive roots, Program Files itself, the Windows, system and driver directories, relative paths,
  // ".." tricks and UNC paths must all be refused.
  for (const std::string& bad :
       {std::string("C:\\"), std::string("C:\\Program Files"), dirs.windows, dirs.system,
        std::string("relative\\dir\\x"), std::string("C:\\Program Files\\..\\windows\\system32"),
        std::string("\\\\server\\share\\dir"), dirs.print_driver}) {
    fixture::SetString(HKEY_LOCAL_MACHINE, kPaths, "bad " + bad, bad);
  }
  const std::vector<std::string> package = PackageDirectories(dirs);
  ASSERT_EQ(package.size(), 1u);
  // Only the acceptable entry is kept, with its trailing backslash dropped.
  EXPECT_EQ(package[0], "C:\\Program Files\\TARVIN MOREX\\Tools");
}

TEST_F(Deleters, RegistryEntries) {
  const char kVendor[] = "SOFTWARE\\TARVIN MOREX";
  fixture::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\STWTCH03\\Printers\\A", "x", "y");
  // ProgramGroups is not in the list; DeleteRegistryEntries removes it on every call.
  fixture::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\ProgramGroups\\G", "x", "y");
  fixture::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03", "Keep", "y");
  fixture::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03", "Drop", "y");
  fixture::SetString(HKEY_CURRENT_USER, "Software\\UninstallRig\\Probe", "x", "y");
  ItemList entries{
      "HKLM,\"SOFTWARE\\TARVIN MOREX\\STWTCH03\",\"\",1",  // deltree
      "HKLM,\"SOFTWARE\\TARVIN MOREX\\OEM03\",\"Drop\",0",  // one value
      "HKLM,\"SOFTWARE\\TARVIN MOREX\",\"\",0",  // parent: not empty, stays
      "HKCU,\"\",\"\",1",                        // would clear the hive: skipped
      "HKCU,\"\\\",\"\",1",
      "HKCU,\"Software\\UninstallRig\\Probe\"",  // fewer than three fields
      "HKXX,\"Software\\UninstallRig\",\"\",1",  // unknown base key
  };
  DeleteRegistryEntries(entries);
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\STWTCH03"));
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\ProgramGroups"));
  EXPECT_TRUE(fixture::ValueExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03", "Keep"));
  EXPECT_FALSE(fixture::ValueExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03", "Drop"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE, kVendor));
  EXPECT_TRUE(fixture::KeyExists(HKEY_CURRENT_USER, "Software\\UninstallRig\\Probe"));
  // The HKCU entries with an empty or "\" sub key are refused, so the hive's Software key stays.
  EXPECT_TRUE(fixture::KeyExists(HKEY_CURRENT_USER, "Software"));

  // Children come before their parents, so an emptied parent goes too.
  DeleteRegistryEntries(ItemList{"HKLM,\"SOFTWARE\\TARVIN MOREX\",\"\",0",
                                 "HKLM,\"SOFTWARE\\TARVIN MOREX\\OEM03\",\"\",0"});
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, kVendor));
}

TEST_F(Deleters, TheUsbDeviceOfTheLogGoesAndABusPrefixMatchesNothing) {
  fixture::CreateDevice("USBPRINT", "USBPRINT\\TARVINMOREXtintora_7110DNA1B2");
  fixture::CreateDevice("USBPRINT", "USBPRINT\\OtherVendorPrinter");
  fixture::CreateDevice("USB", "USB\\VID_1234&PID_5678");
  UsbStrings usb;
  usb.present = true;
  usb.vid = 0x1234;
  usb.pid = 0x5678;
  // Bus prefixes, and USB ids short of the whole vendor and product
  // numbers, would pick other devices.
  for (const char* id : {"USBPRINT\\", "USBPRINT", "USB\\", "", "USB\\V", "USB\\VID_1234"}) {
    EXPECT_FALSE(RemoveUsbDevice(UsbStrings{id, 1, 1, true})) << id;
  }
  EXPECT_TRUE(fixture::DeviceExists("USBPRINT\\OtherVendorPrinter"));
  EXPECT_TRUE(fixture::DeviceExists("USB\\VID_1234&PID_5678"));

  // The log's id is a prefix of the device's full id, which ends in "A1B2", and that is enough for
  // a match.
  usb.hardware_id = "USBPRINT\\TARVINMOREXtintora_7110DN";
  EXPECT_TRUE(RemoveUsbDevice(usb));
  EXPECT_FALSE(fixture::DeviceExists("USBPRINT\\TARVINMOREXtintora_7110DNA1B2"));
  EXPECT_TRUE(fixture::DeviceExists("USBPRINT\\OtherVendorPrinter"));

  // No device with the log's id left: the USB id from the two numbers.
  EXPECT_TRUE(RemoveUsbDevice(usb));
  EXPECT_FALSE(fixture::DeviceExists("USB\\VID_1234&PID_5678"));
  EXPECT_TRUE(fixture::DeviceExists("USBPRINT\\OtherVendorPrinter"));
}

TEST_F(Deleters, UninstallLogsAreFoundOnceEach) {
  const std::string log = "[UnPrinterDrivers]\r\n\"tintora 7110DN\",011,1\r\n";
  // Logs in the driver directory, in its "3" subdirectory and in the system directory are each
  // found.
  fixture::WriteFile(Join(fixture::DriverDir(), "Rmlog_03.unm"), log);
  fixture::WriteFile(Join(fixture::DriverDir(), "3\\Rmlog_03.unm"), log);
  fixture::WriteFile(Join(fixture::SystemDir(), "Rmlog_03.unm"), log);
  // The system directory is passed as the program's folder as well, yet its log must not be listed
  // twice.
  const std::vector<std::string> logs = FindUninstallLogs(fixture::SystemDir());
  ASSERT_EQ(logs.size(), 3u) << "the system directory given as the program's folder counts once";
  // The driver directory's log comes first, and the system directory's log comes last.
  EXPECT_TRUE(EqualNoCase(logs[0], Join(fixture::DriverDir(), "Rmlog_03.unm")));
  EXPECT_TRUE(EqualNoCase(logs[2], Join(fixture::SystemDir(), "Rmlog_03.unm")));
}

TEST_F(Deleters, UsbStringsAreReadFromTheProgramFoldersLog) {
  struct Case {
    const char* strings;
    bool present;
  };
  const Case cases[] = {
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=4660\nUSB_PID=22136\n", true},
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=4660\n", false},
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=70000\nUSB_PID=1\n", false},
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=12ab\nUSB_PID=1\n", false},
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=+4660\nUSB_PID=1\n", false},
      {"HARDWARE_ID_1=USBPRINT\\TARVIN\nUSB_VID=4660\nUSB_PID=-0\n", false},
  };
  for (const Case& c : cases) {
    fixture::WriteFile("C:\\rmvdrv\\Rmlog_03.unm", std::string("[Strings]\n") + c.strings);
    const UsbStrings usb = ReadUsbStrings("C:\\rmvdrv");
    EXPECT_EQ(usb.present, c.present) << c.strings;
    if (c.present) {
      EXPECT_EQ(usb.hardware_id, "USBPRINT\\TARVIN");
      EXPECT_EQ(usb.vid, 4660u);
      // The numbers are read as decimal: 4660 and 22136.
      EXPECT_EQ(usb.pid, 22136u);
    }
  }
}

TEST_F(Deleters, RestartSpoolerCommandRestartsAndDeletesTheRunOnceValue) {
  const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // Only the RunOnce value holding the restart command should go; the other vendor's value stays.
  fixture::SetString(HKEY_LOCAL_MACHINE, kRunOnce, "tintora7190MF", "RMVDRV03.EXE RestartSpooler");
  fixture::SetString(HKEY_LOCAL_MACHINE, kRunOnce, "OtherVendor", "x");
  ASSERT_TRUE(StartSpooler());
  // Returns 0 and shows nothing when the restart works.
  EXPECT_EQ(RestartSpoolerCommand(&host_), 0);
  EXPECT_TRUE(host_.shown.empty());
  EXPECT_FALSE(fixture::ValueExists(HKEY_LOCAL_MACHINE, kRunOnce, "tintora7190MF"));
  EXPECT_TRUE(fixture::ValueExists(HKEY_LOCAL_MACHINE, kRunOnce, "OtherVendor"));
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE spooler = OpenServiceA(scm, "Spooler", SERVICE_QUERY_STATUS);
  SERVICE_STATUS status = {};
  QueryServiceStatus(spooler, &status);
  // The spooler must be running again after the restart.
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  CloseServiceHandle(spooler);
  CloseServiceHandle(scm);
  HKEY key;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_SET_VALUE, &key);
  // Cleans up the value the test added, since the command left it in place.
  RegDeleteValueA(key, "OtherVendor");
  RegCloseKey(key);
}

}  // namespace
}  // namespace uninstall
