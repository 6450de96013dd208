// What the codes of the devmode's members mean, for printing: a table of
// data per member. A member's value is explained by its named bits first;
// what is left is looked up among its named values, or shown as a number
// after the member's remainder label.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace devmodedump {

struct CodeName {
  uint32_t code;
  const char* text;
};

struct MemberCodes {
  const char* member;
  std::span<const CodeName> bits;    // masks, each named when set
  std::span<const CodeName> values;  // the value (less the named bits)
  const char* remainder;             // label of an unnamed remainder, or nullptr
  bool secret;                       // never printed: only whether it is set
};

// The codes of a member by its directory name, or nullptr.
const MemberCodes* FindMemberCodes(std::string_view member);

// The meanings of a value as quoted texts joined by ", ", e.g.
// "\"colour job\", \"image shifting on\"", or "" when nothing is named.
std::string DescribeValue(const MemberCodes& codes, uint32_t value);

}  // namespace devmodedump
