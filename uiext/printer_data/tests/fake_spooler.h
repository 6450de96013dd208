// A queue's printer data in memory, behind the store's spooler calls, with
// a record of every open and a way to refuse access or reads.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "printer_data_store.h"

namespace printer_data_test {

// Stands in for the spooler. Values are kept by name, every open is logged by its access mask, and
// opens and reads can be made to fail.
class FakeSpooler final : public printer_data::SpoolerAccess {
 public:
  struct Value {
    uint32_t type;
    std::string bytes;
  };

  // An unknown printer name fails with 1801, and a refused mask fails with 5. On success the
  // handle is the address of `open_handles`, which counts opens minus closes so the tests can
  // check that every handle was closed.
  Handle Open(const std::string& printer, uint32_t access, uint32_t* error) override {
    opens.push_back(access);
    if (printer != name || refused_access.count(access) != 0) {
      *error = printer != name ? 1801 : 5;  // ERROR_INVALID_PRINTER_NAME, ERROR_ACCESS_DENIED
      return nullptr;
    }
    ++open_handles;
    return &open_handles;
  }
  void Close(Handle) override { --open_handles; }

  // As the spooler does, the type and needed size are reported before a short buffer is refused
  // with kErrorMoreData. A nonzero `read_error` fails every read, whatever value is asked for.
  uint32_t Get(Handle, const std::string& value, uint32_t* type, uint8_t* data, uint32_t size,
               uint32_t* needed) override {
    if (read_error != 0) return read_error;
    auto it = values.find(value);
    if (it == values.end()) return printer_data::kErrorFileNotFound;
    *type = it->second.type;
    *needed = static_cast<uint32_t>(it->second.bytes.size());
    if (size < it->second.bytes.size()) return printer_data::kErrorMoreData;
    if (!it->second.bytes.empty()) std::memcpy(data, it->second.bytes.data(), it->second.bytes.size());
    return 0;
  }

  uint32_t Set(Handle, const std::string& value, uint32_t type, const uint8_t* data,
               uint32_t size) override {
    // Keeps exactly `size` bytes; the call never fails.
    values[value] = {type, std::string(reinterpret_cast<const char*>(data), size)};
    return 0;
  }

  std::string name = "tintora 7110DN";
  std::map<std::string, Value> values;
  // Any mask present as a key is refused, whether it maps to true or false.
  std::map<uint32_t, bool> refused_access;
  uint32_t read_error = 0;
  std::vector<uint32_t> opens;
  int open_handles = 0;
};

}  // namespace printer_data_test
