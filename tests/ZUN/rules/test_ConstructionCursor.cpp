// The construction tool driven through the terminal: arming, the preview following the pointer
// (red where it fails, with the objects in the way marked and a scaffolding shown as its building),
// rotating, a click placing through the data script, putting the tool away; the tree and
// decoration modes; the aqueduct span laid over the ground and placed.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "../ConstructionFixture.h"
#include "KOB/crTerminal.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRealm.h"
#include "ZUN/rules/RoadTools.h"
#include "platform/plEventInject.h"

namespace ZUNTest {
namespace {

using ZUN::ConstructionCursor;

// The distance from origin back to previous01, 500, is the wellSpacing that
// SpanLaidOutOnFlatGroundAndPlaced expects, so moving this spot shifts the first segment and the
// lengths worked out in the aqueduct tests.
inline const char* const kWell = R"(<entity path="Data/Entities/well"><state id="idle">
  <attach name="origin" spot_pos="0,0,0"/>
  <attach name="previous01" spot_pos="-500,0,0"/>
</state></entity>)";
// The distance from origin back to previous, 1000, is the expected segmentSpacing, the step
// between neighbouring segments and the divisor when a span's length is turned into a number of
// segments.
inline const char* const kSegment = R"(<entity path="Data/Entities/segment"><state id="idle">
  <attach name="origin" spot_pos="0,0,0"/>
  <attach name="previous" spot_pos="-1000,0,0"/>
  <attach name="aqueductwaterfall" spot_pos="500,0,0"/>
</state></entity>)";

// PutExtraFiles writes each entry as its own class file. The member declarations matter as much as
// the parents: the tests read current_class to learn what a preview shows, and next_objects and
// scaffolding_parent_object to check how a placed aqueduct is linked to its site.
const ClassDef kToolClasses[] = {
    {"Shapeshifter",
     R"(<parent id="Object"/><member_str id="current_entity"/><member_str id="current_class"/>)"},
    {"ArrowEnterExit", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
    {"Oak", R"(<parent id="Tree"/>)"},
    {"Pine", R"(<parent id="Tree"/>)"},
    {"Statue", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
    {"HouseSite", R"(<parent id="Scaffolding"/><static_str id="entity" value="hut"/>)"},
    {"AqueductElement", R"(<parent id="Object"/>)"},
    {"AqueductWellBase", R"(<parent id="AqueductElement"/><static_str id="entity" value="well"/>
       <member_obj id="scaffolding_parent_object"/>)"},
    {"AqueductWell", R"(<parent id="AqueductElement"/><static_str id="entity" value="well"/>
       <member_obj id="parent"/>)"},
    {"AqueductSite", R"(<parent id="Object"/><member_objlist id="next_objects"/>)"},
    {"AqueductSegment1", R"(<parent id="AqueductSegment"/><static_str id="entity" value="segment"/>
       <static_str id="segment_base_class" value="AqueductPillar"/>)"},
    {"AqueductSegment2", R"(<parent id="AqueductSegment"/><static_str id="entity" value="segment"/>
       <static_str id="segment_base_class" value="AqueductPillar"/>)"},
    {"AqueductPillar", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
    {"AqueductOverflow", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
    {"AqueductSpout", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
    {"AqueductSegmentWater", R"(<parent id="Object"/><static_str id="entity" value="bare"/>)"},
};

// The script hands back the object it placed, unlike the two void placing scripts below, and
// ignores the player.
const char* const kPlaceBuilding =
    "object PlaceBuilding(object realm, int player, string cls, point pos, int orientation, "
    "int scale)\n{\n  object o;\n  o = realm.PlaceObject(cls, -1, pos, orientation, scale);\n  return o;\n}\n";
const char* const kPlaceInstantly =
    "void PlaceObjectInstantly(object realm, int player, string cls, point pos, int orientation, "
    "int scale)\n{\n  realm.PlaceObject(cls, -1, pos, orientation, scale);\n}\n";
// True for House alone, so one script covers both outcomes: a House placement puts the tool away
// and a FishermanHut placement leaves it armed.
const char* const kMustStop =
    "bool PlaceBuildingMustStop(string cls)\n{\n  return cls == \"House\";\n}\n";
// The verdict and its reason come back as text, so InfoText shows which branch ran: "fine" for a
// good spot, "no: " followed by the reason for a bad one.
const char* const kPanel =
    "string Construction(bool ok, string reason)\n{\n  if (ok) return \"fine\";\n"
    "  return \"no: \" + reason;\n}\n";
const char* const kPlaceScaffolding =
    "void PlaceScaffoldingObject(object realm, int player, object base, int n, string cls, "
    "point pos, int orientation, int scale)\n{\n"
    "  realm.PlaceObject(cls, -1, pos, orientation, scale);\n}\n";

// Counts the map objects whose own class has exactly the given name. A derived class does not
// count for its parent: an Oak is not counted as a Tree. Map objects that are not game objects, or
// have no class, are passed over.
struct Counter : TAZ::IMapEnum {
  explicit Counter(const char* c) : cls(c) {}
  int Visit(TAZ::IMapObject* object) override {
    auto* o = dynamic_cast<TAZ::GameObject*>(object);
    if (o && o->GetClass() && o->GetClass()->GetNameId() == Atom(cls)) ++count;
    // Going on after a match as well makes the count cover the whole map instead of stopping at
    // the first hit.
    return kGoOn;
  }
  const char* cls;
  int count = 0;
};

struct FakeRenderObj : TAZ::IRenderObj {};

// Drives one tool through injected window events and through scripts. The tests move the pointer
// by calling RenderVisuals with a ground position; Click uses a fixed window position, so where
// something lands depends on the last RenderVisuals call and not on the click.
struct CursorTest : ConstructionFixture {
  CursorTest() { extraRegistrars = {TAZ::RegisterObjectNatives, TAZ::RegisterRealmNatives,
                       ZUN::RegisterPlacementToolNatives}; }
  // PlaceBuildingMustStop and PlaceScaffoldingObject are not put here. The tests that need them
  // add them, and the first test relies on the must-stop script being absent.
  void PutExtraFiles() override {
    for (const ClassDef& c : kToolClasses)
      mem->Put(std::string("classes/") + c.name + ".sc.xml",
               std::string("<class>") + c.body + "</class>");
    mem->Put("Data/Entities/well.ent.xml", kWell);
    mem->Put("Data/Entities/segment.ent.xml", kSegment);
    mem->Put("Data/Scripts/Functions/PlaceBuilding.vqs", kPlaceBuilding);
    mem->Put("Data/Scripts/Functions/PlaceObjectInstantly.vqs", kPlaceInstantly);
    mem->Put("Data/Scripts/Functions/Infopanels/Construction.vqs", kPanel);
    // "Nope" names no class, so the list of three must come out as two usable trees, Oak and Pine,
    // in this order; the tree test starts on Oak.
    mem->Put("Data/Scripts/Functions/GetPlantTrees.vqs",
             "string GetPlantTrees()\n{\n  return \"Oak, Pine, Nope\";\n}\n");
    mem->Put("Data/Scripts/Functions/GetPlaceDecors.vqs",
             "string GetPlaceDecors()\n{\n  return \"Statue\";\n}\n");
  }
  void SetUp() override {
    ConstructionFixture::SetUp();
    // The constants are in place before the tool is constructed below. The keyboard tests count on
    // these values: a turn of 30 per step, E one way and Q the other.
    SetConstants(std::string(kConstants) +
                 "RotationAngle = 30\nkRotateBldCW = E\nkRotateBldCCW = Q\n");
    PutVerifyScript();
    ASSERT_TRUE(KOB::RenderWindow::Init("construction", 64, 48, 0, 0));
    // Messages left from opening the window are handled before the tool becomes a target, so they
    // cannot reach it.
    KOB::Terminal::PumpMessages();
    KOB::Terminal::SetActive(true);
    // The cursor has to be showing, because a click with it hidden is swallowed without placing
    // anything, as KeysAndWheelTurnEscapePutsAway checks.
    KOB::Terminal::ShowCursor();
    tool = std::make_unique<ConstructionCursor>();
    // Two separate hook-ups: this one lets GetConstructionTool and the script functions find the
    // tool, while AddTarget below brings it the terminal's mouse and key messages.
    ZUN::SetConstructionTool(tool.get());
    KOB::Terminal::AddTarget(tool.get());
  }
  void TearDown() override {
    // The tool goes first, while the terminal and the fixture's realm that it works with still
    // exist; the base fixture is taken down last.
    tool.reset();
    KOB::Terminal::Done();
    ConstructionFixture::TearDown();
  }
  // Counts placed objects. An armed preview does not add to the number: in the first test the tool
  // is still armed after one hut is placed, and the count is 1.
  int Count(const char* cls) {
    Counter c(cls);
    realm->GetMap()->EnumerateAll(&c);
    return c.count;
  }
  // Button 0 places and button 1 puts the tool away. Press and release are both queued before the
  // pump, so the whole click has been handled on return. A failed ASSERT here leaves this helper
  // only; the calling test goes on.
  void Click(int button) {
    ASSERT_TRUE(Platform::Inject::Button(button, true, 10, 10));
    ASSERT_TRUE(Platform::Inject::Button(button, false, 10, 10));
    KOB::Terminal::PumpMessages();
  }
  void Key(const char* name) {
    ASSERT_TRUE(Platform::Inject::Key(name, true));
    ASSERT_TRUE(Platform::Inject::Key(name, false));
    KOB::Terminal::PumpMessages();
  }
  // Wraps the body in a bool function and runs it. The body must return a value, which is why
  // calls made for their effect are followed by "return true;". False also comes back when the
  // script does not compile or run, with a compile failure reported as a test failure too.
  bool RunBool(const char* body) {
    TAZSC::ScriptCall call;
    const std::string src = std::string("bool T()\n{\n") + body + "\n}\n";
    mem->Put("Data/Scripts/Functions/T.vqs", src);
    // Every body is stored under the same path, so without clearing the cache a second call could
    // run the code compiled for the first.
    TAZSC::ScriptCache::Clear();
    const KOB::u8* code = TAZSC::ScriptCache::Get(Atom("Data/Scripts/Functions/T.vqs"), false);
    EXPECT_NE(code, nullptr);
    // A null from Run means it finished without an error. A bool result is taken from the low byte
    // alone.
    return code && call.Run(code) == nullptr && (call.GetIntResult() & 0xFF) != 0;
  }
  std::unique_ptr<ConstructionCursor> tool;
};

TEST_F(CursorTest, ArmFollowClickPlaceAndPutAway) {
  EXPECT_FALSE(RunBool("return IsConstructionActive();"));
  RunBool("SetConstructionCursor(\"FishermanHut\"); return true;");
  ASSERT_TRUE(tool->IsArmed());
  EXPECT_TRUE(RunBool("return IsConstructionActive();"));
  EXPECT_TRUE(ZUN::IsConstructionPreviewActive());  // the road tools hold back
  TAZ::GameObject* preview = tool->GetPreview();
  EXPECT_EQ(preview->GetMapFlags() & 0x18u, 0x18u);
  EXPECT_STREQ(preview->GetClassInstance().GetMemberString(Atom("current_class")),
               "FishermanHut");
  // The door spot of the hut carries an arrow.
  EXPECT_EQ(preview->GetAttachCount(), 1);

  // The point is given without a height; the preview takes it from the ground, which is flat at
  // 1000 here.
  tool->RenderVisuals(Point(6000, 6000));
  EXPECT_EQ(tool->GetPreview()->GetPos(), Point(6000, 6000, 1000));
  EXPECT_EQ(tool->GetPreview()->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  EXPECT_EQ(tool->InfoText(), "fine");
  EXPECT_EQ(tool->InfoTitle(), Tr("[[49][Construction][]]"));

  Click(0);
  EXPECT_EQ(Count("FishermanHut"), 1);
  // Without the must-stop script the tool stays armed; the spot is now taken.
  ASSERT_TRUE(tool->IsArmed());
  // The same class at the same spot is verified directly, apart from the tool, to show that the
  // placed hut now blocks it.
  ZUN::PlacementRequest r = Request("FishermanHut", Point(6000, 6000, 1000));
  EXPECT_FALSE(ZUN::PlacementRequest::Verify(r));

  Click(1);
  EXPECT_FALSE(tool->IsArmed());
  EXPECT_FALSE(RunBool("return IsConstructionActive();"));
  EXPECT_FALSE(ZUN::IsConstructionPreviewActive());
  // A click with the tool away passes on and places nothing.
  Click(0);
  EXPECT_EQ(Count("FishermanHut"), 1);
}

// Arming runs the selection-change script, and so does putting an armed tool away, whichever
// way; putting away an unarmed tool runs nothing.
TEST_F(CursorTest, ArmingAndPuttingAwayRunTheSelectionChangeScript) {
  // Take gives the runs since the previous Take, so each expected number below covers just the
  // steps between two calls.
  SelectionChangeRuns runs(*mem);
  tool->Cancel();
  EXPECT_EQ(runs.Take(), 0);
  const struct {
    const char* name;
    std::function<void(CursorTest&)> putAway;
  } cases[] = {
      {"Cancel", [](CursorTest&) { ZUN::GetConstructionTool()->Cancel(); }},
      {"right button", [](CursorTest& t) { t.Click(1); }},
      {"Escape", [](CursorTest& t) { t.Key("Escape"); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tool->SetClass("House")) << c.name;
    EXPECT_EQ(runs.Take(), 1) << "armed, " << c.name;
    c.putAway(*this);
    EXPECT_FALSE(tool->IsArmed()) << c.name;
    EXPECT_EQ(runs.Take(), 1) << c.name;
  }
  // Arming an armed tool puts the first class away: two runs.
  ASSERT_TRUE(tool->SetClass("House"));
  ASSERT_TRUE(tool->SetClass("FishermanHut"));
  // One run for arming House, one for putting it away and one for arming FishermanHut make 3.
  EXPECT_EQ(runs.Take(), 3);
  // An unknown class arms nothing: only the put-away of the armed one ran.
  EXPECT_FALSE(tool->SetClass("NoSuchClass"));
  EXPECT_EQ(runs.Take(), 1);
}

TEST_F(CursorTest, MustStopScriptPutsTheToolAwayAfterAPlacement) {
  mem->Put("Data/Scripts/Functions/PlaceBuildingMustStop.vqs", kMustStop);
  const struct {
    const char* cls;
    bool armedAfter;
  } cases[] = {{"House", false}, {"FishermanHut", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tool->SetClass(c.cls)) << c.cls;
    tool->RenderVisuals(Point(3000, 8000));
    Click(0);
    EXPECT_EQ(Count(c.cls), 1) << c.cls;
    EXPECT_EQ(tool->IsArmed(), c.armedAfter) << c.cls;
    // Disarms the tool after the FishermanHut case; after House it is already away and this
    // changes nothing.
    tool->Cancel();
  }
}

// West of x = 5000 every position fails, so no search leaves the pointer's place.
const char* const kWestFails =
    "bool PlaceBuildingVerify(object realm, int player, int check_terrain, string cls, "
    "point pos, int orientation, int scale, string* reason, objlist conflicts)\n{\n"
    "  bool ok;\n  ok = PlaceObjectTest(realm, check_terrain, cls, pos, orientation, scale, reason, "
    "conflicts);\n  if (pos.x() < 5000) return false;\n  return ok;\n}\n";

TEST_F(CursorTest, RedWithTheObjectsInTheWayMarked) {
  mem->Put("Data/Scripts/Functions/PlaceBuildingVerify.vqs", kWestFails);
  // SetUp has already installed a verify script under this path, so the cache is cleared to make
  // the replacement take effect.
  TAZSC::ScriptCache::Clear();
  ASSERT_TRUE(tool->SetClass("House"));
  // The house stands 200 to one side of the pointer and the scaffolding 200 to the other, so the
  // preview at (2000, 2200) runs into both at once.
  TAZ::GameObject* blocker = Place("House", Point(2000, 2000));
  blocker->SetRenderObj(new FakeRenderObj);
  TAZ::GameObject* site = Place("HouseSite", Point(2000, 2400));
  // The scaffolding's own class does not say which building it will become; this member does, and
  // the ghost is made from it.
  site->GetClassInstance().SetMemberString(Atom("building_class"), "House");

  tool->RenderVisuals(Point(2000, 2200));
  TAZ::GameObject* preview = tool->GetPreview();
  EXPECT_NE(preview->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  EXPECT_EQ(tool->InfoText().rfind("no: ", 0), 0u) << tool->InfoText();
  EXPECT_NE(blocker->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  // One and not two: the house is marked itself, while the scaffolding is represented by its ghost
  // and stays unmarked.
  EXPECT_EQ(tool->MarkedCount(), 1);
  // The scaffolding shows as a ghost of its building at its place; the ghost carries the mark.
  ASSERT_EQ(tool->ghosts.Size(), 1u);
  TAZ::GameObject* ghost = TAZ::GameObject::FromHandle(tool->ghosts.Handles()[0].value);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->GetPos().x, 2000);
  EXPECT_EQ(ghost->GetPos().y, 2400);
  EXPECT_NE(ghost->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  EXPECT_EQ(site->GetMapFlags() & ZUN::kMapBlockingMark, 0u);

  // On free ground the preview turns back and the marks go.
  tool->RenderVisuals(Point(8000, 8000));
  EXPECT_EQ(tool->GetPreview()->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  EXPECT_EQ(blocker->GetMapFlags() & ZUN::kMapBlockingMark, 0u);
  EXPECT_EQ(tool->MarkedCount(), 0);
  EXPECT_EQ(tool->ghosts.Size(), 0u);
  tool->Cancel();
  EXPECT_FALSE(tool->IsArmed());
}

TEST_F(CursorTest, KeysAndWheelTurnEscapePutsAway) {
  ASSERT_TRUE(tool->SetClass("House"));
  Key("E");
  EXPECT_EQ(tool->pointer.orientation, 30);
  Key("Q");
  Key("Q");
  EXPECT_EQ(tool->pointer.orientation, -30);  // not wrapped
  // Two wheel steps of 30 take the orientation from -30 to 30.
  ASSERT_TRUE(Platform::Inject::Wheel(2, 10, 10));
  KOB::Terminal::PumpMessages();
  EXPECT_EQ(tool->pointer.orientation, 30);
  // The orientation is kept across arming and reaches the placed object.
  ASSERT_TRUE(tool->SetClass("House"));
  EXPECT_EQ(tool->pointer.orientation, 30);
  tool->RenderVisuals(Point(6000, 6000));
  // The pointer holds what the player asked for; the placement is what RenderVisuals worked out
  // from it and what a click uses, so the turn has to reach both.
  EXPECT_EQ(tool->placement.orientation, 30);

  // A click with the cursor hidden is consumed and does nothing.
  KOB::Terminal::HideCursor();
  // A result of 0 means the message was consumed and 1 that it passed on to others; the later
  // SendMouse and SendKey checks read the same way.
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 10, 10, 0), 0);
  EXPECT_EQ(Count("House"), 0);
  KOB::Terminal::ShowCursor();

  Key("Escape");
  EXPECT_FALSE(tool->IsArmed());
  // Unarmed, the keys pass on.
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 'E', 'e'), 1);
}

TEST_F(CursorTest, NoRotateConstantsMeansNoRotateKeys) {
  SetConstants(kConstants);
  ConstructionCursor bare;
  EXPECT_EQ(bare.rotateCW, -1);
  EXPECT_EQ(bare.rotateCCW, -1);
  ASSERT_TRUE(bare.SetClass("House"));
  EXPECT_EQ(bare.OnKey({KOB::Terminal::KEY_DOWN, 'E', 'e'}), 1);
  // The wheel value counts 120 to a step, so 240 is two steps.
  EXPECT_EQ(bare.OnMouse({KOB::Terminal::MOUSE_WHEEL, 0, 0, 240}), 0);
  EXPECT_EQ(bare.pointer.orientation, 30);  // 2 steps of the default 15
  // The fixture's tool is made the registered one again while the local one still exists, since
  // the local one is destroyed when the test ends.
  ZUN::SetConstructionTool(tool.get());
}

TEST_F(CursorTest, TreesCycleAndPlantWithoutPuttingTheToolAway) {
  mem->Put("Data/Scripts/Functions/PlaceBuildingMustStop.vqs", kMustStop);
  ASSERT_EQ(ZUN::GetToolTreeClasses().size(), 2u);  // the unknown name is skipped
  RunBool("PlantTreesStart(); return true;");
  ASSERT_TRUE(tool->IsArmed());
  EXPECT_TRUE(ZUN::GetConstructionModes().plantTrees);
  EXPECT_EQ(tool->pointer.className, Atom("Oak"));
  // With two classes any change lands on the other one, so the wanted names alternate, and the
  // steps wrap round the ends of the list. The random key, 56, must also move off the current
  // class here, from Oak to Pine.
  const struct {
    int vk;
    const char* want;
  } keys[] = {{187, "Pine"}, {107, "Oak"}, {109, "Pine"}, {189, "Oak"}, {56, "Pine"}, {106, "Oak"}};
  for (const auto& k : keys) {
    EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, k.vk, 0), 0) << k.vk;
    EXPECT_EQ(tool->pointer.className, Atom(k.want)) << k.vk;
    // The placement changes together with the pointer, without waiting for the next RenderVisuals,
    // so a click straight after the key would not plant the previous tree.
    EXPECT_EQ(tool->placement.className, Atom(k.want)) << k.vk;
  }
  tool->RenderVisuals(Point(6000, 6000));
  Click(0);
  tool->RenderVisuals(Point(8000, 6000));
  Click(0);
  EXPECT_EQ(Count("Oak"), 2);
  EXPECT_TRUE(tool->IsArmed());
  tool->Cancel();
  EXPECT_FALSE(ZUN::GetConstructionModes().plantTrees);
  // Decorations: one class, the random key keeps it.
  ASSERT_TRUE(tool->StartPlaceDecorations());
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 56, 0), 0);
  EXPECT_EQ(tool->pointer.className, Atom("Statue"));
}

TEST_F(CursorTest, EmptyTreeListLeavesTheToolAsItWas) {
  // The call returns the tool's own list by reference, so clearing it here is what PlantTreesStart
  // then finds.
  ZUN::GetToolTreeClasses().clear();
  ASSERT_TRUE(tool->SetClass("House"));
  RunBool("PlantTreesStart(); return true;");
  EXPECT_TRUE(tool->IsArmed());
  EXPECT_EQ(tool->pointer.className, Atom("House"));
  EXPECT_FALSE(ZUN::GetConstructionModes().plantTrees);
}

// The footprint overlay: the preview shows its border, body, access and levelling outlines; a
// forbidding house its body and access; an object that neither forbids nor is removed nothing.
TEST_F(CursorTest, FootprintOverlayOfPreviewHouseAndBush) {
  ASSERT_TRUE(tool->SetClass("House"));
  tool->RenderVisuals(Point(6000, 6000));
  TAZ::GameObject* house = Place("House", Point(3000, 3000));
  TAZ::GameObject* bush = Place("Bush", Point(9000, 3000));
  // Reduces the polygons to their set of colours, so their number and order do not matter to the
  // checks.
  auto colours = [](const std::vector<ZUN::OverlayPolygon>& v) {
    std::set<KOB::u32> c;
    for (const auto& p : v) c.insert(p.argb);
    return c;
  };
  const auto preview = ZUN::FootprintOverlay(tool.get(), tool->GetPreview(), 0);
  const auto c = colours(preview);
  EXPECT_TRUE(c.count(0xFF000FFFu)) << "body";
  EXPECT_TRUE(c.count(0x0FFFAF40u)) << "access";
  EXPECT_TRUE(c.count(0xFF8000FFu) || c.count(0x0FFFFF40u) || c.count(0xFFF0FFFFu)) << "outlines";
  const auto other = ZUN::FootprintOverlay(tool.get(), house, 0);
  // An exact comparison, unlike the one for the preview: the house must show body and access and
  // no further outline.
  EXPECT_EQ(colours(other), (std::set<KOB::u32>{0xFF000FFFu, 0x0FFFAF40u}));
  const auto red = ZUN::FootprintOverlay(tool.get(), house, 2);
  EXPECT_EQ(colours(red), (std::set<KOB::u32>{0xFFFF0000u}));
  EXPECT_TRUE(ZUN::FootprintOverlay(tool.get(), bush, 0).empty());
  // With "ucForbid" equal to "ucRemove" nothing shows.
  SetConstants(std::string(kConstants) + "ucRemove = 2\n");
  EXPECT_TRUE(ZUN::FootprintOverlay(tool.get(), house, 0).empty());
}

// Sets up an aqueduct site and a finished well belonging to it at (3000, 6000), the start of the
// spans. The site's list starts empty, so an entry found after a placement was added by that
// placement.
struct AqueductTest : CursorTest {
  void SetUp() override {
    CursorTest::SetUp();
    site = Place("AqueductSite", Point(1500, 6000));
    start = Place("AqueductWell", Point(3000, 6000));
    start->GetClassInstance().SetMemberObject(Atom("parent"), site);
    site->GetClassInstance().SetMemberObjList(Atom("next_objects"), new TAZ::ObjList);
  }
  TAZ::GameObject* site = nullptr;
  TAZ::GameObject* start = nullptr;
  // The class a preview piece shows.
  static Atom Shows(TAZ::GameObject* o) {
    const char* c = o->GetClassInstance().GetMemberString(Atom("current_class"));
    return Atom(c ? c : "");
  }
  // Counts the live preview parts by the class they show, since their own class is not the one
  // they stand for.
  int Pieces(const char* cls) {
    int n = 0;
    tool->parts.ForEachLive([&](TAZ::GameObject* o) {
      if (Shows(o) == Atom(cls)) ++n;
    });
    return n;
  }
};

TEST_F(AqueductTest, SpanLaidOutOnFlatGroundAndPlaced) {
  mem->Put("Data/Scripts/Functions/PlaceScaffoldingObject.vqs", kPlaceScaffolding);
  // An object variable that was never assigned gives no well to start from, so the tool must stay
  // unarmed.
  EXPECT_TRUE(RunBool("object o; PlaceAqueductStart(o); return !IsConstructionActive();"));
  ASSERT_TRUE(tool->StartAqueduct(start));
  EXPECT_EQ(ZUN::GetAqueductTuning().segmentSpacing, 1000);
  EXPECT_EQ(ZUN::GetAqueductTuning().wellSpacing, 500);
  // n = (500 + 3000 - 1000) / 1000 + 1 = 3; the end stands 2 * 1000 + 1000 east.
  tool->RenderVisuals(Point(6000, 6000));
  EXPECT_EQ(tool->placement.position, Point(6000, 6000, 1000));
  EXPECT_TRUE(tool->placement.reason.empty()) << tool->placement.reason;
  EXPECT_EQ(Pieces("AqueductSegment2"), 3);
  EXPECT_EQ(Pieces("AqueductPillar"), 3);
  EXPECT_EQ(Pieces("AqueductOverflow"), 1);
  EXPECT_EQ(Pieces("AqueductSpout"), 1);
  EXPECT_EQ(Pieces("AqueductWell"), 1);
  EXPECT_EQ(tool->InfoTitle(), Tr("[[53][Place Aqueduct][]]"));
  // The first segment stands one well spacing from the start, 3000 + 500, and the others follow at
  // 1000 each. The loop relies on the parts being visited in the order they lie, from the start
  // outwards.
  const s32 xs[] = {3500, 4500, 5500};
  int i = 0;
  tool->parts.ForEachLive([&](TAZ::GameObject* o) {
    if (Shows(o) != Atom("AqueductSegment2")) return;
    EXPECT_EQ(o->GetPos(), Point(xs[i++], 6000, 1000));
    EXPECT_EQ(o->GetOrientation(), 90);
  });

  Click(0);
  EXPECT_EQ(Count("AqueductWellBase"), 1);
  EXPECT_EQ(Count("AqueductSegment2"), 3);
  // The starting well and the new one at the far end.
  EXPECT_EQ(Count("AqueductWell"), 2);
  TAZ::ObjList* next = site->GetClassInstance().GetMemberObjList(Atom("next_objects"));
  ASSERT_NE(next, nullptr);
  // The new base is linked both ways: the site lists it in next_objects, and the base points back
  // at the site through scaffolding_parent_object.
  ASSERT_EQ(next->Size(), 1u);
  TAZ::GameObject* made = TAZ::GameObject::FromHandle(next->Handles()[0].value);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassInstance().GetMemberObject(Atom("scaffolding_parent_object")), site);
}

// The span's length counts the well's height over the pointer's ground.
TEST_F(AqueductTest, SpanFromARaisedWellCountsItsHeight) {
  start->SetPos(Point(3000, 6000, 3000));
  ASSERT_TRUE(tool->StartAqueduct(start));
  tool->RenderVisuals(Point(6000, 6000));
  // The pointer stands on the ground at 1000: sqrt(3000^2 + 2000^2) = 3605, so
  // n = (500 + 3605 - 1000) / 1000 + 1 = 4, and the end stands 3 * 1000 + 1000 east.
  EXPECT_EQ(Pieces("AqueductSegment1") + Pieces("AqueductSegment2"), 4);
  EXPECT_EQ(tool->placement.position, Point(7000, 6000, 1000));
}

TEST_F(AqueductTest, DirectionSnapsToEightWays) {
  ASSERT_TRUE(tool->StartAqueduct(start));
  // East is 90 and growing y is 180. The first pointer lies 1092 over 3000, about 20 degrees off
  // east, and snaps back to 90; the second, 1399 over 3000, is about 25 degrees off, past the
  // half-way 22.5, and snaps to 135.
  const struct {
    Point pointer;
    s32 orientation;
  } cases[] = {{Point(6000, 7092), 90}, {Point(6000, 7399), 135}, {Point(3000, 9000), 180}};
  for (const auto& c : cases) {
    tool->RenderVisuals(c.pointer);
    // Without this flag a layout with no such segment would pass, because the check inside the
    // loop would never run.
    bool seen = false;
    tool->parts.ForEachLive([&](TAZ::GameObject* o) {
      if (Shows(o) != Atom("AqueductSegment2")) return;
      EXPECT_EQ(o->GetOrientation(), c.orientation) << c.pointer.x << "," << c.pointer.y;
      seen = true;
    });
    EXPECT_TRUE(seen);
  }
}

TEST_F(AqueductTest, GroundDecidesTheVerdict) {
  // Ground samples stand 400 apart, so i = 11 is x = 4400, beside the second segment at 4500, and
  // i = j = 15 is (6000, 6000), where the new well would stand. In the second case n = (500 + 2973
  // - 1000) / 1000 + 1 = 3, which ends at 6000.
  const struct {
    const char* name;
    s32 i, j, height;
    Point pointer;
    const char* reason;
  } cases[] = {
      {"ground under a segment rises", 11, 15, 3000, Point(6000, 6000),
       "[[55][Terrain too rugged to allow the construction of an Aqueduct][]]"},
      // The pointer half way up the raised sample, 1000 above the well: the span of 2973
      // (its height counted) still ends on the raised sample at x = 6000.
      {"new well's ground too high", 15, 15, 3000, Point(5800, 6000),
       "[[54][Insufficient height to build aqueduct][]]"},
  };
  for (const auto& c : cases) {
    const u16 was = H(c.i, c.j);
    H(c.i, c.j) = u16(c.height);
    ASSERT_TRUE(tool->StartAqueduct(start));
    tool->RenderVisuals(c.pointer);
    EXPECT_EQ(tool->placement.position.x, 6000) << c.name;
    EXPECT_EQ(tool->placement.reason, Tr(c.reason)) << c.name;
    EXPECT_NE(tool->GetPreview()->GetMapFlags() & ZUN::kMapBlockingMark, 0u) << c.name;
    // A failed aqueduct click passes on and places nothing.
    EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 10, 10, 0), 1) << c.name;
    EXPECT_EQ(Count("AqueductWellBase"), 0) << c.name;
    tool->Cancel();
    // The ground is put back so that the next case starts flat with its own single raised sample.
    H(c.i, c.j) = was;
  }
}

TEST_F(AqueductTest, SpanLosesSegmentsAtTheEdgeOfThePlayableGround) {
  start->SetPos(Point(9000, 6000));
  ASSERT_TRUE(tool->StartAqueduct(start));
  tool->RenderVisuals(Point(12000, 6000));
  // The pointer asks for 3 segments ending at x = 12000. One is dropped, and the end moves back to
  // 9000 + 1 * 1000 + 1000 = 11000.
  EXPECT_EQ(Pieces("AqueductSegment2"), 2);
  EXPECT_EQ(tool->placement.position.x, 11000);
  tool->Cancel();
  // The same span of 2 is now below the minimum, so it is refused instead of shortened.
  SetConstants(std::string(kConstants) + "MinAqueductSegments = 3\n");
  ASSERT_TRUE(tool->StartAqueduct(start));
  tool->RenderVisuals(Point(12000, 6000));
  EXPECT_EQ(tool->placement.reason, Tr("[[56][Cannot place an aqueduct here][]]"));
}

// The preview, its arrow and the aqueduct's parts go through the one destruction rule: one that
// engine code holds (running its scripts) is deleted when it is let go, not under the hold.
TEST_F(AqueductTest, PreviewObjectsHeldByEngineCodeGoWhenLetGo) {
  const auto arm = [this] {
    RunBool("SetConstructionCursor(\"FishermanHut\"); return true;");
    EXPECT_TRUE(tool->IsArmed());
    return tool->GetPreview();
  };
  const auto firstPart = [this] {
    TAZ::GameObject* part = nullptr;
    tool->parts.ForEachLive([&](TAZ::GameObject* o) {
      if (!part) part = o;
    });
    return part;
  };
  // Each case pairs a way to get a live preview object with the tool action that destroys it. The
  // object must be made first, because the action depends on the tool being armed by it.
  struct Case {
    const char* what;
    std::function<TAZ::GameObject*()> make;
    std::function<void()> destroy;
  } cases[] = {
      {"preview put away", arm, [this] { Click(1); }},
      {"preview's arrow put away",
       [&] {
         // The arrow on the hut's door spot is its single attachment; a preview without one gives
         // null instead of reading past the end.
         TAZ::GameObject* p = arm();
         return p && p->GetAttachCount() > 0 ? p->GetAttach(0) : nullptr;
       },
       [this] { Click(1); }},
      {"aqueduct part laid out again",
       [&] {
         EXPECT_TRUE(tool->StartAqueduct(start));
         tool->RenderVisuals(Point(6000, 6000));
         return firstPart();
       },
       [this] { tool->RenderVisuals(Point(7000, 6000)); }},
  };
  for (const Case& c : cases) {
    ExpectDestroyedWhenLetGo(c.make(), c.destroy, c.what);
    tool->Cancel();
  }
}

}  // namespace
}  // namespace ZUNTest
