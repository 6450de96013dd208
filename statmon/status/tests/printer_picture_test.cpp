// The printer picture drawn from the model resource library's layers.
#include "printer_picture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The resource library is looked for next to the test executable: the module path is cut just
// after its last backslash and the name is appended, so C:\out\tests.exe with "T7110RES.DLL" gives
// C:\out\T7110RES.DLL.
std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + name;
}

class PrinterPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as a data file maps the library only for its resources, so its bitmaps can be read
    // without running any of its code; the assert ends the test before a null handle reaches the
    // composer.
    library_ = LoadLibraryExA(BuiltFile("T7110RES.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library_, nullptr);
  }
  void TearDown() override {
    // SetUp's failed assert can leave the handle null, so it is freed only when the load worked.
    if (library_ != nullptr) FreeLibrary(library_);
  }

  HMODULE library_ = nullptr;
};

// Pixels that no layer covers must come out in this colour.
constexpr COLORREF kBackground = RGB(212, 208, 200);

// The picture is larger than the 160 x 120 layers, so centring can be checked: (200 - 160) / 2 =
// 20 and (140 - 120) / 2 = 10. The list also names a bitmap that does not exist, and the error
// mark after it must still be drawn.
TEST_F(PrinterPicture, LayersAreCentredAndWhiteIsTransparentAboveTheFirst) {
  // 200 x 140: the 160 x 120 layers sit at (20, 10).
  HBITMAP picture = status::ComposePrinterPicture(
      library_, {"IDB_FRAME", "IDB_TRAY1", "IDB_NO_SUCH_LAYER", "IDB_ERRTRAY1"}, kBackground,
      SIZE{200, 140}, 0);
  ASSERT_NE(picture, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // GetPixel reads through a memory DC, so the bitmap is selected into one; the old object goes
  // back before the DC and bitmap are deleted, because a bitmap still selected into a DC cannot be
  // deleted.
  HGDIOBJ old = SelectObject(dc, picture);
  const struct {
    int x, y;
    COLORREF colour;
    const char* what;
  } points[] = {
      {5, 5, kBackground, "outside the layers"},
      {20 + 5, 10 + 5, RGB(255, 255, 255), "the first layer's white is copied"},
      {20 + 22, 10 + 22, RGB(96, 96, 96), "the frame's edge"},
      {20 + 60, 10 + 50, RGB(200, 200, 200), "the frame under the tray's white"},
      {20 + 40, 10 + 75, RGB(0, 0, 224), "tray 1"},
      {20 + 80, 10 + 75, RGB(255, 0, 0), "the error mark over tray 1"},
      {20 + 150, 10 + 100, RGB(255, 255, 255), "white everywhere"},
  };
  // Each point is the layer origin (20, 10) plus an offset inside the layers, except the first,
  // which lies in the border outside them.
  for (const auto& p : points) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.what;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
}

TEST_F(PrinterPicture, SizesAndMissingLayers) {
  // IDB_SIZE gives the layer size the composer centres, matching the 160 x 120 used above.
  const SIZE bound = status::BitmapResourceSize(library_, "IDB_SIZE");
  EXPECT_EQ(bound.cx, 160);
  EXPECT_EQ(bound.cy, 120);
  // A missing bitmap gives a zero size rather than failing.
  EXPECT_EQ(status::BitmapResourceSize(library_, "IDB_NO_SUCH_LAYER").cx, 0);
  // A zero width yields no bitmap even when there are layers to draw.
  EXPECT_EQ(status::ComposePrinterPicture(library_, {"IDB_FRAME"}, kBackground, SIZE{0, 10}, 0),
            nullptr);
  // Nothing to draw: the background alone.
  HBITMAP empty = status::ComposePrinterPicture(library_, {}, kBackground, SIZE{8, 8}, 0);
  ASSERT_NE(empty, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, empty);
  EXPECT_EQ(GetPixel(dc, 3, 3), kBackground);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(empty);
}

}  // namespace
