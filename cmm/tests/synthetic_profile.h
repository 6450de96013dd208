// A small synthetic ICC profile for tests, and damaged copies of it.
//
// The profile: a 128-byte header (size, "acsp", Lab connection space),
// a tag count of 2, then two elements:
//   "desc"  at 156, 12 bytes  "synthetic\0\0\0"
//   "wtpt"  at 168, 20 bytes  0x10, 0x11, ... 0x23
// 188 bytes in all.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace synthetic_profile {

inline constexpr uint32_t kSize = 188;
inline constexpr uint32_t kDescOffset = 156, kDescSize = 12;
inline constexpr uint32_t kWtptOffset = 168, kWtptSize = 20;

inline void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = uint8_t(value >> 24);
  bytes[at + 1] = uint8_t(value >> 16);
  bytes[at + 2] = uint8_t(value >> 8);
  bytes[at + 3] = uint8_t(value);
}

// A signature as the raw 32-bit value of its four file bytes.
inline uint32_t Raw(const char (&text)[5]) {
  uint32_t value;
  std::memcpy(&value, text, 4);
  return value;
}

inline std::vector<uint8_t> Profile() {
  std::vector<uint8_t> bytes(kSize, 0);
  PutBigEndian(bytes, 0, kSize);
  std::memcpy(&bytes[4], "TEST", 4);          // preferred CMM
  PutBigEndian(bytes, 8, 0x02100000);         // version 2.1
  std::memcpy(&bytes[12], "prtr", 4);         // device class
  std::memcpy(&bytes[16], "CMYK", 4);         // colour space
  std::memcpy(&bytes[20], "Lab ", 4);         // connection space
  std::memcpy(&bytes[36], "acsp", 4);
  PutBigEndian(bytes, 128, 2);
  std::memcpy(&bytes[132], "desc", 4);
  PutBigEndian(bytes, 136, kDescOffset);
  PutBigEndian(bytes, 140, kDescSize);
  std::memcpy(&bytes[144], "wtpt", 4);
  PutBigEndian(bytes, 148, kWtptOffset);
  PutBigEndian(bytes, 152, kWtptSize);
  std::memcpy(&bytes[kDescOffset], "synthetic", 9);
  for (uint32_t i = 0; i < kWtptSize; ++i) bytes[kWtptOffset + i] = uint8_t(0x10 + i);
  return bytes;
}

// What a damaged copy breaks; each later query of the list fails too.
enum class Breaks { kHeader, kCount, kTagTable, kWtpt };

struct Damaged {
  const char* name;
  std::vector<uint8_t> bytes;
  Breaks breaks;
};

inline std::vector<Damaged> DamagedCopies() {
  const std::vector<uint8_t> good = Profile();
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    PutBigEndian(bytes, at, value);
    return bytes;
  };
  return {
      {"empty", {}, Breaks::kHeader},
      {"header-127", cut(127), Breaks::kHeader},
      {"header-only", cut(128), Breaks::kCount},
      {"count-131", cut(131), Breaks::kCount},
      {"table-cut", cut(155), Breaks::kTagTable},
      {"count-huge", with(128, 0xFFFFFFFF), Breaks::kTagTable},
      {"wtpt-size-past-end", with(152, kWtptSize + 1), Breaks::kWtpt},
      {"wtpt-offset-past-end", with(148, kSize), Breaks::kWtpt},
      {"wtpt-offset-wraps", with(148, 0xFFFFFFF8), Breaks::kWtpt},
      {"wtpt-size-wraps", with(152, 0xFFFFFFFF), Breaks::kWtpt},
  };
}

}  // namespace synthetic_profile
