// A printer connection played from a script, for the reply receiver's tests
// and fuzz target: pieces of data as they would arrive, moments where
// nothing is there, and the end of the connection. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "reply_receiver.h"

namespace connection::testing {

struct Step {
  enum Kind { kData, kPause, kClose, kBreak };
  Kind kind;
  std::string bytes;  // kData only
};

inline Step Data(std::string bytes) { return {Step::kData, std::move(bytes)}; }
inline Step Pause() { return {Step::kPause, {}}; }
inline Step Closed() { return {Step::kClose, {}}; }
inline Step Broken() { return {Step::kBreak, {}}; }

// A receive gives bytes of the first piece only, as a socket may. A pause is
// used up by the receive (or look) that meets it; the end of the connection
// stays. When the script has run out nothing more arrives.
class ScriptedSource final : public ByteSource {
 public:
  template <typename Steps>
  explicit ScriptedSource(const Steps& steps) : steps_(steps.begin(), steps.end()) {}

  Received Receive(char* buffer, size_t size, bool peek) override {
    ++receives;
    if (size == 0) overasked = true;
    while (!steps_.empty() && steps_.front().kind == Step::kData &&
           steps_.front().bytes.size() == offset_) {
      steps_.pop_front();
      offset_ = 0;
    }
    if (steps_.empty()) return {ReceiveStatus::kWouldBlock, 0};
    Step& step = steps_.front();
    switch (step.kind) {
      case Step::kPause:
        steps_.pop_front();
        return {ReceiveStatus::kWouldBlock, 0};
      case Step::kClose:
        return {ReceiveStatus::kClosed, 0};
      case Step::kBreak:
        return {ReceiveStatus::kBroken, 0};
      case Step::kData:
        break;
    }
    const size_t left = step.bytes.size() - offset_;
    const size_t n = size < left ? size : left;
    std::memcpy(buffer, step.bytes.data() + offset_, n);
    if (!peek) {
      offset_ += n;
      taken += n;
    }
    return {ReceiveStatus::kData, n};
  }

  void Wait(uint32_t ms) override {
    ++waits;
    waited_ms += ms;
  }

  // The data bytes not taken yet, in order.
  std::string Rest() const {
    std::string rest;
    size_t skip = offset_;
    for (const Step& step : steps_) {
      if (step.kind == Step::kData) rest += step.bytes.substr(skip);
      skip = 0;
    }
    return rest;
  }

  size_t receives = 0;
  size_t taken = 0;
  uint32_t waits = 0;
  uint64_t waited_ms = 0;
  bool overasked = false;  // a receive of 0 bytes was asked for

 private:
  std::deque<Step> steps_;
  size_t offset_ = 0;  // into the first step's bytes
};

}  // namespace connection::testing
