// What the printer interface DLL keeps from process attach to detach: its
// own module, the operating system's major version, the bound cores, and
// the devmodes the document events have handed out and not yet taken back.
// Every call works on its own context besides these.
#pragma once

#include <windows.h>

#include <mutex>
#include <set>

#include "core_binding.h"
#include "devmode_forms.h"

namespace shim {

// Heap blocks handed to a caller until it gives them back: a post event
// frees only a block a pre event allocated, never a pointer it merely got.
class HandedOutBlocks {
 public:
  HandedOutBlocks() = default;
  HandedOutBlocks(const HandedOutBlocks&) = delete;
  HandedOutBlocks& operator=(const HandedOutBlocks&) = delete;
  ~HandedOutBlocks() { FreeAll(); }

  // A zero-filled block of `size` bytes, recorded as handed out; null when
  // it cannot be allocated.
  void* Allocate(size_t size);
  // Frees `block` when it is one of ours; false otherwise.
  bool Free(void* block);
  void FreeAll();

 private:
  std::mutex mutex_;
  std::set<void*> blocks_;
};

struct ShimModule {
  HMODULE self = nullptr;
  DWORD os_major = 0;
  core_binding::CoreBinding cores;
  HandedOutBlocks handed_out;
};

// The module state; null outside attach and detach.
ShimModule* Module();

// ANSI code page conversions of names (CP_ACP).
class AnsiCodec : public TextCodec {
 public:
  size_t Widen(const char* text, size_t length, char16_t* out, size_t capacity) const override;
  size_t Narrow(const char16_t* text, size_t length, char* out, size_t capacity) const override;
};

// Runs `body` and turns an escaping exception (an allocation that failed)
// into `failure`: nothing throws across an export.
template <typename T, typename F>
T Guarded(T failure, F&& body) {
  try {
    return body();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

}  // namespace shim
