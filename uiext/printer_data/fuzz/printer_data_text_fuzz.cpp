// Feeds arbitrary printer data values to the text readers and checks what
// an entry write promises: afterwards the entry reads back as written, and
// every other entry that was readable before still reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "printer_data_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t number = static_cast<int8_t>(data[0]);
  const int32_t other = static_cast<int8_t>(data[1]);
  const std::string_view value(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = value.size() / 3;
  const std::string text(value.substr(0, split));

  printer_data::CutAtComment(value);
  printer_data::ParseNumberList(value, 16);

  const auto before = printer_data::FindEntry(value, other);
  const std::string before_text = before ? std::string(*before) : std::string();
  const auto replaced = printer_data::ReplaceEntry(value, number, text);
  const std::string_view after(reinterpret_cast<const char*>(replaced.data()), replaced.size());

  const std::string_view written = printer_data::UpToNul(text);
  const auto found = printer_data::FindEntry(after, number);
  if (!found || *found != written.substr(0, written.find(';'))) std::abort();
  if (replaced.empty() || replaced.back() != 0) std::abort();
  if (other != number && before) {
    const auto still = printer_data::FindEntry(after, other);
    if (!still || *still != before_text) std::abort();
  }
  return 0;
}
