// Discovery against fake printers' SLP agents, each on its own loopback
// address, inside the tests' private network namespace.
#include "slp_discovery.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private_network.h"
#include "slp_message.h"
#include "slp_network.h"

namespace {

using center::PrinterEntry;
using slp_test::Agent;

// The model name the default agent attributes report; rows of agents with those attributes are
// expected to carry it.
constexpr char kModel[] = "tintora 7110DN";

// Builds a fake agent. Under the default url "-" the row's address text is expected to be the
// agent's own address, and mode picks how the agent answers.
Agent P(std::string address, std::string url = "-", std::string attributes = Agent{}.attributes,
        std::string mode = "answer", unsigned delay_ms = 0) {
  Agent a;
  a.address = std::move(address);
  a.url = std::move(url);
  a.attributes = std::move(attributes);
  a.mode = std::move(mode);
  a.delay_ms = delay_ms;
  return a;
}

class SlpDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    // 300 ms shortens every silent phase; the "late" agent's 1500 ms delay then falls outside it.
    options_.detection_timeout_ms = 300;
  }

  static std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  static std::string ServiceRequest() {
    uint8_t r[slp::kRequestLength];
    slp::BuildServiceRequest(r);
    return Bytes(r, sizeof r);
  }
  static std::string AttributeRequest(uint16_t xid) {
    uint8_t r[slp::kRequestLength];
    slp::BuildAttributeRequest(xid, r);
    return Bytes(r, sizeof r);
  }
  // Finds a row by address text; nullptr when no row has it.
  static const PrinterEntry* Row(const std::vector<PrinterEntry>& rows, const std::string& address) {
    for (const auto& row : rows) {
      if (row.address_text == address) return &row;
    }
    return nullptr;
  }

  center::DiscoveryOptions options_;
};

TEST_F(SlpDiscovery, RequestsOnTheWireFromPort30001) {
  slp_test::Agents responder({P("127.0.0.11"), P("127.0.0.12")});
  ASSERT_TRUE(responder.started());
  std::vector<PrinterEntry> rows;
  ASSERT_TRUE(center::DiscoverPrinters(options_, &rows, 0));

  const auto received = responder.Received();
  // Three datagrams in all: the service request to the group, with source port 30001 and TTL 8,
  // then one attribute request per discovered printer.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].reached, "239.255.255.253");
  EXPECT_EQ(received[0].source_port, 30001);
  EXPECT_EQ(received[0].ttl, 8);
  EXPECT_EQ(received[0].bytes, ServiceRequest());
  // One attribute request per row, XIDs 1 and 2 in row order.
  ASSERT_EQ(rows.size(), 2u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(received[i].reached, rows[i - 1].address_text);
    EXPECT_EQ(received[i].source_port, 30001);
    EXPECT_EQ(received[i].bytes, AttributeRequest(static_cast<uint16_t>(i)));
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row.name, kModel) << row.address_text;
    EXPECT_FALSE(row.hidden);
  }
}

TEST_F(SlpDiscovery, TakesTheNextPortWhen30001IsBusy) {
  WSADATA data;
  // The test's own WSAStartup keeps Winsock started for the busy socket while the SlpSocket
  // objects start and clean up their own.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET busy = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = htons(30001);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

  {
    // The probe socket is destroyed at the end of this scope, which frees 30002 for the discovery
    // run that follows.
    center::SlpSocket socket;
    ASSERT_TRUE(socket.Open(30001));
    EXPECT_EQ(socket.local_port(), 30002);
  }

  slp_test::Agents responder({P("127.0.0.11")});
  ASSERT_TRUE(responder.started());
  std::vector<PrinterEntry> rows;
  ASSERT_TRUE(center::DiscoverPrinters(options_, &rows, 0));
  ASSERT_FALSE(responder.Received().empty());
  // The discovery run also moves to 30002, since 30001 is still held.
  EXPECT_EQ(responder.Received()[0].source_port, 30002);
  closesocket(busy);
  WSACleanup();
}

TEST_F(SlpDiscovery, EachModeGivesItsRow) {
  const std::string other = "(ieee-1284-device-id=MFG:Other Maker;MDL:X9;CMD:PJL;)";
  const std::string no_pjl = "(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:tintora 7110DN;CMD:PCL;)";
  const std::string long_keys =
      "(ieee-1284-device-id=MANUFACTURER:TARVIN MOREX;MODEL:tintora 7110DN;COMMAND SET:PJL;)";
  const std::string malformed = "ieee-1284-device-id=MFG:TARVIN MOREX;MDL:tintora 7110DN;CMD:PJL;";
  // kUnknown rows exist but keep center::kUnknownName; kNoRow hosts get no row at all.
  enum Expect { kNamed, kHidden, kUnknown, kNoRow };
  struct Case {
    Agent printer;
    Expect expect;
  };
  // The URL cases show how the address text comes from the reply. A port after the host is
  // dropped. A path is kept, which makes a text that is not a dotted address. Each attribute list
  // that differs from the default (another maker, no PJL command, long key names, no parentheses)
  // hides the row.
  std::vector<Case> cases = {
      {P("127.0.0.21"), kNamed},
      {P("127.0.0.22", "service:printer:lpr://127.0.0.22:515"), kNamed},  // a port after the host
      {P("127.0.0.23", "service:printer:lpr://127.0.0.23/lp"), kUnknown},  // not a dotted address
      {P("127.0.0.24", "-", other), kHidden},
      {P("127.0.0.25", "-", no_pjl), kHidden},
      {P("127.0.0.26", "-", long_keys), kHidden},
      {P("127.0.0.27", "-", malformed), kHidden},
      {P("127.0.0.28", "-", Agent{}.attributes, "truncated"), kUnknown},
      {P("127.0.0.29", "-", Agent{}.attributes, "xidrange"), kUnknown},
      {P("127.0.0.30", "-", Agent{}.attributes, "late", 1500), kUnknown},
      {P("127.0.0.31", "-", Agent{}.attributes, "silent"), kNoRow},
      {P("127.0.0.32", "-", Agent{}.attributes, "twice"), kNamed},
      {P("127.0.0.33", "-", Agent{}.attributes, "noattributes"), kUnknown},
  };
  std::vector<Agent> printers;
  for (const auto& c : cases) printers.push_back(c.printer);
  // A second agent that names the first printer's host: one row.
  printers.push_back(P("127.0.0.34", "service:printer:lpr://127.0.0.21"));
  slp_test::Agents responder(printers);
  ASSERT_TRUE(responder.started());
  std::vector<PrinterEntry> rows;
  ASSERT_TRUE(center::DiscoverPrinters(options_, &rows, 0));

  for (const auto& c : cases) {
    const std::string& address = c.printer.address;
    const std::string text = c.printer.url.find("/lp") != std::string::npos ? address + "/lp" : address;
    const PrinterEntry* row = Row(rows, text);
    if (c.expect == kNoRow) {
      EXPECT_EQ(row, nullptr) << address;
      continue;
    }
    ASSERT_NE(row, nullptr) << address;
    EXPECT_EQ(row->hidden, c.expect == kHidden) << address;
    if (c.expect == kNamed) {
      EXPECT_EQ(row->name, kModel) << address;
    } else if (c.expect == kUnknown) {
      EXPECT_EQ(row->name, center::kUnknownName) << address;
    }
  }
  EXPECT_EQ(rows.size(), cases.size() - 1) << "one row per host";
  // The host that is not a dotted address was never sent a request.
  for (const auto& d : responder.Received()) EXPECT_NE(d.reached, "127.0.0.23") << d.bytes.size();
}

TEST_F(SlpDiscovery, NoAttributeRequestsWhenNothingAnswered) {
  slp_test::Agents responder({P("127.0.0.41", "-", Agent{}.attributes, "silent")});
  ASSERT_TRUE(responder.started());
  // A row that exists before discovery, at the silent agent's address.
  std::vector<PrinterEntry> rows(1);
  rows[0].address_text = "127.0.0.41";
  rows[0].name = center::kUnknownName;
  rows[0].added_by_address = true;
  ASSERT_TRUE(center::DiscoverPrinters(options_, &rows, 0));
  const auto received = responder.Received();
  // Nothing answered the service request, so only that request went out and the row keeps its
  // name.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].bytes, ServiceRequest());
  EXPECT_EQ(rows[0].name, center::kUnknownName);
}

// More rows than an XID can name: the 256th request carries XID 0 and its
// answer is ignored; later rows share XIDs with earlier ones and are told
// apart by the address that answers.
TEST_F(SlpDiscovery, AddressListLongerThanTheXids) {
  constexpr size_t kRows = 260;
  std::vector<Agent> printers;
  std::vector<PrinterEntry> rows(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    const std::string address = "127.0.1." + std::to_string(i % 250 + 1);
    // Rows 0..249 use 127.0.1.1..250 and rows 250..259 use 127.0.2.1..10; for example, i = 252
    // gives 127.0.2.3.
    const std::string host = i < 250 ? address : "127.0.2." + std::to_string(i - 249);
    Agent p;
    p.address = host;
    // Each agent reports a model numbered by its row, so an answer credited to the wrong row shows
    // up as a wrong name.
    p.attributes = "(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:M" + std::to_string(i) + ";CMD:PJL;)";
    printers.push_back(p);
    rows[i].address_text = host;
    rows[i].added_by_address = true;
  }
  slp_test::Agents responder(printers);
  ASSERT_TRUE(responder.started());
  // QueryPrinterModels is called directly: the rows already exist and no service request is sent.
  ASSERT_TRUE(center::QueryPrinterModels(options_, &rows, 0, kRows - 1));
  for (size_t i = 0; i < kRows; ++i) {
    // The row that was sent XID 0 keeps the name every row got before its request.
    if (i == 255) {
      EXPECT_EQ(rows[i].name, center::kUnknownName);
    } else {
      EXPECT_EQ(rows[i].name, "M" + std::to_string(i)) << i;
    }
  }
}

}  // namespace
