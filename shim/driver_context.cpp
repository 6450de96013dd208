/*
 * Builds the context for one call by reading the driver's level 2 info, having the core load the
 * model for the driver's data file, and reading the printer's name, port and attributes. It then
 * fills the device info block, whose string fields point into this object's own strings. Open must
 * succeed before block() or printer_devmode() are used, and those strings must not be reassigned
 * afterwards. Query gives GetPrinterA and GetPrinterDriverA the two-call pattern: first ask the
 * size, then fill.
 */
#include "driver_context.h"

#include "devmode_forms.h"
#include "localized_file.h"
#include "win_text.h"

namespace shim {

namespace {

template <typename Get>
std::vector<BYTE> Query(Get get) {
  // The first call passes no buffer and only learns the size, so its expected failure is ignored.
  DWORD needed = 0;
  get(nullptr, 0, &needed);
  // When no size is reported the structure cannot be read, and an empty buffer stands for failure.
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  // If the filling call fails, the result is also empty, never a partly filled buffer.
  if (!get(buffer.data(), needed, &needed)) return {};
  return buffer;
}

// Null spooler strings become empty, so the string members never take a null.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Serves as the readability test for language variants: the file must exist and open for reading,
// and the handle is closed at once.
bool Readable(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

std::vector<BYTE> PrinterInfoA(HANDLE printer, DWORD level) {
  return Query([&](BYTE* b, DWORD n, DWORD* need) { return GetPrinterA(printer, level, b, n, need); });
}

std::vector<BYTE> DriverInfoA(HANDLE printer, DWORD level) {
  return Query([&](BYTE* b, DWORD n, DWORD* need) {
    return GetPrinterDriverA(printer, nullptr, level, b, n, need);
  });
}

DriverContext::~DriverContext() {
  // Only a printer this context opened itself is closed; a handle given by the caller is left
  // open.
  if (owned_ && printer_ != nullptr) ClosePrinter(printer_);
}

bool DriverContext::Open(const ShimModule& module, HANDLE printer, const std::wstring& name,
                         const ContextOptions& options) {
  printer_ = printer;
  // Without a handle, the printer is opened by its name converted to ANSI, and an empty name fails
  // at once.
  if (printer_ == nullptr) {
    std::string ansi = wintext::ToNarrow(name);
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, options.access};
    if (ansi.empty() || !OpenPrinterA(ansi.data(), &printer_, &defaults)) {
      // The handle is reset so the destructor closes nothing, and the error is reported as an
      // invalid name whatever the cause.
      printer_ = nullptr;
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return false;
    }
    owned_ = true;
  }
  // Level 2 driver info gives the driver name, path and data file; these point into a local
  // buffer, so they are copied at once.
  const std::vector<BYTE> driver = DriverInfoA(printer_, 2);
  if (driver.empty()) return false;
  const auto* d = reinterpret_cast<const DRIVER_INFO_2A*>(driver.data());
  driver_name_ = Text(d->pName);
  driver_path_ = Text(d->pDriverPath);
  data_file_ = Text(d->pDataFile);
  // The model is loaded from the data file as the driver names it; a localized name replaces it
  // later, in the block only.
  HMODULE model = module.cores.core().LoadDriver(data_file_.c_str(), 0);
  if (model == nullptr) return false;

  // The level 2 buffer is kept as a member because printer_devmode() points into it.
  printer_info_ = PrinterInfoA(printer_, 2);
  if (!printer_info_.empty()) {
    const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(printer_info_.data());
    printer_name_ = Text(p->pPrinterName);
    port_ = Text(p->pPortName);
    attributes_ = p->Attributes;
  } else if (options.level5_fallback) {
    const std::vector<BYTE> info5 = PrinterInfoA(printer_, 5);
    if (info5.empty()) return false;
    const auto* p = reinterpret_cast<const PRINTER_INFO_5A*>(info5.data());
    printer_name_ = Text(p->pPrinterName);
    port_ = Text(p->pPortName);
    attributes_ = p->Attributes;
  } else {
    return false;
  }
  // A port given in the options overrides the printer's own port.
  if (!options.port.empty()) port_ = options.port;
  if (options.localize) {
    data_file_ = LocalizedDataFile(data_file_, GetUserDefaultLangID(), Readable);
  }
  // The block's string fields point at the members' buffers, which stay valid while this context
  // lives.
  block_.Signature = CDDM_DEVICE_INFO_SIGNATURE;
  block_.Size = sizeof block_;
  block_.hPrinter = printer_;
  block_.hModel = model;
  block_.Reserved = 0;
  block_.pPrinterName = printer_name_.data();
  block_.pDriverName = driver_name_.data();
  block_.pDataFile = data_file_.data();
  block_.pPortName = port_.data();
  return true;
}

LPDEVMODEA DriverContext::printer_devmode() const {
  // Returns null when the printer was read at level 5.
  if (printer_info_.empty()) return nullptr;
  auto* devmode = reinterpret_cast<const PRINTER_INFO_2A*>(printer_info_.data())->pDevMode;
  // The spooler's copy is still read with care: its sizes must hold.
  if (!CheckDevmode(reinterpret_cast<const uint8_t*>(devmode), kUnknownSize, DevmodeForm::kAnsi)) {
    return nullptr;
  }
  return devmode;
}

}  // namespace shim
