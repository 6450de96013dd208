/*
 * Wraps the core's resolved function pointers as the CoreCalls and ProfileCalls methods. Each
 * method first checks its own pointer and returns false, an empty list or 0 when it is missing.
 * Otherwise it hands the core a local buffer of fixed size and reads back only within that buffer,
 * whether or not the text in it is terminated. ProfileNumber takes print quality, Y resolution and
 * colour from the ANSI devmode and passes them, with the object itself as the ProfileCalls, to
 * LookUpProfileNumber; that base is answered by the private overrides KeyList, ModelIndex,
 * SectionName, ProfileKey and Search.
 */
#include "win_core_calls.h"

#include <cstring>

#include "devmode_layout.h"

namespace halftone {

namespace {

// Key names, strings and profile keys are short; longer ones are cut here.
constexpr DWORD kTextBytes = 256;
constexpr DWORD kKeyListBytes = 64 * 1024;

// The string stops at the first zero or at `size`, whichever comes first, so a buffer the core
// filled without a zero yields all `size` characters and nothing past them.
std::string Bounded(const char* buffer, size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

// Little-endian and signed: the bytes 0x58, 0x02 give 0x0258 = 600.
int16_t Load16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

}  // namespace

bool WinCoreCalls::KeyNumbers(const std::string& key, uint32_t buffer_bytes,
                              std::vector<int32_t>* numbers) {
  // Capacity is counted in whole LONGs: 64 bytes give 16. Fewer than 4 bytes give 0, and the call
  // fails without reaching the core.
  const size_t capacity = buffer_bytes / sizeof(LONG);
  if (functions_.get_printer_key_value == nullptr || capacity == 0) return false;
  std::vector<LONG> buffer(capacity, 0);
  const LONG count = functions_.get_printer_key_value(
      block_, CDDM_KEYS_PRINTER, key.c_str(), CDDM_KEY_NUMBER_LIST, buffer.data(),
      static_cast<DWORD>(buffer.size() * sizeof(LONG)));
  // A count of zero or below means the key is missing or unreadable.
  if (count <= 0) return false;
  // The core may report more numbers than it had room for. A count of 1000 with a capacity of 16
  // keeps only the 16 that were written.
  const size_t found = static_cast<size_t>(count) < capacity ? static_cast<size_t>(count) : capacity;
  numbers->assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(found));
  return true;
}

bool WinCoreCalls::KeyExists(const std::string& key) {
  if (functions_.get_printer_key_value == nullptr) return false;
  char buffer[kTextBytes] = {};
  // Only a nonzero return matters here; the text itself is discarded.
  return functions_.get_printer_key_value(block_, CDDM_KEYS_PRINTER, key.c_str(), CDDM_KEY_TEXT,
                                          buffer, sizeof buffer) != 0;
}

bool WinCoreCalls::CoreString(uint32_t id, std::string* text) {
  if (functions_.load_string == nullptr) return false;
  char buffer[kTextBytes] = {};
  if (functions_.load_string(ui_core_, id, buffer, sizeof buffer) <= 0) return false;
  *text = Bounded(buffer, sizeof buffer);
  // A string that loaded but begins with a zero counts as not found.
  return !text->empty();
}

std::vector<std::string> WinCoreCalls::EnumerateKeys(const std::string& key) {
  std::vector<std::string> names;
  if (functions_.enumerate_keys == nullptr) return names;
  std::vector<char> buffer(kKeyListBytes, '\0');
  const DWORD count = functions_.enumerate_keys(block_, key.c_str(), buffer.data(),
                                                static_cast<DWORD>(buffer.size()));
  // Names follow each other with their zeros; an empty name, the count or
  // the end of the buffer ends the list.
  for (size_t at = 0; names.size() < count && at < buffer.size();) {
    std::string name = Bounded(&buffer[at], buffer.size() - at);
    if (name.empty()) break;
    // Steps past the name and its zero. A name that ran to the end of the buffer moves `at` to the
    // buffer's size, and the loop ends.
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

int32_t WinCoreCalls::ProfileNumber(uint32_t key_list_id, uint32_t section_id) {
  namespace layout = devmode_layout;
  // The two bytes at kAnsiSize, which hold dmSize, must lie inside the buffer before they are
  // read.
  if (devmode_ == nullptr || devmode_size_ < layout::kAnsiSize + 2) return 0;
  // Going through uint16_t keeps a dmSize above 32767 positive rather than sign-extended.
  const size_t public_size = static_cast<uint16_t>(Load16(devmode_ + layout::kAnsiSize));
  // The public part must reach past the Y resolution field and must fit within the bytes given.
  // Either failure yields 0 without calling the core.
  if (public_size < layout::kAnsiYResolution + 2 || public_size > devmode_size_) return 0;
  ProfileSettings settings;
  settings.print_quality = Load16(devmode_ + layout::kAnsiPrintQuality);
  settings.y_resolution = Load16(devmode_ + layout::kAnsiYResolution);
  settings.color = Load16(devmode_ + layout::kAnsiColor);
  return LookUpProfileNumber(key_list_id, section_id, settings, *this);
}

bool WinCoreCalls::KeyList(uint32_t string_id, std::vector<int32_t>* codes) {
  std::string key;
  // The key list's name is itself a core string, and up to kMaxProfileCodes numbers are read under
  // that name.
  return CoreString(string_id, &key) &&
         KeyNumbers(key, kMaxProfileCodes * sizeof(LONG), codes);
}

bool WinCoreCalls::ModelIndex(int32_t* index) {
  if (functions_.get_printer_model_index == nullptr) return false;
  LONG value = 0;
  if (!functions_.get_printer_model_index(block_, &value, sizeof value)) return false;
  *index = value;
  return true;
}

bool WinCoreCalls::SectionName(uint32_t section_id, std::string* name) {
  if (functions_.find_profile_section == nullptr) return false;
  char buffer[kTextBytes] = {};
  if (functions_.find_profile_section(block_, section_id, buffer, sizeof buffer) == 0) {
    return false;
  }
  *name = Bounded(buffer, sizeof buffer);
  return !name->empty();
}

bool WinCoreCalls::ProfileKey(const std::vector<int32_t>& values, std::string* key) {
  if (functions_.create_profile_key == nullptr) return false;
  // The core takes a LONG array, so the values are copied into that type first.
  const std::vector<LONG> longs(values.begin(), values.end());
  char buffer[kTextBytes] = {};
  if (functions_.create_profile_key(block_, longs.data(), static_cast<DWORD>(longs.size()),
                                    buffer, sizeof buffer) == 0) {
    return false;
  }
  *key = Bounded(buffer, sizeof buffer);
  return true;
}

bool WinCoreCalls::Search(const std::string& section, const std::string& key, int32_t* number) {
  if (functions_.profile_search == nullptr) return false;
  LONG value = 0;
  if (!functions_.profile_search(block_, section.c_str(), key.c_str(), &value, sizeof value)) {
    return false;
  }
  *number = value;
  return true;
}

}  // namespace halftone
