// libFuzzer target for the PJL reply parser: any bytes may come back from a
// printer or whatever answers on its port. The first two input bytes choose
// the token capacity and which string copy fails; the rest is fed raw, with
// refusals ignored so that every state sees every byte. The line handler
// checks what the parser promises and exercises the lookups; every line end
// the parser takes hands exactly one line over, however the line went.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pjl_parser.h"

namespace {

struct Context {
  uint32_t capacity;
  uint32_t allocations;  // made so far
  uint32_t fail_at;      // the allocation that fails, 0 for none
  size_t lines;          // lines handed over
};

void* Allocate(void* user, size_t size) {
  auto* context = static_cast<Context*>(user);
  if (++context->allocations == context->fail_at) return nullptr;
  return std::malloc(size ? size : 1);
}

void Release(void*, void* memory) { std::free(memory); }

void HandleLine(void* user, int command, pjl::Token* tokens, uint32_t count) {
  auto* context = static_cast<Context*>(user);
  ++context->lines;
  if (command != pjl::kLineCommand || count > context->capacity) __builtin_trap();
  for (uint32_t i = 0; i < count; ++i) {
    const pjl::Token& token = tokens[i];
    switch (token.kind) {
      case pjl::kCommandToken:
      case pjl::kKeywordToken:
        if (token.value >= pjl::kVocabularySize) __builtin_trap();
        break;
      case pjl::kNumberToken: {
        const auto value = static_cast<int64_t>(token.value);
        if (value < INT32_MIN || value > INT32_MAX) __builtin_trap();
        break;
      }
      case pjl::kStringToken:
        if (token.value == 0 || std::strlen(reinterpret_cast<const char*>(
                                    static_cast<uintptr_t>(token.value))) > pjl::kMaxWordLength) {
          __builtin_trap();
        }
        break;
      default:
        __builtin_trap();
    }
    if (token.variable != pjl::kNoKeyword && token.variable >= pjl::kVocabularySize) {
      __builtin_trap();
    }
  }
  pjl::GetCommand(tokens, count);
  pjl::GetKeywordValue(tokens, count, pjl::kwONLINE);
  pjl::GetNumberValue(tokens, count, pjl::kwCODE);
  // Taking a string and releasing it must leave nothing for the parser to
  // release again.
  if (char* text = pjl::TakeStringValue(tokens, count, pjl::kwDISPLAY)) Release(user, text);
  pjl::GetStringValue(tokens, count, pjl::kwERRORS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static constexpr uint32_t kCapacities[] = {0, 1, 2, 3, 5, 8, 64, pjl::kDefaultTokenCapacity};
  Context context{kCapacities[data[0] % 8], 0, data[1] < 16 ? data[1] + 2u : 0, 0};
  const pjl::ParserCallbacks callbacks = {&Allocate, &Release, &HandleLine};
  pjl::Parser* parser = pjl::CreateParser(callbacks, &context, context.capacity);
  if (parser == nullptr) return 0;
  size_t line_ends = 0;
  for (size_t i = 2; i < size; ++i) {
    if (pjl::FeedChar(parser, data[i]) == pjl::kFeedContinue && data[i] == '\n') ++line_ends;
  }
  if (context.lines != line_ends) __builtin_trap();
  pjl::DestroyParser(parser);
  return 0;
}
