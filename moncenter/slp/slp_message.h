// SLP version 2 messages of the center's printer discovery, and the reading
// of the printers' replies and device ids. Portable, no windows.h.
//
// Requests (52 bytes each, big-endian fields):
//   0  version 2          1  function (1 SrvRqst, 6 AttrRqst)
//   2  length 52 (3 bytes) 5  flags (0x2000 "request multicast" on SrvRqst)
//   7  next extension offset 0 (3 bytes)
//  10  XID                12  language tag length 2, "en"
//  16  previous-responder list length 0
//  18  19, "service:printer:lpr" (service type, or the URL of an AttrRqst)
//  39  7, "default"       48  predicate / tag list length 0
//  50  SLP SPI length 0
//
// Replies come from anyone on the network and are read at fixed offsets
// that assume a two-character language tag:
//   SrvRply: URL length at 23, first URL from 25.
//   AttrRply (function 7): XID at 10, attribute-list length at 18, list at 20.
// Every length is checked against the bytes actually received; a datagram
// whose lengths do not fit is dropped, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slp {

inline constexpr size_t kRequestLength = 52;
inline constexpr uint16_t kSlpPort = 427;
inline constexpr char kMulticastGroup[] = "239.255.255.253";
inline constexpr size_t kMaxAddressText = 64;  // the row's 65-byte field
inline constexpr size_t kMaxDeviceIdValue = 255;  // a value of 256 bytes or more is not copied
inline constexpr size_t kMaxModelText = 127;      // the row's 128-byte name

void BuildServiceRequest(uint8_t out[kRequestLength]);
void BuildAttributeRequest(uint16_t xid, uint8_t out[kRequestLength]);

// The XID of the n-th attribute request of one run (n from 0): 1 for the
// first, then the low byte counts on and wraps, so the 256th carries 0.
uint16_t AttributeRequestXid(size_t n);

// The host of the first URL of a service reply: the URL
// "service:printer:lpr://HOST[:port]" with its first three colon-separated
// parts and the "://" skipped, up to the next ':' or NUL, at most 64
// characters. False when the datagram is too short for the URL it claims,
// the URL does not have that shape or the host is empty or too long.
bool ServiceReplyHost(const uint8_t* data, size_t size, std::string* host);

struct AttributeReply {
  uint16_t xid = 0;
  std::string_view attributes;  // points into the datagram
};

// False unless the datagram is an AttrRply (function 7) whose attribute
// list lies wholly within the received bytes.
bool ParseAttributeReply(const uint8_t* data, size_t size, AttributeReply* reply);

struct DeviceId {
  std::string manufacturer;  // MFG
  std::string model;         // MDL
  bool has_pjl = false;      // CMD lists PJL
};

// "(ieee-1284-device-id=KEY:VALUE;KEY:VALUE;...)": keys compare exactly;
// MFG, MDL and CMD are kept, others skipped; values of 256 bytes or more are
// not copied. False (and nothing filled) when the list does not start with
// '(' or names another tag.
bool ParseDeviceId(std::string_view attributes, DeviceId* id);

// Whether an identified printer is one the center lists: the manufacturer
// contains "MOREX" (case-sensitive) and the command set has PJL.
bool IsSupportedPrinter(const DeviceId& id);

// The row name of a supported printer: its model, at most 127 characters.
std::string ModelRowName(const DeviceId& id);

// Strict dotted IPv4 text: four decimal parts of 0 to 255, nothing else.
// The value is in network order as the address bytes read left to right
// (a.b.c.d gives a<<24 | b<<16 | c<<8 | d). Unlike inet_addr it refuses
// "255.255.255.255" look-alikes such as an empty text or a host name, so an
// unparsable address never turns into the broadcast address.
bool ParseDottedAddress(std::string_view text, uint32_t* address);

// Which row of the range an attribute reply answers. The XID names the row
// first + XID - 1; since XIDs wrap after 255 requests, a larger range has
// several rows per XID, and the one whose address sent the reply is chosen
// (the XID's first row when none did). -1 when the XID is 0 or names no row
// of the range of `count` rows.
long RowForReply(uint16_t xid, size_t count, uint32_t source,
                 const uint32_t* row_addresses);

}  // namespace slp
