// The graphics engine's driver interface as the package's code sees it.
#pragma once

#include <windows.h>
#include <winddi.h>
