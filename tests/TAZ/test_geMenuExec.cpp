// Menu items made from classes derived from "Root.mi", and one open menu run through its levels,
// sub-items, overrides and target mode, with verifiers run as scripts and actions started as
// threads of the realm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptParser.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "support/MemFS.h"

namespace TAZ {
void ClearClassNameKinds();
}

using namespace TAZ;

namespace {

// Engine messages, by way of Capture, and marks from scripts, by way of Mark, land in this one
// list in the order they happen. It is global because the echo functions and natives are plain
// functions with no access to the fixture, so it must be cleared between tests.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Lets a script leave a trace the test can look for. The "mark " prefix keeps these lines apart
// from engine messages, which share the list.
s32 Mark(TAZSC::CInterpreter& in) {
  TAZSC::Args::StrArg what(in);
  g_Log.push_back(std::string("mark ") + what.Text());
  return TAZSC::kNativeDone;
}
void TestNatives() { TAZSC::RegisterNative(Mark, "void Mark(string what)"); }

// Builds the XML of one class around ready-made static entries. Passing nullptr as the parent
// leaves the parent element out, which the root class needs; otherwise the class derives from
// Root.mi and becomes a menu item.
std::string Class(const std::string& statics, const char* parent = "Root.mi") {
  std::string out = "<class>";
  if (parent) out += std::string("<parent id=\"") + parent + "\"/>";
  return out + statics + "</class>";
}
// The value goes into the attribute as it is, with no escaping. A script text holding double
// quotes must therefore be passed with the XML entity for a quote, as Demolish.mi below does.
std::string Str(const char* id, const char* value) {
  return std::string("<static_str id=\"") + id + "\" value=\"" + value + "\"/>";
}

// Puts a small menu tree into an in-memory file system and builds the real class manager, menu
// manager and session on top of it. The order in SetUp matters: files first, then classes read
// from them, then menu items made from the classes; TearDown destroys the menu manager before the
// class manager.
struct MenuTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // TestNatives has to be in the list, since the actions in the classes below call Mark and
    // would not compile without it.
    registrars = {RegisterClassNatives,   RegisterObjectNatives,        RegisterMenuNatives,
                  RegisterEditorStateStandIns, RegisterSessionNatives, TestNatives};
    ScriptFixture::SetUp();
    // Chosen actions run as threads, so the thread managers have to exist before a session starts
    // and until after it ends.
    CreateThreadManagers();
    InitAsyncRandom();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem);
    g_Log.clear();
    // Both category flags are globals that outlive the test, so their old values are kept here and
    // put back in TearDown.
    savedFlags = g_CatMenuExec.flags;
    g_CatMenuExec.flags = 1;
    savedScriptFlags = TAZSC::g_CatScript.flags;
    TAZSC::g_CatScript.flags = 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);

    // Declares every static the derived classes may leave out, with its default. Game.mi and
    // Build.mi give no position, for instance, and take "N" from here, which reads back as
    // position 1.
    mem->Put("classes/Root.mi.sc.xml",
             Class(Str("keywords", "") + Str("next_keywords", "") + Str("position", "N") +
                       Str("icon", "") + Str("description", ""),
                   nullptr));
    // Game.mi and Editor.mi have next keywords but no keywords of their own: they appear in no
    // level and serve as the starting points of a menu opened on bare ground, in the game and in
    // the editor.
    mem->Put("classes/Game.mi.sc.xml", Class(Str("next_keywords", "game")));
    mem->Put("classes/Editor.mi.sc.xml", Class(Str("next_keywords", "editor")));
    // Shown in the "game" level and leading to the "build" level. Its verifier overwrites the
    // description with its keywords, so after a Verify the text reads "game" and no longer
    // "Build"; several tests use this to see that the verifier ran. The icon path has two "small"
    // folders for the icon test.
    mem->Put("classes/Build.mi.sc.xml",
             Class(Str("keywords", "game") + Str("next_keywords", "build") +
                   Str("icon", "ui/small/x/small/build.dds") + Str("description", "[[1][Build][]]") +
                   Str("verifier", ":description = keywords; return miEnabled;")));
    // Belongs to two levels, "build" and "editor". The keywords are written without a blank after
    // the comma, while the item gives them back as "build, editor", which is also what the action
    // marks.
    mem->Put("classes/House.mi.sc.xml",
             Class(Str("keywords", "build,editor") + Str("position", "W") +
                   Str("icon", "ui/house.dds") + Str("verifier", ":return miEnabled;") +
                   Str("action", ":Mark(keywords);")));
    // Returns a state outside the known range, which counts as hidden, so the opened "build" level
    // shows House.mi alone.
    mem->Put("classes/Road.mi.sc.xml",
             Class(Str("keywords", "build") + Str("position", "E") + Str("verifier", ":return 3;")));
    // Has no verifier, so its state follows from the items it leads to. The one item under "roads"
    // is Paved.mi, whose verifier answers miHidden, and that hides Roads.mi as well.
    mem->Put("classes/Roads.mi.sc.xml",
             Class(Str("keywords", "game") + Str("position", "S") + Str("next_keywords", "roads")));
    mem->Put("classes/Paved.mi.sc.xml",
             Class(Str("keywords", "roads") + Str("position", "N") + Str("verifier", ":return miHidden;")));
    // Uses the target verifier and target action in place of the plain pair, so choosing it puts
    // the menu into target mode and starts nothing yet.
    mem->Put("classes/Demolish.mi.sc.xml",
             Class(Str("keywords", "game") + Str("position", "E") + Str("description", "[[2][Demolish][]]") +
                   Str("target_verifier",
                       ":description = &quot;pick one&quot;; mouseCursor = &quot;axe&quot;; return true;") +
                   Str("target_action", ":Mark(&quot;demolish&quot;);")));
    // "Up" is not a known position: the item is still made, with position 0, and a message is
    // logged.
    mem->Put("classes/Bad.mi.sc.xml", Class(Str("position", "Up")));
    // Leads to its own keyword, so verifying it means verifying itself again. The check has to
    // stop by depth or it would never return.
    mem->Put("classes/Loop.mi.sc.xml",
             Class(Str("keywords", "loop") + Str("next_keywords", "loop")));
    // A plain class whose name differs from the menu class only by the ending. It must not become
    // an item, and it gives the object tests something to click on.
    mem->Put("classes/House.sc.xml", "<class/>");
    // Answers "build" for an object and an empty text for bare ground. With the empty answer the
    // menu falls back on the next keywords of Game.mi or Editor.mi.
    mem->Put(kInitialKeywordsScript,
             "string GetInitialKeywords(object this, point pos, bool editor)\n{\n"
             "  if (this) return \"build\";\n  return \"\";\n}\n");
    ClearClassNameKinds();
    CreateClassManager();
    // Reads the class files put into memory above, so a class added after this line is unknown
    // until the managers are built again, as the last fixture test does.
    LoadClasses("classes", nullptr);
    CreateMenuManager();
    session = new GameSession;
    ASSERT_TRUE(session->Start("worlds/a", 0));
  }
  void TearDown() override {
    // The menu holds pointers to items owned by the menu manager, so it is closed first; the
    // clicked object goes next, while the session and the class manager are still there.
    exec.Close();
    house.reset();
    session->End();
    delete session;
    DestroyMenuManager();
    DestroyClassManager();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatMenuExec.flags = savedFlags;
    TAZSC::g_CatScript.flags = savedScriptFlags;
    DestroyThreadManagers();
    DoneAsyncRandom();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ClearClassNameKinds();
    SetEditorActiveQuery(nullptr);
    ScriptFixture::TearDown();
  }
  // Searches for a part of a line in everything logged since the last clear, including messages
  // from SetUp. A test that expects a line to be absent, or to come from one particular call, has
  // to clear g_Log first.
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  MenuItem* Item(const char* name) { return GetMenuManager()->FindItem(name); }
  // Wraps C strings so that EXPECT_EQ compares their characters and not their addresses, and so
  // that a null prints as readable text.
  std::string Text(const char* text) { return text ? text : "(null)"; }
  // Moves the session on. Update takes the running time and not the step, hence the sum kept in
  // now: two calls with 10 pass 10 and then 20. Action threads get their turn here, so a mark is
  // looked for after this call.
  void RunFor(s32 ms) {
    now += ms;
    session->Update(now);
  }
  // Compiles and runs a script given as text. A failure is reported together with the source and
  // the last run error, and the test goes on.
  void RunScript(const char* source) {
    EXPECT_TRUE(TAZSC::RunScript(TAZSC::ScriptCache::GetByString(source, false)))
        << source << " " << Text(TAZSC::GetLastRunError());
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  GameSession* session = nullptr;
  CMenuExec exec;
  std::unique_ptr<GameObject> house;
  s32 now = 0;
  s32 savedFlags = 0, savedScriptFlags = 0;
  const KOB::Point at{100, 200, KOB::kNoHeight};
};

TEST_F(MenuTest, ItemsComeFromTheClassesDerivedFromTheRoot) {
  // Eleven files end in .mi.sc.xml; the root is left out, which gives ten.
  EXPECT_EQ(GetMenuManager()->GetItems().size(), 10u);
  EXPECT_EQ(Item("Root.mi"), nullptr);
  EXPECT_EQ(Item("House"), nullptr);
  // The positions seen here are N as 1, W as 3, E as 4, S as 6 and an unknown name as 0. The
  // keyword texts show the list rejoined with a comma and a blank.
  struct Case {
    const char* name;
    s32 position;
    const char* keywords;
  } cases[] = {{"Build.mi", 1, "game"}, {"House.mi", 3, "build, editor"}, {"Road.mi", 4, "build"},
               {"Roads.mi", 6, "game"}, {"Bad.mi", 0, ""},            {"Game.mi", 1, ""}};
  for (const Case& c : cases) {
    MenuItem* item = Item(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->GetPosition(), c.position) << c.name;
    EXPECT_EQ(item->GetKeywordsText(), c.keywords) << c.name;
    EXPECT_EQ(item->GetOverride(), kMiEnabled);
  }
  EXPECT_TRUE(Logged("Wrong icon position for class: Bad.mi"));
  EXPECT_NE(Item("Build.mi")->GetVerifier(), nullptr);
  EXPECT_NE(Item("Demolish.mi")->GetTargetVerifier(), nullptr);
  // The action text from the class is a bare statement. It is set in its own braces inside a
  // function that supplies this, pos and keywords, which is why House.mi can use keywords without
  // declaring it, and a call on the editor state follows it.
  EXPECT_EQ(Item("House.mi")->GetAction(),
            ":void MenuAction(object this, point pos, string keywords){object editor; editor = "
            "GetEditorState(); {Mark(keywords);}editor.TransferToEditorStateConfig();}");

  std::vector<MenuItem*> items;
  GetMenuManager()->GetItemsForKeywords("build, nothing game build", items);
  // The first "build" gives House and Road, "nothing" gives none and logs a message, "game" gives
  // Build, Roads and Demolish, and the second "build" gives two again: 2 + 0 + 3 + 2 = 7.
  EXPECT_EQ(items.size(), 7u);  // duplicates kept
  EXPECT_TRUE(Logged("Can't find menu items for word: nothing"));
}

TEST_F(MenuTest, VerifierStatesAndHiddenSubMenus) {
  struct Case {
    const char* name;
    s32 state;
    const char* description;
  } cases[] = {
      {"Build.mi", kMiEnabled, "game"},  // the verifier wrote its keywords
      {"Road.mi", kMiHidden, ""},        // 3 is outside 0..2
      {"Roads.mi", kMiHidden, ""},       // every item of its next keywords is hidden
      {"House.mi", kMiEnabled, ""},
      {"Loop.mi", kMiHidden, ""},        // a keyword loop ends
  };
  for (const Case& c : cases) {
    // Verify has to come before GetDescription, because the verifier is what rewrites the
    // description of Build.mi.
    EXPECT_EQ(Item(c.name)->Verify(0, at), c.state) << c.name;
    EXPECT_EQ(Item(c.name)->GetDescription(), c.description) << c.name;
  }
  EXPECT_TRUE(Logged("Menu items nested too deeply: Loop.mi"));
  // The state can never be above the override; a verifier returning 1 under override 0 stays 0.
  Item("House.mi")->SetOverride(kMiDisabled);
  EXPECT_EQ(Item("House.mi")->Verify(0, at), kMiDisabled);
  // The verifier of Build.mi answers miEnabled, so the hidden result comes from the override
  // alone.
  Item("Build.mi")->SetOverride(kMiHidden);
  EXPECT_EQ(Item("Build.mi")->Verify(0, at), kMiHidden);
}

TEST_F(MenuTest, OpenOnThePointShowsTheGameMenu) {
  // Open answers 1 when the menu is open and 2 when it is closed; SelectItem uses the same two
  // numbers.
  ASSERT_EQ(exec.Open(0, at), 1);
  EXPECT_TRUE(exec.IsOpen());
  EXPECT_EQ(exec.GetKeywordsText(), "game");
  EXPECT_EQ(exec.GetItemList().size(), 2u);  // Build and Demolish; Roads is hidden
  EXPECT_EQ(Text(exec.GetItemText(1)), "game");
  EXPECT_EQ(exec.GetItemState(1), kMiEnabled);
  // The class gives the description in bracketed form, and the text shown is its middle part.
  // Demolish.mi has no plain verifier that would replace it.
  EXPECT_EQ(Text(exec.GetItemText(4)), "Demolish");
  // Position 6 belongs to Roads.mi, which is hidden, so the menu answers as for an empty place: a
  // null text and state 0.
  EXPECT_EQ(exec.GetItemText(6), nullptr);
  EXPECT_EQ(exec.GetItemState(6), 0);
  EXPECT_EQ(Text(exec.GetItemIcon(1)), "ui/small/x/small/build.dds");
  // Sub-items of the hovered position.
  exec.GetIndexByPosition(1);
  // The sub-item list is filled by the GetIndexByPosition call just above, from the next keywords
  // of Build.mi. It holds two entries here, whereas the "build" level opened by SelectItem lists
  // one, so the two sizes are not interchangeable.
  ASSERT_EQ(exec.GetSubItemList().size(), 2u);
  EXPECT_EQ(Text(exec.GetSubItemIcon(3)), "ui/house.dds");
  // An index that is out of range empties the list left by the previous hover and logs a message.
  exec.GetIndexByPosition(7);
  EXPECT_TRUE(exec.GetSubItemList().empty());
  EXPECT_TRUE(Logged("Bad index in GetIndexByPosition"));
}

TEST_F(MenuTest, IconsSwapOnlyTheFirstSizeFolder) {
  ASSERT_EQ(exec.Open(0, at), 1);
  ASSERT_EQ(exec.SelectItem(1), 1);  // into Build's level
  // Inside a level the target item is the one that led there. Its icon path gets "large" for the
  // first "small" and keeps the second, so a plain replacement of every match would fail here.
  EXPECT_EQ(Text(exec.GetTargetItemIcon()), "ui/large/x/small/build.dds");
  EXPECT_EQ(Text(exec.GetTargetItemText()), "game");
  exec.Close();
  EXPECT_EQ(exec.GetTargetItemIcon(), nullptr);
  ASSERT_EQ(exec.Open(0, at), 1);
  exec.GetIndexByPosition(1);
  ASSERT_NE(exec.GetSubItemIcon(3), nullptr);
  EXPECT_EQ(Text(exec.GetSubItemIcon(3)), "ui/house.dds");  // no /small/: unchanged
  // Hovering no position drops the sub-items, and position 3, which had an icon a moment ago, now
  // gives null.
  exec.GetIndexByPosition(-1);
  EXPECT_EQ(exec.GetSubItemIcon(3), nullptr);
}

TEST_F(MenuTest, ChoosingItemsOpensLevelsAndStartsActions) {
  ASSERT_EQ(exec.Open(0, at), 1);
  EXPECT_EQ(exec.SelectItem(1), 1);
  EXPECT_EQ(exec.GetLevelCount(), 2u);
  ASSERT_EQ(exec.GetItemList().size(), 1u);  // House; Road is hidden
  // A position without an item acts on nothing.
  EXPECT_EQ(exec.SelectItem(5), 1);
  EXPECT_EQ(exec.GetLevelCount(), 2u);
  // House has an action and no next keywords: the menu closes and the action runs as a thread.
  EXPECT_EQ(exec.SelectItem(3), 2);
  EXPECT_FALSE(exec.IsOpen());
  // Choosing the item has started a thread; its script writes the mark when the session is
  // updated. The mark holds the keywords of the item, "build, editor", and not those of the level,
  // "build".
  RunFor(10);
  EXPECT_TRUE(Logged("mark build, editor"));
}

TEST_F(MenuTest, GoingBackRebuildsTheLevelBelowAndClosesAtTheBottom) {
  ASSERT_EQ(exec.Open(0, at), 1);
  ASSERT_EQ(exec.SelectItem(1), 1);
  // Passing -1 means going back. From the second level it returns to the first with 1; from the
  // first there is nowhere left to go, so the next -1 closes the menu with 2.
  EXPECT_EQ(exec.SelectItem(-1), 1);
  EXPECT_EQ(exec.GetLevelCount(), 1u);
  EXPECT_EQ(exec.GetKeywordsText(), "game");
  EXPECT_EQ(exec.GetItemList().size(), 2u);
  EXPECT_EQ(exec.SelectItem(-1), 2);
  EXPECT_FALSE(exec.IsOpen());
}

TEST_F(MenuTest, SubItemsAreChosenDirectly) {
  ASSERT_EQ(exec.Open(0, at), 1);
  // Hovering must come first, because SelectSubItem looks into the list this call fills. The
  // action then runs without the "build" level having been opened.
  exec.GetIndexByPosition(1);
  EXPECT_EQ(exec.SelectSubItem(3), 2);
  RunFor(10);
  EXPECT_TRUE(Logged("mark build, editor"));
}

TEST_F(MenuTest, OverridesFromScripts) {
  ASSERT_EQ(exec.Open(0, at), 1);
  ASSERT_EQ(exec.GetItemState(1), kMiEnabled);
  // Disabling acts at once; enabling again waits for the next refresh.
  RunScript(":void T(){ SetMenuItemState(\"Build.mi\", miDisabled); }");
  EXPECT_EQ(exec.GetItemState(1), kMiDisabled);
  RunScript(":void T(){ SetMenuItemState(\"Build.mi\", miEnabled); }");
  EXPECT_EQ(exec.GetItemState(1), kMiDisabled);
  exec.Refresh();
  EXPECT_EQ(exec.GetItemState(1), kMiEnabled);

  RunScript(":int T(){ return GetMenuItemState(\"Build.mi\"); }");
  // Without a class name the state goes to the whole menu. With one, as in the next call, it goes
  // to the items of that class: Roads.mi changes and Build.mi keeps its disabled override.
  RunScript(":void T(){ SetAllMenuItemsState(miDisabled); }");
  for (const auto& item : GetMenuManager()->GetItems()) EXPECT_EQ(item->GetOverride(), kMiDisabled);
  RunScript(":void T(){ SetAllMenuItemsState(\"Roads.mi\", miEnabled); }");
  EXPECT_EQ(Item("Roads.mi")->GetOverride(), kMiEnabled);
  EXPECT_EQ(Item("Build.mi")->GetOverride(), kMiDisabled);

  // Drops earlier lines so that the messages and the absent mark below can only come from the next
  // two scripts.
  g_Log.clear();
  RunScript(":void T(){ SetMenuItemState(\"Nothing.mi\", miEnabled); }");
  EXPECT_TRUE(Logged("Invalid object in function SetMenuItemState"));
  // A class named House exists but is no menu item. The native logs a message and gives 0, so the
  // script runs on and the mark "wrong" stays out of the log.
  RunScript(":void T(){ int s; s = GetMenuItemState(\"House\"); if (s != 0) Mark(\"wrong\"); }");
  EXPECT_TRUE(Logged("Invalid object in function GetMenuItemState"));
  EXPECT_FALSE(Logged("mark wrong"));
}

TEST_F(MenuTest, TargetModeVerifiesAndActsOnTheTarget) {
  ASSERT_EQ(exec.Open(0, at), 1);
  EXPECT_FALSE(exec.VerifyTarget(0, at));  // not in target mode
  // Position 4 is Demolish.mi. The answer is 1 because target mode keeps the menu open as a level
  // of its own.
  ASSERT_EQ(exec.SelectItem(4), 1);
  ASSERT_TRUE(exec.IsTargetMode());
  house = std::make_unique<GameObject>();
  house->GetClassInstance().Init(KOB::Atom("House"));
  // Runs the target verifier. What it writes to description and mouseCursor is handed out by
  // GetTargetDescription and GetTargetCursor, so these are read after this call.
  EXPECT_TRUE(exec.VerifyTarget(house->GetHandle(), at));
  EXPECT_EQ(*exec.GetTarget(), house->GetHandle());
  EXPECT_EQ(*exec.GetTargetDescription(), "pick one");
  EXPECT_EQ(*exec.GetTargetCursor(), "axe");
  // Starts the target action as a thread and leaves target mode on, which is why the level has to
  // be left by a choice further down.
  EXPECT_TRUE(exec.ExecuteTarget(house->GetHandle(), at));
  RunFor(10);
  EXPECT_TRUE(Logged("mark demolish"));
  // Refresh leaves target mode alone; any choice goes back a level.
  exec.Refresh();
  EXPECT_EQ(exec.SelectItem(1), 1);
  EXPECT_FALSE(exec.IsTargetMode());
  EXPECT_EQ(exec.GetLevelCount(), 1u);
}

TEST_F(MenuTest, OpenOnAnObjectUsesItsClassAndTheInitialKeywords) {
  house = std::make_unique<GameObject>();
  house->GetClassInstance().Init(KOB::Atom("House"));
  ASSERT_EQ(exec.Open(house->GetHandle(), at), 1);
  // The script answers "build" for an object, so the menu starts directly at that level and does
  // not pass through "game".
  EXPECT_EQ(exec.GetKeywordsText(), "build");
  ASSERT_EQ(exec.GetItemList().size(), 1u);
  EXPECT_EQ(exec.GetItemList()[0], Item("House.mi"));
  // Nothing left to show: the level still opens, and says why it is empty.
  Item("House.mi")->SetOverride(kMiHidden);
  // Opened again without a Close in between: the level is rebuilt and picks up the new override.
  // Unlike the menu on bare ground, which refuses to open when its root is hidden, one opened on
  // an object answers 1 even with no items.
  ASSERT_EQ(exec.Open(house->GetHandle(), at), 1);
  EXPECT_TRUE(exec.GetItemList().empty());
  EXPECT_TRUE(Logged("Can't find menu items for the keyword(s): build"));
}

TEST_F(MenuTest, TheEditorOpensItsOwnRootMenu) {
  // The query is a global hook, set back to nullptr in TearDown. With it answering true, bare
  // ground leads to Editor.mi, and House.mi appears because "editor" is among its keywords.
  SetEditorActiveQuery([] { return true; });
  ASSERT_EQ(exec.Open(0, at), 1);
  EXPECT_EQ(exec.GetKeywordsText(), "editor");
  ASSERT_EQ(exec.GetItemList().size(), 1u);
  EXPECT_EQ(exec.GetItemList()[0], Item("House.mi"));
}

TEST_F(MenuTest, OpenFailsWithoutTheScriptTheRootClassOrAnEnabledRoot) {
  // The game menu has no verifier: it is hidden, and the menu not opened, when every item of
  // its keywords is.
  RunScript(":void T(){ SetAllMenuItemsState(\"Root.mi\", miHidden); }");
  EXPECT_EQ(exec.Open(0, at), 2);
  EXPECT_FALSE(exec.IsOpen());
  // One visible item under "game" is enough for the menu to open again, and it is then the single
  // entry.
  RunScript(":void T(){ SetMenuItemState(\"Demolish.mi\", miEnabled); }");
  EXPECT_EQ(exec.Open(0, at), 1);
  EXPECT_EQ(exec.GetItemList().size(), 1u);
  exec.Close();

  SetEditorActiveQuery([] { return true; });
  // Removing the file changes nothing in the classes already loaded, so both managers are rebuilt,
  // the menu manager going first and coming back last. The menu was closed just before, as its
  // items die with the old manager.
  mem->files.erase("classes/Editor.mi.sc.xml");
  DestroyMenuManager();
  DestroyClassManager();
  ClearClassNameKinds();
  CreateClassManager();
  LoadClasses("classes", nullptr);
  CreateMenuManager();
  EXPECT_EQ(exec.Open(0, at), 2);
  EXPECT_FALSE(exec.IsOpen());

  SetEditorActiveQuery(nullptr);
  mem->files.erase(kInitialKeywordsScript);
  // The compiled script would otherwise be found in the cache although its file is gone. The
  // rebuilt items start with enabled overrides again, so the missing script is what makes this
  // Open fail.
  TAZSC::ScriptCache::Clear();
  EXPECT_EQ(exec.Open(0, at), 2);
}

}  // namespace

namespace {

// The game's own menu classes: their scripts compile and the game menu opens with its items.
TEST(MenuSampleData, TheSampleMenuOpens) {
  // There is no fixture here, so the test sets up the handle manager, script system, file system
  // and managers by hand and takes them down itself at the end.
  TAZ::ClearClassNameKinds();
  TAZ::CreateHandleManager(4096, 2048);
  TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterObjectNatives, RegisterMenuNatives,
                            RegisterEditorStateStandIns, RegisterSessionNatives,
                            RegisterConstantNatives, TAZSC::RegisterScriptEnvNatives};
  // The number has to match the length of reg. A null result means success; otherwise it carries
  // the error.
  ASSERT_EQ(TAZSC::InitScriptSystem(reg, 7), nullptr);
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  KOB::FS::SetRoot(fs);
  LoadConstants();  // the verifiers read the sample constants
  RegisterConstants();
  // The log may still hold lines of earlier tests, and this test ends by requiring it to be empty.
  g_Log.clear();
  const s32 saved = TAZSC::g_CatScript.flags;
  TAZSC::g_CatScript.flags = 1;
  KOB::Debug::SetEchoFunctions(Capture, Capture);
  CreateClassManager();
  LoadClasses("data/classes", nullptr);
  // The build items' verifiers call the placing rules of the script library, which read the
  // realm's members.
  CParser library("Data/Scripts/Functions/Construction");
  // The parser works in steps and has to be run to its end before the menu is opened, or the
  // verifiers would miss functions they call.
  for (library.Start(); !library.IsDone();) library.Step();
  CreateMenuManager();
  {
    CMenuManager& m = *GetMenuManager();
    // Every menu class but the root is an item.
    std::size_t classes = 0;
    // Counts the files on disk, so adding a menu class to the sample data needs no change here.
    // std::filesystem does not go through the mounted root, hence the full path.
    for (const auto& entry : std::filesystem::directory_iterator(ZUN_TEST_DATA "/../../data/Data/classes/menu"))
      if (entry.path().filename() != "Root.mi.sc.xml") ++classes;
    EXPECT_EQ(m.GetItems().size(), classes);
    // The city level's sub-items tell by their verifiers whether the house can go up or down.
    for (const char* name : {"HouseRaise.mi", "HouseLower.mi"}) {
      ASSERT_NE(m.FindItem(name), nullptr) << name;
      EXPECT_NE(m.FindItem(name)->GetVerifier(), nullptr) << name;
    }
    MenuItem* build = m.FindItem("Build.mi");
    ASSERT_NE(build, nullptr);
    EXPECT_NE(build->GetVerifier(), nullptr);
    EXPECT_EQ(build->GetNextKeywords(), "build");
    // Lives in the inner block so that it is gone before DestroyMenuManager frees the items it
    // points to.
    CMenuExec exec;
    ASSERT_EQ(exec.Open(0, KOB::Point(0, 0, KOB::kNoHeight)), 1);
    ASSERT_EQ(exec.GetItemList().size(), 1u);
    EXPECT_EQ(exec.GetItemList()[0], build);
    EXPECT_EQ(exec.GetItemState(1), kMiEnabled);
    EXPECT_EQ(std::string(exec.GetItemText(1)), "Build");
  }
  // Any captured message fails the test. The front() call is evaluated only when the check fails,
  // that is, when the list has at least one line.
  EXPECT_TRUE(g_Log.empty()) << g_Log.front();
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  TAZSC::g_CatScript.flags = saved;
  DestroyMenuManager();
  DestroyClassManager();
  ClearConstants();
  TAZSC::ScriptCache::Clear();
  KOB::FS::ClearRoot();
  TAZSC::ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
  TAZ::ClearClassNameKinds();
}

}  // namespace
