// libFuzzer target for the SLP reply reader: any datagram anyone sends to the
// center's discovery port goes through these functions. The input is copied
// into a buffer of exactly its size so that any read past the received bytes
// is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "slp_message.h"

namespace {
void Check(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> datagram(data, data + size);
  std::string host;
  if (slp::ServiceReplyHost(datagram.data(), datagram.size(), &host)) {
    Check(!host.empty() && host.size() <= slp::kMaxAddressText);
    Check(host.find(':') == std::string::npos && host.find('\0') == std::string::npos);
  }
  slp::AttributeReply reply;
  if (slp::ParseAttributeReply(datagram.data(), datagram.size(), &reply)) {
    Check(reply.attributes.data() >= reinterpret_cast<const char*>(datagram.data()) + 20);
    Check(reply.attributes.data() + reply.attributes.size() <=
          reinterpret_cast<const char*>(datagram.data()) + datagram.size());
    slp::DeviceId id;
    if (slp::ParseDeviceId(reply.attributes, &id)) {
      Check(id.manufacturer.size() <= slp::kMaxDeviceIdValue);
      Check(id.model.size() <= slp::kMaxDeviceIdValue);
      Check(slp::ModelRowName(id).size() <= slp::kMaxModelText);
    }
    uint32_t rows[600];
    for (uint32_t i = 0; i < 600; ++i) rows[i] = 0x7F000000u + i;
    const size_t count = size % 600;
    const long row = slp::RowForReply(reply.xid, count, rows[size % 600], rows);
    Check(row >= -1 && row < static_cast<long>(count));
  }
  uint32_t address = 0;
  slp::ParseDottedAddress(
      std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size()),
      &address);
  return 0;
}
