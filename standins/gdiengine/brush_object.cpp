// Brushes, realized on first use through the driver's DrvRealizeBrush.
#include "engine.h"
#include "objects.h"

namespace gdiengine {
namespace {

// The engine's hatch patterns, 8 x 8, the lines as set bits.
uint8_t HatchRow(ULONG style, int y) {
  // Row y of an 8 × 8 one-bit pattern, with 0x80 the first pixel of the row. The horizontal line
  // is row 0 alone, and the vertical line is the first pixel of every row. The falling diagonal
  // moves one pixel on per row (y = 3 gives 0x10), and the rising one runs the other way (y = 3
  // gives 0x08).
  const uint8_t horizontal = y == 0 ? 0xFF : 0;
  const uint8_t vertical = 0x80;
  const uint8_t falling = static_cast<uint8_t>(0x80 >> y);
  const uint8_t rising = static_cast<uint8_t>(0x01 << y);
  switch (style) {
    case HS_HORIZONTAL:
      return horizontal;
    case HS_VERTICAL:
      return vertical;
    case HS_FDIAGONAL:
      return falling;
    case HS_BDIAGONAL:
      return rising;
    case HS_CROSS:
      return horizontal | vertical;
    // Every style not named above gets both diagonals.
    default:
      return falling | rising;
  }
}

}  // namespace

BrushObject::BrushObject() {
  iSolidColor = 0;
  pvRbrush = nullptr;
  flColorType = 0;
}

std::unique_ptr<BrushObject> BrushObject::Solid(ULONG color) {
  std::unique_ptr<BrushObject> brush(new BrushObject());
  brush->iSolidColor = color;
  brush->color_ = color;
  return brush;
}

std::unique_ptr<BrushObject> BrushObject::Hatch(ULONG style, ULONG color, ULONG background) {
  std::unique_ptr<BrushObject> brush(new BrushObject());
  // 0xFFFFFFFF in iSolidColor marks a brush that is not solid. Realize calls the driver only for
  // such brushes.
  brush->iSolidColor = 0xFFFFFFFF;
  brush->color_ = color;
  brush->hatch_ = style;
  brush->hatch_pattern_ = std::make_unique<Bitmap>(BMF_1BPP, 8, 8);
  for (int y = 0; y < 8; ++y) brush->hatch_pattern_->Row(y)[0] = HatchRow(style, y);
  // Index 0 the background, index 1 the lines.
  brush->translation_ = std::make_unique<XlateObject>(XlateObject::Table({background, color}));
  return brush;
}

std::unique_ptr<BrushObject> BrushObject::Pattern(Bitmap* pattern, const XlateObject& translation) {
  std::unique_ptr<BrushObject> brush(new BrushObject());
  brush->iSolidColor = 0xFFFFFFFF;
  // Pattern brushes pass HS_DDI_MAX as the hatch style. Only the pointer to the pattern bitmap is
  // stored, while the translation is copied into the brush.
  brush->hatch_ = HS_DDI_MAX;
  brush->pattern_ = pattern;
  brush->translation_ = std::make_unique<XlateObject>(translation);
  return brush;
}

void* BrushObject::Realize() {
  // The realization is cached: once pvRbrush is set, later calls return it without calling the
  // driver again.
  if (pvRbrush != nullptr) return pvRbrush;
  Engine* engine = Engine::Current();
  // Solid brushes, and drivers without DrvRealizeBrush, get null.
  if (engine->Function(INDEX_DrvRealizeBrush) == nullptr || iSolidColor != 0xFFFFFFFF) {
    return nullptr;
  }
  ++realize_calls_;
  Bitmap* pattern = hatch_pattern_ ? hatch_pattern_.get() : pattern_;
  const BOOL ok = engine->Call<PFN_DrvRealizeBrush>(
      INDEX_DrvRealizeBrush, static_cast<BRUSHOBJ*>(this), target_,
      pattern != nullptr ? pattern->surface() : nullptr, static_cast<SURFOBJ*>(nullptr),
      static_cast<XLATEOBJ*>(translation_.get()), hatch_);
  // The driver must return success and must also have allocated through AllocateRealization, which
  // fills pending_. Otherwise any pending block is dropped and the brush stays unrealized, so a
  // later call tries again.
  if (ok && pending_) {
    realization_ = std::move(pending_);
    pvRbrush = realization_.get();
  } else {
    pending_.reset();
    pvRbrush = nullptr;
  }
  return pvRbrush;
}

void* BrushObject::AllocateRealization(ULONG size) {
  // Counted as an engine-object request, so Engine::FailCreation can make it fail.
  // fail_allocation_ fails one call and then clears itself.
  if (!Engine::Current()->Create(Engine::Service::kRealizedBrush, size)) return nullptr;
  if (fail_allocation_) {
    fail_allocation_ = false;
    return nullptr;
  }
  // The size is rounded up to 8-byte words, with one more word, and zeroed. For example, size 20
  // gives 27 / 8 + 1 = 4 words, 32 bytes. The block waits in pending_ until Realize accepts it.
  pending_.reset(new uint64_t[(size + 7) / 8 + 1]());
  return pending_.get();
}

}  // namespace gdiengine
