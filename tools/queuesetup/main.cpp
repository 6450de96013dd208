// queuesetup: the install hook on a queue of the spooler host, as the
// printer interface DLL runs it when a queue is initialised. It adds the
// queue to the host (run it with WINE_RIG_OVERRIDES=spoolss=n), builds the
// device info block, calls DDMUIX03's CDDMDevInstall (which loads UIEXTN03
// and runs DDMDevInstall) and prints what changed on the queue: its print
// processor, datatype and attributes and the printer data the hook writes.
//
//   queuesetup [--model FILE] [--port PORT] [--processor NAME]
//              [--datatype NAME] [--twice] QUEUE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ddm_core.h"
#include "spooler_client.h"

namespace {

// Describe reads each of these printer-data names on every call, so each appears in both the
// before and after maps. A value that is absent shows as "(none)", so a value the hook creates is
// reported as a change from "(none)".
const wchar_t* const kValues[] = {L"OrgPrintProcessor", L"AppHacks", L"EAIDCDisable", L"DDMDevInstall",
                                  L"YlmPJL", L"YlmCancelAtRecordBreak", L"YJSWriteMode"};

// Converts with the ANSI code page in two passes. The first call returns the size including the
// terminating null, so the string is sized n - 1 and the second call writes the null into the
// string's own terminator slot. A failed size query (n of 0) gives an empty string.
std::string Narrow(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n - 1 : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
  return text;
}

// The same two-pass conversion in the other direction. The wide strings are returned by value, so
// a c_str() pointer taken from a temporary result lasts only to the end of the full expression
// that uses it.
std::wstring Widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  return wide;
}

// The queue as text, one entry per line name.
std::map<std::string, std::string> Describe(SpoolerClient& spooler, HANDLE printer) {
  std::map<std::string, std::string> seen;
  DWORD needed = 0;
  // The first call only asks for the size. If that query fails, needed stays 0, the size check
  // below skips the level-2 read, and the map gets no print processor, datatype or attributes
  // entries.
  spooler.GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::string buffer(needed, '\0');
  // The buffer must hold at least the fixed PRINTER_INFO_2W part, because the strings it points to
  // are placed after it in the same buffer.
  if (needed >= sizeof(PRINTER_INFO_2W) &&
      spooler.GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // Null strings become empty text, so a missing field compares as "" between snapshots.
    seen["print processor"] = Narrow(info->pPrintProcessor != nullptr ? info->pPrintProcessor : L"");
    seen["datatype"] = Narrow(info->pDatatype != nullptr ? info->pDatatype : L"");
    char attributes[16];
    std::snprintf(attributes, sizeof attributes, "0x%lx", static_cast<unsigned long>(info->Attributes));
    seen["attributes"] = attributes;
  }
  for (const wchar_t* value : kValues) {
    DWORD type = 0, size = 0;
    // The buffer is zeroed and two bytes are held back from the size passed. A REG_SZ value that
    // fills all the space offered therefore still ends in a wide null.
    BYTE data[1024] = {};
    std::string text = "(none)";
    if (spooler.GetPrinterDataW(printer, const_cast<wchar_t*>(value), &type, data, sizeof data - 2, &size) ==
        ERROR_SUCCESS) {
      // A DWORD is printed as a number only when exactly four bytes came back. Any other size or
      // type falls to the byte-count line.
      if (type == REG_DWORD && size == 4) {
        DWORD number = 0;
        std::memcpy(&number, data, 4);
        text = std::to_string(number) + " (REG_DWORD)";
      } else if (type == REG_SZ) {
        text = "\"" + Narrow(reinterpret_cast<const wchar_t*>(data)) + "\" (REG_SZ)";
      } else {
        text = std::to_string(size) + " bytes of type " + std::to_string(type);
      }
    }
    // The "data " prefix keeps printer-data names apart from the queue fields in the one map.
    seen["data " + Narrow(value)] = text;
  }
  return seen;
}

int Usage() {
  std::fprintf(stderr,
               "usage: queuesetup [--model FILE] [--port PORT] [--processor NAME] [--datatype NAME] [--twice] "
               "QUEUE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults used when an option is not given. The model file, port, processor and datatype reach
  // AddPrinter and the device block.
  std::string model = "T7110DN.DAT", port = "FILE:", processor = "winprint", datatype = "RAW", queue;
  int rounds = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument as the option's value and advances i past it. It returns false
    // when the option is the last argument, and the caller then prints usage.
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    // For a value option, the chained conditional consumes the value and is true only when the
    // value is missing. Any other argument yields false and falls through to the checks below.
    if (arg == "--model" ? !next(&model)
        : arg == "--port" ? !next(&port)
        : arg == "--processor" ? !next(&processor)
        : arg == "--datatype" ? !next(&datatype)
        : false) {
      return Usage();
    }
    // --twice runs the hook for two rounds on the same queue. An unknown -- option, or a second
    // queue name, prints usage and returns 2.
    if (arg == "--twice") {
      rounds = 2;
    } else if (arg.rfind("--", 0) == 0 && arg != "--model" && arg != "--port" && arg != "--processor" &&
               arg != "--datatype") {
      return Usage();
    } else if (arg.rfind("--", 0) != 0) {
      if (!queue.empty()) return Usage();
      queue = arg;
    }
  }
  if (queue.empty()) return Usage();

  SpoolerClient spooler;
  if (!spooler.Load()) {
    std::fprintf(stderr, "queuesetup: the spooler host did not load (run with WINE_RIG_OVERRIDES=spoolss=n)\n");
    return 1;
  }
  const std::wstring wide_queue = Widen(queue);
  // The queue is added as a direct queue and its handle is closed at once. The hook gets the
  // handle opened separately below.
  HANDLE added = spooler.AddPrinter(wide_queue.c_str(), Widen(port).c_str(), Widen(processor).c_str(),
                                    Widen(datatype).c_str(), PRINTER_ATTRIBUTE_DIRECT);
  if (added == nullptr) {
    std::fprintf(stderr, "queuesetup: the queue cannot be added (error %lu)\n", GetLastError());
    return 1;
  }
  spooler.ClosePrinter(added);
  HANDLE printer = nullptr;
  if (!spooler.OpenPrinterW(const_cast<wchar_t*>(wide_queue.c_str()), &printer, nullptr)) {
    std::fprintf(stderr, "queuesetup: the queue cannot be opened\n");
    return 1;
  }
  // The library is looked up only in the program's folder and the system folder. A missing library
  // or export is reported with the last error, the queue handle is closed, and main returns 1.
  HMODULE ui = LoadLibraryExA("DDMUIX03.DLL", nullptr,
                              LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // FARPROC is cast through a plain function pointer type before the cast to the hook's type.
  auto dev_install = ui != nullptr ? reinterpret_cast<PFN_CDDMDevInstall>(reinterpret_cast<void (*)()>(
                                         GetProcAddress(ui, "CDDMDevInstall")))
                                   : nullptr;
  if (dev_install == nullptr) {
    std::fprintf(stderr, "queuesetup: DDMUIX03.DLL or its CDDMDevInstall is missing (error %lu)\n",
                 GetLastError());
    spooler.ClosePrinter(printer);
    return 1;
  }

  // The block as the printer interface DLL fills it for the install hook.
  char full_model[MAX_PATH] = {};
  // The model file path is made absolute. If that fails, the name is copied as given, cut to
  // MAX_PATH.
  if (GetFullPathNameA(model.c_str(), MAX_PATH, full_model, nullptr) == 0) lstrcpynA(full_model, model.c_str(), MAX_PATH);
  std::string driver = "tintora 7110DN";
  // The block is zeroed first, so every field not set below reaches the hook as zero or null. The
  // string pointers refer to locals of main, which outlive every round.
  CDDM_DEVICE_INFO block = {};
  block.Signature = CDDM_DEVICE_INFO_SIGNATURE;
  block.Size = sizeof block;
  block.hPrinter = printer;
  block.pPrinterName = queue.data();
  block.pDriverName = driver.data();
  block.pDataFile = full_model;
  block.pPortName = port.data();

  int status = 0;
  // Each round takes a snapshot before and after the hook. A failed call stops further rounds with
  // status 1. The library and the queue handle are released either way.
  for (int round = 1; round <= rounds; ++round) {
    const auto before = Describe(spooler, printer);
    if (!dev_install(0, &block, 0, port.c_str())) {
      std::fprintf(stderr, "queuesetup: CDDMDevInstall failed (error %lu)\n", GetLastError());
      status = 1;
      break;
    }
    const auto after = Describe(spooler, printer);
    std::printf("install %d on \"%s\":\n", round, queue.c_str());
    bool any = false;
    // Only entries that are new or whose text differs are printed, with "?" as the old value of an
    // entry missing before. Only the after map is walked, so an entry present only before is not
    // listed.
    for (const auto& [name, value] : after) {
      const auto old = before.find(name);
      if (old != before.end() && old->second == value) continue;
      std::printf("  %s: %s -> %s\n", name.c_str(), old != before.end() ? old->second.c_str() : "?", value.c_str());
      any = true;
    }
    if (!any) std::printf("  nothing changed\n");
  }
  FreeLibrary(ui);
  spooler.ClosePrinter(printer);
  return status;
}
