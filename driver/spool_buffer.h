// SpoolBuffer: the journal's output sink. Collects the stream in a 64 KiB
// buffer in front of EngWritePrinter, so the spooler sees few large writes.
#pragma once

#include "journal_writer.h"

namespace driver {

extern const journal::OutputSink kSpoolBufferSink;

}  // namespace driver
