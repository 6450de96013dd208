// See ddrawint.h: winddi.h includes this Direct3D header, which a printer
// driver does not use.
#pragma once
