// devmodedump [--ansi | --wide] FILE: prints a devmode stored in a file: the
// public members, every private member by its member-directory name with
// the meaning of its code, and the device-module information block when one
// follows the private part. The form (ANSI or wide) is told from the size
// fields unless named.
//
// devmodedump --printer NAME (Windows): prints the devmode stored for a
// printer (GetPrinterW level 2, wide form).
//
// Exit status: 0 printed, 1 the bytes are not a devmode (stderr says why),
// 2 bad arguments, 3 the file or printer cannot be read.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devmode_dump.h"
#include "file_bytes.h"

#ifdef _WIN32
#include <windows.h>
#include <winspool.h>

#include "win_text.h"
#endif

namespace {

constexpr int kExitPrinted = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: devmodedump [--ansi | --wide] FILE\n"
#ifdef _WIN32
               "       devmodedump --printer NAME\n"
#endif
               "Prints a devmode: its public members, every private member by its\n"
               "member-directory name with the meaning of its code, and the device-module\n"
               "information block when one follows the private part. The access code and\n"
               "the job password are shown only as set or none.\n"
#ifdef _WIN32
               "With --printer, the devmode stored for the printer (GetPrinterW level 2).\n"
#endif
               "Exit status: 0 printed, 1 not a devmode (stderr says why), 2 bad arguments,\n"
               "3 the file or printer cannot be read.\n");
}

int Print(const char* what, const uint8_t* data, size_t size,
          std::optional<settings::DevmodeForm> form) {
  if (!form) {
    std::string reason;
    form = devmodedump::DetectForm(data, size, &reason);
    if (!form) {
      std::fprintf(stderr, "devmodedump: %s: %s\n", what, reason.c_str());
      return kExitInvalid;
    }
  }
  const devmodedump::DumpResult r = devmodedump::DumpDevmode(data, size, *form);
  if (!r.ok) {
    std::fprintf(stderr, "devmodedump: %s: %s\n", what, r.error.c_str());
    return kExitInvalid;
  }
  std::printf("%s: %s", what, r.text.c_str());
  return kExitPrinted;
}

#ifdef _WIN32
// The printer's stored devmode, bounded by the buffer GetPrinterW filled.
int PrintPrinterDevmode(const char* name) {
  const std::wstring wide_name = wintext::ToWide(name);
  HANDLE printer = nullptr;
  if (wide_name.empty() ||
      !OpenPrinterW(const_cast<wchar_t*>(wide_name.c_str()), &printer, nullptr)) {
    std::fprintf(stderr, "devmodedump: cannot open printer %s (error %lu)\n", name, GetLastError());
    return kExitUnreadable;
  }
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  const bool got =
      needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
  const DWORD error = GetLastError();
  ClosePrinter(printer);
  if (!got) {
    std::fprintf(stderr, "devmodedump: cannot read printer %s (error %lu)\n", name, error);
    return kExitUnreadable;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  const auto* devmode = reinterpret_cast<const uint8_t*>(info->pDevMode);
  if (devmode == nullptr) {
    std::fprintf(stderr, "devmodedump: printer %s stores no devmode\n", name);
    return kExitInvalid;
  }
  // The spooler places the devmode inside the buffer it filled; anything
  // else is not read.
  const uint8_t* begin = buffer.data();
  const uint8_t* end = begin + buffer.size();
  if (devmode < begin || devmode >= end) {
    std::fprintf(stderr, "devmodedump: printer %s: its devmode lies outside the spooler's reply\n",
                 name);
    return kExitInvalid;
  }
  const std::string what = std::string("printer ") + name;
  return Print(what.c_str(), devmode, static_cast<size_t>(end - devmode),
               settings::DevmodeForm::kWide);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return kExitPrinted;
  }
#ifdef _WIN32
  if (argc == 3 && std::strcmp(argv[1], "--printer") == 0) return PrintPrinterDevmode(argv[2]);
#endif
  std::optional<settings::DevmodeForm> form;
  int first = 1;
  if (argc == 3 && std::strcmp(argv[1], "--ansi") == 0) {
    form = settings::DevmodeForm::kAnsi;
    first = 2;
  } else if (argc == 3 && std::strcmp(argv[1], "--wide") == 0) {
    form = settings::DevmodeForm::kWide;
    first = 2;
  }
  if (argc != first + 1 || argv[first][0] == '-') {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const char* path = argv[first];
  std::vector<uint8_t> contents;
  std::string reason;
  if (!tools::ReadFileBytes(path, &contents, &reason)) {
    std::fprintf(stderr, "devmodedump: cannot read %s: %s\n", path, reason.c_str());
    return kExitUnreadable;
  }
  return Print(path, contents.data(), contents.size(), form);
}
