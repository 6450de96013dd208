/*
 * Parses a TrueType font, or one face of a TrueType collection, from bytes held in memory, and
 * serves glyph indexes, advances and outlines from them. Load reads a whole file and passes it to
 * FromBytes, which runs Parse once. Parse finds the tables, checks the ones it needs, fills in the
 * metrics and names, and picks a Unicode character map; the table locations it saves are what the
 * later calls read from. Every read goes through U16 or U32, which give 0 wherever Has rejects the
 * range. Outline walks loca and glyf, follows composite glyphs down to depth 8, and turns
 * quadratic curves into line points.
 */
#include "truetype.h"

#include <cstdio>
#include <functional>

namespace gdiengine {

// Big-endian read. A read past the end comes back as 0, just like a real zero in the font, so
// callers bound their loops by checked lengths rather than by what they read.
uint16_t TrueTypeFace::U16(uint32_t at) const {
  return Has(at, 2) ? static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]) : 0;
}

uint32_t TrueTypeFace::U32(uint32_t at) const {
  return Has(at, 4) ? uint32_t{U16(at)} << 16 | U16(at + 2) : 0;
}

// The file is read in 64 KiB chunks until fread returns 0. An empty file reaches Parse as zero
// bytes and is refused there as not a TrueType font.
std::shared_ptr<TrueTypeFace> TrueTypeFace::Load(const std::string& path, uint32_t index,
                                                 std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return FromBytes(std::move(bytes), index, error);
}

// Returns null with `error` set when Parse refuses the bytes; otherwise the face owns them.
std::shared_ptr<TrueTypeFace> TrueTypeFace::FromBytes(std::vector<uint8_t> bytes, uint32_t index,
                                                      std::string* error) {
  auto face = std::make_shared<TrueTypeFace>();
  face->bytes_ = std::move(bytes);
  if (!face->Parse(index, error)) return nullptr;
  return face;
}

// Scans the 16-byte table records that follow the 12-byte header at `directory`. It returns an
// empty Table when the tag is absent, the records run out, or the table's range runs past the
// bytes. Parse's length checks then treat that table as missing.
TrueTypeFace::Table TrueTypeFace::Find(uint32_t directory, const char* tag) const {
  const uint32_t tables = U16(directory + 4);
  for (uint32_t i = 0; i < tables; ++i) {
    const uint32_t record = directory + 12 + 16 * i;
    if (!Has(record, 16)) break;
    if (bytes_[record] == uint8_t(tag[0]) && bytes_[record + 1] == uint8_t(tag[1]) &&
        bytes_[record + 2] == uint8_t(tag[2]) && bytes_[record + 3] == uint8_t(tag[3])) {
      Table t{U32(record + 8), U32(record + 12)};
      if (!Has(t.offset, t.length)) return Table{};
      return t;
    }
  }
  return Table{};
}

bool TrueTypeFace::Parse(uint32_t index, std::string* error) {
  uint32_t directory = 0;
  // In a collection, the face count is at 8 and the directory offsets start at 12. With a count of
  // 2, index 1 reads its directory offset from the word at 16, and index 2 is refused.
  if (Has(0, 12) && U32(0) == 0x74746366) {  // "ttcf"
    if (index >= U32(8)) {
      *error = "the collection has no face " + std::to_string(index);
      return false;
    }
    directory = U32(12 + 4 * index);
  } else if (index != 0) {
    *error = "a single font has only face 0";
    return false;
  }
  // This is read before the Has check. A font shorter than 12 bytes reads 0 here and is refused
  // all the same.
  const uint32_t version = U32(directory);
  if (!Has(directory, 12) || (version != 0x00010000 && version != 0x74727565)) {
    *error = "not a TrueType font";
    return false;
  }
  const Table head = Find(directory, "head"), hhea = Find(directory, "hhea"),
              maxp = Find(directory, "maxp"), os2 = Find(directory, "OS/2"),
              name = Find(directory, "name"), post = Find(directory, "post");
  glyf_ = Find(directory, "glyf");
  loca_ = Find(directory, "loca");
  hmtx_ = Find(directory, "hmtx");
  cmap_ = Find(directory, "cmap");
  // These minimum lengths cover the fixed offsets read below: head up to 50, hhea up to 34, maxp
  // up to 4.
  if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || glyf_.length == 0 ||
      loca_.length == 0 || hmtx_.length == 0 || cmap_.length < 4) {
    *error = "a table the font needs is missing or short";
    return false;
  }
  units_per_em = U16(head.offset + 18);
  if (units_per_em == 0) units_per_em = 1000;
  long_loca_ = S16(head.offset + 50) != 0;
  glyph_count_ = U16(maxp.offset + 4);
  metric_count_ = U16(hhea.offset + 34);
  // hmtx needs 4 bytes per long metric. Advance depends on at least one metric existing for its
  // `metric_count_ - 1`.
  if (metric_count_ == 0 || hmtx_.length < 4 * metric_count_) {
    *error = "bad horizontal metrics";
    return false;
  }
  ascender = S16(hhea.offset + 4);
  descender = -S16(hhea.offset + 6);
  max_advance = U16(hhea.offset + 10);
  // With 78 bytes of OS/2, its ascender and descender replace hhea's. hhea's descender is negated,
  // so -200 becomes 200, while OS/2's is taken as stored.
  if (os2.length >= 78) {
    average_width = S16(os2.offset + 2);
    weight = U16(os2.offset + 4);
    selection = U16(os2.offset + 62);
    first_char = U16(os2.offset + 64);
    last_char = U16(os2.offset + 66);
    ascender = U16(os2.offset + 74);
    descender = U16(os2.offset + 76);
    // A font with CJK code page support gets the GB2312 character set.
    if (os2.length >= 86 && (U32(os2.offset + 78) & (1u << 18))) char_set = 134;
  }
  if (post.length >= 16) fixed_pitch = U32(post.offset + 12) != 0;

  // The character map: Unicode full repertoire (format 12) when there is
  // one, else the Basic Multilingual Plane (format 4).
  const uint32_t subtables = U16(cmap_.offset + 2);
  // Each encoding record is 8 bytes, and its subtable offset is relative to the start of cmap. A
  // format 12 subtable always takes over, and a format 4 one only while no format 12 has been
  // picked. So the last format 12 wins, or failing that the last format 4.
  for (uint32_t i = 0; i < subtables; ++i) {
    const uint32_t record = cmap_.offset + 4 + 8 * i;
    const uint16_t platform = U16(record), encoding = U16(record + 2);
    const uint32_t at = cmap_.offset + U32(record + 4);
    const uint16_t format = U16(at);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || !Has(at, 8)) continue;
    if (format == 12 || (format == 4 && cmap_format_ != 12)) {
      cmap_format_ = format;
      cmap_offset_ = at;
    }
  }
  // Only formats 4 and 12 are kept, so a font whose Unicode maps are all in other formats is
  // refused.
  if (cmap_format_ == 0) {
    *error = "no Unicode character map";
    return false;
  }

  // Family (1) and full (4) names from the Windows Unicode records, in US
  // English when the font has them.
  if (name.length >= 6) {
    // The count is at 2 and the string storage offset at 4; 12-byte records start at 6. Only
    // platform 3, encoding 1 records are read.
    const uint32_t count = U16(name.offset + 2), strings = name.offset + U16(name.offset + 4);
    bool english[2] = {false, false};
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t record = name.offset + 6 + 12 * i;
      if (!Has(record, 12) || U16(record) != 3 || U16(record + 2) != 1) continue;
      const uint16_t language = U16(record + 4), id = U16(record + 6);
      const uint16_t length = U16(record + 8), offset = U16(record + 10);
      if ((id != 1 && id != 4) || !Has(strings + offset, length)) continue;
      const int which = id == 1 ? 0 : 1;
      std::u16string& target = which == 0 ? family : face;
      // The first usable record fills the name. A later one replaces it only if it is US English,
      // and after that the name is locked. For example, a French family followed by an English one
      // ends as the English name.
      if (english[which] || (!target.empty() && language != 0x0409)) continue;
      english[which] = language == 0x0409;
      target.clear();
      // Big-endian UTF-16 units; an odd trailing byte is dropped.
      for (uint32_t k = 0; k + 1 < length; k += 2) target += char16_t(U16(strings + offset + k));
    }
  }
  if (face.empty()) face = family;
  // Mixes every 4099th byte and then the total size. Setting the low bit keeps file_id nonzero.
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < bytes_.size(); i += 4099) hash = (hash ^ bytes_[i]) * 16777619u;
  file_id = (hash ^ static_cast<uint32_t>(bytes_.size())) | 1;
  return true;
}

uint32_t TrueTypeFace::GlyphIndex(uint32_t code) const {
  const uint32_t at = cmap_offset_;
  // A binary search over groups of 12 bytes: start code, end code, first glyph. A group
  // 0x4E00–0x4E10 starting at glyph 300 maps 0x4E05 to 305.
  if (cmap_format_ == 12) {
    const uint32_t groups = U32(at + 12);
    uint32_t low = 0, high = groups;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const uint32_t group = at + 16 + 12 * middle;
      if (!Has(group, 12)) return 0;
      const uint32_t start = U32(group), end = U32(group + 4);
      if (code < start) {
        high = middle;
      } else if (code > end) {
        low = middle + 1;
      } else {
        return U32(group + 8) + (code - start);
      }
    }
    return 0;
  }
  if (code > 0xFFFF) return 0;
  // The format 4 arrays, in order: end codes at offset 14, a pad word, start codes, deltas, range
  // offsets. The first segment whose end is at or above the code decides the result. In TinyFont,
  // 'A' (0x41) hits segment 0 with a delta of 0xFFC0, and (0x41 + 0xFFC0) & 0xFFFF = 1.
  const uint32_t segments = U16(at + 6) / 2;
  const uint32_t ends = at + 14, starts = ends + 2 * segments + 2;
  const uint32_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
  for (uint32_t i = 0; i < segments; ++i) {
    if (code > U16(ends + 2 * i)) continue;
    const uint16_t start = U16(starts + 2 * i);
    if (code < start) return 0;
    const uint16_t delta = U16(deltas + 2 * i), range = U16(ranges + 2 * i);
    if (range == 0) return (code + delta) & 0xFFFF;
    // A nonzero range offset counts from that segment's own range-offset slot into the glyph
    // array.
    const uint32_t glyph_at = ranges + 2 * i + range + 2 * (code - start);
    const uint16_t glyph = U16(glyph_at);
    return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
  }
  return 0;
}

uint32_t TrueTypeFace::Advance(uint32_t glyph) const {
  // Glyphs past the long metrics share the last advance.
  const uint32_t i = glyph < metric_count_ ? glyph : metric_count_ - 1;
  return U16(hmtx_.offset + 4 * i);
}

// Short loca stores offsets halved: entries 10 and 25 give bytes 20 to 50, a length of 30. An
// empty glyph succeeds with length 0, and AppendOutline then skips it for being under 10 bytes.
bool TrueTypeFace::GlyphRange(uint32_t glyph, uint32_t* offset, uint32_t* length) const {
  if (glyph >= glyph_count_) return false;
  uint32_t begin, end;
  if (long_loca_) {
    if (loca_.length < 4 * (glyph + 2)) return false;
    begin = U32(loca_.offset + 4 * glyph);
    end = U32(loca_.offset + 4 * glyph + 4);
  } else {
    if (loca_.length < 2 * (glyph + 2)) return false;
    begin = 2u * U16(loca_.offset + 2 * glyph);
    end = 2u * U16(loca_.offset + 2 * glyph + 2);
  }
  if (end < begin || end > glyf_.length) return false;
  *offset = glyf_.offset + begin;
  *length = end - begin;
  return true;
}

std::vector<TrueTypeFace::Contour> TrueTypeFace::Outline(uint32_t glyph) const {
  std::vector<Contour> contours;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  AppendOutline(glyph, identity, 0, &contours);
  return contours;
}

// `m` is an affine map with x' = m[0]x + m[2]y + m[4] and y' = m[1]x + m[3]y + m[5]. `depth` stops
// composite recursion past 8.
void TrueTypeFace::AppendOutline(uint32_t glyph, const double m[6], int depth,
                                 std::vector<Contour>* out) const {
  uint32_t at, length;
  if (depth > 8 || !GlyphRange(glyph, &at, &length) || length < 10) return;
  const uint32_t end = at + length;
  const int16_t contours = S16(at);
  auto place = [&](double x, double y) {
    return Point{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  };
  if (contours < 0) {
    // A composite: components placed by offsets and scaled.
    uint32_t p = at + 10;
    for (;;) {
      if (p + 4 > end) return;
      const uint16_t flags = U16(p), component = U16(p + 2);
      p += 4;
      double dx = 0, dy = 0;
      if (flags & 1) {
        dx = S16(p);
        dy = S16(p + 2);
        p += 4;
      } else {
        dx = static_cast<int8_t>(bytes_[p]);
        dy = static_cast<int8_t>(bytes_[p + 1]);
        p += 2;
      }
      if (!(flags & 2)) dx = dy = 0;  // point matching is not supported
      double a = 1, b = 0, c = 0, d = 1;
      if (flags & 8) {
        a = d = S16(p) / 16384.0;
        p += 2;
      } else if (flags & 0x40) {
        a = S16(p) / 16384.0;
        d = S16(p + 2) / 16384.0;
        p += 4;
      } else if (flags & 0x80) {
        a = S16(p) / 16384.0;
        b = S16(p + 2) / 16384.0;
        c = S16(p + 4) / 16384.0;
        d = S16(p + 6) / 16384.0;
        p += 8;
      }
      // The component's matrix and offset are composed with `m`, so the offset is also scaled by
      // the outer transform.
      const double inner[6] = {m[0] * a + m[2] * b, m[1] * a + m[3] * b,
                               m[0] * c + m[2] * d, m[1] * c + m[3] * d,
                               m[0] * dx + m[2] * dy + m[4], m[1] * dx + m[3] * dy + m[5]};
      AppendOutline(component, inner, depth + 1, out);
      if (!(flags & 0x20)) return;
    }
  }
  // A simple glyph: contour ends, instructions, flags, x and y.
  const uint32_t count = static_cast<uint32_t>(contours);
  uint32_t p = at + 10;
  if (!Has(p, 2 * count + 2) || p + 2 * count + 2 > end) return;
  std::vector<uint32_t> ends(count);
  for (uint32_t i = 0; i < count; ++i) ends[i] = U16(p + 2 * i);
  // The point count is the last contour's end index plus one. The loop below also checks each end
  // against this count.
  const uint32_t points = count == 0 ? 0 : ends.back() + 1;
  p += 2 * count;
  // Skips the instruction bytes after their length word.
  p += 2 + U16(p);
  std::vector<uint8_t> flags;
  flags.reserve(points);
  while (flags.size() < points) {
    if (p >= end) return;
    const uint8_t f = bytes_[p++];
    flags.push_back(f);
    // Bit 8 repeats the flag by the next byte's count, capped at the point count.
    if (f & 8) {
      if (p >= end) return;
      for (uint32_t r = bytes_[p++]; r > 0 && flags.size() < points; --r) flags.push_back(f);
    }
  }
  std::vector<double> xs(points), ys(points);
  // With the short bit set, one byte is the magnitude and same_bit gives its sign. With the short
  // bit clear, same_bit means "no change", and otherwise a signed 16-bit delta follows. In
  // TinyFont, x deltas 50, 500, 0, -500 become 50, 550, 550, 50.
  auto read = [&](std::vector<double>& v, uint8_t short_bit, uint8_t same_bit) {
    int32_t value = 0;
    for (uint32_t i = 0; i < points; ++i) {
      const uint8_t f = flags[i];
      if (f & short_bit) {
        if (p >= end) return false;
        const int32_t d = bytes_[p++];
        value += (f & same_bit) ? d : -d;
      } else if (!(f & same_bit)) {
        if (p + 2 > end) return false;
        value += S16(p);
        p += 2;
      }
      v[i] = value;
    }
    return true;
  };
  if (!read(xs, 2, 16) || !read(ys, 4, 32)) return;

  uint32_t first = 0;
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t last = ends[c];
    if (last < first || last >= points) return;
    const uint32_t n = last - first + 1;
    auto on = [&](uint32_t i) { return (flags[first + i % n] & 1) != 0; };
    auto pt = [&](uint32_t i) { return Point{xs[first + i % n], ys[first + i % n]}; };
    auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // Start on an on-curve point (or the middle of two off-curve ones).
    uint32_t s = 0;
    while (s < n && !on(s)) ++s;
    // In a contour with no on-curve point, the start is midway between its first two points. With
    // a single point, pt(1) wraps to pt(0).
    Point start = s < n ? pt(s) : mid(pt(0), pt(1));
    if (s == n) s = 0;
    Contour contour;
    contour.push_back(place(start.x, start.y));
    Point current = start;
    // Indexes wrap modulo n, so after n steps the contour ends back at its start. For an off-curve
    // point, the curve's end is the next point if that one is on-curve, otherwise the midway
    // point. The curve is cut into 6 line points, and a real on-curve end is skipped as already
    // emitted.
    for (uint32_t k = 1; k <= n; ++k) {
      const uint32_t i = s + k;
      if (on(i)) {
        current = pt(i);
        contour.push_back(place(current.x, current.y));
        continue;
      }
      const Point control = pt(i);
      const Point next = on(i + 1) ? pt(i + 1) : mid(control, pt(i + 1));
      constexpr int kSteps = 6;
      for (int t = 1; t <= kSteps; ++t) {
        const double u = double(t) / kSteps, v = 1 - u;
        const double x = v * v * current.x + 2 * v * u * control.x + u * u * next.x;
        const double y = v * v * current.y + 2 * v * u * control.y + u * u * next.y;
        contour.push_back(place(x, y));
      }
      current = next;
      if (on(i + 1)) ++k;
    }
    // Contours that give fewer than 3 points are dropped.
    if (contour.size() >= 3) out->push_back(std::move(contour));
    first = last + 1;
  }
}

}  // namespace gdiengine
