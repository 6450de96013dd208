/*
 * Tests the port-name helpers: which local names count as LPT or USB ports, which kind values
 * count as network kinds, how the first name is split off a pooled port list, and how a host is
 * taken out of SMB and IPP port names. Each test is a table of inputs and expected results checked
 * in a loop, with the input streamed into the failure message so a failing row names itself.
 */
#include "port_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using connection::PortKind;

// An LPT port needs the uppercase prefix and then a digit, so "LPT9x" passes but "LPTx" and
// "lpt1:" do not. A USB port needs uppercase "USB" and at least three digits.
TEST(PortKind, LocalPortNames) {
  const struct {
    const char* port;
    PortKind kind;
  } cases[] = {
      {"LPT1:", connection::kPortLpt},  {"LPT1", connection::kPortLpt},
      {"LPT9x", connection::kPortLpt},  {"LPT", connection::kPortNone},
      {"LPTx", connection::kPortNone},  {"lpt1:", connection::kPortNone},
      {"USB001", connection::kPortUsb}, {"USB0012", connection::kPortUsb},
      {"USB01", connection::kPortNone}, {"USB0a1", connection::kPortNone},
      {"usb001", connection::kPortNone}, {"", connection::kPortNone},
      {"IP_10.0.0.5", connection::kPortNone},
  };
  for (const auto& c : cases) EXPECT_EQ(connection::ClassifyLocalPort(c.port), c.kind) << c.port;
}

// The loop runs from 0 to 8, one value past each end of the network range, so both bounds are
// checked on both sides.
TEST(PortKind, NetworkKindsAreThreeToSeven) {
  for (uint32_t kind = 0; kind <= 8; ++kind) {
    EXPECT_EQ(connection::IsNetworkKind(PortKind(kind)), kind >= 3 && kind <= 7) << kind;
  }
}

TEST(PortKind, FirstNameOfAPool) {
  EXPECT_EQ(connection::FirstPortName("IP_10.0.0.5,IP_10.0.0.6"), "IP_10.0.0.5");
  EXPECT_EQ(connection::FirstPortName("IP_10.0.0.5"), "IP_10.0.0.5");
  // A leading comma gives an empty first name, not the second entry of the pool.
  EXPECT_EQ(connection::FirstPortName(",IP_10.0.0.6"), "");
}

// Per the table, the name must end in SMB_PRI1 in any case and be longer than that suffix. Leading
// backslashes are skipped, and the host runs to the next backslash.
TEST(PortKind, SmbHosts) {
  const struct {
    const char* port;
    const char* host;
  } cases[] = {
      {"\\\\server\\SMB_PRI1", "server"},
      {"\\\\server\\share\\smb_pri1", "server"},
      {"server\\SMB_PRI1", "server"},
      {"\\SMB_PRI1", "SMB_PRI1"},  // the host runs to the end when no backslash follows
      {"SMB_PRI1", ""},          // not longer than the suffix
      {"\\\\\\", ""},
      {"\\\\server\\SMB_PRI2", ""},
      {"XSMB_PRI1", "XSMB_PRI1"},  // no backslash: the whole name is the host
  };
  for (const auto& c : cases) EXPECT_EQ(connection::SmbHost(c.port), c.host) << c.port;
}

TEST(PortKind, IppHosts) {
  const struct {
    const char* port;
    const char* host;
  } cases[] = {
      {"http://printer/ipp", "printer"},
      {"HTTP://printer/IPP.CGI", "printer"},
      {"http://printer:631/ipp", "printer"},
      {"http://10.0.0.5:631/ipp.cgi", "10.0.0.5"},
      {"http://printer:631/printers/ipp", ""},  // only the first path segment counts
      {"http://printer/ipp/", ""},
      {"http://printer/", ""},
      {"http://printer", ""},
      {"http:///ipp", ""},
      {"http://", ""},
      {"https://printer/ipp", ""},
      {"http://printer:ipp", ""},  // a colon but no slash: no path
  };
  for (const auto& c : cases) EXPECT_EQ(connection::IppHost(c.port), c.host) << c.port;
}

}  // namespace
