/*
 * Builds the 52-byte SLPv2 discovery requests and reads replies at fixed offsets, checking each
 * claimed length against the received size. ServiceReplyHost takes a printer host from a SrvRply.
 * ParseAttributeReply returns the XID and a view into the datagram, which ParseDeviceId splits
 * into manufacturer, model and PJL support for IsSupportedPrinter and ModelRowName. RowForReply
 * maps a reply's XID back to a row, matching the XIDs handed out by AttributeRequestXid. The
 * attribute view is valid only while the datagram buffer lives.
 */
#include "slp_message.h"

#include <cstring>

namespace slp {
namespace {

constexpr char kServiceType[] = "service:printer:lpr";
constexpr char kScope[] = "default";

// Writes 16 bits big-endian; only the low 16 bits of v are stored.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Zeroing first leaves every field not set below at zero: the high length bytes, the extension
// offset, and the lengths at 48 and 50.
void BuildRequest(uint8_t function, uint16_t flags, uint16_t xid, uint8_t* out) {
  std::memset(out, 0, kRequestLength);
  out[0] = 2;
  out[1] = function;
  // The three-byte length at 2..4 fits in its last byte because the request is 52 bytes long.
  out[4] = static_cast<uint8_t>(kRequestLength);  // 3-byte length, high bytes 0
  Put16(out + 5, flags);
  Put16(out + 10, xid);
  Put16(out + 12, 2);
  std::memcpy(out + 14, "en", 2);
  Put16(out + 16, 0);
  // The service type is 19 characters long and fills 20..38, so the scope length lands at 39 and
  // "default" fills 41..47.
  Put16(out + 18, sizeof kServiceType - 1);
  std::memcpy(out + 20, kServiceType, sizeof kServiceType - 1);
  Put16(out + 39, sizeof kScope - 1);
  std::memcpy(out + 41, kScope, sizeof kScope - 1);
  // 48: predicate or tag list length 0; 50: SLP SPI length 0.
}

}  // namespace

// Uses function 1 with the multicast flag; the XID is always 1.
void BuildServiceRequest(uint8_t out[kRequestLength]) { BuildRequest(1, 0x2000, 1, out); }

void BuildAttributeRequest(uint16_t xid, uint8_t out[kRequestLength]) {
  BuildRequest(6, 0, xid, out);
}

// n 0 gives 1, n 254 gives 255, n 255 gives 0, and n 256 gives 1 again.
uint16_t AttributeRequestXid(size_t n) { return static_cast<uint16_t>((n + 1) & 0xFF); }

bool ServiceReplyHost(const uint8_t* data, size_t size, std::string* host) {
  constexpr size_t kUrlAt = 25;
  // Requiring size to be at least 25 means size - kUrlAt below cannot wrap.
  if (size < kUrlAt) return false;
  const size_t length = Get16(data + 23);
  if (length > size - kUrlAt) return false;
  std::string_view url(reinterpret_cast<const char*>(data + kUrlAt), length);
  // A NUL inside the claimed length ends the URL early.
  url = url.substr(0, url.find('\0'));
  // "service" ':' "printer" ':' "lpr" ':' "//" HOST
  for (int part = 0; part < 3; ++part) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    url.remove_prefix(part < 2 ? colon + 1 : colon);
  }
  if (url.size() < 3) return false;
  url.remove_prefix(3);
  url = url.substr(0, url.find(':'));
  // On false, host is left untouched.
  if (url.empty() || url.size() > kMaxAddressText) return false;
  host->assign(url);
  return true;
}

bool ParseAttributeReply(const uint8_t* data, size_t size, AttributeReply* reply) {
  constexpr size_t kListAt = 20;
  // size is checked before data[1] is read, so a short datagram is never indexed.
  if (size < kListAt || data[1] != 7) return false;
  const size_t length = Get16(data + 18);
  // size is at least 20 here, so the subtraction cannot wrap.
  if (length > size - kListAt) return false;
  // reply is written only after both checks pass, so it is unchanged on false.
  reply->xid = static_cast<uint16_t>(Get16(data + 10));
  reply->attributes =
      std::string_view(reinterpret_cast<const char*>(data + kListAt), length);
  return true;
}

bool ParseDeviceId(std::string_view list, DeviceId* id) {
  constexpr std::string_view kTag = "ieee-1284-device-id";
  if (list.empty() || list[0] != '(') return false;
  list.remove_prefix(1);
  const size_t equals = list.find('=');
  // The id is cleared only after this check, so a false return leaves it untouched.
  if (equals == std::string_view::npos || list.substr(0, equals) != kTag) return false;
  list.remove_prefix(equals + 1);
  // The pairs end at the first ')', or at the end of the list if there is none.
  list = list.substr(0, list.find(')'));
  *id = DeviceId{};
  while (!list.empty()) {
    const size_t colon = list.find(':');
    // Leftover text without a ':' ends the loop, and the parse still succeeds with whatever was
    // read.
    if (colon == std::string_view::npos) break;
    const std::string_view key = list.substr(0, colon);
    list.remove_prefix(colon + 1);
    const size_t semicolon = list.find(';');
    const std::string_view value = list.substr(0, semicolon);
    list.remove_prefix(semicolon == std::string_view::npos ? list.size() : semicolon + 1);
    // An oversized value is skipped, so an earlier MFG or MDL value survives. A later duplicate
    // key overwrites, and the last CMD decides has_pjl.
    if (value.size() > kMaxDeviceIdValue) continue;
    if (key == "MFG") {
      id->manufacturer.assign(value);
    } else if (key == "MDL") {
      id->model.assign(value);
    } else if (key == "CMD") {
      id->has_pjl = value.find("PJL") != std::string_view::npos;
    }
  }
  return true;
}

bool IsSupportedPrinter(const DeviceId& id) {
  return id.has_pjl && id.manufacturer.find("MOREX") != std::string::npos;
}

std::string ModelRowName(const DeviceId& id) { return id.model.substr(0, kMaxModelText); }

bool ParseDottedAddress(std::string_view text, uint32_t* address) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return false;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    uint32_t byte = 0;
    // Each part takes at most three digits, so "1234.0.0.0" fails at the '4' where a '.' is due.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3) {
      byte = byte * 10 + static_cast<uint32_t>(text[digits] - '0');
      ++digits;
    }
    // Leading zeros are accepted: "010" reads as 10.
    if (digits == 0 || byte > 255) return false;
    text.remove_prefix(digits);
    value = value << 8 | byte;
  }
  if (!text.empty()) return false;
  *address = value;
  return true;
}

long RowForReply(uint16_t xid, size_t count, uint32_t source, const uint32_t* row_addresses) {
  // AttributeRequestXid never hands out XIDs above 255, and 0 names no row.
  if (xid == 0 || xid > 0xFF) return -1;
  const size_t first = xid - 1u;
  if (first >= count) return -1;
  // Rows that share an XID are 256 apart. For example, XID 3 with 600 rows tries rows 2, 258 and
  // 514 and picks the one whose address sent the reply, or row 2 if none did.
  for (size_t row = first; row < count; row += 256) {
    if (row_addresses[row] == source) return static_cast<long>(row);
  }
  return static_cast<long>(first);
}

}  // namespace slp
