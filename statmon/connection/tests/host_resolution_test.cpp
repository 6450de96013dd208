// Host names looked up by name: only inside the test network, where a
// lookup cannot leave the machine.
#include "address_resolution.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "private_network.h"

namespace {

std::string g_reported_host;
int g_reported = 0;

void Record(int, const char* host) {
  ++g_reported;
  g_reported_host = host;
}

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(library_.started());
    g_reported = 0;
    g_reported_host.clear();
    options_.report_lookup_failure = &Record;
  }
  connection::SocketLibrary library_;
  connection::ResolutionOptions options_;
};

TEST_F(HostNames, NamesAreLookedUpAndFailuresReported) {
  sockaddr_in address = {};
  ASSERT_TRUE(connection::ResolveHostAddress("localhost", &address, options_));
  EXPECT_STREQ(inet_ntoa(address.sin_addr), "127.0.0.1");
  EXPECT_EQ(g_reported, 0);

  EXPECT_FALSE(connection::ResolveHostAddress("no-such-printer.invalid", &address, options_));
  EXPECT_EQ(g_reported, 1);
  EXPECT_EQ(g_reported_host, "no-such-printer.invalid");

  options_.report_lookup_failure = nullptr;  // the center and the extension stay silent
  EXPECT_FALSE(connection::ResolveHostAddress("no-such-printer.invalid", &address, options_));
}

// A Standard TCP/IP port without an address but with a host name that
// resolves; an SMB share and an IPP URL named by host.
TEST_F(HostNames, PortsNamedByHost) {
  const std::string key = std::string(connection::kMonitorsKey) +
                          "\\Standard TCP/IP Port\\Ports\\SM_TCP_BY_NAME";
  HKEY port = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &port, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(port, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegSetValueExA(port, "HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>("localhost"), 10);
  RegCloseKey(port);

  const struct {
    const char* port;
    connection::PortKind kind;
  } cases[] = {
      {"SM_TCP_BY_NAME", connection::kPortTcpip},
      {"\\\\localhost\\SMB_PRI1", connection::kPortSmb},
      {"http://localhost:631/ipp", connection::kPortIpp},
  };
  for (const auto& c : cases) {
    connection::PrinterChannel channel;
    EXPECT_TRUE(connection::ResolvePortAddress(channel, c.port, options_)) << c.port;
    EXPECT_EQ(channel.kind, c.kind) << c.port;
    EXPECT_STREQ(inet_ntoa(channel.address.sin_addr), "127.0.0.1") << c.port;
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
