// Attachments and groups of game objects.
#include <gtest/gtest.h>

#include "ObjectFixture.h"
#include "TAZ/geGameSession.h"

namespace {

using namespace TAZ;
using namespace TAZTest;
const s32 H = KOB::kNoHeight;

struct AttachTest : ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    ASSERT_EQ(idle, 0);
  }
  s32 Spot(const char* type) {
    s32 b, e;
    shed->GetSpotRange(idle, GetSpotTypeId(type), b, e);
    return b;
  }
  // Where a child on a spot must stand at time t.
  static Point Expected(const GameObject& parent, const Point& offset, s32 t) {
    const Point p = parent.GetPosAt(t);
    Point q = TransformLocalPoint(parent.GetScale(), offset, p, parent.GetOrientationAt(t));
    if (q.z == H) q.z = p.z;
    return q;
  }
};

TEST_F(AttachTest, ChildrenFollowTheirParentThroughAMoveSequence) {
  Shed parent(realm.get(), shed);
  auto* onDoor = new Shed(realm.get(), shed);
  auto* onFlag = new Shed(realm.get(), shed);
  auto* onPerch = new Shed(realm.get(), shed);
  parent.SetPos({4000, 4000, 10});
  parent.Attach(onDoor, Spot("Door"), false);
  parent.Attach(onFlag, Spot("Flag"), false);
  parent.Attach(onPerch, Spot("Perch"), false);
  const Point door = shed->GetSpotPos(Spot("Door")), perch = shed->GetSpotPos(Spot("Perch"));
  EXPECT_FALSE(onDoor->FollowsBone());
  EXPECT_TRUE(onFlag->FollowsBone());

  struct Step {
    const char* name;
    void (*act)(GameObject&);
    s32 until;        // game time the step's checks run to
    s32 passedScale;  // the parent's scale when it last passed a move on
  } steps[] = {
      {"jump", [](GameObject& p) { p.SetPos({5000, 4000, 20}); }, 0, 100},
      {"turn", [](GameObject& p) { p.SetOrientation(90, 0, 0); }, 0, 100},
      {"move over time", [](GameObject& p) { p.MoveTo({6000, 5000, 20}, 0, 1000); }, 1000, 100},
      {"turn after the move", [](GameObject& p) { p.SetOrientation(180, 1000, 500); }, 1500,
       100},
      {"scale", [](GameObject& p) { p.SetScale(200); }, 1500, 100},
      {"move on the terrain", [](GameObject& p) { p.MoveTo({7000, 5000, H}, 1500, 400); }, 1900,
       200},
  };
  for (const auto& s : steps) {
    s.act(parent);
    for (s32 t = 0; t <= s.until; t += 100) {
      SCOPED_TRACE(testing::Message() << s.name << " at " << t);
      EXPECT_EQ(onDoor->GetPosAt(t), Expected(parent, door, t));
      EXPECT_EQ(onPerch->GetPosAt(t), Expected(parent, perch, t));
      EXPECT_EQ(onFlag->GetPosAt(t), parent.GetPosAt(t));
      EXPECT_EQ(onDoor->GetOrientationAt(t), parent.GetOrientationAt(t) + 90);
      EXPECT_EQ(onFlag->GetOrientationAt(t), parent.GetOrientationAt(t));
    }
    // The children's own targets are kept in step with the parent's.
    EXPECT_EQ(onFlag->GetPos(), parent.GetPos()) << s.name;
    EXPECT_EQ(onDoor->GetPos(),
              TransformLocalPoint(s.passedScale, door, parent.GetPos(), parent.GetOrientation()))
        << s.name;
  }
  // Spot scale 50 of a parent at 200: a child at scale 100 counts 100.
  EXPECT_EQ(onPerch->GetWorldScale(), 100);
  EXPECT_EQ(parent.GetAttachCount(), 3);
}

TEST_F(AttachTest, AttachingToAMovingParentJoinsItsMove) {
  Shed parent(realm.get(), shed);
  auto* child = new Shed(realm.get(), shed);
  parent.SetPos({1000, 1000, 0});
  parent.MoveTo({3000, 1000, 0}, 0, 2000);
  SetTime(500);
  parent.Attach(child, Spot("Door"), false);
  parent.Detach();  // no parent: nothing happens
  child->RemoveAttach(&parent);
  child->Detach();
  // Free again, it keeps the move it was given: from where it stood to the door at the target.
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetAttachSpot(), -1);
  EXPECT_EQ(child->GetPosAt(500), Point(1600, 1000, 0));
  EXPECT_EQ(child->GetPos(), Point(3100, 1000, 0));
  // The child's move lasts as long as the parent's whole move, from the moment it joined.
  EXPECT_EQ(child->GetPosAt(2500), Point(3100, 1000, 0));
  EXPECT_EQ(child->GetOrientationAt(2500), 90);
  delete child;
}

TEST_F(AttachTest, AParentOffTheMapTakesItsChildOff) {
  Shed parent(realm.get(), shed);
  auto* child = new Shed(realm.get(), shed);
  child->SetPos({10, 10, 10});
  parent.Attach(child, Spot("Door"), false);
  EXPECT_TRUE(child->IsOffMap());
  parent.SetPos({2000, 2000, 0});
  EXPECT_EQ(child->GetPos(), Point(2100, 2000, 0));
}

TEST_F(AttachTest, NothingAttachesToAnObjectWithoutEntityOrToItsOwnChild) {
  GameObject bare;
  Shed a(realm.get(), shed);
  auto* b = new Shed(realm.get(), shed);
  bare.Attach(b, 0, false);
  EXPECT_EQ(b->GetParent(), nullptr);
  a.Attach(b, Spot("Door"), false);
  b->Attach(&a, Spot("Door"), false);  // would make a loop
  b->Attach(b, Spot("Door"), false);
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(b->GetParent(), &a);
  EXPECT_EQ(b->GetAttachCount(), 0);
}

TEST_F(AttachTest, AttachmentIndicesAndReplace) {
  std::vector<const Shed*> gone;
  Shed parent(realm.get(), shed);
  Shed* c[4];
  for (auto*& x : c) x = new Shed(realm.get(), shed, &gone);
  const s32 door = Spot("Door"), roof = Spot("Roof");
  parent.Attach(c[0], door, false);
  parent.Attach(c[1], roof, false);
  parent.Attach(c[2], door, false);
  for (s32 n : {-1, 3}) {
    EXPECT_EQ(parent.GetAttach(n), nullptr) << n;
    EXPECT_EQ(parent.RemoveAttachAt(n), nullptr) << n;
  }
  EXPECT_EQ(parent.GetAttachCount(), 3);
  // Removing 0 moves the last into its place.
  EXPECT_EQ(parent.RemoveAttachAt(0), c[0]);
  EXPECT_EQ(parent.GetAttach(0), c[2]);
  EXPECT_EQ(c[0]->GetParent(), nullptr);
  parent.Attach(c[0], door, false);
  // Replacing destroys every child already on that spot, however many.
  parent.Attach(c[3], door, true);
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(parent.GetAttachCount(), 2);
  EXPECT_EQ(parent.GetAttach(0), c[1]);
  EXPECT_EQ(parent.GetAttach(1), c[3]);
  // Moving a child to another parent takes it from the first.
  Shed other(realm.get(), shed);
  other.Attach(c[1], door, false);
  EXPECT_EQ(parent.GetAttachCount(), 1);
  EXPECT_EQ(c[1]->GetParent(), &other);
}

TEST_F(AttachTest, DestroyingAParentDestroysItsChildrenFromTheFront) {
  std::vector<const Shed*> gone;
  auto* parent = new Shed(realm.get(), shed, &gone);
  Shed* c[4];
  for (auto*& x : c) {
    x = new Shed(realm.get(), shed, &gone);
    parent->Attach(x, Spot("Door"), false);
  }
  auto* grandchild = new Shed(realm.get(), shed, &gone);
  c[1]->Attach(grandchild, Spot("Roof"), false);
  delete parent;
  // Each child takes attachment 0; the last moves into its place. (A Shed notes its end before
  // its game-object part destroys what hangs on it.)
  const std::vector<const Shed*> order = {parent, c[0], c[3], c[2], c[1], grandchild};
  EXPECT_EQ(gone, order);
}

// A session that holds one more object besides its realm.
struct HoldingSession : GameSession {
  const GameObject* kept = nullptr;
  bool HoldsObject(const GameObject* o) const override {
    return o == kept || GameSession::HoldsObject(o);
  }
};

TEST_F(AttachTest, AnObjectTheSessionHoldsOutlivesTheParentItHangsOn) {
  HoldingSession session;
  SetCurrentSession(&session);
  std::vector<const Shed*> gone;
  auto* kept = new Shed(realm.get(), shed, &gone);
  session.kept = kept;
  auto* parent = new Shed(realm.get(), shed, &gone);
  auto* other = new Shed(realm.get(), shed, &gone);
  parent->Attach(kept, Spot("Door"), false);
  parent->Attach(other, Spot("Door"), false);
  delete parent;
  EXPECT_EQ(gone, (std::vector<const Shed*>{parent, other}));
  EXPECT_EQ(kept->GetParent(), nullptr);
  // Nor does replacing the children on its spot take it.
  Shed holder(realm.get(), shed);
  holder.Attach(kept, Spot("Door"), false);
  holder.Attach(new Shed(realm.get(), shed, &gone), Spot("Door"), true);
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(holder.GetAttachCount(), 1);
  session.kept = nullptr;
  delete kept;
  SetCurrentSession(nullptr);
}

TEST_F(AttachTest, DestroyingAChildTakesItFromItsParent) {
  Shed parent(realm.get(), shed);
  auto* a = new Shed(realm.get(), shed);
  auto* b = new Shed(realm.get(), shed);
  parent.Attach(a, Spot("Door"), false);
  parent.Attach(b, Spot("Door"), false);
  delete a;
  EXPECT_EQ(parent.GetAttachCount(), 1);
  EXPECT_EQ(parent.GetAttach(0), b);
}

TEST_F(AttachTest, AStateChangeMovesChildrenToSpotsOfTheSameName) {
  Shed parent(realm.get(), shed);
  auto* onDoor = new Shed(realm.get(), shed);
  auto* onRoof = new Shed(realm.get(), shed);
  parent.Attach(onDoor, Spot("Door") + 1, false);  // the second door
  parent.Attach(onRoof, Spot("Roof"), false);
  parent.UpdateAttachSpots(walk);
  s32 b, e;
  shed->GetSpotRange(walk, GetSpotTypeId("Door"), b, e);
  EXPECT_EQ(onDoor->GetAttachSpot(), b);  // the first door of the new state
  EXPECT_EQ(onRoof->GetAttachSpot(), Spot("Roof"));  // none there: kept
  parent.UpdateAttachSpots(idle);
  EXPECT_EQ(onDoor->GetAttachSpot(), Spot("Door"));
}

TEST_F(AttachTest, SetStateMovesChildrenAndDeepFlagsReachEveryLevel) {
  Shed parent(realm.get(), shed);
  auto* onDoor = new Shed(realm.get(), shed);
  auto* grandChild = new Shed(realm.get(), shed);
  parent.Attach(onDoor, Spot("Door") + 1, false);
  onDoor->Attach(grandChild, Spot("Roof"), false);
  parent.SetState(walk);
  s32 b, e;
  shed->GetSpotRange(walk, GetSpotTypeId("Door"), b, e);
  EXPECT_EQ(onDoor->GetAttachSpot(), b);
  EXPECT_EQ(grandChild->GetAttachSpot(), Spot("Roof"));  // its parent's state did not change

  const u32 bit = GameObject::kMapSelectable;
  parent.SetMapFlagsDeep(bit);
  for (GameObject* o : {static_cast<GameObject*>(&parent), static_cast<GameObject*>(onDoor),
                        static_cast<GameObject*>(grandChild)})
    EXPECT_EQ(o->GetMapFlags() & bit, bit);
  onDoor->ClearMapFlagsDeep(bit);
  EXPECT_EQ(parent.GetMapFlags() & bit, bit);
  EXPECT_EQ(onDoor->GetMapFlags() & bit, 0u);
  EXPECT_EQ(grandChild->GetMapFlags() & bit, 0u);
}

// ---- groups ---------------------------------------------------------------------------------

std::vector<GameObject*> Members(GameObject& o) {
  std::vector<GameObject*> out;
  auto e = o.GetGroupEnum();
  EXPECT_EQ(e->Get(), nullptr);
  while (e->Next()) out.push_back(e->Get());
  EXPECT_EQ(e->Get(), nullptr);
  EXPECT_FALSE(e->Next());
  return out;
}

TEST_F(AttachTest, GroupsFormRingsAndDissolveAsAWhole) {
  GameObject a, b, c, d;
  std::deque<Handle> list = {{a.GetHandle()}, {b.GetHandle()}, {c.GetHandle()}};
  Group(list);
  EXPECT_EQ(Members(a), (std::vector<GameObject*>{&a, &b, &c}));
  EXPECT_EQ(Members(b), (std::vector<GameObject*>{&b, &c, &a}));
  EXPECT_TRUE(Members(d).empty());
  auto e = a.GetGroupEnum();
  e->Next();
  e->Next();
  e->Reset();
  ASSERT_TRUE(e->Next());
  EXPECT_EQ(e->Get(), &a);

  // Regrouping an object takes it out of its old group, which dissolves.
  std::deque<Handle> pair = {{c.GetHandle()}, {d.GetHandle()}};
  Group(pair);
  EXPECT_FALSE(a.IsGrouped());
  EXPECT_FALSE(b.IsGrouped());
  EXPECT_EQ(Members(d), (std::vector<GameObject*>{&d, &c}));

  // Ungrouping one member dissolves its whole group.
  std::deque<Handle> one = {{d.GetHandle()}};
  Ungroup(one);
  EXPECT_FALSE(c.IsGrouped());
  EXPECT_FALSE(d.IsGrouped());

  // One object alone is grouped with itself and enumerated once; a repeated entry counts once.
  std::deque<Handle> self = {{a.GetHandle()}, {a.GetHandle()}};
  Group(self);
  EXPECT_TRUE(a.IsGrouped());
  EXPECT_EQ(Members(a), (std::vector<GameObject*>{&a}));
}

TEST_F(AttachTest, StaleHandlesAreClearedAndDestroyedMembersLeaveTheGroup) {
  GameObject a, b;
  auto* c = new GameObject;
  const s32 stale = c->GetHandle();
  std::deque<Handle> list = {{a.GetHandle()}, {c->GetHandle()}, {b.GetHandle()}};
  Group(list);
  delete c;  // every other member ends ungrouped
  EXPECT_FALSE(a.IsGrouped());
  EXPECT_FALSE(b.IsGrouped());
  Group(list);
  EXPECT_EQ(list[1].value, 0);
  EXPECT_NE(stale, 0);
  EXPECT_EQ(Members(a), (std::vector<GameObject*>{&a, &b}));
}

}  // namespace
