// A document script played through the graphics engine stand-in and the
// recording graphics driver, kept as the driver's EngWritePrinter calls so
// that they can be delivered, call for call, into a job of the spooler host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spooler_client.h"

struct RecordedDocument {
  bool ok = false;
  std::string error;             // why the script failed
  std::vector<uint8_t> journal;  // every byte the driver wrote
  std::vector<uint32_t> writes;  // the size of each EngWritePrinter call
};

// Reads and plays the script at `path`, with `devmode` (when not empty) as
// the devmode of its first enable.
RecordedDocument RecordDocument(const std::string& path, std::vector<uint8_t> devmode = {});

inline constexpr size_t kNoAbort = static_cast<size_t>(-1);

// Delivers the document's writes into a new job on `printer`, one
// WritePrinter per EngWritePrinter, and ends the job, or aborts it after
// `writes_before_abort` writes. Returns the job id, 0 on failure.
DWORD SpoolDocument(SpoolerClient& spooler, HANDLE printer, const RecordedDocument& document,
                    const wchar_t* datatype, size_t writes_before_abort = kNoAbort);

// Prints a document script as an application does: the driver's
// EngWritePrinter calls go straight into a new job on `printer`, one
// WritePrinter each, as they are made. When the script plays as written
// the job is ended; when a call fails that the script did not expect to
// fail, the application gives up on the document and the job is aborted.
// Returns the job id, 0 when no job could be started or ended.
DWORD PrintScript(SpoolerClient& spooler, HANDLE printer, const std::string& script,
                  const wchar_t* datatype);
