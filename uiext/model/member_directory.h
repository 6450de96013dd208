// The member directory: every devmode member a control can be bound to, by
// name.
//
// One constant table of (offset, name, width kind). An offset with
// devmode_layout::kPublicFlag set lies in the public part at
// (offset & kPublicOffsetMask); any other lies in the private part. Width
// kinds: 0, 1 and 4 are 32-bit integers, 5 a 16-bit signed integer; any
// other kind is unsupported: it reads as 0 and is never written (dmFields
// carries one, so the directory never touches it).
//
// Names are compared exactly; lookup is linear and the first match wins.
// Offset 0x1F0 is listed twice, as mdmAllRaster and mdmCompressMethod: one
// word under two names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devmode_view.h"

namespace settings {

struct MemberEntry {
  uint32_t offset;
  const char* name;
  uint32_t width_kind;
};

enum class Width { k32, k16, kUnsupported };

inline constexpr uint32_t kWidthKind32 = 0;
inline constexpr uint32_t kWidthKind16 = 5;
inline constexpr uint32_t kWidthKindFields = 0x303;

Width WidthOf(uint32_t width_kind);

std::span<const MemberEntry> MemberDirectory();

// The directory index of a name, or nothing for an empty or unknown name.
std::optional<size_t> LookupMember(std::string_view name);

// How a control owns the bits of its member.
inline constexpr uint32_t kMaskWhole = 0;   // the whole member
inline constexpr uint32_t kMaskBitSet = 1;  // a bit set (rules name bit numbers)
inline constexpr uint32_t kMaskValue = 2;   // a masked value

// Reads a member at its width (16-bit values sign-extended). An unsupported
// width kind reads as 0; a member the devmode is too short for reads as
// nothing.
std::optional<int32_t> ReadMember(const DevmodeView& devmode, const MemberEntry& member);

struct WriteResult {
  bool changed = false;
  int32_t old_value = 0;
};

// Stores a new value into a member. When the stored member already equals
// the new value nothing is stored and no change is reported. Otherwise, with
// mask kind 1 or 2, the bits outside the mask keep their stored values
// (new | (stored & ~mask)); the merged value is stored and a change is
// reported, even when the merge reproduces the stored value. The old value
// is the whole stored member. Unsupported width kinds and absent members
// report no change and store nothing.
WriteResult WriteSetting(const DevmodeView& devmode, const MemberEntry& member, int32_t value,
                         uint32_t mask_kind, uint32_t mask);

// Directory lookup, then a plain store: changed only when the value differs.
// An unknown name stores nothing.
WriteResult WriteMemberByName(const DevmodeView& devmode, std::string_view name, int32_t value);

}  // namespace settings
