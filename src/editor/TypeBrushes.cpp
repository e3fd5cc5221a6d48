// The terrain-type and road-type brushes and their script natives.
#include "editor/TypeBrushes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scNative.h"
#include "editor/EditHost.h"
#include "editor/Editor.h"
#include "editor/StrokeArea.h"

namespace EDIT {

namespace {

using KOB::s64;

constexpr s32 kTypeCell = TAZ::Terrain::kTypeCell;
constexpr s32 kRoadCell = TAZ::Terrain::kPassCell;
constexpr int kVkShift = 0x10, kVkLeftShift = 0xA0, kVkRightShift = 0xA1;
// Radii beyond any map (the largest is 409,600 units wide) paint nothing more; the bound keeps
// p +- radius inside 32 bits.
constexpr s32 kMaxRadius = 1 << 24;
// A type cell's ground, as the terrain-type brush found it during the stroke.
constexpr u8 kSlopeUnknown = 0, kSlopeFlat = 1, kSlopeSteep = 2;

bool Held(int vk) { return KOB::Terminal::GetKeyState(vk) != 0; }

s32 BrushRadius(s32 size) { return std::min(size, kMaxRadius); }

KOB::Box Spanning(const KOB::Point& a, const KOB::Point& b, s32 r) {
  KOB::Box box = Around(a, r);
  Cover(box, Around(b, r));
  return box;
}

// The realm whose surfaces lie on this terrain; null when the terrain is not the edited realm's.
TAZ::Realm* RealmOf(TAZ::Terrain* terrain) {
  TAZ::Realm* realm = GetEditRealm();
  return realm && realm->GetTerrain() == terrain ? realm : nullptr;
}

// "VerticalTextureZThreshold" as a decimal number: leading blanks skipped, trailing characters
// ignored, 0 when the constant is missing or holds no number.
float ReadSlopeThreshold() {
  const KOB::Atom name("VerticalTextureZThreshold");
  std::string text;
  if (TAZ::LookupConstStr(name, text)) return std::strtof(text.c_str(), nullptr);
  // A whole number in the constant file is an int constant.
  s32 whole = 0;
  if (TAZ::LookupConstInt(name, whole)) return float(whole);
  return 0.0f;
}

// The vector scaled in place to length m: each component times m, divided (truncating) by the
// vector's length (with z when it has one); a vector of length 0 gets y := m.
void SetLen(KOB::Point& d, s64 m) {
  const s64 len = d.Len();
  if (len == 0) {
    d.y = s32(m);
    return;
  }
  d.x = s32(s64(d.x) * m / len);
  d.y = s32(s64(d.y) * m / len);
  if (d.z != KOB::kNoHeight) d.z = s32(s64(d.z) * m / len);
}

}  // namespace

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush() { return new TerrainTypeBrush; }
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush() { return new RoadTypeBrush; }

// ---- TerrainTypeBrush ----

TerrainTypeBrush::TerrainTypeBrush() : m_Threshold(ReadSlopeThreshold()) { Attach(nullptr); }

void TerrainTypeBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Terrain = terrain;
  m_Flat = m_Steep = 0;
  m_Radius = 0;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  m_HasBox = false;
  m_LastType = TAZ::TerrainTextures::GetTerrainCount() - 1;
  if (!terrain) return;
  const std::size_t cells = terrain->TypeBytes();
  m_Snapshot = CopyOf(terrain->GetTypes(), cells);
  m_BaseSnapshot = CopyOf(terrain->GetBaseTypes(), cells);
  m_Weights.reset(new float[cells]());
  m_Slopes.reset(new u8[cells]());
}

void TerrainTypeBrush::Detach() {
  m_Snapshot.reset();
  m_BaseSnapshot.reset();
  m_Weights.reset();
  m_Slopes.reset();
  m_Terrain = nullptr;
}

void TerrainTypeBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  const std::size_t cells = m_Terrain->TypeBytes();
  std::memcpy(m_Snapshot.get(), m_Terrain->GetTypes(), cells);
  std::memcpy(m_BaseSnapshot.get(), m_Terrain->GetBaseTypes(), cells);
  std::fill_n(m_Weights.get(), cells, 0.0f);
  std::fill_n(m_Slopes.get(), cells, kSlopeUnknown);
  m_Newer = m_Older = p;
  const BrushParams params = GetEditBrushParams();
  m_Radius = BrushRadius(params.size);
  m_Flat = params.flatType;
  m_Steep = params.steepType;
  m_HasBox = !IsNoPoint(p);
  m_StrokeBox = m_HasBox ? Around(p, m_Radius) : TAZ::Terrain::EmptyBox();
  Stroke(p);
}

void TerrainTypeBrush::Stroke(const KOB::Point& p) {
  if (!m_Terrain || IsNoPoint(p) || IsNoPoint(m_Older)) return;
  AccumulateStroke(m_Weights.get(), m_Terrain->GetTypeSize(), kTypeCell, m_Older, p, m_Radius,
                   m_Radius, MarkFullWeight);
  Cover(m_StrokeBox, m_HasBox, Around(p, m_Radius));
  Update();
  const KOB::Box changed = Spanning(m_Older, p, m_Radius);
  if (TAZ::Realm* realm = RealmOf(m_Terrain)) realm->ReapplySurfaces(changed, -1);
  m_Terrain->InvalidateTypes(changed);
  m_Older = m_Newer;
  m_Newer = p;
}

void TerrainTypeBrush::Update() {
  if (!m_Terrain || !m_HasBox) return;
  const s32 t = m_Terrain->GetTypeSize();
  auto clip = [t](s32 v) { return std::clamp(v, 0, t - 1); };
  const s32 c0 = clip(m_StrokeBox.min.x / kTypeCell), c1 = clip(m_StrokeBox.max.x / kTypeCell);
  const s32 r0 = clip(m_StrokeBox.min.y / kTypeCell), r1 = clip(m_StrokeBox.max.y / kTypeCell);
  u8* shown = m_Terrain->GetTypes();
  u8* base = m_Terrain->GetBaseTypes();
  const u8 flat = u8(m_Flat), steep = u8(m_Steep);
  for (s32 r = r0; r <= r1; ++r)
    for (s32 c = c0; c <= c1; ++c) {
      const std::size_t i = std::size_t(r) * std::size_t(t) + std::size_t(c);
      if (m_Weights[i] < 1.0f) continue;
      // The brush leaves the heights alone: a cell's slope is found once a stroke.
      if (m_Slopes[i] == kSlopeUnknown) {
        const TAZ::Vec3 n = m_Terrain->GetGroundNormal({c * kTypeCell, r * kTypeCell});
        m_Slopes[i] = std::fabs(n.z) > m_Threshold ? kSlopeFlat : kSlopeSteep;
      }
      const u8 type = m_Slopes[i] == kSlopeFlat ? flat : steep;
      shown[i] = type;
      base[i] = type;
    }
}

void TerrainTypeBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  Stroke(p);
  // Update paints up to the cell holding x1 (and y1) inclusive, while the operation leaves out a
  // cell that starts exactly at x1: one unit more keeps every painted cell undoable.
  KOB::Box box = m_StrokeBox;
  if (m_HasBox) ++box.max.x, ++box.max.y;
  op = MakeTypeEditOp(m_Snapshot.get(), m_Terrain->GetTypes(), m_BaseSnapshot.get(),
                      m_Terrain->GetBaseTypes(), box, m_Terrain->GetWorldSize());
}

void TerrainTypeBrush::TakeStateTypes() {
  if (!GetEditHost()) return;
  const BrushParams params = GetEditBrushParams();
  m_Flat = params.flatType;
  m_Steep = params.steepType;
}

void TerrainTypeBrush::Cycle(s32 step) { StepType(Held(kVkShift), step > 0); }

void TerrainTypeBrush::StepType(bool steep, bool next) {
  TakeStateTypes();
  s32& type = steep ? m_Steep : m_Flat;
  // In 64 bits: the index may come from a script at either end of the int range.
  s64 stepped = s64(type) + (next ? 1 : -1);
  if (next) {
    // Past the last index wraps to 0; the steep type also goes to 0 from below 0.
    if (stepped > m_LastType || (steep && stepped < 0)) stepped = 0;
  } else if (stepped < 0) {
    stepped = m_LastType;
  }
  type = s32(stepped);
  if (Editor* editor = Editor::Get()) editor->SetTerrainType(type, steep);
}

void TerrainTypeBrush::MirrorFlatToSteep() {
  TakeStateTypes();
  m_Steep = m_Flat;
  if (Editor* editor = Editor::Get()) editor->SetTerrainType(m_Flat, true);
}

// ---- RoadTypeBrush ----

void RoadTypeBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_LastEnd = KOB::Point(kNoPoint, 0);
  m_Terrain = terrain;
  m_Radius = 0;
  m_RoadType = 0;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  m_HasBox = false;
  m_LastRoad = std::min(TAZ::TerrainTextures::GetRoadCount() - 1, kMaxRoadIndex);
  if (!terrain) return;
  m_Snapshot = CopyOf(terrain->GetPassGrid(), terrain->PassBytes());
  const s32 m = terrain->GetPassSize();
  m_Weights.reset(new float[std::size_t(m) * std::size_t(m)]());
}

void RoadTypeBrush::Detach() {
  m_Snapshot.reset();
  m_Weights.reset();
  m_Terrain = nullptr;
}

bool RoadTypeBrush::OnMap(const KOB::Point& p) const {
  if (!m_Terrain || IsNoPoint(p)) return false;
  const s32 w = m_Terrain->GetWorldSize();
  return p.x >= 0 && p.y >= 0 && p.x <= w && p.y <= w;
}

void RoadTypeBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Terrain) return;
  m_LineMode = !IsNoPoint(m_LastEnd) && (Held(kVkLeftShift) || Held(kVkRightShift));
  const s32 m = m_Terrain->GetPassSize();
  std::memcpy(m_Snapshot.get(), m_Terrain->GetPassGrid(), m_Terrain->PassBytes());
  std::fill_n(m_Weights.get(), std::size_t(m) * std::size_t(m), 0.0f);
  m_StrokePoint = p;
  const BrushParams params = GetEditBrushParams();
  m_Radius = BrushRadius(params.size);
  m_RoadType = params.roadType;
  // A cell keeps two bits of road class: a record past index 3 cannot be stored, and would
  // otherwise paint the record its low bits name.
  m_Refused = m_RoadType > kMaxRoadIndex || m_RoadType < -1;
  m_HasBox = !IsNoPoint(p);
  m_StrokeBox = m_HasBox ? Around(p, m_Radius) : TAZ::Terrain::EmptyBox();
  Stroke(p);
}

void RoadTypeBrush::Stroke(const KOB::Point& q) {
  if (!m_Terrain || m_Refused || IsNoPoint(q) || IsNoPoint(m_StrokePoint)) return;
  AccumulateStroke(m_Weights.get(), m_Terrain->GetPassSize(), kRoadCell, m_StrokePoint, q, m_Radius,
                   m_Radius, MarkFullWeight);
  Cover(m_StrokeBox, m_HasBox, Around(q, m_Radius));
  if (m_Deferred) return;
  Update();
  RoadsChanged(Spanning(m_StrokePoint, q, m_Radius));
}

void RoadTypeBrush::RoadsChanged(const KOB::Box& box) {
  m_Terrain->InvalidateRoads(box);
  m_Terrain->InvalidatePassability(box);
  if (TAZ::Realm* realm = RealmOf(m_Terrain)) realm->ReapplySurfaces(box, -1);
}

void RoadTypeBrush::ContinueStroke(const KOB::Point& p) {
  if (!m_Terrain || m_LineMode) return;
  Stroke(p);
  m_StrokePoint = p;
}

void RoadTypeBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  if (!m_Terrain) return;
  if (m_LineMode) {
    // A line needs both ends on the map: from a point off it the walk would run about 2^31
    // units. It walks from the previous end toward the release point, at least a unit a step,
    // each step painting from the press point; every step paints the cells its segment covers,
    // and as a cell's paint depends only on its weight the grid is painted once, at the end.
    // A negative radius covers no cell: nothing to walk for.
    if (OnMap(p) && OnMap(m_LastEnd) && !m_Refused && !IsNoPoint(m_StrokePoint) && m_Radius >= 0) {
      KOB::Point d = p - m_LastEnd;
      const s64 length = KOB::Point(d.x, d.y).Len();
      const s64 step = std::max(1, m_Radius / 2);
      KOB::Box walked = Around(m_StrokePoint, m_Radius);
      m_Deferred = true;
      for (s64 len = step; len <= length; len += step) {
        SetLen(d, len);
        const KOB::Point q = m_LastEnd + d;
        Stroke(q);
        Cover(walked, Around(q, m_Radius));
      }
      m_Deferred = false;
      Update();
      RoadsChanged(walked);
    }
  } else {
    Stroke(p);
  }
  if (!m_Refused)
    op = MakeRoadEditOp(m_Snapshot.get(), m_Terrain->GetPassGrid(), m_StrokeBox,
                        m_Terrain->GetWorldSize());
  // An end off the map is not kept: a Shift line never starts there.
  m_LastEnd = OnMap(p) ? p : KOB::Point(kNoPoint, 0);
}

void RoadTypeBrush::Update() {
  if (!m_Terrain || !m_HasBox || m_Refused) return;
  const s32 m = m_Terrain->GetPassSize();
  KOB::Box& box = m_StrokeBox;
  s32 c0 = box.min.x / kRoadCell, r0 = box.min.y / kRoadCell;
  s32 c1 = box.max.x / kRoadCell, r1 = box.max.y / kRoadCell;
  bool widened = false;
  // The far edge takes the cell it lies in unless it lies on that cell's start: the coordinate
  // decides, as for the operation's rectangle.
  if (box.max.x % kRoadCell != 0) ++c1, widened = true;
  if (box.max.y % kRoadCell != 0) ++r1, widened = true;
  // Whole bytes: from an even cell to an odd one.
  if (c0 & 1) --c0, widened = true;
  if (!(c1 & 1)) ++c1, widened = true;
  auto clip = [m](s32 v) { return std::clamp(v, 0, m - 1); };
  c0 = clip(c0), c1 = clip(c1), r0 = clip(r0), r1 = clip(r1);
  if (widened) {
    box.min.x = c0 * kRoadCell, box.min.y = r0 * kRoadCell;
    box.max.x = c1 * kRoadCell, box.max.y = r1 * kRoadCell;
  }
  u8* grid = m_Terrain->GetPassGrid();
  const std::size_t rowBytes = std::size_t(m) / 2;
  const bool clear = m_RoadType < 0;
  const u8 road = u8(TAZ::PASS_ROAD | (m_RoadType & TAZ::PASS_CLASS));
  for (s32 r = r0; r < r1; ++r) {
    const float* w = m_Weights.get() + std::size_t(r) * std::size_t(m);
    u8* row = grid + std::size_t(r) * rowBytes;
    for (s32 c = c0; c < c1; c += 2) {
      u8& byte = row[std::size_t(c) / 2];
      // Each covered cell on its own: clearing one leaves the other cell of its byte as it was.
      for (int half = 0; half < 2; ++half) {
        if (w[c + half] < 1.0f) continue;
        const int shift = half * 4;
        const u8 nibble = u8((byte >> shift) & 15);
        // The blocked bit stays either way: the re-application rebuilds it only over the step's
        // box, while every covered cell of the stroke box is cleared again at each step.
        const u8 painted = u8((nibble & TAZ::PASS_BLOCKED) | (clear ? 0 : road));
        byte = u8((byte & ~(15 << shift)) | (painted << shift));
      }
    }
  }
}

void RoadTypeBrush::Cycle(s32 step) { StepType(step > 0); }

void RoadTypeBrush::StepType(bool next) {
  if (GetEditHost()) m_RoadType = GetEditBrushParams().roadType;
  const s64 type = m_RoadType;
  if (next)
    m_RoadType = type + 1 > m_LastRoad ? -1 : s32(type + 1);
  else
    // From clearing to the last record; from a type past the last record to the last record.
    m_RoadType = type < 0 || type > m_LastRoad ? m_LastRoad : s32(type - 1);
  if (Editor* editor = Editor::Get()) editor->SetRoadType(m_RoadType);
}

// ---- natives ----

namespace {

using TAZSC::CInterpreter;

// The editor's current brush when it is the one of the table row and of the class.
template <class B>
B* CurrentBrush(Editor& editor, BrushIndex index) {
  KOB::RCPtr<IEditBrush> current = editor.GetCurrentBrush();
  if (!current || current.Get() != editor.GetBrush(index)) return nullptr;
  return dynamic_cast<B*>(current.Get());
}

// The editor-state object argument; reports the native by name when it is not a live object.
TAZ::GameObject* EditorArg(CInterpreter& in, const char* native) {
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(TAZSC::Args::PopHandle(in));
  if (!object) TAZSC::ReportScriptError(in, "Invalid object in function object::%s", native);
  return object;
}

template <bool kNext>
s32 StepRoadType(CInterpreter& in) {
  TAZ::GameObject* object = EditorArg(in, kNext ? "SetNextRoadType" : "SetPrevRoadType");
  Editor* editor = Editor::Get();
  if (!object || !editor) return TAZSC::kNativeDone;
  if (RoadTypeBrush* brush = CurrentBrush<RoadTypeBrush>(*editor, kRoadType))
    brush->StepType(kNext);
  editor->WriteStateToObject(object);
  return TAZSC::kNativeDone;
}

template <bool kNext>
s32 StepTerrainType(CInterpreter& in) {
  const bool vertical = in.PopBool();
  TAZ::GameObject* object = EditorArg(in, kNext ? "SetNextTerrainType" : "SetPrevTerrainType");
  Editor* editor = Editor::Get();
  if (!object || !editor) return TAZSC::kNativeDone;
  if (TerrainTypeBrush* brush = CurrentBrush<TerrainTypeBrush>(*editor, kTerrainType))
    brush->StepType(vertical, kNext);
  editor->WriteStateToObject(object);
  return TAZSC::kNativeDone;
}

s32 MirrorVertHorzTerrain(CInterpreter& in) {
  TAZ::GameObject* object = EditorArg(in, "MirrorVertHorzTerrain");
  Editor* editor = Editor::Get();
  if (!object || !editor) return TAZSC::kNativeDone;
  if (TerrainTypeBrush* brush = CurrentBrush<TerrainTypeBrush>(*editor, kTerrainType))
    brush->MirrorFlatToSteep();
  editor->WriteStateToObject(object);
  return TAZSC::kNativeDone;
}

struct Native {
  TAZSC::NativeHandler handler;
  const char* prototype;
};

void Register(const Native* natives, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (const char* error = TAZSC::RegisterNative(natives[i].handler, natives[i].prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Cannot register %s: %s", natives[i].prototype, error);
}

}  // namespace

void RegisterRoadTypeNatives() {
  static const Native kNatives[] = {
      {StepRoadType<false>, "void object::SetPrevRoadType(object editor)"},
      {StepRoadType<true>, "void object::SetNextRoadType(object editor)"},
  };
  Register(kNatives, std::size(kNatives));
}

void RegisterTerrainTypeNatives() {
  static const Native kNatives[] = {
      {StepTerrainType<false>, "void object::SetPrevTerrainType(object editor, bool vertical)"},
      {StepTerrainType<true>, "void object::SetNextTerrainType(object editor, bool vertical)"},
      {MirrorVertHorzTerrain, "void object::MirrorVertHorzTerrain(object editor)"},
  };
  Register(kNatives, std::size(kNatives));
}

}  // namespace EDIT
