// Object operations: objects found again by editor id (a placement next to another object of
// the same class and x), members restored on re-creation, selection changes, and the scale,
// height and rotation operations acting on their own objects.
#include <gtest/gtest.h>

#include <cstring>

#include "EditFixture.h"
#include "editor/ObjectOps.h"

namespace EDITTest {
namespace {

struct ObjectOpTest : EditFixture {
  // The selection is kept in two places, the handle list and the 0x2 map flag. Each call also
  // expects the two to agree, so a test can fail here even when the returned value is the one it
  // wanted.
  bool Selected(TAZ::GameObject* o) const {
    bool listed = false;
    for (const TAZ::Handle& h : selection->Handles()) listed |= h.value == o->GetHandle();
    EXPECT_EQ(listed, (o->GetMapFlags() & 0x2) != 0);
    return listed;
  }
};

TEST_F(ObjectOpTest, UndoingAPlacementLeavesTheObjectBesideIt) {
  TAZ::GameObject* old = Make("Tree", {1000, 1000});
  // Same class and same position as the first tree, so a search by those alone could remove the
  // wrong one. The handle check after the undo tells which tree survived.
  TAZ::GameObject* placed = Make("Tree", {1000, 1000});
  const s32 oldHandle = old->GetHandle();
  KOB::RCPtr<EDIT::IEditOp> op = EDIT::MakePlaceObjectsEditOp(List({placed}));
  op->Undo(realm.get());
  ASSERT_EQ(Objects("Tree").size(), 1u);
  EXPECT_EQ(Objects("Tree")[0]->GetHandle(), oldHandle);
  op->Apply(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 2u);
  // The re-created object is found again by its id for the next undo.
  op->Undo(realm.get());
  ASSERT_EQ(Objects("Tree").size(), 1u);
  EXPECT_EQ(Objects("Tree")[0]->GetHandle(), oldHandle);
}

TEST_F(ObjectOpTest, ReCreatedObjectsGetTheirMembersBack) {
  TAZ::GameObject* tree = Make("Oak", {2000, 1500});
  TAZ::GameObject* other = Make("Rock", {100, 100});
  tree->SetOrientation(90, 0, 0);
  tree->SetScale(150);
  TAZ::ClassInstance& in = tree->GetClassInstance();
  // One member of each kind is set, so that a kind dropped when the object is saved or re-created
  // shows up below.
  in.SetMemberInt(KOB::Atom("age"), 42);
  in.SetMemberString(KOB::Atom("name"), "Quercus");
  in.SetMemberPoint(KOB::Atom("seed"), Point(1, 2, 3));
  in.SetMemberIntArr(KOB::Atom("rings"), 2, 7);
  // The rock is not deleted, so the handle in this list still names a live object after the undo.
  in.GetMemberObjList(KOB::Atom("nests"))->Handles().push_back(TAZ::Handle{other->GetHandle()});
  // Flag and list entry are set together, as Selected() expects them to agree.
  tree->SetMapFlags(0x2);
  selection->Handles().push_back(TAZ::Handle{tree->GetHandle()});
  KOB::RCPtr<EDIT::IEditOp> op = EDIT::MakeDeleteObjectsEditOp(List({tree}));
  op->Apply(realm.get());
  EXPECT_TRUE(Objects("Oak").empty());
  EXPECT_EQ(selection->Size(), 0u);
  op->Undo(realm.get());
  ASSERT_EQ(Objects("Oak").size(), 1u);
  // The undo makes a new object, so it is looked up afresh; the old pointer must not be used once
  // Apply has destroyed the tree.
  TAZ::GameObject* back = Objects("Oak")[0];
  TAZ::ClassInstance& b = back->GetClassInstance();
  EXPECT_EQ(b.GetMemberInt(KOB::Atom("age")), 42);
  EXPECT_STREQ(b.GetMemberString(KOB::Atom("name")), "Quercus");
  EXPECT_EQ(b.GetMemberPoint(KOB::Atom("seed")), Point(1, 2, 3));
  EXPECT_EQ(b.GetMemberIntArr(KOB::Atom("rings"), 2), 7);
  ASSERT_EQ(b.GetMemberObjList(KOB::Atom("nests"))->Size(), 1u);
  EXPECT_EQ(back->GetPos(), Point(2000, 1500));
  EXPECT_EQ(back->GetOrientation(), 90);
  EXPECT_EQ(back->GetScale(), 150);
  EXPECT_NE(back->GetMapFlags() & 0x20, 0u);
  EXPECT_TRUE(Selected(back));
}

TEST_F(ObjectOpTest, AStaleHandleCreatesAndMatchesNothing) {
  TAZ::GameObject* tree = Make("Tree", {1000, 1000});
  // The list is filled while the tree lives, so destroying the tree leaves a handle in it that
  // resolves to nothing.
  TAZ::ObjList* list = List({tree});
  TAZ::DestroyObject(tree);
  KOB::RCPtr<EDIT::IEditOp> op = EDIT::MakePlaceObjectsEditOp(list);
  op->Apply(realm.get());
  EXPECT_TRUE(Objects("Tree").empty());
  EXPECT_EQ(list->Handles()[0].value, 0);  // cleared on the way
}

TEST_F(ObjectOpTest, SelectionChangeSwapsTheTwoLists) {
  TAZ::GameObject* a = Make("Tree", {1000, 1000});
  TAZ::GameObject* b = Make("Rock", {3000, 1000});
  // b was selected; now a is.
  b->SetMapFlags(0x2);
  selection->Handles().push_back(TAZ::Handle{b->GetHandle()});
  // The first list is selected and the second deselected by Apply; Undo swaps the roles.
  KOB::RCPtr<EDIT::IEditOp> op = EDIT::MakeChangeSelectionEditOp(List({a}), List({b}));
  op->Apply(realm.get());
  EXPECT_TRUE(Selected(a));
  EXPECT_FALSE(Selected(b));
  op->Undo(realm.get());
  EXPECT_FALSE(Selected(a));
  EXPECT_TRUE(Selected(b));
  EXPECT_EQ(selection->Size(), 1u);
  // A null second list deselects nothing when applied and selects nothing when undone.
  KOB::RCPtr<EDIT::IEditOp> add = EDIT::MakeChangeSelectionEditOp(List({a}), nullptr);
  // b is still selected from the undo above, so both are selected after this.
  add->Apply(realm.get());
  EXPECT_TRUE(Selected(a));
  EXPECT_TRUE(Selected(b));
  add->Undo(realm.get());
  EXPECT_FALSE(Selected(a));
  EXPECT_TRUE(Selected(b));
}

TEST_F(ObjectOpTest, ValueOperationsActOnTheirOwnObjects) {
  TAZ::GameObject* a = Make("Tree", {1000, 1000, 300});
  TAZ::GameObject* b = Make("Tree", {3000, 1000, 300});
  // a is scaled, turned and lifted while selected; then the selection moves to b.
  TAZ::ObjList* l = List({a});
  a->SetScale(150);
  a->SetOrientation(45, 0, 0);
  a->SetPos({1000, 1000, 800});
  // The braces hold the value from before the change, one for the single object in the list. The
  // new values 150, 45 and 800 are not passed in, so the operations have to take them from the
  // object itself for Apply to restore them.
  KOB::RCPtr<EDIT::IEditOp> scale = EDIT::MakeScaleObjectsEditOp(l, {100});
  KOB::RCPtr<EDIT::IEditOp> turn = EDIT::MakeRotateObjectsEditOp(l, {0});
  KOB::RCPtr<EDIT::IEditOp> lift = EDIT::MakeVertMoveObjectsEditOp(l, {300});
  // An operation that worked on the current selection would now change b, whose scale of 100 and
  // height of 300 are checked below.
  selection->Handles().push_back(TAZ::Handle{b->GetHandle()});
  scale->Undo(realm.get());
  turn->Undo(realm.get());
  lift->Undo(realm.get());
  EXPECT_EQ(a->GetScale(), 100);
  EXPECT_EQ(a->GetOrientation(), 0);
  EXPECT_EQ(a->GetPos().z, 300);
  EXPECT_EQ(b->GetScale(), 100);
  EXPECT_EQ(b->GetPos().z, 300);
  scale->Apply(realm.get());
  turn->Apply(realm.get());
  lift->Apply(realm.get());
  EXPECT_EQ(a->GetScale(), 150);
  EXPECT_EQ(a->GetOrientation(), 45);
  EXPECT_EQ(a->GetPos().z, 800);
  // Deleted and re-created, a is still the object the scale operation names.
  KOB::RCPtr<EDIT::IEditOp> del = EDIT::MakeDeleteObjectsEditOp(List({a}));
  // This pair replaces a with a new object, so the pointer is dead from here on and the loop below
  // goes through the realm's trees instead. The new tree comes back at scale 150 and the scale
  // undo takes it to 100, which b already has.
  del->Apply(realm.get());
  del->Undo(realm.get());
  scale->Undo(realm.get());
  for (TAZ::GameObject* o : Objects("Tree"))
    EXPECT_EQ(o->GetScale(), 100);
}

TEST_F(ObjectOpTest, WithoutARealmNothingIsReCreated) {
  TAZ::GameObject* tree = Make("Tree", {1000, 1000});
  KOB::RCPtr<EDIT::IEditOp> op = EDIT::MakeDeleteObjectsEditOp(List({tree}));
  // A fresh object has no id and FindEditorId gives 0 for it, so a nonzero id shows that making
  // the operation assigned one. It is read now because Apply destroys the tree.
  const KOB::u32 id = EDIT::FindEditorId(tree);
  ASSERT_NE(id, 0u);
  op->Apply(realm.get());
  op->Undo(nullptr);
  // No object off every map took the id.
  EXPECT_EQ(EDIT::FindByEditorId(id), nullptr);
  // The undo without a realm must not use up the saved object: the same operation can still bring
  // it back, under its old id.
  op->Undo(realm.get());
  ASSERT_EQ(Objects("Tree").size(), 1u);
  EXPECT_EQ(EDIT::FindByEditorId(id), Objects("Tree")[0]);
}

TEST_F(ObjectOpTest, EditorIdsFollowTheirObjects) {
  TAZ::GameObject* a = Make("Tree", {1000, 1000});
  const KOB::u32 id = EDIT::GetEditorId(a);
  EXPECT_NE(id, 0u);
  // The first GetEditorId call assigns an id and later ones return the same.
  EXPECT_EQ(EDIT::GetEditorId(a), id);
  EXPECT_EQ(EDIT::FindByEditorId(id), a);
  TAZ::DestroyObject(a);
  EXPECT_EQ(EDIT::FindByEditorId(id), nullptr);
  TAZ::GameObject* b = Make("Tree", {1000, 1000});
  // FindEditorId only looks, so it has to come before GetEditorId, which would give b an id.
  EXPECT_EQ(EDIT::FindEditorId(b), 0u);
  // The destroyed tree's id is not handed to b, though class and position match; otherwise an
  // operation naming the old tree would act on the new one.
  EXPECT_NE(EDIT::GetEditorId(b), id);
}

}  // namespace
}  // namespace EDITTest
