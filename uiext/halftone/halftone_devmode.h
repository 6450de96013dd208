// The halftone selection and the threshold-table writing on a job's ANSI
// devmode: the halftone choice (mdmDitherPattern) and the resolution
// (dmPrintQuality, dmYResolution) are read from it, and Dither, nGrayBits,
// CellSize, GCR and BlackGeneration of its private part are set.
//
// The devmode comes from applications, documents and presets: dmSize and
// dmDriverExtra are checked against the buffer, and a devmode too short for
// a member it needs is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halftone_tables.h"

namespace halftone {

struct Environment {
  CoreCalls& core;
  ModuleResources& resources;
  TableStore& tables;
};

// Sets the three halftone members for the job's halftone choice (left
// unchanged when the choice names no usable entry), then writes the
// threshold tables. False when the devmode is too short for the members.
bool SelectHalftone(uint8_t* devmode, size_t size, Environment& environment);

// Writes the threshold tables of the devmode's halftone members and sets
// GCR and BlackGeneration from the GCRBG resources. False when the devmode
// is too short for the members.
bool WriteThresholdTables(uint8_t* devmode, size_t size, Environment& environment);

}  // namespace halftone
