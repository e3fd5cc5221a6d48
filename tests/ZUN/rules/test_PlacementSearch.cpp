// The construction tool's position step: an invalid pointer slides to the boundary east of a
// blocking house and stays there while the pointer stays near, the placeholder script's verdicts,
// a missing verify script, and bisection between a valid and an invalid point.
#include <gtest/gtest.h>

#include "../ConstructionFixture.h"
#include "KOB/crTerminal.h"
#include "platform/plEventInject.h"

namespace ZUNTest {
namespace {

using ZUN::ConstructionCursor;
using ZUN::PlacementRequest;

struct SearchTest : ConstructionFixture {
  void SetUp() override {
    ConstructionFixture::SetUp();
    cursor.pointer = PlacementRequest(Atom("House"), Point(0, 0));
  }
  bool ValidAt(s32 x, s32 y) {
    PlacementRequest r(Atom("House"), Point(x, y));
    r.position = ZUN::ClampToPlayableGround(r.position);
    return PlacementRequest::VerifyWithParts(r);
  }
  ConstructionCursor cursor;
};

// The pointer request of the tool names no realm: checks run on the current one.
// A house at (4000, 4000) blocks a new house whose body reaches x = 4200 + 200: the first
// valid position east of the pointer lies just past x = 4400.
TEST_F(SearchTest, InvalidPointerSlidesToTheBoundaryAndStays) {
  PutVerifyScript();
  Place("House", Point(4000, 4000));
  ASSERT_FALSE(ValidAt(4100, 4000));
  ASSERT_TRUE(ValidAt(4550, 4000));
  EXPECT_TRUE(cursor.UpdatePosition(Point(4100, 4000)));
  const Point found = cursor.placement.position;
  EXPECT_EQ(found.y, 4000);
  EXPECT_TRUE(ValidAt(found.x, found.y));
  // Bisection stops once a probe lands within 10 units of the last: the boundary is within 20.
  EXPECT_FALSE(ValidAt(found.x - 20, found.y));
  EXPECT_GT(found.x, 4400);
  EXPECT_EQ(found.z, 1000);
  EXPECT_TRUE(cursor.placement.reason.empty());
  EXPECT_EQ(cursor.failedConflicts.Size(), 1u);
  // The pointer moves less than 200: the found position is kept.
  EXPECT_TRUE(cursor.UpdatePosition(Point(4250, 4050)));
  EXPECT_EQ(cursor.placement.position, found);
  // Far away on free ground the pointer position itself is valid.
  EXPECT_TRUE(cursor.UpdatePosition(Point(8000, 8000)));
  EXPECT_EQ(cursor.placement.position.x, 8000);
}

TEST_F(SearchTest, WithoutVerifyScriptThePreviewStaysAtThePointer) {
  EXPECT_FALSE(cursor.UpdatePosition(Point(4100, 4000)));
  EXPECT_EQ(cursor.placement.position, Point(4100, 4000, 1000));
  EXPECT_FALSE(PlacementRequest::Verify(cursor.placement));
  EXPECT_TRUE(cursor.placement.reason.empty());
}

TEST_F(SearchTest, PointerIsClampedToThePlayableGround) {
  PutVerifyScript();
  W(5, 5) = 3000;  // water above ground at (2000, 2000)
  EXPECT_TRUE(cursor.UpdatePosition(Point(-50, 20000)));
  EXPECT_EQ(cursor.pointer.position, Point(1000, 11800, 1000));
  EXPECT_EQ(ZUN::ClampToPlayableGround(Point(2000, 2000)), Point(2000, 2000, 3000));
  ZUN::SetConstructionRealm(nullptr);
  EXPECT_EQ(ZUN::ClampToPlayableGround(Point(-50, 20000, 7)), Point(-50, 20000, 7));
}

TEST_F(SearchTest, PlaceholderScriptVerdicts) {
  PutVerifyScript();
  // Above 0 takes the adjusted placement; 0 refuses (and without conflicts puts the placement
  // back to the pointer); below 0 means no placeholder.
  mem->Put("Data/Scripts/Functions/PlaceBuildingFindPlaceholder.vqs",
           "int PlaceBuildingFindPlaceholder(object realm, int player, string* cls, point* pos, "
           "int* orientation, int* scale, string* reason, objlist conflicts)\n{\n"
           "  cls = \"Bare\";\n  orientation = 90;\n  scale = 50;\n"
           "  if (pos.x < 3000) return 1;\n"
           "  if (pos.x < 6000) { reason = \"no\"; return 0; }\n"
           "  return -1;\n}\n");
  EXPECT_TRUE(cursor.UpdatePosition(Point(2000, 2000)));
  EXPECT_EQ(std::string(cursor.placement.className.GetText()), "Bare");
  EXPECT_EQ(cursor.placement.orientation, 90);
  EXPECT_EQ(cursor.placement.scale, 50);

  EXPECT_FALSE(cursor.UpdatePosition(Point(4000, 2000)));
  EXPECT_EQ(std::string(cursor.placement.className.GetText()), "House");
  EXPECT_EQ(cursor.placement.orientation, 0);
  EXPECT_EQ(cursor.pointer.reason, "no");

  EXPECT_TRUE(cursor.UpdatePosition(Point(8000, 2000)));
  EXPECT_EQ(std::string(cursor.placement.className.GetText()), "Bare");
}

TEST_F(SearchTest, BisectionFindsTheBoundaryFromEitherSide) {
  PutVerifyScript();
  Place("House", Point(4000, 4000));
  PlacementRequest r(Atom("House"), Point(0, 0));
  const Point valid = ZUN::ClampToPlayableGround(Point(5000, 4000));
  const Point invalid = ZUN::ClampToPlayableGround(Point(4000, 4000));
  const Point p = PlacementRequest::Bisect(r, valid, invalid);
  EXPECT_EQ(r.position, p);
  EXPECT_TRUE(ValidAt(p.x, p.y));
  EXPECT_FALSE(ValidAt(p.x - 20, p.y));
}

TEST_F(SearchTest, PartsAreCheckedWithTheirCurrentClass) {
  PutVerifyScript();
  // A preview part whose class would stand on a house: the request fails with its reason and
  // its conflicts, though the request itself is free.
  const s32 blocker = Place("House", Point(6000, 6000))->GetHandle();
  TAZ::GameObject* part = Place("Bush", Point(6000, 6000));
  ASSERT_NE(part, nullptr);
  PlacementRequest r = Request("House", Point(3000, 3000));
  r.parts.Handles().push_back(TAZ::Handle{part->GetHandle()});
  // A part without the member does not count.
  EXPECT_TRUE(PlacementRequest::VerifyWithParts(r));
  TAZ::GameObject* preview = Place("Preview", Point(6000, 6000));
  ASSERT_NE(preview, nullptr);
  preview->GetClassInstance().SetMemberString(Atom("current_class"), "House");
  r.parts.Handles().push_back(TAZ::Handle{preview->GetHandle()});
  EXPECT_FALSE(PlacementRequest::VerifyWithParts(r));
  EXPECT_EQ(r.reason, Tr("[[44][The objects in red block the construction][]]"));
  EXPECT_EQ(Handles(r.conflicts), std::vector<s32>{blocker});
}

}  // namespace
}  // namespace ZUNTest

namespace ZUNTest {
namespace {

// Ctrl held (through the window's key events): a valid position slides east against the first
// obstacle the probes meet, so that buildings line up.
TEST_F(SearchTest, CtrlSlidesAValidPositionAgainstTheFirstObstacle) {
  ASSERT_TRUE(KOB::RenderWindow::Init("construction", 64, 48, 0, 0));
  KOB::Terminal::PumpMessages();
  KOB::Terminal::SetActive(true);
  PutVerifyScript();
  Place("House", Point(5000, 4000));  // its body starts at x = 4800
  ASSERT_TRUE(ValidAt(4200, 4000));
  EXPECT_TRUE(cursor.UpdatePosition(Point(4200, 4000)));
  EXPECT_EQ(cursor.placement.position.x, 4200);  // Ctrl up: a valid pointer stays

  ZUN::ConstructionCursor::ForgetPositions();
  ASSERT_TRUE(Platform::Inject::Key("Left Ctrl", true, Platform::Inject::kCtrl));
  KOB::Terminal::PumpMessages();
  ASSERT_NE(KOB::Terminal::GetKeyState(0x11), 0);
  EXPECT_TRUE(cursor.UpdatePosition(Point(4200, 4000)));
  const Point slid = cursor.placement.position;
  EXPECT_EQ(slid.y, 4000);
  EXPECT_LT(slid.x, 4600);  // the new body ends before x = 4800
  EXPECT_GT(slid.x, 4560);
  EXPECT_TRUE(ValidAt(slid.x, slid.y));
  EXPECT_FALSE(ValidAt(slid.x + 20, slid.y));

  Platform::Inject::Key("Left Ctrl", false);
  KOB::Terminal::PumpMessages();
  KOB::Terminal::Done();
}

}  // namespace
}  // namespace ZUNTest
