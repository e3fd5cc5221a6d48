// The footprint overlay of the construction tool: while the renderer's "ShowBlockPass" switch is
// on, game objects are shown as the polygons of their footprints instead of their meshes.
#include <cstdint>

#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjImm.h"
#include "XJ/xjRenderHook.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/Constructor.h"

namespace ZUN {

using KOB::Atom;
using TAZ::GameObject;

namespace {

// Draws footprints as coloured outlines from a hook the renderer calls with each render object.
// The hook finds the game object behind it, asks FootprintOverlay for polygons in world units, and
// sends their edges out scaled by 1/100. The tool pointer is borrowed and is read to recognise the
// preview and the objects in its way, so it must be reset through InstallFootprintOverlay before
// the tool goes.
const ConstructionCursor* g_HookTool = nullptr;

s32 Const(const char* name) {
  s32 v = 0;
  TAZ::LookupConstInt(Atom(name), v);
  return v;
}

bool KindOf(const TAZ::IClass* cls, const char* name) {
  return cls && cls->IsKindOfName(Atom(name));
}

// A pileArgb of 0 means piles get the same colour as the rest.
void Add(std::vector<OverlayPolygon>& out, const PolygonSet& set, u32 argb, u32 pileArgb = 0) {
  for (const FootprintPolygon& p : set)
    out.push_back({pileArgb && p.type == FootprintPolygon::kConstructionPile ? pileArgb : argb,
                   p.points});
}

void RenderFootprintHook(XJ::IRenderObj* ro, std::uint32_t flags) {
  auto* g = dynamic_cast<XJ::GameRenderObj*>(ro);
  GameObject* o = g ? g->GetGameObject() : nullptr;
  if (!o) return;
  const std::vector<OverlayPolygon> polygons = FootprintOverlay(g_HookTool, o, flags);
  if (polygons.empty()) return;
  const KOB::Point at = o->GetVisualPos();
  // Lifted by 0.1 above the object's height: 250 gives 2.6, and an object without a height is
  // drawn at 0.1.
  const float z = (at.z == KOB::kNoHeight ? 0.0f : float(at.z) / 100.0f) + 0.1f;
  for (const OverlayPolygon& p : polygons) {
    const std::size_t n = p.points.size();
    if (n == 0) continue;
    XJ::Imm::Begin(XJ::Imm::TRIANGLELIST, XJ::Imm::L_COLOR);
    XJ::Imm::Color(p.argb);
    for (std::size_t i = 0; i < n; ++i) {
      // Wraps round to close the outline: with 4 points, the first is joined to point 3.
      const KOB::Point& prev = p.points[(i + n - 1) % n];
      const KOB::Point& cur = p.points[i];
      XJ::Imm::Vertex(float(prev.x) / 100.0f, float(prev.y) / 100.0f, z);
      XJ::Imm::Vertex(float(cur.x) / 100.0f, float(cur.y) / 100.0f, z);
      // The second corner is given twice, so each edge is a triangle without area.
      XJ::Imm::Vertex(float(cur.x) / 100.0f, float(cur.y) / 100.0f, z);
    }
    XJ::Imm::End();
  }
}

}  // namespace

void InstallFootprintOverlay(const ConstructionCursor* tool) {
  g_HookTool = tool;
  XJ::SetRenderObjHook(tool ? RenderFootprintHook : nullptr);
}

std::vector<OverlayPolygon> FootprintOverlay(const ConstructionCursor* tool, GameObject* o,
                                             u32 flags) {
  std::vector<OverlayPolygon> out;
  if (!o || !o->GetEntity()) return out;
  const s32 forbid = Const("ucForbid"), remove = Const("ucRemove");
  // Const gives 0 for a missing constant, so this also ends the work when both are missing.
  if (forbid == remove) return out;
  // Attached parts follow the object they hang on: its class decides whether anything is drawn,
  // while the footprint below is still that of `o`.
  GameObject* top = o;
  while (top->GetParent()) top = top->GetParent();
  // A preview or ghost answers for the class it shows.
  const TAZ::IClass* topClass = top->GetClass();
  if (KindOf(topClass, "Shapeshifter"))
    if (const char* shown = top->GetClassInstance().GetMemberString(
            Atom("current_class")))
      if (const TAZ::IClass* c = TAZ::FindClass(Atom(shown))) topClass = c;
  const s32 uc = topClass ? topClass->GetStaticInt(Atom("under_construction")) : 0;
  if (uc <= 0 || (uc != forbid && uc != remove)) return out;

  PlacementRequest r = PlacementRequest::FromObject(o);
  // Only the preview itself matches, not its attached helpers. Its own class is "Shapeshifter", so
  // the class comes from the tool's placement.
  const bool preview = tool && tool->preview.value != 0 && o->GetHandle() == tool->preview.value;
  if (preview) {
    r.className = tool->placement.className;
  } else if (tool && (flags & 2)) {
    // A ghost standing for scaffolding is recognised by its entity: the first conflict whose
    // "building_class" has the same entity lends its class to the request.
    for (const TAZ::Handle& h : tool->placement.conflicts.Handles()) {
      GameObject* v = GameObject::FromHandle(h.value);
      if (!v || !(KindOf(v->GetClass(), "Scaffolding") || KindOf(v->GetClass(), "ScaffoldingObject")))
        continue;
      const char* b = v->GetClassInstance().GetMemberString(Atom("building_class"));
      const TAZ::IClass* bc = b && *b ? TAZ::FindClass(Atom(b)) : nullptr;
      if (bc && TAZ::GetClassEntity(bc) == o->GetEntity()) {
        r.className = bc->GetNameId();
        break;
      }
    }
  }
  const bool red = (flags & 2) != 0;
  const u32 border = red ? 0xFFFF0000 : 0xFF0F0FFF, body = red ? 0xFFFF0000 : 0xFF000FFF,
            piles = red ? 0xFFFF0000 : 0xFF0FAFAF, access = red ? 0xFFFF0000 : 0x0FFFAF40;
  // Only the preview gets the border and the levelling outlines, so a Constructor with its plan is
  // built for it alone; for others the plain footprint is enough.
  if (preview) {
    Constructor c(r, 1, false);
    const Footprint& f = c.GetFootprint();
    Add(out, f.border, border);
    Add(out, f.body, body, piles);
    Add(out, f.access, access);
    LevelingPlan& plan = c.Plan();
    Add(out, plan.Contour(), red ? 0xFFFF0000 : 0xFFF0FFFF);
    Add(out, plan.CellOutline(), red ? 0xFFFF0000 : 0x0FFFFF40);
    Add(out, plan.GroundOutline(), red ? 0xFFFF0000 : 0xFF8000FF);
  } else {
    const Footprint f(r, false);
    Add(out, f.body, body, piles);
    Add(out, f.access, access);
  }
  return out;
}

}  // namespace ZUN
