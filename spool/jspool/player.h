// The journal player: portable C++ over the journal reader, shared by
// JSPOOL03, the host-tree tests, the fuzz target and the benchmark.
//
// A play reads records from a JobSource and hands them to a Renderer:
//
//   - a job that can only be read as a stream is played record by record in
//     stream order, and so is every further copy of it (from the bytes the
//     first copy kept, see StreamReplay);
//   - a job with random access is played through its document trailer: the
//     renderer is shown the trailer and may answer with a page order, then
//     gets the document information record, each page in that order (pages
//     beyond the document come out blank), and the end-of-document record.
//     A journal without a usable trailer is played from offset 4 in stream
//     order.
//
// Every byte of the job and every byte of the renderer's replies is
// untrusted: each record handed over has passed journal::ParseRecord, each
// table entry is checked where it is used, and a fault ends the play with
// false instead of reading out of bounds.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "journal_reader.h"
#include "taglib03.h"

namespace imfplay {

// The TAGLIB03 functions the player makes and reads blocks with. JSPOOL03
// fills it with the DLL's exports, so that the renderer can read and answer
// the blocks through the same DLL; native builds use NativeBlockApi().
struct BlockApi {
  HYTAG (*create)(uint32_t kind, uint32_t initial_size);
  HYTAG (*update)(const void* block, uint32_t length);
  int (*close)(HYTAG handle);
  int (*add)(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
             uint32_t length);
  int (*get_element)(HYTAG handle, uint32_t tag, YTagElement* element);
  uint32_t (*get_uint)(HYTAG handle, uint32_t tag, uint32_t default_value);
};

// Blocks on the C heap through formats/tagblock, for native builds.
const BlockApi& NativeBlockApi();

// The exchanges with the renderer (the same values as jspool03.h).
inline constexpr uint32_t kExchangeDocument = 12;  // the trailer; the reply orders the pages
inline constexpr uint32_t kExchangePage = 13;      // a page's block; without blocks, its end
inline constexpr uint32_t kReplyDocument = 16;     // block kind of the replies
inline constexpr uint32_t kReplyPage = 17;
inline constexpr uint32_t kTagPageOrder = 1;    // reply: 32-bit page numbers ended by 0
inline constexpr uint32_t kTagPageBytes = 2;    // reply: one byte per position
inline constexpr uint32_t kTagPageByte = 32;    // page block: that byte (type 0, unit 1)
inline constexpr uint32_t kTagPageNumber = 33;  // page block: the page number (type 1, unit 4)

// How a read ended.
enum class ReadStatus { kRecord, kEnd, kFault };

// Where a play reads the journal from.
class JobSource {
 public:
  virtual ~JobSource() = default;
  // True when records can be read at any offset.
  virtual bool random_access() const = 0;
  // Size of the job in bytes (random access only).
  virtual uint64_t size() const = 0;
  // The whole record at `offset` (random access). The bytes stay valid
  // until the next read from this source.
  virtual bool RecordAt(uint64_t offset, journal::Record* record) = 0;
  // Only the checked header of the record at `offset` (random access), for
  // stepping over records without reading them; the record must lie within
  // the job. By default the whole record is read.
  virtual bool HeaderAt(uint64_t offset, journal::RecordHeader* header);
  // A hint that the header at `offset` is read soon (random access).
  virtual void WillRead(uint64_t) {}
  // The next record in stream order (streams only): kEnd when the stream
  // ends at a record boundary, kFault when a record is cut short or bad.
  virtual ReadStatus Next(journal::Record* record) = 0;
};

// A job in memory, such as a mapped job file: records are handed over in
// place, without copying.
class MemorySource final : public JobSource {
 public:
  MemorySource(const uint8_t* data, uint64_t size) : journal_{data, size} {}
  bool random_access() const override { return true; }
  uint64_t size() const override { return journal_.size; }
  bool RecordAt(uint64_t offset, journal::Record* record) override;
  bool HeaderAt(uint64_t offset, journal::RecordHeader* header) override;
  void WillRead(uint64_t offset) override {
    if (offset < journal_.size) __builtin_prefetch(journal_.data + offset);
  }
  ReadStatus Next(journal::Record*) override { return ReadStatus::kFault; }

 private:
  journal::JournalView journal_;
};

// Grows to the largest record read; memory follows the bytes that actually
// arrive, never a size a header merely claims.
class RecordBuffer {
 public:
  RecordBuffer() = default;
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  ~RecordBuffer();
  // Room for at least `size` bytes, keeping the content; false when memory
  // runs out.
  bool Reserve(uint32_t size);
  uint8_t* data() { return data_; }
  uint32_t capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
};

// The records are read into one buffer and the reader's process id is
// stored into each header's reserved field before it is handed over.
inline constexpr uint32_t kInitialRecordBuffer = 65536;

// Reads a job file at given offsets (a file too large to map).
class RandomReader {
 public:
  virtual ~RandomReader() = default;
  // Reads exactly `size` bytes at `offset`.
  virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t size) = 0;
};

// A job held in memory read piece by piece, as a file would be: for tests,
// the fuzz target and the benchmark. The bytes must outlive the reader.
class MemoryReader final : public RandomReader {
 public:
  explicit MemoryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
    if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
    std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

class FileSource final : public JobSource {
 public:
  FileSource(RandomReader* reader, uint64_t size, uint32_t process_id)
      : reader_(reader), size_(size), process_id_(process_id) {}
  bool random_access() const override { return true; }
  uint64_t size() const override { return size_; }
  bool RecordAt(uint64_t offset, journal::Record* record) override;
  bool HeaderAt(uint64_t offset, journal::RecordHeader* header) override;
  ReadStatus Next(journal::Record*) override { return ReadStatus::kFault; }

 private:
  RandomReader* reader_;
  uint64_t size_;
  uint32_t process_id_;
  RecordBuffer buffer_;
};

// A job stream (the caller's reader callbacks).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // One read of up to `size` bytes; false or *got == 0 means no more data.
  virtual bool Read(void* buffer, uint32_t size, uint32_t* got) = 0;
};

// Reads until `size` bytes arrived or the stream gives nothing more;
// returns the count read.
uint32_t ReadFully(ByteStream* stream, void* buffer, uint32_t size);

// Reads and checks the four signature bytes at the start of a stream.
bool ReadSignature(ByteStream* stream);

class StreamSource final : public JobSource {
 public:
  // `stream` stands right behind the signature.
  StreamSource(ByteStream* stream, uint32_t process_id)
      : stream_(stream), process_id_(process_id) {}
  bool random_access() const override { return false; }
  uint64_t size() const override { return 0; }
  bool RecordAt(uint64_t, journal::Record*) override { return false; }
  ReadStatus Next(journal::Record* record) override;

  // Reads the first record's header ahead (Next returns that record
  // first). False when the stream holds no valid first header. `raw`
  // receives the 32 bytes as they arrived.
  bool PeekFirstHeader(journal::RecordHeader* header, uint8_t raw[journal::kRecordHeaderSize]);

 private:
  ByteStream* stream_;
  uint32_t process_id_;
  uint64_t offset_ = journal::kSignatureSize;  // stream offset of the next record
  bool peeked_ = false;
  uint8_t peek_[journal::kRecordHeaderSize] = {};
  RecordBuffer buffer_;
};

// The job-start IMFR_JOB value bit that says the job was recorded for
// random access: a stream of such a job is copied to a file before play.
inline constexpr uint32_t kJobRandomAccessBit = 0x2;

// A stream held in memory. The bytes must outlive the stream.
class MemoryStream final : public ByteStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Later copies of a job read as a stream. The stream can be read once, so
// the first copy keeps what it reads (through a KeepingStream), and every
// later copy is played from the kept bytes exactly as the first was played
// from the stream: every record, in stream order.
class StreamReplay {
 public:
  virtual ~StreamReplay() = default;
  // Keeps the next bytes read from the stream; false when they cannot be
  // kept.
  virtual bool Keep(const uint8_t* bytes, uint32_t size) = 0;
  // A source over everything kept, from the first record on, for one more
  // copy; valid until the next Reread. Null when the bytes cannot be read
  // back, or when a Keep failed: a copy with a hole is never played.
  virtual JobSource* Reread() = 0;
};

// A stream that also hands every byte it reads to a replay. The bytes reach
// the reader even when the replay cannot keep them (the replay remembers).
class KeepingStream final : public ByteStream {
 public:
  KeepingStream(ByteStream* from, StreamReplay* replay) : from_(from), replay_(replay) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override;

 private:
  ByteStream* from_;
  StreamReplay* replay_;
};

// A replay in memory, for tests, the fuzz target and the benchmark.
class MemoryReplay final : public StreamReplay {
 public:
  explicit MemoryReplay(uint32_t process_id) : process_id_(process_id) {}
  bool Keep(const uint8_t* bytes, uint32_t size) override;
  JobSource* Reread() override;

 private:
  uint32_t process_id_;
  std::vector<uint8_t> kept_;
  std::unique_ptr<MemoryStream> stream_;
  std::unique_ptr<StreamSource> source_;
};

// What a play hands records to.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // One whole record; false ends the play.
  virtual bool WriteRecord(const uint8_t* bytes, uint32_t size) = 0;
  // Whether the renderer takes exchanges; Exchange is only called then.
  virtual bool can_exchange() const = 0;
  virtual void Exchange(uint32_t code, HYTAG block, HYTAG reply) = 0;
  // Asked after every record handed over; true stops the play.
  virtual bool ShouldStop() = 0;
  // Called before each copy of the job is played.
  virtual void BeforeCopy() {}
  // Told when the renderer's answer to the document exchange cannot be
  // followed (an element of the wrong unit or type); the play then fails
  // before any record is handed over.
  virtual void BadReply() {}
};

// What one play of a job learnt that a later play of the same job can
// reuse: where the fonts and glyphs an out-of-order page needs first lie.
struct JobIndex {
  bool fonts_known = false;
  uint64_t fonts_from = 0;   // the span searched
  uint64_t fonts_limit = 0;
  std::vector<uint64_t> fonts;  // offsets of the IMFR_FONT and IMFR_GLYPH records found
};

// One play of the job (copies are the caller's loop). True when every
// record the play meant to hand over was taken. `index`, when given, must
// belong to this job: it is used and filled in.
bool PlayOnce(JobSource* source, Renderer* renderer, const BlockApi& blocks,
              JobIndex* index = nullptr);

// Plays `copies` copies (0 counts as 1), calling renderer->BeforeCopy()
// before each; stops at the first play that fails. A random-access source
// is played again as it is, reusing what the first play learnt. A stream is played once from `source` and
// then from `replay`, which must have kept what `source` read (its stream
// is a KeepingStream); a stream that needs more copies and has no replay
// fails after the first.
bool PlayCopies(JobSource* source, Renderer* renderer, const BlockApi& blocks, uint32_t copies,
                StreamReplay* replay = nullptr);

}  // namespace imfplay
