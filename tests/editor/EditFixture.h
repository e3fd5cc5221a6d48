// A realm with a small terrain and a map, tree and rock classes, and an edit host standing in for
// the editor: the ground the brush, operation and undo tests stand on.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "editor/EditHost.h"
#include "editor/ObjectOps.h"
#include "editor/UndoQueue.h"
#include "support/MemFS.h"

namespace EDITTest {

using KOB::Box;
using KOB::Point;
using KOB::s32;
using KOB::u16;
using KOB::u32;
using KOB::u8;

// Gives the editor code its surroundings from plain fields that a test can set directly, while the
// fixture below builds the realm, classes and selection those fields point to. The host owns its
// undo queue but only borrows the selection and the realm. The fixture installs the host as the
// last step of SetUp and removes it as the first step of TearDown, so the editor code reaches it
// only while everything behind it exists.
struct TestHost : EDIT::IEditHost {
  bool IsEditing() override { return editing; }
  EDIT::BrushParams GetBrushParams() override { return params; }
  TAZ::ObjList* GetSelection() override { return selection; }
  EDIT::UndoQueue* GetUndoQueue() override { return &queue; }
  // Returned by reference, so the caller can replace or clear the pending operation in the host
  // itself.
  KOB::RCPtr<EDIT::IEditOp>& GetBeforeOperation() override { return before; }
  TAZ::Realm* GetRealm() override { return realm; }

  bool editing = true;
  EDIT::BrushParams params;
  TAZ::ObjList* selection = nullptr;
  EDIT::UndoQueue queue;
  KOB::RCPtr<EDIT::IEditOp> before;
  TAZ::Realm* realm = nullptr;
};

struct EditFixture : TAZSC::Test::ScriptFixture {
  // 17 samples: a world of 6,400 units.
  static constexpr s32 kSamples = 17;

  void SetUp() override {
    // A derived fixture may have put its own registrars in; they come after these.
    registrars.insert(registrars.begin(),
                      {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, EDIT::RegisterUndoNatives});
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    // Tree has members of five kinds: a number, a string, a point, an array of three numbers and
    // an object list. Oak names it as parent and adds nothing; Rock has no members at all.
    mem->Put("classes/Tree.sc.xml",
             R"(<class><member_int id="age"/><member_str id="name"/><member_point id="seed"/>
                <member_intarr id="rings" size="3"/><member_objlist id="nests"/></class>)");
    mem->Put("classes/Oak.sc.xml", R"(<class><parent id="Tree"/></class>)");
    mem->Put("classes/Rock.sc.xml", R"(<class/>)");
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    MakeRealm(kSamples, 1000);
    selection = new TAZ::ObjList;
    // The fixture takes its own reference here, and the Release in TearDown gives it back.
    selection->AddRef();
    host.selection = selection;
    EDIT::SetEditHost(&host);
  }
  void TearDown() override {
    EDIT::SetEditHost(nullptr);
    // The host is a member and outlives TearDown, so an operation left here would otherwise be
    // kept until after the realm and the classes are gone.
    host.before.Reset();
    lists.clear();
    TAZ::ObjList::Release(selection);
    realm.reset();
    EDIT::ClearEditorIds();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  // A fresh realm whose n x n lattice stands at one height, dry.
  void MakeRealm(s32 n, s32 height) {
    // A second call destroys the previous realm, so objects and terrain pointers taken from it are
    // no longer valid; the terrain and host pointers are set anew below.
    realm = std::make_unique<TAZ::Realm>("w/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(n);
    t->SetNewRealmTerrain(height, 0);
    // The size and the raw pointer are taken before the move, after which t is empty. For 17
    // samples the map becomes 6,400 by 6,400.
    const s32 w = t->GetWorldSize();
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({w, w, 0})));
    host.realm = realm.get();
  }

  // Samples lie row by row: with 17 to a row, H(3, 2) is element 3 + 2 * 17 = 37. The reference
  // allows writing, and the indices are not checked.
  u16& H(s32 c, s32 r) { return terrain->GetHeights()[c + r * terrain->GetSamples()]; }
  u16& Wt(s32 c, s32 r) { return terrain->GetWater()[c + r * terrain->GetSamples()]; }
  // A copy, so heights taken before an edit can be compared with those after it. Half the byte
  // count is the number of two-byte samples.
  std::vector<u16> Heights() const {
    const u16* h = terrain->GetHeights();
    return {h, h + terrain->HeightBytes() / 2};
  }
  std::vector<u16> Water() const {
    const u16* w = terrain->GetWater();
    return {w, w + terrain->HeightBytes() / 2};
  }

  // Returns null if no object could be created, so a misspelt class name shows up in the caller.
  TAZ::GameObject* Make(const char* cls, Point at) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), cls));
    if (o) o->SetPos(at);
    return o;
  }
  // The live objects of the class on the realm.
  std::vector<TAZ::GameObject*> Objects(const char* cls) const {
    std::vector<TAZ::GameObject*> out;
    // A class that is not found gives an empty result, the same as a class without live objects.
    if (const TAZ::IClass* c = TAZ::FindClass(KOB::Atom(cls)))
      for (TAZ::GameObject* o : realm->GetClassList(c))
        if (!o->IsDying()) out.push_back(o);
    return out;
  }
  // A counted list of the objects, released with the fixture's lists.
  TAZ::ObjList* List(std::initializer_list<TAZ::GameObject*> objects) {
    auto* l = new TAZ::ObjList;
    l->AddRef();
    // Handles are stored in the order given, duplicates included; a null object is not allowed.
    for (TAZ::GameObject* o : objects) l->Handles().push_back(TAZ::Handle{o->GetHandle()});
    lists.emplace_back(l);
    return l;
  }
  // Lists are counted, so the owning pointer drops one reference instead of deleting a list that
  // others may still hold.
  struct ListRelease {
    void operator()(TAZ::ObjList* l) const { TAZ::ObjList::Release(l); }
  };

  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<TAZ::Realm> realm;
  // Points into the terrain owned by the realm, and is valid only until the realm is replaced or
  // reset.
  TAZ::Terrain* terrain = nullptr;
  TAZ::ObjList* selection = nullptr;
  TestHost host;
  std::vector<std::unique_ptr<TAZ::ObjList, ListRelease>> lists;
};

}  // namespace EDITTest
