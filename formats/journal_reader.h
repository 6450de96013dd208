// Reading the journal stream (layout in journal_format.h) from memory: its
// records, the walk through them, and the search for the document trailer.
//
// A journal reaches its readers as a spool file, a mapped job file or the
// bytes a test captured from the writer; in every case it is untrusted. The
// reading works in layers, each usable on its own:
//
//   - this reader: ParseHeader checks the 32 bytes of one record header by
//     themselves, for readers that pull records from a stream header first;
//     ParseRecord checks one whole record in memory and yields a view of it
//     (parameters and attached data located, sizes computed without wrap);
//     ReadRecordAt, ForwardWalker and PreviousRecord move through a journal
//     in memory, checking the cjPrevRecord chain on the way; FindDocTrailer
//     locates the document trailer from the end of the stream;
//   - the decoders (journal_decoders.h) read what single records carry: the
//     tagged blocks, the IMFDRAW header and the drawing payloads;
//   - the checks (journal_check.h) scan a whole journal: its structure and
//     framing against its trailer, and its drawing layer.
//
// Nothing here allocates except the containers of the decoded results and
// the error messages. Views point into the caller's bytes, which must stay
// alive while the views are used. Stream offsets are 64-bit so that sizes
// and offsets of any input can be added without wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "journal_format.h"

namespace journal {

// What was wrong, for callers (and tests) that need more than the message.
enum class Fault : uint32_t {
  kNone = 0,
  kBadSignature,  // the stream does not start with "YIMF"
  kTruncated,     // fewer bytes left than a record header
  kBadMagic,
  kBadReserved,
  kBadParamCount,
  kBadRecordSize,    // cjRecord too small for the header and offset table
  kBadAttachedSize,  // cjAttached larger than the room the record leaves for it
  kRecordPastEnd,    // cjRecord runs past the end of the data
  kBadOffsetTable,   // an entry inside the header, past the end or out of order
  kBadEndOffset,     // the end entry is not cjRecord - cjAttached
  kBadPrevSize,      // the cjPrevRecord chain is broken
  kUnknownType,
  kBadRecordFields,  // value, parameters or attached data wrong for the type
  kBadBlock,         // a tagged block that is malformed or of the wrong kind
  kBadDraw,          // an IMFDRAW header that does not match its parameters
  kBadOrder,         // a record where the framing does not allow it
  kTrailingData,     // bytes after the end-of-stream record
  kNoTrailer,        // no document trailer where the player looks for it
  kBadTrailer,       // a trailer whose tables are malformed or point at wrong records
  kTrailerMismatch,  // a well-formed trailer that disagrees with the stream
  // Found by the drawing checks (CheckDrawing and the drawing decoders):
  kBadDrawData,      // a font, glyph, brush, band or glyph run that does not fit its record
  kUnknownId,        // a font, glyph or brush used before its record defined it
  kBadClip,          // a clip ended that was never set, or left in force at a page's end
};

struct Error {
  Fault fault = Fault::kNone;
  uint64_t offset = 0;  // stream offset of the record (or signature) at fault
  std::string message;
};

// "offset N: message", for tools and test output.
std::string Describe(const Error& error);

// The name of a record type ("IMFR_DRAW"), or nullptr for an unknown type.
const char* RecordTypeName(uint32_t type);

// The fields of a record header that passed ParseHeader.
struct RecordHeader {
  uint32_t size;         // cjRecord
  uint32_t attached;     // cjAttached
  uint32_t prev_size;    // cjPrevRecord
  uint32_t type;         // iRecordType
  uint32_t value;        // ulValue
  uint32_t param_count;  // cParams
};

// Checks the kRecordHeaderSize bytes at `bytes` on their own: magic,
// reserved field, cParams <= 3, cjRecord large enough for the header and
// offset table, and cjAttached fitting behind them. `offset` only labels
// the error.
bool ParseHeader(const uint8_t* bytes, uint64_t offset, RecordHeader* header, Error* error);

// One record in memory. Absent parameters (and parameters beyond
// param_count) have a null pointer and size 0; so has missing attached data.
struct Record {
  const uint8_t* bytes = nullptr;  // first byte of the record
  uint64_t offset = 0;             // stream offset of the record
  uint32_t type = 0;
  uint32_t value = 0;
  uint32_t prev_size = 0;
  uint32_t size = 0;
  uint32_t param_count = 0;
  const uint8_t* params[kMaxParams] = {};
  uint32_t param_sizes[kMaxParams] = {};
  const uint8_t* attached = nullptr;
  uint32_t attached_size = 0;
};

// Checks the record at `bytes`, of which `available` bytes may be read, and
// fills `record`. Beyond ParseHeader: the record lies within `available`;
// the offset table's entries are 0 or lie between the end of the table and
// the end entry, in non-decreasing order, the first parameter starting right
// behind the table; the end entry equals cjRecord - cjAttached.
bool ParseRecord(const uint8_t* bytes, uint64_t available, uint64_t offset, Record* record,
                 Error* error);

// A journal in memory.
struct JournalView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

bool CheckSignature(const JournalView& journal, Error* error);

// The record at stream `offset` (no chain check).
bool ReadRecordAt(const JournalView& journal, uint64_t offset, Record* record, Error* error);

// Walks the records from offset 4 after checking the signature, and checks
// that each record's cjPrevRecord is the size of the one before it (0 for
// the first). Next returns false at the end of the data (fault kNone) or at
// the first fault; a walker that failed stays failed.
class ForwardWalker {
 public:
  explicit ForwardWalker(const JournalView& journal) : journal_(journal) {}
  bool Next(Record* record);
  const Error& error() const { return error_; }
  bool failed() const { return error_.fault != Fault::kNone; }

 private:
  JournalView journal_;
  uint64_t offset_ = 0;  // of the next record; 0 before the signature is checked
  uint32_t prev_size_ = 0;
  Error error_;
};

// The record written before `current`, found through its cjPrevRecord and
// checked to end exactly where `current` starts. Returns false with fault
// kNone when `current` is the first record of the stream.
bool PreviousRecord(const JournalView& journal, const Record& current, Record* previous,
                    Error* error);

// How far back from the end-of-stream record the trailer is looked for.
inline constexpr int kTrailerSearchDepth = 3;

// Finds IMFR_DOCTRAILER the way the player does: the end-of-stream IMFR_JOB
// must fill the last 32 bytes, and the trailer is looked for among the
// kTrailerSearchDepth records before it, stepping back through cjPrevRecord.
// False with a reason when there is none (a document without pages, a
// truncated or aborted tail, a trailer the writer could not build); such a
// journal is read from the front.
bool FindDocTrailer(const JournalView& journal, Record* trailer, Error* error);

namespace detail {

// How the reader, the decoders and the checks report: fills `error` (when
// there is one) with the fault, the offset and a printf-style message, and
// returns false.
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
bool Fail(Error* error, Fault fault, uint64_t offset, const char* format, ...);

// A record type for messages: its name, or "record type N".
std::string TypeLabel(uint32_t type);

}  // namespace detail

}  // namespace journal
