// A stand-in for the Windows graphics engine, as a printer graphics driver
// meets it: it binds the driver through DrvEnableDriver, enables its PDEVs,
// surfaces and documents the way the engine does, and provides the engine
// services the driver calls (Eng*). It records what it was asked, checks
// what it can (pool guard bytes, leaks, handles), and can be told to fail.
//
// The Eng* services are plain functions without a context, as in the real
// engine, so they reach the Engine through Engine::Current(): the one
// created last, until it is destroyed (engines nest like scopes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ddi.h"
#include "objects.h"

namespace gdiengine {

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // ---- Pool memory (EngAllocMem / EngFreeMem) ----
  struct PoolBlock {
    size_t size;
    ULONG tag;
  };
  // Makes the n-th allocation from now fail (1 = the next one); 0 cancels.
  void FailAllocation(uint64_t nth);
  // Makes every allocation larger than `size` bytes fail; 0 cancels.
  void FailAllocationsOver(size_t size);
  uint64_t allocation_count() const { return allocation_count_; }
  size_t live_blocks() const { return pool_.size(); }
  std::vector<PoolBlock> LiveBlocks() const;
  // What the driver asked the engine for, in order: pool blocks and engine
  // objects, each with the driver call that asked (its DDI index, or
  // kNoCall outside one). The allocation points a document reaches.
  enum class Service { kPool, kPalette, kDeviceSurface, kRealizedBrush, kClipPath };
  static constexpr ULONG kNoCall = 0xFFFFFFFF;
  struct Request {
    Service service;
    ULONG tag;    // pool tag; 0 for engine objects
    size_t size;  // bytes asked for; 0 for palettes, surfaces and paths
    ULONG call;
    bool failed;  // made to fail
  };
  const std::vector<Request>& requests() const { return requests_; }
  static const char* ServiceName(Service service);
  static const char* CallName(ULONG index);
  // Problems seen so far: guard bytes overwritten, frees of unknown blocks.
  const std::vector<std::string>& pool_errors() const { return pool_errors_; }
  bool CheckGuards();

  // ---- Spool output (EngWritePrinter) ----
  const std::vector<uint8_t>& output() const { return output_; }
  // Spool output goes into `storage`, emptied but with its capacity kept,
  // and TakeOutput hands it back: a caller recording many documents reuses
  // one buffer, as a spool file reuses the pages it has in the cache.
  void UseOutputStorage(std::vector<uint8_t> storage) {
    output_ = std::move(storage);
    output_.clear();
  }
  std::vector<uint8_t> TakeOutput() { return std::move(output_); }
  const std::vector<uint32_t>& write_sizes() const { return write_sizes_; }
  // Makes the n-th write from now fail (1 = the next one); 0 cancels.
  void FailWrite(uint64_t nth);
  // Makes the n-th write from now take only `count` bytes.
  void ShortWrite(uint64_t nth, uint32_t count);
  // Hands every byte the spooler takes to `output` too (a job of the
  // spooler host, in end-to-end tests); when it refuses them the write
  // fails. An empty function forwards nothing.
  void ForwardOutput(std::function<bool(const uint8_t*, uint32_t)> output);
  // The printer handle the engine passes to DrvEnablePDEV.
  HANDLE printer() const { return reinterpret_cast<HANDLE>(const_cast<Engine*>(this)); }

  // ---- Engine objects ----
  // Makes the n-th engine object the driver asks for from now fail to be
  // made (1 = the next one; palettes, device surfaces, brush realizations
  // and clip paths alike); 0 cancels.
  void FailCreation(uint64_t nth);
  uint64_t creation_count() const { return creation_count_; }
  // Counts and notes one object of `service` the driver asks for; false
  // when it must not be made.
  bool Create(Service service, size_t size);
  size_t live_palettes() const { return palettes_.size(); }
  size_t live_surfaces() const { return surfaces_.size(); }
  bool IsPalette(HPALETTE palette) const { return palettes_.count(palette) != 0; }

  // ---- The driver ----
  bool Bind(PFN_DrvEnableDriver enable_driver);
  ULONG driver_version() const { return driver_version_; }
  // The driver's entry for a DDI index, or null.
  PFN Function(ULONG index) const;
  // Calls the driver's entry `index` (of type F), noting it as the call in
  // progress for the requests it makes.
  template <typename F, typename... Args>
  decltype(auto) Call(ULONG index, Args... args) {
    struct Scope {
      Engine* engine;
      ULONG outer;
      ~Scope() { engine->current_call_ = outer; }
    } scope{this, current_call_};
    current_call_ = index;
    return Entry<F>(index)(args...);
  }

  // A device as the engine keeps it.
  struct Device {
    DHPDEV pdev = nullptr;
    HSURF surface = nullptr;
    GDIINFO gdi_info = {};
    DEVINFO dev_info = {};
    std::vector<uint8_t> devmode;
    std::wstring logical_address;
  };

  // DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface; null when the PDEV
  // or the surface cannot be enabled (what was enabled is disabled again).
  Device* EnableDevice(const std::vector<uint8_t>& devmode, const std::wstring& logical_address);
  // DrvDisableSurface and DrvDisablePDEV.
  void DisableDevice(Device* device);
  // A ResetDC: enables a PDEV for the new devmode, calls DrvResetPDEV(old,
  // new), then disables the old device. Returns the new device, or null
  // when DrvResetPDEV failed (the old device then stays).
  Device* ResetDevice(Device* device, const std::vector<uint8_t>& devmode);

  BOOL StartDoc(Device* device, const wchar_t* name, DWORD job_id);
  BOOL StartPage(Device* device);
  BOOL SendPage(Device* device);
  BOOL EndDoc(Device* device, FLONG flags);
  ULONG Escape(Device* device, ULONG escape, ULONG in_size, void* input, ULONG out_size,
               void* output);

  // The SURFOBJ the engine passes for a surface handle, or null.
  SURFOBJ* Surface(HSURF surface);

  // ---- Drawing calls on a device (engine_drawing.cpp) ----
  // Each hands the driver what the engine would for the application's call.
  // Curves are flattened first, as for a driver that does not announce
  // curve support. A null clip is no clip.
  BOOL FillPath(Device* device, const PathObject& path, ClipObject* clip, BrushObject* brush,
                MIX mix, FLONG options);
  // A geometric line the driver declines is widened into a path and filled.
  BOOL StrokePath(Device* device, const PathObject& path, ClipObject* clip,
                  XformObject* transform, BrushObject* brush, LINEATTRS* attributes, MIX mix);
  // DrvBitBlt: with `source` a blit from source_point, else a fill.
  BOOL BitBlt(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
              const RECTL& target, POINTL source_point, BrushObject* brush, ROP4 rop);
  BOOL CopyBits(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
                const RECTL& target, POINTL source_point);
  // DrvStretchBlt; a reversed destination rectangle mirrors the image.
  BOOL StretchBlt(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
                  const RECTL& target, const RECTL& source_rect);
  // DrvCopyBits from the device surface into an engine bitmap.
  BOOL ReadBack(Device* device, Bitmap* destination, const RECTL& target, POINTL source_point);
  // Text: DrvTextOut for glyph-bitmap fonts, the glyph outlines through
  // DrvFillPath for fonts the driver wants as outlines (DrvGetGlyphMode).
  BOOL TextOut(Device* device, StringObject* string, ClipObject* clip, BrushObject* brush,
               MIX mix);

  // ---- Engine paths handed to the driver (CLIPOBJ_ppoGetPath) ----
  PATHOBJ* NewPath(const PathObject& path);
  void DeletePath(PATHOBJ* path);
  size_t live_paths() const { return paths_.size(); }
  // EngBitBlt on an engine bitmap (all the driver asks of it: fills).
  BOOL BitBltOnBitmap(SURFOBJ* target, CLIPOBJ* clip, const RECTL* rect, ROP4 rop);

  // ---- Called by the Eng* services ----
  void* Allocate(FLONG flags, ULONG size, ULONG tag);
  void Free(void* memory);
  BOOL WritePrinter(HANDLE printer, const void* bytes, DWORD size, DWORD* written);
  HPALETTE CreatePalette(ULONG mode, ULONG count, const ULONG* colors);
  BOOL DeletePalette(HPALETTE palette);
  HSURF CreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG format);
  BOOL AssociateSurface(HSURF surface, HDEV device, FLONG hooks);
  BOOL DeleteSurface(HSURF surface);

 private:
  struct SurfaceRecord {
    SURFOBJ object;
    FLONG hooks;
  };
  struct Palette {
    ULONG mode;
    std::vector<ULONG> colors;
  };

  template <typename F>
  F Entry(ULONG index) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Function(index)));
  }
  SURFOBJ* SurfaceOf(Device* device);

  // Pool
  uint64_t allocation_count_ = 0;
  uint64_t fail_allocation_at_ = 0;
  size_t fail_over_ = 0;
  std::map<uint8_t*, PoolBlock> pool_;  // keyed by the address handed out
  std::vector<std::string> pool_errors_;
  std::vector<Request> requests_;
  ULONG current_call_ = kNoCall;

  // Spool
  std::vector<uint8_t> output_;
  std::vector<uint32_t> write_sizes_;
  uint64_t write_count_ = 0;
  uint64_t fail_write_at_ = 0;
  uint64_t short_write_at_ = 0;
  uint32_t short_write_count_ = 0;
  std::function<bool(const uint8_t*, uint32_t)> printer_output_;

  // Objects
  uint64_t creation_count_ = 0;
  uint64_t fail_creation_at_ = 0;
  std::map<PATHOBJ*, std::unique_ptr<PathObject>> paths_;
  std::map<HPALETTE, std::unique_ptr<Palette>> palettes_;
  std::map<HSURF, std::unique_ptr<SurfaceRecord>> surfaces_;

  Engine* previous_;  // current before this one

  // Driver
  ULONG driver_version_ = 0;
  std::map<ULONG, PFN> functions_;
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace gdiengine
