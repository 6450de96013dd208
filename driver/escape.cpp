// DrvEscape: the few escapes applications use to ask a printer driver. The
// buffers are read and written by the portable AnswerEscape.
#include "ddi.h"
#include "input_checks.h"
#include "pdev.h"

using namespace driver;

static_assert(kEscapeQuerySupport == QUERYESCSUPPORT && kEscapeSetCopyCount == SETCOPYCOUNT &&
              kEscapePassthrough == PASSTHROUGH && kEscapeGetTechnology == GETTECHNOLOGY);

ULONG APIENTRY DrvEscape(SURFOBJ* surface, ULONG escape, ULONG in_size, PVOID input,
                         ULONG out_size, PVOID output) {
  // The queries are answered without looking behind the surface.
  Pdev* pdev = EscapeNeedsDevice(escape) ? FromSurface(surface) : nullptr;
  return AnswerEscape(escape, static_cast<const uint8_t*>(input), in_size,
                      static_cast<uint8_t*>(output), out_size,
                      pdev != nullptr ? &pdev->copies : nullptr);
}
