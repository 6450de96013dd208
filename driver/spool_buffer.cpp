#include "spool_buffer.h"

#include <cstring>

#include "ddi.h"
#include "pool.h"

namespace driver {
namespace {

constexpr uint32_t kBufferSize = 0x10000;

struct SpoolBuffer {
  uint8_t* buffer;
  uint32_t capacity;  // 0 when no buffer could be had: writes go straight through
  uint32_t buffered;
  HANDLE printer;
  // The spooler refused bytes or took fewer than it was given. What follows
  // would land behind a hole, so nothing more is passed on.
  bool failed;
};

bool PassToSpooler(SpoolBuffer* s, const void* bytes, uint32_t length, uint32_t* written) {
  DWORD count = 0;
  const BOOL ok = EngWritePrinter(s->printer, const_cast<void*>(bytes), length, &count);
  *written = count;
  if (!ok || count != length) s->failed = true;
  return ok != FALSE;
}

// Hands the buffered bytes to the spooler. Every byte must go: a short
// count would silently drop part of the stream.
bool Flush(SpoolBuffer* s) {
  if (s->buffered == 0) return true;
  uint32_t written;
  const bool ok = PassToSpooler(s, s->buffer, s->buffered, &written) && written == s->buffered;
  if (ok) s->buffered = 0;
  return ok;
}

void* Open(void*, void* printer, uint32_t) {
  auto* s = static_cast<SpoolBuffer*>(AllocateZeroed(sizeof(SpoolBuffer)));
  if (s == nullptr) return nullptr;
  s->printer = printer;
  s->buffer = static_cast<uint8_t*>(kDriverMemory.Allocate(kBufferSize));
  s->capacity = s->buffer != nullptr ? kBufferSize : 0;
  return s;
}

bool Write(void*, void* sink, const void* bytes, uint32_t length, uint32_t* taken) {
  auto* s = static_cast<SpoolBuffer*>(sink);
  *taken = 0;
  if (s->failed) return false;
  if (s->buffered != 0 && length > s->capacity - s->buffered && !Flush(s)) return false;
  if (length > s->capacity - s->buffered) return PassToSpooler(s, bytes, length, taken);
  std::memcpy(s->buffer + s->buffered, bytes, length);
  s->buffered += length;
  *taken = length;
  return true;
}

// Room for a record at the end of the buffer, flushing first when it does
// not fit behind what is buffered. Null for a record larger than the buffer
// and once the stream has failed: the writer then goes through Write, which
// passes large records straight on and reports the failure.
uint8_t* Reserve(void*, void* sink, uint32_t length) {
  auto* s = static_cast<SpoolBuffer*>(sink);
  if (s->failed || length > s->capacity) return nullptr;
  if (length > s->capacity - s->buffered && !Flush(s)) return nullptr;
  return s->buffer + s->buffered;
}

void Commit(void*, void* sink, uint32_t length) {
  static_cast<SpoolBuffer*>(sink)->buffered += length;
}

bool Close(void*, void* sink) {
  auto* s = static_cast<SpoolBuffer*>(sink);
  const bool ok = !s->failed && Flush(s);
  Free(s->buffer);
  s->buffer = nullptr;
  s->capacity = 0;
  return ok;
}

// Frees the object; a buffer that was never closed is dropped with what it held.
void Release(void*, void* sink) {
  auto* s = static_cast<SpoolBuffer*>(sink);
  Free(s->buffer);
  Free(s);
}

}  // namespace

const journal::OutputSink kSpoolBufferSink = {&Open,    &Write,   &Close, &Release,
                                               nullptr, &Reserve, &Commit};

}  // namespace driver
