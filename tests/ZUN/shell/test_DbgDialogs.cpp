// The developer's dialogs over a desktop in memory with the sample layouts: scripts waiting in
// Choose and TextInput answered by replayed keys, the list-box natives, the key rules, the
// remembered rectangles, the caption fitting and the text window's refresh.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/shell/DbgDialogs.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

// Reads in binary mode so that layouts and fonts arrive byte for byte. A file that can't be opened
// records a failure but doesn't stop the test, which goes on with an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shared by all scripts of a test. Tests compare the whole vector, so SetUp empties it and tests
// with several cases or runs clear it in between.
std::vector<std::string> g_Got;

// "void Got(string s)": what the scripts under test answer.
TAZSC::s32 Got(TAZSC::CInterpreter& in) {
  g_Got.push_back(TAZSC::Args::PopText(in));
  return TAZSC::kNativeDone;
}

void RegisterGot() { TAZSC::RegisterNative(Got, "void Got(string s)"); }

// Key codes used on both routes into the dialogs: TerminalKey for the game's key handler and
// FeedKey for the desktop's own messages.
constexpr u32 kEnter = 13, kEscape = 27, kDown = 40, kCtrl = 17;

struct DbgDialogsTest : TAZSC::Test::ScriptFixture {
  // The fixture keeps its own reference beside the file system root's, so a test can still replace
  // a file after SetUp, as MissingLayoutsOpenNothing does.
  KOB::RCPtr<KOBTest::MemFS> mem{new KOBTest::MemFS};
  CDefRL resources;
  DokaTest::MemDesktop* screen = nullptr;
  std::vector<TAZSC::CInterpreter*> running;
  // Call gets a bare pointer into these bytes, so they are kept for the whole test. When the outer
  // vector grows it moves the inner ones, whose buffers stay where they are, and scripts already
  // started keep a valid pointer.
  std::vector<std::vector<u8>> code;

  void SetUp() override {
    registrars = {RegisterDbgListboxNatives, RegisterDbgTextInputNatives, RegisterGot};
    ScriptFixture::SetUp();
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name : {"dbglistbox.ini", "dbgChoose.ini", "dbgTextInput.ini", "help.ini",
                             "GalleryStyles.ini", "dbgText.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(doka + name));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    mem->Put("ui/doka/Fonts/Sans14.apf", font);
    mem->Put("ui/doka/Fonts/Sans14b.apf", font);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    SetResourceLoader(&resources);
    // The size matters to AListboxReopensWhereItWasLeft, which works out the centred position from
    // a width of 1024.
    screen = new DokaTest::MemDesktop(1024, 768);
    // Scripts name no desktop in their calls; the natives open their dialogs on the one set here.
    SetDbgDesktop(screen->desktop);
    g_Got.clear();
  }
  void TearDown() override {
    // Goes first, while the desktop and the bytecode are still there: a script may still be
    // suspended in a dialog native. The desktop pointer is then cleared before the screen behind
    // it is deleted.
    for (TAZSC::CInterpreter* in : running) in->Destroy();
    SetDbgDesktop(nullptr);
    delete screen;
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  // Starts "void f() {body}" and runs it until it finishes or waits.
  TAZSC::CInterpreter* Start(const std::string& body) {
    const std::string source = "void f() {" + body + "}";
    code.push_back(TAZSC::CompileScriptSource("test.vqs", source.c_str(), nullptr));
    EXPECT_FALSE(code.back().empty()) << body;
    TAZSC::CInterpreter* in = TAZSC::CInterpreter::Create();
    // Recorded before the call, so TearDown destroys the interpreter even when the checks below
    // fail.
    running.push_back(in);
    EXPECT_EQ(in->Call(code.back().data(), nullptr, 0), nullptr);
    in->Execute(1000000);
    return in;
  }
  // One poll of a waiting script (its thread woken after the sleep).
  static bool Poll(TAZSC::CInterpreter* in) {
    in->Execute(1000000);
    return in->GetRunState() == TAZSC::kRunFinished;
  }
  // Runs a script that waits for nothing.
  void Run(const std::string& body) {
    EXPECT_EQ(Start(body)->GetRunState(), TAZSC::kRunFinished) << body;
  }

  // A key of the main window as the host offers it to the game dialogs: 0 when one used it.
  int TerminalKey(u32 key) {
    // The result is 0 when a dialog used the key and 1 when it is left to others, so tests
    // expecting 0 also prove that the key was consumed.
    KOB::Terminal::KeyEvent e{KOB::Terminal::KEY_DOWN, s32(key), 0};
    return OfferKeyToGameDialogs(screen->desktop, e);
  }
  // The terminal delivers at most 100 messages a pass.
  void Deliver() {
    // Five passes carry up to 500 messages. The longest text typed here is 200 characters, one
    // message each, which a single pass of 100 would cut short.
    for (int i = 0; i < 5; ++i) screen->Pass();
  }
  // Keys typed into the focused window.
  void Type(const std::u16string& text) {
    for (char16_t c : text) screen->os->FeedKey(kMsgChar, 0xFFFF, c);
    Deliver();
  }
  void Press(u32 key) {
    screen->os->FeedKey(kMsgKeyDown, key, 0);
    screen->os->FeedKey(kMsgKeyUp, key, 0);
    Deliver();
  }
  // A replayed click on an entry of a list.
  void Click(CUIList* list, s32 index) {
    Rect r;
    ASSERT_EQ(list->GetItemRect(index, r), nullptr);
    // The middle of the entry's rectangle, so the click doesn't depend on the row height or the
    // list's position. Three messages follow, few enough for one pass.
    const s16 x = s16((r.left + r.right) / 2), y = s16((r.top + r.bottom) / 2);
    screen->os->FeedMouse(kMsgMouseMove, x, y);
    screen->os->FeedMouse(kMsgLeftDown, x, y);
    screen->os->FeedMouse(kMsgLeftUp, x, y);
    screen->Pass();
  }
  CDbgListbox* Box(const char* name) { return FindDbgListbox(screen->desktop, name); }
  std::vector<std::string> Items(const char* name) {
    std::vector<std::string> out;
    CUISList* list = Box(name) ? Box(name)->GetList() : nullptr;
    // A box that isn't open gives an empty vector, the same as an open box without entries; tests
    // that need the difference check Box itself.
    for (s32 i = 0; list && i < list->GetCount(); ++i) out.emplace_back(list->GetItem(i)->text);
    return out;
  }
};

TEST_F(DbgDialogsTest, ChooseWaitsForTheDevelopersChoice) {
  struct Case {
    const char* name;
    std::vector<u32> keys;  // after the second entry is selected
    const char* answer;
  } const cases[] = {
      {"Enter", {kEnter}, "b"},
      {"Down then Enter", {kDown, kEnter}, "c"},
      {"Escape", {kEscape}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Got.clear();
    // The entry text is split at commas and the blanks around each part are dropped. The comma at
    // the end yields a fourth, empty entry.
    TAZSC::CInterpreter* in = Start("Got(Choose(\"Pick one\", \" a, b ,c,\"));");
    ASSERT_EQ(in->GetRunState(), TAZSC::kRunSuspended);
    CDbgListbox* box = Box(kDbgChooseName);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsChooseMode());
    EXPECT_EQ(Items(kDbgChooseName), (std::vector<std::string>{"a", "b", "c", ""}));
    // Nothing chosen yet: the script goes on waiting.
    EXPECT_FALSE(Poll(in));
    // Selects \"b\", the entry at index 1. Enter then answers \"b\", while Down first moves the
    // selection to index 2 and answers \"c\". Escape gives an empty answer despite the selection.
    Click(box->GetList(), 1);
    for (u32 key : c.keys) EXPECT_EQ(TerminalKey(key), 0) << key;
    // The keys only settle the choice; the script picks it up at its next poll, and after that the
    // box must be gone.
    ASSERT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, (std::vector<std::string>{c.answer}));
    EXPECT_EQ(Box(kDbgChooseName), nullptr);
  }
}

TEST_F(DbgDialogsTest, ChooseTakesADoubleClickOrOkAndIgnoresOkWithoutSelection) {
  TAZSC::CInterpreter* in = Start("Got(Choose(\"Pick\", \"x,y\"));");
  CDbgListbox* box = Box(kDbgChooseName);
  ASSERT_NE(box, nullptr);
  CMessage ok;
  ok.code = kMsgCommand;
  ok.param1 = MessageParam(kDbgOkId);
  // The OK command arrives with no entry selected, so the box stays open and the script is still
  // waiting at the next poll.
  box->HandleMessage(&ok);
  EXPECT_FALSE(Poll(in));
  CMessage twice;
  twice.code = kMsgListDoubleClick;
  // The message carries the entry's index, so 1 stands for \"y\". No selection has to be made
  // beforehand.
  twice.param1 = MessageParam(1);
  box->HandleMessage(&twice);
  ASSERT_TRUE(Poll(in));
  EXPECT_EQ(g_Got, (std::vector<std::string>{"y"}));
}

// A second script's Choose adds its entries to the open box; the choice goes to whichever polls
// first and the other one then finds the box gone.
TEST_F(DbgDialogsTest, TwoScriptsShareOneChoiceBox) {
  TAZSC::CInterpreter* first = Start("Got(\"1:\" + Choose(\"One\", \"a,b\"));");
  TAZSC::CInterpreter* second = Start("Got(\"2:\" + Choose(\"Two\", \"c\"));");
  EXPECT_EQ(Items(kDbgChooseName), (std::vector<std::string>{"a", "b", "c"}));
  // Entry 2 is \"c\", which the second script added. The first script polls first and still
  // receives it, giving \"1:c\"; the second finds no box and gets an empty string, giving \"2:\".
  Box(kDbgChooseName)->GetList()->SelectOnly(2, false, false);
  EXPECT_EQ(TerminalKey(kEnter), 0);
  ASSERT_TRUE(Poll(first));
  ASSERT_TRUE(Poll(second));
  EXPECT_EQ(g_Got, (std::vector<std::string>{"1:c", "2:"}));
}

TEST_F(DbgDialogsTest, TextInputReturnsTheTypedLine) {
  // The character U+00E9 takes two bytes in UTF-8, so 200 of them make 400 bytes. An answer cut at
  // 127 bytes would fail the comparison.
  const std::u16string longLine(200, u'\u00e9');
  std::string longUtf8;  // 400 bytes
  for (int i = 0; i < 200; ++i) longUtf8 += "\xC3\xA9";
  struct Case {
    const char* name;
    std::u16string typed;
    u32 key;
    std::string answer;
  } const cases[] = {
      {"a word", u"hello", kEnter, "hello"},
      {"empty", u"", kEnter, ""},
      {"longer than 127 bytes", longLine, kEnter, longUtf8},
      {"cancelled", u"gone", kEscape, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Got.clear();
    TAZSC::CInterpreter* in = Start("Got(TextInput(\"Your name?\"));");
    CDbgTextInput* box = FindDbgTextInput(screen->desktop, kDbgTextInputName);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(Poll(in));
    Type(c.typed);
    // Escape is offered through the game's key handler, whereas Enter goes as a key press to the
    // focused window, the same way as the typed text.
    if (c.key == kEscape) {
      EXPECT_EQ(TerminalKey(kEscape), 0);
      Deliver();
    } else {
      Press(c.key);
    }
    ASSERT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, (std::vector<std::string>{c.answer}));
    EXPECT_EQ(FindDbgTextInput(screen->desktop, kDbgTextInputName), nullptr);
  }
}

TEST_F(DbgDialogsTest, ListboxNativesOpenFillQueryAndClose) {
  // Opening \"units\" again adds no second box, so the count is 2. GetListbox(0) names \"kinds\",
  // the box opened last, and an index past the end gives an empty string. Adding to \"nobody\"
  // does nothing and creates no box.
  Run("OpenListbox(\"units\", \"Units\"); OpenListbox(\"units\", \"Again\");"
      "OpenListbox(\"kinds\", \"Kinds\");"
      "AddListboxItem(\"units\", \"legionary\"); AddListboxItems(\"units\", \"archer , scout,\");"
      "AddListboxItem(\"nobody\", \"x\");"
      "if (GetListboxCount() == 2) Got(\"2\"); Got(GetListbox(0)); Got(GetListbox(1)); Got(GetListbox(2));"
      "if (IsListboxOpen(\"units\")) Got(\"open\"); if (!IsListboxOpen(\"nobody\")) Got(\"none\");"
      "Got(GetListboxSelection(\"units\"));");
  EXPECT_EQ(g_Got, (std::vector<std::string>{"2", "kinds", "units", "", "open", "none", ""}));
  EXPECT_EQ(Items("units"), (std::vector<std::string>{"legionary", "archer", "scout", ""}));
  CUISList* list = Box("units")->GetList();
  // These calls add to the selection instead of replacing it, so entries 0 and 2 are both selected
  // and the query joins them as \"legionary,scout\".
  list->SetSelected(0, true, false, false);
  list->SetSelected(2, true, false, false);
  g_Got.clear();
  // Closing \"units\" leaves \"kinds\", hence the count of 1. Another box is then opened so that
  // CloseAllListboxes has two to close.
  Run("Got(GetListboxSelection(\"units\")); CloseListbox(\"units\");"
      "if (GetListboxCount() == 1) Got(\"1\");"
      "OpenListbox(\"more\", \"\"); CloseAllListboxes(); if (GetListboxCount() == 0) Got(\"0\");");
  EXPECT_EQ(g_Got, (std::vector<std::string>{"legionary,scout", "1", "0"}));
}

TEST_F(DbgDialogsTest, PlainListboxKeys) {
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "plain", "Plain"));
  AddDbgListboxItems(screen->desktop, "plain", "a,b,c");
  CUISList* list = Box("plain")->GetList();
  list->SelectOnly(0, false, false);
  // Not in choose mode: Enter and the arrows are left to others, Ctrl+A needs Ctrl.
  EXPECT_EQ(TerminalKey(kEnter), 1);
  EXPECT_EQ(TerminalKey(kDown), 1);
  EXPECT_EQ(TerminalKey('A'), 1);
  // A choice of -1 means that none was made: the Enter above was neither used nor remembered.
  EXPECT_EQ(Box("plain")->GetChoice(), -1);
  // Ctrl is pressed through the desktop, which tracks held keys, and is never released. The later
  // 'A' offered to the choice box therefore still counts as Ctrl+A.
  screen->os->FeedKey(kMsgKeyDown, kCtrl, 0);
  screen->Pass();
  EXPECT_EQ(TerminalKey('a'), 0);
  for (s32 i = 0; i < 3; ++i) EXPECT_TRUE(list->IsSelected(i)) << i;
  Run("Got(GetListboxSelection(\"plain\"));");
  EXPECT_EQ(g_Got, (std::vector<std::string>{"a,b,c"}));
  // The choice box allows one entry only: Ctrl+A is used but selects nothing more.
  ASSERT_TRUE(OpenDbgChooseListbox(screen->desktop, kDbgChooseName, "One"));
  AddDbgListboxItems(screen->desktop, kDbgChooseName, "x,y");
  EXPECT_EQ(TerminalKey('A'), 0);
  EXPECT_FALSE(Box(kDbgChooseName)->GetList()->IsSelected(1));
  // Escape closes the choice box only; the plain box under it stays open.
  EXPECT_EQ(TerminalKey(kEscape), 0);
  EXPECT_EQ(Box(kDbgChooseName), nullptr);
  EXPECT_NE(Box("plain"), nullptr);
}

TEST_F(DbgDialogsTest, AListboxReopensWhereItWasLeft) {
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "placed", "Placed"));
  const Rect centred = Box("placed")->Bounds();
  EXPECT_EQ(centred.Width(), 260);
  EXPECT_EQ(centred.left, (1024 - 260) / 2);
  // Rectangles include their right and bottom edges, hence the -1: a width of 260 starting at 10
  // ends at 269.
  const Rect moved{10, 20, s16(10 + centred.Width() - 1), s16(20 + centred.Height() - 1)};
  Box("placed")->SetRect(moved, true, true);
  // Destroying the box is enough for its rectangle to be remembered under its name; the next box
  // named \"placed\" opens there instead of centred.
  delete Box("placed");
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "placed", "Placed"));
  EXPECT_EQ(Box("placed")->Bounds(), moved);
  // Unnamed boxes share one remembered rectangle.
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "", "First"));
  Box("")->SetRect(Rect{30, 40, 289, 279}, true, true);
  delete Box("");
  // A null name counts as the empty one, so this box takes over the rectangle left by \"First\".
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, nullptr, "Second"));
  EXPECT_EQ(Box("")->Bounds(), (Rect{30, 40, 289, 279}));
}

TEST_F(DbgDialogsTest, ALongCaptionGrowsTheDialogUpToALimit) {
  std::string tall;
  for (int i = 0; i < 200; ++i) tall += "line\n";
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "tall", tall.c_str()));
  ASSERT_TRUE(OpenDbgListbox(screen->desktop, "short", "One line"));
  CDbgListbox* big = Box("tall");
  CDbgListbox* small = Box("short");
  const s32 captionH = small->GetControl<CUIControl>(kDbgCaptionId)->Bounds().Height();
  EXPECT_EQ(small->Bounds().Height(), 240);
  // The caption of 200 lines stops growing at a height of 600. The dialog gains only the
  // difference to the one-line caption: with a caption height of 20, for example, it would be 240
  // + 600 - 20 = 820.
  EXPECT_EQ(big->Bounds().Height(), 240 + 600 - captionH);
  // The list and OK keep their distance to the bottom edge.
  EXPECT_EQ(big->Bounds().bottom - big->GetControl<CUIControl>(kDbgOkId)->Bounds().bottom,
            small->Bounds().bottom - small->GetControl<CUIControl>(kDbgOkId)->Bounds().bottom);
}

TEST_F(DbgDialogsTest, MissingLayoutsOpenNothing) {
  // An empty file takes the place of the layout. Both natives must then answer with an empty
  // string at once, since Run fails if the script is left waiting.
  mem->Put("data/doka/dbgChoose.ini", "");
  mem->Put("data/doka/dbgTextInput.ini", "");
  Run("Got(Choose(\"Pick\", \"a\")); Got(TextInput(\"Name\"));");
  EXPECT_EQ(g_Got, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(screen->desktop->GetFirstChild(), nullptr);
}

TEST_F(DbgDialogsTest, TheTextWindowOpensOnceAndCloses) {
  ASSERT_TRUE(OpenDbgText("data/doka/dbgText.ini", ":string f(object this) { return \"x\"; }",
                          screen->desktop, false));
  EXPECT_TRUE(OpenDbgText("data/doka/dbgText.ini", ":string f(object this) { return \"x\"; }",
                          screen->desktop, true));
  // A null text matches the window whatever it shows; a given text must match, so \"other\" finds
  // nothing.
  EXPECT_TRUE(IsDbgTextOpen("data/doka/dbgText.ini", nullptr, screen->desktop));
  EXPECT_FALSE(IsDbgTextOpen("data/doka/dbgText.ini", "other", screen->desktop));
  EXPECT_FALSE(OpenDbgText("data/doka/missing.ini", "", screen->desktop, false));
  CloseDbgText("data/doka/dbgText.ini", nullptr, screen->desktop);
  EXPECT_FALSE(IsDbgTextOpen("data/doka/dbgText.ini", nullptr, screen->desktop));
  // One close left the desktop without children, which also proves that the second open above made
  // no second window.
  EXPECT_EQ(screen->desktop->GetFirstChild(), nullptr);
}

}  // namespace
