// The driver context of one call: the printer (opened here unless the
// caller gave a handle), its driver, the model module the core loaded for
// the driver's model description file, and the device info block every
// core call receives. It lives for one call; an opened printer is closed
// when it ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ddm_core.h"
#include "shim_module.h"

namespace shim {

struct ContextOptions {
  // Replace the model description file by its variant for the user's
  // language (property sheets, capabilities, dialogs).
  bool localize = false;
  // The port name to pass on; the printer's own when empty.
  std::string port;
  // Take the printer's name, port and attributes from PRINTER_INFO_5 when
  // level 2 cannot be read (the x64 build's printer initialisation).
  bool level5_fallback = false;
  // Access to ask for when the printer is opened here.
  ACCESS_MASK access = PRINTER_ACCESS_USE;
};

class DriverContext {
 public:
  DriverContext() = default;
  DriverContext(const DriverContext&) = delete;
  DriverContext& operator=(const DriverContext&) = delete;
  ~DriverContext();

  // Builds the context for a printer handle or, without one, for a printer
  // opened by its name. False when the printer cannot be opened or read or
  // the core refuses its model description file.
  bool Open(const ShimModule& module, HANDLE printer, const std::wstring& printer_name,
            const ContextOptions& options = ContextOptions());

  HANDLE printer() const { return printer_; }
  PCDDM_DEVICE_INFO block() { return &block_; }
  // The printer's own ANSI devmode, or null.
  LPDEVMODEA printer_devmode() const;
  DWORD attributes() const { return attributes_; }
  const std::string& driver_path() const { return driver_path_; }
  const std::string& printer_name() const { return printer_name_; }
  const std::string& port() const { return port_; }

 private:
  HANDLE printer_ = nullptr;
  bool owned_ = false;
  std::vector<BYTE> printer_info_;
  std::string printer_name_, driver_name_, driver_path_, data_file_, port_;
  DWORD attributes_ = 0;
  CDDM_DEVICE_INFO block_ = {};
};

// The info structure GetPrinterA or GetPrinterDriverA gives at `level`,
// in a buffer of the size they ask for; empty when it cannot be read.
std::vector<BYTE> PrinterInfoA(HANDLE printer, DWORD level);
std::vector<BYTE> DriverInfoA(HANDLE printer, DWORD level);

}  // namespace shim
