// What JSPOOL03 asks the spooler, through the spooler module already loaded
// in the process: the router "SPOOLSS" inside the spooler, else
// "WINSPOOL.DRV". The ANSI entry points are used where the module has
// them, else the wide ones.
#pragma once

#include <windows.h>

#include <string>

namespace jspool {

// The 4-byte printer data value `name` of `printer`; 0 when it is absent,
// of another size, or no spooler module is loaded.
DWORD ReadPrinterDword(HANDLE printer, const char* name);

// The version of the printer's driver (DRIVER_INFO_2 cVersion).
bool ReadDriverVersion(HANDLE printer, DWORD* version);

// The printer driver directory of this machine's environment.
bool ReadDriverDirectory(std::string* directory);

}  // namespace jspool
