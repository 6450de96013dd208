#include "bandcodec.h"

#include <bit>
#include <cstring>

namespace bandcodec {

namespace {

constexpr uint32_t kMaxLiteralPiece = 128;
constexpr uint32_t kMaxRunPiece = 127;
constexpr uint8_t kNoOpHeader = 0x80;

// The output of PackRow: the next free byte and how many bytes are left.
// Each Put checks the room for everything it is about to write before writing
// any of it, so a row that does not fit never touches memory past the end.
struct Sink {
  uint8_t* next;
  uint32_t room;

  bool PutLiteral(const uint8_t* bytes, uint32_t length) {
    if (length == 0) return true;
    const uint32_t headers = length / kMaxLiteralPiece + (length % kMaxLiteralPiece != 0);
    if (length > room || headers > room - length) return false;
    room -= length + headers;
    while (length != 0) {
      const uint32_t piece = length < kMaxLiteralPiece ? length : kMaxLiteralPiece;
      *next++ = static_cast<uint8_t>(piece - 1);
      std::memcpy(next, bytes, piece);
      next += piece;
      bytes += piece;
      length -= piece;
    }
    return true;
  }

  // A piece of one byte gets header 0, which readers take as a one-byte
  // literal: the same bytes either way.
  bool PutRun(uint8_t value, uint32_t length) {
    const uint32_t pieces = length / kMaxRunPiece + (length % kMaxRunPiece != 0);
    if (pieces > room / 2) return false;
    room -= 2 * pieces;
    while (length != 0) {
      const uint32_t piece = length < kMaxRunPiece ? length : kMaxRunPiece;
      *next++ = static_cast<uint8_t>(1 - piece);
      *next++ = value;
      length -= piece;
    }
    return true;
  }
};

// Rows are scanned a machine word at a time: after the XOR with the row above,
// long runs of zeros are the bulk of most bands, and in photographic rows
// equal neighbours are uncommon, so runs and stretches of literal bytes are
// both usually longer than a word.
using Word = size_t;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x0101...01
constexpr Word kHighs = kOnes << 7;      // 0x8080...80

Word LoadWord(const uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index, in little-endian memory order, of the lowest byte of a nonzero
// `mask` that has a bit set.
uint32_t FirstFlaggedByte(Word mask) {
  return static_cast<uint32_t>(std::countr_zero(mask)) / 8;
}

// The first q in [p, end - 2) with q[0] == q[1] == q[2], or end when there is
// none: the start of the next run long enough to end a literal, provided `p`
// starts a run. Pairs stay in the literal, so they need no stop.
const uint8_t* NextTriple(const uint8_t* p, const uint8_t* end) {
  // (w XOR w one byte on) OR (w one byte on XOR w two bytes on) has a zero
  // byte exactly where three neighbours are equal. The lowest byte the
  // zero-byte test flags is always a true zero (borrows only travel upwards),
  // which on a little-endian machine is the first triple in memory order.
  while (static_cast<size_t>(end - p) >= sizeof(Word) + 2) {
    const Word middle = LoadWord(p + 1);
    const Word x = (LoadWord(p) ^ middle) | (middle ^ LoadWord(p + 2));
    const Word zeros = (x - kOnes) & ~x & kHighs;
    if (zeros != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + FirstFlaggedByte(zeros);
      }
      break;
    }
    p += sizeof(Word);
  }
  for (; end - p >= 3; ++p) {
    if (p[0] == p[1] && p[1] == p[2]) return p;
  }
  return end;
}

// The end of the run of bytes equal to *p.
const uint8_t* RunEnd(const uint8_t* p, const uint8_t* end) {
  const uint8_t value = *p++;
  const Word pattern = value * kOnes;
  while (static_cast<size_t>(end - p) >= sizeof(Word)) {
    const Word differences = LoadWord(p) ^ pattern;
    if (differences != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + FirstFlaggedByte(differences);
      }
      break;
    }
    p += sizeof(Word);
  }
  while (p != end && *p == value) ++p;
  return p;
}

// out = a XOR b over n bytes; out may be a.
void XorRows(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  for (; n - i >= sizeof(Word); i += sizeof(Word)) {
    const Word w = LoadWord(a + i) ^ LoadWord(b + i);
    std::memcpy(out + i, &w, sizeof w);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// rows * stride, or 0 when the band is empty or its size does not fit 32 bits.
uint32_t BandSize(uint32_t rows, uint32_t stride) {
  if (rows == 0 || stride == 0 || rows > UINT32_MAX / stride) return 0;
  return rows * stride;
}

}  // namespace

uint32_t PackRow(const uint8_t* source, uint32_t length, uint8_t* destination,
                 uint32_t capacity) {
  if (length == 0) return 0;
  Sink sink{destination, capacity};
  const uint8_t* const end = source + length;
  const uint8_t* literal = source;  // start of the pending literal
  const uint8_t* run = source;      // where the search for runs goes on
  const uint8_t* last = nullptr;    // start of the last run of the row
  for (;;) {
    // Runs of one or two stay in the literal, so only a run of three or more
    // stops the search. `run` always starts a run, so the first three equal
    // bytes found from there start the next such run.
    const uint8_t* const next = NextTriple(run, end);
    if (next == end) {
      // No run of three is left: the last run is the last byte or two.
      last = end - 1;
      if (last > run && last[-1] == last[0]) --last;
      break;
    }
    const uint8_t* const run_end = RunEnd(next, end);
    if (run_end == end) {
      last = next;
      break;
    }
    if (!sink.PutLiteral(literal, static_cast<uint32_t>(next - literal)) ||
        !sink.PutRun(*next, static_cast<uint32_t>(run_end - next))) {
      return 0;
    }
    literal = run = run_end;
  }
  // The last run of the row goes out as a run whatever its length.
  if (!sink.PutLiteral(literal, static_cast<uint32_t>(last - literal)) ||
      !sink.PutRun(*last, static_cast<uint32_t>(end - last))) {
    return 0;
  }
  return capacity - sink.room;
}

uint32_t CompressBand(const BandDescription* band, ControlBlock* control) {
  if (band == nullptr || control == nullptr || control->size != kControlBlockSize) return 0;
  const uint32_t rows = band->rows;
  const uint32_t stride = band->stride;
  const uint32_t band_size = BandSize(rows, stride);
  if (band_size == 0 || band_size / 4 > UINT32_MAX - band_size) return 0;

  if (control->output == nullptr) {
    control->output_capacity = band_size + band_size / 4;
    control->further_data_size = 0;
    control->work_row_size = stride;
    return 1;
  }

  const uint8_t* row = band->first_row;
  if (row == nullptr) return 0;
  if (rows > 1 && (control->work_row == nullptr || control->work_row_size < stride)) return 0;

  // The recorder keeps a packed band only when it is smaller than the band
  // itself, so the output is bounded by one byte less than the band: a band
  // that does not compress stops as soon as its packed rows would reach the
  // band's size and never writes past band_size - 1 bytes of the output.
  uint8_t* const output = control->output;
  const uint32_t capacity =
      control->output_capacity < band_size - 1 ? control->output_capacity : band_size - 1;
  uint8_t* const work = control->work_row;
  uint32_t used = PackRow(row, stride, output, capacity);
  if (used == 0) return 0;
  for (uint32_t r = 1; r < rows; ++r) {
    const uint8_t* const above = row;
    row += stride;
    XorRows(work, row, above, stride);
    const uint32_t packed = PackRow(work, stride, output + used, capacity - used);
    if (packed == 0) return 0;
    used += packed;
  }
  return used;
}

Status UnpackRow(const uint8_t* packed, uint32_t packed_length, uint8_t* row, uint32_t stride,
                 uint32_t* consumed) {
  uint32_t in = 0;
  uint32_t filled = 0;
  while (filled < stride) {
    if (in == packed_length) return Status::kTruncated;
    const uint8_t header = packed[in++];
    if (header == kNoOpHeader) continue;
    if (header < kNoOpHeader) {
      const uint32_t count = header + 1u;
      if (count > stride - filled) return Status::kRowOverrun;
      if (count > packed_length - in) return Status::kTruncated;
      std::memcpy(row + filled, packed + in, count);
      in += count;
      filled += count;
    } else {
      const uint32_t count = 257u - header;
      if (count > stride - filled) return Status::kRowOverrun;
      if (in == packed_length) return Status::kTruncated;
      std::memset(row + filled, packed[in++], count);
      filled += count;
    }
  }
  *consumed = in;
  return Status::kOk;
}

Status DecompressBand(const uint8_t* packed, uint32_t packed_length, uint32_t rows,
                      uint32_t stride, uint8_t* output, uint32_t output_capacity) {
  const uint32_t band_size = BandSize(rows, stride);
  if (band_size == 0) return Status::kInvalidBand;
  if (output == nullptr || output_capacity < band_size) return Status::kOutputTooSmall;
  if (packed == nullptr) packed_length = 0;

  uint32_t in = 0;
  uint8_t* row = output;
  for (uint32_t r = 0; r < rows; ++r, row += stride) {
    uint32_t consumed = 0;
    const Status status = UnpackRow(packed + in, packed_length - in, row, stride, &consumed);
    if (status != Status::kOk) return status;
    in += consumed;
    if (r != 0) XorRows(row, row, row - stride, stride);
  }
  return in == packed_length ? Status::kOk : Status::kTrailingBytes;
}

}  // namespace bandcodec
