// The selection brush driven as a player drives it: window events for the mouse and the modifier
// keys go through the terminal to the editor, which hands the strokes and keys to the brush. Every
// action is then undone and redone, and the objects must come back exactly each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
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
#include "editor/ObjectOps.h"
#include "editor/SelectBrush.h"
#include "platform/plWindow.h"
#include "support/MemFS.h"

namespace EDITTest {
namespace {

using KOB::Point;
using KOB::s32;
using TAZ::GameObject;

// Windows virtual key codes. The modifiers use their side-neutral codes here; KeyEvent adds the
// left-hand ones.
constexpr s32 kVkShift = 0x10, kVkControl = 0x11, kVkAlt = 0x12, kVkEscape = 27, kVkDelete = 0x2E;
// The window: 200 x 100 pixels; the normalised cursor height is -1 on row 0 and +1 on row 100.
constexpr int kWidth = 200, kHeight = 100;

// Mounts the native data folder as the root, reads one file and unmounts again. It leaves no root
// behind, so it has to be called before a test mounts its own file system. A failed read is
// reported but does not stop the caller.
std::string ReadSample(const char* path) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  std::string text;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data/");
  KOB::FS::SetRoot(fs);
  EXPECT_TRUE(KOB::FS::ReadTextFile(path, text)) << path;
  KOB::FS::ClearRoot();
  return text;
}

// Does nothing on update, so no camera movement mixes with the strokes under test.
struct NullCamera : XJ::FrameController {
  void Update(float) override {}
};

// The game's side of the editor: the terrain point under the mouse is set by the test, and the
// object under it is the nearest one within 150 units that object queries may see.
struct SelectWorld : EDIT::IEditorWorld {
  Point GetCursorPoint() override { return cursor; }
  XJ::FrameController* GetStrategyCamera() override { return &camera; }
  std::unique_ptr<XJ::TextDraw> CreateText() override { return nullptr; }
  TAZ::Realm* GetRealm() override { return realm; }
  // Compares squared distances, starting from the limit 150 * 150 = 22,500. A cursor at (6010,
  // 5990) is 200 from the tree at (6000, 6000), so that tree is picked. Returns 0 when nothing is
  // in reach.
  s32 GetCursorObject() override {
    GameObject* best = nullptr;
    KOB::s64 bestD = 150 * 150;
    for (const char* name : {"Tree", "Rock"})
      for (GameObject* o : realm->GetClassList(TAZ::FindClass(KOB::Atom(name)))) {
        // Objects in the middle of a drag carry 0x4, so a dragged object is not found under its
        // own cursor.
        if (o->IsDying() || (o->GetMapFlags() & 0x4)) continue;
        const KOB::s64 d = o->GetPos().DistSq2D(cursor);
        // With <= the later of two equally near objects wins, and rocks come after trees.
        if (d <= bestD) best = o, bestD = d;
      }
    return best ? best->GetHandle() : 0;
  }

  Point cursor{0, 0, KOB::kNoHeight};
  NullCamera camera;
  // Borrowed from the fixture, and set before the editor takes the world over.
  TAZ::Realm* realm = nullptr;
};

// One object as undo must bring it back: everything but its handle.
struct State {
  std::string cls;
  // z is compared as stored: an object that had KOB::kNoHeight must get that back, not the
  // terrain's height as a number.
  s32 x, y, z, angle, scale, age;
  // Filled for trees alone, as are the ages; rocks keep the empty name and age 0.
  std::string name;
  bool selected;
  // Places stand in for handles, because an object re-created by undo need not have its old
  // handle. The object's own place is included.
  std::vector<std::pair<s32, s32>> group;  // the places of its group's members, sorted
  // Equality and order both rest on this tuple, so a new field that is not added here would go
  // unchecked. It holds references into the State and must not outlive it.
  auto Key() const { return std::tie(cls, x, y, z, angle, scale, age, name, selected, group); }
  bool operator==(const State& o) const { return Key() == o.Key(); }
  // Gives snapshots a fixed order, so that two of them can be compared as plain vectors.
  bool operator<(const State& o) const { return Key() < o.Key(); }
};

// Prints a failed comparison in readable form. A group shows just its size, so two states that
// differ only in their members' places print alike.
std::ostream& operator<<(std::ostream& out, const State& s) {
  out << s.cls << "(" << s.x << "," << s.y << "," << s.z << ") a" << s.angle << " s" << s.scale
      << " age" << s.age << " '" << s.name << "'" << (s.selected ? " sel" : "");
  if (!s.group.empty()) out << " group" << s.group.size();
  return out;
}

// Sets up a small world with a real editor and terminal around it. The input helpers first place
// the terrain cursor in SelectWorld and then send a window event; the editor asks the world for
// that cursor while it handles the event. Snapshot then reads the outcome back from the realm and
// the selection list.
struct SelectFixture : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterObjectNatives, TAZ::RegisterClassNatives,
                  TAZ::RegisterObjListNatives, EDIT::RegisterEditorNatives};
    // Both samples are read before the memory file system becomes the root, since ReadSample
    // clears the root when it ends.
    const std::string constIni = ReadSample("Data/const.ini");
    const std::string stateClass = ReadSample("Data/classes/EditorState.sc.xml");
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    KOB::RCPtr<KOB::IIni> constants;
    KOB::ReadIni(constants, KOB::CreateStaticMemBlock(constIni.data(), KOB::u32(constIni.size())));
    // The names that Const looks up further down come from this section, so it has to be read
    // first.
    TAZ::ReadConstantsSection(constants.Get(), "Editor");
    TAZ::RegisterConstants();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    // The class files must be in place before LoadClasses runs. Tree has two members and Rock
    // none, so trees show whether member values survive a copy, a delete and an undo.
    mem->Put("classes/EditorState.sc.xml", stateClass);
    mem->Put("classes/Tree.sc.xml",
             R"(<class><member_int id="age"/><member_str id="name"/></class>)");
    mem->Put("classes/Rock.sc.xml", R"(<class/>)");
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    // 33 samples: a world of 12,800 units, playable from 1,000 to 11,800.
    realm = std::make_unique<TAZ::Realm>("w/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(33);
    t->SetNewRealmTerrain(1000, 0);
    const s32 w = t->GetWorldSize();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({w, w, 0})));
    auto world = std::make_unique<SelectWorld>();
    // The realm is set and the raw pointer kept before the move below, which leaves the local
    // pointer empty. The member needs this-> because the local hides it.
    world->realm = realm.get();
    this->world = world.get();
    editor = new EDIT::Editor(std::move(world));
    EDIT::EditorStateConfig& s = editor->GetState();
    s.Active = true;
    // Mode and brush type have to be set before SelectBrush, which chooses the brush by them.
    s.Mode = Const("emBrush");
    s.BrushType = Const("ebtObjects");
    editor->SelectBrush();
    // The cast gives null if the state led to another kind of brush, and the assertion then stops
    // the test before its body runs.
    brush = dynamic_cast<EDIT::SelectObjectsBrush*>(editor->GetCurrentBrush().Get());
    ASSERT_NE(brush, nullptr);
    // An offscreen window gives the cursor its place; the editor listens to it as the game
    // registers it. The test feeds the window's events to the terminal itself.
    ASSERT_TRUE(KOB::RenderWindow::Init("select", kWidth, kHeight, 0, 0));
    // Handles whatever creating the window queued while the editor is not yet a target, so none of
    // it arrives as input.
    KOB::Terminal::PumpMessages();
    KOB::Terminal::AddTarget(editor);
    // The brush ignores presses in an inactive window, so without this the replayed strokes would
    // do nothing.
    KOB::Terminal::SetActive(true);
  }
  // Takes things down from the outside in: the terminal while its target still exists, then the
  // editor, whose world points to the realm, then the realm, and the classes after the objects
  // made from them.
  void TearDown() override {
    KOB::Terminal::Done();
    // The world was moved into the editor, so the fixture's world and brush pointers must not be
    // used after this.
    delete static_cast<KOB::Terminal::Target*>(editor);
    realm.reset();
    EDIT::ClearEditorIds();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  // An unknown name fails the test but still returns 0, so the caller carries on with that value.
  s32 Const(const char* name) {
    s32 v = 0;
    EXPECT_TRUE(TAZ::LookupConstInt(KOB::Atom(name), v)) << name;
    return v;
  }

  GameObject* Make(const char* cls, Point at) {
    GameObject* o = GameObject::FromHandle(TAZ::CreateObject(realm.get(), cls));
    o->SetPos(at);
    return o;
  }
  // The sample scene: a tree and a rock side by side, a group of three, a rock far away.
  void Scene() {
    a = Make("Tree", {3000, 3000});
    // Values other than the defaults, so that a lost member shows up in a snapshot.
    a->GetClassInstance().SetMemberInt(KOB::Atom("age"), 7);
    a->GetClassInstance().SetMemberString(KOB::Atom("name"), "old oak");
    a->SetOrientation(45, 0, 0);
    b = Make("Rock", {3400, 3000});
    // Half of the tree's usual size, so the scaling cases can tell a common factor from a common
    // result.
    b->SetScale(50);
    c = Make("Tree", {6000, 6000});
    d = Make("Rock", {6300, 6000});
    e = Make("Tree", {6000, 6300});
    // The three handles form one ring; selecting, moving or copying one member through the brush
    // is expected to take the other two along.
    std::deque<TAZ::Handle> ring{TAZ::Handle{c->GetHandle()}, TAZ::Handle{d->GetHandle()},
                                 TAZ::Handle{e->GetHandle()}};
    TAZ::Group(ring);
    f = Make("Rock", {9000, 9000});
  }
  // Sets the mark and the list together, since Snapshot requires them to agree. It goes round the
  // brush: no undo entry is made, groups are not followed, and an object passed twice would be
  // listed twice.
  void Select(std::initializer_list<GameObject*> objects) {
    for (GameObject* o : objects) {
      o->SetMapFlags(0x2);
      editor->GetSelection()->Handles().push_back(TAZ::Handle{o->GetHandle()});
    }
  }

  // ---- replayed input ----
  static void Send(Platform::WindowEvent::Type type, int x = 0, int y = 0) {
    Platform::WindowEvent ev;
    ev.type = type;
    ev.x = x, ev.y = y;
    // Handed straight to the terminal rather than queued, so tests can check the result right
    // after the call.
    KOB::Terminal::WindowProc(ev);
  }
  static void KeyEvent(int vk, bool down) {
    // Modifiers arrive with their left-hand code as the side key.
    static const std::map<int, int> kSide = {{kVkShift, 0xA0}, {kVkControl, 0xA2}, {kVkAlt, 0xA4}};
    Platform::WindowEvent ev;
    ev.type = down ? Platform::WindowEvent::kKeyDown : Platform::WindowEvent::kKeyUp;
    ev.vk = vk;
    auto side = kSide.find(vk);
    // Keys without a side, such as Delete and Escape, send 0.
    ev.sideVk = side == kSide.end() ? 0 : side->second;
    KOB::Terminal::WindowProc(ev);
  }
  // The terrain point and the pixel row are independent: moving and turning are tested through the
  // point, scaling and lifting through the row. The column stays in the middle. The cursor is set
  // first because handling the event reads it.
  void MoveTo(Point at, int row = kHeight / 2) {
    world->cursor = at;
    Send(Platform::WindowEvent::kMouseMove, kWidth / 2, row);
  }
  void Press(Point at, int row = kHeight / 2) {
    world->cursor = at;
    Send(Platform::WindowEvent::kButtonDown, kWidth / 2, row);
  }
  void Release(Point at, int row = kHeight / 2) {
    world->cursor = at;
    Send(Platform::WindowEvent::kButtonUp, kWidth / 2, row);
  }
  // Two plain numbers are a terrain point on the middle row, not a point and a row.
  void Press(s32 x, s32 y) { Press(Point(x, y)); }
  void Release(s32 x, s32 y) { Release(Point(x, y)); }

  // ---- what undo must restore ----
  std::vector<State> Snapshot() {
    // Besides collecting states this checks rules that hold between actions, so each call is a
    // test in itself. It is not meant for the middle of a drag, when the flags and the list are
    // deliberately different.
    std::vector<State> out;
    std::vector<GameObject*> live;
    for (const char* name : {"Tree", "Rock"})
      for (GameObject* o : realm->GetClassList(TAZ::FindClass(KOB::Atom(name))))
        if (!o->IsDying()) live.push_back(o);
    TAZ::ObjList& sel = *editor->GetSelection();
    // Counts the entries that still lead to a live object; a handle left over from a deleted one
    // makes the count fall short of the list's size.
    std::size_t selectedLive = 0;
    for (TAZ::Handle& h : sel.Handles()) selectedLive += TAZ::ObjList::LiveObject(h) != nullptr;
    EXPECT_EQ(selectedLive, sel.Size()) << "the selection holds a stale entry";
    for (GameObject* o : live) {
      // Being selected is recorded twice, as flag 0x2 on the object and as an entry in the list,
      // and an undo that restored just one of them would be caught here.
      const bool flagged = (o->GetMapFlags() & 0x2) != 0;
      const bool listed = std::any_of(sel.Handles().begin(), sel.Handles().end(),
                                      [o](const TAZ::Handle& h) { return h.value == o->GetHandle(); });
      EXPECT_EQ(flagged, listed) << "selection mark and list disagree";
      // A drag sets both 0x4 and 0x10 on its objects; neither may remain once it has ended.
      EXPECT_EQ(o->GetMapFlags() & 0x14, 0u) << "left out of queries or without surfaces";
      // The values follow the order of State's fields. Age and name start empty and are filled in
      // for trees below.
      State s{o->GetClass()->GetName(), o->GetPos().x, o->GetPos().y, o->GetPos().z,
              o->GetOrientation(), o->GetScale(), 0, "", flagged, {}};
      if (o->GetClass()->GetName() == std::string("Tree")) {
        s.age = o->GetClassInstance().GetMemberInt(KOB::Atom("age"));
        const char* n = o->GetClassInstance().GetMemberString(KOB::Atom("name"));
        s.name = n ? n : "";
      }
      if (o->IsGrouped()) {
        KOB::RCPtr<GameObject::IGroupEnum> g = o->GetGroupEnum();
        while (g->Next()) s.group.emplace_back(g->Get()->GetPos().x, g->Get()->GetPos().y);
        // Sorted because the enumeration may start at a different member after the ring is
        // rebuilt.
        std::sort(s.group.begin(), s.group.end());
      }
      out.push_back(s);
    }
    // Re-created objects can come back at another position in the class lists, which must not
    // count as a difference.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The state of the object standing at (x, y); fails when there is not exactly one.
  State At(const std::vector<State>& states, s32 x, s32 y) {
    std::vector<State> found;
    for (const State& s : states)
      if (s.x == x && s.y == y) found.push_back(s);
    // Two objects on one spot fail as well, for example a copy that was never moved off its
    // original. The height is not looked at. The caller then goes on with the first match or an
    // empty State.
    EXPECT_EQ(found.size(), 1u) << "objects at " << x << "," << y;
    return found.empty() ? State{} : found[0];
  }
  // Dying objects may still be in the class list and are left out.
  std::size_t Count(const char* cls) const {
    std::size_t n = 0;
    for (GameObject* o : realm->GetClassList(TAZ::FindClass(KOB::Atom(cls)))) n += !o->IsDying();
    return n;
  }
  std::size_t Undoable() const { return editor->GetUndoQueue()->GetUndoCount(); }

  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<TAZ::Realm> realm;
  SelectWorld* world = nullptr;
  EDIT::Editor* editor = nullptr;
  EDIT::SelectObjectsBrush* brush = nullptr;
  // Filled by Scene. Once an object has been deleted, undo makes a new one and the old pointer is
  // of no use, so tests find it again by its place with At.
  GameObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
};

// ---- the table of replayed actions ----

struct Step {
  // One input event as data, so that a whole stroke can be written down in the table and replayed
  // by the parameterised test.
  enum Kind { kPress, kMove, kRelease, kKeyDown, kKeyUp } kind;
  Point at{0, 0};
  int value = kHeight / 2;  // the mouse's pixel row, or the key
};
// Builds a Step for the table. Inside a test body the same name means the fixture's own Press,
// which sends the event at once.
Step Press(s32 x, s32 y, int row = kHeight / 2) { return {Step::kPress, {x, y}, row}; }
Step Drag(s32 x, s32 y, int row = kHeight / 2) { return {Step::kMove, {x, y}, row}; }
Step Up(s32 x, s32 y, int row = kHeight / 2) { return {Step::kRelease, {x, y}, row}; }
Step Down(int vk) { return {Step::kKeyDown, {}, vk}; }
Step Lift(int vk) { return {Step::kKeyUp, {}, vk}; }

// A row of the table: what is selected beforehand, the input, and what must be true afterwards.
// The undo and redo checks are common to the recorded rows and live in the test body.
struct Case {
  const char* name;
  std::vector<char> selected;  // the scene's objects selected before: 'a' .. 'f'
  std::vector<Step> steps;
  bool recorded;               // the action leaves one undo entry
  // Checks the objects after the action.
  std::function<void(SelectFixture&, const std::vector<State>&)> check;
};

// Reduces the states to the sorted places of the selected or the unselected objects, so a check
// can name its expected objects in one line.
std::vector<std::pair<s32, s32>> Places(const std::vector<State>& states, bool selected) {
  std::vector<std::pair<s32, s32>> out;
  for (const State& s : states)
    if (s.selected == selected) out.emplace_back(s.x, s.y);
  std::sort(out.begin(), out.end());
  return out;
}
using Places_ = std::vector<std::pair<s32, s32>>;

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
const Case kCases[] = {
    {"ClickSelectsTheObjectWithItsGroup", {'a'}, {Press(6010, 5990), Up(6010, 5990)}, true,
     [](SelectFixture&, const std::vector<State>& s) {
       EXPECT_EQ(Places(s, true), (Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}}));
     }},
    {"ClickOnGroundClears", {'a', 'b'}, {Press(2000, 8000), Up(2000, 8000)}, true,
     [](SelectFixture&, const std::vector<State>& s) { EXPECT_TRUE(Places(s, true).empty()); }},
    {"ShiftClickOnGroundKeeps", {'a'},
     {Down(kVkShift), Press(2000, 8000), Up(2000, 8000), Lift(kVkShift)}, true,
     [](SelectFixture&, const std::vector<State>& s) {
       // Nothing changes in the selection, yet the click still counts as one undoable action.
       EXPECT_EQ(Places(s, true), (Places_{{3000, 3000}}));
     }},
    {"RectangleSelects", {'f'}, {Press(2500, 2500), Drag(3000, 2800), Drag(3600, 3200), Up(3600, 3200)},
     true,
     [](SelectFixture&, const std::vector<State>& s) {
       // The box from (2500, 2500) to (3600, 3200) holds the tree and its neighbour; the far rock
       // is dropped because Shift is not held.
       EXPECT_EQ(Places(s, true), (Places_{{3000, 3000}, {3400, 3000}}));
     }},
    {"RectangleOverOneMemberTakesTheGroup", {}, {Press(5900, 5900), Drag(6100, 6100), Up(6100, 6100)},
     true,
     [](SelectFixture&, const std::vector<State>& s) {
       // The box reaches only the member at (6000, 6000), and the other two follow through the
       // group.
       EXPECT_EQ(Places(s, true), (Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}}));
     }},
    // Shrinking the rectangle unmarks what leaves it, also what was selected before the press.
    {"ShiftRectangleShrunkUnmarks", {'a', 'f'},
     {Down(kVkShift), Press(2500, 2500), Drag(3600, 3200), Drag(3200, 3200), Drag(2600, 2600),
      Up(2600, 2600), Lift(kVkShift)},
     true,
     [](SelectFixture&, const std::vector<State>& s) {
       // The box first covers both near objects, then just the tree, then neither. The far rock
       // was never inside it and so stays selected.
       EXPECT_EQ(Places(s, true), (Places_{{9000, 9000}}));
     }},
    {"DragMovesSelectionAndGroups", {'a', 'c'},
     {Press(3000, 3000), Drag(3200, 3100), Drag(3300, 3300), Up(3300, 3300)}, true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The offset is release minus press, (300, 300), for all four objects. The stop at (3200,
       // 3100) on the way must not add to it.
       EXPECT_EQ(Places(s, true), (Places_{{3300, 3300}, {6300, 6300}, {6300, 6600}, {6600, 6300}}));
       EXPECT_EQ(Places(s, false), (Places_{{3400, 3000}, {9000, 9000}}));
       EXPECT_EQ(fx.At(s, 6300, 6300).group, (Places_{{6300, 6300}, {6300, 6600}, {6600, 6300}}));
       EXPECT_EQ(fx.At(s, 3300, 3300).age, 7);
     }},
    {"DragIsClampedToThePlayableBox", {'f'}, {Press(9000, 9000), Drag(12700, 12000), Up(12700, 12000)},
     true,
     [](SelectFixture&, const std::vector<State>& s) {
       EXPECT_EQ(Places(s, true), (Places_{{11800, 11800}}));
     }},
    {"CtrlDragMovesCopiesOfTheGroup", {'c'},
     {Down(kVkControl), Press(6000, 6000), Drag(7000, 4000), Up(7000, 4000), Lift(kVkControl)}, true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The offset is (1000, -2000), so the member at (6000, 6300) gives a copy at (7000, 4300).
       EXPECT_EQ(Places(s, true), (Places_{{7000, 4000}, {7000, 4300}, {7300, 4000}}));
       // The originals stay where they were, unselected, grouped among themselves.
       EXPECT_EQ(fx.At(s, 6000, 6000).group, (Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}}));
       EXPECT_FALSE(fx.At(s, 6000, 6000).selected);
       EXPECT_EQ(fx.At(s, 7000, 4300).group, (Places_{{7000, 4000}, {7000, 4300}, {7300, 4000}}));
     }},
    {"ShiftDragToTopScalesTo300", {'a', 'b'},
     {Down(kVkShift), Press(3000, 3000, 50), Drag(3000, 3000, 20), Drag(3000, 3000, 0),
      Up(3000, 3000, 0), Lift(kVkShift)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // From the middle row to the top the factor is 3, taken from the sizes at the press: 50
       // becomes 150. The stop at row 20 must not be multiplied in.
       EXPECT_EQ(fx.At(s, 3000, 3000).scale, 300);
       EXPECT_EQ(fx.At(s, 3400, 3000).scale, 150);
       EXPECT_TRUE(fx.At(s, 3400, 3000).selected);
     }},
    {"ShiftDragToBottomScalesTo30", {'a', 'b'},
     {Down(kVkShift), Press(3000, 3000, 50), Drag(3000, 3000, 100), Up(3000, 3000, 100),
      Lift(kVkShift)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The bottom row gives a factor of 0.3, so 50 becomes 15.
       EXPECT_EQ(fx.At(s, 3000, 3000).scale, 30);
       EXPECT_EQ(fx.At(s, 3400, 3000).scale, 15);
     }},
    // A cursor past the window's edges counts as on them.
    {"ScaleBeyondTheEdgesIsClamped", {'a'},
     {Down(kVkShift), Press(3000, 3000, 50), Drag(3000, 3000, -80), Up(3000, 3000, -80),
      Lift(kVkShift)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       EXPECT_EQ(fx.At(s, 3000, 3000).scale, 300);
     }},
    // A press on the bottom edge leaves nothing to divide by below it.
    {"ScalePressedOnTheBottomEdge", {'a'},
     {Down(kVkShift), Press(3000, 3000, 100), Drag(3000, 3000, 100), Drag(3000, 3000, 0),
      Up(3000, 3000, 0), Lift(kVkShift)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The first move stays on the pressed row, where the distance to the bottom edge is zero;
       // going to the top must still give the full size afterwards.
       EXPECT_EQ(fx.At(s, 3000, 3000).scale, 300);
     }},
    // About the centre (3200, 3000): the press due east, the release due north is a quarter turn.
    {"AltDragTurnsAboutTheCentre", {'a', 'b'},
     {Down(kVkAlt), Press(4200, 3000), Drag(4000, 3600), Drag(3200, 4000), Up(3200, 4000),
      Lift(kVkAlt)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The tree stands 200 west of the centre and the rock 200 east. A quarter turn from east to
       // north takes west to south and east to north, hence (3200, 2800) and (3200, 3200).
       const State ta = fx.At(s, 3200, 2800), rb = fx.At(s, 3200, 3200);
       EXPECT_EQ(ta.cls, "Tree");
       // The tree started at 45, so the 90 degrees are added to its own angle instead of replacing
       // it.
       EXPECT_EQ(ta.angle, 135);
       EXPECT_EQ(rb.angle, 90);
       // They keep their heights as explicit heights.
       EXPECT_NE(ta.z, KOB::kNoHeight);
       EXPECT_TRUE(ta.selected && rb.selected);
     }},
    {"ShiftAltDragFacesTheMouse", {'a', 'b'},
     {Down(kVkShift), Down(kVkAlt), Press(3200, 5000), Up(3200, 5000), Lift(kVkAlt), Lift(kVkShift)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // The exact angles are about 84.3 and 95.7. No move is sent: a press and a release are
       // enough to turn the objects.
       EXPECT_EQ(fx.At(s, 3000, 3000).angle, 84);   // atan(2000 / 200)
       EXPECT_EQ(fx.At(s, 3400, 3000).angle, 96);   // atan(2000 / -200) + 180
       EXPECT_EQ(Places(s, true), (Places_{{3000, 3000}, {3400, 3000}}));
     }},
    // Up by a quarter of the window's height (half the way to its top): 500 units over the ground
    // the objects stood on.
    {"CtrlAltDragMovesUp", {'a', 'b'},
     {Down(kVkControl), Down(kVkAlt), Press(3000, 3000, 50), Drag(3000, 3000, 40),
      Drag(3000, 3000, 25), Up(3000, 3000, 25), Lift(kVkAlt), Lift(kVkControl)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       // One ground height serves both objects, which relies on the terrain being level between
       // them.
       const s32 ground = s32(fx.realm->GetTerrain()->GetHeight(Point(3000, 3000)));
       EXPECT_EQ(fx.At(s, 3000, 3000).z, ground + 500);
       EXPECT_EQ(fx.At(s, 3400, 3000).z, ground + 500);
       EXPECT_EQ(Places(s, true), (Places_{{3000, 3000}, {3400, 3000}}));
     }},
    // Down by a quarter of the window's height; the group moves with its member.
    {"CtrlAltDragMovesDown", {'c'},
     {Down(kVkControl), Down(kVkAlt), Press(6000, 6000, 50), Drag(6000, 6000, 75), Up(6000, 6000, 75),
      Lift(kVkAlt), Lift(kVkControl)},
     true,
     [](SelectFixture& fx, const std::vector<State>& s) {
       const s32 ground = s32(fx.realm->GetTerrain()->GetHeight(Point(6000, 6000)));
       for (auto [x, y] : Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}})
         EXPECT_EQ(fx.At(s, x, y).z, ground - 500) << x << "," << y;
     }},
    {"ShiftCtrlOnSelectedClearsUnrecorded", {'a', 'b'},
     {Down(kVkShift), Down(kVkControl), Press(3000, 3000), Drag(3500, 3500), Up(3500, 3500),
      Lift(kVkControl), Lift(kVkShift)},
     false,
     [](SelectFixture&, const std::vector<State>& s) {
       // The drag that follows the press has nothing to act on. Six unselected objects also show
       // that Ctrl made no copies.
       EXPECT_TRUE(Places(s, true).empty());
       EXPECT_EQ(Places(s, false).size(), 6u);
     }},
    {"EscapeClears", {'a', 'c'}, {Down(kVkEscape), Lift(kVkEscape)}, true,
     [](SelectFixture&, const std::vector<State>& s) { EXPECT_TRUE(Places(s, true).empty()); }},
    {"DeleteDeletesTheSelection", {'a', 'c', 'd', 'e'}, {Down(kVkDelete), Lift(kVkDelete)}, true,
     [](SelectFixture&, const std::vector<State>& s) {
       EXPECT_EQ(Places(s, false), (Places_{{3400, 3000}, {9000, 9000}}));
       EXPECT_TRUE(Places(s, true).empty());
     }},
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SelectCases : public SelectFixture, public ::testing::WithParamInterface<Case> {};

// Replays one row, runs its own check, then goes back and forth through the undo queue and
// compares whole snapshots.
TEST_P(SelectCases, ActsThenUndoAndRedoRestoreExactly) {
  const Case& cs = GetParam();
  Scene();
  std::map<char, GameObject*> named{{'a', a}, {'b', b}, {'c', c}, {'d', d}, {'e', e}, {'f', f}};
  for (char n : cs.selected) {
    GameObject* o = named[n];
    // A selected group member brings its group, as a click would.
    if (o->IsGrouped()) {
      KOB::RCPtr<GameObject::IGroupEnum> g = o->GetGroupEnum();
      std::vector<GameObject*> members;
      while (g->Next()) members.push_back(g->Get());
      // Members that are already marked are skipped, as a row may name several of one group; the
      // delete row lists c, d and e.
      for (GameObject* m : members)
        if (!(m->GetMapFlags() & 0x2)) Select({m});
    } else if (!(o->GetMapFlags() & 0x2)) {
      Select({o});
    }
  }
  // Taken after the direct selection, which is not recorded, so this is the state that undo has to
  // reach.
  const std::vector<State> before = Snapshot();
  for (const Step& st : cs.steps) {
    switch (st.kind) {
      case Step::kPress: Press(st.at, st.value); break;
      case Step::kMove: MoveTo(st.at, st.value); break;
      case Step::kRelease: Release(st.at, st.value); break;
      case Step::kKeyDown: KeyEvent(st.value, true); break;
      case Step::kKeyUp: KeyEvent(st.value, false); break;
    }
  }
  // Whatever the stroke was, it must leave no mode running and no preview objects behind.
  EXPECT_EQ(brush->GetMode(), EDIT::SelectObjectsBrush::Mode::kIdle);
  EXPECT_EQ(editor->GetPreviewList().Size(), 0u);
  const std::vector<State> after = Snapshot();
  cs.check(*this, after);
  // A stroke with several moves still makes a single entry. A wrong count ends the test here, as
  // the rounds below would then undo something else.
  ASSERT_EQ(Undoable(), cs.recorded ? 1u : 0u);
  if (!cs.recorded) return;
  // The second round matters because it works on objects that the first undo and redo may have
  // re-created under new handles.
  for (int round = 0; round < 2; ++round) {
    editor->GetUndoQueue()->Undo();
    EXPECT_EQ(Snapshot(), before) << "undo, round " << round;
    editor->GetUndoQueue()->Redo();
    EXPECT_EQ(Snapshot(), after) << "redo, round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Replayed, SelectCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// ---- further behaviour ----

TEST_F(SelectFixture, DeleteThenUndoRecreatesObjectsWithMembersAndGroup) {
  Scene();
  // Named one by one, because Select does not follow groups.
  Select({a, c, d, e});
  KeyEvent(kVkDelete, true);
  KeyEvent(kVkDelete, false);
  EXPECT_EQ(Count("Tree"), 0u);
  editor->GetUndoQueue()->Undo();
  const std::vector<State> s = Snapshot();
  const State oak = At(s, 3000, 3000);
  EXPECT_EQ(oak.age, 7);
  EXPECT_EQ(oak.name, "old oak");
  EXPECT_EQ(oak.angle, 45);
  EXPECT_TRUE(oak.selected);
  EXPECT_EQ(editor->GetSelection()->Size(), 4u);
  // The group comes back as one ring, and a click on one member takes all three again.
  EXPECT_EQ(At(s, 6300, 6000).group, (Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}}));
  // Clears the four restored objects first, so the size of 3 after the click comes from the group
  // alone.
  KeyEvent(kVkEscape, true);
  Press(6300, 6000);
  Release(6300, 6000);
  EXPECT_EQ(editor->GetSelection()->Size(), 3u);
  // Re-created objects carry the editor's mark.
  for (TAZ::Handle& h : editor->GetSelection()->Handles())
    EXPECT_TRUE(TAZ::ObjList::LiveObject(h)->GetMapFlags() & 0x20);
}

TEST_F(SelectFixture, DeleteKeyWithEmptySelectionIsPassedOn) {
  Scene();
  // The return value tells who took the key: 1 means it was passed on, 0 that the editor used it.
  // KeyEvent returns nothing, hence the direct call.
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, kVkDelete, 0), 1);
  KeyEvent(kVkDelete, true);
  EXPECT_EQ(Undoable(), 0u);
  // Another key while Delete is held deletes a selection made meanwhile.
  Select({b});
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 'X', 0), 0);
  EXPECT_EQ(Undoable(), 1u);
  // The scene has three rocks, and the selected one is gone.
  EXPECT_EQ(Count("Rock"), 2u);
  KeyEvent(kVkDelete, false);
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 'X', 0), 1);
}

TEST_F(SelectFixture, DuringADragTheObjectsAreOutOfQueriesAndTheSelectionIsEmpty) {
  Scene();
  Select({a});
  Press(3000, 3000);
  MoveTo({3300, 3300});
  EXPECT_EQ(brush->GetMode(), EDIT::SelectObjectsBrush::Mode::kMove);
  // The moved objects leave the list for the length of the drag and return to it on release.
  EXPECT_EQ(editor->GetSelection()->Size(), 0u);
  EXPECT_EQ(a->GetMapFlags() & 0x14, 0x14u);
  EXPECT_EQ(a->GetPos(), Point(3300, 3300));
  Release(3300, 3300);
  // The mask covers the selection mark 0x2, the two drag flags 0x14 and the editor's mark 0x20.
  // After the release 0x22 remains, so the drag flags are gone and the other two are set.
  EXPECT_EQ(a->GetMapFlags() & 0x36, 0x22u);
}

// Outside the brush mode the mouse goes on to the camera, while the selection keys still work.
TEST_F(SelectFixture, OutsideBrushModeOnlyTheKeysReachTheBrush) {
  Scene();
  Select({a, b});
  // Any value other than emBrush will do.
  editor->GetState().Mode = Const("emBrush") + 1;
  // The cursor is over the far rock, so a click that did reach the brush would change the
  // selection and be noticed.
  world->cursor = {9000, 9000};
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 10, 10, 0), 1);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LUP, 10, 10, 0), 1);
  EXPECT_EQ(editor->GetSelection()->Size(), 2u);
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, kVkEscape, 0), 0);
  EXPECT_EQ(editor->GetSelection()->Size(), 0u);
  EXPECT_EQ(Undoable(), 1u);
}

TEST_F(SelectFixture, InactiveWindowIgnoresThePress) {
  Scene();
  Select({a});
  KOB::Terminal::SetActive(false);
  // The editor still takes the stroke; the brush leaves everything as it was.
  world->cursor = {2000, 8000};
  editor->OnMouse({KOB::Terminal::MOUSE_LDOWN, 10, 10, 0});
  editor->OnMouse({KOB::Terminal::MOUSE_LUP, 10, 10, 0});
  EXPECT_EQ(editor->GetSelection()->Size(), 1u);
  EXPECT_EQ(Undoable(), 0u);
}

TEST_F(SelectFixture, OffTerrainPointsMoveNothing) {
  Scene();
  Select({a});
  Press(3000, 3000);
  MoveTo({EDIT::kNoPoint, 0});
  // A point off the terrain leaves the object at its last place; it is neither moved to that point
  // nor clamped to the edge.
  EXPECT_EQ(a->GetPos(), Point(3000, 3000));
  Release(EDIT::kNoPoint, 0);
  EXPECT_EQ(a->GetPos(), Point(3000, 3000));
  // The release still ends the drag properly and puts the object back into the selection.
  EXPECT_EQ(editor->GetSelection()->Size(), 1u);
  // A press off the terrain picks nothing up.
  world->cursor = {EDIT::kNoPoint, 0};
  Press(EDIT::kNoPoint, 0);
  Release(EDIT::kNoPoint, 0);
  EXPECT_EQ(a->GetPos(), Point(3000, 3000));
}

TEST_F(SelectFixture, ScriptNativesReadClearAndExtendTheSelection) {
  Scene();
  Select({a});
  TAZSC::ArgPacker args;
  // Packed in the order of the script's parameters, f before c.
  args.Object(f->GetHandle()).Object(c->GetHandle());
  // The count is taken before anything is added, so it is 1 for the tree. The list is added twice
  // to show that objects already selected are not entered again.
  EXPECT_EQ(TAZSC::Test::RunIntBody("object f, object c",
                                    "objlist l; objlist m; int n; l = editsel(); n = l.count(); m.Add(f); "
                                    "m.Add(c); AddToEditSel(m); AddToEditSel(m); return n;",
                                    args),
            1);
  // Groups are not followed and nothing is recorded.
  EXPECT_EQ(editor->GetSelection()->Size(), 3u);
  EXPECT_TRUE(f->GetMapFlags() & 0x2);
  EXPECT_FALSE(d->GetMapFlags() & 0x2);
  EXPECT_EQ(Undoable(), 0u);
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "objlist l; ClearEditSel(); l = editsel(); return l.count();", TAZSC::ArgPacker()), 0);
  // Clearing from script has to remove the mark from the object as well as the entry from the
  // list.
  EXPECT_FALSE(a->GetMapFlags() & 0x2);
}

TEST_F(SelectFixture, RedoAfterUndoOfMoveKeepsOtherObjectsUntouched) {
  Scene();
  Select({c, d, e});
  Press(6000, 6000);
  MoveTo({5000, 5000});
  Release(5000, 5000);
  Press(9000, 9000);  // then select the far rock alone
  Release(9000, 9000);
  // One entry for the move and one for the click that replaced the selection.
  ASSERT_EQ(Undoable(), 2u);
  editor->GetUndoQueue()->Undo();
  editor->GetUndoQueue()->Undo();
  const std::vector<State> s = Snapshot();
  // Undoing the click brings the group back into the selection, and undoing the move returns it to
  // its old places.
  EXPECT_EQ(Places(s, true), (Places_{{6000, 6000}, {6000, 6300}, {6300, 6000}}));
  editor->GetUndoQueue()->Redo();
  editor->GetUndoQueue()->Redo();
  EXPECT_EQ(Places(Snapshot(), true), (Places_{{9000, 9000}}));
  // Redo must move the group by (-1000, -1000) again and keep it together, although it is no
  // longer selected at the end.
  EXPECT_EQ(At(Snapshot(), 5000, 5000).group, (Places_{{5000, 5000}, {5000, 5300}, {5300, 5000}}));
}

}  // namespace
}  // namespace EDITTest
