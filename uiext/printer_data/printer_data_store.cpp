/*
 * Implements the printer data store over SpoolerAccess, with every operation funnelled through
 * ReadValue and WriteValue. ReadValue uses the caller's handle when there is one and otherwise
 * opens the queue by name. WriteValue always opens by name, trying the narrower rights first, and
 * a scope guard closes each handle the store opened itself. Text, number-list and entry operations
 * apply printer_data_text.h's forms on top. WriteEntry reads the whole value, replaces one entry
 * and writes it all back.
 */
#include "printer_data_store.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "printer_data_text.h"

namespace printer_data {

namespace {

// A view over the bytes without copying, valid only while the vector lives and is unchanged.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Closes a handle the store opened itself.
class OpenedPrinter {
 public:
  // A null handle is accepted and closes nothing, so ReadValue can build a guard even when it uses
  // the caller's handle.
  OpenedPrinter(SpoolerAccess& spooler, SpoolerAccess::Handle handle)
      : spooler_(spooler), handle_(handle) {}
  ~OpenedPrinter() {
    if (handle_ != nullptr) spooler_.Close(handle_);
  }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  SpoolerAccess::Handle get() const { return handle_; }

 private:
  SpoolerAccess& spooler_;
  SpoolerAccess::Handle handle_;
};

// A value that changes size between the size query and the read is asked
// for again, a few times at most.
constexpr int kReadAttempts = 3;

}  // namespace

// When administer-and-use rights are refused, all rights are tried; `error` holds the reason from
// the last attempt.
SpoolerAccess::Handle PrinterDataStore::OpenForWrite(uint32_t* error) {
  SpoolerAccess::Handle handle = spooler_.Open(printer_name_, kAccessAdministerUse, error);
  if (handle == nullptr) handle = spooler_.Open(printer_name_, kAccessAll, error);
  return handle;
}

PrinterDataStore::Value PrinterDataStore::ReadValue(const std::string& name) {
  Value value;
  uint32_t error = 0;
  // The queue is opened by name only when the caller has no handle.
  OpenedPrinter opened(spooler_, printer_ != nullptr ? nullptr : OpenForWrite(&error));
  SpoolerAccess::Handle handle = printer_ != nullptr ? printer_ : opened.get();
  if (handle == nullptr) {
    value.result = error;
    return value;
  }
  // ReadText needs the route, because only values read through the caller's handle are cut at a
  // comment.
  value.through_handle = printer_ != nullptr;
  // Each round asks the size, allocates and reads. A value that grew in between answers
  // kErrorMoreData and is retried, and after three rounds that result is returned.
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    uint32_t needed = 0;
    value.result = spooler_.Get(handle, name, &value.type, nullptr, 0, &needed);
    if (value.result != kErrorSuccess && value.result != kErrorMoreData) return value;
    value.bytes.assign(needed, 0);
    uint32_t got = 0;
    value.result = spooler_.Get(handle, name, &value.type, value.bytes.data(), needed, &got);
    if (value.result == kErrorSuccess) {
      // A read may return fewer bytes than the size query reported; needed 10 with got 8 keeps 8.
      value.bytes.resize(got < needed ? got : needed);
      return value;
    }
    if (value.result != kErrorMoreData) return value;
  }
  return value;
}

uint32_t PrinterDataStore::WriteValue(const std::string& name, uint32_t type, const uint8_t* data,
                                      uint32_t size) {
  uint32_t error = 0;
  OpenedPrinter opened(spooler_, OpenForWrite(&error));
  if (opened.get() == nullptr) return error;
  return spooler_.Set(opened.get(), name, type, data, size);
}

uint32_t PrinterDataStore::WriteText(const std::string& name, const char* text) {
  if (text == nullptr) return WriteValue(name, kRegBinary, nullptr, 0);
  return WriteValue(name, kRegSz, reinterpret_cast<const uint8_t*>(text),
                    static_cast<uint32_t>(std::strlen(text) + 1));
}

uint32_t PrinterDataStore::ReadText(const std::string& name, char* buffer, uint32_t size,
                                    uint32_t* needed) {
  const Value value = ReadValue(name);
  if (value.result != kErrorSuccess) return value.result;
  std::optional<std::string> text;
  // For example, "300;dpi" becomes "300", while ";300" is reported as absent.
  if (value.through_handle && value.type != kRegBinary) {
    text = CutAtComment(AsText(value.bytes));
    if (!text) return kErrorFileNotFound;
  } else {
    text = std::string(UpToNul(AsText(value.bytes)));
  }
  const uint32_t length = static_cast<uint32_t>(text->size());
  // The count includes the NUL, so "300" needs 4 bytes.
  if (needed != nullptr) *needed = length + 1;
  // Nothing is copied unless the whole text and its NUL fit.
  if (buffer == nullptr || size < length + 1) return kErrorMoreData;
  std::memcpy(buffer, text->c_str(), length + 1);
  return kErrorSuccess;
}

uint32_t PrinterDataStore::WriteNumberList(const std::string& name, const int32_t* numbers,
                                           size_t count) {
  // A null array is accepted only with count 0, which writes an empty list.
  if (numbers == nullptr && count != 0) return kErrorInvalidParameter;
  return WriteText(name, FormatNumberList(numbers, count).c_str());
}

size_t PrinterDataStore::ReadNumberList(const std::string& name, int32_t* numbers,
                                        uint32_t size_bytes) {
  // Whole int32 slots only: 10 bytes hold 2 numbers.
  const size_t capacity = size_bytes / sizeof(int32_t);
  if (numbers == nullptr || capacity == 0) return 0;
  uint32_t needed = 0;
  // With no buffer, a readable value always answers kErrorMoreData. Any other result, such as a
  // missing value, yields 0 numbers.
  if (ReadText(name, nullptr, 0, &needed) != kErrorMoreData) return 0;
  std::string text(needed, '\0');
  if (ReadText(name, text.data(), needed, &needed) != kErrorSuccess) return 0;
  const std::vector<int32_t> found = ParseNumberList(text, capacity);
  for (size_t i = 0; i < found.size(); ++i) numbers[i] = found[i];
  return found.size();
}

size_t PrinterDataStore::ReadEntry(const std::string& name, int32_t number, char* buffer,
                                   size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // The buffer is emptied first, so every return of 0 leaves an empty string.
  buffer[0] = '\0';
  const Value value = ReadValue(EntryValueName(name));
  if (value.result != kErrorSuccess) return 0;
  const std::optional<std::string_view> text = FindEntry(AsText(value.bytes), number);
  if (!text) return 0;
  // Truncated to fit: size 5 with entry "LETTER" copies "LETT" and returns 4.
  const size_t length = text->size() < size - 1 ? text->size() : size - 1;
  std::memcpy(buffer, text->data(), length);
  buffer[length] = '\0';
  return length;
}

uint32_t PrinterDataStore::WriteEntry(const std::string& name, int32_t number, const char* text) {
  const std::string value_name = EntryValueName(name);
  const Value value = ReadValue(value_name);
  // An absent value counts as empty, so the first write creates it. Any other read error stops the
  // write so the other entries survive.
  if (value.result != kErrorSuccess && value.result != kErrorFileNotFound) return value.result;
  const std::vector<uint8_t> bytes =
      ReplaceEntry(AsText(value.bytes), number, text != nullptr ? text : "");
  // The whole rebuilt value is written back as REG_BINARY.
  return WriteValue(value_name, kRegBinary, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace printer_data
