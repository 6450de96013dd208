// The printer data store's spooler calls on Windows: OpenPrinterA,
// ClosePrinter, GetPrinterDataA and SetPrinterDataA of the spooler module
// the extension links (the spooler wrapper SPLHLP03).
#pragma once

#include "printer_data_store.h"

namespace printer_data {

class WinSpoolerAccess final : public SpoolerAccess {
 public:
  Handle Open(const std::string& printer, uint32_t access, uint32_t* error) override;
  void Close(Handle printer) override;
  uint32_t Get(Handle printer, const std::string& value, uint32_t* type, uint8_t* data,
               uint32_t size, uint32_t* needed) override;
  uint32_t Set(Handle printer, const std::string& value, uint32_t type, const uint8_t* data,
               uint32_t size) override;
};

}  // namespace printer_data
