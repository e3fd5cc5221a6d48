// The areas a terrain stroke covers: boxes around stroke points, the lattice samples under a box,
// and the marking of a changed area for the renderer, the pass grid and the objects' surfaces.
#pragma once
#include <cstring>
#include <memory>

#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"
#include "TAZ/geTerrain.h"

namespace EDIT {

using KOB::s32;

// Heights the brushes write stay below the top of the range.
constexpr KOB::u16 kMaxBrushHeight = 64999;
// A height computed in floating point, truncated toward zero into [0, kMaxBrushHeight]; the
// float range is clamped before converting.
inline KOB::u16 BrushHeight(float h) {
  return h <= 0.0f ? 0 : h >= float(kMaxBrushHeight) ? kMaxBrushHeight : KOB::u16(s32(h));
}

inline KOB::Box Around(const KOB::Point& p, s32 r) { return {{p.x - r, p.y - r}, {p.x + r, p.y + r}}; }

// Grows a stroke box over another box, also one of zero size (a brush of radius 0 still covers
// the samples under its points), which KOB::Box::Union would pass over.
void Cover(KOB::Box& box, const KOB::Box& add);
// A stroke that began without a point takes its box from its first step that has one.
void Cover(KOB::Box& box, bool& set, const KOB::Box& add);

// The box of the unit boxes of p +- (r, r) and q +- (r, r).
KOB::Box DirtyBox(const KOB::Point& p, const KOB::Point& q, s32 r);

// The heights or water of the box changed: the renderer redraws it and the edited realm (the
// session's current one, when it holds this terrain) recomputes its passability and stamps the
// blocking surfaces of its objects again.
void HeightsChanged(TAZ::Terrain* terrain, const KOB::Box& box);

// Samples of the lattice under the box, clipped to the grid, both ends inclusive.
struct SampleRect {
  s32 c0, c1, r0, r1;
  SampleRect(const KOB::Box& box, s32 n) {
    auto clip = [n](s32 v) { return v < 0 ? 0 : v > n - 1 ? n - 1 : v; };
    c0 = clip(box.min.x / TAZ::Terrain::kLattice), c1 = clip(box.max.x / TAZ::Terrain::kLattice);
    r0 = clip(box.min.y / TAZ::Terrain::kLattice), r1 = clip(box.max.y / TAZ::Terrain::kLattice);
  }
};

template <class T>
std::unique_ptr<T[]> CopyOf(const T* grid, std::size_t count) {
  std::unique_ptr<T[]> copy(new T[count]);
  std::memcpy(copy.get(), grid, count * sizeof(T));
  return copy;
}

inline std::size_t SampleCount(const TAZ::Terrain* terrain) {
  return std::size_t(terrain->GetSamples()) * std::size_t(terrain->GetSamples());
}

}  // namespace EDIT
