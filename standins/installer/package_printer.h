// A printer of the package in the Wine prefix, installed the way the
// package's installer does it: the driver is added with the printer
// interface DLL as its configuration file, the model description file as
// its data file and the device-module cores, the settings UI extension and
// the libraries they link as dependent files (AddPrinterDriverExW copies
// them into the driver directory), then a queue is added for that driver
// (AddPrinterW).
//
// Under Wine, winspool hands two calls of an application to the
// configuration file of a printer's driver: DocumentPropertiesW (to its
// DrvDocumentPropertySheets, without a sheet) and DeviceCapabilitiesW (to
// its DrvDeviceCapabilities). The document events, the printer events,
// DrvConvertDevMode and PrinterProperties are not routed (Wine's
// DocumentEvent and PrinterProperties are stubs); callers reach those by
// loading the configuration file the driver names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace installer {

struct PackagePrinter {
  std::wstring printer_name = L"tintora 7110DN";
  std::wstring driver_name = L"TARVIN MOREX tintora 7110DN";
  // The folder the files are copied from (the build's bin folder).
  std::wstring source_folder;
  std::wstring config_file = L"UISHIM03.DLL";
  std::wstring data_file = L"T7110DN.DAT";
  // The recording graphics driver (an i386 kernel image: the x64 set only
  // names it, the copy is skipped when it is not in the source folder).
  std::wstring driver_file = L"JSPGDI_U.DLL";
  std::vector<std::wstring> dependent_files = {L"DDMCORE03.DLL", L"DDMUIX03.DLL", L"UIEXTN03.DLL",
                                               L"MEDSRV03.DLL",  L"SPLHLP03.DLL", L"COMRES03.DLL"};
  std::wstring port = L"LPT1:";
  std::wstring print_processor = L"winprint";
  std::wstring datatype = L"RAW";
};

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

// Adds the driver and the queue, replacing a queue of the same name that is
// there already. False with `error` saying which step failed and why, or
// which file is missing from the source folder (the graphics driver alone
// may be).
bool Install(const PackagePrinter& printer, std::string* error);

// Deletes the queue, and the driver (its files stay in the driver
// directory) unless another queue uses it. False with `error` when
// something was there and could not be removed.
bool Remove(const PackagePrinter& printer, std::string* error);

// The full path of the configuration file the installed driver names (in
// the driver directory), or empty.
std::wstring ConfigFilePath(const std::wstring& printer_name);

}  // namespace installer
