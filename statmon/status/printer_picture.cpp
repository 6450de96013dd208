/*
 * Composes the printer picture with GDI: a screen-compatible bitmap is filled with the background
 * colour, then each named bitmap resource is loaded and centred on it. The first layer that loads
 * is copied opaque; later ones are overlaid with white transparent. Surface pairs a memory DC with
 * its selected bitmap and releases both when it leaves scope, so early returns free their objects.
 */
#include "printer_picture.h"

namespace status {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Destination AND NOT source.
constexpr DWORD kDsna = 0x00220326;

HBITMAP LoadLayer(HMODULE library, const std::string& name) {
  return static_cast<HBITMAP>(
      LoadImageA(library, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A memory DC with a bitmap selected; both go with it.
class Surface {
 public:
  Surface(HDC reference, HBITMAP bitmap, bool owns_bitmap)
      : dc_(CreateCompatibleDC(reference)), bitmap_(bitmap), owns_(owns_bitmap) {
    // When selection is skipped, old_ stays null and ok() is false.
    if (dc_ != nullptr && bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
  }
  ~Surface() {
    if (dc_ != nullptr) {
      if (old_ != nullptr) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    // Only owned bitmaps are deleted; the composed picture uses owns_bitmap false because it goes
    // to the caller.
    if (owns_ && bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  bool ok() const { return dc_ != nullptr && bitmap_ != nullptr && old_ != nullptr; }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  bool owns_;
  HGDIOBJ old_ = nullptr;
};

// Lays `layer` over the target with its white pixels transparent: a mask
// (white where the layer is white) clears the target under the layer's
// other pixels, and the layer, its white turned black, is ORed in.
void Overlay(HDC screen, HDC target, HDC layer, int x, int y, int width, int height) {
  Surface mask(screen, CreateBitmap(width, height, 1, 1, nullptr), true);
  Surface painted(screen, CreateCompatibleBitmap(screen, width, height), true);
  if (!mask.ok() || !painted.ok()) return;
  SetBkColor(layer, kWhite);
  BitBlt(mask.dc(), 0, 0, width, height, layer, 0, 0, SRCCOPY);

  // Monochrome into colour: 1 bits take the background colour, 0 bits the
  // text colour.
  SetBkColor(target, kWhite);
  SetTextColor(target, kBlack);
  BitBlt(target, x, y, width, height, mask.dc(), 0, 0, SRCAND);

  BitBlt(painted.dc(), 0, 0, width, height, layer, 0, 0, SRCCOPY);
  SetBkColor(painted.dc(), kWhite);
  SetTextColor(painted.dc(), kBlack);
  // The mask, turned into colour as white over black, is inverted and ANDed in: the copy goes
  // black wherever the layer was white, so the OR below leaves the target unchanged there.
  BitBlt(painted.dc(), 0, 0, width, height, mask.dc(), 0, 0, kDsna);
  BitBlt(target, x, y, width, height, painted.dc(), 0, 0, SRCPAINT);
}

}  // namespace

HBITMAP ComposePrinterPicture(HMODULE library, const std::vector<std::string>& bitmaps,
                              COLORREF background, SIZE size, DWORD layer_delay_ms) {
  // Non-positive sizes return null before a screen DC is taken.
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  HBITMAP picture = CreateCompatibleBitmap(screen, size.cx, size.cy);
  {
    Surface target(screen, picture, false);
    if (!target.ok()) {
      // The target Surface does not own the picture, so it is deleted here on failure.
      if (picture != nullptr) DeleteObject(picture);
      ReleaseDC(nullptr, screen);
      return nullptr;
    }
    const RECT all = {0, 0, size.cx, size.cy};
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(target.dc(), &all, brush);
    DeleteObject(brush);

    bool first = true;
    for (const std::string& name : bitmaps) {
      // The delay is slept even for a layer that then fails to load.
      if (layer_delay_ms != 0) Sleep(layer_delay_ms);
      Surface layer(screen, LoadLayer(library, name), true);
      if (!layer.ok()) continue;
      BITMAP info;
      GetObjectA(GetCurrentObject(layer.dc(), OBJ_BITMAP), sizeof info, &info);
      // A 40-wide layer on a 100-wide picture lands at x = 30; a layer wider than the picture gets
      // a negative offset and is clipped.
      const int x = (size.cx - info.bmWidth) / 2;
      const int y = (size.cy - info.bmHeight) / 2;
      // A missing first name passes the opaque copy to the next layer that loads.
      if (first) {
        BitBlt(target.dc(), x, y, info.bmWidth, info.bmHeight, layer.dc(), 0, 0, SRCCOPY);
        first = false;
      } else {
        Overlay(screen, target.dc(), layer.dc(), x, y, info.bmWidth, info.bmHeight);
      }
    }
  }
  // The screen DC is released only after the target's scope has closed and its memory DC is gone.
  ReleaseDC(nullptr, screen);
  return picture;
}

SIZE BitmapResourceSize(HMODULE library, const std::string& name) {
  SIZE size = {0, 0};
  HBITMAP bitmap = LoadLayer(library, name);
  if (bitmap == nullptr) return size;
  BITMAP info;
  // If GetObjectA fails, the size stays {0, 0}.
  if (GetObjectA(bitmap, sizeof info, &info) != 0) size = {info.bmWidth, info.bmHeight};
  DeleteObject(bitmap);
  return size;
}

}  // namespace status
