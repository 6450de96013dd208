// A journal output sink that appends the stream to a byte vector, for tools,
// tests and benchmarks that write journals in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "journal_writer.h"

namespace journal {

inline OutputSink VectorSink(std::vector<uint8_t>* bytes) {
  struct Ops {
    static void* Open(void* context, void*, uint32_t) { return context; }
    static bool Write(void*, void* sink, const void* data, uint32_t length, uint32_t* taken) {
      auto* out = static_cast<std::vector<uint8_t>*>(sink);
      const auto* p = static_cast<const uint8_t*>(data);
      out->insert(out->end(), p, p + length);
      *taken = length;
      return true;
    }
    static bool Close(void*, void*) { return true; }
    static void Release(void*, void*) {}
  };
  return {&Ops::Open, &Ops::Write, &Ops::Close, &Ops::Release, bytes, nullptr, nullptr};
}

}  // namespace journal
