/*
 * Exercises the SLP message code against datagrams built byte by byte. The two helpers take a
 * claimed length apart from the real text, so a test can make the length field agree with the
 * bytes passed, exceed them or fall short of them. The cases cover the fixed 52-byte requests and
 * XID wrapping. They also cover host extraction and length bounds for service and attribute
 * replies, device-id parsing and the printer check, and strict dotted addresses. The last test
 * maps a reply's XID and source address back to a row.
 */
#include "slp_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A service reply as an agent sends it: header with a two-character language
// tag, error code, URL count, then the first URL entry (reserved, lifetime,
// length, URL, authentication count).
std::vector<uint8_t> ServiceReply(const std::string& url, size_t claimed_length) {
  // The datagram is 26 bytes plus the URL: 16 of header, the 7 listed fields, a 2-byte
  // high-byte-first length and one trailing count byte. claimed_length is stored unchecked, so it
  // may disagree with url.
  std::vector<uint8_t> d(16, 0);
  d[0] = 2;
  d[1] = 2;
  d[10] = 0;
  d[11] = 1;
  d[13] = 2;
  d[14] = 'e';
  d[15] = 'n';
  d.insert(d.end(), {0, 0, 0, 1, 0, 0, 60});  // error, URL count, reserved, lifetime
  d.push_back(static_cast<uint8_t>(claimed_length >> 8));
  d.push_back(static_cast<uint8_t>(claimed_length));
  d.insert(d.end(), url.begin(), url.end());
  d.push_back(0);  // authentication blocks
  return d;
}

// The same 16-byte header carries the XID at bytes 10 and 11, high byte first. Two zero bytes
// follow, then the claimed list length at bytes 18 and 19, then the list; claimed may differ from
// list.size().
std::vector<uint8_t> AttributeReplyBytes(uint16_t xid, const std::string& list, size_t claimed) {
  std::vector<uint8_t> d(20, 0);
  d[0] = 2;
  d[1] = 7;
  d[10] = static_cast<uint8_t>(xid >> 8);
  d[11] = static_cast<uint8_t>(xid);
  d[13] = 2;
  d[14] = 'e';
  d[15] = 'n';
  d[18] = static_cast<uint8_t>(claimed >> 8);
  d[19] = static_cast<uint8_t>(claimed);
  d.insert(d.end(), list.begin(), list.end());
  return d;
}

TEST(SlpMessage, RequestsAreTheFixed52Bytes) {
  uint8_t srv[slp::kRequestLength];
  slp::BuildServiceRequest(srv);
  const std::string expected_srv(
      "\x02\x01\x00\x00\x34\x20\x00\x00\x00\x00\x00\x01\x00\x02"
      "en\x00\x00\x00\x13service:printer:lpr\x00\x07"
      "default\x00\x00\x00\x00",
      52);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(srv), 52), expected_srv);

  uint8_t attr[slp::kRequestLength];
  slp::BuildAttributeRequest(0x00FE, attr);
  // The attribute request is the service request with bytes 1, 5 and 11 changed. XID 0x00FE
  // touches only byte 11 because byte 10 is zero in both.
  std::string expected_attr = expected_srv;
  expected_attr[1] = 6;
  expected_attr[5] = 0;
  expected_attr[11] = '\xFE';
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attr), 52), expected_attr);
}

TEST(SlpMessage, AttributeRequestXidsWrapInTheLowByte) {
  // Request n carries XID (n + 1) mod 256, so 254 gives 255, 255 wraps to 0 and 256 gives 1 again.
  EXPECT_EQ(slp::AttributeRequestXid(0), 1);
  EXPECT_EQ(slp::AttributeRequestXid(1), 2);
  EXPECT_EQ(slp::AttributeRequestXid(254), 255);
  EXPECT_EQ(slp::AttributeRequestXid(255), 0) << "the 256th request";
  EXPECT_EQ(slp::AttributeRequestXid(256), 1);
}

TEST(SlpMessage, ServiceReplyHosts) {
  const struct {
    const char* url;
    const char* host;  // nullptr: the datagram is dropped
  } cases[] = {
      {"service:printer:lpr://127.0.0.5", "127.0.0.5"},
      {"service:printer:lpr://127.0.0.5:515", "127.0.0.5"},
      {"service:printer:lpr://127.0.0.5/queue", "127.0.0.5/queue"},  // left to the address check
      {"service:printer:lpr://printer.example", "printer.example"},
      {"service:printer:lpr://", nullptr},
      {"service:printer:lpr:/", nullptr},
      {"service:printer", nullptr},
      {"", nullptr},
  };
  // Each URL is sent with a correct length, so false can only mean the host was refused. A port
  // after ':' is removed, a path is kept, and an empty or missing host after '//' fails.
  for (const auto& c : cases) {
    const std::string url = c.url;
    const auto d = ServiceReply(url, url.size());
    std::string host = "unchanged";
    EXPECT_EQ(slp::ServiceReplyHost(d.data(), d.size(), &host), c.host != nullptr) << c.url;
    if (c.host) {
      EXPECT_EQ(host, c.host) << c.url;
    }
  }
  // The host is at most 64 characters: 64 is kept, 65 dropped.
  for (size_t n : {64u, 65u}) {
    // The prefix is 22 characters, so these URLs are 86 and 87 bytes long.
    const std::string url = "service:printer:lpr://" + std::string(n, 'h');
    const auto d = ServiceReply(url, url.size());
    std::string host;
    EXPECT_EQ(slp::ServiceReplyHost(d.data(), d.size(), &host), n == 64) << n;
  }
}

TEST(SlpMessage, ServiceReplyLengthsAreCheckedAgainstTheDatagram) {
  const std::string url = "service:printer:lpr://127.0.0.5";
  auto d = ServiceReply(url, url.size());
  d.pop_back();  // no authentication count: the URL itself is still whole
  std::string host;
  EXPECT_TRUE(slp::ServiceReplyHost(d.data(), d.size(), &host));
  // A URL length one past the received bytes, and a datagram cut inside it.
  EXPECT_FALSE(slp::ServiceReplyHost(d.data(), d.size() - 1, &host));
  const auto longer = ServiceReply(url, url.size() + 2);
  EXPECT_FALSE(slp::ServiceReplyHost(longer.data(), longer.size(), &host));
  // The first 25 bytes run through the URL length field (16 header, 7 fixed, 2 length), so every
  // shorter datagram fails before any URL byte is read.
  for (size_t size = 0; size < 25; ++size) {
    EXPECT_FALSE(slp::ServiceReplyHost(d.data(), size, &host)) << size;
  }
  // A NUL inside the URL ends it.
  const std::string with_nul("service:printer:lpr://10.1.2.3\0garbage", 38);
  // The length counts all 38 bytes, so the host ends at the NUL rather than at the length.
  const auto n = ServiceReply(with_nul, with_nul.size());
  EXPECT_TRUE(slp::ServiceReplyHost(n.data(), n.size(), &host));
  EXPECT_EQ(host, "10.1.2.3");
}

TEST(SlpMessage, AttributeRepliesAreBoundedByTheDatagram) {
  const std::string list = "(ieee-1284-device-id=MFG:TARVIN MOREX;)";
  const auto d = AttributeReplyBytes(3, list, list.size());
  slp::AttributeReply reply;
  // The datagram is 20 header bytes plus list.size(); the parse returns the whole list and the XID
  // taken from bytes 10 and 11.
  ASSERT_TRUE(slp::ParseAttributeReply(d.data(), d.size(), &reply));
  EXPECT_EQ(reply.xid, 3);
  EXPECT_EQ(reply.attributes, list);

  EXPECT_FALSE(slp::ParseAttributeReply(d.data(), d.size() - 1, &reply)) << "truncated";
  const auto claims_more = AttributeReplyBytes(3, list, list.size() + 1);
  EXPECT_FALSE(slp::ParseAttributeReply(claims_more.data(), claims_more.size(), &reply));
  auto other = d;
  other[1] = 2;  // a service reply is not an attribute reply
  EXPECT_FALSE(slp::ParseAttributeReply(other.data(), other.size(), &reply));
  // 19 bytes stop inside the 2-byte list length.
  EXPECT_FALSE(slp::ParseAttributeReply(d.data(), 19, &reply));
  // A zero-length list is still a valid reply.
  const auto empty = AttributeReplyBytes(1, "", 0);
  EXPECT_TRUE(slp::ParseAttributeReply(empty.data(), empty.size(), &reply));
}

TEST(SlpMessage, DeviceIds) {
  const std::string long_value(256, 'x');
  const struct {
    std::string list;
    bool parsed;
    const char* manufacturer;
    const char* model;
    bool pjl;
    bool supported;
  } cases[] = {
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:tintora 7110DN;CMD:PCL,PJL,POSTSCRIPT;)", true,
       "TARVIN MOREX", "tintora 7110DN", true, true},
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:tintora 7110DN;CMD:PCL,POSTSCRIPT;)", true,
       "TARVIN MOREX", "tintora 7110DN", false, false},
      {"(ieee-1284-device-id=MFG:Other Maker;MDL:X1;CMD:PJL;)", true, "Other Maker", "X1", true,
       false},
      {"(ieee-1284-device-id=MFG:morex;MDL:X1;CMD:PJL)", true, "morex", "X1", true, false},
      // Long-form keys are other keys: nothing is found.
      {"(ieee-1284-device-id=MANUFACTURER:TARVIN MOREX;MODEL:tintora 7110DN;COMMAND SET:PJL;)",
       true, "", "", false, false},
      // The list ends at ')'; what follows is not read.
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;CMD:PCL)MDL:late;CMD:PJL;", true, "TARVIN MOREX", "",
       false, false},
      // No ')' and no ';' at the end: the last value runs to the end.
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;CMD:PJL", true, "TARVIN MOREX", "", true, true},
      // A value of 256 bytes is not copied.
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:" + long_value + ";CMD:PJL;)", true,
       "TARVIN MOREX", "", true, true},
      {"(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:" + long_value.substr(1) + ";CMD:PJL;)", true,
       "TARVIN MOREX", nullptr, true, true},
      {"(x-device-id=MFG:TARVIN MOREX;CMD:PJL;)", false, "", "", false, false},
      {"ieee-1284-device-id=MFG:TARVIN MOREX;CMD:PJL;", false, "", "", false, false},
      {"(ieee-1284-device-id", false, "", "", false, false},
      {"(", false, "", "", false, false},
      {"", false, "", "", false, false},
      {"(ieee-1284-device-id=MFG", true, "", "", false, false},
  };
  // Each case starts from a default DeviceId, so a failed parse must leave the manufacturer empty
  // and has_pjl false. Only the short keys MFG, MDL and CMD count, and has_pjl follows PJL in CMD.
  // IsSupportedPrinter needs PJL and the first case's manufacturer, so another maker or a shorter
  // lowercase name fails.
  for (const auto& c : cases) {
    slp::DeviceId id;
    EXPECT_EQ(slp::ParseDeviceId(c.list, &id), c.parsed) << c.list;
    EXPECT_EQ(id.manufacturer, c.manufacturer) << c.list;
    if (c.model) {
      EXPECT_EQ(id.model, c.model) << c.list;
    }
    EXPECT_EQ(id.has_pjl, c.pjl) << c.list;
    EXPECT_EQ(slp::IsSupportedPrinter(id), c.supported) << c.list;
  }
  slp::DeviceId id;
  id.model = long_value.substr(1);
  // A 255-byte model yields a row name cut to 127 characters.
  EXPECT_EQ(slp::ModelRowName(id).size(), 127u);
}

TEST(SlpMessage, DottedAddressesAreStrict) {
  const struct {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"127.0.0.5", true, 0x7F000005},      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF}, {"10.1.2.255", true, 0x0A0102FF},
      {"10.1.2.256", false, 0},             {"10.1.2", false, 0},
      {"10.1.2.3.4", false, 0},             {"10.1.2.3/queue", false, 0},
      {"", false, 0},                       {"printer.example", false, 0},
      {"0x7f.0.0.1", false, 0},             {"1..2.3", false, 0},
      {"1.2.3.0004", false, 0},             {" 1.2.3.4", false, 0},
  };
  // Only four decimal octets are accepted, each of one to three digits, at most 255, with nothing
  // before or after. The first octet lands in the top byte. value starts nonzero so that a success
  // which left it unwritten would show.
  for (const auto& c : cases) {
    uint32_t value = 0x12345678;
    EXPECT_EQ(slp::ParseDottedAddress(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(SlpMessage, RepliesNameRowsOnlyWithinTheRange) {
  std::vector<uint32_t> rows(600);
  for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = 0x7F000100u + i;
  const uint32_t elsewhere = 0x0A000001;
  const struct {
    uint16_t xid;
    size_t count;
    uint32_t source;
    long row;
  } cases[] = {
      {1, 3, elsewhere, 0},       {3, 3, elsewhere, 2},  {4, 3, elsewhere, -1},
      {0, 3, elsewhere, -1},      {0x0101, 600, elsewhere, -1},
      {255, 255, elsewhere, 254}, {0, 600, rows[255], -1},  // the 256th request's XID
      // Past 255 requests XIDs repeat: the row whose address answered wins.
      {1, 600, rows[256], 256},   {1, 600, rows[512], 512}, {1, 600, rows[0], 0},
      {1, 600, elsewhere, 0},     {2, 258, rows[257], 257},
  };
  // XIDs 1, 2 and 3 name rows 0, 1 and 2. The result is -1 for XID 4 of 3 requests, for XID 0 even
  // from rows[255]'s own address, and for XIDs above 255. With 600 rows, XID 1 matches rows 0, 256
  // and 512; the source address picks among them, and row 0 is taken when it matches none.
  for (const auto& c : cases) {
    EXPECT_EQ(slp::RowForReply(c.xid, c.count, c.source, rows.data()), c.row)
        << c.xid << " of " << c.count;
  }
}

}  // namespace
