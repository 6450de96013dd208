/*
 * Prints a journal record by record, after CheckJournal has checked its structure and, only when
 * that succeeds, CheckDrawing has checked its drawing records. Each record gets a one-line header
 * from DumpRecord, then detail by type: tagged blocks element by element, draw records with their
 * points, glyph runs and bitmap bands, and font, glyph and brush records. With a band directory,
 * each bitmap band is also expanded and written through WriteBmp. The result is false after a
 * structural or drawing fault (reported on err once the records before it are shown) or when a
 * band image could not be written.
 */
#include "journal_dump.h"

#include <cinttypes>

#include "byteorder.h"
#include "devmode_layout.h"
#include "journal_check.h"
#include "tagblock.h"

namespace imfdump {

using namespace journal;

namespace {

// Caps for long data; each printer appends " ..." when it stops at its cap.
constexpr uint32_t kShownBytes = 16;   // bytes of a long array shown before "..."
constexpr uint32_t kShownValues = 32;  // values of a 4-byte array
constexpr uint32_t kShownPoints = 16;

constexpr uint32_t kShownRunEntries = 12;

// Encodes one code point as one to four UTF-8 bytes, chosen by range. For example, 0x8A34 is at
// least 0x800 and below 0x10000, so it becomes the three bytes E8 A8 B4. Callers pass only values
// up to 0x10FFFF, as Utf16ToUtf8 produces.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A text in quotes, with control characters and quotes escaped so that
// every element stays on its line.
std::string Quoted(const uint8_t* bytes, uint32_t units) {
  // Escaping works on the UTF-8 bytes. Bytes of multibyte characters are 0x80 or above and pass
  // through unchanged; only bytes below 0x20 and the double quote become \xNN.
  std::string out = "\"";
  for (char c : Utf16ToUtf8(bytes, units)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A colour that fits in 24 bits is printed with six hex digits, and anything larger with eight:
// 0xFF gives "0x0000FF", and 0x01000000 stays "0x01000000".
std::string Color(uint32_t color) {
  if (color == NO_COLOR) return "NO_COLOR";
  char text[16];
  std::snprintf(text, sizeof text, color <= 0xFFFFFF ? "0x%06" PRIX32 : "0x%08" PRIX32, color);
  return text;
}

// Prints at most kShownBytes bytes, each with a leading space, and marks the cut with " ...".
void PrintHex(std::FILE* out, const uint8_t* bytes, uint32_t size) {
  const uint32_t shown = size < kShownBytes ? size : kShownBytes;
  for (uint32_t i = 0; i < shown; ++i) std::fprintf(out, " %02X", bytes[i]);
  if (shown < size) std::fprintf(out, " ...");
}

// A copy shorter than kDevmodeMinSize gets only its size. Otherwise the device name, the two size
// fields and the page settings selected by dmFields are printed.
void PrintDevmode(std::FILE* out, const uint8_t* bytes, uint32_t size) {
  std::fprintf(out, "devmode, %" PRIu32 " bytes", size);
  if (size < kDevmodeMinSize) return;
  uint32_t units = 0;
  const uint8_t* name = bytes + devmode_layout::kDeviceName;
  while (units < devmode_layout::kDeviceNameUnits && bytes::Load16(name + 2 * units) != 0) ++units;
  std::fprintf(out, ": dmDeviceName %s dmSize %u dmDriverExtra %u", Quoted(name, units).c_str(),
               bytes::Load16(bytes + devmode_layout::kSize),
               bytes::Load16(bytes + devmode_layout::kDriverExtra));
  // The page settings dmFields says are set, as far as the copy holds them.
  namespace layout = devmode_layout;
  static constexpr struct {
    uint32_t field;
    uint32_t offset;
    const char* name;
  } kShown[] = {
      {layout::kFieldOrientation, layout::kOrientation, "dmOrientation"},
      {layout::kFieldCopies, layout::kCopies, "dmCopies"},
      {layout::kFieldPrintQuality, layout::kPrintQuality, "dmPrintQuality"},
      {layout::kFieldColor, layout::kColor, "dmColor"},
      {layout::kFieldYResolution, layout::kYResolution, "dmYResolution"},
  };
  const uint32_t fields = bytes::Load32(bytes + layout::kFields);
  for (const auto& shown : kShown) {
    // A setting is printed only if its dmFields bit is set and its two bytes lie inside the copy,
    // since a shortened copy may stop before it.
    if ((fields & shown.field) != 0 && shown.offset + 2 <= size) {
      // The fields are signed shorts, so they are printed through int16_t.
      std::fprintf(out, " %s %d", shown.name, static_cast<int16_t>(bytes::Load16(bytes + shown.offset)));
    }
  }
}

// Tag 3 holds a devmode copy in every block kind that carries one.
bool IsDevmodeElement(uint32_t kind, const YTagElement& element) {
  // The unit-2 UINT check keeps other tag-3 elements from being read as a devmode.
  return element.tag == 3 && element.type == YTAG_UINT && element.unit == 2 &&
         (kind == BLOCK_DOCINFO || kind == BLOCK_PAGETRAILER || kind == BLOCK_DEVMODE);
}

// Kinds not in the list print as the plain word "block"; the caller prints the number beside it.
const char* BlockName(uint32_t kind) {
  switch (kind) {
    case BLOCK_DOCINFO:
      return "BLOCK_DOCINFO";
    case BLOCK_DOCTRAILER:
      return "BLOCK_DOCTRAILER";
    case BLOCK_PAGETRAILER:
      return "BLOCK_PAGETRAILER";
    case BLOCK_DEVMODE:
      return "BLOCK_DEVMODE";
    default:
      return "block";
  }
}

// The format is chosen in this order: UTF-16 text, devmode copy, a single value of one to four
// bytes, an array of 4-byte values, and raw bytes in hex as the fallback.
void PrintElementValue(std::FILE* out, uint32_t kind, const YTagElement& element) {
  const uint8_t* data = element.data;
  const uint32_t length = element.length;
  if (element.type == YTAG_TEXT && element.unit == 2 && length % 2 == 0) {
    uint32_t units = length / 2;
    // Only one terminating zero unit is dropped; any zeros before it are printed escaped.
    if (units > 0 && bytes::Load16(data + 2 * (units - 1)) == 0) --units;
    std::fprintf(out, "%s", Quoted(data, units).c_str());
  } else if (IsDevmodeElement(kind, element)) {
    PrintDevmode(out, data, length);
  } else if (length == element.unit && length <= 4) {
    const uint32_t value = bytes::LoadUnsigned(data, length);
    if (element.type == YTAG_INT) {
      // Sign-extends a short value by shifting its top bit to bit 31 and back. For length 2 and
      // value 0xFFFE, the shift is 16, and 0xFFFE0000 >> 16 gives −2.
      const uint32_t shift = 32 - 8 * length;
      std::fprintf(out, "%" PRId32, static_cast<int32_t>(value << shift) >> shift);
    } else {
      std::fprintf(out, "%" PRIu32, value);
    }
  } else if (element.unit == 4 && length % 4 == 0) {
    const uint32_t count = length / 4;
    std::fprintf(out, "%" PRIu32 " values:", count);
    for (uint32_t i = 0; i < count && i < kShownValues; ++i) {
      std::fprintf(out, " %" PRIu32, bytes::Load32(data + 4 * i));
    }
    if (count > kShownValues) std::fprintf(out, " ...");
  } else {
    std::fprintf(out, "%" PRIu32 " bytes:", length);
    PrintHex(out, data, length);
  }
}

// The record's tagged block, element by element. The scan has checked it.
void DumpBlock(std::FILE* out, const Record& record) {
  // The record's first parameter is the tagged block.
  const uint8_t* bytes = record.params[0];
  const uint32_t size = record.param_sizes[0];
  const uint32_t kind = ytag::FindUINT(bytes, size, 0, 0);
  std::fprintf(out, "          %s (kind %" PRIu32 "), %" PRIu32 " bytes\n", BlockName(kind), kind,
               size);
  YTagElement element;
  for (uint32_t at = 0; at < size;) {
    // A length of 0 means no element could be parsed, and the loop stops there instead of never
    // advancing.
    const uint32_t length = ytag::ParseElement(bytes + at, size - at, &element);
    if (length == 0) break;
    std::fprintf(out, "            tag %-3" PRIu32 " %-8s unit %" PRIu32 "  ", element.tag,
                 ElementTypeName(element.type).c_str(), element.unit);
    PrintElementValue(out, kind, element);
    std::fprintf(out, "\n");
    at += length;
  }
}

// Each set flag adds ", name", so the text fits straight after the stride inside "(rows of N
// bytes…)". With no flags it is empty.
std::string BandFlags(uint32_t flags) {
  std::string text;
  const std::pair<uint32_t, const char*> names[] = {{kBandBgr, "blue-green-red"},
                                                     {kBandBottomUp, "bottom-up"},
                                                     {kBandMirrored, "mirrored"},
                                                     {kBandGreyPalette, "grey palette"}};
  for (const auto& [flag, name] : names) {
    if (flags & flag) text += std::string(", ") + name;
  }
  return text;
}

// The band's geometry, format and packing; with a band folder, its image.
bool DumpBitmapBand(std::FILE* out, std::FILE* err, const DrawRecord& draw, const Record& record,
                    const DumpOptions& options) {
  BitmapBand band;
  Error error;
  // A band that does not decode is skipped with true. The scan reports it as a fault, and only a
  // failure to write an image makes this return false.
  if (!DecodeBitmapBand(record, draw, &band, &error)) return true;  // the scan reports it
  std::fprintf(out,
               "          band: %" PRIu32 " x %" PRIu32 " pixels of %" PRIu32
               " bpp (rows of %" PRIu32 " bytes%s), palette %" PRIu32 ", rop 0x%02" PRIX32
               ", to (%" PRId32 ", %" PRId32 ") %" PRIu32 " x %" PRIu32 "\n",
               band.source_width, band.rows, band.bits_per_pixel, band.stride,
               BandFlags(band.flags).c_str(), band.palette_entries, band.rop3, band.dest_left,
               band.dest_top, band.dest_width, band.dest_height);
  std::fprintf(out, "          rows: %" PRIu32 " bytes attached, %s\n", band.data.size,
               band.compressed ? "compressed" : "uncompressed");
  if (options.band_directory.empty()) return true;
  std::vector<uint32_t> pixels;
  char name[48];
  // The file is named after the record's offset, so each band in the journal gets its own file.
  std::snprintf(name, sizeof name, "band-%" PRIu64 ".bmp", record.offset);
  const std::string path = options.band_directory + "/" + name;
  // The band is first expanded to one 32-bit pixel per position, then written. The error text is
  // added only when the expansion set one.
  if (!ExpandBitmapBand(band, &pixels, &error) ||
      !WriteBmp(path, band.source_width, band.rows, pixels)) {
    std::fprintf(err, "imfdump: cannot write %s%s%s\n", path.c_str(),
                 error.message.empty() ? "" : ": ", error.message.c_str());
    return false;
  }
  std::fprintf(out, "          image: %s\n", path.c_str());
  return true;
}

void DumpGlyphRun(std::FILE* out, const DrawRecord& draw) {
  GlyphRun run;
  if (!DecodeGlyphRun(draw, &run, nullptr)) return;
  // Each entry prints as the glyph followed by its signed advance, such as " 65+12", for at most
  // kShownRunEntries entries.
  std::fprintf(out, "          run of %" PRIu32 " glyphs, box left %" PRId32 " bottom %" PRId32 ":",
               run.used, run.left, run.bottom);
  for (uint32_t i = 0; i < run.used && i < kShownRunEntries; ++i) {
    uint32_t glyph;
    int32_t advance;
    GlyphRunEntry(run, i, &glyph, &advance);
    std::fprintf(out, " %" PRIu32 "%+" PRId32, glyph, advance);
  }
  std::fprintf(out, run.used > kShownRunEntries ? " ...\n" : "\n");
}

std::string CodeText(uint32_t code) {
  char text[24];
  std::snprintf(text, sizeof text, "U+%04" PRIX32, code);
  std::string out = text;
  // The character is printed only for codes from 0x20 to below 0xD800, leaving out DEL. Such a
  // code fits one UTF-16 unit, so it is passed to Utf16ToUtf8 as two little-endian bytes.
  if (code >= 0x20 && code != 0x7F && code < 0xD800) {
    const uint8_t units[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    out += " '" + Utf16ToUtf8(units, 1) + "'";
  }
  return out;
}

void DumpFont(std::FILE* out, const Record& record) {
  FontRecord font;
  // Decode failures print nothing extra here, because the drawing check has already judged the
  // record.
  if (!DecodeFont(record, &font, nullptr)) return;
  std::fprintf(out,
               "          font %s: em %" PRIu32 " px, average width %" PRIu32 ", ascender %" PRIu32
               ", weight %" PRIu32 ", space %" PRIu32 ", charset %" PRIu32 ", orientation %" PRIu32
               ", flags 0x%" PRIX32 "\n",
               Quoted(font.face.data, font.face.units).c_str(), font.em_height, font.average_width,
               font.ascender, font.weight, font.space_width, font.char_set, font.orientation,
               font.flags);
}

void DumpGlyph(std::FILE* out, const Record& record) {
  GlyphRecord glyph;
  if (!DecodeGlyph(record, &glyph, nullptr)) return;
  std::fprintf(out,
               "          glyph of font %" PRIu32 ": %s, %" PRIu32 " x %" PRIu32
               " px, advance %" PRIu32 ", box (%" PRId32 ", %" PRId32 ")-(%" PRId32 ", %" PRId32
               ")\n",
               glyph.font, CodeText(glyph.code).c_str(), glyph.width, glyph.height, glyph.advance,
               glyph.box[0], glyph.box[1], glyph.box[2], glyph.box[3]);
}

void DumpBrush(std::FILE* out, const Record& record) {
  BrushRecord brush;
  if (!DecodeBrush(record, &brush, nullptr)) return;
  std::fprintf(out,
               "          pattern %" PRIu32 " x %" PRIu32 ", %" PRIu32 " bpp, rows of %" PRIu32
               " bytes:",
               brush.width, brush.height, brush.bits_per_pixel, brush.row_bytes);
  PrintHex(out, brush.bits.data, brush.bits.size);
  std::fprintf(out, "\n");
}

void PrintPoint(std::FILE* out, PointL p) {
  // The pair of break values separates subpaths and prints as "|" instead of a point.
  if (p.x == kSubpathBreak && p.y == kSubpathBreak) {
    std::fprintf(out, " |");
  } else {
    std::fprintf(out, " (%" PRId32 ", %" PRId32 ")", p.x, p.y);
  }
}

bool DumpDraw(std::FILE* out, std::FILE* err, const Record& record, const DumpOptions& options) {
  DrawRecord draw;
  if (!DecodeDraw(record, &draw, nullptr)) return true;
  const char* name = DrawOpName(draw.op);
  // The mix is the field selected by kDrawMixMask, shifted down, and the clip and pattern-brush
  // flags are named after it.
  std::fprintf(out,
               "          %s  fore %s  back %s  brush %" PRIu32 "  flags 0x%04" PRIX32
               " (mix %" PRIu32 "%s%s)  glyph %" PRIu32 "  ref (%" PRId32 ", %" PRId32 ")\n",
               name != nullptr ? name : "?", Color(draw.fore_color).c_str(),
               Color(draw.back_color).c_str(), draw.brush, draw.flags,
               (draw.flags & kDrawMixMask) >> kDrawMixShift,
               (draw.flags & kDrawFlagClip) ? ", clip" : "",
               (draw.flags & kDrawFlagPatternBrush) ? ", pattern brush" : "", draw.glyph,
               draw.ref.x, draw.ref.y);
  std::fprintf(out, "          points %" PRIu32 ":", draw.point_count);
  for (uint32_t i = 0; i < draw.point_count && i < kShownPoints; ++i)
    PrintPoint(out, PointAt(draw, i));
  if (draw.point_count > kShownPoints) std::fprintf(out, " ...");
  std::fprintf(out, "\n          data %" PRIu32 " bytes", draw.data_size);
  if (draw.data_size > 0) {
    std::fprintf(out, ":");
    PrintHex(out, draw.data, draw.data_size);
  }
  std::fprintf(out, "\n");
  if (draw.op == IMFOP_GLYPHRUN) DumpGlyphRun(out, draw);
  // Band detail is printed only for bitmap operations that carry attached data. Its result is the
  // only way a record dump returns false.
  if (draw.op == IMFOP_BITMAP && record.attached_size > 0) {
    return DumpBitmapBand(out, err, draw, record, options);
  }
  return true;
}

bool DumpRecord(std::FILE* out, std::FILE* err, const Record& record,
                const DumpOptions& options) {
  const char* name = RecordTypeName(record.type);
  // The offset is right-aligned in ten columns, so record names line up.
  std::fprintf(out, "%10" PRIu64 "  %-16s ", record.offset, name != nullptr ? name : "?");
  if (record.type == IMFR_JOB) {
    std::fprintf(out, "value 0x%08" PRIX32 " (%s)", record.value,
                 record.value == kJobEndValue ? "end of stream" : "job start");
  } else {
    std::fprintf(out, "value %" PRIu32, record.value);
  }
  std::fprintf(out, "  size %" PRIu32 "  prev %" PRIu32, record.size, record.prev_size);
  if (record.param_count > 0) {
    std::fprintf(out, "  params");
    for (uint32_t i = 0; i < record.param_count; ++i) {
      // Parameter sizes are joined by "/", for example " params 12/0/4".
      std::fprintf(out, "%s%" PRIu32, i == 0 ? " " : "/", record.param_sizes[i]);
    }
  }
  if (record.attached_size > 0) std::fprintf(out, "  attached %" PRIu32, record.attached_size);
  std::fprintf(out, "\n");

  switch (record.type) {
    case IMFR_DOCINFO:
    case IMFR_DEVMODE:
    case IMFR_DOCTRAILER:
    case IMFR_PAGETRAILER:
      DumpBlock(out, record);
      break;
    case IMFR_DRAW:
    case IMFR_DRAWDATA:
      return DumpDraw(out, err, record, options);
    case IMFR_FONT:
      DumpFont(out, record);
      break;
    case IMFR_GLYPH:
      DumpGlyph(out, record);
      break;
    case IMFR_BRUSH:
      DumpBrush(out, record);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// Decodes little-endian UTF-16. A high surrogate followed by a low one forms one code point: D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any surrogate left unpaired becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* bytes, uint32_t units) {
  std::string out;
  for (uint32_t i = 0; i < units; ++i) {
    uint32_t c = bytes::Load16(bytes + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const uint32_t low = bytes::Load16(bytes + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(&out, c);
  }
  return out;
}

// Writes a 24-bit BMP with a 54-byte header. It refuses a zero or oversized width or height, an
// image above about 2 GiB, and a pixel count other than width × height.
bool WriteBmp(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint32_t>& pixels) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
  const uint64_t row_bytes = (uint64_t{width} * 3 + 3) / 4 * 4;
  const uint64_t image_bytes = row_bytes * height;
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
      image_bytes > 0x7FFFFFFF - 54 || pixels.size() != uint64_t{width} * height) {
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  uint8_t header[54] = {'B', 'M'};
  bytes::Store32(header + 2, static_cast<uint32_t>(54 + image_bytes));
  bytes::Store32(header + 10, 54);
  bytes::Store32(header + 14, 40);
  bytes::Store32(header + 18, width);
  // A negative height: rows top first.
  bytes::Store32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
  bytes::Store16(header + 26, 1);
  bytes::Store16(header + 28, 24);
  bytes::Store32(header + 34, static_cast<uint32_t>(image_bytes));
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
  for (uint32_t y = 0; ok && y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = pixels[size_t{y} * width + x];
      // Bits 16–23 of each pixel are written as blue and bits 0–7 as red.
      row[3 * x] = static_cast<uint8_t>(c >> 16);  // blue first
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  // fclose is checked as well, because buffered bytes that fail to flush there still make the
  // write fail.
  return std::fclose(file) == 0 && ok;
}

bool DumpJournal(const uint8_t* data, uint64_t size, std::FILE* out, std::FILE* err,
                 const DumpOptions& options) {
  const JournalView journal{data, size};
  // The drawing check needs a structurally sound scan, so a structural fault takes precedence and
  // the drawing summary stays empty.
  const ScanResult scan = CheckJournal(journal);
  DrawingSummary drawing;
  if (scan.ok()) drawing = CheckDrawing(journal, scan);
  const Error& fault = scan.ok() ? drawing.error : scan.error;
  std::fprintf(out, "journal of %" PRIu64 " bytes\n", size);
  bool images = true;
  for (const RecordSummary& summary : scan.records) {
    // Records after a drawing fault are not shown.
    if (fault.fault != Fault::kNone && summary.offset > fault.offset) break;
    Record record;
    // A record that cannot be read again is skipped without a line.
    if (ReadRecordAt(journal, summary.offset, &record, nullptr)) {
      // DumpRecord comes first in the expression, so it runs for every record even after an
      // earlier band failed; images stays false once any band has failed.
      images = DumpRecord(out, err, record, options) && images;
    }
  }
  if (fault.fault != Fault::kNone) {
    // Flushing out first keeps the fault message after the records when both streams go to the
    // same terminal.
    std::fflush(out);
    std::fprintf(err, "imfdump: invalid journal at %s\n", Describe(fault).c_str());
    return false;
  }
  const size_t records = scan.records.size(), pages = scan.pages.size();
  std::fprintf(out, "%zu record%s, %zu page%s", records, records == 1 ? "" : "s", pages,
               pages == 1 ? "" : "s");
  if (scan.has_trailer) {
    std::fprintf(out, ", document trailer at %" PRIu64, scan.trailer_offset);
  } else if (pages != 0 && scan.complete) {
    std::fprintf(out, ", no document trailer");
  }
  std::fprintf(out, scan.complete ? ", complete\n"
                                  : ", stops before the end-of-stream record (aborted document)\n");
  std::fprintf(out,
               "%" PRIu32 " font records, %" PRIu32 " glyphs, %" PRIu32 " brushes, %" PRIu32
               " bitmap bands, clips nested at most %" PRIu32 " deep\n",
               drawing.fonts, drawing.glyphs, drawing.brushes, drawing.bands,
               drawing.max_clip_depth);
  // By this point the journal is sound, so the result depends only on the band images.
  return images;
}

}  // namespace imfdump
