// Document scripts: the engine objects a script names for its drawing
// calls (bitmaps, brushes, clips and fonts).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "script_state.h"

namespace ddiplay {
namespace {

// Returns 0 for an unknown name, which DefineBitmap treats the same as a missing format=.
ULONG FormatOf(const std::string& text) {
  static const std::pair<const char*, ULONG> kFormats[] = {
      {"1", BMF_1BPP},   {"4", BMF_4BPP},   {"8", BMF_8BPP},      {"16", BMF_16BPP},
      {"24", BMF_24BPP}, {"32", BMF_32BPP}, {"rle4", BMF_4RLE}, {"rle8", BMF_8RLE}};
  for (const auto& [name, format] : kFormats) {
    if (text == name) return format;
  }
  return 0;
}

// t in [0,1) is spread over six hue sectors. Within each sector one channel ramps by f while the
// other two are held. For t=0.25: h=1.5, sector 1, up=127, down=128, giving red 128 and green 255,
// packed as 0x00FF80 with red in the low byte.
uint32_t Rainbow(double t) {
  // Hue around the colour wheel at full saturation.
  const double h = t * 6;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const uint32_t up = static_cast<uint32_t>(255 * f), down = 255 - up;
  const uint32_t rgb[6][3] = {{255, up, 0},  {down, 255, 0}, {0, 255, up},
                              {0, down, 255}, {up, 0, 255},   {255, 0, down}};
  const uint32_t* c = rgb[sector];
  return c[0] | (c[1] << 8) | (c[2] << 16);
}

// The pixel values of a generated bitmap: palette indexes for indexed
// formats, else the colour packed as the format stores it.
uint32_t PixelValue(const gdiengine::Bitmap& bitmap, const std::string& fill, uint32_t cell,
                    uint32_t color, LONG x, LONG y) {
  const uint32_t bpp = bitmap.bits_per_pixel();
  // u and v run from 0 at the first pixel to 1 at the last. A one-pixel dimension stays at 0 so it
  // avoids a division by zero.
  const double u = bitmap.width() > 1 ? double(x) / (bitmap.width() - 1) : 0;
  const double v = bitmap.height() > 1 ? double(y) / (bitmap.height() - 1) : 0;
  const double cx = x - bitmap.width() / 2.0, cy = y - bitmap.height() / 2.0;
  const double distance = std::sqrt(cx * cx + cy * cy);
  // Bit 0 is set for the right half and bit 1 for the bottom half. For x=3 in a width of 4, 6>=4
  // gives 1.
  const uint32_t quadrant = (2 * x >= bitmap.width() ? 1 : 0) + (2 * y >= bitmap.height() ? 2 : 0);
  if (bpp <= 8) {
    // A short custom palette limits the index range to its own size; without a palette it is
    // 1<<bpp.
    const uint32_t entries = bitmap.palette.empty() ? 1u << bpp
                                                    : static_cast<uint32_t>(bitmap.palette.size());
    uint32_t index = 0;
    if (fill == "gradient") {
      // Rounded to the nearest entry: across 16 pixels with 256 entries, x=15 gives u=1 and index
      // 255.
      index = static_cast<uint32_t>(u * (entries - 1) + 0.5);
    } else if (fill == "checker") {
      index = ((x / cell + y / cell) % 2) % entries;
    } else if (fill == "rings") {
      index = static_cast<uint32_t>(distance / cell) % entries;
    } else if (fill == "bars") {
      index = static_cast<uint32_t>(x / cell) % entries;
    } else if (fill == "quadrants") {
      index = quadrant % entries;
    } else {
      index = color % entries;
    }
    return index;
  }
  // A colour with red in the low byte.
  uint32_t c = color;
  if (fill == "gradient") {
    const uint32_t r = static_cast<uint32_t>(255 * u), g = static_cast<uint32_t>(255 * v);
    const uint32_t b = static_cast<uint32_t>(255 * (1 - u) * (1 - v / 2));
    c = r | (g << 8) | (b << 16);
  } else if (fill == "checker") {
    // Cells alternate between color= and white.
    c = (x / cell + y / cell) % 2 ? color : 0xFFFFFF;
  } else if (fill == "rings") {
    c = Rainbow(std::fmod(distance / (8.0 * cell), 1.0));
  } else if (fill == "bars") {
    c = Rainbow(std::fmod(double(x / cell) / 7.0, 1.0));
  } else if (fill == "quadrants") {
    static const uint32_t kQuadrantColors[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    c = kQuadrantColors[quadrant];
  }
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // 5-6-5 with red on top: red 255, green 128 and blue 0 give 0xF800 | 0x400 = 0xFC00.
  if (bpp == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;  // blue in the lowest byte, as a DIB stores it
}

// The position in the list is the style number 0 to 5; an unknown name yields HS_DDI_MAX, which
// DefineBrush refuses.
ULONG HatchStyle(const std::string& name) {
  static const char* const kNames[] = {"horizontal", "vertical", "fdiagonal",
                                       "bdiagonal",  "cross",    "diagcross"};
  for (ULONG i = 0; i < 6; ++i) {
    if (name == kNames[i]) return i;
  }
  return HS_DDI_MAX;
}

// The object's name: every definition needs one.
bool NameArg(const CommandCall& call, std::string* name) {
  const std::string* text = Find(call.args, "name");
  // An empty name= is refused as well as a missing one.
  if (text == nullptr || text->empty()) {
    *call.error = call.command + " needs name=";
    return false;
  }
  *name = *text;
  return true;
}

bool DefineBitmap(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  ScriptState& s = call.state;
  std::string name;
  if (!NameArg(call, &name)) return false;
  const std::string* format_text = Find(args, "format");
  const ULONG format = format_text != nullptr ? FormatOf(*format_text) : 0;
  uint32_t width = 0, height = 0, bottom_up = 0, cell = 8, color = 0;
  if (format == 0) {
    *error = "bitmap needs format=1|4|8|16|24|32|rle4|rle8";
    return false;
  }
  if (!NumberArg(args, "width", &width, error) || !NumberArg(args, "height", &height, error) ||
      !NumberArg(args, "bottomup", &bottom_up, error) || !NumberArg(args, "cell", &cell, error) ||
      !ColorArg(args, "color", &color, error)) {
    return false;
  }
  // width and height default to 0, so both must be given. cell=0 is refused because it divides the
  // coordinates.
  if (width == 0 || height == 0 || width > 20000 || height > 20000 || cell == 0) {
    *error = "bitmap sizes out of range";
    return false;
  }
  // The last constructor argument is the inverse of bottomup=, so bitmaps are made with it true
  // unless bottomup is nonzero.
  auto bitmap = std::make_unique<gdiengine::Bitmap>(format, LONG(width), LONG(height), !bottom_up);
  const uint32_t bpp = bitmap->bits_per_pixel();
  // Only formats of 1 to 8 bits get a palette. Run-length formats report 0 bits and are skipped.
  if (bpp != 0 && bpp <= 8) {
    const uint32_t entries = 1u << bpp;
    const std::string* palette = Find(args, "palette");
    if (palette == nullptr || *palette == "grey") {
      for (uint32_t i = 0; i < entries; ++i) {
        // Even steps from black to white: 16 entries step by 17, so entry 15 is 255.
        const uint32_t g = entries > 1 ? 255 * i / (entries - 1) : 0;
        bitmap->palette.push_back(g | (g << 8) | (g << 16));
      }
    } else if (*palette == "rainbow") {
      for (uint32_t i = 0; i < entries; ++i) bitmap->palette.push_back(Rainbow(double(i) / entries));
    } else {
      std::istringstream in(*palette);
      std::string item;
      while (std::getline(in, item, ',')) {
        uint32_t c;
        // More colours than the format holds fail. Fewer are accepted, and PixelValue then wraps
        // indexes to the palette's size.
        if (!ParseColor(item, &c) || bitmap->palette.size() == entries) {
          *error = "bad palette '" + *palette + "'";
          return false;
        }
        bitmap->palette.push_back(c);
      }
    }
  }
  const std::string* fill = Find(args, "fill");
  static const char* const kFills[] = {"gradient", "checker", "rings", "bars", "quadrants",
                                       "solid"};
  // fill= is validated even for run-length bitmaps, where it is then not painted.
  if (fill != nullptr &&
      std::none_of(std::begin(kFills), std::end(kFills), [&](const char* f) { return *fill == f; })) {
    *error = "bitmap fill is gradient, checker, rings, bars, quadrants or solid";
    return false;
  }
  // Without fill=, the bitmap keeps whatever its constructor gave it.
  if (bpp != 0 && fill != nullptr) {
    for (LONG y = 0; y < bitmap->height(); ++y) {
      for (LONG x = 0; x < bitmap->width(); ++x) {
        bitmap->SetPixel(x, y, PixelValue(*bitmap, *fill, cell, color, x, y));
      }
    }
  } else if (bpp == 0) {
    // Run-length bitmaps hold opaque bytes.
    for (LONG y = 0; y < bitmap->height(); ++y) bitmap->Row(y)[0] = 1;
  }
  // A repeated name replaces the earlier bitmap in the map.
  s.bitmaps[name] = std::move(bitmap);
  return true;
}

bool DefineBrush(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  ScriptState& s = call.state;
  std::string name;
  if (!NameArg(call, &name)) return false;
  uint32_t color = 0, background = 0xFFFFFF;
  // color= and background= are read first for hatch brushes. solid= below overrides color=.
  if (!ColorArg(args, "color", &color, error) ||
      !ColorArg(args, "background", &background, error)) {
    return false;
  }
  // When several are present, solid wins over hatch, which wins over pattern.
  if (const std::string* solid = Find(args, "solid")) {
    if (!ParseColor(*solid, &color)) {
      *error = "bad colour for solid: '" + *solid + "'";
      return false;
    }
    s.brushes[name] = gdiengine::BrushObject::Solid(color);
    return true;
  }
  if (const std::string* hatch = Find(args, "hatch")) {
    const ULONG style = HatchStyle(*hatch);
    if (style >= HS_DDI_MAX) {
      *error = "unknown hatch style '" + *hatch + "'";
      return false;
    }
    s.brushes[name] = gdiengine::BrushObject::Hatch(style, color, background);
    return true;
  }
  if (const std::string* pattern = Find(args, "pattern")) {
    auto it = s.bitmaps.find(*pattern);
    if (it == s.bitmaps.end()) {
      *error = "no bitmap '" + *pattern + "'";
      return false;
    }
    gdiengine::Bitmap* b = it->second.get();
    const uint32_t bpp = b->bits_per_pixel();
    // The same depth defaults as TranslationArg, except that bpp 0 reaches the table branch
    // through bpp <= 8.
    const gdiengine::XlateObject translation =
        bpp <= 8   ? gdiengine::XlateObject::Table(b->palette)
        : bpp == 16 ? gdiengine::XlateObject::Function(gdiengine::XlateObject::Kind::kBitfields565)
                    : gdiengine::XlateObject::Function(gdiengine::XlateObject::Kind::kSwap);
    s.brushes[name] = gdiengine::BrushObject::Pattern(b, translation);
    return true;
  }
  *error = "brush needs solid=, hatch= or pattern=";
  return false;
}

bool DefineClip(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  ScriptState& s = call.state;
  std::string name;
  if (!NameArg(call, &name)) return false;
  // The counter supplies uniq when uniq= is absent and is advanced only then, so an explicit value
  // takes no number from it.
  uint32_t uniq = s.next_clip_uniq;
  if (!NumberArg(args, "uniq", &uniq, error)) return false;
  if (!Find(args, "uniq")) ++s.next_clip_uniq;
  // A trivial clip covers the whole page from the run's width and height and ignores uniq.
  if (Find(args, "trivial") != nullptr) {
    s.clips[name] = gdiengine::ClipObject::Trivial(
        RECTL{0, 0, LONG(s.options.width), LONG(s.options.height)});
    return true;
  }
  // With both rect= and path=, the path wins through ShapeArg. ellipse= and star= also end up as
  // complex clips.
  if (Find(args, "rect") != nullptr && Find(args, "path") == nullptr) {
    RECTL rect;
    if (!RectArg(args, "rect", &rect, error)) return false;
    s.clips[name] = gdiengine::ClipObject::Rectangle(rect, uniq);
    return true;
  }
  gdiengine::PathObject outline;
  if (!ShapeArg(args, &outline, error)) return false;
  s.clips[name] = gdiengine::ClipObject::Complex(outline, uniq);
  return true;
}

bool DefineFont(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  ScriptState& s = call.state;
  std::string name;
  if (!NameArg(call, &name)) return false;
  const std::string* file = Find(args, "file");
  std::vector<double> size;
  uint32_t index = 0;
  // size[0] is read only after ListArg has succeeded, because || stops at the first failure. Sizes
  // must lie in (0, 1000].
  if (file == nullptr || !ListArg(args, "size", 1, &size, error) ||
      !NumberArg(args, "index", &index, error) || size[0] <= 0 || size[0] > 1000) {
    // The generic message is used only when no more specific error was set, for example when file=
    // or size= is absent.
    if (error->empty()) *error = "font needs file= and size=";
    return false;
  }
  const bool absolute = !file->empty() && (file->front() == '/' || file->front() == '\\' ||
                                           (file->size() > 1 && (*file)[1] == ':'));
  const std::string path = absolute || s.font_directory.empty() ? *file
                                                               : s.font_directory + "/" + *file;
  // Faces are cached by resolved path and collection index, so several sizes of one file share a
  // single loaded face.
  const std::string key = path + "#" + std::to_string(index);
  auto face = s.faces.find(key);
  if (face == s.faces.end()) {
    std::string why;
    auto loaded = gdiengine::TrueTypeFace::Load(path, index, &why);
    if (loaded == nullptr) {
      *error = "font " + path + ": " + why;
      return false;
    }
    face = s.faces.emplace(key, std::move(loaded)).first;
  }
  // The resolution comes from the enabled device, or from the run's options before any enable.
  const LONG dpi = s.device != nullptr ? LONG(s.device->gdi_info.ulLogPixelsY) : LONG(s.options.dpi);
  s.fonts[name] = gdiengine::FontObject::FromTrueType(face->second, size[0], dpi);
  return true;
}

// Each entry gives the command word, its handler, a flag (false for every object definition here)
// and its help lines.
constexpr Command kObjects[] = {
    {"bitmap", DefineBitmap, false,
     "  bitmap name=B format=1|4|8|16|24|32|rle4|rle8 width=N height=N [bottomup=1]\n"
     "         [fill=gradient|checker|rings|bars|quadrants|solid] [cell=N] [color=C]\n"
     "         [palette=grey|rainbow|C,C,...]\n"
     "        An engine bitmap. 24- and 32-bit bitmaps hold blue-green-red pixels.\n"
     "        quadrants paints the top-left, top-right, bottom-left and bottom-right\n"
     "        quarters with indexes 0 to 3 (red, green, blue and yellow above 8 bits\n"
     "        per pixel), so that each corner shows where it lands.\n"},
    {"brush", DefineBrush, false,
     "  brush name=N solid=C\n"
     "  brush name=N hatch=horizontal|vertical|fdiagonal|bdiagonal|cross|diagcross\n"
     "        color=C [background=C]\n"
     "  brush name=N pattern=B    a pattern brush tiled from bitmap B\n"},
    {"clip", DefineClip, false,
     "  clip name=N rect=l,t,r,b [uniq=N]\n"
     "  clip name=N SHAPE [uniq=N]  a complex clip region\n"
     "  clip name=N trivial=1       no clipping (DC_TRIVIAL)\n"},
    {"font", DefineFont, false,
     "  font name=N file=PATH [index=N] size=POINTS\n"
     "        A TrueType face (file or collection) realized at POINTS for the\n"
     "        device's resolution; relative paths are looked up in the font\n"
     "        directory.\n"},
};

}  // namespace

// Only an intro line and the table; no text follows it.
const CommandGroup kObjectCommands = {
    "\nEngine objects, named for the drawing calls (colours #RRGGBB, or a device\n"
    "value 0x00BBGGRR; coordinates in device pixels, fractions allowed in\n"
    "shapes; rectangles l,t,r,b with right and bottom exclusive):\n\n",
    kObjects, ""};

}  // namespace ddiplay
