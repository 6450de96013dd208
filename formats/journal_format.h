// The journal stream: what the recording graphics driver writes, the spool
// side stores and the renderer consumes.
//
// All integers are little-endian; sizes and offsets are in bytes; coordinates
// are device pixels (32-bit signed). Records follow each other byte for byte
// with no alignment, so every field is read and written through
// byteorder.h, never through a structure.
//
// Stream:  "YIMF"  record  record  ...
// Stream offsets count from the first byte of the signature: the first
// record starts at offset 4.
//
// Record:
//   offset  0  ulMagic       0xDCA99ACD
//   offset  4  cjRecord      total size: header, offset table, parameters, attached data
//   offset  8  cjAttached    size of the attached data at the end of the record, or 0
//   offset 12  cjPrevRecord  cjRecord of the record written before it (0 for the first)
//   offset 16  iRecordType   JournalRecord below
//   offset 20  ulValue       per-type value (an id, a count or a marker)
//   offset 24  ulReserved    0
//   offset 28  cParams       0 to 3
//   offset 32  aoffParam     only when cParams > 0: cParams + 1 entries. Entry i is
//                            the offset of parameter i from the record start, or 0
//                            when the parameter is absent; the last entry is where
//                            the parameters end and the attached data begins.
//
// A record without parameters is exactly 32 bytes. The size of a parameter
// is the distance from its offset to the next non-zero offset (or the end
// entry).
#pragma once

#include <cstdint>

namespace journal {

inline constexpr uint8_t kSignature[4] = {'Y', 'I', 'M', 'F'};
inline constexpr uint32_t kSignatureSize = 4;
inline constexpr uint32_t kRecordMagic = 0xDCA99ACD;
inline constexpr uint32_t kRecordHeaderSize = 32;
inline constexpr uint32_t kMaxParams = 3;

// Field offsets inside the record header.
inline constexpr uint32_t kRecMagic = 0;
inline constexpr uint32_t kRecSize = 4;
inline constexpr uint32_t kRecAttached = 8;
inline constexpr uint32_t kRecPrevSize = 12;
inline constexpr uint32_t kRecType = 16;
inline constexpr uint32_t kRecValue = 20;
inline constexpr uint32_t kRecReserved = 24;
inline constexpr uint32_t kRecParamCount = 28;
inline constexpr uint32_t kRecOffsetTable = 32;

// Record types (iRecordType).
enum JournalRecord : uint32_t {
  IMFR_JOB = 0,          // job start (value 0 or 2) and, last of all, the end marker
  IMFR_DOCINFO = 1,      // BLOCK_DOCINFO
  IMFR_STARTPAGE = 2,
  IMFR_ENDPAGE = 3,
  IMFR_ENDDOC = 4,
  IMFR_DEVMODE = 5,      // BLOCK_DEVMODE, between pages
  IMFR_FONT = 6,         // value: font id; 232-byte font descriptor
  IMFR_GLYPH = 7,        // value: glyph id; 48-byte glyph header, glyph bits
  IMFR_DRAW = 8,         // IMFDRAW, points, extra data
  IMFR_DRAWDATA = 9,     // the same, with attached data
  IMFR_ENDCLIP = 10,
  IMFR_BRUSH = 11,       // value: brush id; 24-byte pattern header, pattern bits
  IMFR_DOCTRAILER = 12,  // value: page count; BLOCK_DOCTRAILER
  IMFR_PAGETRAILER = 13, // BLOCK_PAGETRAILER
};
inline constexpr uint32_t kRecordTypeCount = 14;

// ulValue of the IMFR_JOB that starts the job: 2 when the devmode's option
// flags select it, else 0; and of the one that ends the stream.
inline constexpr uint32_t kJobStartValue = 0;
inline constexpr uint32_t kJobStartValueSelected = 2;
inline constexpr uint32_t kJobEndValue = 0xFFFFFFFF;

// The type offset table: the stream offset of the latest record of each type 0-15.
inline constexpr uint32_t kTypeOffsetEntries = 16;

// The page table holds two entries per page: the offsets of its IMFR_STARTPAGE
// and IMFR_ENDPAGE records. The writer keeps the first 10 pages inline.
inline constexpr uint32_t kInlinePages = 10;

// IMFDRAW: parameter 0 of IMFR_DRAW and IMFR_DRAWDATA, ten 32-bit fields.
inline constexpr uint32_t kDrawHeaderSize = 40;
inline constexpr uint32_t kDrawOp = 0;
inline constexpr uint32_t kDrawForeColor = 4;
inline constexpr uint32_t kDrawBackColor = 8;
inline constexpr uint32_t kDrawBrush = 12;
inline constexpr uint32_t kDrawFlags = 16;
inline constexpr uint32_t kDrawGlyph = 20;
inline constexpr uint32_t kDrawRefX = 24;
inline constexpr uint32_t kDrawRefY = 28;
inline constexpr uint32_t kDrawPointCount = 32;
inline constexpr uint32_t kDrawDataSize = 36;
inline constexpr uint32_t kPointSize = 8;  // POINTL: x then y

// Drawing operations (iOp).
enum DrawOp : uint32_t {
  IMFOP_POLYLINE = 1,
  IMFOP_POLYGON = 2,
  IMFOP_RECT = 8,
  IMFOP_BITMAP = 9,
  IMFOP_GLYPH = 10,
  IMFOP_GLYPHRUN = 11,
  IMFOP_SEGMENTS = 0x101,
};

// flDraw bits.
inline constexpr uint32_t kDrawFlagWideLine = 0x08;      // a line drawn as polygons of a width
inline constexpr uint32_t kDrawFlagClip = 0x10;          // the geometry becomes the clip
inline constexpr uint32_t kDrawFlagWidePolygon = 0x60;   // added to wide-line polygons
inline constexpr uint32_t kDrawFlagWinding = 0x40;       // winding fill (else alternate)
inline constexpr uint32_t kDrawFlagPatternBrush = 0x80;
inline constexpr uint32_t kDrawMixShift = 8;              // bits 8-12: mix/raster code
inline constexpr uint32_t kDrawMixMask = 0x1F00;

// Mix codes (the two-operand raster operations R2_BLACK 1 ... R2_WHITE 16).
inline constexpr uint32_t kMixBlack = 1;
inline constexpr uint32_t kMixNop = 11;        // the destination is left alone
inline constexpr uint32_t kMixCopyPen = 13;
inline constexpr uint32_t kMixWhite = 16;

// Colour meaning "no solid colour is painted".
inline constexpr uint32_t NO_COLOR = 0x55000000;

// Separates the sub-paths of an IMFOP_POLYGON.
inline constexpr int32_t kSubpathBreak = -2000000000;

// Byte 9 of an IMFOP_BITMAP's extra data: bit 7 set when the palette is grey.
inline constexpr uint32_t kBitmapGreyFlagByte = 9;
inline constexpr uint8_t kBitmapGreyFlag = 0x80;

// A Windows BITMAP structure as the journal stores it: 24 bytes on every
// architecture (the bits pointer is 4 zero bytes).
//   0 type (0)  4 width  8 height  12 bytes per row  16 planes (16-bit)
//   18 bits per pixel (16-bit)  20 bits pointer (0)
inline constexpr uint32_t kBitmapStructSize = 24;
inline constexpr uint32_t kBitmapWidth = 4;
inline constexpr uint32_t kBitmapHeight = 8;
inline constexpr uint32_t kBitmapRowBytes = 12;
inline constexpr uint32_t kBitmapPlanes = 16;
inline constexpr uint32_t kBitmapBitsPerPixel = 18;

// The bitmap band header: the first 108 bytes of an IMFOP_BITMAP's extra
// data, followed by the palette (32-bit colours) and any further data. The
// band's rows are the record's attached data, compressed or not.
inline constexpr uint32_t kBandHeaderSize = 108;
inline constexpr uint16_t kBandHeaderKind = 38;
inline constexpr uint32_t kBandSize = 0;            // 16-bit: 108
inline constexpr uint32_t kBandKind = 2;            // 16-bit: 38
inline constexpr uint32_t kBandFlags = 8;
inline constexpr uint32_t kBandDestLeft = 12;
inline constexpr uint32_t kBandDestTop = 16;        // of this band
inline constexpr uint32_t kBandDestWidth = 20;
inline constexpr uint32_t kBandDestHeight = 24;     // of this band
inline constexpr uint32_t kBandFirstPixel = 28;     // index of the first pixel in its byte (< 8 bpp)
inline constexpr uint32_t kBandSourceWidth = 36;    // pixels of the source region
inline constexpr uint32_t kBandSourceRows = 40;     // rows in this band
inline constexpr uint32_t kBandRop = 44;            // foreground ROP3 << 16
inline constexpr uint32_t kBandRegionBytes = 48;    // bytes per row the region covers
inline constexpr uint32_t kBandDataBytes = 52;      // rows x stride
inline constexpr uint32_t kBandRegionOffset = 60;   // byte offset of the region in a row
inline constexpr uint32_t kBandBitmap = 64;         // the rows as a BITMAP structure
inline constexpr uint32_t kBandPaletteEntries = 88;
inline constexpr uint32_t kBandCompressed = 92;     // 1 when the attached rows are packed
inline constexpr uint32_t kBandCompressedSize = 96;
inline constexpr uint32_t kBandPaletteBytes = 100;  // 16-bit
inline constexpr uint32_t kBandPaletteOffset = 102; // 16-bit: 108
inline constexpr uint32_t kBandFurtherBytes = 104;  // 16-bit
inline constexpr uint32_t kBandFurtherOffset = 106; // 16-bit: 108 + palette bytes

// Band header flags.
inline constexpr uint32_t kBandBgr = 0x08;        // 24-bit data in blue-green-red byte order
inline constexpr uint32_t kBandBottomUp = 0x10;   // rows run bottom to top relative to the destination
inline constexpr uint32_t kBandMirrored = 0x20;   // the destination is mirrored horizontally
inline constexpr uint32_t kBandAttached = 0x80;   // the rows follow as attached data
inline constexpr uint32_t kBandGreyPalette = 0x8000;  // 1-bit image with two grey colours

// Bands of an image drawn at its own height hold at most this many rows.
inline constexpr uint32_t kBandMaxRows = 128;

// IMFR_FONT: the 232-byte font descriptor.
inline constexpr uint32_t kFontDescriptorSize = 232;
inline constexpr uint32_t kFontSize = 0;            // 232
inline constexpr uint32_t kFontUniq = 4;
inline constexpr uint32_t kFontTTUniq = 8;
inline constexpr uint32_t kFontEmHeight = 12;
inline constexpr uint32_t kFontAverageWidth = 16;
inline constexpr uint32_t kFontOrientation = 24;    // 0, or 360 for rotated or mirrored text
inline constexpr uint32_t kFontResolutionX = 32;
inline constexpr uint32_t kFontResolutionY = 36;
inline constexpr uint32_t kFontFlags = 40;
inline constexpr uint32_t kFontWeight = 44;
inline constexpr uint32_t kFontAscender = 48;
inline constexpr uint32_t kFontMaxWidth = 52;
inline constexpr uint32_t kFontSpaceWidth = 56;
inline constexpr uint32_t kFontCharSet = 60;
inline constexpr uint32_t kFontFirstChar = 64;      // 16-bit
inline constexpr uint32_t kFontLastChar = 66;       // 16-bit
inline constexpr uint32_t kFontFaceName = 104;      // UTF-16, zero-terminated
inline constexpr uint32_t kFontFaceNameUnits = 64;  // room for 63 characters and the zero
// Font flags.
inline constexpr uint32_t kFontFlagsAlways = 0x80 | 0x200 | 0x400;
inline constexpr uint32_t kFontFixedPitch = 0x1000;
inline constexpr uint32_t kFontItalic = 0x2000;
inline constexpr uint32_t kFontSimulatedBold = 0x10000;

// IMFR_GLYPH: the 48-byte glyph header; parameter 1 holds the bits, 1 bit
// per pixel, rows of (width + 7) / 8 bytes, top row first.
inline constexpr uint32_t kGlyphHeaderSize = 48;
inline constexpr uint32_t kGlyphFont = 0;
inline constexpr uint32_t kGlyphFlags = 4;
inline constexpr uint32_t kGlyphCode = 8;
inline constexpr uint32_t kGlyphAdvance = 12;
inline constexpr uint32_t kGlyphWidth = 16;
inline constexpr uint32_t kGlyphHeight = 20;
inline constexpr uint32_t kGlyphRowBytes = 24;
inline constexpr uint32_t kGlyphBitsPerPixel = 28;
inline constexpr uint32_t kGlyphBox = 32;           // x0, y0, x1, y1; y counted upward
inline constexpr uint32_t kGlyphFlagsPlain = 0x80;

// The extra data of IMFOP_GLYPHRUN: a header of (entries used, run box
// left, run box bottom), then one entry per glyph of the string: (glyph id,
// advance to the next glyph, 0).
inline constexpr uint32_t kRunHeaderSize = 12;
inline constexpr uint32_t kRunEntrySize = 12;

// IMFR_BRUSH: parameter 0 is a BITMAP structure describing the pattern,
// parameter 1 the pattern rows (height x bytes per row), top row first.

// Tagged blocks inside records. Every block starts with tag 0 = its kind.
enum BlockKind : uint32_t {
  BLOCK_DOCINFO = 1,
  BLOCK_DOCTRAILER = 2,
  BLOCK_PAGETRAILER = 3,
  BLOCK_DEVMODE = 4,
};

// BLOCK_DOCINFO
inline constexpr uint32_t kDocInfoName = 1;         // text: document name
inline constexpr uint32_t kDocInfoAddress = 2;      // text: logical address
inline constexpr uint32_t kDocInfoDevmode = 3;      // unsigned, unit 2: devmode copy
// BLOCK_DOCTRAILER
inline constexpr uint32_t kDocTrailerPages = 1;     // unsigned, unit 4
inline constexpr uint32_t kDocTrailerTypeTable = 2; // unsigned, unit 4: 16 offsets
inline constexpr uint32_t kDocTrailerPageTable = 3; // unsigned, unit 4: 2 offsets per page
inline constexpr uint32_t kDocTrailerNoColor = 4;   // signed, unit 4: 1 when no page used colour
// BLOCK_PAGETRAILER
inline constexpr uint32_t kPageTrailerDevmode = 3;  // unsigned, unit 2
inline constexpr uint32_t kPageTrailerNoColor = 4;  // signed, unit 4: 1 when the page used no colour
// BLOCK_DEVMODE
inline constexpr uint32_t kDevmodeBlockDevmode = 3; // unsigned, unit 2

}  // namespace journal
