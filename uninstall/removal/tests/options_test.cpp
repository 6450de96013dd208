/*
 * Checks that ParseOptions turns command lines into switches and value lists, that ApplyOptions
 * marks installed printers as selected, excluded or alias, and that EntryFields and IsPlainName
 * split and vet entry texts. Each table row is parsed on its own and compared field by field. The
 * command line goes into every failure message, so a failing row names itself.
 */
#include "options.h"

#include <gtest/gtest.h>

#include "entry_fields.h"

namespace uninstall {
namespace {

using Texts = std::vector<std::string>;

TEST(Options, ParsesSwitchesAndQuotedValueLists) {
  struct Case {
    const char* line;
    bool restart, has_prn, has_mfg, unveil, nopick;
    Texts prn, mfg;
  };
  // Options may start with "/" or "-", and their names match in any case. An option with no prefix
  // ("PRN:x") or an unknown one is ignored. An empty value still sets has_prn. A repeated /PRN
  // adds to the list.
  const Case cases[] = {
      {"RestartSpooler", true, false, false, false, false, {}, {}},
      {"  restartspooler ", true, false, false, false, false, {}, {}},
      {"/PRN:\"tintora 7110DN\",\"tintora 5110DN\" /NOPICK", false, true, false, false, true,
       {"tintora 7110DN", "tintora 5110DN"}, {}},
      {"-mfg:TARVIN,\"A, B\"", false, false, true, false, false, {}, {"TARVIN", "A, B"}},
      {"/PRN: /UNVEIL -nopick", false, true, false, true, true, {}, {}},
      {"/PRN:x /PRN:y", false, true, false, false, false, {"x", "y"}, {}},
      {"PRN:x /OTHER:y", false, false, false, false, false, {}, {}},
      // Hostile and odd command lines: nothing is lost and nothing crashes.
      {"", false, false, false, false, false, {}, {}},
      {"/ - /: -:", false, false, false, false, false, {}, {}},
      {"\"/PRN:x\"", false, false, false, false, false, {}, {}},  // one quoted word, no option
      {"/PRN:\"unterminated, still one name", false, true, false, false, false,
       {"unterminated, still one name"}, {}},
      {"/PRN:,,a,,", false, true, false, false, false, {"a"}, {}},
      {"/PRN:\"\"", false, true, false, false, false, {""}, {}},
      {"/PRN:a\tb", false, true, false, false, false, {"a"}, {}},  // a tab ends the word
      {"/PRN:\"\xD7\xB4\xCC\xAC\",b", false, true, false, false, false, {"\xD7\xB4\xCC\xAC", "b"}, {}},
  };
  for (const Case& c : cases) {
    const Options o = ParseOptions(c.line);
    EXPECT_EQ(o.restart_spooler, c.restart) << c.line;
    EXPECT_EQ(o.has_prn, c.has_prn) << c.line;
    EXPECT_EQ(o.has_mfg, c.has_mfg) << c.line;
    EXPECT_EQ(o.unveil, c.unveil) << c.line;
    EXPECT_EQ(o.nopick, c.nopick) << c.line;
    EXPECT_EQ(o.prn, c.prn) << c.line;
    EXPECT_EQ(o.mfg, c.mfg) << c.line;
  }
  // NOPICK alone leaves SkipsPickList false; with a /MFG filter beside it, SkipsPickList is true.
  EXPECT_FALSE(ParseOptions("/NOPICK").SkipsPickList()) << "NOPICK alone chooses nothing";
  EXPECT_TRUE(ParseOptions("/MFG:T /NOPICK").SkipsPickList());
}

// With an empty alias_target the printer aliases nothing. Row 2 ("Shadow") aliases "Office", so it
// is the only alias in the list.
Printer P(const char* name, const char* driver, bool package, const char* alias_target = "") {
  Printer p;
  p.name = name;
  p.driver = driver;
  p.package = package;
  p.alias_target = alias_target;
  return p;
}

TEST(Options, FiltersSelectAndExcludePrinters) {
  const std::vector<Printer> installed = {
      P("Office", "tintora 7110DN", true), P("Lab", "tintora 5110DN", true),
      P("Shadow", "Acme PS", false, "Office"), P("Front", "Acme 4", false),
      P("Chinese", "\xD7\xB4\xCC\xAC 1", true),
      P("Unreadable", "", false)};  // the enumeration could not read its driver
  struct Case {
    const char* line;
    const char* selected;  // one letter per printer: s selected, x excluded, - neither
  };
  // An empty line leaves every printer unmarked. Once any filter is given, each printer it does
  // not pick is excluded. /PRN names match case-insensitively, and /UNVEIL picks only the alias.
  // With "/UNVEIL /MFG:tintora" the alias's driver has no tintora prefix, so all six are excluded.
  const Case cases[] = {
      {"", "------"},
      {"/PRN:\"tintora 7110DN\"", "sxxxxx"},
      {"/PRN:\"TINTORA 7110dn\",\"Acme 4\"", "sxxsxx"},
      {"/MFG:tintora", "ssxxxx"},
      {"/MFG:", "xxxxxx"},  // an empty prefix matches nothing
      {"/PRN:\"no such driver\"", "xxxxxx"},
      {"/UNVEIL", "xxsxxx"},
      {"/UNVEIL /MFG:tintora", "xxxxxx"},
      {"/PRN:\"\"", "xxxxxx"},  // nor does an empty name
      {"/MFG:\"\"", "xxxxxx"},
      // A prefix that stops inside a double-byte character names nothing.
      {"/MFG:\"\xD7\"", "xxxxxx"},
      {"/MFG:\"\xD7\xB4\"", "xxxxsx"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps marks from earlier rows from carrying over.
    std::vector<Printer> printers = installed;
    ApplyOptions(ParseOptions(c.line), &printers);
    std::string got;
    // Excluded takes precedence in the letter: a printer marked both excluded and selected prints
    // as 'x'.
    for (const Printer& p : printers) got += p.excluded ? 'x' : p.selected ? 's' : '-';
    EXPECT_EQ(got, c.selected) << c.line;
    // The alias flag is expected in every row, including the one with an empty line, so it does
    // not depend on any filter.
    EXPECT_TRUE(printers[2].alias) << "not a package printer, but it aliases one";
    EXPECT_FALSE(printers[3].alias);
  }
}

// Commas split fields only outside quotes, and the spaces around a field and its quotes are
// dropped. An empty text still gives one empty field.
TEST(EntryFields, SplitsOutsideQuotesAndUnquotes) {
  EXPECT_EQ(EntryFields("HKLM, \"SOFTWARE\\A,B\" ,\"\",1"), (Texts{"HKLM", "SOFTWARE\\A,B", "", "1"}));
  EXPECT_EQ(EntryFields("one"), (Texts{"one"}));
  EXPECT_EQ(EntryFields(""), (Texts{""}));
  // IsPlainName rejects empty names, "." and "..", either slash, a drive colon and wildcards.
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "C:x", "*.dll", "a?.dll"}) {
    EXPECT_FALSE(IsPlainName(bad)) << bad;
  }
  EXPECT_TRUE(IsPlainName("Status Monitor.lnk"));
}

}  // namespace
}  // namespace uninstall
