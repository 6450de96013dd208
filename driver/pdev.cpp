/*
 * Maps engine handles and surfaces to the driver's PDEV, accepting one only when its signature
 * matches, and passes scratch-buffer requests to the journal.
 */
#include "pdev.h"

#include "pool.h"

namespace driver {

Pdev* FromHandle(DHPDEV handle) {
  auto* pdev = reinterpret_cast<Pdev*>(handle);
  return pdev != nullptr && pdev->signature == kPdevSignature ? pdev : nullptr;
}

Pdev* FromSurface(SURFOBJ* surface) {
  return surface != nullptr ? FromHandle(surface->dhpdev) : nullptr;
}

// Yields current_page rather than the surface's own PDEV, and null whenever page_open is false.
Pdev* DrawingPdev(SURFOBJ* surface) {
  Pdev* pdev = FromSurface(surface);
  return pdev != nullptr && pdev->page_open ? pdev->current_page : nullptr;
}

uint32_t GetScratch(Pdev* pdev, uint32_t length) {
  return journal::GetScratch(&pdev->scratch, kDriverMemory, length);
}

}  // namespace driver
