// libFuzzer target for the journal player's core: spool files and the
// renderer's replies are untrusted.
//
// Every input is played as a journal as it stands, and also drives a
// script: a sample journal from the journal writer (so that short runs reach
// the trailer, the page table and the pages), damaged at offsets the input
// picks, played against a renderer that answers with elements the input
// picks (any tag, type, unit and length, page orders and page bytes among
// them) or with raw reply bytes, and that also fills the page replies and
// the page blocks it is sent. Each journal is played from memory, through a
// file read in pieces and as a stream (more copies of it through a replay);
// the renderer checks that every record it is handed is whole and that none
// comes after a refused reply.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "fuzz_input.h"
#include "journal_format.h"
#include "player.h"
#include "sample_journal.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fuzzing::Check;
using fuzzing::Script;

// One element the renderer adds to a block: any tag, type, unit and length,
// the page tags and the hostile shapes among them.
struct Element {
  uint32_t tag;
  uint32_t type;
  uint32_t unit;
  Bytes data;
};

struct Reply {
  std::vector<Element> document;  // added to the document reply
  bool raw = false;               // the document reply is these bytes instead
  Bytes raw_bytes;
  std::vector<Element> page;      // added to each page reply and to each page block
};

// The renderer's replies may be any bytes at all (a renderer that wrote
// past what the library let it): the reply block the player makes for the
// document exchange then holds them.
const Bytes* g_raw_reply = nullptr;

HYTAG CreateRawReply(uint32_t kind, uint32_t size) {
  if (kind != imfplay::kReplyDocument || g_raw_reply == nullptr) {
    return imfplay::NativeBlockApi().create(kind, size);
  }
  return ytag::UpdateBlock(formats::kCHeapAllocator, g_raw_reply->data(),
                           static_cast<uint32_t>(g_raw_reply->size()));
}

void AddAll(HYTAG block, const std::vector<Element>& elements) {
  for (const Element& e : elements) {
    ytag::AddElement(block, e.tag, e.type, e.unit, e.data.data(),
                     static_cast<uint32_t>(e.data.size()));
  }
}

class CheckingRenderer : public imfplay::Renderer {
 public:
  CheckingRenderer(const Reply& reply, bool exchange) : reply_(reply), exchange_(exchange) {}
  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
    Check(!refused_);  // a refused reply ends the play before any record
    Check(size >= journal::kRecordHeaderSize);
    Check(bytes::Load32(bytes + journal::kRecMagic) == journal::kRecordMagic);
    Check(bytes::Load32(bytes + journal::kRecSize) == size);
    // Every byte of the record is readable.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += bytes[i];
    checksum_ += sum;
    return ++records_ < 20000;
  }
  bool can_exchange() const override { return exchange_; }
  void Exchange(uint32_t code, HYTAG block, HYTAG reply) override {
    if (reply == nullptr) return;
    if (code == imfplay::kExchangeDocument) {
      AddAll(reply, reply_.document);
    } else {
      AddAll(reply, reply_.page);
      AddAll(block, reply_.page);
    }
  }
  bool ShouldStop() override { return false; }
  void BeforeCopy() override { refused_ = false; }
  void BadReply() override { refused_ = true; }

 private:
  const Reply& reply_;
  bool exchange_;
  bool refused_ = false;
  uint32_t records_ = 0;
  uint32_t checksum_ = 0;
};

class ChoppyStream : public imfplay::ByteStream {
 public:
  ChoppyStream(const Bytes& bytes, uint8_t step) : bytes_(bytes), step_(step) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    size_t n = bytes_.size() - at_;
    if (n > size) n = size;
    if (step_ != 0 && n > step_) n = step_;
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  const Bytes& bytes_;
  uint8_t step_;
  size_t at_ = 0;
};

void Play(const Bytes& journal, const Reply& reply, uint8_t choice) {
  if (journal.size() < journal::kSignatureSize ||
      std::memcmp(journal.data(), journal::kSignature, journal::kSignatureSize) != 0) {
    return;  // the DLL turns those away before the core sees them
  }
  imfplay::BlockApi blocks = imfplay::NativeBlockApi();
  g_raw_reply = reply.raw ? &reply.raw_bytes : nullptr;
  blocks.create = &CreateRawReply;
  const bool exchange = (choice & 1) == 0;
  const uint32_t copies = 1 + (choice >> 6);
  {
    imfplay::MemorySource source(journal.data(), journal.size());
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayCopies(&source, &renderer, blocks, copies);
  }
  {
    imfplay::MemoryReader reader(journal);
    imfplay::FileSource source(&reader, journal.size(), 7);
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayOnce(&source, &renderer, blocks);
  }
  {
    ChoppyStream stream(journal, (choice >> 3) & 7);
    if (!imfplay::ReadSignature(&stream)) return;
    imfplay::MemoryReplay replay(7);
    imfplay::KeepingStream keeping(&stream, &replay);
    imfplay::StreamSource source(&keeping, 7);
    journal::RecordHeader header;
    uint8_t raw[journal::kRecordHeaderSize];
    if ((choice & 2) != 0 && !source.PeekFirstHeader(&header, raw)) return;
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayCopies(&source, &renderer, blocks, copies, &replay);
  }
}

Element ScriptedElement(Script& script) {
  static constexpr uint32_t kTags[] = {imfplay::kTagPageOrder, imfplay::kTagPageBytes, 0,
                                       imfplay::kTagPageByte, imfplay::kTagPageNumber, 600};
  static constexpr uint32_t kUnits[] = {4, 1, 2, 8, 3, 4};
  Element e;
  e.tag = kTags[script.Byte() % 6];
  e.type = script.Byte() % 5;
  e.unit = kUnits[script.Byte() % 6];
  const uint8_t length = script.Byte();
  // Mostly small page numbers, so that orders name pages of the document;
  // now and then a long run (a huge count).
  const size_t count = length == 0xFF ? 40000 : length % 24;
  for (size_t i = 0; i < count; ++i) {
    e.data.push_back(i % 4 == 0 ? script.Byte() % 8 : (script.Byte() & 0x81) == 0x81 ? 0xFF : 0);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Play(Bytes(data, data + size), Reply(), 0);

  Script script{data, size};
  imfplay::samples::SampleDocument document;
  const uint8_t shape = script.Byte();
  document.pages = shape % 5;
  document.fonts = (shape & 0x08) != 0;
  document.devmode_changes = (shape & 0x10) != 0;
  document.random_access = (shape & 0x20) != 0;
  document.aborted = (shape & 0xC0) == 0xC0;
  document.draws_per_page = script.Byte() % 3;
  document.attached_bytes = (script.Byte() % 4) * 50;
  Bytes journal = imfplay::samples::BuildJournal(document);

  // Damage at the input's choice of places.
  for (int n = script.Byte() % 6; n > 0 && !journal.empty(); --n) {
    const size_t at = script.Word() % journal.size();
    switch (script.Byte() % 4) {
      case 0:
        journal[at] = script.Byte();
        break;
      case 1:
        if (journal.size() - at >= 4) bytes::Store32(&journal[at], script.Word());
        break;
      case 2:
        if (journal.size() - at >= 4) bytes::Store32(&journal[at], script.Byte() % 48);
        break;
      default:
        journal.resize(at);
        break;
    }
  }

  Reply reply;
  for (int n = script.Byte() % 5; n > 0; --n) reply.document.push_back(ScriptedElement(script));
  for (int n = script.Byte() % 3; n > 0; --n) reply.page.push_back(ScriptedElement(script));
  if ((script.Byte() & 3) == 3) {
    reply.raw = true;
    // The kind element, then bytes as they come: cut or malformed elements.
    HYTAG kind = ytag::CreateBlock(formats::kCHeapAllocator, imfplay::kReplyDocument, 0);
    uint32_t length = 0;
    const uint8_t* bytes = ytag::GetBlock(kind, &length);
    reply.raw_bytes.assign(bytes, bytes + length);
    ytag::CloseBlock(kind);
    const Bytes more = script.Take(script.Byte() % 40);
    reply.raw_bytes.insert(reply.raw_bytes.end(), more.begin(), more.end());
  }
  Play(journal, reply, script.Byte());
  return 0;
}
