// The printer data store of the settings extension: text values, number
// lists and indexed-entry values of one queue (see printer_data_text.h for
// their forms).
//
// Reads go through the queue's printer handle when the caller has one (the
// device info block's), else through a handle opened by the printer's name.
// Writes always open the queue by name, asking for administer and use
// rights (12) first and for all rights (0xF0003) when that is refused.
//
// The spooler sits behind SpoolerAccess, so these rules are plain portable
// C++; the extension passes the spooler wrapper's functions
// (win_spooler_access.h). Results are Windows error codes: 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace printer_data {

inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorMoreData = 234;
inline constexpr uint32_t kAccessAdministerUse = 12;  // PRINTER_ACCESS_ADMINISTER | _USE
inline constexpr uint32_t kAccessAll = 0xF0003;       // PRINTER_ALL_ACCESS

// The spooler calls the store makes, as GetPrinterDataA and friends do them.
class SpoolerAccess {
 public:
  using Handle = void*;
  virtual ~SpoolerAccess() = default;
  // A handle on the queue, or null with the reason in `error`.
  virtual Handle Open(const std::string& printer, uint32_t access, uint32_t* error) = 0;
  virtual void Close(Handle printer) = 0;
  virtual uint32_t Get(Handle printer, const std::string& value, uint32_t* type, uint8_t* data,
                       uint32_t size, uint32_t* needed) = 0;
  virtual uint32_t Set(Handle printer, const std::string& value, uint32_t type,
                       const uint8_t* data, uint32_t size) = 0;
};

class PrinterDataStore {
 public:
  // `printer` may be null: reads then open the queue by name too.
  PrinterDataStore(SpoolerAccess& spooler, SpoolerAccess::Handle printer, std::string printer_name)
      : spooler_(spooler), printer_(printer), printer_name_(std::move(printer_name)) {}

  // Stores `text` as REG_SZ with its NUL; without a text, an empty
  // REG_BINARY value.
  uint32_t WriteText(const std::string& name, const char* text);

  // Reads a text value into `buffer` (`size` bytes), always NUL-terminated.
  // Through the printer handle a text other than REG_BINARY is cut at its
  // first ';', and one that begins with ';' is absent (kErrorFileNotFound).
  // `needed` gets the bytes the text takes with its NUL; without a buffer,
  // or with one too small, the result is kErrorMoreData.
  uint32_t ReadText(const std::string& name, char* buffer, uint32_t size, uint32_t* needed);

  uint32_t WriteNumberList(const std::string& name, const int32_t* numbers, size_t count);

  // Reads at most size_bytes / 4 numbers of a number list into `numbers`;
  // returns how many, 0 when the value is missing or empty.
  size_t ReadNumberList(const std::string& name, int32_t* numbers, uint32_t size_bytes);

  // Copies the text of entry `number` of the indexed-entry value `name`
  // into `buffer` of `size` bytes (at most size - 1 characters and a NUL);
  // returns the characters copied, 0 when absent.
  size_t ReadEntry(const std::string& name, int32_t number, char* buffer, size_t size);

  // Replaces entry `number` of the indexed-entry value `name` by `text`.
  // When the present value cannot be read (other than being absent),
  // nothing is written and that error is returned, so the other entries
  // are never lost.
  uint32_t WriteEntry(const std::string& name, int32_t number, const char* text);

 private:
  struct Value {
    uint32_t result = kErrorFileNotFound;
    uint32_t type = 0;
    bool through_handle = false;
    std::vector<uint8_t> bytes;
  };
  Value ReadValue(const std::string& name);
  uint32_t WriteValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size);
  SpoolerAccess::Handle OpenForWrite(uint32_t* error);

  SpoolerAccess& spooler_;
  SpoolerAccess::Handle printer_;
  std::string printer_name_;
};

}  // namespace printer_data
