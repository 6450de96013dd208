/*
 * Plays document scripts through the graphics engine with the recording driver, either capturing
 * the driver's output for later delivery or streaming it straight into a job. RecordDocument fills
 * a RecordedDocument whose writes sizes partition its journal in order. SpoolDocument walks those
 * sizes with a running offset, one WritePrinter each. PrintScript forwards each engine write as it
 * happens. Both spool functions start a level-1 document and end it, or abort it on failure.
 */
#include "document_recorder.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "ddi.h"
#include "engine.h"
#include "script.h"

// Read or bind failures return ok false with an error and an empty journal. A script that fails
// part way still keeps the journal and write sizes produced up to the failure.
RecordedDocument RecordDocument(const std::string& path, std::vector<uint8_t> devmode) {
  RecordedDocument document;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    document.error = "cannot read " + path;
    return document;
  }
  std::stringstream script;
  script << in.rdbuf();
  gdiengine::Engine engine;
  if (!engine.Bind(&DrvEnableDriver)) {
    document.error = "DrvEnableDriver failed";
    return document;
  }
  ddiplay::ScriptRunner runner(&engine);
  // An empty devmode leaves the runner's own default in place.
  if (!devmode.empty()) runner.set_devmode(std::move(devmode));
  const ddiplay::ScriptResult result = runner.Run(script.str());
  document.ok = result.ok;
  if (!result.ok) document.error = "line " + std::to_string(result.line) + ": " + result.error;
  document.journal = engine.output();
  document.writes = engine.write_sizes();
  return document;
}

DWORD SpoolDocument(SpoolerClient& spooler, HANDLE printer, const RecordedDocument& document,
                    const wchar_t* datatype, size_t writes_before_abort) {
  DOC_INFO_1W info = {const_cast<wchar_t*>(L"Recorded document"), nullptr,
                      const_cast<wchar_t*>(datatype)};
  const DWORD job = spooler.StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&info));
  if (job == 0) return 0;
  size_t at = 0;
  // kNoAbort never equals an index, so without an abort point every write is delivered.
  for (size_t i = 0; i < document.writes.size(); ++i) {
    if (i == writes_before_abort) break;
    const DWORD size = document.writes[i];
    DWORD written = 0;
    // The size is checked against the remaining journal by subtraction, so at + size cannot
    // overflow. Any failed or short write aborts the job and returns 0.
    if (size > document.journal.size() - at ||
        !spooler.WritePrinter(printer, const_cast<uint8_t*>(document.journal.data() + at), size,
                              &written) ||
        written != size) {
      spooler.AbortPrinter(printer);
      return 0;
    }
    at += size;
  }
  // With an abort point of 2, writes 0 and 1 are delivered and the job is aborted. A point past
  // the last write delivers everything and still aborts.
  if (writes_before_abort != kNoAbort) return spooler.AbortPrinter(printer) ? job : 0;
  return spooler.EndDocPrinter(printer) ? job : 0;
}

DWORD PrintScript(SpoolerClient& spooler, HANDLE printer, const std::string& script,
                  const wchar_t* datatype) {
  DOC_INFO_1W info = {const_cast<wchar_t*>(L"Printed document"), nullptr,
                      const_cast<wchar_t*>(datatype)};
  const DWORD job = spooler.StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&info));
  if (job == 0) return 0;
  gdiengine::Engine engine;
  // The callback's result tells the engine whether the write worked, and a short write counts as a
  // failure.
  engine.ForwardOutput([&](const uint8_t* bytes, uint32_t size) {
    DWORD written = 0;
    return spooler.WritePrinter(printer, const_cast<uint8_t*>(bytes), size, &written) &&
           written == size;
  });
  // A failed bind or script aborts the job instead of ending it.
  const bool played =
      engine.Bind(&DrvEnableDriver) && ddiplay::ScriptRunner(&engine).Run(script).ok;
  const bool finished = played ? spooler.EndDocPrinter(printer) : spooler.AbortPrinter(printer);
  return finished ? job : 0;
}
