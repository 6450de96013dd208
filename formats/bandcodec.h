// Band codec for the bitmap bands of the journal.
//
// A compressed band is the concatenation, row by row, of
//
//   PackBits(row 0), PackBits(row 1 XOR row 0), PackBits(row 2 XOR row 1), ...
//
// each packing exactly one stride of bytes. Rows after the first are XORed
// with the row above so that flat or vertically repeating areas turn into runs
// of zeros. The band carries no header of its own: rows, stride and the packed
// length travel in the bitmap operation that owns it.
//
// PackBits (the TIFF 32773 scheme) is a sequence of pieces, each a header byte
// h and its data:
//
//   h = 0x00..0x7F   h + 1 literal bytes follow
//   h = 0x81..0xFF   one byte follows, repeated 257 - h times (128 down to 2)
//   h = 0x80         no data; the piece is skipped
//
// The encoder here writes literal pieces of at most 128 bytes and run pieces
// of 2 to 127 bytes, never 0x80 or 0x81; the decoder accepts all of the above.
// A run piece of one byte is written as a one-byte literal (header 0).
//
// The encoder runs in the kernel-mode graphics driver, so this file uses no
// runtime beyond memcpy and memset and allocates nothing: every buffer comes
// from the caller. The decoder serves the journal reader and the tools and
// treats the packed bytes as hostile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bandcodec {

// The band to compress. Rows follow one another at `stride` bytes.
struct BandDescription {
  uint32_t rows;
  uint32_t stride;           // bytes per row
  const uint8_t* first_row;  // read only while compressing
};

// The working area of one compression, laid out by the caller. This is an
// in-memory interface between the bitmap recorder and the compressor, never a
// byte format: the pointers have the native width, and `size` holds
// kControlBlockSize whatever sizeof says on the running architecture.
struct ControlBlock {
  uint32_t size;                // kControlBlockSize, set by the caller
  uint32_t unused;              // 0; never read
  uint8_t* output;              // packed bytes go here; null asks for the sizes
  uint8_t* further_data;        // side data area; this compressor writes none
  uint8_t* work_row;            // one row of scratch for the XOR of two rows
  uint32_t output_capacity;     // filled by the size query; bounds the output
  uint32_t further_data_size;   // filled by the size query: always 0
  uint32_t work_row_size;       // filled by the size query: the stride
  uint32_t band_size;           // rows * stride, set by the caller for itself
};

inline constexpr uint32_t kControlBlockSize = 36;

// Packs `length` bytes of `source` into `destination`, which holds
// `capacity` bytes. Returns the number of bytes written, or 0 when the packed
// row would not fit (nothing past `capacity` is ever written) or when
// `length` is 0.
//
// Runs of 3 or more equal bytes end the pending literal and are written as run
// pieces of at most 127; shorter runs stay in the literal, except the last run
// of the input, which is always written as a run whatever its length.
uint32_t PackRow(const uint8_t* source, uint32_t length, uint8_t* destination,
                 uint32_t capacity);

// With control->output null: fills output_capacity (band size + band size / 4),
// further_data_size (0) and work_row_size (the stride) and returns 1.
// Otherwise packs the band into control->output using control->work_row and
// returns the number of bytes written, which is always less than the band's
// size; 0 when the band does not compress (its packed rows would take as many
// bytes as the band or more) or the output would not have room, in which case
// the caller sends the band raw. The compressor stops as soon as either is
// known and writes at most min(output_capacity, band size - 1) bytes, so an
// output of the band's size is always enough; the size query still reports
// the larger capacity that callers have always allocated.
//
// Returns 0 in either mode for a control block whose size is not
// kControlBlockSize, an empty band, or a band whose size or capacity does not
// fit in 32 bits.
uint32_t CompressBand(const BandDescription* band, ControlBlock* control);

enum class Status : uint8_t {
  kOk,
  kInvalidBand,     // no rows, no stride, or rows * stride does not fit 32 bits
  kOutputTooSmall,  // the output cannot hold rows * stride bytes
  kTruncated,       // the packed bytes end before the last row is complete
  kRowOverrun,      // a piece runs past the end of its row
  kTrailingBytes,   // bytes remain after the last row
};

// Unpacks one row of `stride` bytes from the start of `packed` into `row`.
// On success stores the number of packed bytes read in `consumed`. No-op
// headers (0x80) before the row's first piece and between pieces are skipped;
// reading stops as soon as the row is full.
Status UnpackRow(const uint8_t* packed, uint32_t packed_length, uint8_t* row, uint32_t stride,
                 uint32_t* consumed);

// Reverses CompressBand: unpacks `rows` rows of `stride` bytes from the
// `packed_length` bytes at `packed` into `output` (capacity
// `output_capacity`), undoing the XOR with the row above. Every packed byte
// must belong to a row. On failure the contents of the first rows * stride
// bytes of `output` are unspecified; nothing outside them is touched.
Status DecompressBand(const uint8_t* packed, uint32_t packed_length, uint32_t rows,
                      uint32_t stride, uint8_t* output, uint32_t output_capacity);

}  // namespace bandcodec
