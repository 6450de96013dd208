// imfrender's drawing speed: pages per second through its core, reading
// included (imfrender::ReadDocument, then imfrender::RenderPage onto a
// fresh cairo RGB24 image per page, as imfrender does for PNG output, with
// nothing written), at 150 and at 300 dpi, with the milliseconds per page
// and the image size.
//
// By default the document is built here with the journal writer: three A4
// portrait pages at 600 dpi laid out like a printed page. Each has a
// heading bar, paragraphs, a caption, a table and a footer in glyph runs,
// filled stars and ellipses, a chart of thin polylines and bars under a
// clip, a pattern brush under an elliptic clip, a photograph in bands of
// 128 rows whose noisy rows stay raw, and a palette picture stretched to
// three times its size whose flat rows are packed. Journal files named on
// the command line (such as out/journal.imf) are measured instead.
//
//   render_bench [--seconds N] [JOURNAL...]
//
// --seconds sets the least measuring time per resolution (default 1).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bandcodec.h"
#include "byteorder.h"
#include "c_heap_allocator.h"
#include "devmode_layout.h"
#include "document.h"
#include "journal_check.h"
#include "journal_writer.h"
#include "page_geometry.h"
#include "render.h"
#include "tagblock.h"
#include "vector_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using journal::Point;
using Points = std::vector<Point>;

constexpr double kResolutions[] = {150, 300};
constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultSeconds = 1.0;

// The built document: A4 portrait at 600 dpi (4961 x 7016 device pixels).
constexpr uint32_t kPages = 3;
constexpr int32_t kDpi = 600;
constexpr int32_t kPageWidth = 4961;
constexpr int32_t kLeft = 500, kRight = kPageWidth - 500;

// Colours as the driver records them: red in the low byte.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t kBlack = 0, kWhite = Rgb(255, 255, 255);
constexpr uint32_t kNavy = Rgb(20, 50, 110), kGrey = Rgb(150, 150, 150),
                   kPaleGrey = Rgb(238, 238, 238), kRed = Rgb(200, 40, 40),
                   kGold = Rgb(230, 170, 20), kTeal = Rgb(20, 140, 140);

// Every painting operation of the document copies its colour (R2_COPYPEN).
constexpr uint32_t kCopyPen = journal::kMixCopyPen << journal::kDrawMixShift;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- The devmode ----

// The public part of a devmode for A4 portrait at 600 dpi.
Bytes Devmode() {
  namespace layout = devmode_layout;
  Bytes d(layout::kPublicSize, 0);
  bytes::Store16(d.data() + layout::kSpecVersion, 0x401);
  bytes::Store16(d.data() + layout::kSize, layout::kPublicSize);
  bytes::Store32(d.data() + layout::kFields,
                 layout::kFieldOrientation | layout::kFieldPaperSize | layout::kFieldPrintQuality);
  bytes::Store16(d.data() + layout::kOrientation, layout::kOrientationPortrait);
  bytes::Store16(d.data() + layout::kPaperSize, layout::kPaperA4);
  bytes::Store16(d.data() + layout::kPrintQuality, kDpi);
  return d;
}

// ---- Glyphs ----

// Letter shapes in hundredths of the em: advance, height above the baseline
// and depth below it. Characters not listed take the first row.
struct Shape {
  const char* characters;
  int advance, above, below;
};
constexpr Shape kShapes[] = {
    {"acemnorsuvwxz", 50, 48, 0},
    {"bdfhkt", 52, 72, 0},
    {"gpqy", 52, 48, 22},
    {"ijl", 26, 72, 0},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 66, 70, 0},
    {"0123456789", 52, 70, 0},
    {".,", 26, 12, 10},
    {":;!()-%/", 30, 60, 0},
};
constexpr int kSpaceAdvance = 28;

const Shape& ShapeOf(char c) {
  for (const Shape& shape : kShapes) {
    if (std::strchr(shape.characters, c) != nullptr) return shape;
  }
  return kShapes[0];
}

// A glyph's 1-bit rows: stems, bars and a bowl picked by the character
// code. Only their size and ink matter to the renderer's speed.
Bytes GlyphBits(uint32_t code, uint32_t width, uint32_t height, uint32_t stroke) {
  const uint32_t row_bytes = (width + 7) / 8;
  Bytes bits(size_t(row_bytes) * height, 0);
  uint32_t parts = (code * 2654435761u) >> 26;  // six bits, well mixed
  if (parts == 0) parts = 0x20;                 // no glyph without ink
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double dx = (x - cx) / (cx + 0.5), dy = (y - cy) / (cy + 0.5);
      const double ring = std::sqrt(dx * dx + dy * dy);
      const bool middle = y >= (height - stroke) / 2 && y < (height + stroke) / 2;
      const bool ink = ((parts & 0x01) && x < stroke) ||            // left stem
                       ((parts & 0x02) && x + stroke >= width) ||   // right stem
                       ((parts & 0x04) && y < stroke) ||            // top bar
                       ((parts & 0x08) && middle) ||                // middle bar
                       ((parts & 0x10) && y + stroke >= height) ||  // bottom bar
                       ((parts & 0x20) && ring <= 1 && ring >= 1 - 2.0 * stroke / width);
      if (ink) bits[size_t(y) * row_bytes + x / 8] |= uint8_t(0x80 >> x % 8);
    }
  }
  return bits;
}

struct Font {
  uint32_t id = 0;
  int em = 0;  // pixels
  uint32_t weight = 400;
  const char* face = "";
  struct Glyph {
    uint32_t id;
    int32_t box[4];  // x0, y0, x1, y1, y counted upward
  };
  std::map<char, Glyph> glyphs;  // defined so far
};

int Advance(const Font& font, char c) {
  return (c == ' ' ? kSpaceAdvance : ShapeOf(c).advance) * font.em / 100;
}

int TextWidth(const Font& font, const std::string& text) {
  int width = 0;
  for (char c : text) width += Advance(font, c);
  return width;
}

// ---- Pictures ----

// The rows of an image in the form a band carries them.
struct Image {
  uint32_t width = 0, height = 0;
  uint32_t bits_per_pixel = 0;
  uint32_t stride = 0;
  uint32_t flags = 0;  // band flags: byte order
  Bytes rows;          // top row first
  std::vector<uint32_t> palette;
};

// A photograph: blue-green-red rows of smooth light with sensor noise, too
// noisy for the band codec to pack.
Image Photograph(uint32_t width, uint32_t height, std::mt19937* random) {
  Image image;
  image.width = width;
  image.height = height;
  image.bits_per_pixel = 24;
  image.stride = (width * 3 + 3) / 4 * 4;
  image.flags = journal::kBandBgr;
  image.rows.assign(size_t(image.stride) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double sky = double(y) / height, sun = std::hypot(x - 0.7 * width, y - 0.3 * height);
      const int light = int(220 - 140 * sky + 60 * std::exp(-sun / (0.15 * width)));
      const int rgb[3] = {light, light - 20 + int(40 * sky), 255 - int(150 * sky)};
      uint8_t* p = &image.rows[size_t(y) * image.stride + x * 3];
      for (int c = 0; c < 3; ++c) {
        p[2 - c] = uint8_t(std::clamp(rgb[c] + int((*random)() % 9) - 4, 0, 255));
      }
    }
  }
  return image;
}

// A palette picture of flat colours (a logo): concentric rings over
// stripes, which the band codec packs well.
Image Logo(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.bits_per_pixel = 8;
  image.stride = (width + 3) / 4 * 4;
  image.palette = {kWhite, kNavy, kTeal, kGold, kRed, kPaleGrey, kGrey, kBlack};
  image.rows.assign(size_t(image.stride) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double r = std::hypot(x - height / 2.0, y - height / 2.0);
      const uint8_t index = r < height / 2.0 ? uint8_t(1 + int(r / (height / 10.0)) % 4)
                                             : uint8_t(y / (height / 6) % 2 ? 5 : 0);
      image.rows[size_t(y) * image.stride + x] = index;
    }
  }
  return image;
}

// ---- Shapes as the driver flattens them ----

Points Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int steps) {
  Points points;
  for (int i = 0; i <= steps; ++i) {  // closed figures end on their start point
    const double a = 2 * kPi * i / steps;
    points.push_back({cx + int32_t(std::lround(rx * std::cos(a))),
                      cy + int32_t(std::lround(ry * std::sin(a)))});
  }
  return points;
}

// A star of `tips` points. With an inner radius its outline runs from tip
// to inner corner; without one, each tip is joined to the `step`th next
// (5 tips, step 2: a pentagram, whose middle an alternate fill leaves empty).
Points Star(int32_t cx, int32_t cy, int32_t outer, int32_t inner, int tips, int step) {
  Points points;
  const int corners = inner > 0 ? 2 * tips : tips;
  for (int i = 0; i <= corners; ++i) {
    const int k = inner > 0 ? i : i * step % tips;
    const double a = -kPi / 2 + 2 * kPi * k / corners;
    const int32_t r = inner > 0 && i % 2 ? inner : outer;
    points.push_back({cx + int32_t(std::lround(r * std::cos(a))),
                      cy + int32_t(std::lround(r * std::sin(a)))});
  }
  return points;
}

// ---- The document ----

// What one page holds, counted while it is written.
struct PageCounts {
  uint32_t glyphs = 0;  // drawn
  uint32_t runs = 0;
  uint32_t shapes = 0;  // filled polygons and rectangles
  uint32_t lines = 0;   // thin polylines
  uint32_t raw_bands = 0;
  uint32_t packed_bands = 0;
};

// Writes the pages with the journal writer the way the graphics driver
// records them (driver/text.cpp, blt.cpp, brush.cpp, path.cpp, clip.cpp).
class DocumentWriter {
 public:
  explicit DocumentWriter(Bytes* out) : devmode_(Devmode()) {
    journal::InitWriter(&writer_, formats::kCHeapAllocator, formats::kCHeapAllocator);
    ytag::Block* docinfo = ytag::CreateBlock(formats::kCHeapAllocator, journal::BLOCK_DOCINFO, 0);
    const uint16_t name[] = {'R', 'e', 'n', 'd', 'e', 'r', ' ', 'b', 'e', 'n', 'c', 'h', 0};
    const bool described =
        docinfo != nullptr &&
        ytag::AddElement(docinfo, journal::kDocInfoName, YTAG_TEXT, 2, name, sizeof name) &&
        ytag::AddElement(docinfo, journal::kDocInfoDevmode, YTAG_UINT, 2, devmode_.data(),
                         uint32_t(devmode_.size()));
    // The writer owns the block from here, whether it begins or not.
    ok_ = docinfo != nullptr &&
          journal::BeginJournal(&writer_, journal::VectorSink(out), nullptr, 1, docinfo) &&
          described;
  }
  ~DocumentWriter() { journal::ReleaseWriter(&writer_); }

  void Page(uint32_t number);
  // False when any record could not be written.
  bool Finish() {
    ok_ = ok_ && journal::EndDocument(&writer_);
    return ok_;
  }
  // What the latest page holds.
  const PageCounts& counts() const { return counts_; }

 private:
  void Draw(const journal::DrawOperation& draw) {
    ok_ = ok_ && journal::WriteDrawOp(&writer_, draw);
  }
  void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
  void Polygon(const Points& points, uint32_t color, uint32_t flags);
  void Polyline(const Points& points, uint32_t color);
  void PushClip(uint32_t op, const Points& points);
  void EndClip();
  void PatternFill(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void Picture(const Image& image, int32_t left, int32_t top, uint32_t width, uint32_t height);
  void Band(const Image& image, uint32_t first_row, uint32_t rows, int32_t left, int32_t top,
            uint32_t width, uint32_t height);
  const Font::Glyph& UseGlyph(Font* font, char c);
  void Text(Font* font, int32_t x, int32_t baseline, const std::string& text, uint32_t color);
  void Paragraph(int32_t top, uint32_t lines, uint32_t* word);

  journal::JournalWriter writer_;
  Bytes devmode_;
  bool ok_ = false;
  Font body_ = {0, 83, 400, "Bench Sans", {}};          // 10 points
  Font heading_ = {0, 150, 700, "Bench Sans Bold", {}};  // 18 points
  PageCounts counts_;
};

void DocumentWriter::Rect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t color) {
  const Point corners[2] = {{left, top}, {right, bottom}};  // inclusive
  journal::DrawOperation rect;
  rect.op = journal::IMFOP_RECT;
  rect.fore = rect.back = color;
  rect.flags = kCopyPen;
  rect.points = corners;
  rect.point_count = 2;
  Draw(rect);
  ++counts_.shapes;
}

void DocumentWriter::Polygon(const Points& points, uint32_t color, uint32_t flags) {
  journal::DrawOperation fill;
  fill.op = journal::IMFOP_POLYGON;
  fill.fore = fill.back = color;
  fill.flags = kCopyPen | flags;
  fill.points = points.data();
  fill.point_count = uint32_t(points.size());
  Draw(fill);
  ++counts_.shapes;
}

void DocumentWriter::Polyline(const Points& points, uint32_t color) {
  journal::DrawOperation line;
  line.op = journal::IMFOP_POLYLINE;
  line.fore = color;
  line.flags = kCopyPen;
  line.points = points.data();
  line.point_count = uint32_t(points.size());
  Draw(line);
  ++counts_.lines;
}

// A clip operation carries no colour or brush; a clip rectangle is the
// engine's bounds, right and bottom exclusive.
void DocumentWriter::PushClip(uint32_t op, const Points& points) {
  journal::DrawOperation clip;
  clip.op = op;
  clip.flags = journal::kDrawFlagClip;
  clip.points = points.data();
  clip.point_count = uint32_t(points.size());
  Draw(clip);
}

void DocumentWriter::EndClip() {
  ok_ = ok_ && journal::WriteRecord(&writer_, journal::IMFR_ENDCLIP, 0, 0, nullptr, nullptr);
}

// A rectangle painted with an 8 x 8 pattern of diagonal lines two pixels
// wide, its IMFR_BRUSH written under a new id for this use, as the driver
// does.
void DocumentWriter::PatternFill(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  constexpr uint32_t kSide = 8, kRowBytes = 4;  // 1-bit rows padded to 32 bits
  uint8_t header[journal::kBitmapStructSize] = {};
  bytes::Store32(header + journal::kBitmapWidth, kSide);
  bytes::Store32(header + journal::kBitmapHeight, kSide);
  bytes::Store32(header + journal::kBitmapRowBytes, kRowBytes);
  bytes::Store16(header + journal::kBitmapPlanes, 1);
  bytes::Store16(header + journal::kBitmapBitsPerPixel, 1);
  uint8_t pattern[kSide * kRowBytes] = {};
  for (uint32_t y = 0; y < kSide; ++y) pattern[y * kRowBytes] = uint8_t(~(0xC0C0 >> y));
  const void* params[2] = {header, pattern};
  const uint32_t lengths[2] = {sizeof header, sizeof pattern};
  const uint32_t id = writer_.brush_ids + 1;
  ok_ = ok_ && journal::WriteRecord(&writer_, journal::IMFR_BRUSH, id, 2, params, lengths);
  writer_.brush_ids = id;

  const Point corners[2] = {{left, top}, {right, bottom}};
  journal::DrawOperation rect;
  rect.op = journal::IMFOP_RECT;
  rect.fore = kTeal;   // the pattern's 0 bits
  rect.back = kWhite;  // its 1 bits
  rect.brush = id;
  rect.flags = kCopyPen | journal::kDrawFlagPatternBrush;
  rect.points = corners;
  rect.point_count = 2;
  Draw(rect);
  ++counts_.shapes;
}

// An image drawn into (left, top, width x height). At its own height it
// goes out in bands of at most kBandMaxRows rows, each with its own
// destination; stretched, as one band that fills the destination.
void DocumentWriter::Picture(const Image& image, int32_t left, int32_t top, uint32_t width,
                             uint32_t height) {
  if (height != image.height) {
    Band(image, 0, image.height, left, top, width, height);
    return;
  }
  for (uint32_t done = 0; done < image.height; done += journal::kBandMaxRows) {
    const uint32_t rows = std::min(journal::kBandMaxRows, image.height - done);
    Band(image, done, rows, left, top + int32_t(done), width, rows);
  }
}

// One IMFOP_BITMAP as an IMFR_DRAWDATA record: the band header and the
// palette as extra data, `rows` rows from `first_row` attached.
void DocumentWriter::Band(const Image& image, uint32_t first_row, uint32_t rows, int32_t left,
                          int32_t top, uint32_t width, uint32_t height) {
  const uint8_t* data = image.rows.data() + size_t(first_row) * image.stride;
  const uint32_t band_bytes = rows * image.stride;

  // The rows, packed when that makes them smaller.
  Bytes packed;
  bandcodec::BandDescription band = {rows, image.stride, data};
  bandcodec::ControlBlock control = {};
  control.size = bandcodec::kControlBlockSize;
  control.band_size = band_bytes;
  if (bandcodec::CompressBand(&band, &control) != 0) {
    packed.resize(control.output_capacity);
    Bytes work(control.work_row_size);
    control.output = packed.data();
    control.work_row = work.data();
    packed.resize(bandcodec::CompressBand(&band, &control));
  }
  const bool compressed = !packed.empty() && packed.size() < band_bytes;

  const uint32_t entries = uint32_t(image.palette.size());
  Bytes extra(journal::kBandHeaderSize + 4 * entries, 0);
  uint8_t* h = extra.data();
  bytes::Store16(h + journal::kBandSize, journal::kBandHeaderSize);
  bytes::Store16(h + journal::kBandKind, journal::kBandHeaderKind);
  bytes::Store32(h + journal::kBandFlags, journal::kBandAttached | image.flags);
  bytes::Store32(h + journal::kBandDestLeft, uint32_t(left));
  bytes::Store32(h + journal::kBandDestTop, uint32_t(top));
  bytes::Store32(h + journal::kBandDestWidth, width);
  bytes::Store32(h + journal::kBandDestHeight, height);
  bytes::Store32(h + journal::kBandSourceWidth, image.width);
  bytes::Store32(h + journal::kBandSourceRows, rows);
  bytes::Store32(h + journal::kBandRop, 0xCCu << 16);  // SRCCOPY
  bytes::Store32(h + journal::kBandRegionBytes, image.width * image.bits_per_pixel / 8);
  bytes::Store32(h + journal::kBandDataBytes, band_bytes);
  uint8_t* bitmap = h + journal::kBandBitmap;
  bytes::Store32(bitmap + journal::kBitmapWidth, image.width);
  bytes::Store32(bitmap + journal::kBitmapHeight, rows);
  bytes::Store32(bitmap + journal::kBitmapRowBytes, image.stride);
  bytes::Store16(bitmap + journal::kBitmapPlanes, 1);
  bytes::Store16(bitmap + journal::kBitmapBitsPerPixel, uint16_t(image.bits_per_pixel));
  bytes::Store32(h + journal::kBandPaletteEntries, entries);
  bytes::Store32(h + journal::kBandCompressed, compressed ? 1 : 0);
  bytes::Store32(h + journal::kBandCompressedSize, compressed ? uint32_t(packed.size()) : 0);
  bytes::Store16(h + journal::kBandPaletteBytes, uint16_t(4 * entries));
  bytes::Store16(h + journal::kBandPaletteOffset, journal::kBandHeaderSize);
  bytes::Store16(h + journal::kBandFurtherOffset, uint16_t(journal::kBandHeaderSize + 4 * entries));
  for (uint32_t i = 0; i < entries; ++i) {
    bytes::Store32(h + journal::kBandHeaderSize + 4 * i, image.palette[i]);
  }

  const Point corners[2] = {{left, top},
                            {left + int32_t(width) - 1, top + int32_t(height) - 1}};
  if (compressed) {
    journal::SetAttachedData(&writer_, packed.data(), uint32_t(packed.size()));
  } else {
    journal::SetAttachedData(&writer_, data, band_bytes);
  }
  journal::DrawOperation op;
  op.op = journal::IMFOP_BITMAP;
  op.fore = 0;
  op.back = 0;
  op.points = corners;
  op.point_count = 2;
  op.extra = extra.data();
  op.extra_size = uint32_t(extra.size());
  Draw(op);
  ++(compressed ? counts_.packed_bands : counts_.raw_bands);
}

// The glyph of `c`, its IMFR_GLYPH written on first use (and the font's
// IMFR_FONT before the font's first glyph). Ids come from the one counter
// fonts and glyphs share.
const Font::Glyph& DocumentWriter::UseGlyph(Font* font, char c) {
  auto found = font->glyphs.find(c);
  if (found != font->glyphs.end()) return found->second;
  if (font->id == 0) {
    uint8_t d[journal::kFontDescriptorSize] = {};
    bytes::Store32(d + journal::kFontSize, journal::kFontDescriptorSize);
    bytes::Store32(d + journal::kFontUniq, uint32_t(font->em));
    bytes::Store32(d + journal::kFontEmHeight, uint32_t(font->em));
    bytes::Store32(d + journal::kFontAverageWidth, uint32_t(font->em / 2));
    bytes::Store32(d + journal::kFontResolutionX, kDpi);
    bytes::Store32(d + journal::kFontResolutionY, kDpi);
    bytes::Store32(d + journal::kFontFlags, journal::kFontFlagsAlways);
    bytes::Store32(d + journal::kFontWeight, font->weight);
    bytes::Store32(d + journal::kFontAscender, uint32_t(font->em * 72 / 100));
    bytes::Store32(d + journal::kFontMaxWidth, uint32_t(font->em * 66 / 100));
    bytes::Store32(d + journal::kFontSpaceWidth, uint32_t(Advance(*font, ' ')));
    bytes::Store16(d + journal::kFontFirstChar, 0x20);
    bytes::Store16(d + journal::kFontLastChar, 0x7E);
    for (uint32_t i = 0; font->face[i] != 0; ++i) {
      bytes::Store16(d + journal::kFontFaceName + 2 * i, uint8_t(font->face[i]));
    }
    const void* params[1] = {d};
    const uint32_t lengths[1] = {sizeof d};
    font->id = ++writer_.font_glyph_ids;
    ok_ = ok_ && journal::WriteRecord(&writer_, journal::IMFR_FONT, font->id, 1, params, lengths);
  }
  const Shape& shape = ShapeOf(c);
  const int bearing = font->em / 20;
  const uint32_t width = uint32_t(shape.advance * font->em / 100 - 2 * bearing);
  const int32_t above = shape.above * font->em / 100;
  const uint32_t height = uint32_t(above + shape.below * font->em / 100);
  const uint32_t stroke = uint32_t(font->em * (font->weight > 400 ? 14 : 9) / 100);
  const Bytes bits = GlyphBits(uint8_t(c), width, height, stroke);

  Font::Glyph glyph;
  glyph.id = ++writer_.font_glyph_ids;
  glyph.box[0] = bearing;
  glyph.box[1] = above;
  glyph.box[2] = bearing + int32_t(width);
  glyph.box[3] = above - int32_t(height);
  uint8_t header[journal::kGlyphHeaderSize] = {};
  bytes::Store32(header + journal::kGlyphFont, font->id);
  bytes::Store32(header + journal::kGlyphFlags, journal::kGlyphFlagsPlain);
  bytes::Store32(header + journal::kGlyphCode, uint8_t(c));
  bytes::Store32(header + journal::kGlyphAdvance, uint32_t(Advance(*font, c)));
  bytes::Store32(header + journal::kGlyphWidth, width);
  bytes::Store32(header + journal::kGlyphHeight, height);
  bytes::Store32(header + journal::kGlyphRowBytes, (width + 7) / 8);
  bytes::Store32(header + journal::kGlyphBitsPerPixel, 1);
  for (int i = 0; i < 4; ++i) {
    bytes::Store32(header + journal::kGlyphBox + 4 * i, uint32_t(glyph.box[i]));
  }
  const void* params[2] = {header, bits.data()};
  const uint32_t lengths[2] = {sizeof header, uint32_t(bits.size())};
  ok_ = ok_ && journal::WriteRecord(&writer_, journal::IMFR_GLYPH, glyph.id, 2, params, lengths);
  return font->glyphs[c] = glyph;
}

// One string as one IMFOP_GLYPHRUN: per glyph its id and the advance to the
// next (a space, having no ink, only widens the advance before it); the run
// box in the header and, as the points, relative to the first pen position.
void DocumentWriter::Text(Font* font, int32_t x, int32_t baseline, const std::string& text,
                          uint32_t color) {
  Bytes list(journal::kRunHeaderSize, 0);
  uint32_t used = 0;
  int32_t pen = 0, last_pen = 0;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  for (char c : text) {
    if (c != ' ') {
      const Font::Glyph& glyph = UseGlyph(font, c);
      if (used > 0) {
        bytes::Store32(list.data() + list.size() - journal::kRunEntrySize + 4,
                       uint32_t(pen - last_pen));
      }
      list.resize(list.size() + journal::kRunEntrySize, 0);
      bytes::Store32(list.data() + list.size() - journal::kRunEntrySize, glyph.id);
      left = used == 0 ? glyph.box[0] + pen : std::min(left, glyph.box[0] + pen);
      right = used == 0 ? glyph.box[2] + pen : std::max(right, glyph.box[2] + pen);
      bottom = used == 0 ? glyph.box[3] : std::min(bottom, glyph.box[3]);
      top = used == 0 ? glyph.box[1] : std::max(top, glyph.box[1]);
      last_pen = pen;
      ++used;
    }
    pen += Advance(*font, c);
  }
  if (used == 0) return;
  bytes::Store32(list.data(), used);
  bytes::Store32(list.data() + 4, uint32_t(left));
  bytes::Store32(list.data() + 8, uint32_t(bottom));
  const Point reference = {x, baseline};
  const Point corners[2] = {{left, -top}, {right, -bottom}};
  journal::DrawOperation run;
  run.op = journal::IMFOP_GLYPHRUN;
  run.fore = color;
  run.flags = kCopyPen;
  run.reference = &reference;
  run.points = corners;
  run.point_count = 2;
  run.extra = list.data();
  run.extra_size = uint32_t(list.size());
  Draw(run);
  counts_.glyphs += used;
  ++counts_.runs;
}

// Running text, set line by line from the words of kProse onwards from
// `*word` (wrapping round), as wide as the page's text column allows.
constexpr const char* kProse =
    "The printer receives each page as a journal of drawing records: text arrives as "
    "glyph runs over glyphs defined once per document, shapes as polygons in device "
    "pixels, and pictures as bands of rows that are packed when that makes them "
    "smaller. Clips form a stack, so a shape that becomes the clip trims what follows "
    "until its end. In 2024 the office printed 1,284 reports (an average of 37 pages "
    "each) on A4 paper at 600 dpi; 12% of them held photographs, 61% held charts.";
constexpr int32_t kLineSpacing = 110;

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  for (const char* p = text; *p != 0;) {
    const char* end = std::strchr(p, ' ');
    if (end == nullptr) end = p + std::strlen(p);
    words.emplace_back(p, end);
    p = *end == ' ' ? end + 1 : end;
  }
  return words;
}

void DocumentWriter::Paragraph(int32_t top, uint32_t lines, uint32_t* word) {
  static const std::vector<std::string> words = Words(kProse);
  for (uint32_t line = 0; line < lines; ++line) {
    std::string text = words[*word % words.size()];
    for (++*word;; ++*word) {
      const std::string& next = words[*word % words.size()];
      if (TextWidth(body_, text + " " + next) > kRight - kLeft) break;
      text += " " + next;
    }
    Text(&body_, kLeft, top + int32_t(line) * kLineSpacing, text, kBlack);
  }
}

void DocumentWriter::Page(uint32_t number) {
  std::mt19937 random(number);
  uint32_t word = 9 * number;
  counts_ = PageCounts();
  ok_ = ok_ && journal::StartPage(&writer_);

  // Heading bar with white text.
  Rect(0, 300, kPageWidth - 1, 660, kNavy);
  Text(&heading_, kLeft, 540, "Quarterly Report " + std::to_string(number) + ": Printing",
       kWhite);

  Paragraph(860, 4, &word);

  // A photograph at its own size, in bands, and shapes beside it.
  Picture(Photograph(1500, 1000, &random), kLeft, 1400, 1500, 1000);
  Polygon(Star(2700, 1700, 300, 120, 5, 1), kGold, journal::kDrawFlagWinding);
  Polygon(Star(3500, 1700, 300, 0, 5, 2), kRed, 0);  // the middle stays empty
  Polygon(Ellipse(4200, 1700, 250, 160, 96), kTeal, 0);
  Points ring = Ellipse(3100, 2200, 380, 180, 96);
  ring.push_back({journal::kSubpathBreak, journal::kSubpathBreak});
  const Points hole = Ellipse(3100, 2200, 220, 90, 72);
  ring.insert(ring.end(), hole.begin(), hole.end());
  Polygon(ring, kNavy, 0);
  Polygon(Ellipse(4100, 2200, 300, 200, 96), kPaleGrey, 0);

  // A chart under a clip: bars, grid lines and a data line that overshoots
  // the clip.
  const int32_t chart_left = kLeft, chart_top = 2600, chart_right = 2700, chart_bottom = 3900;
  PushClip(journal::IMFOP_RECT, {{chart_left, chart_top}, {chart_right, chart_bottom}});
  Rect(chart_left, chart_top, chart_right - 1, chart_bottom - 1, kPaleGrey);
  for (int32_t bar = 0; bar < 12; ++bar) {
    const int32_t x = chart_left + 60 + bar * 175;
    Rect(x, chart_bottom - 200 - int32_t(random() % 900), x + 110, chart_bottom - 1,
         bar % 3 == 0 ? kTeal : kGrey);
  }
  for (int32_t y = chart_top + 130; y < chart_bottom; y += 130) {
    Polyline({{chart_left, y}, {chart_right - 1, y}}, kGrey);
  }
  Points data;
  for (int32_t i = 0; i <= 400; ++i) {
    const double t = i / 400.0;
    data.push_back({chart_left + int32_t(t * (chart_right - chart_left)),
                    chart_top + int32_t(650 - 700 * std::sin(3 * t + number) * std::cos(7 * t) +
                                        int(random() % 40))});
  }
  Polyline(data, kRed);
  EndClip();

  // A pattern brush inside an ellipse, under a clip of the panel.
  PushClip(journal::IMFOP_RECT, {{2900, chart_top}, {kRight, chart_bottom}});
  PushClip(journal::IMFOP_POLYGON, Ellipse(3680, 3250, 760, 560, 128));
  PatternFill(2900, chart_top, kRight - 1, chart_bottom - 1);
  EndClip();
  EndClip();
  Polyline(Ellipse(3680, 3250, 760, 560, 128), kNavy);

  // A logo stretched to three times its size, with a caption.
  Picture(Logo(300, 150), kLeft, 4100, 900, 450);
  Text(&body_, 1600, 4300, "Figure " + std::to_string(number) + ": the office logo, scaled",
       kBlack);
  Text(&body_, 1600, 4410, "from 300 x 150 pixels to 900 x 450.", kGrey);

  Paragraph(4800, 3, &word);

  // A table: a shaded header row, grid lines and a figure in each cell.
  const int32_t table_top = 5250, row_height = 150, column_width = (kRight - kLeft) / 4;
  const char* const kColumns[] = {"Month", "Pages", "Colour", "Mono"};
  Rect(kLeft, table_top, kRight - 1, table_top + row_height - 1, kPaleGrey);
  for (int32_t row = 0; row <= 6; ++row) {
    const int32_t y = table_top + row * row_height;
    Polyline({{kLeft, y}, {kRight - 1, y}}, kBlack);
  }
  for (int32_t column = 0; column <= 4; ++column) {
    const int32_t x = std::min(kLeft + column * column_width, kRight - 1);
    Polyline({{x, table_top}, {x, table_top + 6 * row_height}}, kBlack);
  }
  for (int32_t row = 0; row < 6; ++row) {
    for (int32_t column = 0; column < 4; ++column) {
      const std::string cell =
          row == 0 ? kColumns[column]
                   : column == 0 ? std::to_string(number * 3 + uint32_t(row))
                                 : std::to_string(1000 + random() % 90000);
      Text(row == 0 ? &heading_ : &body_, kLeft + column * column_width + 40,
           table_top + row * row_height + 110, cell, kBlack);
    }
  }

  // Footer: a rule and the page number.
  Polyline({{kLeft, 6650}, {kRight - 1, 6650}}, kGrey);
  Text(&body_, kLeft, 6800, "Page " + std::to_string(number) + " of " + std::to_string(kPages),
       kGrey);

  ok_ = ok_ && journal::EndPage(&writer_, devmode_.data(), uint32_t(devmode_.size()));
}

// The built document, checked as the player and the renderer check
// journals; false with the reason when it does not pass.
bool BuildDocument(Bytes* out, PageCounts* last_page, std::string* error) {
  DocumentWriter writer(out);
  for (uint32_t page = 1; page <= kPages; ++page) writer.Page(page);
  *last_page = writer.counts();
  if (!writer.Finish()) {
    *error = "the journal writer failed";
    return false;
  }

  const journal::JournalView view = {out->data(), out->size()};
  const journal::ScanResult scan = journal::CheckJournal(view);
  if (!scan.ok() || !scan.complete) {
    *error = scan.ok() ? "the journal stops before its end" : journal::Describe(scan.error);
    return false;
  }
  const journal::DrawingSummary drawing = journal::CheckDrawing(view, scan);
  if (!drawing.ok()) {
    *error = journal::Describe(drawing.error);
    return false;
  }
  return true;
}

// ---- Measuring ----

struct Subject {
  std::string name;
  Bytes bytes;
};

// One pass of what imfrender does for PNG output: read the document, then
// draw every page onto a new image surface at `dpi`.
bool RenderAll(const Subject& subject, double dpi, std::string* error) {
  imfrender::Document document;
  if (!imfrender::ReadDocument({subject.bytes.data(), subject.bytes.size()}, &document, error)) {
    return false;
  }
  for (const imfrender::Page& page : document.pages) {
    const imfrender::PageGeometry g =
        imfrender::GeometryFromDevmode(page.devmode.data, page.devmode.size);
    const imfrender::ImageSize size = imfrender::ImageSizeAt(g, dpi);
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    cairo_t* cr = cairo_create(image);
    const bool ok = imfrender::RenderPage(cr, document, page, g, dpi / g.dpi, error);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    if (!ok) return false;
  }
  return true;
}

// The image size of the first page at `dpi`, marked "+" when later pages
// differ (a devmode change between pages).
std::string ImageSizeText(const imfrender::Document& document, double dpi) {
  std::string text;
  for (const imfrender::Page& page : document.pages) {
    const imfrender::ImageSize size = imfrender::ImageSizeAt(
        imfrender::GeometryFromDevmode(page.devmode.data, page.devmode.size), dpi);
    const std::string this_page = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (text.empty()) {
      text = this_page;
    } else if (this_page != text) {
      return text + "+";
    }
  }
  return text;
}

// Renders the subject once to warm up, then again and again for at least
// `seconds` per resolution, and prints a line per resolution. Sets
// `*sizes_vary` when the pages differ in size.
bool Measure(const Subject& subject, double seconds, bool* sizes_vary) {
  imfrender::Document document;
  std::string error;
  if (!imfrender::ReadDocument({subject.bytes.data(), subject.bytes.size()}, &document, &error)) {
    std::fprintf(stderr, "render_bench: %s: unreadable at %s\n", subject.name.c_str(),
                 error.c_str());
    return false;
  }
  const size_t pages = document.pages.size();
  if (pages == 0) {
    std::fprintf(stderr, "render_bench: %s has no pages\n", subject.name.c_str());
    return false;
  }
  for (double dpi : kResolutions) {
    bool ok = RenderAll(subject, dpi, &error);
    int passes = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    while (ok && (passes == 0 || elapsed < seconds)) {
      ok = RenderAll(subject, dpi, &error);
      ++passes;
      elapsed = Seconds(start);
    }
    if (!ok) {
      std::fprintf(stderr, "render_bench: %s: %s\n", subject.name.c_str(), error.c_str());
      return false;
    }
    const double pages_per_second = passes * pages / elapsed;
    const std::string size = ImageSizeText(document, dpi);
    if (size.back() == '+') *sizes_vary = true;
    std::printf("%-26s %5zu %5.0f %12s %10.2f %10.1f\n", subject.name.c_str(), pages, dpi,
                size.c_str(), pages_per_second, 1e3 / pages_per_second);
  }
  return true;
}

void Usage() {
  std::fprintf(stderr,
               "usage: render_bench [--seconds N] [JOURNAL...]\n"
               "Prints the pages per second imfrender's core renders at 150 and 300 dpi\n"
               "(reading included), the milliseconds per page and the image size, for a\n"
               "document built in memory or for each JOURNAL. --seconds is the least\n"
               "measuring time per resolution (default 1).\n");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != 0 || !(seconds > 0 && seconds <= 3600)) {
        Usage();
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      Usage();
      return 2;
    } else {
      paths.push_back(arg);
    }
  }

  std::vector<Subject> subjects;
  if (paths.empty()) {
    Subject built{"built document", {}};
    PageCounts page;
    std::string error;
    if (!BuildDocument(&built.bytes, &page, &error)) {
      std::fprintf(stderr, "render_bench: the built document is broken: %s\n", error.c_str());
      return 1;
    }
    std::printf("built document: %u A4 pages at %d dpi, %.1f MB; the last page holds\n"
                "%u glyphs in %u runs, %u filled shapes, %u thin lines, %u raw and %u packed "
                "bitmap bands\n\n",
                kPages, kDpi, built.bytes.size() / 1e6, page.glyphs, page.runs, page.shapes,
                page.lines, page.raw_bands, page.packed_bands);
    subjects.push_back(std::move(built));
  }
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "render_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    subjects.push_back({path, Bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>())});
  }

  std::printf("%-26s %5s %5s %12s %10s %10s\n", "document", "pages", "dpi", "image", "pages/s",
              "ms/page");
  bool sizes_vary = false;
  for (const Subject& subject : subjects) {
    if (!Measure(subject, seconds, &sizes_vary)) return 1;
  }
  if (sizes_vary) std::printf("+: the image of the first page; later pages differ in size\n");
  return 0;
}
