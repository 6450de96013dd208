#include "spool_driver_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shim::QueueFacts;

TEST(SpoolDriverChoice, TheValueFollowsTheGraphicsDriverFile) {
  const struct {
    const char* driver_path;
    const char* printer;
    bool network_forwarding;
    const char* x64;
    const char* i386;
  } cases[] = {
      // A user-mode spool driver as the graphics driver: its own name.
      {"C:\\WINNT\\system32\\spool\\DRIVERS\\W32X86\\2\\SPLDRVX_U.DLL", "tintora", false,
       "SPLDRV03.DLL", "SPLDRV_U.DLL"},
      {"spldrv03.dll", "tintora", false, "SPLDRV03.DLL", "SPLDRV_U.DLL"},
      // The journal-recording driver: empty for a local queue, the journal
      // DLL for a connection.
      {"C:\\drivers\\JSPGDI_U.DLL", "tintora", false, "", ""},
      {"C:\\drivers\\JSPGDI_U.DLL", "\\\\server\\tintora", false, "JSPOOL03.DLL", "JSPOOL_U.DLL"},
      {"jspgdi_u.dll", "\\\\server\\tintora", false, "JSPOOL03.DLL", "JSPOOL_U.DLL"},
      {"C:\\drivers\\JSPGDI_U.DLL", "\\server", false, "", ""},
      // A network printer that forwards journals untouched: empty.
      {"C:\\drivers\\JSPGDI_U.DLL", "\\\\server\\tintora", true, "", ""},
      // Anything else, or too short to compare.
      {"C:\\drivers\\UNIDRV.DLL", "\\\\server\\tintora", false, "", ""},
      {"C:\\drivers\\JS.DLL", "\\\\server\\tintora", false, "", ""},
      {"C:\\SPLD\\JSPGDI_U.DLL", "tintora", false, "", ""},  // the folder does not count
      {"", "tintora", false, "", ""},
  };
  for (const auto& c : cases) {
    const QueueFacts queue{c.driver_path, c.printer, c.network_forwarding};
    EXPECT_EQ(shim::UserModeDriverValue(queue, shim::kX64SpoolDrivers), c.x64) << c.driver_path << " " << c.printer;
    EXPECT_EQ(shim::UserModeDriverValue(queue, shim::kI386SpoolDrivers), c.i386) << c.driver_path << " " << c.printer;
  }
}

TEST(SpoolDriverChoice, TheStoredValueIsRewrittenOnlyWhenItDiffers) {
  using namespace std::string_view_literals;
  const struct {
    shim::StoredValue stored;
    const char* wanted;
    bool rewrite;
  } cases[] = {
      {{false, false, ""}, "JSPOOL03.DLL", true},
      {{false, false, ""}, "", true},  // missing: even the empty value is written
      {{true, false, "JSPOOL03.DLL\0"sv}, "JSPOOL03.DLL", true},  // not a string
      {{true, true, "JSPOOL03.DLL\0"sv}, "JSPOOL03.DLL", false},
      {{true, true, "jspool03.dll\0"sv}, "JSPOOL03.DLL", false},  // case does not count
      {{true, true, "JSPOOL03.DLL"sv}, "JSPOOL03.DLL", true},     // shorter: no zero
      {{true, true, "SPLDRV03.DLL\0"sv}, "JSPOOL03.DLL", true},
      {{true, true, "\0"sv}, "", false},
      {{true, true, "JSPOOL03.DLL\0"sv}, "", true},
      {{true, true, "JSPOOL03.DLL\0junk"sv}, "JSPOOL03.DLL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shim::NeedsRewrite(c.stored, c.wanted), c.rewrite)
        << std::string(c.stored.data) << " -> " << c.wanted;
  }
}

}  // namespace
