// Just enough of a TrueType reader for the engine stand-in to realize real
// fonts: the font's metrics, its character map and its glyph outlines
// (simple and composite glyphs, quadratic curves flattened to lines). The
// file is untrusted: every table and offset is checked before it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdiengine {

class TrueTypeFace {
 public:
  struct Point {
    double x, y;  // font units, y up
  };
  using Contour = std::vector<Point>;

  // Face `index` of a TrueType file or collection; null with a reason when
  // the file cannot be read or is not a TrueType font.
  static std::shared_ptr<TrueTypeFace> Load(const std::string& path, uint32_t index,
                                            std::string* error);
  static std::shared_ptr<TrueTypeFace> FromBytes(std::vector<uint8_t> bytes, uint32_t index,
                                                 std::string* error);

  uint32_t GlyphIndex(uint32_t code) const;
  // Closed contours of the glyph, curves flattened; empty for a blank glyph.
  std::vector<Contour> Outline(uint32_t glyph) const;
  uint32_t Advance(uint32_t glyph) const;

  uint32_t units_per_em = 1000;
  int32_t ascender = 800;   // usWinAscent
  int32_t descender = 200;  // usWinDescent, positive
  int32_t average_width = 500;
  uint32_t max_advance = 1000;
  uint16_t weight = 400;
  uint16_t selection = 0;   // fsSelection
  uint8_t char_set = 0;     // ANSI_CHARSET, or GB2312 for CJK faces
  bool fixed_pitch = false;
  uint16_t first_char = 0x20, last_char = 0xFFFF;
  std::u16string family;
  std::u16string face;
  uint32_t file_id = 0;     // the same for every face of one file

 private:
  struct Table {
    uint32_t offset = 0, length = 0;
  };
  bool Parse(uint32_t index, std::string* error);
  Table Find(uint32_t directory, const char* tag) const;
  bool GlyphRange(uint32_t glyph, uint32_t* offset, uint32_t* length) const;
  void AppendOutline(uint32_t glyph, const double transform[6], int depth,
                     std::vector<Contour>* out) const;
  uint16_t U16(uint32_t at) const;
  uint32_t U32(uint32_t at) const;
  int16_t S16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
  bool Has(uint32_t at, uint32_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }

  std::vector<uint8_t> bytes_;
  Table glyf_, loca_, hmtx_, cmap_;
  bool long_loca_ = false;
  uint32_t glyph_count_ = 0;
  uint32_t metric_count_ = 0;
  uint32_t cmap_format_ = 0;
  uint32_t cmap_offset_ = 0;  // of the chosen subtable
};

}  // namespace gdiengine
