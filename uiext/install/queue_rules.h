// The decisions of the queue set-up that runs when a queue of the package is
// installed: which print processor and datatype the queue gets, what makes
// it spool whole jobs, which names may be joined to directories, the
// uninstall entry. Portable, no windows.h; uiext/install/device_install.cpp
// applies them through the spooler and the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// The model file's "PrintProcessor" names the processor the queue should use
// unless it is empty or the core's own "SMFPrint" (any case).
bool NamesOwnPrintProcessor(std::string_view model_processor);

// Switch the queue's processor to `model_processor` when the current one is
// another (ignoring case) and is not a "CoreQueue" processor (case-sensitive
// substring): those queues are the core's and keep their processor.
bool ShouldSwitchPrintProcessor(std::string_view model_processor, std::string_view current_processor);

// Set the queue's datatype to the model file's "DataType" when it is
// non-empty, not "SMF" (any case), and the queue is not a "CoreQueue" one.
bool ShouldSetDatatype(std::string_view model_datatype, std::string_view current_processor);

constexpr uint32_t kAttributeQueued = 0x1;
constexpr uint32_t kAttributeDirect = 0x2;

// The install hook makes the queue spool whole jobs: direct off, queued on.
uint32_t SpoolWholeJobs(uint32_t attributes);

// A name the model file or the core hands over that is joined to a directory
// ("ICMFILE%d" profiles, "%s.dll" of the print processor) must be a plain
// file name: non-empty, no '\', '/' or ':', not "." or "..", no "..".
bool IsPlainFileName(std::string_view name);

// The uninstall entry is a key named by the driver and a quoted command line
// with it; an empty name, or one holding '"' or '\', gets none.
bool AllowsUninstallEntry(std::string_view driver_name);
// "RMVDRV03.EXE /PRN:" and the driver name in double quotes.
std::string UninstallCommand(std::string_view driver_name);

// The queue counts as set up only when its "DDMDevInstall" printer data is a
// 4-byte REG_DWORD (type 4) equal to 1.
bool InstallMarkerSet(uint32_t type, uint32_t size, const uint8_t* data);

// A number from the model file with automatic base, as strtoul with base 0
// reads it (decimal, "0x" hexadecimal, leading-0 octal, leading blanks and a
// sign allowed, anything after the digits ignored); nullopt when no digit
// starts it. Out-of-range values saturate at 0xFFFFFFFF.
std::optional<uint32_t> ParseAutoBase(std::string_view text);

}  // namespace install
