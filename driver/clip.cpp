// The clip recorder: the journal's clip follows the engine's clip object,
// written only when it changes.
#include "drawing.h"

namespace driver {
namespace {

bool WriteClipOperation(Pdev* pdev, uint32_t op, const Point* points, uint32_t count,
                        uint32_t flags) {
  journal::DrawOperation clip;
  clip.op = op;
  clip.flags = flags | journal::kDrawFlagClip;
  clip.points = points;
  clip.point_count = count;
  return Draw(pdev, clip);
}

bool WriteEndClip(Pdev* pdev) {
  return journal::WriteRecord(&pdev->writer, journal::IMFR_ENDCLIP, 0, 0, nullptr, nullptr);
}

// Ends the clip operation of ours in force, if any.
bool EndActiveClip(Pdev* pdev) {
  if (!pdev->clip.active) return true;
  pdev->clip.active = false;
  return WriteEndClip(pdev);
}

bool SameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameRect(const RECTFX& a, const RECTFX& b) {
  return a.xLeft == b.xLeft && a.yTop == b.yTop && a.xRight == b.xRight && a.yBottom == b.yBottom;
}

void NoteObject(ClipCache* cache, const CLIPOBJ* clip) {
  cache->object_valid = true;
  cache->uniq = clip->iUniq;
  cache->d_complexity = clip->iDComplexity;
  cache->f_complexity = clip->iFComplexity;
}

bool SameObject(const ClipCache& cache, const CLIPOBJ* clip) {
  // An iUniq of 0 promises nothing: the region may differ from the last one.
  return cache.object_valid && clip->iUniq != 0 && cache.uniq == clip->iUniq &&
         cache.d_complexity == clip->iDComplexity && cache.f_complexity == clip->iFComplexity;
}

bool RecordRect(Pdev* pdev, CLIPOBJ* clip) {
  ClipCache& cache = pdev->clip;
  if (cache.rect_valid && SameRect(cache.rect, clip->rclBounds)) {
    NoteObject(&cache, clip);
    return true;
  }
  // The engine's bounds as they are: right and bottom exclusive.
  const RECTL& r = clip->rclBounds;
  const Point corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  const bool ok =
      EndActiveClip(pdev) && WriteClipOperation(pdev, journal::IMFOP_RECT, corners, 2, 0);
  cache.active = ok;
  cache.path_valid = false;
  // A clip that did not reach the journal is tried again next time.
  cache.rect_valid = ok;
  cache.rect = r;
  if (ok) {
    NoteObject(&cache, clip);
  } else {
    cache.object_valid = false;
  }
  return ok;
}

bool RecordComplex(Pdev* pdev, CLIPOBJ* clip) {
  ClipCache& cache = pdev->clip;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return false;
  const uint32_t count = FlattenIntoScratch(pdev, path);
  RECTFX bounds = {};
  if (count != 0) PATHOBJ_vGetBounds(path, &bounds);
  EngDeletePath(path);
  // Without the clip's points the clip in force stays.
  if (count == 0) return false;

  const bool changed = !SameObject(cache, clip) || !cache.path_valid ||
                       !SameRect(cache.path_bounds, bounds) || cache.path_points != count;
  bool ok = true;
  if (changed) {
    ok = EndActiveClip(pdev) &&
         WriteClipOperation(pdev, journal::IMFOP_POLYGON, ScratchPoints(pdev), count, 0);
    cache.active = ok;
    cache.path_valid = ok;
    cache.path_bounds = bounds;
    cache.path_points = count;
  }
  cache.rect_valid = false;
  if (ok) {
    NoteObject(&cache, clip);
  } else {
    cache.object_valid = false;
  }
  return ok;
}

}  // namespace

bool CdClip(Pdev* pdev, CLIPOBJ* clip) {
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    const bool ok = EndActiveClip(pdev);
    ResetClipCache(pdev);
    return ok;
  }
  if (clip->iDComplexity == DC_RECT) return RecordRect(pdev, clip);
  if (clip->iDComplexity == DC_COMPLEX) return RecordComplex(pdev, clip);
  return false;
}

bool PushClip(Pdev* pdev, uint32_t op, const Point* points, uint32_t count, uint32_t flags) {
  return WriteClipOperation(pdev, op, points, count, flags);
}

bool PopClip(Pdev* pdev) { return WriteEndClip(pdev); }

void ResetClipCache(Pdev* pdev) { pdev->clip = ClipCache{}; }

}  // namespace driver
