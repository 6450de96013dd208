/*
 * Exercises the uninstall log reader, the case-folding item lists, the removal plan and
 * NextDefaultPrinter. The log tests feed text through ParseLog and ReadComponentsFromText and
 * check sections, components, size limits and duplicates. The Plan fixture reads kLog, sorts it
 * and builds the base plan before each test. Each test then sets printers_ and calls Build, which
 * passes one log path so that its file name can join the plan. NextDefaultPrinter is checked
 * against a table of printer lists.
 */
#include "removal_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "uninstall_log.h"

namespace uninstall {
namespace {

using Items = std::vector<std::string>;

// Starter sections give each component as name, prefix and number, and the prefix names its item
// sections. The two driver components share JSPGDI_U.DLL. The first also lists COMMON.DLL, which
// the catch-all component installs too.
const char kLog[] =
    "; written by the installer\r\n"
    "[UnPrinterDrivers]\r\n"
    "\"tintora 7110DN\",011,1\r\n"
    "\"tintora 5110DN\",021,1 ; a sister model\r\n"
    "[UnPrinterMfgs]\r\n"
    "\"TARVIN MOREX\",031,2\r\n"
    "[Unz_CatchAll]\r\n"
    "Common,041,3\r\n"
    "[unx_ignore]\r\n"
    "Shared,051,4\r\n"
    "[011.Files]\r\n"
    "JSPGDI_U.DLL\r\n"
    "jspool03.dll=1\r\n"
    "C:\\Windows\\System32\\COMMON.DLL\r\n"
    " indented lines are ignored\r\n"
    "; so are comments\r\n"
    "[011.Monitors]\r\n\r\n\r\n"
    "tintora 7110DN TCP/IP Port\r\n"
    "[021.Files]\r\n"
    "JSPGDI_U.DLL\r\n"
    "SISTER.DLL\r\n"
    "[031.Files]\r\n"
    "MFG.DLL\r\n"
    "[041.Files]\r\n"
    "COMMON.DLL\r\n"
    "[051.Files]\r\n"
    "SHARED.DLL\r\n"
    "[011.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\TARVIN MOREX\\STWTCH03\",\"\",1\r\n";

// Reports a failed read without stopping the test and returns whatever components were read.
std::vector<Component> Read(const std::string& text, const std::string& source = "a.unm") {
  std::vector<Component> components;
  std::string error;
  EXPECT_TRUE(ReadComponentsFromText(text, source, &components, &error)) << error;
  return components;
}

// Matches names exactly, with case. A missing name fails the test and returns an empty static
// component so the caller can go on.
const Component& Named(const std::vector<Component>& components, const std::string& name) {
  for (const Component& c : components) {
    if (c.name == name) return c;
  }
  static const Component none;
  ADD_FAILURE() << "no component " << name;
  return none;
}

// Text before the first section, the line starting with blanks and the line starting with ';' give
// no entries, so One holds only "plain". In Two, only the first '=' splits the line.
TEST(UninstallLog, ParsesItsOwnIniDialect) {
  const std::vector<LogSection> sections = ParseLog(
      "before=ignored\n[One]\r\n\r\n  key = value ; comment\nplain\r\r\n;x=y\n[Two\nk=v=w\n");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "One");
  ASSERT_EQ(sections[0].entries.size(), 1u) << "a line starting with a blank is skipped";
  EXPECT_EQ(sections[0].entries[0].key, "plain");
  EXPECT_EQ(sections[1].name, "Two") << "a section name without its ']' runs to the line end";
  ASSERT_EQ(sections[1].entries.size(), 1u);
  EXPECT_EQ(sections[1].entries[0].key, "k");
  EXPECT_EQ(sections[1].entries[0].value, "v=w");

  const std::vector<LogSection> trimmed = ParseLog("[S]\nkey = value ; comment\n");
  EXPECT_EQ(trimmed[0].entries[0].key, "key");
  EXPECT_EQ(trimmed[0].entries[0].value, "value");
}

TEST(UninstallLog, ReadsStarterEntriesIntoComponents) {
  const std::vector<Component> c = Read(kLog, "C:\\drivers\\Rmlog_03.unm");
  ASSERT_EQ(c.size(), 5u);
  const Component& driver = Named(c, "tintora 7110DN");
  EXPECT_EQ(driver.prefix, "011");
  EXPECT_EQ(driver.number, 1);
  EXPECT_FALSE(driver.manufacturer);
  EXPECT_EQ(driver.source, "C:\\drivers\\Rmlog_03.unm");
  EXPECT_EQ(driver.list(kFiles).items(), (Items{"COMMON.DLL", "JSPGDI_U.DLL", "jspool03.dll"}))
      << "names only, sorted without regard to case";
  EXPECT_EQ(driver.list(kMonitors).items(), (Items{"tintora 7110DN TCP/IP Port"}));
  EXPECT_EQ(driver.list(kDrivers).items(), (Items{"tintora 7110DN"}));
  EXPECT_EQ(driver.list(kRegistryKeys).items(),
            (Items{"HKLM,\"SOFTWARE\\TARVIN MOREX\\STWTCH03\",\"\",1"}));

  const Component& mfg = Named(c, "TARVIN MOREX");
  EXPECT_TRUE(mfg.manufacturer);
  EXPECT_TRUE(mfg.list(kDrivers).empty()) << "a manufacturer names no driver";
  EXPECT_TRUE(Named(c, "Common").catch_all);
  EXPECT_TRUE(Named(c, "Shared").ignore);
  EXPECT_EQ(Named(c, "Shared").list(kDrivers).items(), (Items{"Shared"}));
}

TEST(UninstallLog, RejectsLogsItCannotUse) {
  std::vector<Component> components;
  std::string error;
  EXPECT_FALSE(ReadComponentsFromText("[011.Files]\nA.DLL\n", "x", &components, &error));
  EXPECT_EQ(error, "no starter sections");
  EXPECT_FALSE(ReadComponentsFromText("", "x", &components, &error));
  EXPECT_FALSE(ReadComponents("/no/such/Rmlog_03.unm", &components, &error));
  EXPECT_EQ(error, "failed to open file");
  // None of the three failed reads adds a component.
  EXPECT_TRUE(components.empty());

  // Entries without three fields are skipped; the others still count.
  EXPECT_TRUE(ReadComponentsFromText("[UnPrinterDrivers]\nonly,two\nok,011,1\n", "x",
                                     &components, &error));
  // The two-field entry is dropped, yet the remaining entry still makes the read succeed.
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].name, "ok");
}

// Each name such as FILE1000.DLL is 12 bytes, or 13 with its terminator. So (4096 - 1) / 13 = 315
// names are kept and the other 685 are dropped.
TEST(UninstallLog, KeepsAtMost4096BytesOfASection) {
  std::string log = "[UnPrinterDrivers]\nd,011,1\n[011.Files]\n";
  for (int i = 0; i < 1000; ++i) log += "FILE" + std::to_string(1000 + i) + ".DLL\n";
  const std::vector<Component> c = Read(log);
  // Each entry takes 13 bytes with its terminator; one byte ends the buffer.
  EXPECT_EQ(c[0].list(kFiles).size(), (4096u - 1) / 13);
}

// Reading the same log twice appends ten components. SortComponents leaves one per name and keeps
// the first one read.
TEST(UninstallLog, TwoCopiesGiveOneComponent) {
  std::vector<Component> components;
  std::string error;
  ASSERT_TRUE(ReadComponentsFromText(kLog, "driver dir", &components, &error));
  ASSERT_TRUE(ReadComponentsFromText(kLog, "system dir", &components, &error));
  SortComponents(&components);
  ASSERT_EQ(components.size(), 5u);
  EXPECT_EQ(Named(components, "tintora 7110DN").source, "driver dir") << "the first is kept";
}

// In the list, A.DLL and a.dll are one item while upper and lower stay two, which gives four.
TEST(ItemList, FoldsCaseOnlyOutsideDoubleByteCharacters) {
  // Two GBK characters whose trail bytes are 'A' and 'a' are different
  // characters; the ASCII texts around them fold.
  const std::string upper = "x\x81\x41", lower = "X\x81\x61";
  EXPECT_NE(CompareNoCase(upper, lower), 0);
  EXPECT_EQ(CompareNoCase("File.DLL", "FILE.dll"), 0);
  ItemList list{"b.dll", "A.DLL", "a.dll", upper, lower};
  EXPECT_EQ(list.size(), 4u);
  // A text too long for the record is refused, never cut to a shorter one.
  EXPECT_FALSE(list.Add("C:\\Program Files\\" + std::string(300, 'a')));
  // 259 bytes is exactly kMaxText and is kept. A 260-byte text can never be held, so Contains
  // reports false.
  EXPECT_TRUE(list.Add(std::string(259, 'a')));
  EXPECT_FALSE(list.Contains(std::string(260, 'a')));
}

// Wildcards and entries that are or end in ".." are refused, which leaves only OK.DLL.
TEST(UninstallLog, RefusesFileEntriesThatNameMoreThanOneFile) {
  const std::vector<Component> c =
      Read("[UnPrinterDrivers]\nd,011,1\n[011.Files]\n*.DLL\nA?.DLL\n..\nx\\..\nOK.DLL\n");
  EXPECT_EQ(c[0].list(kFiles).items(), (Items{"OK.DLL"}));
}

Printer P(const std::string& name, const std::string& driver) {
  Printer p;
  p.name = name;
  p.driver = driver;
  return p;
}

class Plan : public ::testing::Test {
 protected:
  void SetUp() override {
    components_ = Read(kLog);
    SortComponents(&components_);
    base_ = BasePlan(components_);
  }
  RemovalPlan Build() {
    return BuildRemovalPlan(base_, components_, &printers_, {"C:\\drivers\\Rmlog_03.unm"});
  }
  std::vector<Component> components_;
  Component base_;
  std::vector<Printer> printers_;
};

// Office stays, so its driver component and the catch-all and ignore components are needed. The
// base files lose JSPGDI_U.DLL, jspool03.dll and COMMON.DLL, leaving MFG.DLL and SISTER.DLL.
// MFG.DLL goes because Office's driver matches its own driver component by full name first.
TEST_F(Plan, KeepsWhatAStayingPrinterStillNeeds) {
  printers_ = {P("Office", "tintora 7110DN"), P("Lab", "tintora 5110DN")};
  printers_[1].selected = true;
  const RemovalPlan plan = Build();
  // The sister model's files go, except the driver file the staying printer
  // shares; catch-all and ignored files always stay.
  EXPECT_EQ(plan.items.list(kFiles).items(), (Items{"MFG.DLL", "SISTER.DLL"}));
  EXPECT_EQ(plan.items.list(kDrivers).items(), (Items{"tintora 5110DN"}));
  EXPECT_FALSE(plan.items.list(kRegistryKeys).Contains(
      RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX", "", false)));
}

// Nothing stays, so the vendor keys are added and the log path's file name, Rmlog_03.unm, joins
// the files.
TEST_F(Plan, RemovingEveryPrinterRemovesTheVendorKeysAndTheLogs) {
  printers_ = {P("Office", "tintora 7110DN")};
  printers_[0].selected = true;
  const RemovalPlan plan = Build();
  const ItemList& keys = plan.items.list(kRegistryKeys);
  EXPECT_TRUE(keys.Contains("HKLM,\"SOFTWARE\\TARVIN MOREX\\OEM03\",\"\",1"));
  EXPECT_TRUE(keys.Contains("HKLM,\"SOFTWARE\\TARVIN MOREX\\RIPENG03\",\"\",1"));
  EXPECT_TRUE(keys.Contains("HKLM,\"SOFTWARE\\TARVIN MOREX\\Filters\",\"\",1"));
  EXPECT_TRUE(keys.Contains("HKLM,\"SOFTWARE\\TARVIN MOREX\",\"\",0"));
  EXPECT_TRUE(plan.items.list(kFiles).Contains("Rmlog_03.unm"));
  EXPECT_TRUE(plan.items.list(kFiles).Contains("JSPGDI_U.DLL"));
  EXPECT_FALSE(plan.items.list(kFiles).Contains("COMMON.DLL")) << "catch-all files stay";
  EXPECT_FALSE(plan.run_alias_tool);
}

TEST_F(Plan, APrinterTheCommandLineExcludedKeepsItsFiles) {
  printers_ = {P("Office", "tintora 7110DN"), P("Lab", "tintora 5110DN")};
  printers_[0].selected = true;
  printers_[1].excluded = true;  // "/PRN:" named only the other one
  const RemovalPlan plan = Build();
  EXPECT_FALSE(plan.items.list(kFiles).Contains("SISTER.DLL"));
  EXPECT_FALSE(plan.items.list(kFiles).Contains("JSPGDI_U.DLL")) << "shared with the 5110DN";
  EXPECT_TRUE(plan.items.list(kFiles).Contains("jspool03.dll"));
  EXPECT_FALSE(plan.items.list(kRegistryKeys).Contains(
      RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX", "", false)))
      << "a printer stays, so the vendor keys stay";
}

// The plotter's driver matches no driver component by name, but its first word equals the
// manufacturer component's first word, so MFG.DLL is needed. Shadow aliases the selected Office
// and is selected with it. SISTER.DLL goes because no printer uses the sister model.
TEST_F(Plan, ManufacturerComponentsMatchTheFirstWordAndAliasesFollowTargets) {
  printers_ = {P("Plotter", "TARVIN Plotter 9"), P("Shadow", "other"), P("Office", "tintora 7110DN")};
  printers_[1].alias_target = "Office";
  printers_[2].selected = true;
  const RemovalPlan plan = Build();
  EXPECT_TRUE(printers_[1].selected) << "the alias goes with its target";
  // The plotter stays and needs the manufacturer component.
  EXPECT_FALSE(plan.items.list(kFiles).Contains("MFG.DLL"));
  EXPECT_TRUE(plan.items.list(kFiles).Contains("SISTER.DLL"));
}

// The alias target matches without regard to case. Lab is excluded too but aliases nothing, so its
// flags stay as set.
TEST_F(Plan, AnAliasTheCommandLineExcludedStillGoesWithItsTarget) {
  // "/PRN:" named the target's driver only, so the alias of another
  // product's driver was excluded; left behind it would point at nothing.
  printers_ = {P("Office", "tintora 7110DN"), P("Shadow", "Veil Printer (PSCRIPT)"),
               P("Lab", "tintora 5110DN")};
  printers_[0].selected = true;
  printers_[1].alias_target = "OFFICE";
  printers_[1].excluded = true;
  printers_[2].excluded = true;
  Build();
  EXPECT_TRUE(printers_[1].selected);
  EXPECT_FALSE(printers_[1].excluded);
  EXPECT_FALSE(printers_[2].selected) << "a printer that aliases nothing stays excluded";
  EXPECT_TRUE(printers_[2].excluded);
}

// In the fourth case the target "a" names the removed "A" without regard to case, so Z is skipped
// and B is chosen. A target that is not in the list counts as gone, so Z is skipped there too and
// A is chosen.
TEST(NextDefaultPrinter, IsTheLastPrinterStayingThatAliasesNoPrinterGone) {
  struct Case {
    const char* what;
    std::vector<Printer> printers;  // in enumeration order
    const char* expected;
  };
  auto printer = [](const char* name, bool removed, const char* target = "",
                    bool excluded = false) {
    Printer p;
    p.name = name;
    p.removed = removed;
    p.alias_target = target;
    p.excluded = excluded;
    return p;
  };
  const Case cases[] = {
      {"nothing left", {printer("A", true)}, ""},
      {"the last one staying", {printer("A", false), printer("B", true), printer("C", false),
                                printer("D", true)}, "C"},
      {"an excluded printer stays like any other",
       {printer("A", true), printer("B", false, "", true)}, "B"},
      {"an alias whose target went is no printer to print on",
       {printer("A", true), printer("B", false), printer("Z", false, "a")}, "B"},
      {"an alias whose target stays is a printer",
       {printer("A", false), printer("B", true), printer("Z", false, "A")}, "Z"},
      {"an alias whose target is not installed either",
       {printer("A", false), printer("Z", false, "gone long ago")}, "A"},
      {"only an alias of a removed printer stays",
       {printer("A", true), printer("Z", false, "A")}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextDefaultPrinter(c.printers), c.expected) << c.what;
  }
}

TEST_F(Plan, PrinterSetsDecideWhatGoes) {
  // Base plan files: JSPGDI_U.DLL (7110DN and 5110DN), jspool03.dll and
  // COMMON.DLL (7110DN), SISTER.DLL (5110DN), MFG.DLL (manufacturer);
  // COMMON.DLL is also a catch-all file and SHARED.DLL an ignored one.
  struct Case {
    const char* what;
    std::vector<Printer> printers;  // name "s": selected, "x": excluded, "r": removed
    Items files, drivers;
    bool vendor_keys;
  };
  // The flag letters both set the flags and prefix the name, so "s" with a driver gives a selected
  // printer named "s" followed by the driver name.
  auto printer = [](const char* flags, const char* driver) {
    Printer p = P(std::string(flags) + driver, driver);
    p.selected = std::string(flags).find('s') != std::string::npos;
    p.excluded = std::string(flags).find('x') != std::string::npos;
    p.removed = std::string(flags).find('r') != std::string::npos;
    return p;
  };
  // Every base file except the catch-all COMMON.DLL, plus the log's file name, which joins only
  // when nothing stays.
  const Items everything = {"JSPGDI_U.DLL", "jspool03.dll", "MFG.DLL", "Rmlog_03.unm", "SISTER.DLL"};
  const Items both = {"tintora 5110DN", "tintora 7110DN"};
  // An "sx" printer is excluded, so it is no alias target and stays, keeping the sister model's
  // files. An "r" printer is skipped entirely, so nothing stays and everything goes with the
  // vendor keys. In the other-vendor case both model printers stay, so only MFG.DLL, which nobody
  // needs, goes.
  const Case cases[] = {
      {"no printer at all", {}, everything, both, true},
      {"every printer selected",
       {printer("s", "tintora 7110DN"), printer("s", "tintora 5110DN")}, everything, both, true},
      {"the sister model stays",
       {printer("s", "tintora 7110DN"), printer("", "tintora 5110DN")},
       {"jspool03.dll", "MFG.DLL"}, {"tintora 7110DN"}, false},
      {"the sister model is excluded on the command line",
       {printer("s", "tintora 7110DN"), printer("sx", "tintora 5110DN")},
       {"jspool03.dll", "MFG.DLL"}, {"tintora 7110DN"}, false},
      {"the sister model was removed earlier",
       {printer("s", "tintora 7110DN"), printer("r", "tintora 5110DN")}, everything, both, true},
      {"only another vendor's printer is selected",
       {printer("", "tintora 7110DN"), printer("", "tintora 5110DN"), printer("s", "Acme 4")},
       {"MFG.DLL"}, {}, false},
      {"a printer of the manufacturer stays",
       {printer("s", "tintora 7110DN"), printer("s", "tintora 5110DN"), printer("", "TARVIN Plotter")},
       {"JSPGDI_U.DLL", "jspool03.dll", "SISTER.DLL"}, both, false},
  };
  for (const Case& c : cases) {
    printers_ = c.printers;
    const RemovalPlan plan = Build();
    EXPECT_EQ(plan.items.list(kFiles).items(), c.files) << c.what;
    EXPECT_EQ(plan.items.list(kDrivers).items(), c.drivers) << c.what;
    EXPECT_EQ(plan.items.list(kRegistryKeys).Contains(
                  RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX", "", false)),
              c.vendor_keys)
        << c.what;
  }
}

TEST_F(Plan, TheAliasToolRunsWhenItsFilesGo) {
  std::string log = kLog;
  // Adds the alias tool component's starter entry before the first driver entry, and an items
  // section listing VEILER32.EXE. With no printers nothing stays, so that component's file remains
  // in the plan and run_alias_tool turns true.
  log.insert(log.find("\"tintora 7110DN\""), "Veilcraft,061,1\r\n");
  components_ = Read(log + "[061.Files]\r\nVEILER32.EXE\r\n");
  SortComponents(&components_);
  base_ = BasePlan(components_);
  EXPECT_TRUE(Build().run_alias_tool) << "no printer stays: Veilcraft goes too";
}

}  // namespace
}  // namespace uninstall
