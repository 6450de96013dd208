#include "journal_reader.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "byteorder.h"

namespace journal {

namespace detail {

bool Fail(Error* error, Fault fault, uint64_t offset, const char* format, ...) {
  if (error == nullptr) return false;
  char text[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error->fault = fault;
  error->offset = offset;
  error->message = text;
  return false;
}

// A type for messages: its name, or its number when it has none.
std::string TypeLabel(uint32_t type) {
  if (const char* name = RecordTypeName(type)) return name;
  char text[32];
  std::snprintf(text, sizeof text, "record type %" PRIu32, type);
  return text;
}

}  // namespace detail

using detail::Fail;
using detail::TypeLabel;

namespace {

void Clear(Error* error) {
  if (error == nullptr) return;
  error->fault = Fault::kNone;
  error->offset = 0;
  error->message.clear();
}

// Size of the header and offset table of a record with `params` parameters.
uint32_t FixedSize(uint32_t params) {
  return params == 0 ? kRecordHeaderSize : kRecOffsetTable + 4 * (params + 1);
}

const char* const kRecordNames[kRecordTypeCount] = {
    "IMFR_JOB",     "IMFR_DOCINFO", "IMFR_STARTPAGE",  "IMFR_ENDPAGE",     "IMFR_ENDDOC",
    "IMFR_DEVMODE", "IMFR_FONT",    "IMFR_GLYPH",      "IMFR_DRAW",        "IMFR_DRAWDATA",
    "IMFR_ENDCLIP", "IMFR_BRUSH",   "IMFR_DOCTRAILER", "IMFR_PAGETRAILER",
};

}  // namespace

std::string Describe(const Error& error) {
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "offset %" PRIu64 ": ", error.offset);
  return prefix + error.message;
}

const char* RecordTypeName(uint32_t type) {
  return type < kRecordTypeCount ? kRecordNames[type] : nullptr;
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The header's fields once its checks have passed.
void StoreHeaderFields(const uint8_t* bytes, uint32_t size, uint32_t attached, uint32_t params,
                       RecordHeader* header) {
  header->size = size;
  header->attached = attached;
  header->prev_size = bytes::Load32(bytes + kRecPrevSize);
  header->type = bytes::Load32(bytes + kRecType);
  header->value = bytes::Load32(bytes + kRecValue);
  header->param_count = params;
}

}  // namespace

bool ParseHeader(const uint8_t* bytes, uint64_t offset, RecordHeader* header, Error* error) {
  const uint32_t magic = bytes::Load32(bytes + kRecMagic);
  if (magic != kRecordMagic) {
    return Fail(error, Fault::kBadMagic, offset,
                "record magic is 0x%08" PRIX32 ", expected 0x%08" PRIX32, magic, kRecordMagic);
  }
  const uint32_t params = bytes::Load32(bytes + kRecParamCount);
  if (params > kMaxParams) {
    return Fail(error, Fault::kBadParamCount, offset,
                "cParams is %" PRIu32 ", at most %" PRIu32 " allowed", params, kMaxParams);
  }
  const uint32_t reserved = bytes::Load32(bytes + kRecReserved);
  if (reserved != 0) {
    return Fail(error, Fault::kBadReserved, offset, "reserved field is 0x%08" PRIX32 ", expected 0",
                reserved);
  }
  const uint32_t size = bytes::Load32(bytes + kRecSize);
  const uint32_t attached = bytes::Load32(bytes + kRecAttached);
  const uint32_t fixed = FixedSize(params);
  if (size < fixed) {
    return Fail(error, Fault::kBadRecordSize, offset,
                "cjRecord %" PRIu32 " is smaller than the %" PRIu32
                "-byte header and offset table of a record with %" PRIu32 " parameters",
                size, fixed, params);
  }
  if (attached > size - fixed) {
    return Fail(error, Fault::kBadAttachedSize, offset,
                "cjAttached %" PRIu32 " does not fit in the %" PRIu32
                " bytes cjRecord leaves after the header",
                attached, size - fixed);
  }
  // Without parameters nothing but attached data can follow the header;
  // any other byte would belong to no field.
  if (params == 0 && size - attached != kRecordHeaderSize) {
    return Fail(
        error, Fault::kBadRecordSize, offset,
        "a record without parameters is 32 bytes before its attached data, but cjRecord %" PRIu32
        " - cjAttached %" PRIu32 " = %" PRIu32,
        size, attached, size - attached);
  }
  StoreHeaderFields(bytes, size, attached, params, header);
  return true;
}

namespace {

// Checks the offset table of a record whose header passed and whose bytes
// are all present, and reads its entries into `entries`.
bool CheckOffsetTable(const uint8_t* bytes, uint64_t offset, const RecordHeader& header,
                      uint32_t entries[kMaxParams], Error* error) {
  const uint32_t params = header.param_count;
  const uint32_t fixed = FixedSize(params);
  const uint32_t end = bytes::Load32(bytes + kRecOffsetTable + 4 * params);
  const uint32_t body_end = header.size - header.attached;
  if (end != body_end) {
    return Fail(error, Fault::kBadEndOffset, offset,
                "offset table end entry is %" PRIu32 ", expected cjRecord - cjAttached = %" PRIu32,
                end, body_end);
  }
  uint32_t floor = fixed;  // no entry may lie below the last one seen
  bool any = false;
  for (uint32_t i = 0; i < params; ++i) {
    const uint32_t entry = bytes::Load32(bytes + kRecOffsetTable + 4 * i);
    entries[i] = entry;
    if (entry == 0) continue;
    if (entry < fixed) {
      return Fail(error, Fault::kBadOffsetTable, offset,
                  "offset table entry %" PRIu32 " is %" PRIu32
                  ", inside the header and offset table (parameters start at %" PRIu32 ")",
                  i, entry, fixed);
    }
    if (entry > end) {
      return Fail(error, Fault::kBadOffsetTable, offset,
                  "offset table entry %" PRIu32 " is %" PRIu32
                  ", past the end of the parameters at %" PRIu32,
                  i, entry, end);
    }
    if (entry < floor) {
      return Fail(error, Fault::kBadOffsetTable, offset,
                  "offset table entry %" PRIu32 " is %" PRIu32
                  ", below the entry before it (%" PRIu32 ")",
                  i, entry, floor);
    }
    // The writer packs the first parameter right behind the table; bytes
    // in between would belong to no parameter.
    if (!any && entry != fixed) {
      return Fail(error, Fault::kBadOffsetTable, offset,
                  "the first parameter starts at %" PRIu32
                  ", not right after the offset table at %" PRIu32,
                  entry, fixed);
    }
    any = true;
    floor = entry;
  }
  if (!any && end != fixed) {
    return Fail(error, Fault::kBadOffsetTable, offset,
                "no parameter is present, but the parameters end at %" PRIu32
                " instead of right after the offset table at %" PRIu32,
                end, fixed);
  }
  return true;
}

}  // namespace

namespace {

// The slow path is kept out of line so that the checks of a sound record
// pay nothing for the messages.
#if defined(__GNUC__)
#define JOURNAL_NOINLINE __attribute__((noinline))
#else
#define JOURNAL_NOINLINE
#endif

// The checks of ParseRecord one after the other, each with its message.
// On success fills `header` and the offset table's `entries` (0 for an
// absent parameter and past cParams).
JOURNAL_NOINLINE bool CheckRecordSlowly(const uint8_t* bytes, uint64_t available, uint64_t offset,
                                        RecordHeader* header, uint32_t entries[kMaxParams],
                                        Error* error) {
  if (available < kRecordHeaderSize) {
    return Fail(error, Fault::kTruncated, offset,
                "only %" PRIu64 " bytes left, a record header takes %" PRIu32, available,
                kRecordHeaderSize);
  }
  if (!ParseHeader(bytes, offset, header, error)) return false;
  if (header->size > available) {
    return Fail(error, Fault::kRecordPastEnd, offset,
                "cjRecord %" PRIu32 " runs past the end of the data (%" PRIu64 " bytes left)",
                header->size, available);
  }
  return header->param_count == 0 || CheckOffsetTable(bytes, offset, *header, entries, error);
}

// The same checks made together, without the messages: true when the
// record passes all of them, with `header` and `entries` filled as above.
bool CheckRecordQuickly(const uint8_t* bytes, uint64_t available, RecordHeader* header,
                        uint32_t entries[kMaxParams]) {
  if (available < kRecordHeaderSize) return false;
  const uint32_t size = bytes::Load32(bytes + kRecSize);
  const uint32_t attached = bytes::Load32(bytes + kRecAttached);
  const uint32_t params = bytes::Load32(bytes + kRecParamCount);
  if (bytes::Load32(bytes + kRecMagic) != kRecordMagic || params > kMaxParams ||
      bytes::Load32(bytes + kRecReserved) != 0 || size > available) {
    return false;
  }
  const uint32_t fixed = FixedSize(params);
  if (size < fixed || attached > size - fixed) return false;
  const uint32_t end = size - attached;
  if (params == 0) {
    if (end != kRecordHeaderSize) return false;
  } else {
    if (bytes::Load32(bytes + kRecOffsetTable + 4 * params) != end) return false;
    // Present entries rise from the first, right behind the table, to at
    // most the end; with none present the parameters are empty.
    uint32_t floor = fixed;
    bool any = false;
    bool sound = true;
    for (uint32_t i = 0; i < params; ++i) {
      const uint32_t entry = bytes::Load32(bytes + kRecOffsetTable + 4 * i);
      entries[i] = entry;
      if (entry == 0) continue;
      sound &= entry >= floor && entry <= end && (any || entry == fixed);
      any = true;
      floor = entry;
    }
    if (!sound || (!any && end != fixed)) return false;
  }
  StoreHeaderFields(bytes, size, attached, params, header);
  return true;
}

// One parameter, located from its entry and where the next present one
// starts; returns where this one starts, or `next` when it is absent.
uint32_t Locate(const uint8_t* bytes, uint32_t entry, uint32_t next, const uint8_t** param,
                uint32_t* param_size) {
  *param = entry != 0 ? bytes + entry : nullptr;
  *param_size = entry != 0 ? next - entry : 0;
  return entry != 0 ? entry : next;
}

}  // namespace

// Every record of a play passes through here, and nearly all are sound: the
// checks are first made together, and only a record that fails one of them
// is checked again one check at a time to say which. The caller's record is
// filled in place, every field, once all checks have passed.
bool ParseRecord(const uint8_t* bytes, uint64_t available, uint64_t offset, Record* record,
                 Error* error) {
  static_assert(kMaxParams == 3, "the parameters are located one by one below");
  RecordHeader header;
  uint32_t entries[kMaxParams] = {};
  if (!CheckRecordQuickly(bytes, available, &header, entries) &&
      !CheckRecordSlowly(bytes, available, offset, &header, entries, error)) {
    return false;
  }
  record->bytes = bytes;
  record->offset = offset;
  record->type = header.type;
  record->value = header.value;
  record->prev_size = header.prev_size;
  record->size = header.size;
  record->param_count = header.param_count;
  // A parameter runs to the next present one, or to the end of the
  // parameters.
  uint32_t next = header.size - header.attached;
  next = Locate(bytes, entries[2], next, &record->params[2], &record->param_sizes[2]);
  next = Locate(bytes, entries[1], next, &record->params[1], &record->param_sizes[1]);
  Locate(bytes, entries[0], next, &record->params[0], &record->param_sizes[0]);
  record->attached = header.attached > 0 ? bytes + (header.size - header.attached) : nullptr;
  record->attached_size = header.attached;
  return true;
}

// ---------------------------------------------------------------------------
// Walking

bool CheckSignature(const JournalView& journal, Error* error) {
  if (journal.size < kSignatureSize || std::memcmp(journal.data, kSignature, kSignatureSize) != 0) {
    return Fail(error, Fault::kBadSignature, 0,
                "the data do not start with the signature \"YIMF\"");
  }
  return true;
}

bool ReadRecordAt(const JournalView& journal, uint64_t offset, Record* record, Error* error) {
  if (offset < kSignatureSize || offset >= journal.size) {
    return Fail(error, Fault::kTruncated, offset,
                "no record can start here: records lie between offset 4 and the end of the data at "
                "%" PRIu64,
                journal.size);
  }
  return ParseRecord(journal.data + offset, journal.size - offset, offset, record, error);
}

bool ForwardWalker::Next(Record* record) {
  if (failed()) return false;
  if (offset_ == 0) {
    if (!CheckSignature(journal_, &error_)) return false;
    offset_ = kSignatureSize;
  }
  if (offset_ == journal_.size) return false;
  Record next;
  if (!ParseRecord(journal_.data + offset_, journal_.size - offset_, offset_, &next, &error_)) {
    return false;
  }
  if (next.prev_size != prev_size_) {
    return Fail(&error_, Fault::kBadPrevSize, offset_,
                "cjPrevRecord is %" PRIu32 ", but the record before it is %" PRIu32 " bytes",
                next.prev_size, prev_size_);
  }
  prev_size_ = next.size;
  offset_ += next.size;
  *record = next;
  return true;
}

bool PreviousRecord(const JournalView& journal, const Record& current, Record* previous,
                    Error* error) {
  const uint64_t here = current.offset;
  if (here == kSignatureSize) {
    if (current.prev_size != 0) {
      return Fail(error, Fault::kBadPrevSize, here,
                  "the first record's cjPrevRecord is %" PRIu32 ", expected 0", current.prev_size);
    }
    Clear(error);
    return false;
  }
  if (current.prev_size == 0 || current.prev_size > here - kSignatureSize) {
    return Fail(error, Fault::kBadPrevSize, here,
                "cjPrevRecord %" PRIu32 " does not lead back to a record after the signature",
                current.prev_size);
  }
  const uint64_t there = here - current.prev_size;
  Error inner;
  if (!ReadRecordAt(journal, there, previous, &inner)) {
    return Fail(error, Fault::kBadPrevSize, here,
                "cjPrevRecord %" PRIu32 " leads to offset %" PRIu64
                ", where no valid record starts (%s)",
                current.prev_size, there, inner.message.c_str());
  }
  if (previous->size != current.prev_size) {
    return Fail(error, Fault::kBadPrevSize, here,
                "cjPrevRecord %" PRIu32 " leads to a record of %" PRIu32
                " bytes at offset %" PRIu64,
                current.prev_size, previous->size, there);
  }
  return true;
}

bool FindDocTrailer(const JournalView& journal, Record* trailer, Error* error) {
  if (!CheckSignature(journal, error)) return false;
  if (journal.size < kSignatureSize + kRecordHeaderSize) {
    return Fail(error, Fault::kNoTrailer, 0, "the journal holds no record");
  }
  const uint64_t end_offset = journal.size - kRecordHeaderSize;
  Record current;
  Error inner;
  if (!ReadRecordAt(journal, end_offset, &current, &inner)) {
    return Fail(error, Fault::kNoTrailer, end_offset,
                "the last 32 bytes are not the end-of-stream record (%s)", inner.message.c_str());
  }
  if (current.type != IMFR_JOB || current.value != kJobEndValue) {
    return Fail(error, Fault::kNoTrailer, end_offset,
                "the last 32 bytes are %s with value 0x%08" PRIX32
                ", not the end-of-stream IMFR_JOB",
                TypeLabel(current.type).c_str(), current.value);
  }
  for (int step = 0; step < kTrailerSearchDepth; ++step) {
    Record previous;
    if (!PreviousRecord(journal, current, &previous, &inner)) {
      if (inner.fault == Fault::kNone) break;
      return Fail(error, Fault::kNoTrailer, inner.offset, "%s", inner.message.c_str());
    }
    if (previous.type == IMFR_DOCTRAILER) {
      *trailer = previous;
      return true;
    }
    current = previous;
  }
  return Fail(error, Fault::kNoTrailer, end_offset,
              "no IMFR_DOCTRAILER among the %d records before the end-of-stream record",
              kTrailerSearchDepth);
}

}  // namespace journal
