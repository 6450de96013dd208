// An allocator for tests: keeps a ledger of live allocations, notes whether
// each released buffer was wiped, and fails the allocation it is told to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "allocator.h"

class LedgerAllocator {
 public:
  struct Release {
    uint32_t size;
    bool zeroed;  // every byte was 0 when it was released
  };

  LedgerAllocator() = default;
  LedgerAllocator(const LedgerAllocator&) = delete;
  LedgerAllocator& operator=(const LedgerAllocator&) = delete;
  ~LedgerAllocator() {
    for (auto& entry : live_) std::free(entry.first);
  }

  formats::Allocator allocator() { return {&Allocate, &ReleaseMemory, this}; }

  // The next `n` allocations succeed and the one after fails; -1 never fails.
  void FailAfter(int n) { fail_after_ = n; }
  // Every allocation larger than `size` fails; 0 cancels.
  void FailOver(uint32_t size) { fail_over_ = size; }

  size_t live() const { return live_.size(); }
  const std::vector<uint32_t>& allocations() const { return allocations_; }
  const std::vector<Release>& releases() const { return releases_; }

 private:
  static void* Allocate(void* context, uint32_t size) {
    auto* self = static_cast<LedgerAllocator*>(context);
    if (self->fail_after_ == 0) return nullptr;
    if (self->fail_over_ != 0 && size > self->fail_over_) return nullptr;
    if (self->fail_after_ > 0) --self->fail_after_;
    void* p = std::malloc(size ? size : 1);
    // Garbage, so that code relying on zeroed memory shows up.
    std::memset(p, 0xA5, size);
    self->live_[p] = size;
    self->allocations_.push_back(size);
    return p;
  }

  static void ReleaseMemory(void* context, void* memory) {
    auto* self = static_cast<LedgerAllocator*>(context);
    auto it = self->live_.find(memory);
    if (it == self->live_.end()) std::abort();  // not ours, or released twice
    const auto* bytes = static_cast<const uint8_t*>(memory);
    const bool zeroed = std::all_of(bytes, bytes + it->second, [](uint8_t b) { return b == 0; });
    self->releases_.push_back({it->second, zeroed});
    self->live_.erase(it);
    std::free(memory);
  }

  int fail_after_ = -1;
  uint32_t fail_over_ = 0;
  std::map<void*, uint32_t> live_;
  std::vector<uint32_t> allocations_;
  std::vector<Release> releases_;
};
