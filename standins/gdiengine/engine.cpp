#include "engine.h"

#include <cstdio>
#include <cstring>

namespace gdiengine {
namespace {

// Guard bytes around every pool block catch writes past either end.
constexpr size_t kGuardSize = 16;
constexpr uint8_t kGuardByte = 0xFD;
// Fresh pool memory without FL_ZERO_MEMORY, so reliance on zeroes shows up.
constexpr uint8_t kUninitialisedByte = 0xCD;

// The engine constructed last and not yet destroyed; each Engine keeps the one before it in
// previous_.
Engine* g_current = nullptr;

bool GuardIntact(const uint8_t* guard) {
  for (size_t i = 0; i < kGuardSize; ++i) {
    if (guard[i] != kGuardByte) return false;
  }
  return true;
}

std::string TagText(ULONG tag) {
  // The tag's bytes, lowest first, become four characters followed by a zero.
  char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
  return text;
}

}  // namespace

Engine::Engine() : previous_(g_current) { g_current = this; }

Engine::~Engine() {
  // Frees the blocks the driver never freed. The raw allocation starts kGuardSize bytes before the
  // pointer handed out.
  for (auto& [user, block] : pool_) delete[] (user - kGuardSize);
  // previous_ is restored only while this engine is still current, so an engine destroyed out of
  // turn leaves the current one in place.
  if (g_current == this) g_current = previous_;
}

Engine* Engine::Current() { return g_current; }

// ---- Pool ----

void Engine::FailAllocation(uint64_t nth) {
  // Arms an absolute count: with 5 allocations done, nth = 1 fails the 6th. Later allocations
  // succeed again because the count never repeats.
  fail_allocation_at_ = nth == 0 ? 0 : allocation_count_ + nth;
}

void Engine::FailAllocationsOver(size_t size) { fail_over_ = size; }

std::vector<Engine::PoolBlock> Engine::LiveBlocks() const {
  std::vector<PoolBlock> blocks;
  for (const auto& [user, block] : pool_) blocks.push_back(block);
  return blocks;
}

bool Engine::CheckGuards() {
  bool intact = true;
  for (const auto& [user, block] : pool_) {
    // Both guards of every live block are checked; each damaged block is logged, and the loop goes
    // on.
    if (!GuardIntact(user - kGuardSize) || !GuardIntact(user + block.size)) {
      pool_errors_.push_back("guard bytes overwritten around a block of " +
                             std::to_string(block.size) + " bytes tagged " + TagText(block.tag));
      intact = false;
    }
  }
  return intact;
}

void* Engine::Allocate(FLONG flags, ULONG size, ULONG tag) {
  ++allocation_count_;
  // Two separate triggers; fail_over_ of 0 sets no size limit. A failed request is still counted
  // and recorded, so the numbering of later requests does not shift.
  const bool fail =
      allocation_count_ == fail_allocation_at_ || (fail_over_ != 0 && size > fail_over_);
  requests_.push_back({Service::kPool, tag, size, current_call_, fail});
  if (fail) return nullptr;
  auto* raw = new uint8_t[size + 2 * kGuardSize];
  std::memset(raw, kGuardByte, kGuardSize);
  // Without FL_ZERO_MEMORY the block is filled with 0xCD instead of zeroes.
  std::memset(raw + kGuardSize, (flags & FL_ZERO_MEMORY) ? 0 : kUninitialisedByte, size);
  std::memset(raw + kGuardSize + size, kGuardByte, kGuardSize);
  uint8_t* user = raw + kGuardSize;
  pool_[user] = {size, tag};
  return user;
}

void Engine::Free(void* memory) {
  auto* user = static_cast<uint8_t*>(memory);
  auto it = pool_.find(user);
  if (it == pool_.end()) {
    // The real engine would bug-check; the stand-in notes it and carries on.
    pool_errors_.push_back("EngFreeMem of a block that is not live");
    return;
  }
  // Guard damage is logged, but the block is freed all the same.
  if (!GuardIntact(user - kGuardSize) || !GuardIntact(user + it->second.size)) {
    pool_errors_.push_back("guard bytes overwritten around a freed block of " +
                           std::to_string(it->second.size) + " bytes tagged " +
                           TagText(it->second.tag));
  }
  pool_.erase(it);
  delete[] (user - kGuardSize);
}

// ---- Spool ----

void Engine::FailWrite(uint64_t nth) { fail_write_at_ = nth == 0 ? 0 : write_count_ + nth; }

void Engine::ForwardOutput(std::function<bool(const uint8_t*, uint32_t)> output) {
  printer_output_ = std::move(output);
}

void Engine::ShortWrite(uint64_t nth, uint32_t count) {
  short_write_at_ = nth == 0 ? 0 : write_count_ + nth;
  short_write_count_ = count;
}

BOOL Engine::WritePrinter(HANDLE printer, const void* bytes, DWORD size, DWORD* written) {
  ++write_count_;
  // *written is cleared first, so every failing path reports 0 bytes taken.
  if (written != nullptr) *written = 0;
  // Only the handle from printer() is accepted. A null buffer is allowed only with size 0.
  if (printer != this->printer() || (bytes == nullptr && size != 0)) return FALSE;
  if (write_count_ == fail_write_at_) return FALSE;
  DWORD taken = size;
  // The short count applies only when it is below the size asked for. *written then reports the
  // shortened count, while write_sizes_ keeps the requested size.
  if (write_count_ == short_write_at_ && short_write_count_ < size) taken = short_write_count_;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Forwarding comes before the bytes are kept, so a refused write adds nothing to output_ or
  // write_sizes_.
  if (printer_output_ && !printer_output_(p, taken)) return FALSE;
  output_.insert(output_.end(), p, p + taken);
  write_sizes_.push_back(size);
  if (written != nullptr) *written = taken;
  return TRUE;
}

// ---- Objects ----

void Engine::FailCreation(uint64_t nth) {
  fail_creation_at_ = nth == 0 ? 0 : creation_count_ + nth;
}

bool Engine::Create(Service service, size_t size) {
  ++creation_count_;
  const bool fail = creation_count_ == fail_creation_at_;
  // Engine objects are recorded with tag 0.
  requests_.push_back({service, 0, size, current_call_, fail});
  return !fail;
}

const char* Engine::ServiceName(Service service) {
  static const char* const kNames[] = {"EngAllocMem", "EngCreatePalette", "EngCreateDeviceSurface",
                                       "BRUSHOBJ_pvAllocRbrush", "CLIPOBJ_ppoGetPath"};
  // Indexed by the enum's value, so the names must stay in Service's order.
  return kNames[static_cast<int>(service)];
}

const char* Engine::CallName(ULONG index) {
  static const std::pair<ULONG, const char*> kCalls[] = {
      {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},
      {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
      {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},
      {INDEX_DrvEnableSurface, "DrvEnableSurface"},
      {INDEX_DrvDisableSurface, "DrvDisableSurface"},
      {INDEX_DrvResetPDEV, "DrvResetPDEV"},
      {INDEX_DrvStartDoc, "DrvStartDoc"},
      {INDEX_DrvEndDoc, "DrvEndDoc"},
      {INDEX_DrvStartPage, "DrvStartPage"},
      {INDEX_DrvSendPage, "DrvSendPage"},
      {INDEX_DrvEscape, "DrvEscape"},
      {INDEX_DrvFillPath, "DrvFillPath"},
      {INDEX_DrvStrokePath, "DrvStrokePath"},
      {INDEX_DrvBitBlt, "DrvBitBlt"},
      {INDEX_DrvCopyBits, "DrvCopyBits"},
      {INDEX_DrvStretchBlt, "DrvStretchBlt"},
      {INDEX_DrvRealizeBrush, "DrvRealizeBrush"},
      {INDEX_DrvTextOut, "DrvTextOut"},
      {INDEX_DrvGetGlyphMode, "DrvGetGlyphMode"},
  };
  for (const auto& [i, name] : kCalls) {
    if (i == index) return name;
  }
  // Also returned for kNoCall and for any index not listed.
  return "outside a driver call";
}

HPALETTE Engine::CreatePalette(ULONG mode, ULONG count, const ULONG* colors) {
  if (!Create(Service::kPalette, 0)) return nullptr;
  auto palette = std::make_unique<Palette>();
  palette->mode = mode;
  // A null colour table leaves the palette empty, whatever count says.
  if (colors != nullptr) palette->colors.assign(colors, colors + count);
  // The handle is the Palette's own address, which stays fixed while the map owns it.
  auto handle = reinterpret_cast<HPALETTE>(palette.get());
  palettes_[handle] = std::move(palette);
  return handle;
}

BOOL Engine::DeletePalette(HPALETTE palette) { return palettes_.erase(palette) != 0; }

HSURF Engine::CreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG format) {
  if (!Create(Service::kDeviceSurface, 0)) return nullptr;
  auto record = std::make_unique<SurfaceRecord>();
  // The SURFOBJ is zeroed before its fields are set; hooks stay 0 until AssociateSurface.
  std::memset(&record->object, 0, sizeof record->object);
  auto handle = reinterpret_cast<HSURF>(record.get());
  record->object.dhsurf = dhsurf;
  record->object.hsurf = handle;
  record->object.sizlBitmap = size;
  record->object.iBitmapFormat = format;
  record->object.iType = STYPE_DEVICE;
  record->hooks = 0;
  surfaces_[handle] = std::move(record);
  return handle;
}

BOOL Engine::AssociateSurface(HSURF surface, HDEV device, FLONG hooks) {
  auto it = surfaces_.find(surface);
  auto* owner = reinterpret_cast<Device*>(device);
  bool known = false;
  // The HDEV is accepted only if it is the address of a Device this engine holds.
  for (const auto& d : devices_) known = known || d.get() == owner;
  if (it == surfaces_.end() || !known) return FALSE;
  it->second->object.hdev = device;
  it->second->object.dhpdev = owner->pdev;
  it->second->hooks = hooks;
  return TRUE;
}

BOOL Engine::DeleteSurface(HSURF surface) { return surfaces_.erase(surface) != 0; }

SURFOBJ* Engine::Surface(HSURF surface) {
  auto it = surfaces_.find(surface);
  return it == surfaces_.end() ? nullptr : &it->second->object;
}

// ---- The driver ----

bool Engine::Bind(PFN_DrvEnableDriver enable_driver) {
  DRVENABLEDATA data = {};
  // The NT4 DDI version is asked for. The driver's table replaces any earlier binding, keyed by
  // DDI index, so a repeated index keeps its last entry.
  if (!enable_driver(DDI_DRIVER_VERSION_NT4, sizeof data, &data)) return false;
  driver_version_ = data.iDriverVersion;
  functions_.clear();
  for (ULONG i = 0; i < data.c; ++i) functions_[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
  return true;
}

PFN Engine::Function(ULONG index) const {
  auto it = functions_.find(index);
  return it == functions_.end() ? nullptr : it->second;
}

Engine::Device* Engine::EnableDevice(const std::vector<uint8_t>& devmode,
                                     const std::wstring& logical_address) {
  auto device = std::make_unique<Device>();
  device->devmode = devmode;
  device->logical_address = logical_address;
  Device* d = device.get();
  // The Device is held before DrvEnablePDEV, so the HDEV passed (its address) is known to
  // AssociateSurface during the driver's calls. The unique_ptr keeps that address fixed.
  devices_.push_back(std::move(device));

  // Receives the hatch surfaces the driver may hand back; the local array is not read afterwards.
  HSURF patterns[HS_DDI_MAX];
  d->pdev = Call<PFN_DrvEnablePDEV>(
      INDEX_DrvEnablePDEV, reinterpret_cast<DEVMODEW*>(d->devmode.data()),
      const_cast<wchar_t*>(d->logical_address.c_str()), HS_DDI_MAX, patterns, sizeof d->gdi_info,
      &d->gdi_info, sizeof d->dev_info, &d->dev_info, reinterpret_cast<HDEV>(d),
      const_cast<wchar_t*>(L"tintora 7110DN"), printer());
  if (d->pdev == nullptr) {
    // A PDEV that failed leaves nothing to disable, so the Device is only dropped.
    devices_.pop_back();
    return nullptr;
  }
  Call<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV, d->pdev, reinterpret_cast<HDEV>(d));
  d->surface = Call<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface, d->pdev);
  if (d->surface == nullptr) {
    // A PDEV without a surface is torn down through DisableDevice, which calls DrvDisableSurface
    // and then DrvDisablePDEV.
    DisableDevice(d);
    return nullptr;
  }
  return d;
}

void Engine::DisableDevice(Device* device) {
  Call<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface, device->pdev);
  Call<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV, device->pdev);
  // Removing the entry destroys the Device, so the pointer must not be used afterwards.
  std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
}

Engine::Device* Engine::ResetDevice(Device* device, const std::vector<uint8_t>& devmode) {
  // The new device is enabled first, with the old logical address, so both PDEVs exist for
  // DrvResetPDEV(old, new).
  Device* fresh = EnableDevice(devmode, device->logical_address);
  if (fresh == nullptr) return nullptr;
  if (!Call<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV, device->pdev, fresh->pdev)) {
    DisableDevice(fresh);
    return nullptr;
  }
  // The old device is disabled only after DrvResetPDEV succeeds; on failure the new one is torn
  // down and the old one stays usable.
  DisableDevice(device);
  return fresh;
}

SURFOBJ* Engine::SurfaceOf(Device* device) {
  // A null device gives the driver a null SURFOBJ.
  return device != nullptr ? Surface(device->surface) : nullptr;
}

BOOL Engine::StartDoc(Device* device, const wchar_t* name, DWORD job_id) {
  return Call<PFN_DrvStartDoc>(INDEX_DrvStartDoc, SurfaceOf(device), const_cast<wchar_t*>(name),
                               job_id);
}

BOOL Engine::StartPage(Device* device) {
  return Call<PFN_DrvStartPage>(INDEX_DrvStartPage, SurfaceOf(device));
}

BOOL Engine::SendPage(Device* device) {
  return Call<PFN_DrvSendPage>(INDEX_DrvSendPage, SurfaceOf(device));
}

BOOL Engine::EndDoc(Device* device, FLONG flags) {
  return Call<PFN_DrvEndDoc>(INDEX_DrvEndDoc, SurfaceOf(device), flags);
}

ULONG Engine::Escape(Device* device, ULONG escape, ULONG in_size, void* input, ULONG out_size,
                     void* output) {
  return Call<PFN_DrvEscape>(INDEX_DrvEscape, SurfaceOf(device), escape, in_size, input, out_size,
                             output);
}

}  // namespace gdiengine

// ---- The engine services the driver imports ----

using gdiengine::Engine;

// Each service forwards to Engine::Current(), so an Engine must exist while the driver calls them.
PVOID APIENTRY EngAllocMem(ULONG flags, ULONG size, ULONG tag) {
  return Engine::Current()->Allocate(flags, size, tag);
}

VOID APIENTRY EngFreeMem(PVOID memory) { Engine::Current()->Free(memory); }

BOOL APIENTRY EngWritePrinter(HANDLE printer, LPVOID bytes, DWORD size, LPDWORD written) {
  return Engine::Current()->WritePrinter(printer, bytes, size, written);
}

// The three FLONG arguments are ignored; only the mode and the colour table are kept.
HPALETTE APIENTRY EngCreatePalette(ULONG mode, ULONG count, ULONG* colors, FLONG, FLONG, FLONG) {
  return Engine::Current()->CreatePalette(mode, count, colors);
}

BOOL APIENTRY EngDeletePalette(HPALETTE palette) {
  return Engine::Current()->DeletePalette(palette);
}

HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG format) {
  return Engine::Current()->CreateDeviceSurface(dhsurf, size, format);
}

BOOL APIENTRY EngAssociateSurface(HSURF surface, HDEV device, FLONG hooks) {
  return Engine::Current()->AssociateSurface(surface, device, hooks);
}

BOOL APIENTRY EngDeleteSurface(HSURF surface) { return Engine::Current()->DeleteSurface(surface); }
