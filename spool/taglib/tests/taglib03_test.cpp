// TAGLIB03.DLL as other modules use it: through its exports.
#include "taglib03.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the block's current bytes, or gives an empty vector when YTagGetBlock returns null.
Bytes Contents(HYTAG handle) {
  uint32_t length = 0;
  const uint8_t* p = YTagGetBlock(handle, &length);
  return p ? Bytes(p, p + length) : Bytes();
}

TEST(Taglib03, ExportsEveryFunctionByName) {
  HMODULE module = LoadLibraryA("TAGLIB03.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"YTagCreateBlock", "YTagUpdateBlock", "YTagOpenBlock", "YTagCloseBlock", "YTagAddElement",
        "YTagGetBlock", "YTagGetElement", "YTagGetElementPtr", "YTagGetUINT", "YTagGetINT"}) {
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module, name)), nullptr) << name;
  }
  FreeLibrary(module);
}

TEST(Taglib03, BuildsEditsAndReadsBlocks) {
  HYTAG block = YTagCreateBlock(2, 0);
  ASSERT_NE(block, nullptr);
  // A block holds header bytes before any element has been added.
  EXPECT_EQ(Contents(block), (Bytes{0x02, 0x00, 0x00, 0xD2}));

  const uint32_t seven = 7;
  ASSERT_EQ(YTagAddElement(block, 5, YTAG_UINT, 4, &seven, 4), 1);
  EXPECT_EQ(Contents(block), (Bytes{0x02, 0x00, 0x00, 0xD2, 0x07, 0x00, 0x05, 0xD2}));
  EXPECT_EQ(YTagGetUINT(block, 5, 0), 7u);
  // The element was added as YTAG_UINT, so reading it as INT yields the default.
  EXPECT_EQ(YTagGetINT(block, 5, -9), -9);

  // Growth past the first allocation keeps everything readable.
  std::vector<uint8_t> big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  // 5000 bytes force growth past the block's first allocation.
  ASSERT_EQ(YTagAddElement(block, 600, YTAG_UINT, 1, big.data(), big.size()), 1);
  const uint8_t* p = YTagGetElementPtr(block, 600, YTAG_UINT, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, big.data(), big.size()), 0);

  YTagElement element;
  ASSERT_EQ(YTagGetElement(block, 600, &element), 1);
  EXPECT_EQ(element.length, 5000u);

  const Bytes bytes = Contents(block);
  HYTAG copy = YTagUpdateBlock(bytes.data(), bytes.size());
  ASSERT_NE(copy, nullptr);
  const int16_t minus_one = -1;
  ASSERT_EQ(YTagAddElement(copy, 6, YTAG_INT, 2, &minus_one, 2), 1);
  EXPECT_EQ(YTagGetINT(copy, 6, 0), -1);
  // Tag 0 reads back the kind given at creation, 2.
  EXPECT_EQ(YTagGetUINT(copy, 0, 0), 2u);

  // Opens a view over the same bytes without copying them.
  HYTAG view = YTagOpenBlock(bytes.data(), bytes.size());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(YTagGetBlock(view, nullptr), bytes.data());
  // A view cannot be edited, so adding returns 0.
  EXPECT_EQ(YTagAddElement(view, 6, YTAG_INT, 2, &minus_one, 2), 0);

  // The view is closed before bytes goes out of scope; each close of a live handle returns 1.
  EXPECT_EQ(YTagCloseBlock(view), 1);
  EXPECT_EQ(YTagCloseBlock(copy), 1);
  EXPECT_EQ(YTagCloseBlock(block), 1);
}

TEST(Taglib03, RefusesWhatIsNotAHandle) {
  // Memory shaped like a handle but not made by the library; every call must reject it.
  uint32_t not_a_handle[16] = {0x47415458};  // "XTAG"
  auto fake = reinterpret_cast<HYTAG>(not_a_handle);
  YTagElement element;
  const uint32_t v = 1;
  EXPECT_EQ(YTagCloseBlock(fake), 0);
  EXPECT_EQ(YTagCloseBlock(nullptr), 0);
  EXPECT_EQ(YTagAddElement(fake, 1, YTAG_UINT, 4, &v, 4), 0);
  EXPECT_EQ(YTagGetBlock(fake, nullptr), nullptr);
  EXPECT_EQ(YTagGetElement(fake, 0, &element), 0);
  EXPECT_EQ(YTagGetElementPtr(fake, 0, YTAG_UINT, 4), nullptr);
  EXPECT_EQ(YTagGetUINT(fake, 0, 3), 3u);
  EXPECT_EQ(YTagGetINT(fake, 0, -3), -3);
  // A refused handle is checked to be unwritten, not just rejected.
  EXPECT_EQ(not_a_handle[0], 0x47415458u) << "a refused handle is left alone";
}

}  // namespace
