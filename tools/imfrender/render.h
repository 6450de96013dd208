// Draws the records of one journal page with cairo.
//
// Coordinates are device pixels; the caller sets cairo's transformation to
// map them onto its surface. Clips form a stack: a clip operation pushes the
// intersection of its geometry with the clip in force, IMFR_ENDCLIP pops the
// latest one.
#pragma once

#include <cairo.h>

#include <map>
#include <string>

#include "document.h"
#include "journal_decoders.h"
#include "page_geometry.h"

namespace imfrender {

class PageRenderer {
 public:
  PageRenderer(cairo_t* cr, const Document& document) : cr_(cr), document_(document) {}
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // Draws one record; records that paint nothing are accepted as they are.
  // False with a message naming the record's offset when it cannot be drawn.
  bool Draw(const journal::Record& record, std::string* error);

 private:
  bool DrawOperation(const journal::DrawRecord& draw, const journal::Record& record,
                     std::string* error);
  void AddPolygonPath(const journal::DrawRecord& draw);
  void PushClip(const journal::DrawRecord& draw);
  // Sets colour and operator for the mix of `draw`; false when it paints nothing.
  bool SetMix(const journal::DrawRecord& draw);
  // Replaces the source by the pattern brush of `draw` when it has one.
  void SetBrush(const journal::DrawRecord& draw);
  bool DrawBitmap(const journal::DrawRecord& draw, const journal::Record& record,
                  std::string* error);
  // A glyph's 1-bit rows as an alpha mask, made at its first use on the
  // page; null when its bits do not fit its size.
  cairo_surface_t* GlyphMask(const journal::GlyphRecord& glyph);
  // Paints glyph `id` with its origin at the pen position (x, y).
  void DrawGlyph(uint32_t id, double x, double y);
  bool DrawGlyphRun(const journal::DrawRecord& draw, std::string* error);

  cairo_t* cr_;
  const Document& document_;
  int clip_depth_ = 0;
  std::map<uint32_t, cairo_surface_t*> glyph_masks_;
};

// Draws a whole page onto `cr` on white paper: the device pixels of
// `geometry` scaled by `scale` (on top of cr's own transformation), clipped
// to the page. False with the message of the first record that cannot be
// drawn.
bool RenderPage(cairo_t* cr, const Document& document, const Page& page,
                const PageGeometry& geometry, double scale, std::string* error);

}  // namespace imfrender
