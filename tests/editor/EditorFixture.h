// The editor over a small realm with recording brushes in place of the real ones, the sample
// "EditorState" class (and one without "Active"), the sample brush-type constants and the
// editor's natives declared to the script system; no render device.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "XJ/xjCamera.h"
#include "XJ/xjDrawText.h"
#include "editor/Editor.h"
#include "editor/EditorState.h"
#include "editor/PlaceBrushes.h"
#include "support/MemFS.h"

namespace EDITTest {

using KOB::Point;
using KOB::s32;

// Does nothing; counts as the stroke's undo entry.
struct MarkOp : EDIT::IEditOp, KOB::CRefCounted {
  // Empty because tests only count entries in the undo queue; the ground stays as it was.
  void Apply(TAZ::Realm*) override {}
  void Undo(TAZ::Realm*) override {}
};

// Writes every call into the shared log as "NAME call args".
struct RecordingBrush : EDIT::IEditBrush, KOB::CRefCounted {
  // The log is held by reference, so it has to outlive the brush; TearDown deletes the editor
  // while the fixture's log still exists.
  RecordingBrush(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
  void Attach(TAZ::Terrain* t) override { log.push_back(name + (t ? " attach" : " attach none")); }
  void Detach() override { log.push_back(name + " detach"); }
  void BeginStroke(const Point& p) override { log.push_back(name + " begin " + At(p)); }
  void ContinueStroke(const Point& p) override { log.push_back(name + " move " + At(p)); }
  void EndStroke(const Point& p, KOB::RCPtr<EDIT::IEditOp>& op) override {
    log.push_back(name + " end " + At(p));
    // Handing back an operation is what lets a finished stroke raise the undo count the tests
    // check.
    op = new MarkOp;
  }
  void Cycle(s32 step) override { log.push_back(name + " cycle " + std::to_string(step)); }
  // Height is left out, so a cursor of {1200, 1600, kNoHeight} is logged as "1200,1600".
  static std::string At(const Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

  std::string name;
  std::vector<std::string>& log;
};

struct TestCamera : XJ::FrameController {
  void Update(float) override {}
};

// Borrows the realm and the log; both pointers are set before the editor is built, since
// CreateBrush dereferences the log.
struct TestWorld : EDIT::IEditorWorld {
  Point GetCursorPoint() override { return cursor; }
  XJ::FrameController* GetStrategyCamera() override { return &camera; }
  std::unique_ptr<XJ::TextDraw> CreateText() override { return nullptr; }
  KOB::RCPtr<EDIT::IEditBrush> CreateBrush(EDIT::BrushIndex i) override {
    if (realSingleObject && i == EDIT::kPlaceSingleObject) return EDIT::CreatePlaceSingleObjectBrush();
    // The brush takes its type constant's name, so a log line such as "ebtAddWater attach" shows
    // which type was called.
    return new RecordingBrush(EDIT::kBrushTypeNames[i], *log);
  }
  TAZ::Realm* GetRealm() override { return realm; }

  // A stroke begun without moving the cursor is logged at 800,800.
  Point cursor{800, 800, KOB::kNoHeight};
  TestCamera camera;
  TAZ::Realm* realm = nullptr;
  std::vector<std::string>* log = nullptr;
  // The game's single-object brush in place of the recording one.
  bool realSingleObject = false;
};

// Replaces the file system root while reading and leaves none set, so it must run before SetUp
// installs the in-memory root. A failed read is reported with its path, but the test goes on.
inline std::string SampleFile(const char* path) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  std::string text;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data/");
  KOB::FS::SetRoot(fs);
  EXPECT_TRUE(KOB::FS::ReadTextFile(path, text)) << path;
  KOB::FS::ClearRoot();
  return text;
}

inline KOB::RCPtr<KOB::IIni> Ini(const std::string& text) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  return ini;
}

struct EditorFixture : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The list is completed, with the test's own groups last, before the base SetUp runs.
    registrars = {TAZ::RegisterObjectNatives, TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives,
                  EDIT::RegisterEditorNatives};
    registrars.insert(registrars.end(), moreRegistrars.begin(), moreRegistrars.end());
    constIni = SampleFile("Data/const.ini");
    const std::string stateClass = SampleFile("Data/classes/EditorState.sc.xml");
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    // The sample brush-type constants.
    KOB::RCPtr<KOB::IIni> constants = Ini(constIni);
    TAZ::ReadConstantsSection(constants.Get(), "Editor");
    TAZ::RegisterConstants();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    // Class files have to be in place before LoadClasses reads the "classes" folder from this
    // root.
    mem->Put("classes/EditorState.sc.xml", stateClass);
    for (const auto& [path, text] : moreClasses) mem->Put("classes/" + path, text);
    // The class without "Active": just one int and one string member.
    mem->Put("classes/Thin.sc.xml",
             R"(<class><member_int id="BrushSize"/><member_str id="StatusText1"/></class>)");
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    realm = std::make_unique<TAZ::Realm>("w/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(17);
    t->SetNewRealmTerrain(1000, 0);
    realm->SetTerrain(std::move(t));
    auto world = std::make_unique<TestWorld>();
    world->realm = realm.get();
    world->log = &log;
    // The raw pointer is taken before ownership moves to the editor, so tests can still move the
    // cursor and read the camera lock.
    this->world = world.get();
    editor = new EDIT::Editor(std::move(world));
  }
  void TearDown() override {
    // The editor goes first because it owns the world, which points at the realm and the log. From
    // here on both raw pointers dangle.
    delete static_cast<KOB::Terminal::Target*>(editor);
    realm.reset();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  s32 Const(const char* name) {
    s32 v = 0;
    // An unknown name fails the test but still yields 0, so a caller carries on with that value.
    EXPECT_TRUE(TAZ::LookupConstInt(KOB::Atom(name), v)) << name;
    return v;
  }
  // Editing on in brush mode with the brush of that type.
  void Edit(const char* brushType) {
    // A reference to the editor's live state: the fields change at once, and SelectBrush then
    // picks the matching brush.
    EDIT::EditorStateConfig& s = editor->GetState();
    s.Active = true;
    s.Mode = Const("emBrush");
    s.BrushType = Const(brushType);
    s.BrushSize = 1600;
    // The first call with editing on also creates the brushes, logging 11 attach lines; tests drop
    // them with Calls() before checking a stroke.
    editor->SelectBrush();
  }
  // Returns 0 when the editor takes the event and 1 when it passes on. The fixed 10, 10 does not
  // place the stroke; world->cursor does.
  int Mouse(s32 kind, s32 delta = 0) { return editor->OnMouse({kind, 10, 10, delta}); }
  int Key(s32 kind, s32 vk) { return editor->OnKey({kind, vk, 0}); }
  std::size_t Undoable() const { return editor->GetUndoQueue()->GetUndoCount(); }
  // The log since the last call.
  std::vector<std::string> Calls() {
    // With 11 lines already seen, the next call returns entries from index 11 on. The log must
    // therefore only grow; clearing it would put the start past its end.
    std::vector<std::string> out(log.begin() + std::ptrdiff_t(seen), log.end());
    seen = log.size();
    return out;
  }

  // Further registration groups and class files (path below "classes/", text) a test needs, set
  // before SetUp.
  std::vector<TAZSC::Registrar> moreRegistrars;
  std::vector<std::pair<std::string, std::string>> moreClasses;
  std::string constIni;
  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<TAZ::Realm> realm;
  std::vector<std::string> log;
  std::size_t seen = 0;
  // Owned by the editor, not by the fixture.
  TestWorld* world = nullptr;
  EDIT::Editor* editor = nullptr;
};

}  // namespace EDITTest
