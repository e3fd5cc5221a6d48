// Developer layouts: every entity state, every unit animation state, or tinted and turned copies
// of test entities, placed in rows and columns on a realm for inspection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geClass.h"
#include "TAZ/geCommand.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/GameShowcase.h"

namespace ZUN {

namespace {

using KOB::s32;
using KOB::u32;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Layouts fill the square from kStart to kEnd world units.
constexpr s32 kStart = 4000;
constexpr s32 kEnd = 98400;
constexpr s32 kRowGap = 500;
constexpr s32 kUnitColumn = 200;
constexpr s32 kUnitRow = 400;
constexpr u32 kWhite = 0xFFFFFF;

s32 Now() { return TAZ::GameObject::GetTime(); }

// -1 gives all bits set, whereas kWhite gives 0x00FFFFFF, so "no tint given" and "white" differ in
// the top byte.
u32 Colour(s32 c) { return c == -1 ? 0xFFFFFFFFu : u32(c); }

// The realm argument; reported under the native's name when it names no live realm.
TAZ::Realm* PopRealm(CInterpreter& in, const char* name) {
  // A script object takes two words on the stack, the first being its handle. Both must be popped
  // or later arguments would be read from the wrong place.
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(v[0]);
  if (!o) {
    TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
    return nullptr;
  }
  auto* realm = dynamic_cast<TAZ::Realm*>(o);
  if (!realm) TAZSC::ReportScriptError(in, "%s must be called with the realm", name);
  return realm;
}

// The list the running layout reports its objects to; null outside layouts and when unwanted.
std::vector<TAZ::GameObject*>* g_Placed = nullptr;

// The destructor clears the list on every way out of a layout, early returns included, so no
// pointer to the caller's vector is left behind. It sets null and not the earlier list, so one
// layout must not run inside another.
struct Reporting {
  explicit Reporting(std::vector<TAZ::GameObject*>* placed) { g_Placed = placed; }
  ~Reporting() { g_Placed = nullptr; }
};

// Layout arithmetic runs in 64 bits (entity sizes come from files); coordinates are clamped.
using s64 = KOB::s64;
s32 Coord(s64 v) { return s32(std::clamp<s64>(v, -2147483647 - 1, 2147483647)); }

bool IsClass(const char* name) { return name && TAZ::FindClass(KOB::Atom(name)); }

}  // namespace

TAZ::GameObject* CreateShowcaseObject(const char* className, TAZ::Realm* realm, s32 state,
                                      const ShowcasePlace& at) {
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, className));
  if (!o) return nullptr;
  // -1 leaves the object in the state it was created with.
  if (state != -1) o->SetState(state);
  const s32 now = Now();
  o->MoveTo({at.x, at.y, at.z}, now, 0);
  o->SetOrientation(at.orientation, now, 0);
  o->SetColor1(Colour(at.colour1));
  o->SetColor2(Colour(at.colour2));
  // The layouts and the spot markers all come through here, so the list holds markers too, in
  // order of creation. Objects that could not be created are never added.
  if (g_Placed) g_Placed->push_back(o);
  return o;
}

void PlaceSpotMarkers(TAZ::Realm* realm, TAZ::GameObject* object) {
  const TAZ::Entity* entity = object->GetEntity();
  if (!entity) return;
  s32 first = 0, end = 0;
  // The range excludes its end, and both bounds start at 0, so a state without spots yields no
  // markers.
  entity->GetStateSpotRange(object->GetState(), first, end);
  for (s32 n = first; n < end; ++n) {
    // Spot positions are read from the object and used unchanged, so it must already stand in its
    // place and state when this runs.
    const KOB::Point p = object->GetSpotPos(n);
    CreateShowcaseObject("Dog", realm, -1, {p.x, p.y, p.z, object->GetSpotAngle(n), -1, -1});
  }
}

// The size is twice the mean, over the entity's states, of the bounding sphere's distance from the
// origin plus its radius. A centre of (30, 40) with radius 50 counts 100 and a centred sphere of
// radius 200 counts 200, so the mean is 150 and the size 300. An entity without states gets 0.
s32 GetEntityLayoutSize(const TAZ::Entity* entity) {
  KOB::s64 sum = 0;
  s32 count = 0;
  for (s32 s = entity->GetNextState(-1); s != -1; s = entity->GetNextState(s)) {
    KOB::Point c{0, 0, 0};
    s32 radius = 0;
    entity->GetBSphere(s, c, radius);
    const float cx = float(c.x), cy = float(c.y);
    // An int point's distance from the origin stays below 2^32.
    sum += KOB::s64(std::sqrt(cx * cx + cy * cy)) + radius;
    ++count;
  }
  const KOB::s64 size = count ? 2 * (sum / count) : 0;
  return s32(std::clamp<KOB::s64>(size, -2147483647 - 1, 2147483647));
}

void PlaceAllEntities(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed) {
  Reporting reporting(placed);
  s64 x = kStart, y = kStart, rowHeight = 0;
  for (s32 i = 0; i < TAZ::GetEntityCount(); ++i) {
    const char* name = TAZ::GetEntityName(i);
    const TAZ::Entity* entity = name ? TAZ::FindEntity(name) : nullptr;
    if (!entity || !IsClass(name)) continue;
    // One size serves all states of the entity, so its cells are equally wide.
    const s64 s = GetEntityLayoutSize(entity);
    for (s32 b = entity->GetNextState(-1); b != -1; b = entity->GetNextState(b)) {
      if (!entity->HasState(b)) continue;
      // x and y are the corner of the cell; the object goes into its middle.
      CreateShowcaseObject(name, realm, b,
                           {Coord(x + s / 2), Coord(y + s / 2), KOB::kNoHeight, 0, -1, -1});
      rowHeight = std::max(rowHeight, s);
      // The gap is as wide as the cell but at most 500: a size of 300 moves on by 600, a size of
      // 2000 by 2500.
      x += s + std::min<s64>(500, s);
      // Starts a new row when another cell of this size would pass the right edge. The next row
      // begins below the tallest cell of this one. Once y passes the lower edge the whole layout
      // ends, leaving out the remaining entities.
      if (x + s > kEnd) {
        x = kStart;
        y += rowHeight + kRowGap;
        rowHeight = 0;
        if (y > kEnd) return;
      }
    }
  }
}

void PlaceAllUnits(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed) {
  Reporting reporting(placed);
  const TAZ::IClass* unit = TAZ::FindClass(KOB::Atom("Unit"));
  if (!unit) return;
  std::vector<std::string> classes;
  for (s32 i = 0; i < TAZ::GetClassCount(); ++i) {
    const KOB::Atom& name = TAZ::GetClassSlot(i);
    const TAZ::IClass* cls = name.GetText() ? TAZ::FindClass(name) : nullptr;
    // Only classes with an entity are kept, which is why the loops below use the entity without a
    // null check.
    if (cls && cls != unit && cls->IsDerivedFrom(unit) && TAZ::GetClassEntity(cls))
      classes.emplace_back(cls->GetName());
  }
  std::sort(classes.begin(), classes.end());
  // std::unique drops equal neighbours only, so the names have to be sorted first.
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());

  // The states of all classes together, in ascending order. Each state owns one column, so the
  // same animation lines up across the rows. States whose names begin with an underscore are left
  // out.
  std::set<s32> states;
  for (const std::string& name : classes) {
    const TAZ::Entity* entity = TAZ::GetClassEntity(TAZ::FindClass(KOB::Atom(name.c_str())));
    for (s32 s = entity->GetNextState(-1); s != -1; s = entity->GetNextState(s)) {
      const char* stateName = TAZ::GetStateName(s);
      if (stateName && stateName[0] != '_') states.insert(s);
    }
  }

  s32 y = kStart;
  for (const std::string& name : classes) {
    const TAZ::Entity* entity = TAZ::GetClassEntity(TAZ::FindClass(KOB::Atom(name.c_str())));
    s32 x = kStart;
    for (s32 s : states) {
      // Surplus columns are dropped, not wrapped: steps of 200 from 4000 to 98400 leave room for
      // 473 states.
      if (x > kEnd) break;
      if (entity->HasState(s))
        CreateShowcaseObject(name.c_str(), realm, s, {x, y, KOB::kNoHeight, 0, -1, -1});
      // Moves on even when the class lacks the state, leaving a gap that keeps the columns
      // aligned.
      x += kUnitColumn;
    }
    y += kUnitRow;
    if (y > kEnd) return;
  }
}

void PlaceTestEntities(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed) {
  Reporting reporting(placed);
  // Colour pairs of the five copies; copy 1 is tinted alike on both.
  static const s32 kColours[5][2] = {{s32(kWhite), s32(kWhite)},
                                     {0xFF, 0xFF},
                                     {0xFF00, 0x808080},
                                     {0xFF0000, 0xFF0000},
                                     {0x808080, 0xFF00}};
  s64 column = 6000;
  for (s32 i = 0; i < TAZ::GetEntityCount(); ++i) {
    const char* name = TAZ::GetEntityName(i);
    if (!name || std::strncmp(name, "Test", 4) != 0 || !IsClass(name)) continue;
    const TAZ::Entity* entity = TAZ::FindEntity(name);
    if (!entity) continue;
    s64 y = 10000, maxRadius = 0;
    // Starts at state 0 when the entity has it, otherwise at the first state after 0.
    const s32 first = entity->HasState(0) ? 0 : entity->GetNextState(0);
    for (s32 c = first; c != -1; c = entity->GetNextState(c)) {
      if (!entity->HasState(c)) continue;
      KOB::Point centre{0, 0, 0};
      s32 r = 0;
      entity->GetBSphere(c, centre, r);
      maxRadius = std::max<s64>(maxRadius, r);
      // maxRadius grows as states are met, so x may shift to the right within a column: radii of
      // 100 and then 300 place the copies at column + 100 and column + 300.
      const s32 x = Coord(column + maxRadius);
      for (s32 k = 0; k < 5; ++k) {
        TAZ::GameObject* copy = CreateShowcaseObject(
            name, realm, c,
            {x, Coord(y), KOB::kNoHeight, k * 360 / 5, kColours[k][0], kColours[k][1]});
        // The five copies face 0, 72, 144, 216 and 288. Each takes one diameter of its state, and
        // the space is used up even if the copy could not be created.
        y += 2 * s64(r);
        // Only the first copy, white and unturned, gets markers and may walk. The markers are
        // placed before the walk command is given.
        if (k != 0 || !copy) continue;
        PlaceSpotMarkers(realm, copy);
        if (entity->GetStepLength(c) > 0) copy->SetCommandNow(TAZ::Command("walk_circle", 1200));
      }
    }
    // "Test" + the name of the entity and class it tests.
    const std::string tested = std::strlen(name) > 4 ? name + 4 : "";
    // "TestDog" would lead to "Dog"; a bare "Test" leaves an empty name and skips the comparison
    // row.
    const TAZ::Entity* testedEntity = tested.empty() ? nullptr : TAZ::FindEntity(tested.c_str());
    if (testedEntity && IsClass(tested.c_str())) {
      y += 1500;
      for (s32 e = testedEntity->GetNextState(-1); e != -1; e = testedEntity->GetNextState(e)) {
        CreateShowcaseObject(tested.c_str(), realm, e,
                             {Coord(column + maxRadius), Coord(y), KOB::kNoHeight, 0, s32(kWhite),
                              s32(kWhite)});
        // Spacing follows the test entity's largest radius, not the size of the tested entity.
        y += 2 * maxRadius;
      }
    }
    // The next column starts one largest diameter further on. This layout has no stop at kEnd; far
    // columns are only held to the int range by Coord.
    column += 2 * maxRadius;
  }
}

namespace {

template <void (*Layout)(TAZ::Realm*, std::vector<TAZ::GameObject*>*)>
s32 LayoutNative(CInterpreter& in, const char* name) {
  // Scripts pass no list, so the objects are placed without being reported back.
  if (TAZ::Realm* realm = PopRealm(in, name)) Layout(realm, nullptr);
  return kNativeDone;
}

s32 PlaceAllEntitiesNative(CInterpreter& in) {
  return LayoutNative<PlaceAllEntities>(in, "object::PlaceAllEntities");
}
s32 PlaceAllUnitsNative(CInterpreter& in) {
  return LayoutNative<PlaceAllUnits>(in, "object::PlaceAllUnits");
}
s32 PlaceTestEntitiesNative(CInterpreter& in) {
  return LayoutNative<PlaceTestEntities>(in, "object::PlaceTestEntities");
}

void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

void RegisterShowcaseNatives() {
  TAZSC::Compiler* compiler = TAZSC::GetNativeRegistry().GetCompiler();
  // The prototypes below use the script type object, so it must be known to the compiler before
  // this is called. Called too early, it logs the fact and registers none of the three.
  if (!compiler || !compiler->FindType("object", 6)) {
    KOB_ERROR(TAZSC::g_CatScript, "No script type object yet: the layout natives are left out\n");
    return;
  }
  Add(PlaceAllEntitiesNative, "void object::PlaceAllEntities(object realm )");
  Add(PlaceAllUnitsNative, "void object::PlaceAllUnits(object realm)");
  Add(PlaceTestEntitiesNative, "void object::PlaceTestEntities(object this)");
}

}  // namespace ZUN
