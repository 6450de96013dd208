// Port resolution from the port monitors' registry keys, with addresses
// given as dotted text (no name lookups here: those need the test network,
// host_resolution_test.cpp).
#include "address_resolution.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "port_monitor_name.h"

namespace {

using connection::PrinterChannel;
using connection::ResolutionOptions;

// Formats the address as dotted text so the cases compare strings.
std::string Dotted(const sockaddr_in& address) { return inet_ntoa(address.sin_addr); }

// Port keys under the port monitors' registry key, removed again with the
// monitor keys this fixture had to create.
class MonitorPorts {
 public:
  // The reverse order removes each port key before any monitor key this fixture created around it.
  // Monitor keys that existed beforehand were never recorded and are left alone.
  ~MonitorPorts() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, it->c_str());
    }
  }

  // Each value is written as REG_SZ, with its terminating NUL counted in the size.
  void Add(const std::string& monitor, const std::string& port,
           const std::vector<std::pair<std::string, std::string>>& values) {
    HKEY key = Create(monitor, port);
    for (const auto& [name, text] : values) {
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD(text.size() + 1));
    }
    RegCloseKey(key);
  }

  // Writes a REG_DWORD, a value that is not text, to check that it is not taken as an address.
  void AddNumber(const std::string& monitor, const std::string& port, const std::string& name,
                 DWORD value) {
    HKEY key = Create(monitor, port);
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
  }

 private:
  // Records a monitor key for removal only when it did not exist yet, so a later Add under the
  // same monitor finds it and does not record it twice. The port key is always recorded, and it is
  // created together with any missing parents.
  HKEY Create(const std::string& monitor, const std::string& port) {
    const std::string monitor_path = std::string(connection::kMonitorsKey) + "\\" + monitor;
    HKEY existing = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, monitor_path.c_str(), 0, KEY_READ, &existing) ==
        ERROR_SUCCESS) {
      RegCloseKey(existing);
    } else {
      created_.push_back(monitor_path);
    }
    const std::string path = monitor_path + "\\Ports\\" + port;
    created_.push_back(path);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
  }

  std::vector<std::string> created_;
};

struct Resolved {
  bool found;
  connection::PortKind kind;
  std::string address;
};

// Resolves into a fresh channel and checks that the result matches channel.resolved and that
// port_name holds the whole name given, pooled or not.
Resolved Resolve(const std::string& port, const ResolutionOptions& options = {}) {
  PrinterChannel channel;
  const bool found = connection::ResolvePortAddress(channel, port, options);
  EXPECT_EQ(found, channel.resolved);
  EXPECT_EQ(channel.port_name, port) << "the whole port name is kept";
  return {found, channel.kind, found ? Dotted(channel.address) : ""};
}

class PortResolution : public ::testing::Test {
 protected:
  static constexpr char kTcpip[] = "Standard TCP/IP Port";
  static constexpr char kLpr[] = "LPR Port";
  static constexpr char kHelix[] = "Helix Port+";

  // The socket library is started for each test. The registry entries are added each time and
  // removed when ports_ is destroyed with the fixture.
  void SetUp() override {
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data_), 0);
    ports_.Add(kTcpip, "SM_TCP_A", {{"IPAddress", "10.1.2.3"}, {"HostName", "10.1.2.4"}});
    ports_.Add(kTcpip, "SM_TCP_HOSTNAME", {{"IPAddress", ""}, {"HostName", "10.1.2.5"}});
    ports_.Add(kTcpip, "SM_TCP_BROADCAST", {{"IPAddress", "255.255.255.255"}});
    // SM_TCP_BAD and SM_BOTH also exist under the LPR monitor, for the cases where the two
    // monitors compete.
    ports_.Add(kTcpip, "SM_TCP_BAD", {{"IPAddress", "1.2.3.4.5"}, {"HostName", "999.1.1.1"}});
    ports_.Add(kTcpip, "SM_BOTH", {{"IPAddress", "10.1.2.6"}});
    ports_.Add(kTcpip, "SM_TCP_LONG", {{"IPAddress", std::string(300, '1')}});
    ports_.AddNumber(kTcpip, "SM_TCP_DWORD", "IPAddress", 0x0A000001);
    ports_.Add(kLpr, "SM_LPR", {{"Server Name", "10.2.0.1"}});
    ports_.Add(kLpr, "SM_TCP_BAD", {{"Server Name", "10.2.0.2"}});
    ports_.Add(kLpr, "SM_BOTH", {{"Server Name", "10.2.0.3"}});
    ports_.Add(kHelix, "SM_HELIX", {{"IPAddress", "10.3.0.1"}});
  }
  void TearDown() override { WSACleanup(); }

  WSADATA data_;
  MonitorPorts ports_;
};

// Each case names a port as the queue reports it: registry port names, pooled names split at
// commas, SMB share paths and http addresses. The expected kind shows which source answered.
TEST_F(PortResolution, NtMonitors) {
  const struct {
    const char* port;
    bool found;
    connection::PortKind kind;
    const char* address;
  } cases[] = {
      {"SM_TCP_A", true, connection::kPortTcpip, "10.1.2.3"},
      {"SM_TCP_HOSTNAME", true, connection::kPortTcpip, "10.1.2.5"},
      // Only the first name of a pooled port is looked up.
      {"SM_TCP_A,SM_LPR", true, connection::kPortTcpip, "10.1.2.3"},
      {"SM_LPR,SM_TCP_A", true, connection::kPortLpr, "10.2.0.1"},
      {"SM_LPR", true, connection::kPortLpr, "10.2.0.1"},
      {"SM_HELIX", true, connection::kPortHelix, "10.3.0.1"},
      // A Standard TCP/IP entry that does not resolve lets the LPR entry of
      // the same name answer.
      {"SM_TCP_BAD", true, connection::kPortLpr, "10.2.0.2"},
      {"SM_BOTH", true, connection::kPortTcpip, "10.1.2.6"},
      // The broadcast text, values too long for the buffer and values that
      // are not text resolve nothing.
      {"SM_TCP_BROADCAST", false, connection::kPortNone, ""},
      {"SM_TCP_LONG", false, connection::kPortNone, ""},
      {"SM_TCP_DWORD", false, connection::kPortNone, ""},
      {"sm_tcp_a", false, connection::kPortNone, ""},  // key names match exactly
      {"SM_TCP", false, connection::kPortNone, ""},
      {"", false, connection::kPortNone, ""},
      {"\\\\10.4.0.1\\SMB_PRI1", true, connection::kPortSmb, "10.4.0.1"},
      {"\\\\10.4.0.1\\SMB_PRI1,SM_TCP_A", true, connection::kPortSmb, "10.4.0.1"},
      {"http://10.5.0.1:631/ipp", true, connection::kPortIpp, "10.5.0.1"},
      {"http://10.5.0.1/ipp.cgi", true, connection::kPortIpp, "10.5.0.1"},
      {"http://10.5.0.1/printers", false, connection::kPortNone, ""},
      {"LPT1:", false, connection::kPortNone, ""},
  };
  // Each expectation streams the port name, so a failure shows which case it came from.
  for (const auto& c : cases) {
    const Resolved r = Resolve(c.port);
    EXPECT_EQ(r.found, c.found) << c.port;
    EXPECT_EQ(r.kind, c.kind) << c.port;
    EXPECT_EQ(r.address, c.address) << c.port;
  }
}

// With lpr_after_tcpip, an LPR entry of the same name replaces the Standard TCP/IP result, the
// reverse of the default order seen in NtMonitors.
TEST_F(PortResolution, SettingsExtensionLetsAnLprEntryWin) {
  ResolutionOptions options;
  options.lpr_after_tcpip = true;
  Resolved r = Resolve("SM_BOTH", options);
  EXPECT_EQ(r.kind, connection::kPortLpr);
  EXPECT_EQ(r.address, "10.2.0.3");
  r = Resolve("SM_TCP_A", options);  // no LPR entry: the TCP/IP hit stays
  EXPECT_EQ(r.kind, connection::kPortTcpip);
  EXPECT_EQ(r.address, "10.1.2.3");
}

// Under kWin9x the Standard TCP/IP key is not consulted and the vendor monitor's ports resolve as
// kPortTcpip. The older vendor monitor's ports resolve only once older_vendor_monitor is set.
TEST_F(PortResolution, Win9xLooksUnderTheVendorMonitors) {
  ports_.Add(connection::PortMonitorName(), "SM_VENDOR", {{"IPAddress", "10.6.0.1"}});
  ports_.Add(connection::kOlderVendorMonitor, "SM_OLDER", {{"IPAddress", "10.6.0.2"}});
  ResolutionOptions options;
  options.os_family = connection::OsFamily::kWin9x;

  EXPECT_EQ(Resolve("SM_VENDOR", options).address, "10.6.0.1");
  EXPECT_EQ(Resolve("SM_VENDOR", options).kind, connection::kPortTcpip);
  EXPECT_FALSE(Resolve("SM_OLDER", options).found);
  EXPECT_FALSE(Resolve("SM_TCP_A", options).found) << "no Standard TCP/IP on 9x";
  EXPECT_EQ(Resolve("SM_HELIX", options).kind, connection::kPortHelix);

  options.older_vendor_monitor = true;
  EXPECT_EQ(Resolve("SM_OLDER", options).address, "10.6.0.2");
}

// Calls ResolveHostAddress directly on texts that need no name lookup. reports counts
// lookup-failure reports and must stay zero, for the failing texts too.
TEST_F(PortResolution, DottedTextIsNeverLookedUpByName) {
  int reports = 0;
  // The lambda captures nothing, so it reaches the local count through this static pointer.
  static int* counter;
  counter = &reports;
  ResolutionOptions options;
  options.report_lookup_failure = [](int, const char*) { ++*counter; };
  const struct {
    const char* text;
    bool ok;
    const char* address;
  } cases[] = {
      {"192.168.1.20", true, "192.168.1.20"},
      {"127.0.0.2", true, "127.0.0.2"},
      {"255.255.255.255", false, ""},
      {"256.1.1.1", false, ""},
      {"1.2.3.4.5", false, ""},
      {"9printer", false, ""},  // starts with a digit: an address, and a bad one
      {"-", false, ""},
      {"", false, ""},
  };
  // The address is reset for each case. The dotted form and AF_INET are checked only when
  // resolution succeeds.
  for (const auto& c : cases) {
    sockaddr_in address = {};
    EXPECT_EQ(connection::ResolveHostAddress(c.text, &address, options), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Dotted(address), c.address);
      EXPECT_EQ(address.sin_family, AF_INET);
    }
  }
  EXPECT_EQ(reports, 0);
}

}  // namespace
