// The scatter and single-object brushes: the placement table's values, scatters repeated under
// one seed, objects hidden, kept and deleted, the preview turned and put down with undo and redo,
// group scripts and their names, and the variant natives through the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "EditFixture.h"
#include "EditorFixture.h"
#include "TAZ/geEntity.h"
#include "TAZSC/scCmp.h"
#include "editor/EditBrush.h"
#include "editor/PlaceBrushes.h"

namespace EDITTest {
namespace {

// ---- the placement table ----

TEST(PlacementTable, GoldenValuesWithNegativeEntriesAndColumns) {
  // Worked out apart with Python's unbounded integers masked to 32 bits. Seed -123456 makes
  // t[0] negative and 57 of the 100 entries negative, so most entries come from a negative
  // t[i - 1] shifted arithmetically.
  EDIT::SeedPlacementTable(-123456);
  struct Case {
    s32 seed, upper, lower, column, row, expect;
  } cases[] = {
      {-123456, 400, -400, -3, 7, -245},  // odd negative column: index 52
      {-123456, 400, -400, -4, 7, 346},   // even negative column: index 56
      {-123456, 400, -400, 5, -2, -128},  // negative row: index 48
      {-123456, 359, 0, -1, -1, 232},     // index 48 again, another range
      {-123456, 110, 90, 12, 34, 97},     // a scale range: index 28
      {-123456, 2, 0, -7, 0, 1},          // a class pick: index 20
      {777, 400, -400, -3, 7, -53},       // another seed, the same table: index 60
      {-123456, 5, 5, -9, -9, 5},         // upper = lower
  };
  for (const Case& c : cases)
    EXPECT_EQ(EDIT::PlacementRandom(c.seed, c.upper, c.lower, c.column, c.row), c.expect)
        << c.column << "," << c.row;
}

TEST(PlacementTable, DrawsStayInTheirRanges) {
  EDIT::SeedPlacementTable(99);
  for (s32 col = -20; col < 20; ++col)
    for (s32 row = -20; row < 20; ++row) {
      const s32 t = EDIT::PlacementRandom(99, 300, -300, col, row);
      EXPECT_TRUE(t >= -300 && t < 300) << t;
      EXPECT_LT(EDIT::PlacementRandom(99, 359, 0, col, row), 359);
    }
}

// ---- angles ----

TEST(DirectionAngle, QuadrantsAxesAndThePointItself) {
  const Point a(1000, 1000);
  struct Case {
    Point b;
    s32 expect;
  } cases[] = {
      {{2000, 1000}, 0},    {{1000, 2000}, 90},  {{1000, 0}, -90},   {{0, 1000}, 180},
      {{2000, 2000}, 45},   {{0, 0}, 225},       {{2000, 0}, -45},   {{0, 2000}, 135},
      {{1000, 1000}, 0},  // no direction: 0, not the cast of 0 / 0
      {{1000, 1000, 50}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(EDIT::DirectionAngle(a, c.b), c.expect) << c.b.x << "," << c.b.y;
}

// ---- group script names ----

TEST(GroupScriptPath, OnlyLettersDigitsUnderscoreAndDash) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"Shrine", true},       {"grove_2-a", true},  {"", false},         {"../Scripts/x", false},
      {"a/b", false},         {"a\\b", false},      {"a.b", false},      {"a b", false},
      {"!Data/x", false},     {"x\n", false},       {"caf\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    std::string path = "unchanged";
    EXPECT_EQ(EDIT::GroupScriptPath(c.name, path), c.ok) << c.name;
    EXPECT_EQ(path, c.ok ? "Data/Groups/" + std::string(c.name) + ".vqs" : "unchanged") << c.name;
  }
}

// ---- the brushes on a small realm ----

// A bush blocks a 100-unit square around its trunk.
constexpr const char* kBushEntity = R"(<entity path="Data/Entities/bush">
  <state id="idle">
    <bsphere value="0,0,50,50"/>
    <surf type="blockpass" points="-50,-50;50,-50;50,50"/>
    <surf type="blockpass" points="-50,-50;50,50;-50,50"/>
  </state>
</entity>)";
constexpr const char* kErrorEntity = R"(<entity path="ui/system"><bsphere value="0,0,5,5"/>
  <state id="idle"/></entity>)";

// Shrine: a column flanked by two bushes along x, as the sample group builds it.
constexpr const char* kShrine = R"(objlist Shrine(object realm, int player, point at)
{
  objlist group;
  group.Add(realm.PlaceObject("Fern", -1, at, 0, 100));
  group.Add(realm.PlaceObject("Shrub", -1, Point(at.x() - 300, at.y()), 0, 100));
  group.Add(realm.PlaceObject("Shrub", -1, Point(at.x() + 300, at.y()), 0, 100));
  return group;
})";

s32 g_Seed = 4242;
s32 FixedSeed() { return g_Seed; }

struct PlaceFixture : EditFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterRealmPlaceNatives};
    EditFixture::SetUp();
    mem->Put(TAZ::kErrorEntityPath, kErrorEntity);
    mem->Put("Data/Entities/bush.ent.xml", kBushEntity);
    TAZ::DestroyEntities();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    // The classes again, with a shrub that deviates in scale and grey and a fern that does not.
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    mem->Put("classes/Shrub.sc.xml",
             R"(<class><static_str id="entity" value="bush"/><static_int id="scale_dev" value="20"/>
                <static_int id="color_dev" value="40"/></class>)");
    mem->Put("classes/Fern.sc.xml", R"(<class/>)");
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    TAZ::SetRuleConstantLookup([](const char* name, s32& v) {
      v = std::strcmp(name, "MaxPassableTerrainSlope") == 0 ? 45 : 1000;
      return true;
    });
    terrain->RecomputePassability(terrain->WholeMap());
    g_Seed = 4242;
    EDIT::PlaceObjectsBrush::SetSeedSource(FixedSeed);
    scatter = new EDIT::PlaceObjectsBrush;
    scatter->Attach(terrain);
    host.params.size = 500;
    host.params.objectsDensity = 300;
    host.params.classList = "Shrub, Fern";
  }
  void TearDown() override {
    scatter.Reset();  // its object lists are script cells
    single.Reset();
    EDIT::PlaceObjectsBrush::SetSeedSource(nullptr);
    TAZ::SetRuleConstantLookup(nullptr);
    realm.reset();
    TAZ::DestroyEntities();
    EditFixture::TearDown();
  }

  // Class, place, turn, scale and tint of every object of both classes, in a fixed order.
  using Look = std::tuple<std::string, s32, s32, s32, s32, u32>;
  std::vector<Look> Looks() const {
    std::vector<Look> out;
    for (const char* cls : {"Shrub", "Fern"})
      for (TAZ::GameObject* o : Objects(cls))
        out.emplace_back(cls, o->GetPos().x, o->GetPos().y, o->GetOrientation(), o->GetScale(),
                         o->GetColorModifier());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::size_t Count() const { return Objects("Shrub").size() + Objects("Fern").size(); }
  bool Blocked(const Point& p) const {
    return terrain->PassCell(p.x / TAZ::Terrain::kPassCell, p.y / TAZ::Terrain::kPassCell) &
           TAZ::PASS_BLOCKED;
  }
  KOB::RCPtr<EDIT::IEditOp> Drag(EDIT::IEditBrush& brush, Point from, Point to) {
    KOB::RCPtr<EDIT::IEditOp> op;
    brush.BeginStroke(from);
    brush.ContinueStroke(to);
    brush.EndStroke(to, op);
    return op;
  }

  KOB::RCPtr<EDIT::PlaceObjectsBrush> scatter;
  KOB::RCPtr<EDIT::PlaceSingleObjectBrush> single;
};

// The squared distance from p to the segment a-b, in doubles.
double SegmentDistSq(Point a, Point b, double px, double py) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  double t = len > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (a.x + t * dx), ey = py - (a.y + t * dy);
  return ex * ex + ey * ey;
}

TEST_F(PlaceFixture, ScatterRepeatsUnderOneSeedAndStaysOnItsLattice) {
  KOB::RCPtr<EDIT::IEditOp> op = Drag(*scatter, {2000, 2000}, {3500, 2600});
  ASSERT_TRUE(op);
  EXPECT_EQ(scatter->GetSeed(), 4242);
  const std::vector<Look> first = Looks();
  ASSERT_GT(first.size(), 10u);
  const s32 d = 300;
  for (const Look& l : first) {
    const auto& [cls, x, y, angle, scale, tint] = l;
    // The same offset went to x and y: the candidate lies on its lattice point's diagonal.
    EXPECT_EQ((x - y) % d, 0) << x << "," << y;
    // Its 100-unit cell's corner lies within the radius of the stroke's path.
    EXPECT_LE(SegmentDistSq({2000, 2000}, {3500, 2600}, x / 100 * 100, y / 100 * 100), 501.0 * 501.0);
    EXPECT_TRUE(angle >= 0 && angle < 359) << angle;
    const u32 grey = tint & 0xFF;
    EXPECT_EQ(tint, 0xFF000000u + grey * 0x010101u);
    if (cls == "Shrub") {
      EXPECT_TRUE(scale >= 90 && scale <= 109) << scale;
      EXPECT_TRUE(grey >= 80 && grey <= 119) << grey;
    } else {
      EXPECT_EQ(scale, 100);
      EXPECT_EQ(tint, 0xFF646464u);
    }
  }
  EXPECT_GT(Objects("Shrub").size(), 0u);
  EXPECT_GT(Objects("Fern").size(), 0u);

  // Undone, then the same stroke again under the same seed: the same objects.
  op->Undo(realm.get());
  EXPECT_EQ(Count(), 0u);
  KOB::RCPtr<EDIT::IEditOp> again = Drag(*scatter, {2000, 2000}, {3500, 2600});
  EXPECT_EQ(Looks(), first);
  // Passing over the stroke's own objects again within one stroke adds none.
  again->Undo(realm.get());
  KOB::RCPtr<EDIT::IEditOp> back;
  scatter->BeginStroke({2000, 2000});
  scatter->ContinueStroke({3500, 2600});
  scatter->ContinueStroke({2000, 2000});
  scatter->ContinueStroke({3500, 2600});
  scatter->EndStroke({3500, 2600}, back);
  EXPECT_EQ(Looks(), first);

  // Another seed scatters otherwise.
  back->Undo(realm.get());
  g_Seed = 77;
  Drag(*scatter, {2000, 2000}, {3500, 2600});
  EXPECT_NE(Looks(), first);
}

TEST_F(PlaceFixture, SweptObjectsAreHiddenThenKeptOrDeletedAndUndoBringsThemBack) {
  host.params.classList = "Fern";
  // Where this seed's lattice puts ferns around the click.
  KOB::RCPtr<EDIT::IEditOp> probe = Drag(*scatter, {3000, 3000}, {3000, 3000});
  std::vector<Point> cells;
  for (TAZ::GameObject* o : Objects("Fern")) cells.push_back({o->GetPos().x / 100, o->GetPos().y / 100});
  ASSERT_FALSE(cells.empty());
  const std::size_t lattice = cells.size();
  probe->Undo(realm.get());
  ASSERT_EQ(Count(), 0u);
  auto hasCell = [&](s32 cx, s32 cy) {
    return std::find(cells.begin(), cells.end(), Point(cx, cy)) != cells.end();
  };
  // A swept cell (corner within 500 of the click) that no lattice point falls into.
  Point empty(-1, -1);
  for (s32 cy = 26; cy <= 34 && empty.x < 0; ++cy)
    for (s32 cx = 26; cx <= 34 && empty.x < 0; ++cx)
      if ((cx * 100 - 3000) * (cx * 100 - 3000) + (cy * 100 - 3000) * (cy * 100 - 3000) <= 490 * 490 &&
          !hasCell(cx, cy))
        empty = {cx, cy};
  ASSERT_GE(empty.x, 0);

  TAZ::GameObject* kept = Make("Fern", {cells[0].x * 100 + 7, cells[0].y * 100 + 3});
  kept->SetScale(150);
  kept->SetOrientation(33, TAZ::GameObject::GetTime(), 0);
  TAZ::GameObject* swept = Make("Fern", {empty.x * 100 + 50, empty.y * 100 + 50});
  TAZ::GameObject* outside = Make("Fern", {4500, 4500});
  TAZ::GameObject* shrub = Make("Shrub", {empty.x * 100 + 20, empty.y * 100 + 20});  // not listed
  const s32 keptHandle = kept->GetHandle(), sweptHandle = swept->GetHandle();

  scatter->BeginStroke({3000, 3000});
  EXPECT_NE(kept->GetMapFlags() & 0x8, 0u);   // a lattice point kept it: drawn again
  EXPECT_NE(kept->GetMapFlags() & 0x10, 0u);  // and counted as placed
  EXPECT_EQ(swept->GetMapFlags() & 0x8, 0u);  // hidden
  EXPECT_NE(outside->GetMapFlags() & 0x8, 0u);
  EXPECT_NE(shrub->GetMapFlags() & 0x8, 0u);
  KOB::RCPtr<EDIT::IEditOp> op;
  scatter->EndStroke({3000, 3000}, op);
  ASSERT_TRUE(op);

  ASSERT_EQ(TAZ::GameObject::FromHandle(keptHandle), kept);
  EXPECT_EQ(TAZ::GameObject::FromHandle(sweptHandle), nullptr);
  EXPECT_EQ(kept->GetPos(), Point(cells[0].x * 100 + 7, cells[0].y * 100 + 3));
  EXPECT_EQ(kept->GetScale(), 150);
  EXPECT_EQ(kept->GetOrientation(), 33);
  EXPECT_EQ(kept->GetMapFlags() & 0x30, 0x20u);
  // The kept fern stands for one lattice fern; the one outside and the shrub stay.
  EXPECT_EQ(Objects("Fern").size(), lattice + 1);
  EXPECT_EQ(Objects("Shrub").size(), 1u);
  const std::vector<Look> after = Looks();

  op->Undo(realm.get());
  EXPECT_EQ(Objects("Fern").size(), 3u);  // kept, swept and outside, as before the stroke
  std::vector<Point> ferns;
  for (TAZ::GameObject* o : Objects("Fern")) ferns.push_back(o->GetPos());
  EXPECT_NE(std::find(ferns.begin(), ferns.end(), Point(empty.x * 100 + 50, empty.y * 100 + 50)), ferns.end());
  op->Apply(realm.get());
  EXPECT_EQ(Objects("Fern").size(), lattice + 1);
  EXPECT_EQ(Objects("Shrub").size(), 1u);
}

TEST_F(PlaceFixture, AStrokeWithoutAnyLatticePointDeletesWhatItSweeps) {
  host.params.classList = "Fern";
  host.params.size = 100;
  host.params.objectsDensity = 5000;  // one lattice point on (0, 0), far from the click
  TAZ::GameObject* swept = Make("Fern", {3010, 3010});
  const s32 h = swept->GetHandle();
  KOB::RCPtr<EDIT::IEditOp> op;
  scatter->BeginStroke({3000, 3000});
  scatter->EndStroke({3000, 3000}, op);
  EXPECT_EQ(TAZ::GameObject::FromHandle(h), nullptr);
  EXPECT_EQ(Count(), 0u);
  op->Undo(realm.get());
  EXPECT_EQ(Count(), 1u);
}

TEST_F(PlaceFixture, ASpacingBelowOneCountsAsOne) {
  // Radius 0 at a cell corner: one lattice point, whose candidate is the click or one unit
  // before it on the diagonal.
  host.params.size = 0;
  std::vector<std::vector<Look>> looks;
  for (s32 spacing : {1, 0, -7}) {
    host.params.objectsDensity = spacing;
    KOB::RCPtr<EDIT::IEditOp> op = Drag(*scatter, {3000, 3000}, {3000, 3000});
    EXPECT_EQ(scatter->GetSpacing(), 1) << spacing;
    looks.push_back(Looks());
    op->Undo(realm.get());
  }
  EXPECT_EQ(looks[1], looks[0]);
  EXPECT_EQ(looks[2], looks[0]);
}

TEST_F(PlaceFixture, ScatteredObjectsStampTheirSurfacesWhenTheStrokeEnds) {
  host.params.classList = "Shrub";
  scatter->BeginStroke({3000, 3000});
  std::vector<Point> at;
  for (TAZ::GameObject* o : Objects("Shrub")) at.push_back(o->GetPos());
  ASSERT_FALSE(at.empty());
  // Surfaces are held back while the stroke runs.
  for (const Point& p : at) EXPECT_FALSE(Blocked(p));
  KOB::RCPtr<EDIT::IEditOp> op;
  scatter->EndStroke({3000, 3000}, op);
  for (const Point& p : at) EXPECT_TRUE(Blocked(p)) << p.x << "," << p.y;
  op->Undo(realm.get());
  for (const Point& p : at) EXPECT_FALSE(Blocked(p));
  op->Apply(realm.get());
  for (const Point& p : at) EXPECT_TRUE(Blocked(p));
}

// ---- the single-object brush ----

struct SingleFixture : PlaceFixture {
  void SetUp() override {
    PlaceFixture::SetUp();
    single = new EDIT::PlaceSingleObjectBrush;
    single->Attach(terrain);
    host.params.classList = "Shrub, Fern";
  }
  TAZ::GameObject* Preview(std::size_t i = 0) {
    TAZ::ObjList* list = single->GetPreview();
    return list && i < list->Size() ? TAZ::GameObject::FromHandle(list->Handles()[i].value) : nullptr;
  }
};

TEST_F(SingleFixture, PreviewFollowsTheMouseAndCyclesThroughTheVariants) {
  single->BuildPreview();
  TAZ::GameObject* p = Preview();
  ASSERT_NE(p, nullptr);
  // The variants are the listed leaf classes in the order the classes were loaded.
  const TAZ::ClassList variants = single->GetVariants();
  ASSERT_EQ(variants.size(), 2u);
  auto name = [](const TAZ::GameObject* o) { return std::string(o->GetClass()->GetName()); };
  EXPECT_EQ(name(p), variants[0]->GetName());
  EXPECT_EQ(p->GetMapFlags() & 0x1C, 0x1Cu);
  single->OnFrame({2000, 2200});
  EXPECT_EQ(p->GetPos(), Point(2000, 2200));
  // Past the playable box's edge (1000 in from the sides) it is held on the edge.
  single->OnFrame({6000, 2200});
  EXPECT_EQ(p->GetPos(), Point(5400, 2200));
  single->OnFrame({2000, 2200});
  EXPECT_EQ(p->GetPos(), Point(1400, 2200));  // the offset moves it from where it was held
  single->BuildPreview();                      // a second build while one is shown adds none
  EXPECT_EQ(single->GetPreview()->Size(), 1u);

  // Forward past the last wraps to the first, back from the first to the last.
  const int expect[] = {1, 0, 1, 0, 1};
  const s32 steps[] = {1, 1, -1, -1, 0};
  for (int i = 0; i < 5; ++i) {
    single->Cycle(steps[i]);
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(name(Preview()), variants[std::size_t(expect[i])]->GetName()) << i;
    EXPECT_EQ(Preview()->GetPos(), Point(2000, 2200));
    EXPECT_EQ(single->GetPreview()->Size(), 1u);
  }
  EXPECT_EQ(Count(), 1u);
  single->RestartClassList();
  EXPECT_EQ(single->GetVariant(), 0);
  EXPECT_EQ(name(Preview()), variants[0]->GetName());
  single->DeletePreview();
  EXPECT_EQ(Count(), 0u);
  // Nothing to step while no preview is shown.
  single->Cycle(1);
  EXPECT_EQ(single->GetVariant(), 0);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(SingleFixture, ADragTurnsThePreviewAndTheReleasePlacesAndSelectsIt) {
  host.params.classList = "Shrub";
  TAZ::GameObject* rock = Make("Rock", {4000, 4000});
  rock->SetMapFlags(0x2);
  selection->Handles().push_back(TAZ::Handle{rock->GetHandle()});
  single->BuildPreview();
  single->OnFrame({2000, 2000});
  TAZ::GameObject* p = Preview();
  ASSERT_NE(p, nullptr);
  const s32 placed = p->GetHandle();

  // The press lands on the anchor itself: no direction, no turn.
  single->BeginStroke({2000, 2000});
  EXPECT_TRUE(single->IsPlacing());
  EXPECT_EQ(p->GetMapFlags() & 0x4, 0u);
  EXPECT_EQ(p->GetOrientation(), 0);
  single->ContinueStroke({2000, 2600});  // a quarter turn
  EXPECT_EQ(p->GetOrientation(), 90);
  single->ContinueStroke({1400, 2000});
  EXPECT_EQ(p->GetOrientation(), 180);
  single->ContinueStroke({EDIT::kNoPoint, 0});  // no point: nothing
  EXPECT_EQ(p->GetOrientation(), 180);
  KOB::RCPtr<EDIT::IEditOp> op;
  single->EndStroke({2000, 2600}, op);
  ASSERT_TRUE(op);
  EXPECT_FALSE(single->IsPlacing());
  EXPECT_EQ(p->GetOrientation(), 90);
  EXPECT_EQ(p->GetPos(), Point(2000, 2000));
  EXPECT_EQ(p->GetMapFlags() & 0x3E, 0x2Au);  // selected, drawn, placed; queries and surfaces on
  EXPECT_TRUE(Blocked({2000, 2000}));
  ASSERT_EQ(selection->Size(), 1u);
  EXPECT_EQ(selection->Handles()[0].value, placed);
  EXPECT_EQ(rock->GetMapFlags() & 0x2, 0u);
  // A fresh preview of the same variant stands at the release point.
  ASSERT_NE(Preview(), nullptr);
  EXPECT_NE(Preview()->GetHandle(), placed);
  EXPECT_EQ(Preview()->GetPos(), Point(2000, 2600));
  EXPECT_EQ(Objects("Shrub").size(), 2u);

  op->Undo(realm.get());
  EXPECT_EQ(TAZ::GameObject::FromHandle(placed), nullptr);
  EXPECT_FALSE(Blocked({2000, 2000}));
  ASSERT_EQ(selection->Size(), 1u);
  EXPECT_EQ(selection->Handles()[0].value, rock->GetHandle());
  EXPECT_NE(rock->GetMapFlags() & 0x2, 0u);
  op->Apply(realm.get());
  std::vector<TAZ::GameObject*> shrubs = Objects("Shrub");
  auto it = std::find_if(shrubs.begin(), shrubs.end(),
                         [](TAZ::GameObject* o) { return o->GetPos() == Point(2000, 2000); });
  ASSERT_NE(it, shrubs.end());
  EXPECT_EQ((*it)->GetOrientation(), 90);
  EXPECT_TRUE(Blocked({2000, 2000}));
  ASSERT_EQ(selection->Size(), 1u);
  EXPECT_EQ(selection->Handles()[0].value, (*it)->GetHandle());
  EXPECT_EQ(rock->GetMapFlags() & 0x2, 0u);
}

TEST_F(SingleFixture, AnEmptyPreviewStillClearsTheSelectionOnRelease) {
  host.params.classList = "NoSuchClass";
  TAZ::GameObject* rock = Make("Rock", {4000, 4000});
  rock->SetMapFlags(0x2);
  selection->Handles().push_back(TAZ::Handle{rock->GetHandle()});
  single->BuildPreview();
  EXPECT_EQ(single->GetPreview()->Size(), 0u);
  KOB::RCPtr<EDIT::IEditOp> op;
  single->BeginStroke({2000, 2000});
  EXPECT_FALSE(single->IsPlacing());
  single->EndStroke({2000, 2000}, op);
  EXPECT_EQ(selection->Size(), 0u);
  op->Undo(realm.get());
  EXPECT_EQ(selection->Size(), 1u);
}

TEST_F(SingleFixture, AGroupScriptBuildsThePreviewThatTurnsAsOne) {
  mem->Put("Data/Groups/Shrine.vqs", kShrine);
  host.params.classList = ":Shrine";
  single->OnFrame({3000, 3000});
  single->BuildPreview();
  ASSERT_EQ(single->GetPreview()->Size(), 3u);
  EXPECT_EQ(Preview(1)->GetPos(), Point(2700, 3000));
  EXPECT_EQ(Preview(2)->GetPos(), Point(3300, 3000));
  single->OnFrame({3100, 3000});
  EXPECT_EQ(Preview(1)->GetPos(), Point(2800, 3000));
  KOB::RCPtr<EDIT::IEditOp> op;
  single->BeginStroke({3600, 3000});  // base angle 0
  single->EndStroke({3100, 3500}, op);  // a quarter turn about the anchor
  ASSERT_EQ(selection->Size(), 3u);
  std::vector<Point> at;
  for (const TAZ::Handle& h : selection->Handles()) at.push_back(TAZ::GameObject::FromHandle(h.value)->GetPos());
  EXPECT_EQ(at[0], Point(3100, 3000));
  EXPECT_EQ(at[1], Point(3100, 2700));
  EXPECT_EQ(at[2], Point(3100, 3300));
  // The next preview is the group again, around the release point.
  EXPECT_EQ(single->GetPreview()->Size(), 3u);
  EXPECT_EQ(Count(), 6u);
  op->Undo(realm.get());
  EXPECT_EQ(Count(), 3u);
}

TEST_F(SingleFixture, AGroupNameOutsideItsCharactersIsRefused) {
  // Scripts under every path the typed names would make, so only the refusal keeps them out.
  for (const char* path : {"Data/Groups/../Shrine.vqs", "Data/Shrine.vqs", "Data/Groups/Shrine/.vqs",
                           "Data/Groups/.vqs", "Data/Groups/Shr ine.vqs", "Data/Groups/Shrine.vqs"})
    mem->Put(path, kShrine);
  for (const char* list : {":../Shrine", ":Shrine/", ":", ":Shr ine"}) {
    host.params.classList = list;
    single->DeletePreview();
    single->BuildPreview();
    EXPECT_EQ(single->GetPreview()->Size(), 0u) << list;
  }
  EXPECT_EQ(Count(), 0u);
  host.params.classList = ":Shrine";
  single->BuildPreview();
  EXPECT_EQ(single->GetPreview()->Size(), 3u);
}

TEST_F(SingleFixture, AMissingOrFailingGroupScriptShowsNothing) {
  mem->Put("Data/Groups/Broken.vqs", "objlist Broken(object realm, int player, point at) { return ");
  mem->Put("Data/Groups/NotAList.vqs", "int NotAList(object realm, int player, point at) { return 5; }");
  for (const char* list : {":Missing", ":Broken", ":NotAList"}) {
    host.params.classList = list;
    single->BuildPreview();
    EXPECT_EQ(single->GetPreview()->Size(), 0u) << list;
  }
}

// The sample trees and the sample group over the sample class files.
struct SampleFixture : SingleFixture {
  void SetUp() override {
    for (const char* path : kFiles) sample.push_back(SampleFile(path));
    SingleFixture::SetUp();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    for (std::size_t i = 0; i < sample.size(); ++i) {
      const std::string path = kFiles[i];
      if (path.ends_with(".vqs"))
        mem->Put(path.c_str(), sample[i]);
      else
        mem->Put(("classes/" + path.substr(path.rfind('/') + 1)).c_str(), sample[i]);
    }
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    // Bare entities under the sample classes' entity names.
    for (const char* e : {"Tree", "Cypress", "Column"})
      mem->Put(("Data/Entities/" + std::string(e) + ".ent.xml").c_str(),
               "<entity path=\"Data/Entities/" + std::string(e) + "\"><state id=\"idle\"/></entity>");
    TAZ::DestroyEntities();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
  }
  static constexpr const char* kFiles[] = {
      "Data/classes/Object.sc.xml",          "Data/classes/nature/Tree.sc.xml",
      "Data/classes/nature/Pine.sc.xml",     "Data/classes/nature/Cypress.sc.xml",
      "Data/classes/decorations/StoneColumn.sc.xml", "Data/Groups/Shrine.vqs"};
  std::vector<std::string> sample;
};

TEST_F(SampleFixture, TheSampleTreesDeviateAndTheSampleGroupBuilds) {
  host.params.classList = "Pine, Cypress";
  Drag(*scatter, {2000, 2000}, {4000, 4000});
  std::size_t pines = 0, cypresses = 0;
  std::set<s32> scales, greys;
  scatter->GetPlaced().ForEachLive([&](TAZ::GameObject* o) {
    const std::string cls = o->GetClass()->GetName();
    const s32 dev = cls == "Pine" ? 10 : 15, grey = cls == "Pine" ? 20 : 10;
    (cls == "Pine" ? pines : cypresses)++;
    EXPECT_TRUE(o->GetScale() >= 100 - dev && o->GetScale() < 100 + dev) << cls << o->GetScale();
    const s32 g = s32(o->GetColorModifier() & 0xFF);
    EXPECT_TRUE(g >= 100 - grey && g < 100 + grey) << cls << g;
    scales.insert(o->GetScale());
    greys.insert(g);
  });
  EXPECT_GT(pines, 0u);
  EXPECT_GT(cypresses, 0u);
  EXPECT_GT(scales.size(), 5u);
  EXPECT_GT(greys.size(), 5u);

  host.params.classList = ":Shrine";
  single->OnFrame({3000, 3000});
  single->BuildPreview();
  ASSERT_EQ(single->GetPreview()->Size(), 3u);
  const char* classes[] = {"StoneColumn", "Cypress", "Cypress"};
  const Point at[] = {{3000, 3000}, {2700, 3000}, {3300, 3000}};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(Preview(i), nullptr);
    EXPECT_EQ(std::string(Preview(i)->GetClass()->GetName()), classes[i]);
    EXPECT_EQ(Preview(i)->GetPos(), at[i]);
  }
}

// ---- through the editor ----

// The editor with the real single-object brush in its table.
struct EditorPlaceWorld : TestWorld {
  KOB::RCPtr<EDIT::IEditBrush> CreateBrush(EDIT::BrushIndex i) override {
    if (i == EDIT::kPlaceSingleObject) return EDIT::CreatePlaceSingleObjectBrush();
    if (i == EDIT::kPlaceObjects) return EDIT::CreatePlaceObjectsBrush();
    return TestWorld::CreateBrush(i);
  }
};

struct EditorPlaceTest : EditorFixture {
  void SetUp() override {
    EditorFixture::SetUp();
    delete static_cast<KOB::Terminal::Target*>(editor);
    // Two plain classes to step through.
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    mem->Put("classes/Pine.sc.xml", "<class/>");
    mem->Put("classes/Cypress.sc.xml", "<class/>");
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    auto w = std::make_unique<EditorPlaceWorld>();
    w->realm = realm.get();
    w->log = &log;
    world = w.get();
    editor = new EDIT::Editor(std::move(w));
  }
  void Run(const char* body) {
    const std::string source = std::string("void f() {") + body + "}";
    std::vector<KOB::u8> block = TAZSC::CompileScriptSource("test.vqs", source.c_str(), nullptr);
    ASSERT_FALSE(block.empty()) << body;
    TAZSC::Test::RunScope run(block);
    ASSERT_EQ(run.error, nullptr);
    run.in->Execute(100000);
  }
  std::string Status2() const {
    const std::string* t = editor->GetStatusText(2);
    return t ? *t : "";
  }
};

TEST_F(EditorPlaceTest, TheVariantNativesStepTheCurrentSingleObjectBrush) {
  editor->GetState().ObjClassList = "Pine, Cypress";
  Edit("ebtPlaceSingleObject");
  TAZ::ObjList& preview = editor->GetPreviewList();
  ASSERT_EQ(preview.Size(), 1u);
  EXPECT_EQ(Status2(), "Place Single Object");
  auto shown = [&] {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(preview.Handles()[0].value);
    return o ? std::string(o->GetClass()->GetName()) : std::string();
  };
  const std::string first = shown();
  Run("SetNextObject();");
  ASSERT_EQ(preview.Size(), 1u);
  EXPECT_NE(shown(), first);
  EXPECT_EQ(Status2(), "Place [" + shown() + "/Pine, Cypress]");
  Run("SetPrevObject();");
  EXPECT_EQ(shown(), first);
  // With another brush current the natives do nothing.
  Edit("ebtPlaceObjects");
  EXPECT_EQ(preview.Size(), 0u);
  Run("SetNextObject(); SetPrevObject(); SetNextObject();");
  EXPECT_EQ(preview.Size(), 0u);
  EXPECT_EQ(Status2(), "Place [Pine, Cypress]");
}

TEST_F(EditorPlaceTest, ARefusedGroupNameIsShownInTheStatus) {
  editor->GetState().ObjClassList = ":../x";
  Edit("ebtPlaceSingleObject");
  editor->GetState().ObjClassList = ":../x";
  dynamic_cast<EDIT::PlaceSingleObjectBrush*>(editor->GetBrush(EDIT::kPlaceSingleObject))->BuildPreview();
  EXPECT_EQ(Status2(), "Bad group name [../x]");
  EXPECT_EQ(editor->GetPreviewList().Size(), 0u);
}

}  // namespace
}  // namespace EDITTest
