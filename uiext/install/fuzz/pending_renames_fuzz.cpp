// Any bytes as the "PendingFileRenameOperations" value: the walk stays in
// the value, keeps its size and changes only third-last characters of
// package deletes to '_'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pending_renames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::u16string> names = {u"Rmlog_03.unm", u"a", u"ab.c"};
  std::vector<uint8_t> value(data, data + size);
  const bool changed = install::DefusePendingDeletes(value.data(), value.size(), names);
  size_t differences = 0;
  for (size_t i = 0; i < size; ++i) {
    if (value[i] != data[i]) {
      ++differences;
      if (value[i] != '_' && value[i] != 0) abort();
    }
  }
  if (changed != (differences != 0)) abort();
  return 0;
}
