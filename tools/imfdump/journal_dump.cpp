#include "journal_dump.h"

#include <cinttypes>

#include "byteorder.h"
#include "journal_reader.h"
#include "tagblock.h"

namespace imfdump {

using namespace journal;

namespace {

constexpr uint32_t kShownBytes = 16;   // bytes of a long array shown before "..."
constexpr uint32_t kShownValues = 32;  // values of a 4-byte array
constexpr uint32_t kShownPoints = 16;

// Public devmode fields a copy is shown with.
constexpr uint32_t kDevmodeNameBytes = 64;  // dmDeviceName: 32 UTF-16 units
constexpr uint32_t kDevmodeSize = 68;       // dmSize
constexpr uint32_t kDevmodeDriverExtra = 70;

// Byte offsets in the bitmap band header that opens an IMFOP_BITMAP's
// extra data.
constexpr uint32_t kBandHeaderSize = 108;
constexpr uint32_t kBandFlags = 8;
constexpr uint32_t kBandCompressed = 92;
constexpr uint32_t kBandCompressedSize = 96;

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

std::string Color(uint32_t color) {
  if (color == NO_COLOR) return "NO_COLOR";
  char text[16];
  std::snprintf(text, sizeof text, color <= 0xFFFFFF ? "0x%06" PRIX32 : "0x%08" PRIX32, color);
  return text;
}

void PrintHex(std::FILE* out, const uint8_t* bytes, uint32_t size) {
  const uint32_t shown = size < kShownBytes ? size : kShownBytes;
  for (uint32_t i = 0; i < shown; ++i) std::fprintf(out, " %02X", bytes[i]);
  if (shown < size) std::fprintf(out, " ...");
}

void PrintDevmode(std::FILE* out, const uint8_t* bytes, uint32_t size) {
  std::fprintf(out, "devmode, %" PRIu32 " bytes", size);
  if (size < kDevmodeMinSize) return;
  uint32_t units = 0;
  while (units < kDevmodeNameBytes / 2 && bytes::Load16(bytes + 2 * units) != 0) ++units;
  std::fprintf(out, ": dmDeviceName %s dmSize %u dmDriverExtra %u", Quoted(bytes, units).c_str(),
               bytes::Load16(bytes + kDevmodeSize), bytes::Load16(bytes + kDevmodeDriverExtra));
}

// Tag 3 holds a devmode copy in every block kind that carries one.
bool IsDevmodeElement(uint32_t kind, const YTagElement& element) {
  return element.tag == 3 && element.type == YTAG_UINT && element.unit == 2 &&
         (kind == BLOCK_DOCINFO || kind == BLOCK_PAGETRAILER || kind == BLOCK_DEVMODE);
}

std::string ElementTypeName(uint32_t type) {
  switch (type) {
    case YTAG_INT:
      return "signed";
    case YTAG_UINT:
      return "unsigned";
    case YTAG_TEXT:
      return "text";
    default:
      return "type " + std::to_string(type);
  }
}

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

void PrintElementValue(std::FILE* out, uint32_t kind, const YTagElement& element) {
  const uint8_t* data = element.data;
  const uint32_t length = element.length;
  if (element.type == YTAG_TEXT && element.unit == 2 && length % 2 == 0) {
    uint32_t units = length / 2;
    if (units > 0 && bytes::Load16(data + 2 * (units - 1)) == 0) --units;
    std::fprintf(out, "%s", Quoted(data, units).c_str());
  } else if (IsDevmodeElement(kind, element)) {
    PrintDevmode(out, data, length);
  } else if (length == element.unit && length <= 4) {
    const uint32_t value = bytes::LoadUnsigned(data, length);
    if (element.type == YTAG_INT) {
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
  const uint8_t* bytes = record.params[0];
  const uint32_t size = record.param_sizes[0];
  const uint32_t kind = ytag::FindUINT(bytes, size, 0, 0);
  std::fprintf(out, "          %s (kind %" PRIu32 "), %" PRIu32 " bytes\n", BlockName(kind), kind,
               size);
  YTagElement element;
  for (uint32_t at = 0; at < size;) {
    const uint32_t length = ytag::ParseElement(bytes + at, size - at, &element);
    if (length == 0) break;
    std::fprintf(out, "            tag %-3" PRIu32 " %-8s unit %" PRIu32 "  ", element.tag,
                 ElementTypeName(element.type).c_str(), element.unit);
    PrintElementValue(out, kind, element);
    std::fprintf(out, "\n");
    at += length;
  }
}

// Prints the sizes of a bitmap band and whether it is compressed. The
// rows themselves are not decoded yet: that waits for the band codec
// (bandcodec.h), which will unpack them here.
void DumpBitmapBand(std::FILE* out, const DrawRecord& draw, const Record& record) {
  std::fprintf(out, "          band: %" PRIu32 " bytes attached", record.attached_size);
  if (draw.data_size >= kBandHeaderSize) {
    const uint32_t flags = bytes::Load32(draw.data + kBandFlags);
    if (bytes::Load32(draw.data + kBandCompressed) == 1) {
      std::fprintf(out, ", compressed (%" PRIu32 " bytes)",
                   bytes::Load32(draw.data + kBandCompressedSize));
    } else {
      std::fprintf(out, ", uncompressed");
    }
    std::fprintf(out, ", header flags 0x%04" PRIX32, flags);
  }
  std::fprintf(out, "\n");
}

void PrintPoint(std::FILE* out, PointL p) {
  if (p.x == kSubpathBreak && p.y == kSubpathBreak) {
    std::fprintf(out, " |");
  } else {
    std::fprintf(out, " (%" PRId32 ", %" PRId32 ")", p.x, p.y);
  }
}

void DumpDraw(std::FILE* out, const Record& record) {
  DrawRecord draw;
  if (!DecodeDraw(record, &draw, nullptr)) return;
  const char* name = DrawOpName(draw.op);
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
  if (draw.op == IMFOP_BITMAP && record.attached_size > 0) DumpBitmapBand(out, draw, record);
}

void DumpRecord(std::FILE* out, const Record& record) {
  const char* name = RecordTypeName(record.type);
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
      DumpDraw(out, record);
      break;
    default:
      break;
  }
}

}  // namespace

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

bool DumpJournal(const uint8_t* data, uint64_t size, std::FILE* out, std::FILE* err) {
  const JournalView journal{data, size};
  const ScanResult scan = CheckJournal(journal);
  std::fprintf(out, "journal of %" PRIu64 " bytes\n", size);
  for (const RecordSummary& summary : scan.records) {
    Record record;
    if (ReadRecordAt(journal, summary.offset, &record, nullptr)) DumpRecord(out, record);
  }
  if (!scan.ok()) {
    std::fflush(out);
    std::fprintf(err, "imfdump: invalid journal at %s\n", Describe(scan.error).c_str());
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
  return true;
}

}  // namespace imfdump
