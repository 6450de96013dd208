// Pixel checks of journals the driver recorded from tools/imfrender/tests/scripts:
// the win64 tree plays each script through the engine stand-in and the
// driver (CTest ddiplay.render.*) into IMFRENDER_TEST_JOURNALS, and these
// tests render parts of its pages at device resolution and look at pixels
// whose colour the script fixes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document.h"
#include "journal_reader.h"
#include "page_geometry.h"
#include "render.h"

namespace {

using imfrender::Document;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kGreen = 0x00FF00,
                   kBlue = 0x0000FF, kYellow = 0xFFFF00, kCyan = 0x00FFFF, kMagenta = 0xFF00FF,
                   kDarkGreen = 0x00C000;

std::vector<uint8_t> ReadJournalFile(const std::string& name) {
  const std::string path = std::string(IMFRENDER_TEST_JOURNALS) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no journal at " << path
                  << ": the win64 tree records it (ctest --preset win64 -R ddiplay.render)";
    return {};
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Part of a page drawn at device resolution (or scaled by `scale`): the
// pixels [left, left + width) x [top, top + height) of that image.
class Window {
 public:
  Window(const Document& document, size_t page, int left, int top, int width, int height,
         double scale = 1.0)
      : left_(left), top_(top), width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface_);
    cairo_translate(cr, -left, -top);
    const imfrender::Page& p = document.pages.at(page);
    const imfrender::PageGeometry geometry =
        imfrender::GeometryFromDevmode(p.devmode.data, p.devmode.size);
    std::string error;
    EXPECT_TRUE(imfrender::RenderPage(cr, document, p, geometry, scale, &error)) << error;
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Window() { cairo_surface_destroy(surface_); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The colour (0xRRGGBB) of pixel (x, y).
  uint32_t At(int x, int y) const {
    EXPECT_TRUE(x >= left_ && x < left_ + width_ && y >= top_ && y < top_ + height_)
        << "(" << x << ", " << y << ") lies outside the window";
    if (x < left_ || x >= left_ + width_ || y < top_ || y >= top_ + height_) return 0xDEAD;
    const uint8_t* row = cairo_image_surface_get_data(surface_) +
                         size_t(y - top_) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x - left_] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
  int left_, top_, width_, height_;
};

struct Probe {
  int x, y;
  uint32_t color;
};

void ExpectPixels(const Window& window, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    char expected[16], got[16];
    std::snprintf(expected, sizeof expected, "%06X", p.color);
    std::snprintf(got, sizeof got, "%06X", window.At(p.x, p.y));
    EXPECT_STREQ(expected, got) << "at (" << p.x << ", " << p.y << ")";
  }
}

// pixels.ddi, read once for all tests.
class Pixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(ReadJournalFile("pixels.imf"));
    document_ = new Document;
    std::string error;
    ASSERT_TRUE(imfrender::ReadDocument({bytes_->data(), bytes_->size()}, document_, &error))
        << error;
    ASSERT_EQ(document_->pages.size(), 4u);
  }
  static void TearDownTestSuite() {
    delete document_;
    delete bytes_;
  }
  void SetUp() override {
    if (document_ == nullptr || document_->pages.size() != 4) GTEST_SKIP() << "no journal";
  }
  static const Document& document() { return *document_; }

  static std::vector<uint8_t>* bytes_;
  static Document* document_;
};
std::vector<uint8_t>* Pixels::bytes_ = nullptr;
Document* Pixels::document_ = nullptr;

TEST_F(Pixels, AlternateFillLeavesTheHoleWindingFillPaintsIt) {
  const Window w(document(), 0, 50, 50, 600, 300);
  ExpectPixels(w, {{120, 200, kRed}, {200, 200, kWhite}, {90, 200, kWhite}, {310, 200, kWhite},
                   {100, 100, kRed}, {299, 299, kRed}, {120, 99, kWhite},
                   {420, 200, kRed}, {500, 200, kRed}, {610, 200, kWhite}});
}

TEST_F(Pixels, ClipsHideWhatLiesOutsideThem) {
  // The rectangle clip keeps 800..899 x 150..249 of a square 700..999 x 100..349.
  const Window rect(document(), 0, 690, 90, 320, 270);
  ExpectPixels(rect, {{850, 200, kBlue}, {800, 150, kBlue}, {899, 249, kBlue},
                      {799, 200, kWhite}, {900, 200, kWhite}, {850, 149, kWhite},
                      {850, 250, kWhite}, {750, 120, kWhite}, {990, 340, kWhite}});
  // The circle of radius 100 around (1200, 250) inside a square 1050..1349 x 100..399.
  const Window round(document(), 0, 1040, 90, 320, 320);
  ExpectPixels(round, {{1200, 250, kBlue}, {1290, 250, kBlue}, {1200, 160, kBlue},
                       {1060, 110, kWhite}, {1340, 390, kWhite}, {1200, 360, kWhite},
                       {1310, 250, kWhite}});
  // Nothing of either square was painted outside its clip.
}

TEST_F(Pixels, HatchLinesLieOnTheGridInsideTheirRectangle) {
  const Window w(document(), 0, 1450, 50, 300, 300);
  // Lines 6 pixels wide every 40 pixels from the device origin; the one at
  // y = 80 is cut away by the rectangle.
  for (int y : {120, 160, 200, 240, 280}) {
    ExpectPixels(w, {{1600, y, kDarkGreen}, {1510, y, kDarkGreen}, {1690, y, kDarkGreen},
                     {1600, y + 20, kWhite}, {1490, y, kWhite}, {1710, y, kWhite}});
  }
  ExpectPixels(w, {{1600, 80, kWhite}, {1600, 100, kWhite}, {1600, 320, kWhite}});
}

TEST_F(Pixels, MixesCombineThePenWithThePage) {
  // Red (P) over yellow (D).
  const Window w(document(), 0, 90, 490, 720, 120);
  ExpectPixels(w, {{150, 550, kRed},        // P & D
                   {250, 550, kGreen},      // P ^ D
                   {350, 550, kYellow},     // P | D
                   {450, 550, kGreen},      // ~P & D
                   {550, 550, kMagenta},    // ~(P ^ D)
                   {650, 550, kWhite},      // ~P | D
                   {750, 550, kBlue},       // ~D
                   {105, 550, kYellow}, {795, 550, kYellow}, {150, 605, kWhite}});
}

TEST_F(Pixels, PatternBrushTilesFromTheOriginAndKeepsItsToneWhenSmall) {
  const Window full(document(), 0, 990, 490, 220, 220);
  const uint32_t first = full.At(1000, 500);
  ASSERT_TRUE(first == kBlack || first == kWhite);
  const uint32_t other = first ^ kWhite;
  ExpectPixels(full, {{1001, 500, other}, {1000, 501, other}, {1001, 501, first},
                      {1100, 600, first}, {1199, 699, first}, {1101, 600, other},
                      {995, 600, kWhite}, {1100, 705, kWhite}});
  // Indexed patterns: index 0 and 1 in the drawing's two colours, the
  // others (whose colours the journal does not keep) as grey levels.
  const Window bars(document(), 0, 1300, 500, 16, 4);
  ExpectPixels(bars, {{1304, 501, kRed}, {1306, 501, kGreen}, {1308, 501, 0x020202},
                      {1310, 501, 0x030303}, {1312, 501, kRed}});
  // At 100 dpi six by six pixels of the checkerboard make one: grey.
  const Window small(document(), 0, 160, 80, 50, 40, 100.0 / 600);
  for (int shift : {0, 8, 16}) {
    const uint32_t level = (small.At(183, 100) >> shift) & 0xFF;
    EXPECT_GT(level, 0x60u);
    EXPECT_LT(level, 0xA0u);
  }
}

// Where a 40 x 30 quadrant bitmap (red top-left, green top-right, blue
// bottom-left, yellow bottom-right) landed, and the colours its corners show.
struct Corners {
  const char* what;
  int left, top;
  uint32_t tl, tr, bl, br;
};

void ExpectCorners(const Window& w, const Corners& c) {
  SCOPED_TRACE(c.what);
  const int r = c.left + 39, b = c.top + 29;
  ExpectPixels(w, {{c.left, c.top, c.tl}, {r, c.top, c.tr}, {c.left, b, c.bl}, {r, b, c.br}});
}

TEST_F(Pixels, BitmapCornersLandWhereTheirOrientationPutsThem) {
  const Corners kPlacements[] = {
      {"top-down", 100, 100, kRed, kGreen, kBlue, kYellow},
      {"top-down mirrored", 200, 100, kGreen, kRed, kYellow, kBlue},
      {"top-down upside down", 300, 100, kBlue, kYellow, kRed, kGreen},
      {"top-down turned", 400, 100, kYellow, kBlue, kGreen, kRed},
      {"bottom-up", 100, 200, kRed, kGreen, kBlue, kYellow},
      {"bottom-up mirrored", 200, 200, kGreen, kRed, kYellow, kBlue},
      {"bottom-up upside down", 300, 200, kBlue, kYellow, kRed, kGreen},
      {"bottom-up turned", 400, 200, kYellow, kBlue, kGreen, kRed},
      {"8-bit palette", 100, 300, kRed, kGreen, kBlue, kYellow},
  };
  const Window w(document(), 1, 90, 90, 360, 250);
  for (const Corners& p : kPlacements) {
    ExpectCorners(w, p);
    // Nothing beyond the destination.
    ExpectPixels(w, {{p.left - 1, p.top, kWhite}, {p.left + 40, p.top + 29, kWhite},
                     {p.left, p.top - 1, kWhite}, {p.left + 39, p.top + 30, kWhite}});
  }
}

TEST_F(Pixels, BitmapBandsMeetWithoutSeams) {
  // 600 x 500 pixels: scaled twice to 100..1299 x 400..1399 (one band), and
  // unscaled at 1400..1999 x 400..899 (bands of 128 rows). The quadrants
  // meet at the source's (300, 250).
  const Window w(document(), 1, 90, 390, 1920, 1020);
  ExpectPixels(w, {{100, 400, kRed}, {1299, 400, kGreen}, {100, 1399, kBlue},
                   {1299, 1399, kYellow}, {699, 899, kRed}, {700, 899, kGreen},
                   {699, 900, kBlue}, {700, 900, kYellow}, {1300, 900, kWhite},
                   {1400, 400, kRed}, {1999, 899, kYellow}, {1699, 649, kRed},
                   {1700, 649, kGreen}, {1699, 650, kBlue}, {1700, 650, kYellow},
                   {2000, 650, kWhite}});
  int light_rows = 0;
  for (int y = 400; y < 1400; ++y) light_rows += w.At(400, y) == kWhite || w.At(1000, y) == kWhite;
  for (int y = 400; y < 900; ++y) light_rows += w.At(1500, y) == kWhite;
  EXPECT_EQ(light_rows, 0) << "rows between bands left unpainted";

  // At 100 dpi the bands meet at fractional pixels (528 / 6 = 88, 656 / 6 =
  // 109.33, 784 / 6 = 130.67) and six image pixels average into one: every
  // row is red, blue or a blend of the two where the quadrants meet, never
  // lightened by white paper showing between bands.
  const Window small(document(), 1, 230, 60, 100, 100, 100.0 / 600);
  for (int y = 67; y <= 149; ++y) {
    const uint32_t c = small.At(250, y);
    ASSERT_EQ(c & 0x00FF00, 0u) << "row " << y << " has white in it: " << std::hex << c;
    ASSERT_GE((c >> 16) + (c & 0xFF), 0xF0u) << "row " << y << " is dark: " << std::hex << c;
  }
  EXPECT_EQ(small.At(250, 80), kRed);
  EXPECT_EQ(small.At(250, 140), kBlue);
}

TEST_F(Pixels, BitmapRasterOperationsCombineWithThePage) {
  // The quadrants combined with what lies under them.
  const Corners kOperations[] = {
      {"SRCAND over red", 110, 1510, kRed, kBlack, kBlack, kRed},
      {"SRCINVERT over white", 200, 1510, kCyan, kMagenta, kYellow, kBlue},
      {"SRCPAINT over blue", 310, 1510, kMagenta, kCyan, kBlue, kWhite},
      {"NOTSRCCOPY", 400, 1510, kCyan, kMagenta, kYellow, kBlue},
  };
  const Window w(document(), 1, 90, 1490, 360, 70);
  for (const Corners& o : kOperations) ExpectCorners(w, o);
}

// The ink box of blue pixels in a window.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool found() const { return right >= 0; }
};

Ink FindInk(const Window& w, int left, int top, int right, int bottom) {
  Ink ink;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (w.At(x, y) != kBlue) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST_F(Pixels, GlyphInkSitsOnTheBaselineTheRightWayRound) {
  const Window w(document(), 2, 50, 300, 1300, 400);
  // The single "L" drawn at (100, 600).
  const Ink l = FindInk(w, 50, 300, 550, 700);
  ASSERT_TRUE(l.found());
  EXPECT_GE(l.left, 100);
  EXPECT_LT(l.left, 160);
  EXPECT_GE(l.bottom, 595);  // on the baseline, nothing below it
  EXPECT_LE(l.bottom, 600);
  EXPECT_GT(l.bottom - l.top, 150);  // 36 points at 600 dpi: capitals about 200 pixels tall
  // An L: a stem on the left from top to bottom, a foot along the bottom,
  // nothing in the top-right corner.
  ExpectPixels(w, {{l.left + 2, l.top + 2, kBlue}, {l.left + 2, l.bottom - 2, kBlue},
                   {l.right - 2, l.bottom - 2, kBlue}, {l.right - 2, l.top + 2, kWhite},
                   {(l.left + l.right) / 2, (l.top + l.bottom) / 2, kWhite}});
  // The run "LLLL" from (600, 600): its first glyph is the same ink 500
  // pixels to the right, and four of them stand on the baseline.
  for (int y = l.top; y <= l.bottom; ++y) {
    for (int x = l.left; x <= l.right; ++x) {
      ASSERT_EQ(w.At(x, y), w.At(x + 500, y)) << "at (" << x << ", " << y << ")";
    }
  }
  int feet = 0;
  bool in_ink = false;
  for (int x = 550; x < 1350; ++x) {
    const bool ink = w.At(x, l.bottom - 2) == kBlue;
    feet += ink && !in_ink;
    in_ink = ink;
  }
  EXPECT_EQ(feet, 4);
}

TEST_F(Pixels, LandscapePageIsWiderThanItIsTall) {
  const imfrender::Page& portrait = document().pages[0];
  const imfrender::Page& landscape = document().pages[3];
  const imfrender::PageGeometry p =
      imfrender::GeometryFromDevmode(portrait.devmode.data, portrait.devmode.size);
  const imfrender::PageGeometry l =
      imfrender::GeometryFromDevmode(landscape.devmode.data, landscape.devmode.size);
  EXPECT_FALSE(p.landscape);
  EXPECT_TRUE(l.landscape);
  // A4 at 150 dpi: 1240 x 1754 pixels, turned for landscape.
  const imfrender::ImageSize portrait_image = imfrender::ImageSizeAt(p, 150);
  const imfrender::ImageSize landscape_image = imfrender::ImageSizeAt(l, 150);
  EXPECT_EQ(portrait_image.width, 1240);
  EXPECT_EQ(portrait_image.height, 1754);
  EXPECT_EQ(landscape_image.width, 1754);
  EXPECT_EQ(landscape_image.height, 1240);
  // The bar beyond the portrait width is on the landscape page.
  const Window w(document(), 3, 5950, 150, 600, 200);
  ExpectPixels(w, {{6250, 250, kDarkGreen}, {6000, 200, kDarkGreen}, {6499, 299, kDarkGreen},
                   {6250, 310, kWhite}, {5990, 250, kWhite}});
}

// The records of a journal, each with its bytes, for building played output.
std::vector<journal::Record> Records(const std::vector<uint8_t>& bytes) {
  std::vector<journal::Record> records;
  journal::ForwardWalker walker({bytes.data(), bytes.size()});
  journal::Record record;
  while (walker.Next(&record)) records.push_back(record);
  EXPECT_FALSE(walker.failed());
  return records;
}

// The records of page `n` (0-based), IMFR_STARTPAGE to IMFR_ENDPAGE.
std::vector<uint8_t> PageBytes(const std::vector<journal::Record>& records, int n) {
  std::vector<uint8_t> out;
  int page = -1;
  bool inside = false;
  for (const journal::Record& r : records) {
    if (r.type == journal::IMFR_STARTPAGE) inside = ++page == n;
    if (inside) out.insert(out.end(), r.bytes, r.bytes + r.size);
    if (r.type == journal::IMFR_ENDPAGE) inside = false;
  }
  return out;
}

std::vector<uint8_t> FirstOfType(const std::vector<journal::Record>& records, uint32_t type) {
  for (const journal::Record& r : records) {
    if (r.type == type) return {r.bytes, r.bytes + r.size};
  }
  return {};
}

TEST_F(Pixels, PlayedRecordsRenderInPlayOrder) {
  // As the player hands them over with the order 2, 1, 2: the document
  // information, the pages, the end of the document; no signature, and
  // cjPrevRecord as the journal had it.
  const std::vector<journal::Record> records = Records(*bytes_);
  std::vector<uint8_t> played = FirstOfType(records, journal::IMFR_DOCINFO);
  for (int page : {1, 0, 1}) {
    const std::vector<uint8_t> bytes = PageBytes(records, page);
    played.insert(played.end(), bytes.begin(), bytes.end());
  }
  const std::vector<uint8_t> enddoc = FirstOfType(records, journal::IMFR_ENDDOC);
  played.insert(played.end(), enddoc.begin(), enddoc.end());

  Document document;
  std::string error;
  ASSERT_TRUE(imfrender::ReadDocument({played.data(), played.size()}, &document, &error)) << error;
  EXPECT_EQ(document.kind, Document::Kind::kPlayedRecords);
  ASSERT_EQ(document.pages.size(), 3u);
  const Window bitmaps(document, 0, 90, 90, 360, 250);
  const Window shapes(document, 1, 50, 50, 600, 300);
  const Window again(document, 2, 90, 90, 360, 250);
  ExpectPixels(bitmaps, {{100, 100, kRed}, {439, 129, kRed}, {100, 329, kBlue}});
  ExpectPixels(shapes, {{120, 200, kRed}, {200, 200, kWhite}, {500, 200, kRed}});
  ExpectPixels(again, {{100, 100, kRed}, {439, 129, kRed}, {100, 329, kBlue}});
}

TEST_F(Pixels, BrokenInputIsRefusedWithItsOffset) {
  const std::vector<journal::Record> records = Records(*bytes_);
  const std::vector<uint8_t> docinfo = FirstOfType(records, journal::IMFR_DOCINFO);
  const std::vector<uint8_t> page = PageBytes(records, 0);
  const std::vector<uint8_t> endpage = FirstOfType(records, journal::IMFR_ENDPAGE);
  auto join = [](std::initializer_list<const std::vector<uint8_t>*> parts) {
    std::vector<uint8_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
  };
  std::vector<uint8_t> truncated_journal(bytes_->begin(), bytes_->end() - 40);
  std::vector<uint8_t> bad_record = *bytes_;
  bad_record[4 + 32 + docinfo.size() + journal::kRecSize] ^= 0x40;  // the first page record's cjRecord
  const std::vector<uint8_t> page_cut(page.begin(), page.end() - endpage.size());
  const std::vector<uint8_t> text = {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e'};

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;  // expected in the error
  };
  const Case kCases[] = {
      {"neither kind", text, "offset 0: neither a journal"},
      {"empty", {}, "offset 0: neither a journal"},
      {"journal without its end", truncated_journal, "offset "},
      {"journal with a broken record", bad_record,
       "offset " + std::to_string(4 + 32 + docinfo.size()) + ":"},
      {"played page inside a page", join({&docinfo, &page_cut, &page}),
       "offset " + std::to_string(docinfo.size() + page_cut.size()) + ": a page starts inside a page"},
      {"played page end without a start", join({&docinfo, &endpage}),
       "offset " + std::to_string(docinfo.size()) + ": a page ends that never started"},
      {"played records ending inside a page", join({&docinfo, &page_cut}),
       "offset " + std::to_string(docinfo.size() + page_cut.size()) + ": the records end inside a page"},
      {"played record cut short", std::vector<uint8_t>(docinfo.begin(), docinfo.end() - 1),
       "offset 0: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Document document;
    std::string error;
    EXPECT_FALSE(imfrender::ReadDocument({c.bytes.data(), c.bytes.size()}, &document, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
