// Printer events: the queue's driver context is built for a new
// connection, an initialised queue and a cache refresh. On Windows NT 4.0
// the queue's "SPLUserModePrinterDriver" value is kept in step with its
// graphics driver, and initialisation runs the extension's install steps.
#include <algorithm>
#include <string>
#include <vector>

#include "driver_context.h"
#include "spool_driver_choice.h"
#include "ui_interface.h"
#include "win_text.h"

namespace shim {

namespace {

const char kUserModeDriverValue[] = "SPLUserModePrinterDriver";
const char kNetImfValue[] = "NetIMF";

#ifdef _WIN64
// Selects the spool driver name table that matches the build's architecture.
const SpoolDriverNames& kSpoolDrivers = kX64SpoolDrivers;
#else
const SpoolDriverNames& kSpoolDrivers = kI386SpoolDrivers;
#endif

// A value counts as present when the size query succeeds or reports only that the buffer is too
// small; its data is never read.
bool HasValue(HANDLE printer, const char* name) {
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataA(printer, const_cast<char*>(name), &type, nullptr, 0, &needed);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

// Works out the value the queue should have from its driver path, its name and whether it forwards
// over the network. It writes that value only when NeedsRewrite finds the stored one unsuitable.
void UpdateUserModeDriver(DriverContext& context, const std::string& printer_name) {
  HANDLE printer = context.printer();
  QueueFacts queue;
  queue.driver_path = context.driver_path();
  queue.printer_name = printer_name;
  // Network forwarding needs both the network attribute and a NetIMF value on the printer.
  queue.network_forwarding =
      (context.attributes() & PRINTER_ATTRIBUTE_NETWORK) != 0 && HasValue(printer, kNetImfValue);
  const std::string wanted = UserModeDriverValue(queue, kSpoolDrivers);

  DWORD type = 0, needed = 0;
  char* value = const_cast<char*>(kUserModeDriverValue);
  // The size is queried first, and the data is read only when the value exists with a nonzero
  // size.
  DWORD status = GetPrinterDataA(printer, value, &type, nullptr, 0, &needed);
  std::vector<BYTE> data(needed);
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && needed > 0)) {
    status = GetPrinterDataA(printer, value, &type, data.data(), needed, &needed);
  }
  StoredValue stored;
  // A missing or unreadable value counts as absent, and the type is recorded, so NeedsRewrite can
  // judge both.
  stored.present = status == ERROR_SUCCESS;
  stored.is_string = type == REG_SZ;
  // The view covers only the bytes returned, and none when the value is absent.
  stored.data = std::string_view(reinterpret_cast<const char*>(data.data()),
                                 stored.present ? std::min<size_t>(needed, data.size()) : 0);
  if (NeedsRewrite(stored, wanted)) {
    // The size includes the terminating zero.
    SetPrinterDataA(printer, value, REG_SZ,
                    reinterpret_cast<BYTE*>(const_cast<char*>(wanted.c_str())),
                    static_cast<DWORD>(wanted.size() + 1));
  }
}

}  // namespace

}  // namespace shim

extern "C" BOOL WINAPI DrvPrinterEvent(LPWSTR printer_name, INT event, DWORD, LPARAM) {
  return shim::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    shim::ShimModule* module = shim::Module();
    // Any other event, or a missing module, is refused.
    if (module == nullptr || (event != PRINTER_EVENT_ADD_CONNECTION &&
                              event != PRINTER_EVENT_INITIALIZE && event != PRINTER_EVENT_CACHE_REFRESH)) {
      return FALSE;
    }
    shim::ContextOptions options;
    // Full access is requested because the queue's printer data may be written.
    options.access = PRINTER_ALL_ACCESS;
#ifdef _WIN64
    // Only the initialise event may fall back to level 5.
    options.level5_fallback = event == PRINTER_EVENT_INITIALIZE;
#endif
    shim::DriverContext context;
    const std::wstring name = printer_name != nullptr ? printer_name : L"";
    if (!context.Open(*module, nullptr, name, options)) return FALSE;
    // The user-mode driver value is maintained only when the OS major version is 4.
    if (module->os_major == 4) shim::UpdateUserModeDriver(context, wintext::ToNarrow(name));
    // The UI core's install entry is optional; when present it receives the context's block and
    // port.
    if (event == PRINTER_EVENT_INITIALIZE && module->cores.ui().DevInstall != nullptr) {
      module->cores.ui().DevInstall(0, context.block(), 0, context.port().c_str());
    }
    return TRUE;
  });
}
