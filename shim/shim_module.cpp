// Process attach and detach: the cores are bound from this DLL's own
// directory (then the safe search path, never the current directory) and
// the DLL refuses to attach without them.
#include "shim_module.h"

#include <algorithm>
#include <memory>

namespace shim {

namespace {

ShimModule* module_state = nullptr;

}  // namespace

ShimModule* Module() { return module_state; }

void* HandedOutBlocks::Allocate(size_t size) {
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (block == nullptr) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.insert(block);
  } catch (...) {
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  return block;
}

bool HandedOutBlocks::Free(void* block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.erase(block) == 0) return false;
  }
  HeapFree(GetProcessHeap(), 0, block);
  return true;
}

void HandedOutBlocks::FreeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (void* block : blocks_) HeapFree(GetProcessHeap(), 0, block);
  blocks_.clear();
}

size_t AnsiCodec::Widen(const char* text, size_t length, char16_t* out, size_t capacity) const {
  if (length == 0 || capacity == 0) return 0;
  const int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length),
                                    reinterpret_cast<wchar_t*>(out), static_cast<int>(capacity));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t AnsiCodec::Narrow(const char16_t* text, size_t length, char* out, size_t capacity) const {
  const auto* wide = reinterpret_cast<const wchar_t*>(text);
  // The longest leading run of characters whose bytes fit: a double-byte
  // character is never split.
  for (size_t units = length; units > 0; --units) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes > 0 && static_cast<size_t>(bytes) <= capacity) {
      return static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), out,
                                                     bytes, nullptr, nullptr));
    }
  }
  return 0;
}

}  // namespace shim

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  using shim::module_state;
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    auto state = std::unique_ptr<shim::ShimModule>(new (std::nothrow) shim::ShimModule);
    if (state == nullptr) return FALSE;
    state->self = instance;
    state->os_major = LOBYTE(LOWORD(GetVersion()));
    try {
      if (!state->cores.Bind(core_binding::ModuleDirectory(instance))) return FALSE;
    } catch (...) {
      return FALSE;
    }
    module_state = state.release();
  } else if (reason == DLL_PROCESS_DETACH && module_state != nullptr) {
    // At process end the cores may already be gone: leave them to the
    // system then.
    if (reserved == nullptr) {
      module_state->handed_out.FreeAll();
      module_state->cores.Release();
      delete module_state;
    }
    module_state = nullptr;
  }
  return TRUE;
}
