// libFuzzer target for the journal player's core: spool files and the
// renderer's replies are untrusted.
//
// Every input is played as a journal as it stands, and also drives a
// script: a sample journal from the journal writer (so that short runs reach
// the trailer, the page table and the pages), damaged at offsets the input
// picks, played with a page order and page bytes the input supplies. Each
// journal is played from memory, through a file read in pieces and as a
// stream; the renderer checks that every record it is handed is whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "fuzz_input.h"
#include "journal_format.h"
#include "player.h"
#include "sample_journal.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fuzzing::Check;
using fuzzing::Script;

struct Reply {
  bool order = false;
  Bytes order_bytes;  // the tag 1 element as given, terminator or not
  Bytes page_bytes;   // tag 2
};

class CheckingRenderer : public imfplay::Renderer {
 public:
  CheckingRenderer(const Reply& reply, bool exchange) : reply_(reply), exchange_(exchange) {}
  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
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
    if (code != imfplay::kExchangeDocument || reply == nullptr) return;
    (void)block;
    if (reply_.order && !reply_.order_bytes.empty()) {
      ytag::AddElement(reply, imfplay::kTagPageOrder, YTAG_UINT, 4, reply_.order_bytes.data(),
                       static_cast<uint32_t>(reply_.order_bytes.size()));
    }
    if (!reply_.page_bytes.empty()) {
      ytag::AddElement(reply, imfplay::kTagPageBytes, YTAG_UINT, 1, reply_.page_bytes.data(),
                       static_cast<uint32_t>(reply_.page_bytes.size()));
    }
  }
  bool ShouldStop() override { return false; }

 private:
  const Reply& reply_;
  bool exchange_;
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
  const imfplay::BlockApi& blocks = imfplay::NativeBlockApi();
  const bool exchange = (choice & 1) == 0;
  {
    imfplay::MemorySource source(journal.data(), journal.size());
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayCopies(&source, &renderer, blocks, 1 + (choice >> 6));
  }
  {
    imfplay::MemoryReader reader(journal);
    imfplay::FileSource source(&reader, journal.size(), 7);
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayOnce(&source, &renderer, blocks);
  }
  {
    ChoppyStream stream(journal, choice >> 3);
    if (!imfplay::ReadSignature(&stream)) return;
    imfplay::StreamSource source(&stream, 7);
    journal::RecordHeader header;
    uint8_t raw[journal::kRecordHeaderSize];
    if ((choice & 2) != 0 && !source.PeekFirstHeader(&header, raw)) return;
    CheckingRenderer renderer(reply, exchange);
    imfplay::PlayOnce(&source, &renderer, blocks);
  }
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
  reply.order = (script.Byte() & 1) != 0;
  for (int n = script.Byte() % 7; n > 0; --n) {
    uint8_t page[4];
    bytes::Store32(page, script.Byte() % 8);
    reply.order_bytes.insert(reply.order_bytes.end(), page, page + 4);
  }
  for (int n = script.Byte() % 5; n > 0; --n) reply.page_bytes.push_back(script.Byte());
  Play(journal, reply, script.Byte());
  return 0;
}
