// Document scripts: the drawing calls on the open page. Each fails unless
// the driver returns TRUE.
#include <memory>

#include "script_state.h"

namespace ddiplay {
namespace {

// What every drawing call takes: the mix and the clip it names, if any.
struct DrawingArgs {
  uint32_t mix = 0x0D0D;
  // Null when clip= is absent; it is passed to the engine as is.
  gdiengine::ClipObject* clip = nullptr;
};

// The clip pointer borrows from the state's clip map. It stays valid for this call, but not past a
// later clip definition that replaces the same name.
bool ReadDrawingArgs(const CommandCall& call, DrawingArgs* out) {
  if (!NumberArg(call.args, "mix", &out->mix, call.error)) return false;
  const std::string* name = Find(call.args, "clip");
  if (name == nullptr) return true;
  auto it = call.state.clips.find(*name);
  if (it == call.state.clips.end()) {
    *call.error = "no clip '" + *name + "'";
    return false;
  }
  out->clip = it->second.get();
  return true;
}

// The brush named by brush=, or null without one.
bool BrushArg(const CommandCall& call, gdiengine::BrushObject** out) {
  *out = nullptr;
  const std::string* name = Find(call.args, "brush");
  // Absence is not an error: Fill then insists on a brush, Stroke falls back to color=, and Rect
  // and Blit pass null.
  if (name == nullptr) return true;
  auto it = call.state.brushes.find(*name);
  if (it == call.state.brushes.end()) {
    *call.error = "no brush '" + *name + "'";
    return false;
  }
  *out = it->second.get();
  return true;
}

bool BitmapArg(const CommandCall& call, const char* key, gdiengine::Bitmap** out) {
  const std::string* name = Find(call.args, key);
  auto it = name != nullptr ? call.state.bitmaps.find(*name) : call.state.bitmaps.end();
  // A missing key and an unknown name give the same message, because the bitmap is always
  // required.
  if (it == call.state.bitmaps.end()) {
    *call.error = call.command + " needs " + key + "= naming a bitmap";
    return false;
  }
  *out = it->second.get();
  return true;
}

// The colour translation of xlate=, or the default for the bitmap's format.
bool TranslationArg(const CommandCall& call, gdiengine::Bitmap* b,
                    std::unique_ptr<gdiengine::XlateObject>* out) {
  using Kind = gdiengine::XlateObject::Kind;
  const uint32_t bpp = b->bits_per_pixel();
  const std::string* text = Find(call.args, "xlate");
  // Defaults by depth: bpp 0 or up to 8 gives "palette", 16 gives "565", anything else gives
  // "swap". So a 24-bit source without xlate= gets "swap".
  std::string kind = text != nullptr ? *text
                     : bpp == 0 || bpp <= 8 ? "palette"
                     : bpp == 16 ? "565"
                                 : "swap";
  // Both kinds build a table from the bitmap's palette and differ only in the flag passed.
  if (kind == "palette" || kind == "vector") {
    *out = std::make_unique<gdiengine::XlateObject>(
        gdiengine::XlateObject::Table(b->palette, kind == "palette"));
    return true;
  }
  if (kind == "trivial") {
    *out = std::make_unique<gdiengine::XlateObject>(gdiengine::XlateObject::Trivial());
    return true;
  }
  static const std::pair<const char*, Kind> kKinds[] = {{"swap", Kind::kSwap},
                                                        {"565", Kind::kBitfields565},
                                                        {"555", Kind::kBitfields555},
                                                        {"invert", Kind::kInvert}};
  // The names are distinct, so at most one entry matches; there is no break.
  for (const auto& [name, k] : kKinds) {
    if (kind == name) {
      *out = std::make_unique<gdiengine::XlateObject>(gdiengine::XlateObject::Function(k));
    }
  }
  // Detecting "no match" relies on *out arriving null, as SourceArgs' default member gives it.
  if (*out == nullptr) {
    *call.error = "unknown xlate '" + kind + "'";
    return false;
  }
  return true;
}

// The driver's answer: logged, and a failure unless TRUE.
bool Drawn(const CommandCall& call, const std::string& function, BOOL result) {
  *call.log = function + " -> " + Bool(result);
  if (!result) *call.error = call.command + " failed";
  return result != FALSE;
}

bool Fill(const CommandCall& call) {
  DrawingArgs d;
  gdiengine::PathObject path;
  gdiengine::BrushObject* brush = nullptr;
  // Any nonzero winding= selects winding mode; 0 or absent selects alternate.
  uint32_t winding = 0;
  if (!ReadDrawingArgs(call, &d) || !ShapeArg(call.args, &path, call.error) ||
      !BrushArg(call, &brush) || !NumberArg(call.args, "winding", &winding, call.error)) {
    return false;
  }
  // Unlike stroke, fill has no colour fallback.
  if (brush == nullptr) {
    *call.error = "fill needs brush=";
    return false;
  }
  return Drawn(call, "DrvFillPath",
               call.state.engine->FillPath(call.state.device, path, d.clip, brush, d.mix,
                                           winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
}

bool Stroke(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  DrawingArgs d;
  gdiengine::PathObject path;
  gdiengine::BrushObject* brush = nullptr;
  if (!ReadDrawingArgs(call, &d) || !ShapeArg(args, &path, error) || !BrushArg(call, &brush)) {
    return false;
  }
  // Owns the fallback solid brush. It is declared at function scope so that it outlives the
  // StrokePath call. With neither brush= nor color=, the colour is 0.
  std::unique_ptr<gdiengine::BrushObject> color_brush;
  if (brush == nullptr) {
    uint32_t color = 0;
    if (!ColorArg(args, "color", &color, error)) return false;
    color_brush = gdiengine::BrushObject::Solid(color);
    brush = color_brush.get();
  }
  std::vector<double> width, style, scale;
  uint32_t start_gap = 0;
  if (!NumberArg(args, "startgap", &start_gap, error)) return false;
  // Each of these three returns false when absent or malformed. Only a malformed one sets `error`,
  // so a single check after all three catches any of them.
  const bool geometric = ListArg(args, "width", 1, &width, error);
  const bool styled = ListArg(args, "style", 0, &style, error);
  const bool scaled = ListArg(args, "scale", 1, &scale, error);
  if (!error->empty()) return false;
  std::vector<FLOAT_LONG> elements(style.size());
  LINEATTRS attributes = {};
  attributes.fl = (geometric ? LA_GEOMETRIC : 0) | (start_gap ? LA_STARTGAP : 0) |
                  (styled ? LA_STYLED : 0);
  attributes.iJoin = JOIN_ROUND;
  attributes.iEndCap = ENDCAP_ROUND;
  if (geometric) {
    // The width is divided by the scale so that the scaling transform brings it back to W: width=6
    // scale=2 stores 3.0.
    attributes.elWidth.e = static_cast<FLOATL>(width[0] / (scaled ? scale[0] : 1.0));
  } else {
    // Without width=, the line is cosmetic with a width of 1.
    attributes.elWidth.l = 1;
  }
  // The union member written follows LA_GEOMETRIC: floats for geometric lines, truncated integers
  // for cosmetic ones.
  for (size_t i = 0; i < style.size(); ++i) {
    if (geometric) {
      elements[i].e = static_cast<FLOATL>(style[i]);
    } else {
      elements[i].l = static_cast<LONG>(style[i]);
    }
  }
  attributes.cstyle = static_cast<ULONG>(elements.size());
  // pstyle points into `elements`, which must stay alive until StrokePath returns.
  attributes.pstyle = elements.empty() ? nullptr : elements.data();
  gdiengine::XformObject transform;
  // Without scale=, the default-constructed transform is passed.
  if (scaled) transform = gdiengine::XformObject(scale[0], 0, 0, scale[0]);
  return Drawn(call, "DrvStrokePath",
               call.state.engine->StrokePath(call.state.device, path, d.clip, &transform, brush,
                                             &attributes, d.mix));
}

bool Rect(const CommandCall& call) {
  DrawingArgs d;
  RECTL dest;
  uint32_t rop = 0xF0F0;
  gdiengine::BrushObject* brush = nullptr;
  if (!ReadDrawingArgs(call, &d) || !RectArg(call.args, "dest", &dest, call.error) ||
      !NumberArg(call.args, "rop", &rop, call.error) || !BrushArg(call, &brush)) {
    return false;
  }
  // No source, no translation and a zero source origin; only the brush, clip and rop shape the
  // fill.
  return Drawn(call, "DrvBitBlt",
               call.state.engine->BitBlt(call.state.device, nullptr, d.clip, nullptr, dest,
                                         POINTL{0, 0}, brush, rop));
}

// What the calls with a source bitmap share: the source, where it goes and
// its colour translation.
struct SourceArgs {
  DrawingArgs d;
  gdiengine::Bitmap* source = nullptr;
  std::unique_ptr<gdiengine::XlateObject> xlate;
  RECTL dest;
};

// The order matters: TranslationArg reads s->source, which BitmapArg sets, and && stops before it
// on any earlier failure.
bool ReadSourceArgs(const CommandCall& call, SourceArgs* s) {
  return ReadDrawingArgs(call, &s->d) && BitmapArg(call, "src", &s->source) &&
         RectArg(call.args, "dest", &s->dest, call.error) &&
         TranslationArg(call, s->source, &s->xlate);
}

bool Blit(const CommandCall& call) {
  SourceArgs s;
  POINTL at = {0, 0};
  uint32_t rop = 0xCCCC;
  gdiengine::BrushObject* brush = nullptr;
  if (!ReadSourceArgs(call, &s) || !PointArg(call.args, "at", &at, call.error) ||
      !NumberArg(call.args, "rop", &rop, call.error) || !BrushArg(call, &brush)) {
    return false;
  }
  // `at` is the source origin and defaults to 0,0. rop defaults to 0xCCCC unless rop= is given.
  return Drawn(call, "DrvBitBlt",
               call.state.engine->BitBlt(call.state.device, s.source, s.d.clip, s.xlate.get(),
                                         s.dest, at, brush, rop));
}

bool CopyBits(const CommandCall& call) {
  SourceArgs s;
  POINTL at = {0, 0};
  if (!ReadSourceArgs(call, &s) || !PointArg(call.args, "at", &at, call.error)) return false;
  return Drawn(call, "DrvCopyBits",
               call.state.engine->CopyBits(call.state.device, s.source, s.d.clip, s.xlate.get(),
                                           s.dest, at));
}

bool Stretch(const CommandCall& call) {
  SourceArgs s;
  if (!ReadSourceArgs(call, &s)) return false;
  // The default source rectangle is the whole bitmap, with right and bottom exclusive.
  RECTL from = {0, 0, s.source->width(), s.source->height()};
  // The Find check comes first because RectArg treats an absent key as an error.
  if (Find(call.args, "from") != nullptr && !RectArg(call.args, "from", &from, call.error)) {
    return false;
  }
  return Drawn(call, "DrvStretchBlt",
               call.state.engine->StretchBlt(call.state.device, s.source, s.d.clip,
                                             s.xlate.get(), s.dest, from));
}

bool ReadBack(const CommandCall& call) {
  DrawingArgs d;
  gdiengine::Bitmap* destination = nullptr;
  RECTL rect;
  POINTL at = {0, 0};
  if (!ReadDrawingArgs(call, &d) || !BitmapArg(call, "dest", &destination) ||
      !RectArg(call.args, "rect", &rect, call.error) ||
      !PointArg(call.args, "at", &at, call.error)) {
    return false;
  }
  // Here dest= names the bitmap that receives the pixels, and rect= is the device area read from.
  return Drawn(call, "DrvCopyBits",
               call.state.engine->ReadBack(call.state.device, destination, rect, at));
}

bool Text(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  DrawingArgs d;
  if (!ReadDrawingArgs(call, &d)) return false;
  const std::string* font_name = Find(args, "font");
  auto font = font_name != nullptr ? call.state.fonts.find(*font_name) : call.state.fonts.end();
  const std::string* text = Find(args, "string");
  POINTL at = {0, 0};
  // Both are required; a font= naming no defined font fails the same way as a missing one.
  if (font == call.state.fonts.end() || text == nullptr) {
    *error = "text needs font= naming a font and string=";
    return false;
  }
  // positions starts at 1, so the position array is exposed unless positions=0.
  uint32_t color = 0, fixed = 0, batch = 0, positions = 1;
  std::vector<double> step;
  if (!PointArg(args, "at", &at, error) || !ColorArg(args, "color", &color, error) ||
      !NumberArg(args, "fixed", &fixed, error) || !NumberArg(args, "batch", &batch, error) ||
      !NumberArg(args, "positions", &positions, error)) {
    return false;
  }
  const bool stepped = ListArg(args, "step", 2, &step, error);
  if (!error->empty()) return false;
  const std::wstring wide = Widen(*text);
  // Each wide unit becomes one UTF-16 unit as it stands.
  const std::u16string utf16(wide.begin(), wide.end());
  gdiengine::StringObject::Options options;
  options.fixed_increment = fixed != 0;
  options.batch = batch;
  options.expose_positions = positions != 0;
  // Glyph i goes to at + i*step, computed in double and then truncated. With at=10,20 and
  // step=7.5,0, x runs 10, 17, 25.
  for (size_t i = 0; stepped && i < utf16.size(); ++i) {
    options.positions.push_back(POINTL{LONG(at.x + i * step[0]), LONG(at.y + i * step[1])});
  }
  gdiengine::StringObject string(font->second.get(), utf16, at, options);
  // Text takes only a colour, so a solid brush is made for this call.
  auto color_brush = gdiengine::BrushObject::Solid(color);
  const BOOL result =
      call.state.engine->TextOut(call.state.device, &string, d.clip, color_brush.get(), d.mix);
  // The label follows the font's glyph mode. Either way the result is TextOut's.
  return Drawn(call,
               font->second->glyph_mode == FO_PATHOBJ ? "DrvFillPath (outlines)" : "DrvTextOut",
               result);
}

// Each entry gives the command word, its handler, a flag (true for every drawing call here) and
// its help lines.
constexpr Command kDrawing[] = {
    {"fill", Fill, true,
     "  fill SHAPE brush=N [clip=N] [mix=N] [winding=1]       DrvFillPath\n"},
    {"stroke", Stroke, true,
     "  stroke SHAPE (color=C | brush=N) [width=W] [style=a,b,...] [startgap=1]\n"
     "         [scale=S] [clip=N] [mix=N]\n"
     "        DrvStrokePath; width=W makes a geometric line W pixels wide (the\n"
     "        engine fills it when the driver declines it), scale a transform.\n"},
    {"rect", Rect, true,
     "  rect dest=l,t,r,b [brush=N] [rop=N] [clip=N]        DrvBitBlt without a source\n"},
    {"blit", Blit, true,
     "  blit src=B dest=l,t,r,b [at=x,y] [rop=N] [brush=N] [xlate=X] [clip=N]\n"},
    {"copybits", CopyBits, true, "  copybits src=B dest=l,t,r,b [at=x,y] [xlate=X] [clip=N]\n"},
    {"stretch", Stretch, true,
     "  stretch src=B dest=l,t,r,b [from=l,t,r,b] [xlate=X] [clip=N]\n"
     "        DrvStretchBlt; a reversed dest (right < left) mirrors the image.\n"},
    {"readback", ReadBack, true,
     "  readback dest=B rect=l,t,r,b [at=x,y]              DrvCopyBits from the device\n"},
    {"text", Text, true,
     "  text font=N at=x,y string=TEXT [color=C] [clip=N] [mix=N] [fixed=1]\n"
     "       [batch=N] [positions=0] [step=dx,dy]\n"
     "        Text on the baseline at x,y. fixed=1 gives the fixed increment,\n"
     "        batch the STROBJ_bEnum batch size, positions=0 hides the position\n"
     "        array, step places glyph i at x + i*dx, y + i*dy.\n"},
};

}  // namespace

// Help text before the table, then the table, then the xlate= notes printed after it.
const CommandGroup kDrawingCommands = {
    "\nShapes (SHAPE): path=\"M x,y L x,y ... C x,y x,y x,y ... Z\" (several figures\n"
    "allowed), rect=l,t,r,b, ellipse=cx,cy,rx,ry, star=cx,cy,radius,points.\n\n"
    "Drawing calls on the open page (each fails unless the driver returns TRUE):\n\n",
    kDrawing,
    "\n  xlate=X: palette (the bitmap's palette as a table; default up to 8 bits\n"
    "  per pixel), vector (the same, found through XLATEOBJ_piVector), trivial,\n"
    "  swap (default for 24 and 32 bits), 565 (default for 16 bits), 555, invert.\n"};

}  // namespace ddiplay
