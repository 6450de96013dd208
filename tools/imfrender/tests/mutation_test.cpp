// Journals with damaged bytes: imfrender must refuse them with a message or
// draw them, never crash, and never leave cairo in an error state (which
// would silently blank the rest of the document). The journal is the one
// the driver recorded for the pixel tests; the damage is pseudo-random with
// a fixed seed, so every run tries the same inputs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "document.h"
#include "journal_format.h"
#include "page_geometry.h"
#include "render.h"

namespace {

TEST(DamagedJournals, AreRefusedOrDrawnNeverCrash) {
  const std::string path = std::string(IMFRENDER_TEST_JOURNALS) + "/pixels.imf";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no journal at " << path
                  << ": the win64 tree records it (ctest --preset win64 -R ddiplay.render)";
  const std::vector<uint8_t> journal{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
  ASSERT_GT(journal.size(), 1000u);

  std::mt19937 random(20261215);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
  int refused = 0, drawn = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bytes = journal;
    // A few bytes past the signature: random values, flipped top bits, or
    // words set to boundary values.
    const int edits = 1 << (random() % 5);
    for (int e = 0; e < edits; ++e) {
      const size_t at = journal::kSignatureSize + random() % (bytes.size() - 8);
      switch (random() % 3) {
        case 0: bytes[at] = static_cast<uint8_t>(random()); break;
        case 1: bytes[at] ^= 0x80; break;
        default: {
          static const uint8_t kFills[] = {0x00, 0xFF, 0x7F, 0x80};
          std::fill_n(bytes.begin() + at, 4, kFills[random() % 4]);
        }
      }
    }
    imfrender::Document document;
    std::string error;
    if (!imfrender::ReadDocument({bytes.data(), bytes.size()}, &document, &error)) {
      ASSERT_EQ(error.rfind("offset ", 0), 0u) << "round " << round << ": " << error;
      ++refused;
      continue;
    }
    ++drawn;
    for (const imfrender::Page& page : document.pages) {
      cairo_t* cr = cairo_create(surface);
      const imfrender::PageGeometry geometry =
          imfrender::GeometryFromDevmode(page.devmode.data, page.devmode.size);
      // A page's worth at 1/80 of its size: every record is still drawn.
      const bool ok = imfrender::RenderPage(cr, document, page, geometry, 1.0 / 80, &error);
      EXPECT_TRUE(ok || error.rfind("offset ", 0) == 0) << "round " << round << ": " << error;
      EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS)
          << "round " << round << ": " << cairo_status_to_string(cairo_status(cr));
      cairo_destroy(cr);
    }
  }
  cairo_surface_destroy(surface);
  // Both ways were taken: the damage reached the renderer as well as the reader.
  EXPECT_GT(refused, 100);
  EXPECT_GT(drawn, 100);
}

}  // namespace
