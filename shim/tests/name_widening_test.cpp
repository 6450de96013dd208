/*
 * Tests WidenNamesInPlace. It turns an array of fixed-width ANSI names at the front of a buffer
 * into wide names of the same field width, in that same buffer, and writes nothing when there is
 * nothing to widen.
 */
#include "name_widening.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ascii_codec.h"
#include "byteorder.h"

namespace {

// Reads entry `i` of the widened array, stopping at the first zero unit or at the field's end.
std::u16string EntryAt(const std::vector<uint8_t>& out, size_t i, size_t chars) {
  std::u16string text;
  for (size_t u = 0; u < chars; ++u) {
    const char16_t c = bytes::Load16(&out[(i * chars + u) * 2]);
    if (c == 0) break;
    text += c;
  }
  return text;
}

TEST(NameWidening, EveryEntryIsWidenedWithinItsField) {
  const shimtest::AsciiCodec codec;
  for (size_t chars : {shim::kBinNameChars, shim::kPaperNameChars}) {
    const std::vector<std::string> names = {"Letter", "", std::string(chars, 'F'), "A4"};
    // The application's buffer holds the wide answer, with guard bytes.
    std::vector<uint8_t> out(names.size() * chars * 2 + 8, 0xEE);
    for (size_t i = 0; i < names.size(); ++i) {
      // ANSI entries are packed `chars` bytes apart at the front of the buffer, and the wide
      // answer, twice as long, overwrites them.
      std::memset(&out[i * chars], 0, chars);
      std::memcpy(&out[i * chars], names[i].data(), names[i].size());
    }
    shim::WidenNamesInPlace(out.data(), names.size(), chars, codec);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(EntryAt(out, i, chars), std::u16string(names[i].begin(), names[i].end())) << chars << " " << i;
    }
    // Entry 1 is empty, so its unit 6 shows that the field was zero-filled rather than left with
    // ANSI bytes.
    EXPECT_EQ(bytes::Load16(&out[(chars + 6) * 2]), 0) << "the rest of a field is zero";
    for (size_t g = names.size() * chars * 2; g < out.size(); ++g) EXPECT_EQ(out[g], 0xEE) << "guard byte " << g;
  }
}

TEST(NameWidening, NothingToWidenWritesNothing) {
  const shimtest::AsciiCodec codec;
  // A null buffer is ignored even with a nonzero count.
  shim::WidenNamesInPlace(nullptr, 5, shim::kPaperNameChars, codec);
  std::vector<uint8_t> out(16, 0xEE);
  shim::WidenNamesInPlace(out.data(), 0, shim::kBinNameChars, codec);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
