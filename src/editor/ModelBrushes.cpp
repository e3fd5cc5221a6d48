// The change-height, add-water and delete-objects brushes.
#include "editor/ModelBrushes.h"

#include <algorithm>
#include <cstring>

#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "editor/EditHost.h"
#include "editor/EditWater.h"
#include "editor/StrokeArea.h"

namespace EDIT {

namespace {

constexpr s32 kLattice = TAZ::Terrain::kLattice;
constexpr s32 kMarkCell = 100;     // the delete brush's cell size

}  // namespace

KOB::RCPtr<IEditBrush> CreateChangeHeightBrush() { return new ChangeHeightBrush; }
KOB::RCPtr<IEditBrush> CreateAddWaterBrush() { return new AddWaterBrush; }
KOB::RCPtr<IEditBrush> CreateDeleteObjectsBrush() { return new DeleteObjectsBrush; }

// ---- ChangeHeightBrush ----

void ChangeHeightBrush::Attach(TAZ::Terrain* terrain) {
  // Releases the old grids before new ones are sized for this terrain; the constructor's null
  // terrain leaves the brush without any.
  Detach();
  m_Terrain = terrain;
  m_HeightChange = m_Inner = m_Outer = 0;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  if (!terrain) return;
  const std::size_t nn = SampleCount(terrain);
  m_HeightSnapshot = CopyOf(terrain->GetHeights(), nn);
  m_WaterSnapshot = CopyOf(terrain->GetWater(), nn);
  m_Weights.reset(new float[nn]());
}

void ChangeHeightBrush::Detach() {
  m_HeightSnapshot.reset();
  m_WaterSnapshot.reset();
  m_Weights.reset();
  m_Terrain = nullptr;
}

void ChangeHeightBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  const std::size_t nn = SampleCount(m_Terrain);
  // Update computes from this copy through the whole stroke, and the undo operation later takes it
  // as the state before.
  std::memcpy(m_HeightSnapshot.get(), m_Terrain->GetHeights(), nn * sizeof(u16));
  std::memcpy(m_WaterSnapshot.get(), m_Terrain->GetWater(), nn * sizeof(u16));
  std::fill_n(m_Weights.get(), nn, 0.0f);
  m_Newer = m_Older = p;
  const BrushParams params = GetEditBrushParams();
  m_Outer = params.size;
  m_Inner = params.size / 2;
  m_HeightChange = params.heightChange;
  // Set before the first Stroke below, because the weight rule has no parameter for the strength.
  SetChangeHeightStrength(params.strength);
  // Without a point the stroke box stays empty until a step has one; the snapshot is taken all
  // the same, so the operation restores the state at the press.
  m_StrokeBox = IsNoPoint(p) ? TAZ::Terrain::EmptyBox() : Around(p, m_Outer);
  m_HasBox = !IsNoPoint(p);
  // The press itself counts as a step of zero length, so a single click already changes the
  // ground.
  Stroke(p);
}

void ChangeHeightBrush::Stroke(const KOB::Point& p) {
  if (!m_Terrain || IsNoPoint(p) || IsNoPoint(m_Older)) return;
  AccumulateStroke(m_Weights.get(), m_Terrain->GetSamples(), kLattice, m_Older, p, m_Inner,
                   m_Outer, AddStrengthWeight);
  // Update walks the stroke box and does nothing until m_HasBox is set, so the box grows before
  // either branch below.
  Cover(m_StrokeBox, m_HasBox, Around(p, m_Outer));
  // Raising changes the heights alone and leaves the water levels as they are. A change of 0 takes
  // the other branch, together with the negative ones.
  if (m_HeightChange > 0) {
    Update();
  } else {
    // Lowering can open a basin: the water around is drained and poured in again.
    KOB::Box capsule{{std::min(m_Older.x, p.x) - m_Outer, std::min(m_Older.y, p.y) - m_Outer},
                     {std::max(m_Older.x, p.x) + m_Outer, std::max(m_Older.y, p.y) + m_Outer}};
    // Update is not called here directly: the brush hands itself over so that the heights change
    // between draining and pouring.
    RelevelWater(m_Terrain, this, capsule);
    Cover(m_StrokeBox, capsule);
  }
  // Uses m_Older as the start of this segment, so it has to come before the points advance.
  HeightsChanged(m_Terrain, DirtyBox(m_Older, p, m_Outer));
  m_Older = m_Newer;
  m_Newer = p;
}

void ChangeHeightBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  Stroke(p);
  op = MakeHeightEditOp(m_HeightSnapshot.get(), m_WaterSnapshot.get(), m_Terrain->GetHeights(),
                        m_Terrain->GetWater(), m_StrokeBox, m_Terrain->GetWorldSize());
}

void ChangeHeightBrush::Update() {
  if (!m_Terrain || !m_HasBox) return;
  const s32 n = m_Terrain->GetSamples();
  const SampleRect rect(m_StrokeBox, n);
  u16* heights = m_Terrain->GetHeights();
  const float change = float(m_HeightChange);
  for (s32 r = rect.r0; r <= rect.r1; ++r)
    for (s32 c = rect.c0; c <= rect.c1; ++c) {
      const std::size_t i = std::size_t(c) + std::size_t(r) * std::size_t(n);
      // Starts from the snapshot, so a further run with the same weights gives the same height. A
      // change of -300 at weight 0.5 takes 1000 to 850; results outside the height range are
      // clamped by BrushHeight.
      heights[i] = BrushHeight(m_Weights[i] * change + float(m_HeightSnapshot[i]));
    }
}

// ---- AddWaterBrush ----

void AddWaterBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Terrain = terrain;
  m_StepBox = m_StrokeBox = TAZ::Terrain::EmptyBox();
  if (terrain) m_WaterSnapshot = CopyOf(terrain->GetWater(), SampleCount(terrain));
}

void AddWaterBrush::Detach() {
  m_WaterSnapshot.reset();
  m_Terrain = nullptr;
}

void AddWaterBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  std::memcpy(m_WaterSnapshot.get(), m_Terrain->GetWater(),
              SampleCount(m_Terrain) * sizeof(u16));
  m_StepBox = m_StrokeBox = TAZ::Terrain::EmptyBox();
  Stroke(p);
}

void AddWaterBrush::Stroke(const KOB::Point& p) {
  if (!m_Terrain || IsNoPoint(p)) return;
  KOB::Box cleared, flooded;
  // The old body goes first, so that a click lower in a basin can bring its level down and not
  // only up.
  ClearWaterBody(m_Terrain, p, cleared);
  // The water rises to the ground height at the point: a click on a slope at height 700 fills the
  // basin to 700.
  const u16 level = m_Terrain->InterpolateHeight(p, m_Terrain->GetHeights());
  const s32 n = m_Terrain->GetSamples();
  FloodWater(m_Terrain, p, n * n, level, flooded);
  m_StepBox = cleared;
  // The old body may have reached further than the new one, so both areas have to be reported as
  // changed.
  m_StepBox.Union(flooded);
  // The operation covers every step: a drag over two basins undoes both.
  m_StrokeBox.Union(m_StepBox);
  HeightsChanged(m_Terrain, m_StepBox);
}

void AddWaterBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  Stroke(p);
  // Passes the current heights on both sides, as this brush alters water only.
  op = MakeHeightEditOp(m_Terrain->GetHeights(), m_WaterSnapshot.get(), m_Terrain->GetHeights(),
                        m_Terrain->GetWater(), m_StrokeBox, m_Terrain->GetWorldSize());
}

// ---- DeleteObjectsBrush ----

DeleteObjectsBrush::DeleteObjectsBrush() : m_Collected(new TAZ::ObjList) {
  // The list is counted by hand: this reference is the brush's own and is given back in the
  // destructor.
  m_Collected->AddRef();
  Attach(nullptr);
}

DeleteObjectsBrush::~DeleteObjectsBrush() {
  Detach();
  TAZ::ObjList::Release(m_Collected);
}

void DeleteObjectsBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Radius = 0;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  if (!terrain) return;
  // The terrain itself is not kept. A world size of 5000 gives 50 cells a side and 2500 marks, and
  // whether m_Marks exists tells the other methods if the brush is attached.
  m_Cells = terrain->GetWorldSize() / kMarkCell;
  m_Marks.reset(new float[std::size_t(m_Cells) * std::size_t(m_Cells)]());
}

void DeleteObjectsBrush::Detach() {
  m_Marks.reset();
  m_Cells = 0;
}

void DeleteObjectsBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Marks) return;
  std::fill_n(m_Marks.get(), std::size_t(m_Cells) * std::size_t(m_Cells), 0.0f);
  m_Newer = m_Older = p;
  const BrushParams params = GetEditBrushParams();
  m_Radius = params.size;
  // Parsed once per stroke, so a class list edited during the drag takes effect with the next
  // press.
  m_Filter = TAZ::ParseClassList(params.classList.c_str());
  m_StrokeBox = IsNoPoint(p) ? TAZ::Terrain::EmptyBox() : Around(p, m_Radius);
  m_HasBox = !IsNoPoint(p);
  Stroke(p);
}

void DeleteObjectsBrush::Stroke(const KOB::Point& p) {
  if (!m_Marks || IsNoPoint(p) || IsNoPoint(m_Older)) return;
  // The inner and outer radius are the same, which leaves no band of falloff between them; Visit
  // accepts only cells marked with exactly 1.
  AccumulateStroke(m_Marks.get(), m_Cells, kMarkCell, m_Older, p, m_Radius, m_Radius,
                   MarkFullWeight);
  Cover(m_StrokeBox, m_HasBox, Around(p, m_Radius));
  Update();
  m_Older = m_Newer;
  m_Newer = p;
}

void DeleteObjectsBrush::Update() {
  TAZ::Realm* realm = GetEditRealm();
  TAZ::IMap* map = realm ? realm->GetMap() : nullptr;
  // The box is a coarse first choice that spans the whole stroke so far; Visit then checks the
  // marks, so objects in its unpainted corners are left out.
  if (map && m_HasBox)
    map->EnumerateBox(m_StrokeBox.min.x, m_StrokeBox.min.y, KOB::kNoHeight, m_StrokeBox.max.x,
                      m_StrokeBox.max.y, KOB::kNoHeight, this);
  // Collected objects lose their drawn flag at once but live on until the stroke ends, when they
  // are destroyed together.
  m_Collected->ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(kMapDrawn); });
}

int DeleteObjectsBrush::Visit(TAZ::IMapObject* object) {
  TAZ::GameObject* o = object->AsGameObject();
  if (!o || !m_Marks) return kGoOn;
  const TAZ::IClass* cls = o->GetClass();
  if (!cls || !cls->IsKindOfAny(m_Filter)) return kGoOn;
  const KOB::Point pos = o->GetPos();
  // Column and row are tested apart, so a position past the right edge does not wrap onto the
  // next row's first cell.
  const s32 c = pos.x / kMarkCell, r = pos.y / kMarkCell;
  // The signs are tested on the position, because division rounds toward zero: x = -50 would give
  // column 0 and pass as inside.
  if (pos.x < 0 || pos.y < 0 || c >= m_Cells || r >= m_Cells) return kGoOn;
  // With 60 cells a side, the position (250, 1030) falls in column 2 and row 10, which is index
  // 602.
  if (m_Marks[std::size_t(r) * std::size_t(m_Cells) + std::size_t(c)] != 1.0f) return kGoOn;
  const s32 h = o->GetHandle();
  // Each step enumerates the whole box again and meets the same objects; the set lets a handle
  // into the list once only.
  if (m_CollectedHandles.insert(h).second) m_Collected->Handles().push_back(TAZ::Handle{h});
  return kGoOn;
}

void DeleteObjectsBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Marks) return;
  Stroke(p);
  // Made while the objects still exist, since the next line destroys what the operation has to
  // bring back.
  op = MakeDeleteObjectsEditOp(m_Collected);
  m_Collected->ForEachLive([](TAZ::GameObject* o) { TAZ::DestroyObject(o); });
  m_Collected->Handles().clear();
  // List and set are emptied together: a handle left in the set would keep an object with that
  // handle from being collected in a later stroke.
  m_CollectedHandles.clear();
}

}  // namespace EDIT
