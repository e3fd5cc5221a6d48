// The set-height, smoothing and remove-water brushes.
#include "editor/HeightBrushes.h"

#include <algorithm>
#include <cstring>

#include "KOB/crTerminal.h"
#include "TAZ/geTerrain.h"
#include "editor/EditHost.h"
#include "editor/EditWater.h"
#include "editor/StrokeArea.h"

namespace EDIT {

namespace {

constexpr s32 kLattice = TAZ::Terrain::kLattice;
constexpr int kVkLeftShift = 0xA0, kVkRightShift = 0xA1;

// A weight rule is a plain function that gets just the falloff and the cell, so the strength
// reaches it through these variables. All brushes of one kind share the value.
s32 g_SetHeightStrength = 0;
s32 g_SmoothHeightStrength = 0;

// The smoothing window: e^(-(dx^2 + dy^2) / 4) for dx, dy from -3 to 3, by squared distance.
constexpr s32 kReach = 3;
// Valid for offsets within kReach only, since any other distance falls to the corner weight. For
// dx = 1 and dy = 2 the squared distance is 5, which gives 0.2865.
float Kernel(s32 dx, s32 dy) {
  switch (dx * dx + dy * dy) {
    case 0: return 1.0f;
    case 1: return 0.7788f;
    case 2: return 0.60653f;
    case 4: return 0.36788f;
    case 5: return 0.2865f;
    case 8: return 0.13534f;
    case 9: return 0.1054f;
    case 10: return 0.08208f;
    case 13: return 0.03877f;
    default: return 0.01111f;  // 18, the corners
  }
}

bool ShiftDown() {
  // The high bit tells that the key is held down; the other bits are masked out, so a toggle state
  // does not count.
  return (KOB::Terminal::GetKeyState(kVkLeftShift) & 0x8000) != 0 ||
         (KOB::Terminal::GetKeyState(kVkRightShift) & 0x8000) != 0;
}

}  // namespace

void SetHeightWeight(float f, float& cell) {
  // The weight builds up over a stroke. With a strength of 500 and f = 1, a call adds 0.05, so
  // twenty calls reach 1. The cap keeps the blend in Update from running past its target.
  cell = std::min(1.0f, cell + float(g_SetHeightStrength) * 0.0001f * f);
}
void SmoothHeightWeight(float f, float& cell) {
  cell = std::min(1.0f, cell + float(g_SmoothHeightStrength) * 0.0001f * f);
}
void SetSetHeightStrength(s32 strength) { g_SetHeightStrength = strength; }
void SetSmoothHeightStrength(s32 strength) { g_SmoothHeightStrength = strength; }

KOB::RCPtr<IEditBrush> CreateSetHeightBrush() { return new SetHeightBrush; }
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush() { return new SmoothHeightBrush; }
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush() { return new RemoveWaterBrush; }

// ---- WeightedHeightBrush ----

void WeightedHeightBrush::Attach(TAZ::Terrain* terrain) {
  // Drops the grids of the former terrain first, as their size may not fit the new one. With a
  // null terrain the brush then stays detached.
  Detach();
  m_Terrain = terrain;
  m_Inner = m_Outer = 0;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  m_HasBox = false;
  if (!terrain) return;
  const std::size_t nn = SampleCount(terrain);
  m_HeightSnapshot = CopyOf(terrain->GetHeights(), nn);
  m_WaterSnapshot = CopyOf(terrain->GetWater(), nn);
  // The trailing parentheses set the weights to zero; without them the array would hold
  // indeterminate values.
  m_Weights.reset(new float[nn]());
  AttachExtra(nn);
}

void WeightedHeightBrush::Detach() {
  m_HeightSnapshot.reset();
  m_WaterSnapshot.reset();
  m_Weights.reset();
  // The derived destructors call Detach themselves, while their override can still be reached.
  // From a base destructor this virtual call would end at the empty base version.
  DetachExtra();
  m_Terrain = nullptr;
}

s32 WeightedHeightBrush::StartStroke(const KOB::Point& p) {
  // Needs an attached terrain; the BeginStroke methods test for one before they call this.
  const std::size_t nn = SampleCount(m_Terrain);
  std::memcpy(m_HeightSnapshot.get(), m_Terrain->GetHeights(), nn * sizeof(u16));
  std::memcpy(m_WaterSnapshot.get(), m_Terrain->GetWater(), nn * sizeof(u16));
  // Weights of the last stroke would otherwise go on pulling at the new snapshot.
  std::fill_n(m_Weights.get(), nn, 0.0f);
  const BrushParams params = GetEditBrushParams();
  m_Outer = params.size;
  m_Inner = params.size / 2;
  // Without a point the stroke box stays empty until a step has one; the snapshot is taken all
  // the same, so the operation restores the state at the press.
  m_HasBox = !IsNoPoint(p);
  m_StrokeBox = m_HasBox ? Around(p, m_Outer) : TAZ::Terrain::EmptyBox();
  return params.strength;
}

bool WeightedHeightBrush::Step(const KOB::Point& a, const KOB::Point& b, WeightRule rule) {
  if (!m_Terrain || IsNoPoint(a) || IsNoPoint(b)) return false;
  // Weights and stroke box must be up to date before the re-levelling, because Update, which it
  // runs through the brush passed to it, reads both.
  AccumulateStroke(m_Weights.get(), m_Terrain->GetSamples(), kLattice, a, b, m_Inner, m_Outer, rule);
  // Only b is added: a lies in the box already from the stroke's start or an earlier step, and a
  // box around both ends also holds the segment between them.
  Cover(m_StrokeBox, m_HasBox, Around(b, m_Outer));
  // The ground moves up and down: the water around is drained and poured in again.
  KOB::Box capsule{{std::min(a.x, b.x) - m_Outer, std::min(a.y, b.y) - m_Outer},
                   {std::max(a.x, b.x) + m_Outer, std::max(a.y, b.y) + m_Outer}};
  // For a = (1000, 2000), b = (1300, 1900) and an outer radius of 200, the box runs from (800,
  // 1700) to (1500, 2200).
  RelevelWater(m_Terrain, this, capsule);
  // The undo operation is limited to the stroke box, so the area of the re-levelled water has to
  // be in it too.
  Cover(m_StrokeBox, capsule);
  HeightsChanged(m_Terrain, DirtyBox(a, b, m_Outer));
  return true;
}

KOB::RCPtr<IEditOp> WeightedHeightBrush::MakeStrokeOp() const {
  return MakeHeightEditOp(m_HeightSnapshot.get(), m_WaterSnapshot.get(), m_Terrain->GetHeights(),
                          m_Terrain->GetWater(), m_StrokeBox, m_Terrain->GetWorldSize());
}

// ---- SetHeightBrush ----

void SetHeightBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  SetSetHeightStrength(StartStroke(p));
  m_Newer = m_Older = p;
  // The target is fixed here for the whole stroke, so ground changed later does not shift it. No
  // weight is added yet; that starts with the next point.
  m_Target = m_Terrain->InterpolateHeight(p, m_Terrain->GetHeights());
}

void SetHeightBrush::Stroke(const KOB::Point& p) {
  // The segments overlap. After a start at p0, the points p1, p2 and p3 give p0-p1, p0-p2 and
  // p1-p3. The points advance only after a successful step, so a stroke begun without a point
  // changes nothing.
  if (!Step(m_Older, p, SetHeightWeight)) return;
  m_Older = m_Newer;
  m_Newer = p;
}

void SetHeightBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  // The last point is applied before the operation is made, so the operation holds the final
  // grids.
  Stroke(p);
  op = MakeStrokeOp();
}

void SetHeightBrush::Update() {
  if (!m_Terrain || !m_HasBox) return;
  const s32 n = m_Terrain->GetSamples();
  const SampleRect rect(m_StrokeBox, n);
  u16* heights = m_Terrain->GetHeights();
  for (s32 r = rect.r0; r <= rect.r1; ++r)
    for (s32 c = rect.c0; c <= rect.c1; ++c) {
      const std::size_t i = std::size_t(c) + std::size_t(r) * std::size_t(n);
      const float w = m_Weights[i];
      // Samples the stroke has not weighted keep their present height.
      if (w == 0.0f) continue;
      const s32 snapshot = m_HeightSnapshot[i];
      // Blends from the snapshot, not from the current height, so repeated runs do not add up.
      // With a target of 1000, a snapshot of 600 and a weight of 0.25 the result is 700; with
      // target and snapshot swapped it is 900.
      heights[i] = BrushHeight(float(s32(m_Target) - snapshot) * w + float(snapshot));
    }
}

// ---- SmoothHeightBrush ----

void SmoothHeightBrush::AttachExtra(std::size_t samples) { m_Smoothed.reset(new u16[samples]()); }
void SmoothHeightBrush::DetachExtra() { m_Smoothed.reset(); }

void SmoothHeightBrush::ComputeSmoothed(const u16* heights, s32 n, u16* smoothed) {
  for (s32 r = 0; r < n; ++r)
    for (s32 c = 0; c < n; ++c) {
      // The sum is divided by the weights really used, so a window cut at the edge is not pulled
      // toward zero. In a map corner 16 of the 49 samples count. The centre adds 1, so the total
      // cannot be zero.
      float sum = 0.0f, total = 0.0f;
      for (s32 dx = -kReach; dx <= kReach; ++dx) {
        const s32 x = c + dx;
        if (x < 0 || x >= n) continue;
        for (s32 dy = -kReach; dy <= kReach; ++dy) {
          const s32 y = r + dy;
          if (y < 0 || y >= n) continue;
          const float k = Kernel(dx, dy);
          sum += k * float(heights[std::size_t(x) + std::size_t(y) * std::size_t(n)]);
          total += k;
        }
      }
      // The result needs a grid of its own: written into the heights, it would feed smoothed
      // samples into the windows that follow.
      smoothed[std::size_t(c) + std::size_t(r) * std::size_t(n)] = u16(s32(sum / total));
    }
}

bool SmoothHeightBrush::IsNearWater(const u16* heights, const u16* water, s32 n, s32 c, s32 r) {
  const s32 x0 = std::max(c - kReach, 0), x1 = std::min(c + kReach, n - 1);
  const s32 y0 = std::max(r - kReach, 0), y1 = std::min(r + kReach, n - 1);
  for (s32 y = y0; y <= y1; ++y)
    for (s32 x = x0; x <= x1; ++x) {
      const std::size_t i = std::size_t(x) + std::size_t(y) * std::size_t(n);
      // Dry ground has water level 0, which is never above it.
      if (water[i] > heights[i]) return true;
    }
  return false;
}

void SmoothHeightBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  // Read once at the press, so letting go of Shift during the drag does not end the protection.
  m_ProtectShore = ShiftDown();
  SetSmoothHeightStrength(StartStroke(p));
  // Must come before the first Stroke, whose update reads this grid. It covers the whole map,
  // since the drag may go anywhere.
  ComputeSmoothed(m_Terrain->GetHeights(), m_Terrain->GetSamples(), m_Smoothed.get());
  m_Last = p;
  Stroke(p);
}

void SmoothHeightBrush::Stroke(const KOB::Point& p) {
  // A move without a point leaves m_Last alone, so the next valid point is joined to the last
  // valid one: A, none, B gives the segment A-B.
  if (Step(m_Last, p, SmoothHeightWeight)) m_Last = p;
}

void SmoothHeightBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  Stroke(p);
  op = MakeStrokeOp();
}

void SmoothHeightBrush::Update() {
  if (!m_Terrain || !m_HasBox) return;
  const s32 n = m_Terrain->GetSamples();
  const SampleRect rect(m_StrokeBox, n);
  u16* heights = m_Terrain->GetHeights();
  for (s32 r = rect.r0; r <= rect.r1; ++r)
    for (s32 c = rect.c0; c <= rect.c1; ++c) {
      // The shore is judged on the grids of the stroke's start: each step's re-levelling drains
      // the bodies around it before this runs, so the current water would show no shore.
      if (m_ProtectShore && IsNearWater(m_HeightSnapshot.get(), m_WaterSnapshot.get(), n, c, r))
        continue;
      const std::size_t i = std::size_t(c) + std::size_t(r) * std::size_t(n);
      const s32 snapshot = m_HeightSnapshot[i];
      // A weight of 0 gives back the snapshot and 1 the smoothed height; a snapshot of 1000, a
      // smoothed 900 and a weight of 0.5 give 950.
      heights[i] = BrushHeight(float(s32(m_Smoothed[i]) - snapshot) * m_Weights[i] + float(snapshot));
    }
}

// ---- RemoveWaterBrush ----

void RemoveWaterBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Terrain = terrain;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  if (terrain) m_WaterSnapshot = CopyOf(terrain->GetWater(), SampleCount(terrain));
}

void RemoveWaterBrush::Detach() {
  m_WaterSnapshot.reset();
  m_Terrain = nullptr;
}

void RemoveWaterBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  std::memcpy(m_WaterSnapshot.get(), m_Terrain->GetWater(), SampleCount(m_Terrain) * sizeof(u16));
  // A box with its end before its start: the operation of a stroke without a point holds nothing.
  m_StrokeBox = KOB::Box({1, 1}, {0, 0});
  if (IsNoPoint(p)) return;
  // The stroke box receives the extent of the drained body, which then bounds both the change
  // notice and the undo operation.
  ClearWaterBody(m_Terrain, p, m_StrokeBox);
  HeightsChanged(m_Terrain, m_StrokeBox);
}

void RemoveWaterBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  // The current heights stand for both before and after, so the operation records a change of
  // water only.
  op = MakeHeightEditOp(m_Terrain->GetHeights(), m_WaterSnapshot.get(), m_Terrain->GetHeights(),
                        m_Terrain->GetWater(), m_StrokeBox, m_Terrain->GetWorldSize());
}

}  // namespace EDIT
