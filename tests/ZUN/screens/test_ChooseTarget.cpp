// Choose-target mode with stub scripts of a target class: what the information panel is told, the
// verdicts the interface acts on, the action at the clicked point, cancelling by Escape and by a
// new mode, and the forms of a script static (inline, file, missing).
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiResLoader.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/screens/ChooseTarget.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace TAZ {
void ClearClassNameKinds();
}

namespace {

using ZUN::ChooseTarget;

std::vector<std::string> g_Log;
KOB::Point g_Point{0, 0, 0};

KOB::s32 Mark(TAZSC::CInterpreter& in) {
  TAZSC::Args::StrArg what(in);
  g_Log.push_back(what.Text());
  return TAZSC::kNativeDone;
}
KOB::s32 Viewed(TAZSC::CInterpreter& in) {
  KOB::s32 object[2] = {};
  in.Pop(object, 8);
  g_Log.push_back("view " + std::to_string(object[0]));
  return TAZSC::kNativeDone;
}
void TestNatives() {
  TAZSC::RegisterNative(Mark, "void Mark(string what)");
  TAZSC::RegisterNative(Viewed, "void Viewed(object o)");
}

void ShowInfo(const char* caption, const char* text, const char* icon, bool large) {
  g_Log.push_back(std::string("info ") + caption + "|" + text + "|" + icon + (large ? "|large" : ""));
}
void SetCursor(const char* image) { g_Log.push_back(std::string("cursor ") + image); }
KOB::Point PointUnderMouse() { return g_Point; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Str(const char* id, const char* value) {
  return std::string("<static_str id=\"") + id + "\" value=\"" + value + "\"/>";
}

// A verify script that accepts points east of x = 100 and describes both cases.
const char* const kVerifyEast =
    ":if (pos.x() &gt; 100) { description = &quot;east&quot;; return 2; }"
    " description = &quot;west&quot;; return 1";

struct ChooseTargetTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjectNatives, TestNatives};
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    mem->Put("data/doka/InGameInterface.ini",
             ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/InGameInterface.ini"));
    mem->Put("ui/doka/Fonts/Sans16b.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    mem->Put("classes/Pick.sc.xml",
             "<class>" + Str("icon", "pick.tga") + Str("infopanel_caption", "[[7][Pick a place][]]") +
                 Str("infopanel_text", "Somewhere east") + Str("script_verify", kVerifyEast) +
                 Str("script_action", ":Mark(&quot;action &quot; + pos.x()); return 0;") +
                 Str("script_cancel", ":Mark(&quot;cancel&quot;); return 0;") + "</class>");
    // No text, no cancel script; its verify script is a file.
    mem->Put("classes/Bare.sc.xml",
             "<class>" + Str("script_verify", "scripts/BareVerify.VQS") +
                 Str("script_action", ":Mark(&quot;bare action&quot;); return 0") + "</class>");
    mem->Put("scripts/BareVerify.VQS",
             "int f(object this, point pos, string *description) {\n"
             "  description = \"anywhere\";\n  return 2;\n}\n");
    // A verify script that cannot run to its end here (it waits), and statics naming what is no
  // script.
    mem->Put("classes/Broken.sc.xml",
             "<class>" + Str("infopanel_text", "Broken") + Str("script_verify", ":Sleep(10); description = &quot;late&quot;; return 2;") +
                 Str("script_action", "missing.vqs") + Str("script_cancel", "cancel") + "</class>");
    mem->Put("classes/Object.sc.xml", "<class/>");
    mem->Put("classes/Barracks.sc.xml", "<class><parent id=\"Object\"/></class>");
    mem->Put("classes/LegionBarracks.sc.xml", "<class><parent id=\"Barracks\"/></class>");
    mem->Put("classes/BarbarianTownHall.sc.xml", "<class><parent id=\"Object\"/></class>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    ChooseTarget::SetOutputs(ShowInfo, SetCursor, PointUnderMouse);
    g_Log.clear();
    g_Point = KOB::Point(0, 0, 0);
  }
  void TearDown() override {
    ChooseTarget::SetOutputs(nullptr, nullptr, nullptr);
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZSC::ScriptCache::Clear();
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  static KOB::Terminal::KeyEvent Key(KOB::s32 vk, KOB::s32 kind = 2) { return {kind, vk, 0}; }

  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
};

TEST_F(ChooseTargetTest, VerifyTellsThePanelTheClassTextAndTheScriptsDescription) {
  struct Case {
    const char* what;
    const char* cls;
    KOB::s32 x;
    KOB::s32 verdict;
    const char* info;
  } const cases[] = {
      {"accepted", "Pick", 150, 2, "info Pick a place|Somewhere east\neast|pick.tga"},
      {"refused", "Pick", 50, 1, "info Pick a place|Somewhere east\nwest|pick.tga"},
      // Without a text the body is the description alone, with no line feed before it.
      {"script file, no text", "Bare", 0, 2, "info |anywhere|"},
      {"failed run", "Broken", 0, 1, "info |Broken\n|"},
      {"no such class", "Nothing", 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_Log.clear();
    g_Point = KOB::Point(c.x, 7, 0);
    ChooseTarget mode(5, c.cls);
    std::vector<std::string> expect = {"cursor UI/attack.tga"};
    if (c.info) expect.push_back(c.info);  // construction verifies once
    EXPECT_EQ(g_Log, expect);
    g_Log.clear();
    EXPECT_EQ(mode.Verify(), c.verdict);
    EXPECT_EQ(g_Log, std::vector<std::string>{c.info ? c.info : "info ||"});
  }
}

// Space from barracks views the realm's barbarian town halls in turn, with one counter for all
// modes; from another object, or without town halls, it is not used.
TEST_F(ChooseTargetTest, SpaceFromBarracksViewsTheTownHallsInTurn) {
  TAZ::CreateThreadManagers();
  {
    TAZ::Realm realm("w/");
    realm.SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({16000, 16000, 0})));
    auto make = [&](const char* cls, KOB::s32 x) {
      TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(&realm, cls));
      EXPECT_NE(o, nullptr) << cls;
      if (o) o->SetPos(KOB::Point(x, 1000, 0));
      return o ? o->GetHandle() : 0;
    };
    const KOB::s32 barracks = make("LegionBarracks", 1000);
    const KOB::s32 other = make("Object", 2000);
    ChooseTarget fromOther(other, "Pick"), fromBarracks(barracks, "Pick");
    const KOB::Terminal::KeyEvent space = Key(32);
    EXPECT_EQ(fromBarracks.OnKey(space), 1);  // no town halls yet
    const KOB::s32 a = make("BarbarianTownHall", 3000);
    const KOB::s32 b = make("BarbarianTownHall", 4000);
    ChooseTarget::TownHallCounter() = -1;
    EXPECT_EQ(fromOther.OnKey(space), 1);
    ChooseTarget again(barracks, "Pick");  // another mode shares the counter
    g_Log.clear();
    EXPECT_EQ(fromBarracks.OnKey(space), 0);  // without the viewing script: used, nothing viewed
    EXPECT_TRUE(g_Log.empty());
    mem->Put(ChooseTarget::kViewObjectScript, "void main(object o) { Viewed(o); }");
    EXPECT_EQ(fromBarracks.OnKey(space), 0);
    EXPECT_EQ(again.OnKey(space), 0);
    EXPECT_EQ(again.OnKey(Key(32, 3)), 1);  // a key-up
    // The first press took the first hall; these two went on with the second and the first.
    const std::deque<TAZ::Handle> halls = TAZ::GetObjectsOfClass(&realm, "BarbarianTownHall");
    ASSERT_EQ(halls.size(), 2u);
    EXPECT_NE(halls[0].value, halls[1].value);
    EXPECT_TRUE(halls[0].value == a || halls[0].value == b);
    const std::vector<std::string> expect = {"view " + std::to_string(halls[1].value),
                                             "view " + std::to_string(halls[0].value)};
    EXPECT_EQ(g_Log, expect);
    EXPECT_EQ(ChooseTarget::TownHallCounter(), 0);
  }
  TAZ::DestroyThreadManagers();
}

TEST_F(ChooseTargetTest, ScriptStaticsCompileOnlyFromInlineTextOrAnExistingScriptFile) {
  ChooseTarget pick(0, "Pick"), bare(0, "Bare"), broken(0, "Broken"), none(0, "Nothing");
  EXPECT_NE(pick.CompileVerify(), nullptr);
  EXPECT_NE(pick.CompileAction(), nullptr);
  EXPECT_NE(pick.CompileCancel(), nullptr);
  EXPECT_NE(bare.CompileVerify(), nullptr);  // ".VQS" in any letter case
  EXPECT_NE(bare.CompileAction(), nullptr);  // the ';' is added before the closing brace
  EXPECT_EQ(bare.CompileCancel(), nullptr);
  EXPECT_EQ(broken.CompileAction(), nullptr);  // the file does not exist
  EXPECT_EQ(broken.CompileCancel(), nullptr);  // neither inline nor a script file
  EXPECT_EQ(none.CompileVerify(), nullptr);
  EXPECT_EQ(none.GetCaption(), "");
}

// The interface over a desktop in memory holding the mode as the script function starts it.
struct InterfaceTest : ChooseTargetTest {
  void SetUp() override {
    ChooseTargetTest::SetUp();
    dlg = new DOKA::CInGameInterfaceDlg(screen.desktop);
    dlg->SetRect(DOKA::Rect{0, 0, 1023, 767}, true, true);
  }
  void TearDown() override {
    delete dlg;
    ChooseTargetTest::TearDown();
  }
  DokaTest::MemDesktop screen{1024, 768};
  DOKA::CInGameInterfaceDlg* dlg = nullptr;
  const DOKA::Point somewhere{500, 300};
};

TEST_F(InterfaceTest, ALeftClickOnAnAcceptedPointRunsTheActionThereAndEndsTheMode) {
  dlg->StartChooseTarget(3, "Pick");
  ASSERT_TRUE(dlg->IsChoosingTarget());
  g_Point = KOB::Point(40, 0, 0);
  g_Log.clear();
  dlg->OnMouse(DOKA::kMsgLeftDown, somewhere);  // refused: nothing happens
  EXPECT_TRUE(dlg->IsChoosingTarget());
  g_Point = KOB::Point(400, 0, 0);
  dlg->OnMouse(DOKA::kMsgMouseMove, somewhere);  // the description follows the mouse
  dlg->OnMouse(DOKA::kMsgLeftDown, somewhere);
  EXPECT_FALSE(dlg->IsChoosingTarget());
  const std::string west = "info Pick a place|Somewhere east\nwest|pick.tga";
  const std::string east = "info Pick a place|Somewhere east\neast|pick.tga";
  EXPECT_EQ(g_Log, (std::vector<std::string>{west, east, east, "action 400", "cursor UI/cursor.tga"}));
}

TEST_F(InterfaceTest, EscapeRunsTheCancelScriptOrIsSwallowedWithoutOne) {
  dlg->StartChooseTarget(3, "Pick");
  g_Log.clear();
  EXPECT_EQ(dlg->OnTerminalKey(Key(27, 3)), 1);  // a key-up is not used
  EXPECT_EQ(dlg->OnTerminalKey(Key(65)), 1);
  EXPECT_EQ(dlg->OnTerminalKey(Key(32)), 1);  // Space only for barracks
  EXPECT_TRUE(g_Log.empty());
  EXPECT_EQ(dlg->OnTerminalKey(Key(27)), 0);
  EXPECT_FALSE(dlg->IsChoosingTarget());
  EXPECT_EQ(g_Log, (std::vector<std::string>{"cancel", "cursor UI/cursor.tga"}));

  dlg->StartChooseTarget(3, "Bare");
  g_Log.clear();
  EXPECT_EQ(dlg->OnTerminalKey(Key(27)), 0);
  EXPECT_TRUE(dlg->IsChoosingTarget());
  EXPECT_TRUE(g_Log.empty());
}

// A right click cancels as Escape does: the mode ends only through its cancel script.
TEST_F(InterfaceTest, ARightClickEndsTheModeOnlyThroughItsCancelScript) {
  struct Case {
    const char* cls;
    bool ends;
    std::vector<std::string> log;
  } cases[] = {
      {"Pick", true, {"cancel", "cursor UI/cursor.tga"}},
      {"Bare", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    dlg->StartChooseTarget(3, c.cls);
    g_Log.clear();
    dlg->OnMouse(DOKA::kMsgRightDown, somewhere);
    EXPECT_EQ(dlg->IsChoosingTarget(), !c.ends);
    EXPECT_EQ(g_Log, c.log);
  }
}

TEST_F(InterfaceTest, ANewModeCancelsTheRunningOneBeforeItSetsItsCursor) {
  dlg->StartChooseTarget(3, "Pick");
  g_Log.clear();
  dlg->StartChooseTarget(4, "Bare");
  EXPECT_EQ(g_Log, (std::vector<std::string>{"cancel", "cursor UI/cursor.tga", "cursor UI/attack.tga",
                                             "info |anywhere|"}));
  // A mode without a cancel script is replaced all the same.
  g_Log.clear();
  dlg->StartChooseTarget(5, "Pick");
  EXPECT_EQ(g_Log.front(), "cursor UI/attack.tga");
  ASSERT_NE(dlg->GetChooseTarget(), nullptr);
  EXPECT_EQ(static_cast<const ChooseTarget*>(dlg->GetChooseTarget())->GetObject(), 5);
}

}  // namespace
