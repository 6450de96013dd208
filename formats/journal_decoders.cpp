/*
 * Decodes the payloads of parsed journal records into typed views and checks them against the
 * rules of the stream. Tagged-block records (document info, page trailer, devmode change, document
 * trailer) go through OpenBlock and then readers for single tags built on FindTyped. Drawing
 * records go through DecodeDraw, whose result the bitmap band, glyph run and use checks take;
 * fonts, glyphs and brushes are decoded straight from their record. Each decoder builds into a
 * local and writes its output only when every check passes, and the views point into the record's
 * parameter bytes rather than copying them; only the trailer's page table is copied into a vector.
 * CheckDocTrailerTargets reads the journal again to confirm that each trailer entry names a
 * suitable record before the trailer.
 */
#include "journal_decoders.h"

#include <cinttypes>
#include <cstdio>

#include "bandcodec.h"
#include "byteorder.h"
#include "tagblock.h"

namespace journal {

using detail::Fail;
using detail::TypeLabel;

namespace {

struct OpInfo {
  uint32_t op;
  const char* name;
  // Two points for rectangles, bitmaps, glyphs and glyph runs; polylines, segments and polygons
  // take any count, and segments must take an even one.
  uint32_t points;  // the number of points the operation always has, or 0 when it varies
};

const OpInfo kOps[] = {
    {IMFOP_POLYLINE, "IMFOP_POLYLINE", 0}, {IMFOP_SEGMENTS, "IMFOP_SEGMENTS", 0},
    {IMFOP_POLYGON, "IMFOP_POLYGON", 0},   {IMFOP_RECT, "IMFOP_RECT", 2},
    {IMFOP_BITMAP, "IMFOP_BITMAP", 2},     {IMFOP_GLYPH, "IMFOP_GLYPH", 2},
    {IMFOP_GLYPHRUN, "IMFOP_GLYPHRUN", 2},
};

// A linear search over kOps; nullptr marks an operation the decoders do not know.
const OpInfo* FindOp(uint32_t op) {
  for (const OpInfo& info : kOps) {
    if (info.op == op) return &info;
  }
  return nullptr;
}

}  // namespace

// Returns nullptr, not a placeholder, for an unknown operation, so callers must handle that case.
const char* DrawOpName(uint32_t op) {
  const OpInfo* info = FindOp(op);
  return info != nullptr ? info->name : nullptr;
}

// Unknown element types are named by number, so messages can still state what was found.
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

// ---------------------------------------------------------------------------
// Tagged blocks

namespace {

// A compact immediate element keeps its value inside the YTagElement, not
// in the record: nothing may point at it beyond the element's lifetime.
bool IsInlineValue(const YTagElement& element) {
  // True when data points at the element's own value field rather than into the record's bytes.
  return element.data == reinterpret_cast<const uint8_t*>(&element.value);
}

// Checks that parameter 0 of `record` is a whole tagged block of `kind`.
bool OpenBlock(const Record& record, uint32_t type, uint32_t kind, ByteView* block, Error* error) {
  // The type is checked first, so a decoder handed the wrong record fails before it reads a block.
  if (record.type != type) {
    return Fail(error, Fault::kBadRecordFields, record.offset, "the record is %s, not %s",
                TypeLabel(record.type).c_str(), TypeLabel(type).c_str());
  }
  const uint8_t* bytes = record.params[0];
  const uint32_t size = record.param_sizes[0];
  if (bytes == nullptr || size == 0) {
    return Fail(error, Fault::kBadBlock, record.offset, "%s carries no tagged block",
                TypeLabel(type).c_str());
  }
  // Every element in the block is parsed, not just the ones looked up later. A length of 0 marks
  // an element that is malformed or runs past size, so at never passes the end, and the last
  // element must end exactly at size.
  for (uint32_t at = 0; at < size;) {
    YTagElement element;
    const uint32_t length = ytag::ParseElement(bytes + at, size - at, &element);
    if (length == 0) {
      return Fail(error, Fault::kBadBlock, record.offset,
                  "element at byte %" PRIu32 " of the block is malformed or runs past its end", at);
    }
    // Only the first element is held to the kind rule: tag 0, unsigned, unit 4, one 4-byte value,
    // equal to the kind the record type carries.
    if (at == 0) {
      const bool kind_element =
          element.tag == 0 && element.type == YTAG_UINT && element.unit == 4 && element.length == 4;
      if (!kind_element) {
        return Fail(error, Fault::kBadBlock, record.offset,
                    "the block does not start with its kind (tag 0, unsigned, unit 4)");
      }
      const uint32_t found = bytes::Load32(element.data);
      if (found != kind) {
        return Fail(error, Fault::kBadBlock, record.offset,
                    "block kind is %" PRIu32 ", but %s carries kind %" PRIu32, found,
                    TypeLabel(type).c_str(), kind);
      }
    }
    // The block is returned only after the whole walk succeeds, so the readers may rely on it
    // being well formed.
    at += length;
  }
  block->data = bytes;
  block->size = size;
  return true;
}

// kAbsent is kept apart from kBad so optional tags can be missing while a present but wrongly
// typed tag still fails.
enum class Lookup { kAbsent, kFound, kBad };

// Finds `tag` in `block` and checks its type and unit and that its length
// is a whole number of units.
Lookup FindTyped(const ByteView& block, uint64_t offset, uint32_t tag, uint32_t type, uint32_t unit,
                 YTagElement* element, Error* error) {
  if (!ytag::FindElement(block.data, block.size, tag, element)) return Lookup::kAbsent;
  // The type and unit must both match: a text tag (unit 2) found where an unsigned unit-4 table is
  // wanted fails here.
  if (element->type != type || element->unit != unit) {
    Fail(error, Fault::kBadBlock, offset,
         "tag %" PRIu32 " is %s with unit %" PRIu32 ", expected %s with unit %" PRIu32, tag,
         ElementTypeName(element->type).c_str(), element->unit, ElementTypeName(type).c_str(),
         unit);
    return Lookup::kBad;
  }
  // Empty elements are rejected, and so are partial units: with unit 2, a 5-byte element fails.
  if (element->length == 0 || element->length % unit != 0) {
    Fail(error, Fault::kBadBlock, offset,
         "tag %" PRIu32 " holds %" PRIu32 " bytes, expected a non-empty multiple of %" PRIu32, tag,
         element->length, unit);
    return Lookup::kBad;
  }
  return Lookup::kFound;
}

// A required 4-byte scalar.
bool ReadScalar(const ByteView& block, uint64_t offset, uint32_t tag, uint32_t type,
                uint32_t* value, Error* error) {
  YTagElement element;
  const Lookup found = FindTyped(block, offset, tag, type, 4, &element, error);
  if (found == Lookup::kBad) return false;
  if (found == Lookup::kAbsent) {
    return Fail(error, Fault::kBadBlock, offset, "tag %" PRIu32 " is missing from the block", tag);
  }
  // FindTyped allows any multiple of 4; a scalar must hold exactly one, so an 8-byte element fails
  // here.
  if (element.length != 4) {
    return Fail(error, Fault::kBadBlock, offset,
                "tag %" PRIu32 " holds %" PRIu32 " bytes, expected one 4-byte value", tag,
                element.length);
  }
  *value = bytes::Load32(element.data);
  return true;
}

// A required no-colour flag: 1 or 0.
bool ReadFlag(const ByteView& block, uint64_t offset, uint32_t tag, bool* flag, Error* error) {
  uint32_t value;
  if (!ReadScalar(block, offset, tag, YTAG_INT, &value, error)) return false;
  // Values other than 0 and 1 are rejected, not read as true.
  if (value > 1) {
    return Fail(error, Fault::kBadBlock, offset, "tag %" PRIu32 " is %" PRIu32 ", expected 0 or 1",
                tag, value);
  }
  *flag = value == 1;
  return true;
}

// An optional UTF-16 text with its terminating zero.
bool ReadText(const ByteView& block, uint64_t offset, uint32_t tag, bool* present, TextView* text,
              Error* error) {
  YTagElement element;
  const Lookup found = FindTyped(block, offset, tag, YTAG_TEXT, 2, &element, error);
  if (found == Lookup::kBad) return false;
  *present = found == Lookup::kFound;
  *text = TextView{};
  // A missing text gives present false and an empty TextView, which is not an error.
  if (!*present) return true;
  // A text of one unit is stored immediate; it can only be the empty text.
  const uint32_t last =
      IsInlineValue(element) ? element.value : bytes::Load16(element.data + element.length - 2);
  if (last != 0) {
    return Fail(error, Fault::kBadBlock, offset, "text of tag %" PRIu32 " has no terminating zero",
                tag);
  }
  // An inline text leaves the view empty, so nothing points at the local element's storage after
  // it goes away.
  if (!IsInlineValue(element)) {
    text->data = element.data;
    text->units = element.length / 2 - 1;
  }
  return true;
}

// A devmode copy (unsigned, unit 2). Its bytes always lie in the record:
// only elements of at most 4 bytes are immediate.
bool ReadDevmode(const ByteView& block, uint64_t offset, uint32_t tag, bool required, bool* present,
                 ByteView* devmode, Error* error) {
  YTagElement element;
  // A missing devmode copy is fine for page trailers (required false) and fails for document info
  // and devmode changes (required true).
  const Lookup found = FindTyped(block, offset, tag, YTAG_UINT, 2, &element, error);
  if (found == Lookup::kBad) return false;
  *present = found == Lookup::kFound;
  if (!*present) {
    if (!required) return true;
    return Fail(error, Fault::kBadBlock, offset, "the devmode copy (tag %" PRIu32 ") is missing",
                tag);
  }
  // The copy must reach at least up to dmDriverExtra, kDevmodeMinSize bytes; longer copies are
  // accepted as they are.
  if (element.length < kDevmodeMinSize) {
    return Fail(error, Fault::kBadBlock, offset,
                "the devmode copy (tag %" PRIu32 ") is %" PRIu32 " bytes, shorter than the %" PRIu32
                " bytes up to dmDriverExtra",
                tag, element.length, kDevmodeMinSize);
  }
  // Points into the record, as the comment above explains, so the view outlives the local element.
  devmode->data = element.data;
  devmode->size = element.length;
  return true;
}

}  // namespace

bool DecodeDocInfo(const Record& record, DocInfo* info, Error* error) {
  DocInfo decoded;
  bool devmode_present;
  // The readers run in order and stop at the first failure: block, name, address, then the
  // required devmode copy; info is written only when all have passed.
  if (!OpenBlock(record, IMFR_DOCINFO, BLOCK_DOCINFO, &decoded.block, error) ||
      !ReadText(decoded.block, record.offset, kDocInfoName, &decoded.has_name, &decoded.name,
                error) ||
      !ReadText(decoded.block, record.offset, kDocInfoAddress, &decoded.has_address,
                &decoded.address, error) ||
      !ReadDevmode(decoded.block, record.offset, kDocInfoDevmode, true, &devmode_present,
                   &decoded.devmode, error)) {
    return false;
  }
  *info = decoded;
  return true;
}

bool DecodePageTrailer(const Record& record, PageTrailer* trailer, Error* error) {
  PageTrailer decoded;
  // A page trailer's devmode copy is optional but its no-colour flag is required.
  if (!OpenBlock(record, IMFR_PAGETRAILER, BLOCK_PAGETRAILER, &decoded.block, error) ||
      !ReadDevmode(decoded.block, record.offset, kPageTrailerDevmode, false, &decoded.has_devmode,
                   &decoded.devmode, error) ||
      !ReadFlag(decoded.block, record.offset, kPageTrailerNoColor, &decoded.no_color, error)) {
    return false;
  }
  *trailer = decoded;
  return true;
}

bool DecodeDevmodeChange(const Record& record, DevmodeChange* change, Error* error) {
  DevmodeChange decoded;
  bool present;
  // A devmode change carries a required devmode copy and nothing else that is checked.
  if (!OpenBlock(record, IMFR_DEVMODE, BLOCK_DEVMODE, &decoded.block, error) ||
      !ReadDevmode(decoded.block, record.offset, kDevmodeBlockDevmode, true, &present,
                   &decoded.devmode, error)) {
    return false;
  }
  *change = decoded;
  return true;
}

bool DecodeDocTrailer(const Record& record, DocTrailer* trailer, Error* error) {
  DocTrailer decoded;
  const uint64_t offset = record.offset;
  // The page count and no-colour flag are required; the type and page tables below are optional,
  // but each must have its exact size when present.
  if (!OpenBlock(record, IMFR_DOCTRAILER, BLOCK_DOCTRAILER, &decoded.block, error) ||
      !ReadScalar(decoded.block, offset, kDocTrailerPages, YTAG_UINT, &decoded.page_count, error) ||
      !ReadFlag(decoded.block, offset, kDocTrailerNoColor, &decoded.no_color, error)) {
    return false;
  }
  if (decoded.page_count == 0) {
    return Fail(error, Fault::kBadTrailer, offset, "the trailer counts no pages");
  }
  // The record value must repeat the page count, so a trailer counting 3 pages must have value 3.
  if (decoded.page_count != record.value) {
    return Fail(error, Fault::kBadTrailer, offset,
                "the trailer counts %" PRIu32 " pages, but its record value is %" PRIu32,
                decoded.page_count, record.value);
  }

  YTagElement types;
  Lookup found =
      FindTyped(decoded.block, offset, kDocTrailerTypeTable, YTAG_UINT, 4, &types, error);
  if (found == Lookup::kBad) return false;
  decoded.has_type_table = found == Lookup::kFound;
  if (decoded.has_type_table) {
    // The type table holds one 4-byte offset per entry, for kTypeOffsetEntries entries.
    const uint32_t types_size = 4 * kTypeOffsetEntries;
    if (types.length != types_size) {
      return Fail(error, Fault::kBadTrailer, offset,
                  "the type offset table (tag 2) is %" PRIu32 " bytes, expected %" PRIu32,
                  types.length, types_size);
    }
    for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) {
      decoded.type_offsets[t] = bytes::Load32(types.data + 4 * t);
    }
  }

  YTagElement pages;
  found = FindTyped(decoded.block, offset, kDocTrailerPageTable, YTAG_UINT, 4, &pages, error);
  if (found == Lookup::kBad) return false;
  decoded.has_page_table = found == Lookup::kFound;
  if (decoded.has_page_table) {
    // Each page takes two 4-byte offsets, 8 bytes in all, so 3 pages need 24 bytes and 6 entries;
    // the product is taken in 64 bits so a large count cannot wrap.
    const uint64_t pages_size = uint64_t{8} * decoded.page_count;
    if (pages.length != pages_size) {
      return Fail(error, Fault::kBadTrailer, offset,
                  "the page table (tag 3) is %" PRIu32 " bytes, expected %" PRIu64 " for %" PRIu32
                  " pages",
                  pages.length, pages_size, decoded.page_count);
    }
    // The table is copied out of the block into a vector, start and end interleaved per page.
    decoded.page_table.resize(2 * static_cast<size_t>(decoded.page_count));
    for (size_t i = 0; i < decoded.page_table.size(); ++i) {
      decoded.page_table[i] = bytes::Load32(pages.data + 4 * i);
    }
  }
  *trailer = std::move(decoded);
  return true;
}

namespace {

// Checks that `target` (taken from table entry `what`) is the offset of a
// whole record of type `type` that ends before the trailer.
bool CheckTarget(const JournalView& journal, uint64_t trailer_offset, uint32_t target,
                 uint32_t type, const char* what, Error* error) {
  // Nothing before the signature can be a record, and a target at or after the trailer cannot lie
  // before it.
  if (target < kSignatureSize || target >= trailer_offset) {
    return Fail(error, Fault::kBadTrailer, trailer_offset,
                "%s is %" PRIu32 ", not the offset of a record before the trailer", what, target);
  }
  Record record;
  // The read uses its own Error, so the reported fault is kBadTrailer at the trailer, with the
  // inner message quoted.
  Error inner;
  if (!ReadRecordAt(journal, target, &record, &inner)) {
    return Fail(error, Fault::kBadTrailer, trailer_offset,
                "%s is %" PRIu32 ", where no valid record starts (%s)", what, target,
                inner.message.c_str());
  }
  if (record.type != type) {
    return Fail(error, Fault::kBadTrailer, trailer_offset,
                "%s points at %s at offset %" PRIu32 ", expected %s", what,
                TypeLabel(record.type).c_str(), target, TypeLabel(type).c_str());
  }
  // The subtraction cannot underflow, since target < trailer_offset was checked above; a 48-byte
  // record at 100 with the trailer at 140 overlaps it.
  if (record.size > trailer_offset - target) {
    return Fail(error, Fault::kBadTrailer, trailer_offset,
                "%s points at a record at offset %" PRIu32 " that overlaps the trailer", what,
                target);
  }
  return true;
}

}  // namespace

// Checks every nonzero type entry and then every page table entry; the first bad entry fails with
// a description of that entry.
bool CheckDocTrailerTargets(const JournalView& journal, const DocTrailer& trailer,
                            uint64_t trailer_offset, Error* error) {
  char what[96];
  for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) {
    const uint32_t target = trailer.type_offsets[t];
    // An entry of 0 means no record of that type and is skipped.
    if (target == 0) continue;
    std::snprintf(what, sizeof what, "type table entry %" PRIu32, t);
    // Entries for types beyond the known ones must be 0, since there is no type for the record to
    // have.
    if (t >= kRecordTypeCount) {
      return Fail(error, Fault::kBadTrailer, trailer_offset,
                  "%s is %" PRIu32 ", but there is no record type %" PRIu32, what, target, t);
    }
    if (!CheckTarget(journal, trailer_offset, target, t, what, error)) return false;
  }
  // Page entries must strictly increase across the whole table, starts and ends alike, so pages
  // cannot overlap or go backwards; {64, 200, 260, 400} passes and {64, 200, 180, 400} fails at
  // entry 2. Because previous starts at 0, the first entry must also be above 0.
  uint32_t previous = 0;
  for (size_t i = 0; i < trailer.page_table.size(); ++i) {
    const uint32_t target = trailer.page_table[i];
    const bool start = i % 2 == 0;
    std::snprintf(what, sizeof what, "page table entry %" PRIu64 " (page %" PRIu64 " %s)",
                  uint64_t{i}, uint64_t{i / 2 + 1}, start ? "start" : "end");
    if (target <= previous) {
      return Fail(error, Fault::kBadTrailer, trailer_offset,
                  "%s is %" PRIu32 ", not after the entry before it (%" PRIu32 ")", what, target,
                  previous);
    }
    if (!CheckTarget(journal, trailer_offset, target, start ? IMFR_STARTPAGE : IMFR_ENDPAGE, what,
                     error)) {
      return false;
    }
    previous = target;
  }
  return true;
}

// Finds the trailer, decodes it and checks its targets, in that order; record is optional and is
// filled only on success.
bool ReadDocTrailer(const JournalView& journal, DocTrailer* trailer, Record* record, Error* error) {
  Record found;
  if (!FindDocTrailer(journal, &found, error) || !DecodeDocTrailer(found, trailer, error) ||
      !CheckDocTrailerTargets(journal, *trailer, found.offset, error)) {
    return false;
  }
  if (record != nullptr) *record = found;
  return true;
}

// ---------------------------------------------------------------------------
// Drawing records

bool DecodeDraw(const Record& record, DrawRecord* draw, Error* error) {
  const uint64_t offset = record.offset;
  if (record.type != IMFR_DRAW && record.type != IMFR_DRAWDATA) {
    return Fail(error, Fault::kBadRecordFields, offset, "the record is %s, not a drawing record",
                TypeLabel(record.type).c_str());
  }
  if (record.param_count != 3) {
    return Fail(error, Fault::kBadDraw, offset,
                "a drawing record has %" PRIu32 " parameters, expected 3", record.param_count);
  }
  // Parameter 0 must have exactly the IMFDRAW size before any field is read, so the reads below
  // stay inside the header.
  if (record.param_sizes[0] != kDrawHeaderSize) {
    return Fail(error, Fault::kBadDraw, offset, "IMFDRAW is %" PRIu32 " bytes, expected %" PRIu32,
                record.param_sizes[0], kDrawHeaderSize);
  }
  const uint8_t* header = record.params[0];
  DrawRecord decoded;
  decoded.op = bytes::Load32(header + kDrawOp);
  decoded.fore_color = bytes::Load32(header + kDrawForeColor);
  decoded.back_color = bytes::Load32(header + kDrawBackColor);
  decoded.brush = bytes::Load32(header + kDrawBrush);
  decoded.flags = bytes::Load32(header + kDrawFlags);
  decoded.glyph = bytes::Load32(header + kDrawGlyph);
  // The reference point is stored as unsigned words and read back as signed coordinates.
  decoded.ref.x = static_cast<int32_t>(bytes::Load32(header + kDrawRefX));
  decoded.ref.y = static_cast<int32_t>(bytes::Load32(header + kDrawRefY));
  decoded.point_count = bytes::Load32(header + kDrawPointCount);
  decoded.data_size = bytes::Load32(header + kDrawDataSize);

  // An unknown operation is rejected before the point rules, which need its kOps entry.
  const OpInfo* op = FindOp(decoded.op);
  if (op == nullptr) {
    return Fail(error, Fault::kBadDraw, offset, "unknown drawing operation %" PRIu32, decoded.op);
  }
  // Parameter 1 must be exactly cPoints × kPointSize bytes; the product is taken in 64 bits so a
  // huge cPoints cannot wrap to a matching size.
  const uint64_t points_size = uint64_t{kPointSize} * decoded.point_count;
  if (points_size != record.param_sizes[1]) {
    return Fail(error, Fault::kBadDraw, offset,
                "cPoints %" PRIu32 " needs %" PRIu64 " bytes of points, parameter 1 has %" PRIu32,
                decoded.point_count, points_size, record.param_sizes[1]);
  }
  if (decoded.data_size != record.param_sizes[2]) {
    return Fail(error, Fault::kBadDraw, offset,
                "cjData is %" PRIu32 ", parameter 2 has %" PRIu32 " bytes", decoded.data_size,
                record.param_sizes[2]);
  }
  // A fixed-count operation must have exactly its count, and IMFOP_SEGMENTS must have an even
  // count, a whole number of pairs.
  if ((op->points != 0 && decoded.point_count != op->points) ||
      (decoded.op == IMFOP_SEGMENTS && decoded.point_count % 2 != 0)) {
    return Fail(error, Fault::kBadDraw, offset, "%s with %" PRIu32 " points", op->name,
                decoded.point_count);
  }
  // The points and data stay pointers into the record's parameters; nothing is copied.
  decoded.points = record.params[1];
  decoded.data = record.params[2];
  *draw = decoded;
  return true;
}

// There is no bounds check: index must be below draw.point_count. Each point is two little-endian
// 32-bit words, x and then y.
PointL PointAt(const DrawRecord& draw, uint32_t index) {
  const uint8_t* p = draw.points + uint64_t{kPointSize} * index;
  return PointL{static_cast<int32_t>(bytes::Load32(p)), static_cast<int32_t>(bytes::Load32(p + 4))};
}

namespace {

// The most bytes ExpandBitmapBand will hold for a band's unpacked rows, and also for its output
// pixels (this value / 4 pixels of 4 bytes).
constexpr uint64_t kMaxExpandedBytes = uint64_t{1} << 30;

// The BITMAP fields a record leaves 0: bmType and the bits pointer.
constexpr uint32_t kBitmapType = 0, kBitmapBitsPointer = 20;

// The 32-bit little-endian word at byte `at` of a structure.
uint32_t WordAt(const uint8_t* structure, uint32_t at) { return bytes::Load32(structure + at); }

bool CheckType(const Record& record, uint32_t type, Error* error) {
  if (record.type == type) return true;
  return Fail(error, Fault::kBadRecordFields, record.offset, "the record is %s, not %s",
              TypeLabel(record.type).c_str(), TypeLabel(type).c_str());
}

// The depths a bitmap band may have; brushes also accept 16.
bool ValidBandBits(uint32_t bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}

// Walks `rows` packed rows of `stride` bytes without unpacking them: every
// piece stays inside its row, and the packed bytes end with the last row.
bool PackedRowsFit(const uint8_t* packed, uint32_t length, uint32_t rows, uint32_t stride) {
  // Each header byte other than 0x80 starts one piece: below 0x80 it copies header + 1 literal
  // bytes, and above it repeats the next byte 257 − header times. With stride 4, 0x02 takes 3
  // literal bytes and fills 3, and a following 0xFF would add 2 more, past the row, so it fails.
  uint32_t in = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t filled = 0;
    while (filled < stride) {
      // Running out of input before a row is full fails, and this check also keeps the header read
      // inside the buffer.
      if (in == length) return false;
      const uint8_t header = packed[in++];
      // 0x80 uses only its header byte and fills nothing.
      if (header == 0x80) continue;
      const uint32_t count = header < 0x80 ? header + 1u : 257u - header;
      const uint32_t data = header < 0x80 ? count : 1;
      // A piece may neither run past its row nor read past the input; both sides are computed as
      // remainders, so nothing can overflow.
      if (count > stride - filled || data > length - in) return false;
      in += data;
      filled += count;
    }
  }
  // Leftover bytes after the last row also fail, so the packed data must end exactly with the
  // rows.
  return in == length;
}

}  // namespace

bool DecodeFont(const Record& record, FontRecord* font, Error* error) {
  if (!CheckType(record, IMFR_FONT, error)) return false;
  const uint8_t* descriptor = record.params[0];
  // The descriptor's own size word is only read after the count and size checks, thanks to
  // short-circuiting, so the read stays inside parameter 0.
  if (record.param_count != 1 || record.param_sizes[0] != kFontDescriptorSize ||
      WordAt(descriptor, kFontSize) != kFontDescriptorSize) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "IMFR_FONT does not carry a %" PRIu32 "-byte font descriptor", kFontDescriptorSize);
  }
  FontRecord decoded;
  // The font id is the record's value, not a field of the descriptor.
  decoded.id = record.value;
  decoded.uniq = WordAt(descriptor, kFontUniq);
  decoded.em_height = WordAt(descriptor, kFontEmHeight);
  decoded.average_width = WordAt(descriptor, kFontAverageWidth);
  decoded.orientation = WordAt(descriptor, kFontOrientation);
  decoded.flags = WordAt(descriptor, kFontFlags);
  decoded.weight = WordAt(descriptor, kFontWeight);
  decoded.ascender = WordAt(descriptor, kFontAscender);
  decoded.max_width = WordAt(descriptor, kFontMaxWidth);
  decoded.space_width = WordAt(descriptor, kFontSpaceWidth);
  decoded.char_set = WordAt(descriptor, kFontCharSet);
  decoded.face.data = descriptor + kFontFaceName;
  // The face name is counted up to its first zero unit within its fixed field; a field with no
  // zero fails instead of reading past it.
  while (decoded.face.units < kFontFaceNameUnits &&
         bytes::Load16(descriptor + kFontFaceName + 2 * decoded.face.units) != 0) {
    ++decoded.face.units;
  }
  if (decoded.face.units == kFontFaceNameUnits) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "the font's face name has no terminating zero");
  }
  *font = decoded;
  return true;
}

bool DecodeGlyph(const Record& record, GlyphRecord* glyph, Error* error) {
  if (!CheckType(record, IMFR_GLYPH, error)) return false;
  const uint8_t* header = record.params[0];
  if (record.param_count != 2 || record.param_sizes[0] != kGlyphHeaderSize) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "IMFR_GLYPH does not carry a %" PRIu32 "-byte glyph header", kGlyphHeaderSize);
  }
  GlyphRecord decoded;
  decoded.id = record.value;
  decoded.font = WordAt(header, kGlyphFont);
  decoded.flags = WordAt(header, kGlyphFlags);
  decoded.code = WordAt(header, kGlyphCode);
  decoded.advance = WordAt(header, kGlyphAdvance);
  decoded.width = WordAt(header, kGlyphWidth);
  decoded.height = WordAt(header, kGlyphHeight);
  decoded.row_bytes = WordAt(header, kGlyphRowBytes);
  for (int i = 0; i < 4; ++i) {
    decoded.box[i] = static_cast<int32_t>(WordAt(header, kGlyphBox + 4 * i));
  }
  decoded.bits = ByteView{record.params[1], record.param_sizes[1]};
  // Glyph rows are 1 bit per pixel, rounded up to whole bytes: width 10 gives 2 bytes a row, so
  // height 12 needs 24 bytes of bits.
  const uint64_t row_bytes = (uint64_t{decoded.width} + 7) / 8;
  if (WordAt(header, kGlyphBitsPerPixel) != 1 || decoded.row_bytes != row_bytes) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "glyph %" PRIu32 " is not 1 bit per pixel in rows of (width + 7) / 8 bytes",
                decoded.id);
  }
  if (uint64_t{decoded.row_bytes} * decoded.height != decoded.bits.size) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "glyph %" PRIu32 " of %" PRIu32 " x %" PRIu32 " has %" PRIu32 " bytes of bits",
                decoded.id, decoded.width, decoded.height, decoded.bits.size);
  }
  // The box must span the glyph's size, with box[1] above box[3]: a 10 × 12 glyph fits {0, 12, 10,
  // 0}. The differences are taken in 64 bits so extreme coordinates cannot wrap.
  if (int64_t{decoded.box[2]} - decoded.box[0] != decoded.width ||
      int64_t{decoded.box[1]} - decoded.box[3] != decoded.height) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "glyph %" PRIu32 "'s box does not match its size", decoded.id);
  }
  *glyph = decoded;
  return true;
}

bool DecodeBrush(const Record& record, BrushRecord* brush, Error* error) {
  if (!CheckType(record, IMFR_BRUSH, error)) return false;
  const uint8_t* header = record.params[0];
  if (record.param_count != 2 || record.param_sizes[0] != kBitmapStructSize) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "IMFR_BRUSH does not carry a %" PRIu32 "-byte BITMAP header", kBitmapStructSize);
  }
  BrushRecord decoded;
  decoded.id = record.value;
  decoded.width = WordAt(header, kBitmapWidth);
  decoded.height = WordAt(header, kBitmapHeight);
  decoded.row_bytes = WordAt(header, kBitmapRowBytes);
  decoded.planes = bytes::Load16(header + kBitmapPlanes);
  decoded.bits_per_pixel = bytes::Load16(header + kBitmapBitsPerPixel);
  decoded.bits = ByteView{record.params[1], record.param_sizes[1]};
  const uint32_t bpp = decoded.bits_per_pixel;
  // Besides the fields a record leaves 0, a brush must have one plane and a depth of 1, 4, 8, 16,
  // 24 or 32 bits.
  if (WordAt(header, kBitmapType) != 0 || WordAt(header, kBitmapBitsPointer) != 0 ||
      decoded.planes != 1 || !(ValidBandBits(bpp) || bpp == 16)) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "brush %" PRIu32 " has type %" PRIu32 ", %" PRIu32 " planes and %" PRIu32
                " bits per pixel",
                decoded.id, WordAt(header, kBitmapType), decoded.planes, bpp);
  }
  // Brush rows are padded to 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8
  // words, so 32 bytes a row. The bits must be exactly rows × height and not empty.
  if (uint64_t{decoded.row_bytes} != (uint64_t{bpp} * decoded.width + 31) / 32 * 4 ||
      uint64_t{decoded.row_bytes} * decoded.height != decoded.bits.size || decoded.bits.size == 0) {
    return Fail(error, Fault::kBadDrawData, record.offset,
                "brush %" PRIu32 " of %" PRIu32 " x %" PRIu32 " has rows of %" PRIu32
                " bytes and %" PRIu32 " bytes of bits",
                decoded.id, decoded.width, decoded.height, decoded.row_bytes, decoded.bits.size);
  }
  *brush = decoded;
  return true;
}

bool CheckBrushUse(const DrawRecord& draw, bool defined, uint64_t offset, Error* error) {
  // Brush 0 means no brush; any other brush must be defined and the drawing must set the
  // pattern-brush flag.
  if (draw.brush == 0 || (defined && (draw.flags & kDrawFlagPatternBrush))) return true;
  return Fail(error, Fault::kUnknownId, offset,
              "the drawing uses brush %" PRIu32 ", which is not a defined pattern brush",
              draw.brush);
}

// The draw must come from DecodeDraw for this record: its data is the band header, and its two
// points are read at the end.
bool DecodeBitmapBand(const Record& record, const DrawRecord& draw, BitmapBand* band,
                      Error* error) {
  const uint64_t at = record.offset;
  if (draw.op != IMFOP_BITMAP) {
    return Fail(error, Fault::kBadRecordFields, at, "the drawing is not IMFOP_BITMAP");
  }
  const uint8_t* header = draw.data;
  // The data size is checked first, so the header's own size and kind words are read only when a
  // whole header is there.
  if (draw.data_size < kBandHeaderSize || bytes::Load16(header + kBandSize) != kBandHeaderSize ||
      bytes::Load16(header + kBandKind) != kBandHeaderKind) {
    return Fail(error, Fault::kBadDrawData, at,
                "IMFOP_BITMAP does not start its data with a %" PRIu32 "-byte band header",
                kBandHeaderSize);
  }
  BitmapBand decoded;
  decoded.flags = WordAt(header, kBandFlags);
  decoded.dest_left = static_cast<int32_t>(WordAt(header, kBandDestLeft));
  decoded.dest_top = static_cast<int32_t>(WordAt(header, kBandDestTop));
  decoded.dest_width = WordAt(header, kBandDestWidth);
  decoded.dest_height = WordAt(header, kBandDestHeight);
  decoded.first_pixel = WordAt(header, kBandFirstPixel);
  decoded.source_width = WordAt(header, kBandSourceWidth);
  decoded.rows = WordAt(header, kBandSourceRows);
  // The raster operation is kept in the high 16 bits of its word.
  decoded.rop3 = WordAt(header, kBandRop) >> 16;
  decoded.region_bytes = WordAt(header, kBandRegionBytes);
  decoded.region_offset = WordAt(header, kBandRegionOffset);
  const uint8_t* bitmap = header + kBandBitmap;
  decoded.bitmap_width = WordAt(bitmap, kBitmapWidth);
  decoded.stride = WordAt(bitmap, kBitmapRowBytes);
  decoded.bits_per_pixel = bytes::Load16(bitmap + kBitmapBitsPerPixel);
  decoded.palette_entries = WordAt(header, kBandPaletteEntries);
  decoded.compressed = WordAt(header, kBandCompressed) == 1;
  decoded.data = ByteView{record.attached, record.attached_size};
  const uint32_t bpp = decoded.bits_per_pixel;

  // The rows must be attached in both ways: flagged in the header and carried by an IMFR_DRAWDATA
  // record.
  if (!(decoded.flags & kBandAttached) || record.type != IMFR_DRAWDATA) {
    return Fail(error, Fault::kBadDrawData, at, "a bitmap band without attached rows");
  }
  if (!ValidBandBits(bpp) || bytes::Load16(bitmap + kBitmapPlanes) != 1 ||
      WordAt(bitmap, kBitmapHeight) != decoded.rows) {
    return Fail(error, Fault::kBadDrawData, at,
                "the band's rows are %" PRIu32 " bits per pixel, %" PRIu32 " rows as %" PRIu32,
                bpp, WordAt(bitmap, kBitmapHeight), decoded.rows);
  }
  // Taken in 64 bits, so rows × stride cannot wrap before it is compared with the header's byte
  // count.
  const uint64_t band_bytes = uint64_t{decoded.rows} * decoded.stride;
  if (decoded.rows == 0 || decoded.source_width == 0 ||
      WordAt(header, kBandDataBytes) != band_bytes) {
    return Fail(error, Fault::kBadDrawData, at,
                "the band holds %" PRIu32 " bytes, not %" PRIu32 " rows of %" PRIu32,
                WordAt(header, kBandDataBytes), decoded.rows, decoded.stride);
  }
  // The region: its pixels inside its bytes, its bytes inside a row.
  const uint64_t region_bits = (uint64_t{decoded.first_pixel} + decoded.source_width) * bpp;
  // Below 8 bits, first_pixel must fall in the first byte of the region: at 4 bits it may be 0 or
  // 1. With first_pixel 1 and 5 pixels at 4 bits, 24 bits round to 3 bytes, which region_bytes
  // must cover, and region_offset + region_bytes must fit in a row. At 8 bits and more,
  // first_pixel must be 0.
  if ((bpp >= 8 ? decoded.first_pixel != 0 : decoded.first_pixel >= 8 / bpp) ||
      (region_bits + 7) / 8 > decoded.region_bytes ||
      uint64_t{decoded.region_offset} + decoded.region_bytes > decoded.stride ||
      uint64_t{decoded.bitmap_width} * bpp > uint64_t{decoded.stride} * 8) {
    return Fail(error, Fault::kBadDrawData, at,
                "the region (%" PRIu32 " pixels from byte %" PRIu32
                ") does not lie in rows of %" PRIu32 " bytes",
                decoded.source_width, decoded.region_offset, decoded.stride);
  }
  // The palette and what follows it.
  const uint32_t palette_bytes = bytes::Load16(header + kBandPaletteBytes);
  const uint32_t palette_offset = bytes::Load16(header + kBandPaletteOffset);
  const uint32_t further_bytes = bytes::Load16(header + kBandFurtherBytes);
  const uint32_t further_offset = bytes::Load16(header + kBandFurtherOffset);
  // The data is laid out as header, palette, further bytes, ending exactly at data_size. Each
  // palette entry takes 4 bytes, none are allowed above 8 bits, and at most 2^bpp below: at 4 bits
  // up to 16 entries, 64 bytes, with further bytes then starting at kBandHeaderSize + 64.
  if (palette_bytes != 4 * uint64_t{decoded.palette_entries} || palette_offset != kBandHeaderSize ||
      further_offset != kBandHeaderSize + palette_bytes ||
      draw.data_size != uint64_t{further_offset} + further_bytes ||
      (bpp > 8 && decoded.palette_entries != 0) ||
      (bpp <= 8 && decoded.palette_entries > (1u << bpp))) {
    return Fail(error, Fault::kBadDrawData, at,
                "the band's palette (%" PRIu32 " entries, %" PRIu32 " bytes at %" PRIu32
                ") does not fit its data of %" PRIu32 " bytes",
                decoded.palette_entries, palette_bytes, palette_offset, draw.data_size);
  }
  decoded.palette = header + kBandHeaderSize;
  if (decoded.compressed) {
    // Packed rows must have the size the header states and fill exactly rows × stride.
    if (WordAt(header, kBandCompressedSize) != decoded.data.size ||
        !PackedRowsFit(decoded.data.data, decoded.data.size, decoded.rows, decoded.stride)) {
      return Fail(error, Fault::kBadDrawData, at,
                  "the %" PRIu32 " packed bytes of the band do not unpack to %" PRIu32
                  " rows of %" PRIu32 " bytes",
                  decoded.data.size, decoded.rows, decoded.stride);
    }
  } else if (decoded.data.size != band_bytes || WordAt(header, kBandCompressed) != 0) {
    return Fail(error, Fault::kBadDrawData, at,
                "the band carries %" PRIu32 " bytes of rows, expected %" PRIu64, decoded.data.size,
                band_bytes);
  }
  // The points are the destination of the band, inclusive.
  const PointL p0 = PointAt(draw, 0), p1 = PointAt(draw, 1);
  // The two points are the inclusive corners of the destination: left 100 and width 50 need p1.x =
  // 149. A zero width or height is rejected, since it would put p1 before p0.
  if (decoded.dest_width == 0 || decoded.dest_height == 0 || p0.x != decoded.dest_left ||
      p0.y != decoded.dest_top ||
      int64_t{p1.x} != int64_t{decoded.dest_left} + decoded.dest_width - 1 ||
      int64_t{p1.y} != int64_t{decoded.dest_top} + decoded.dest_height - 1) {
    return Fail(error, Fault::kBadDrawData, at,
                "the points of the band are not its destination rectangle");
  }
  *band = decoded;
  return true;
}

bool ExpandBitmapBand(const BitmapBand& band, std::vector<uint32_t>* pixels, Error* error) {
  // Both the unpacked rows and the output pixels are held to the size limit before anything is
  // allocated.
  const uint64_t band_bytes = uint64_t{band.rows} * band.stride;
  if (band_bytes > kMaxExpandedBytes ||
      uint64_t{band.rows} * band.source_width > kMaxExpandedBytes / 4) {
    return Fail(error, Fault::kBadDrawData, 0, "the band is too large to expand");
  }
  std::vector<uint8_t> unpacked;
  const uint8_t* rows = band.data.data;
  if (band.compressed) {
    unpacked.resize(static_cast<size_t>(band_bytes));
    // Packed rows are unpacked into a buffer of exactly rows × stride bytes; a band that does not
    // unpack fails with nothing written to pixels.
    if (bandcodec::DecompressBand(band.data.data, band.data.size, band.rows, band.stride,
                                  unpacked.data(), static_cast<uint32_t>(band_bytes)) !=
        bandcodec::Status::kOk) {
      return Fail(error, Fault::kBadDrawData, 0, "the band's packed rows do not unpack");
    }
    rows = unpacked.data();
  }
  const uint32_t bpp = band.bits_per_pixel;
  const uint32_t width = band.source_width;
  const uint32_t entries = band.palette_entries;
  // The output is one 32-bit colour per source pixel, row by row, zero-filled first; a later
  // palette fault leaves it partly filled.
  pixels->assign(size_t{band.rows} * width, 0);
  for (uint32_t m = 0; m < band.rows; ++m) {
    const uint8_t* row = rows + size_t{m} * band.stride + band.region_offset;
    // With the bottom-up flag the first stored row becomes the last output row.
    const uint32_t y = (band.flags & kBandBottomUp) ? band.rows - 1 - m : m;
    uint32_t* out = pixels->data() + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t color;
      if (bpp <= 8) {
        const uint32_t bit = (band.first_pixel + x) * bpp;
        // Pixels are packed from the high bits of each byte: at 4 bits with first_pixel 1, pixel 0
        // is bit 4, so byte 0 shifted by 8 − 4 − 4 = 0, its low nibble.
        const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (entries == 0) {
          // With no palette an index becomes grey, scaled to 0..255: at 4 bits, index 5 gives 5 ×
          // 255 / 15 = 85 in each of the three low bytes.
          const uint32_t grey = index * 255 / ((1u << bpp) - 1);
          color = grey | (grey << 8) | (grey << 16);
        } else if (index < entries) {
          // Only the low three bytes of a palette entry are kept.
          color = bytes::Load32(band.palette + 4 * index) & 0xFFFFFF;
        } else {
          // Errors here carry offset 0, since the band no longer knows its record.
          return Fail(error, Fault::kBadDrawData, 0,
                      "pixel index %" PRIu32 " lies beyond the palette of %" PRIu32, index,
                      entries);
        }
      } else {
        const uint8_t* p = row + size_t{x} * (bpp / 8);
        // Deeper pixels take their first three bytes in stored order, or reversed when the BGR
        // flag is set; a 32-bit pixel's fourth byte is ignored.
        color = (band.flags & kBandBgr) ? p[2] | (p[1] << 8) | (p[0] << 16)
                                        : p[0] | (p[1] << 8) | (p[2] << 16);
      }
      // The mirrored flag writes each row right to left.
      out[(band.flags & kBandMirrored) ? width - 1 - x : x] = color;
    }
  }
  return true;
}

bool DecodeGlyphRun(const DrawRecord& draw, GlyphRun* run, Error* error) {
  const uint32_t size = draw.data_size;
  // The list must hold its header and at least one whole entry; any partial entry fails.
  if (draw.op != IMFOP_GLYPHRUN || size < kRunHeaderSize + kRunEntrySize ||
      (size - kRunHeaderSize) % kRunEntrySize != 0) {
    return Fail(error, Fault::kBadDrawData, 0,
                "a glyph run list of %" PRIu32 " bytes is not a header and whole entries", size);
  }
  GlyphRun decoded;
  // The header holds the number of entries used, then the left and bottom coordinates of the run.
  decoded.used = WordAt(draw.data, 0);
  decoded.left = static_cast<int32_t>(WordAt(draw.data, 4));
  decoded.bottom = static_cast<int32_t>(WordAt(draw.data, 8));
  decoded.capacity = (size - kRunHeaderSize) / kRunEntrySize;
  decoded.entries = draw.data + kRunHeaderSize;
  // Between 1 and capacity entries must be in use; the unused ones after them are never read.
  if (decoded.used == 0 || decoded.used > decoded.capacity) {
    return Fail(error, Fault::kBadDrawData, 0,
                "the glyph run uses %" PRIu32 " of its %" PRIu32 " entries", decoded.used,
                decoded.capacity);
  }
  *run = decoded;
  return true;
}

void GlyphRunEntry(const GlyphRun& run, uint32_t index, uint32_t* glyph, int32_t* advance) {
  // There is no bounds check: index must be below run.capacity. Each entry holds a glyph id, then
  // a signed advance at byte 4.
  const uint8_t* entry = run.entries + size_t{index} * kRunEntrySize;
  *glyph = bytes::Load32(entry);
  *advance = static_cast<int32_t>(bytes::Load32(entry + 4));
}

// defined is the caller's lookup of glyph ids defined so far. IMFOP_GLYPH names one glyph in its
// header, IMFOP_GLYPHRUN names one per used entry, and every other operation passes.
bool CheckGlyphUse(const DrawRecord& draw, const std::function<bool(uint32_t)>& defined,
                   uint64_t offset, Error* error) {
  if (draw.op == IMFOP_GLYPH) {
    if (defined(draw.glyph)) return true;
    return Fail(error, Fault::kUnknownId, offset, "glyph %" PRIu32 " is not defined", draw.glyph);
  }
  if (draw.op != IMFOP_GLYPHRUN) return true;
  GlyphRun run;
  if (!DecodeGlyphRun(draw, &run, error)) {
    // DecodeGlyphRun reports offset 0, so the record's offset is put in here.
    if (error != nullptr) error->offset = offset;
    return false;
  }
  // Only the used entries are checked, matching what DecodeGlyphRun accepted.
  for (uint32_t i = 0; i < run.used; ++i) {
    uint32_t glyph;
    int32_t advance;
    GlyphRunEntry(run, i, &glyph, &advance);
    if (!defined(glyph)) {
      return Fail(error, Fault::kUnknownId, offset,
                  "entry %" PRIu32 " of the glyph run names glyph %" PRIu32
                  ", which is not defined",
                  i, glyph);
    }
  }
  return true;
}

}  // namespace journal
