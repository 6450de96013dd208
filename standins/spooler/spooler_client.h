// The spooler host's spoolss.dll, bound at run time by the programs that
// drive it (tests, the print-path program). A program that imported it
// statically would not even start under Wine's own spoolss.dll, which is
// what its test discovery runs with.
#pragma once

#include <windows.h>

#include <winspool.h>

#include <type_traits>

#include "splhost.h"

class SpoolerClient {
 public:
  // Loads the host's spoolss.dll from the safe search path and takes its
  // functions. False when the DLL that loads is not the host's (the run
  // lacks WINEDLLOVERRIDES=spoolss=n).
  bool Load() {
    module_ = LoadLibraryExW(L"spoolss.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module_ == nullptr) return false;
    bool all = true;
    auto take = [&](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
          reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
      all = all && entry != nullptr;
    };
    take(OpenPrinterW, "OpenPrinterW");
    take(ClosePrinter, "ClosePrinter");
    take(AddPrinterW, "AddPrinterW");
    take(DeletePrinter, "DeletePrinter");
    take(GetPrinterW, "GetPrinterW");
    take(SetPrinterW, "SetPrinterW");
    take(GetPrinterDataW, "GetPrinterDataW");
    take(SetPrinterDataW, "SetPrinterDataW");
    take(AddPrintProcessorW, "AddPrintProcessorW");
    take(StartDocPrinterW, "StartDocPrinterW");
    take(StartPagePrinter, "StartPagePrinter");
    take(EndPagePrinter, "EndPagePrinter");
    take(WritePrinter, "WritePrinter");
    take(ReadPrinter, "ReadPrinter");
    take(EndDocPrinter, "EndDocPrinter");
    take(AbortPrinter, "AbortPrinter");
    take(SetJobW, "SetJobW");
    take(GetJobW, "GetJobW");
    take(SplHostWaitForJob, "SplHostWaitForJob");
    take(SplHostSetObserver, "SplHostSetObserver");
    take(SplHostSetOptions, "SplHostSetOptions");
    take(SplHostOpenHandles, "SplHostOpenHandles");
    return all;
  }

  // A printer on the host with a file as its port.
  HANDLE AddPrinter(const wchar_t* name, const wchar_t* port, const wchar_t* processor,
                    const wchar_t* datatype, DWORD attributes = 0) {
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pPortName = const_cast<wchar_t*>(port);
    info.pDriverName = const_cast<wchar_t*>(L"tintora 7110DN");
    info.pPrintProcessor = const_cast<wchar_t*>(processor);
    info.pDatatype = const_cast<wchar_t*>(datatype);
    info.Attributes = attributes;
    return AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  }

  DWORD SetString(HANDLE printer, const wchar_t* name, const wchar_t* value) {
    return SetPrinterDataW(printer, const_cast<wchar_t*>(name), REG_SZ,
                           reinterpret_cast<BYTE*>(const_cast<wchar_t*>(value)),
                           static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  DWORD SetDword(HANDLE printer, const wchar_t* name, DWORD value) {
    return SetPrinterDataW(printer, const_cast<wchar_t*>(name), REG_DWORD,
                           reinterpret_cast<BYTE*>(&value), sizeof value);
  }

  HMODULE module() const { return module_; }

  decltype(&::OpenPrinterW) OpenPrinterW = nullptr;
  decltype(&::ClosePrinter) ClosePrinter = nullptr;
  decltype(&::AddPrinterW) AddPrinterW = nullptr;
  decltype(&::DeletePrinter) DeletePrinter = nullptr;
  decltype(&::GetPrinterW) GetPrinterW = nullptr;
  decltype(&::SetPrinterW) SetPrinterW = nullptr;
  decltype(&::GetPrinterDataW) GetPrinterDataW = nullptr;
  decltype(&::SetPrinterDataW) SetPrinterDataW = nullptr;
  decltype(&::AddPrintProcessorW) AddPrintProcessorW = nullptr;
  decltype(&::StartDocPrinterW) StartDocPrinterW = nullptr;
  decltype(&::StartPagePrinter) StartPagePrinter = nullptr;
  decltype(&::EndPagePrinter) EndPagePrinter = nullptr;
  decltype(&::WritePrinter) WritePrinter = nullptr;
  decltype(&::ReadPrinter) ReadPrinter = nullptr;
  decltype(&::EndDocPrinter) EndDocPrinter = nullptr;
  decltype(&::AbortPrinter) AbortPrinter = nullptr;
  decltype(&::SetJobW) SetJobW = nullptr;
  decltype(&::GetJobW) GetJobW = nullptr;
  decltype(&::SplHostWaitForJob) SplHostWaitForJob = nullptr;
  decltype(&::SplHostSetObserver) SplHostSetObserver = nullptr;
  decltype(&::SplHostSetOptions) SplHostSetOptions = nullptr;
  decltype(&::SplHostOpenHandles) SplHostOpenHandles = nullptr;

 private:
  HMODULE module_ = nullptr;
};
