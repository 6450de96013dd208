// Document properties, the advanced dialog, device capabilities, devmode
// conversion and printer properties: each builds a driver context,
// converts devmodes to the cores' ANSI form and forwards the call.
#include "document_properties.h"

#include <algorithm>
#include <cstring>

#include "driver_context.h"
#include "name_widening.h"
#include "ui_interface.h"
#include "win_devmode.h"
#include "win_text.h"

namespace shim {

namespace {

std::wstring Name(const wchar_t* name) { return name != nullptr ? name : L""; }

// The core's size of the ANSI devmode; zero or negative on failure.
LONG AnsiSize(ShimModule& module, DriverContext& context) {
  // ExtDeviceMode with mode 0 and no buffers reports only the size of the core's ANSI devmode.
  return module.cores.ui().ExtDeviceMode(nullptr, context.block(), nullptr, nullptr, nullptr, 0,
                                         nullptr);
}

}  // namespace

// Mode 0 returns the wide size: the core's ANSI size plus the 64 bytes the wide names add. Any
// other mode converts the input to ANSI and runs the core's ExtDeviceMode against the printer's
// devmode. The core's result is widened into out only on IDOK with an output mode set.
LONG DocumentProperties(HWND window, HANDLE printer, const wchar_t* device_name, DEVMODEW* out,
                        const DEVMODEW* in, DWORD mode) {
  ShimModule* module = Module();
  if (module == nullptr) return -1;
  ContextOptions options;
  // Names are localized only when DM_IN_PROMPT is among the mode bits.
  options.localize = (mode & DM_IN_PROMPT) != 0;
  DriverContext context;
  if (!context.Open(*module, printer, Name(device_name), options)) return -1;
  const LONG size = AnsiSize(*module, context);
  if (mode == 0) return size > 0 ? size + static_cast<LONG>(kWideGrowth) : size;
  if (size <= 0) return -1;

  std::vector<uint8_t> ansi_in;
  if (in != nullptr) {
    ansi_in = AnsiCopy(in);
    if (ansi_in.empty()) return -1;
    // A given input always reaches the core, even when the caller's mode lacked DM_IN_BUFFER.
    mode |= DM_IN_BUFFER;
  }
  // The ANSI output buffer is sized to what the core reported.
  std::vector<uint8_t> ansi_out(out != nullptr ? size : 0);
  const LONG result = module->cores.ui().ExtDeviceMode(
      window, context.block(), in != nullptr ? reinterpret_cast<LPDEVMODEA>(ansi_in.data()) : nullptr,
      out != nullptr ? reinterpret_cast<LPDEVMODEA>(ansi_out.data()) : nullptr, nullptr, mode,
      context.printer_devmode());
  // When WideSizeOf cannot size the core's result, out is left as the caller passed it.
  if (result == IDOK && out != nullptr && (mode & (DM_UPDATE | DM_COPY | DM_MODIFY)) != 0 &&
      WideSizeOf(ansi_out.data(), ansi_out.size()) != 0) {
    WidenInto(ansi_out.data(), ansi_out.size(), out);
  }
  return result;
}

// Makes two calls: mode 0 for the wide size, then DM_OUT_BUFFER (plus DM_IN_BUFFER when in is
// given) to fill a buffer of that size. Any failure yields an empty vector, which callers test
// with empty().
std::vector<uint8_t> WideDevmode(HANDLE printer, const DEVMODEW* in) {
  const LONG size = DocumentProperties(nullptr, printer, nullptr, nullptr, nullptr, 0);
  if (size <= 0) return {};
  std::vector<uint8_t> wide(size);
  const DWORD mode = DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0);
  if (DocumentProperties(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(wide.data()), in,
                         mode) != IDOK) {
    return {};
  }
  return wide;
}

}  // namespace shim

using shim::Guarded;

extern "C" {

LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, PDEVMODEW out,
                                  PDEVMODEW in, DWORD mode) {
  // -1 matches the failure value DocumentProperties itself returns.
  return Guarded<LONG>(-1, [&] {
    return shim::DocumentProperties(window, printer, device_name, out, in, mode);
  });
}

LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name,
                                          PDEVMODEW out, PDEVMODEW in) {
  return Guarded<LONG>(0, [&]() -> LONG {
    shim::ShimModule* module = shim::Module();
    // Without an input devmode or a core dialog entry nothing is shown and 0 is returned.
    if (module == nullptr || in == nullptr || module->cores.ui().AdvancedSetupDialog == nullptr) {
      return 0;
    }
    shim::ContextOptions options;
    options.localize = true;
    shim::DriverContext context;
    if (!context.Open(*module, printer, shim::Name(device_name), options)) return 0;
    const LONG size = shim::AnsiSize(*module, context);
    if (size <= 0) return 0;
    // The dialog works in place and may write the core's whole devmode.
    std::vector<uint8_t> ansi = shim::AnsiCopy(in, static_cast<size_t>(size));
    if (ansi.empty()) return 0;
    auto* dm = reinterpret_cast<LPDEVMODEA>(ansi.data());
    const LONG result = module->cores.ui().AdvancedSetupDialog(window, context.block(), dm, dm);
    // Back into the output, or into the input when there is none: the
    // input's own sizes bound what may be written there.
    const size_t in_size = shim::CheckDevmode(reinterpret_cast<const uint8_t*>(in), shim::kUnknownSize,
                                              shim::DevmodeForm::kWide)->total();
    if (out != nullptr) {
      shim::WidenInto(ansi.data(), ansi.size(), out);
    } else if (!shim::WidenInto(ansi.data(), ansi.size(), in, in_size)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return result;
  });
}

DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR device_name, WORD capability,
                                   PVOID output, PDEVMODEW devmode) {
  return Guarded<DWORD>(GDI_ERROR, [&]() -> DWORD {
    shim::ShimModule* module = shim::Module();
    if (module == nullptr || module->cores.ui().DeviceCapabilities == nullptr) return GDI_ERROR;
    shim::ContextOptions options;
    options.localize = true;
    shim::DriverContext context;
    if (!context.Open(*module, printer, shim::Name(device_name), options)) return GDI_ERROR;
    std::vector<uint8_t> ansi;
    // The printer's devmode from the context is used unless the caller passes one.
    LPDEVMODEA dm = context.printer_devmode();
    if (devmode != nullptr) {
      ansi = shim::AnsiCopy(devmode);
      if (ansi.empty()) return GDI_ERROR;
      dm = reinterpret_cast<LPDEVMODEA>(ansi.data());
    }
    const DWORD count = module->cores.ui().DeviceCapabilities(
        context.block(), capability, static_cast<LPSTR>(output), dm);
    // For bin and paper names the core writes ANSI text; WidenNamesInPlace gets the returned count
    // and the per-name width for that capability and widens the names within output.
    if (count != GDI_ERROR && (capability == DC_BINNAMES || capability == DC_PAPERNAMES)) {
      shim::WidenNamesInPlace(static_cast<uint8_t*>(output), count,
                              capability == DC_BINNAMES ? shim::kBinNameChars : shim::kPaperNameChars,
                              shim::AnsiCodec());
    }
    return count;
  });
}

BOOL WINAPI DrvConvertDevMode(LPWSTR printer_name, PDEVMODEW in, PDEVMODEW out, PLONG size,
                              DWORD mode) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // size is checked before the printer is opened, since every outcome is reported through it.
    if (size == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const std::string name = wintext::ToNarrow(printer_name);
    HANDLE printer = nullptr;
    if (name.empty() || !OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Closes the printer on every return below, failures included.
    struct Closer {
      HANDLE printer;
      ~Closer() { ClosePrinter(printer); }
    } closer{printer};
    // needed is the wide size of this driver's devmode, the least out must hold.
    const LONG needed = shim::DocumentProperties(nullptr, printer, printer_name, nullptr, nullptr, 0);
    if (needed <= 0) return FALSE;
    if (mode != CDM_CONVERT && mode != CDM_DRIVER_DEFAULT) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::optional<shim::DevmodeSizes> in_sizes;
    if (mode == CDM_CONVERT) {
      // The input's buffer size is unknown, so only its own dmSize and dmDriverExtra are checked
      // against each other.
      in_sizes = shim::CheckDevmode(reinterpret_cast<const uint8_t*>(in), shim::kUnknownSize,
                                    shim::DevmodeForm::kWide);
      if (!in_sizes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    if (out == nullptr || *size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // The input may be the output itself: keep it before the defaults
    // are written.
    std::vector<uint8_t> input;
    if (in_sizes) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(in);
      input.assign(bytes, bytes + in_sizes->total());
    }
    // For CDM_DRIVER_DEFAULT the devmode WideDevmode returns without input is written out
    // unchanged.
    std::vector<uint8_t> defaults = shim::WideDevmode(printer, nullptr);
    const std::optional<shim::DevmodeSizes> default_sizes =
        shim::CheckDevmode(defaults.data(), defaults.size(), shim::DevmodeForm::kWide);
    // The result must fit within the needed bytes that *size was checked against.
    if (!default_sizes || default_sizes->total() > static_cast<size_t>(needed)) return FALSE;
    if (in_sizes) {
      shim::CopyOverDefaults(input.data(), *in_sizes, defaults.data(), *default_sizes,
                             shim::DevmodeForm::kWide);
    }
    std::memcpy(out, defaults.data(), default_sizes->total());
    *size = static_cast<LONG>(default_sizes->total());
    return TRUE;
  });
}

// Accepts every job.
BOOL WINAPI DevQueryPrintEx(PVOID) { return TRUE; }

BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) {
  return Guarded<BOOL>(-1, [&]() -> BOOL {
    shim::ShimModule* module = shim::Module();
    if (module == nullptr) return -1;
    // The name of the value is string 1 of this DLL ("Permission").
    char value[64] = {};
    // If string 1 cannot be loaded, no value is written and the call goes on.
    if (LoadStringA(module->self, 1, value, sizeof value) > 0) {
      DWORD one = 1;
      SetPrinterDataA(printer, value, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
    }
    DWORD needed = 0;
    // The first call only learns the size of the level-1 record.
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed == 0) return -1;
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer, 1, info.data(), needed, &needed)) return -1;
    const auto* p = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
    // The printer's own name from the level-1 record is passed as the device name.
    return shim::DocumentProperties(window, printer, p->pName, nullptr, nullptr, kDeviceMode);
  });
}

}  // extern "C"
