// Document events: before a device context is created or reset, the
// devmode it gets is rebuilt with the device-module information block the
// graphics driver reads; after it, that devmode is freed.
#include <cstring>
#include <optional>
#include <vector>

#include "devmode_layout.h"
#include "document_properties.h"
#include "driver_context.h"
#include "info_attach.h"
#include "ui_interface.h"
#include "win_devmode.h"

namespace shim {

namespace {

// Create-DC-pre's input: driver name, device name, devmode, information
// context flag (32 bytes on x64, 16 on i386).
inline constexpr size_t kCreateDcInput = sizeof(DOCEVENT_CREATEDCPRE);

std::optional<uint32_t> TraceFlags(HANDLE printer) {
  DWORD type = 0, needed = 0, flags = 0;
  if (GetPrinterDataA(printer, const_cast<char*>("CD_Debug"), &type,
                      reinterpret_cast<BYTE*>(&flags), sizeof flags, &needed) != ERROR_SUCCESS ||
      needed != sizeof flags) {
    return std::nullopt;
  }
  return flags;
}

// The devmode for the device context, with the information block behind
// its private part, in a heap block handed out to the caller; null when it
// cannot be built.
DEVMODEW* BuildDevmode(ShimModule& module, HANDLE printer, const DEVMODEW* caller) {
  // Without a devmode the printer's defaults are used; a devmode whose
  // private part cannot carry its own length word (another driver's, or a
  // public part alone) is merged over them.
  std::vector<uint8_t> merged;
  const DEVMODEW* wide = caller;
  std::vector<uint8_t> ansi = wide != nullptr ? AnsiCopy(wide, kConversionBuffer) : std::vector<uint8_t>();
  if (wide != nullptr && ansi.empty()) return nullptr;
  std::optional<DevmodeSizes> sizes = CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi);
  if (wide == nullptr || !sizes || sizes->driver_extra < devmode_layout::kPrivLength + 4) {
    merged = WideDevmode(printer, wide);
    if (merged.empty()) return nullptr;
    ansi = AnsiCopy(reinterpret_cast<const DEVMODEW*>(merged.data()), kConversionBuffer, merged.size());
    sizes = CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi);
  }
  if (!sizes || ansi.size() != kConversionBuffer || !RoomForInfoBlock(*sizes, devmode_layout::kPrivLength)) {
    return nullptr;
  }
  DriverContext context;
  if (!context.Open(module, printer, L"")) return nullptr;
  if (!module.cores.core().GetDDMInfo(context.block(), reinterpret_cast<LPDEVMODEA>(ansi.data()))) {
    return nullptr;
  }
  if (!FinishInfoBlock(ansi.data(), ansi.size(), TraceFlags(printer), devmode_layout::kPrivLength)) {
    return nullptr;
  }
  const size_t wide_size = WideSizeOf(ansi.data(), ansi.size());
  if (wide_size == 0) return nullptr;
  auto* result = static_cast<DEVMODEW*>(module.handed_out.Allocate(wide_size));
  if (result == nullptr) return nullptr;
  if (!WidenInto(ansi.data(), ansi.size(), result, wide_size)) {
    module.handed_out.Free(result);
    return nullptr;
  }
  return result;
}

}  // namespace

}  // namespace shim

extern "C" int WINAPI DrvDocumentEvent(HANDLE printer, HDC, int escape, ULONG input_size,
                                       PVOID input, ULONG output_size, PVOID output) {
  return shim::Guarded<int>(FALSE, [&]() -> int {
    shim::ShimModule* module = shim::Module();
    if (module == nullptr) return FALSE;
    const int event = DOCUMENTEVENT_EVENT(escape);
    switch (event) {
      case DOCUMENTEVENT_CREATEDCPRE:
      case DOCUMENTEVENT_RESETDCPRE: {
        const size_t least = event == DOCUMENTEVENT_CREATEDCPRE ? shim::kCreateDcInput : sizeof(void*);
        if (input == nullptr || input_size < least || output == nullptr ||
            output_size < sizeof(DEVMODEW*)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        DEVMODEW* caller = nullptr;
        if (event == DOCUMENTEVENT_CREATEDCPRE) {
          caller = static_cast<DOCEVENT_CREATEDCPRE*>(input)->pdm;
        } else {
          std::memcpy(&caller, input, sizeof caller);
        }
        DEVMODEW* devmode = shim::BuildDevmode(*module, printer, caller);
        if (devmode == nullptr) return FALSE;
        std::memcpy(output, &devmode, sizeof devmode);
        return TRUE;
      }
      case DOCUMENTEVENT_CREATEDCPOST:
      case DOCUMENTEVENT_RESETDCPOST: {
        // The pre event's devmode, given back: freed only when it is one
        // this DLL handed out.
        void* devmode = nullptr;
        if (input != nullptr && input_size >= sizeof devmode) std::memcpy(&devmode, input, sizeof devmode);
        return devmode == nullptr || module->handed_out.Free(devmode) ? TRUE : FALSE;
      }
      default:
        return DOCUMENTEVENT_UNSUPPORTED;
    }
  });
}
