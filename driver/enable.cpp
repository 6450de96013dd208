// The driver's face to the engine: the entry point, the function table, the
// PDEV and the surface.
#include <cstring>

#include "byteorder.h"
#include "ddi.h"
#include "device_caps.h"
#include "devmode_layout.h"
#include "input_checks.h"
#include "pdev.h"
#include "pool.h"

namespace driver {
namespace {

constexpr FLONG kSurfaceHooks =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_COPYBITS;

// The cast through void (*)() says that the function types differ on purpose:
// the engine calls each entry with its own signature.
#define DDI_ENTRY(name) \
  { INDEX_##name, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&name)) }

const DRVFN kFunctions[] = {
    DDI_ENTRY(DrvEnablePDEV),
    DDI_ENTRY(DrvDisablePDEV),
    DDI_ENTRY(DrvCompletePDEV),
    DDI_ENTRY(DrvResetPDEV),
    DDI_ENTRY(DrvEnableSurface),
    DDI_ENTRY(DrvDisableSurface),
    DDI_ENTRY(DrvStartDoc),
    DDI_ENTRY(DrvEndDoc),
    DDI_ENTRY(DrvStartPage),
    DDI_ENTRY(DrvSendPage),
    DDI_ENTRY(DrvStrokePath),
    DDI_ENTRY(DrvFillPath),
    DDI_ENTRY(DrvCopyBits),
    DDI_ENTRY(DrvBitBlt),
    DDI_ENTRY(DrvStretchBlt),
    DDI_ENTRY(DrvRealizeBrush),
    DDI_ENTRY(DrvEscape),
    DDI_ENTRY(DrvTextOut),
    DDI_ENTRY(DrvGetGlyphMode),
};

wchar_t* CopyString(const wchar_t* text) {
  uint32_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0 && length < 0x7FFF) ++length;
  }
  auto* copy = static_cast<wchar_t*>(AllocateZeroed((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr && length != 0) std::memcpy(copy, text, length * sizeof(wchar_t));
  return copy;
}

void DestroyPdev(Pdev* pdev) {
  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  journal::ReleaseWriter(&pdev->writer);
  journal::ReleaseScratch(&pdev->scratch, kDriverMemory);
  ReleaseFontCache(&pdev->fonts);
  Free(pdev->logical_address);
  Free(pdev->devmode);
  std::memset(pdev, 0, sizeof *pdev);
  Free(pdev);
}

}  // namespace
}  // namespace driver

using namespace driver;

extern "C" BOOL APIENTRY DrvEnableDriver(ULONG, ULONG size, DRVENABLEDATA* data) {
  if (data == nullptr || size < sizeof(DRVENABLEDATA)) return FALSE;
  data->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  data->c = sizeof kFunctions / sizeof kFunctions[0];
  data->pdrvfn = const_cast<DRVFN*>(kFunctions);
  return TRUE;
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logical_address, ULONG pattern_count,
                              HSURF* patterns, ULONG caps_size, ULONG* caps, ULONG devinfo_size,
                              DEVINFO* devinfo, HDEV, LPWSTR, HANDLE printer) {
  // The engine hands over dmSize + dmDriverExtra bytes; every other length
  // in them is checked before use.
  const auto* base = reinterpret_cast<const uint8_t*>(devmode);
  DevmodeParts parts;
  if (base == nullptr || !LocateDevmodeParts(base, ClaimedDevmodeSize(base), &parts)) {
    return nullptr;
  }

  auto* pdev = static_cast<Pdev*>(AllocateZeroed(sizeof(Pdev)));
  if (pdev == nullptr) return nullptr;
  pdev->signature = kPdevSignature;
  pdev->printer = printer;
  journal::InitWriter(&pdev->writer, kDriverMemory, kBlockMemory);
  // The engine may not be handed pool memory of the caller's: attached data
  // is always copied into the driver's own buffers first.
  pdev->writer.copy_attached = true;
  pdev->logical_address = CopyString(logical_address);

  // The journal carries the public and private parts; the information block
  // belongs to this device context only.
  const uint32_t copy_size = parts.public_size + parts.priv_size;
  pdev->devmode = static_cast<uint8_t*>(kDriverMemory.Allocate(copy_size));
  if (pdev->logical_address == nullptr || pdev->devmode == nullptr) {
    DestroyPdev(pdev);
    return nullptr;
  }
  std::memcpy(pdev->devmode, base, copy_size);
  bytes::Store16(pdev->devmode + devmode_layout::kDriverExtra,
                 static_cast<uint16_t>(parts.priv_size));
  pdev->devmode_size = copy_size;

  // The engine draws for the device through its default palette: without
  // one there is no device.
  const DeviceSettings s = ReadDeviceSettings(base, parts);
  pdev->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  if (pdev->palette == nullptr) {
    DestroyPdev(pdev);
    return nullptr;
  }
  FillGdiInfo(s, caps_size, caps);
  FillDevInfo(s, pdev->palette, devinfo_size, devinfo);

  pdev->trace_flags = s.trace_flags & 0xFF;
  pdev->driver_flags = s.driver_flags;
  pdev->copies = bytes::Load16(pdev->devmode + devmode_layout::kCopies);
  pdev->dpi_x = s.dpi_x;
  pdev->dpi_y = s.dpi_y;
  pdev->width = s.width;
  pdev->height = s.height;
  pdev->glyph_threshold = s.glyph_threshold;
  pdev->legacy_os = s.legacy_os;
  pdev->process_id = s.process_id;
  pdev->text_color_mode = s.text_color_mode;
  pdev->writer.job_start_value = s.option_flags & devmode_layout::kOptionJobStartSelect
                                     ? journal::kJobStartValueSelected
                                     : journal::kJobStartValue;

  // The driver has no standard patterns of its own.
  if (patterns != nullptr) std::memset(patterns, 0, pattern_count * sizeof(HSURF));
  return reinterpret_cast<DHPDEV>(pdev);
}

VOID APIENTRY DrvCompletePDEV(DHPDEV handle, HDEV device) {
  if (Pdev* pdev = FromHandle(handle)) pdev->engine_device = device;
}

VOID APIENTRY DrvDisablePDEV(DHPDEV handle) {
  if (Pdev* pdev = FromHandle(handle)) DestroyPdev(pdev);
}

BOOL APIENTRY DrvResetPDEV(DHPDEV old_handle, DHPDEV new_handle) {
  Pdev* from = FromHandle(old_handle);
  Pdev* to = FromHandle(new_handle);
  if (from == nullptr || to == nullptr) return FALSE;

  to->document_started = from->document_started;
  from->document_started = false;
  to->job_id = from->job_id;
  if (to->logical_address == nullptr || to->logical_address[0] == 0) {
    if (wchar_t* copy = CopyString(from->logical_address)) {
      Free(to->logical_address);
      to->logical_address = copy;
    }
  }
  journal::MoveDocument(&from->writer, &to->writer);
  if (!to->document_started) return TRUE;
  return journal::ChangeDevmode(&to->writer, to->devmode, to->devmode_size);
}

HSURF APIENTRY DrvEnableSurface(DHPDEV handle) {
  Pdev* pdev = FromHandle(handle);
  if (pdev == nullptr) return nullptr;
  SIZEL size = {static_cast<LONG>(pdev->width), static_cast<LONG>(pdev->height)};
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (pdev->surface == nullptr) return nullptr;
  // A surface that could not be associated is kept for DrvDisableSurface.
  if (!EngAssociateSurface(pdev->surface, pdev->engine_device, kSurfaceHooks)) return nullptr;
  return pdev->surface;
}

VOID APIENTRY DrvDisableSurface(DHPDEV handle) {
  Pdev* pdev = FromHandle(handle);
  if (pdev == nullptr || pdev->surface == nullptr) return;
  EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}
