/*
 * Checks how a key-binding file becomes modes, key commands and typed sequences, and which command
 * a key event then picks. In the fixture tests XML goes into a memory file system, Reload parses
 * it, and events are handed straight to the handlers, which answer 0 when they take the event and
 * 1 when they pass it on. A recording subclass collects the chosen commands, so no script has to
 * run. The file root, the window, developer mode and the player's key functions are global state,
 * which the fixture sets up and resets around each test. The last two tests need no fixture: they
 * cover thread names and the text wrapped around console commands.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "XJ/xjCamera.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/Keybindings.h"
#include "platform/plEventInject.h"
#include "support/MemFS.h"

namespace {

using ZUN::CKeybindings;
namespace Term = KOB::Terminal;
namespace Inject = Platform::Inject;

constexpr char kPlayerFile[] = "Data/GMKeybindings.xml";
constexpr char kDeveloperFile[] = "Data/Keybindings.xml";
// Key numbers are Windows virtual-key codes, so the function keys run on from F1: 0x72 in the
// tests below is F3 and 0x74 is F5.
constexpr int kF1 = 0x70, kF2 = 0x71, kPrintScreen = 44;

// Records what would run and be printed instead of starting threads.
class Recorder : public CKeybindings {
 public:
  std::vector<std::string> ran, printed;
  int leftClick = -1;  // the left-click script's result; -1: there is no such script

 protected:
  // Commands are kept in the order they were chosen, so one vector shows both which binding won
  // and whether a key ran more than one.
  void Run(const std::string& command) override { ran.push_back(command); }
  int RunLeftClick() override { return leftClick; }
  // Errors get an "E " in front, so one list can check the text, the order and the kind of each
  // line.
  void Print(const std::string& line, bool error) override {
    printed.push_back(error ? "E " + line : line);
  }
};

// A memory file system as the root and the main window on SDL's off-screen driver, so that held
// Ctrl and Shift can be pressed.
class KeybindingsTest : public ::testing::Test {
 protected:
  // The test's pointer and the global root refer to the same file system, so a file put through
  // mem is what the next Reload reads.
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A dummy driver chosen from outside is kept; an unset variable or another driver is replaced
    // by offscreen. This has to come before the window is opened, since SDL reads the variable
    // when its video part starts.
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(KOB::RenderWindow::Init("test", 64, 64, 0, 0));
    Term::PumpMessages();
    Term::SetActive(true);
    ZUN::SetDeveloperMode(false);
    keys.SetEnabled(true);
  }
  void TearDown() override {
    // The table of key functions is global and outlives the fixture. Left filled, it would answer
    // keys that a later test expects to pass on.
    DOKA::GetSetupKeys().SetTable({});
    ZUN::SetDeveloperMode(false);
    Term::Done();
    KOB::FS::SetRoot(nullptr);
  }

  // Replaces the whole player file but keeps the same Recorder, so whatever the object carries
  // over from one load to the next shows up in a second call.
  void Load(const std::string& body) {
    mem->Put(kPlayerFile, "<keybindings>" + body + "</keybindings>");
    keys.Reload();
  }
  // Press carries no modifier in its event, so Ctrl and Shift have to be really held in the
  // window's state. Pumping at once makes the change count for the next Press; a key held here
  // stays held until it is released by a second call.
  void Hold(const char* sdlKey, bool down) {
    ASSERT_TRUE(Inject::Key(sdlKey, down));
    Term::PumpMessages();
  }
  // A key-down as the terminal sends it: the key's unshifted character with it.
  int Press(int vk, char ch = 0) { return keys.OnKey({Term::KEY_DOWN, vk, KOB::u16(ch)}); }
  // Presses the letters' keys in a row; the commands that ran.
  std::vector<std::string> Type(const std::string& text) {
    keys.ran.clear();
    for (char c : text) {
      // Both cases lead to the same event: 'c' and 'C' each give key 'C' with character 'c', as an
      // unshifted press would.
      const char upper = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      Press(upper, char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return keys.ran;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  Recorder keys;
};

using Strings = std::vector<std::string>;

// A "+" or "-" both separates and names a key: in "ctrl+shift++" the first two signs separate and
// the last is the key. Case does not matter, and neither does the order of the modifiers. An
// unknown name is still stored, under key -1.
TEST_F(KeybindingsTest, KeyTextsNameKeyAndModifiers) {
  struct Case {
    const char* text;
    int vk, variant;
    const char* name;
  } cases[] = {
      {"ctrl+shift++", 0xBB, CKeybindings::kCtrlShift, "+"},
      {"CTRL--", 0xBD, CKeybindings::kCtrl, "-"},
      {"ctrl+a", 'A', CKeybindings::kCtrl, "A"},
      {"Shift-F5", 0x74, CKeybindings::kShift, "F5"},
      {"shift+ctrl+tilde", 0xC0, CKeybindings::kCtrlShift, "TILDE"},
      {"+", 0xBB, CKeybindings::kPlain, "+"},
      {"-", 0xBD, CKeybindings::kPlain, "-"},
      {"snapshot", kPrintScreen, CKeybindings::kPlain, "SNAPSHOT"},
      {"nosuchkey", -1, CKeybindings::kPlain, "NOSUCHKEY"},
  };
  for (const Case& c : cases) {
    Load(std::string("<mode id='_global'><bind key='") + c.text + "'>run();</bind></mode>");
    const auto& m = keys.GetModes().at("_global").keys;
    ASSERT_EQ(m.size(), 1u) << c.text;
    ASSERT_EQ(m.begin()->first, c.vk) << c.text;
    const CKeybindings::KeyRecord& r = m.begin()->second;
    EXPECT_EQ(r.name, c.name) << c.text;
    // All four slots are checked, so a command that also leaked into another modifier combination
    // would fail.
    for (int v = 0; v < 4; ++v) EXPECT_EQ(r.command[v], v == c.variant ? "run();" : "") << c.text;
  }
}

// A bind made of modifiers alone goes to a store of its own, so of the four binds here just F1
// reaches the key map. Pressing Shift or Ctrl passes on, whether by the general code 0x10 or the
// left Shift's 0xA0.
TEST_F(KeybindingsTest, ModifiersAloneAreKeptButNeverRun) {
  Load(
      "<mode id='_global'><bind key='SHIFT'>s();</bind><bind key='ctrl'>c();</bind>"
      "<bind key='Shift+Ctrl'>cs();</bind><bind key='f1'>f();</bind></mode>");
  EXPECT_EQ(keys.GetModifierOnly(CKeybindings::kShift), "s();");
  EXPECT_EQ(keys.GetModifierOnly(CKeybindings::kCtrl), "c();");
  EXPECT_EQ(keys.GetModifierOnly(CKeybindings::kCtrlShift), "cs();");
  EXPECT_EQ(keys.GetModes().at("_global").keys.size(), 1u);
  Hold("Left Shift", true);
  EXPECT_EQ(Press(0x10), 1);
  EXPECT_EQ(Press(0xA0), 1);
  Hold("Left Shift", false);
  EXPECT_EQ(Press(0x11), 1);
  EXPECT_TRUE(keys.ran.empty());
}

// F1 is bound in both modes and runs the global command alone; F2 is missing from _global and so
// reaches build.
TEST_F(KeybindingsTest, GlobalComesBeforeTheCurrentMode) {
  Load(
      "<mode id='_global' description='all'><bind key='F1'>global();</bind></mode>"
      "<mode id='build'><bind key='F1'>build1();</bind><bind key='F2'>build2();</bind></mode>");
  EXPECT_EQ(keys.GetMode(), "_global");
  EXPECT_EQ(Press(kF2), 1) << "F2 is not bound in _global";
  keys.SetMode("build");
  EXPECT_EQ(Press(kF1), 0);
  EXPECT_EQ(Press(kF2), 0);
  EXPECT_EQ(keys.ran, (Strings{"global();", "build2();"}));
  // An unknown, empty or null name falls back to _global instead of keeping the old mode. Build is
  // set again before each try, as otherwise the second and third would already start from _global.
  for (const char* name : {"nosuch", "", static_cast<const char*>(nullptr)}) {
    keys.SetMode("build");
    keys.SetMode(name);
    EXPECT_EQ(keys.GetMode(), "_global");
  }
  keys.SetMode("build");
  keys.SetEnabled(false);
  keys.ran.clear();
  EXPECT_EQ(Press(kF1), 1);
  EXPECT_TRUE(keys.ran.empty());
  keys.Reload();
  EXPECT_EQ(keys.GetMode(), "_global") << "every load starts in _global";
}

// A missing combination falls back to one with fewer modifiers, never to one that needs a key not
// held. With both held, B finds its Ctrl command and D its Shift command, and A ends at plain;
// Shift with B finds nothing, because Ctrl is not down.
TEST_F(KeybindingsTest, CtrlAndShiftFallBack) {
  // A: plain only; B: Ctrl only; C: all four; D: Shift and plain.
  Load(
      "<mode id='_global'><bind key='a'>a();</bind><bind key='ctrl+b'>cb();</bind>"
      "<bind key='c'>c();</bind><bind key='shift-c'>sc();</bind><bind key='ctrl-c'>cc();</bind>"
      "<bind key='ctrl-shift-c'>csc();</bind><bind key='d'>d();</bind>"
      "<bind key='shift+d'>sd();</bind></mode>");
  struct Case {
    bool ctrl, shift;
    int vk;
    const char* ran;  // null: nothing from the file
  } cases[] = {
      {false, false, 'A', "a();"},  {true, true, 'A', "a();"},   {true, false, 'A', "a();"},
      {true, true, 'B', "cb();"},   {true, false, 'B', "cb();"}, {false, true, 'B', nullptr},
      {false, false, 'B', nullptr}, {true, true, 'C', "csc();"}, {true, false, 'C', "cc();"},
      {false, true, 'C', "sc();"},  {false, false, 'C', "c();"}, {true, true, 'D', "sd();"},
      {true, false, 'D', "d();"},
  };
  for (const Case& c : cases) {
    if (c.ctrl) Hold("Left Ctrl", true);
    // The right Shift is used here and the left one in other tests, so either side has to count.
    if (c.shift) Hold("Right Shift", true);
    keys.ran.clear();
    const int passed = Press(c.vk);
    EXPECT_EQ(passed, c.ran ? 0 : 1) << char(c.vk) << c.ctrl << c.shift;
    EXPECT_EQ(keys.ran, c.ran ? Strings{c.ran} : Strings{}) << char(c.vk) << c.ctrl << c.shift;
    if (c.ctrl) Hold("Left Ctrl", false);
    if (c.shift) Hold("Right Shift", false);
  }
}

// The modifiers must match in the player's table: plain F2 skips the Shifted entry although it
// stands first. W has an entry but no script, so the key passes on. F1 is in both places and the
// file wins, so hidden() never runs.
TEST_F(KeybindingsTest, UnboundKeysFallBackToThePlayersKeyFunctions) {
  Load("<mode id='_global'><bind key='F1'>file();</bind></mode>");
  std::vector<DOKA::KeyFunction> table(3);
  table[0].id = "Shifted";
  table[0].key = kF2;
  table[0].modifiers = DOKA::kBindShift;
  table[0].script = "shifted();";
  table[1].id = "Plain";
  table[1].key = kF2;
  table[1].script = "plain();";
  table[2].id = "Camera";  // bound, but without script text
  table[2].key = 'W';
  table[2].script = "";
  table.push_back(table[1]);
  table[3].key = kF1;
  table[3].script = "hidden();";
  DOKA::GetSetupKeys().SetTable(table);

  EXPECT_EQ(Press(kF2), 0);
  Hold("Left Shift", true);
  EXPECT_EQ(Press(kF2), 0);
  Hold("Left Shift", false);
  EXPECT_EQ(Press('W'), 1);
  EXPECT_EQ(Press(kF1), 0);
  EXPECT_EQ(keys.ran, (Strings{"plain();", "shifted();", "file();"}));

  // Developer mode passes keys the file leaves free on.
  ZUN::SetDeveloperMode(true);
  keys.ran.clear();
  EXPECT_EQ(Press(kF2), 1);
  EXPECT_TRUE(keys.ran.empty());
}

// A sequence is compared with the end of the typed history, so "xabc" still matches. "abc" ends in
// "bc" too, yet one command runs. In "acb" no sequence completes and c falls back to its own key
// command.
TEST_F(KeybindingsTest, TypedSequences) {
  Load(
      "<mode id='_global'><bind sequence='ABC'>abc();</bind><bind sequence='bc'>bc();</bind>"
      "<bind key='c'>c();</bind></mode>"
      "<mode id='other'><bind sequence='xy'>xy();</bind></mode>");
  struct Case {
    const char* typed;
    Strings ran;
  } cases[] = {
      {"abc", {"abc();"}},               // the sequence replaces the key's own command
      {"abcabc", {"abc();", "abc();"}},  // a match empties the history
      {"xabc", {"abc();"}},
      {"bc", {"bc();"}},
      {"ab", {}},
      {"acb", {"c();"}},
      {"xy", {}},  // another mode's sequence
  };
  for (const Case& c : cases) {
    keys.Reload();  // a fresh current mode; the history is the object's
    Type("q");      // ends whatever an earlier case left half typed
    EXPECT_EQ(Type(c.typed), c.ran) << c.typed;
  }
  keys.SetMode("other");
  EXPECT_EQ(Type("xy"), Strings{"xy();"});
  // The c key still runs its _global command here, since global key binds hold in each mode while
  // global sequences do not.
  EXPECT_EQ(Type("abc"), Strings{"c();"}) << "only the current mode's sequences count";
}

// The 256th character triggers the cut: 255 a's and a z shrink to the last 128, which is 127 a's
// and the z. The newest characters survive, so a second z still completes "zz", and that match
// empties the history.
TEST_F(KeybindingsTest, HistoryKeepsItsLatestHalf) {
  Load("<mode id='_global'><bind sequence='zz'>zz();</bind></mode>");
  Type(std::string(255, 'a'));
  EXPECT_EQ(keys.GetHistory().size(), 255u);
  Type("z");
  EXPECT_EQ(keys.GetHistory(), std::string(127, 'a') + "z");
  EXPECT_EQ(Type("z"), Strings{"zz();"});
  EXPECT_EQ(keys.GetHistory(), "");
}

// Sequences pile up across loads while modes and their keys are replaced. After the second load
// _global holds old go, new go and run, three in all, and the earlier go is found first. F1 came
// from the first file alone and is free again.
TEST_F(KeybindingsTest, ReloadKeepsOldSequencesInFront) {
  Load(
      "<mode id='_global'><bind sequence='go'>old();</bind><bind key='F1'>f1();</bind></mode>"
      "<mode id='gone'/>");
  Load(
      "<mode id='_global'><bind sequence='go'>new();</bind><bind sequence='run'>run();</bind>"
      "</mode>");
  EXPECT_EQ(Type("go"), Strings{"old();"});
  EXPECT_EQ(Type("run"), Strings{"run();"});
  EXPECT_EQ(keys.GetSequences().at("_global").size(), 3u);
  EXPECT_EQ(keys.GetModes().count("gone"), 0u) << "modes are read anew";
  EXPECT_EQ(Press(kF1), 1);
}

// For this key the two events swap roles: key-down passes on and key-up runs the command. F1's
// key-up passes on, so an ordinary bind does not run twice per press.
TEST_F(KeybindingsTest, PrintScreenRunsOnRelease) {
  Load("<mode id='_global'><bind key='SNAPSHOT'>shot();</bind><bind key='F1'>f1();</bind></mode>");
  EXPECT_EQ(keys.OnKey({Term::KEY_DOWN, kPrintScreen, 0}), 1);
  EXPECT_TRUE(keys.ran.empty());
  EXPECT_EQ(keys.OnKey({Term::KEY_UP, kPrintScreen, 0}), 0);
  EXPECT_EQ(keys.OnKey({Term::KEY_UP, kF1, 0}), 1) << "other keys run on their key-down";
  EXPECT_EQ(keys.OnKey({Term::KEY_CHAR, -1, 'x'}), 1);
  EXPECT_EQ(keys.ran, Strings{"shot();"});
}

// A repeated id drops the second block with its binds. Modes do not nest: the error names the open
// mode b, F2 lands in b, and the inner end tag closes b, which leaves F3 outside any mode. A mode
// without an id is dropped with no message.
TEST_F(KeybindingsTest, ModeErrorsAreReported) {
  Load(
      "<mode id='a'><bind key='F1'>a1();</bind></mode>"
      "<mode id='a'><bind key='F2'>ignored();</bind></mode>"
      "<mode id='b'><bind key='F1'>b1();</bind>"
      "<mode id='inner'><bind key='F2'>b2();</bind></mode>"
      "<bind key='F3'>after();</bind></mode>"
      "<mode><bind key='F4'>noid();</bind></mode>"
      "<mode id='c' description='no binds'/>");
  EXPECT_EQ(keys.printed,
            (Strings{"E Already registered keybind mode: a", "E Already opened keybind mode: b"}));
  const auto& modes = keys.GetModes();
  EXPECT_EQ(modes.at("a").keys.size(), 1u);
  EXPECT_EQ(modes.at("b").keys.size(), 2u) << "the inner mode's binds go to the enclosing one";
  EXPECT_EQ(modes.count("inner"), 0u);
  EXPECT_EQ(modes.at("b").keys.count(0x72), 0u) << "the inner end tag closed the mode";
  EXPECT_EQ(modes.at("c").description, "no binds");
  EXPECT_EQ(modes.size(), 3u);
}

// The second file breaks off inside a bind, and what was complete before that point, F1 and F2,
// stays usable.
TEST_F(KeybindingsTest, BadFilesKeepWhatWasRead) {
  mem->Put(kPlayerFile,
           "<keybindings><mode id='_global'><bind key='F1'>f1();</bind></mode>\n"
           "<mode id='m'><bind key='F2'>f2();</bind><bind key=");
  keys.Reload();
  EXPECT_EQ(keys.GetModes().at("_global").keys.count(kF1), 1u);
  EXPECT_EQ(keys.GetModes().at("m").keys.count(kF2), 1u);

  mem->files.clear();
  keys.Reload();
  // A missing file does not leave the previous binds in place; the modes end up empty and F1
  // passes on.
  EXPECT_TRUE(keys.GetModes().empty());
  EXPECT_EQ(Press(kF1), 1);

  // Binds count only inside the root element, in a mode, with a key or sequence and a command.
  mem->Put(kPlayerFile,
           "<other><mode id='_global'><bind key='F1'>outside();</bind></mode></other>");
  keys.Reload();
  // The mode itself is registered even under a foreign root element, but its binds are not taken.
  EXPECT_TRUE(keys.GetModes().at("_global").keys.empty());
  mem->Put(kPlayerFile,
           "<keybindings><bind key='F1'>nomode();</bind><mode id='_global'>"
           "<bind key='F2'></bind><bind>nokey();</bind><bind key='F3' sequence=''>f3();</bind>"
           "</mode><bind key='F4'>closed();</bind></keybindings>");
  keys.Reload();
  ASSERT_EQ(keys.GetModes().size(), 1u);
  const auto& m = keys.GetModes().at("_global").keys;
  // F3 alone is left: its empty sequence attribute is ignored and the key counts. F1 stands before
  // a mode, F2 has no command, the third bind names no key, and F4 follows the closed mode.
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.count(0x72), 1u);
  EXPECT_TRUE(keys.GetSequences().empty());
}

TEST_F(KeybindingsTest, TheFileDependsOnDeveloperMode) {
  EXPECT_STREQ(CKeybindings::GetFileName(), kPlayerFile);
  mem->Put("developer", "");
  EXPECT_STREQ(CKeybindings::GetFileName(), kDeveloperFile);
  // Removes the marker file, so that the next check shows the mode switch choosing the developer's
  // file by itself.
  mem->files.clear();
  ZUN::SetDeveloperMode(true);
  EXPECT_STREQ(CKeybindings::GetFileName(), kDeveloperFile);
  mem->Put(kDeveloperFile, "<keybindings><mode id='dev'/></keybindings>");
  keys.Reload();
  EXPECT_EQ(keys.GetModes().count("dev"), 1u);
}

// Keys are listed by code, F1 before F2 although the file has them the other way round, and within
// a key from Ctrl-Shift through Ctrl and Shift to plain. A line shows the trimmed first line of
// the description, or of the command where there is none. An unknown mode prints a bare heading.
TEST_F(KeybindingsTest, HelpListsVariantsByKey) {
  Load(
      "<mode id='_global' description='Everywhere'>"
      "<bind key='F2' description='  second line&#10;hidden '>two();</bind>"
      "<bind key='shift+f1'>\n\t shifted();\r\nmore();</bind>"
      "<bind key='f1'>plain();</bind><bind key='ctrl-f1' description='Ctrl one'>c();</bind>"
      "<bind key='ctrl+shift+f1' description='both'>cs();</bind>"
      "<bind sequence='xyz' description='not listed'>s();</bind></mode>");
  keys.PrintModeHelp("_global");
  keys.PrintModeHelp("unknown");
  EXPECT_EQ(keys.printed,
            (Strings{"Mode _global: Everywhere", "Ctrl-Shift-F1: both", "Ctrl-F1: Ctrl one",
                     "Shift-F1: shifted();", "F1: plain();", "F2: second line", "Mode unknown: "}));
}

// The script's result decides: no script passes the click on, 0 takes it without rotation, and 1
// takes it and starts rotation.
TEST_F(KeybindingsTest, LeftClickSetsTheCameraRotation) {
  XJ::CameraRig rig;
  XJ::SetScriptCameras(&rig);
  struct Case {
    int script;  // -1: no script
    int passed;
    bool rotate;
  } cases[] = {{-1, 1, false}, {0, 0, false}, {1, 0, true}};
  for (const Case& c : cases) {
    keys.leftClick = c.script;
    rig.rts.SetMouseRotate(false);
    EXPECT_EQ(keys.OnMouse({Term::MOUSE_LDOWN, 1, 1, 0}), c.passed) << c.script;
    EXPECT_EQ(rig.rts.GetMouseRotate(), c.rotate) << c.script;
  }
  keys.SetEnabled(false);  // the mouse does not depend on it
  // The last case left rotation on, so this release is seen to end it, even with the key bindings
  // disabled.
  EXPECT_EQ(keys.OnMouse({Term::MOUSE_LUP, 1, 1, 0}), 0);
  EXPECT_FALSE(rig.rts.GetMouseRotate());
  EXPECT_EQ(keys.OnMouse({Term::MOUSE_RDOWN, 1, 1, 0}), 1);
  // The rig is a local object, so the global pointer must be cleared before it goes out of scope.
  XJ::SetScriptCameras(nullptr);
}

// Both sample files bind the console key, the key list and the screenshot in _global. F1 opens
// the help through the developer's file only: the player's file leaves it to the player's key
// function OpenHelp, so that binding another key to it moves the help.
TEST_F(KeybindingsTest, SampleFilesBindTheShellKeys) {
  for (const bool developer : {false, true}) {
    ZUN::SetDeveloperMode(developer);
    const std::string name = CKeybindings::GetFileName();
    std::ifstream in(std::filesystem::path(ZUN_SAMPLE_DATA) / name);
    ASSERT_TRUE(in) << name;
    // The sample file is stored under the name GetFileName gave, so Reload takes its usual path
    // and parses the real text.
    mem->Put(name, std::string(std::istreambuf_iterator<char>(in), {}));
    keys.printed.clear();
    keys.Reload();
    // An empty list means that loading reported no mode error, such as a repeated id.
    EXPECT_TRUE(keys.printed.empty()) << name;
    const auto& global = keys.GetModes().at("_global").keys;
    struct Case {
      int vk, variant;
      const char* command;
    } cases[] = {{0xC0, CKeybindings::kPlain, "ShowConsole();"},
                 {kF1, CKeybindings::kShift, "KeyboardHelp();"},
                 {kPrintScreen, CKeybindings::kPlain, "WriteScreenshot();"}};
    for (const Case& c : cases) {
      ASSERT_EQ(global.count(c.vk), 1u) << name << " " << c.vk;
      EXPECT_EQ(global.at(c.vk).command[c.variant], c.command) << name << " " << c.vk;
    }
    EXPECT_EQ(global.at(kF1).command[CKeybindings::kPlain], developer ? "ShowHelp(\"\");" : "")
        << name;
  }
}

TEST(KeybindingsThreads, NamesWrapAtTenThousand) {
  std::string name;
  // The counter is shared by the process and may stand anywhere, so the loop walks up to 9999
  // first. Ten thousand calls are enough to pass each number once.
  for (int i = 0; i < 10000 && name != "Keybind9999"; ++i) name = CKeybindings::NextThreadName();
  ASSERT_EQ(name, "Keybind9999");
  EXPECT_EQ(CKeybindings::NextThreadName(), "Keybind0000");
  EXPECT_EQ(CKeybindings::NextThreadName(), "Keybind0001");
  EXPECT_FALSE(CKeybindings::RunBinding("print(\"x\");", nullptr)) << "no realm, no thread";
}

// Wrapping puts declarations and setup before the command and the write-back after it, with one
// ";" at the end. Unwrapping cuts out the two known pieces.
TEST(ConsoleCommandWrapper, WrapsAndUnwraps) {
  std::string line = "print(\"a\")";
  ZUN::WrapConsoleCommand(line);
  const std::string prefix =
      "object xj; object editor;\nxj = GetRenderConfig();editor = GetEditorState();{\n";
  const std::string suffix =
      "\n;} xj.TransferToRenderConfig(); editor.TransferToEditorStateConfig();";
  EXPECT_EQ(line, prefix + "print(\"a\")" + suffix + ";");
  // The ";" after the wrapper stays.
  EXPECT_EQ(ZUN::UnwrapConsoleCommand(line), "print(\"a\");");
  EXPECT_EQ(ZUN::ConsoleThreadSource("x()"),
            ":void prompt(object this){" + prefix + "x()" + suffix + ";}");
  // Text around the wrapper survives: the function head, the closing ";}" and the "(2)" behind it
  // all stay, so a longer message that quotes the source can be shortened as well.
  EXPECT_EQ(ZUN::UnwrapConsoleCommand(ZUN::ConsoleThreadSource("x()") + "(2)"),
            ":void prompt(object this){x();}(2)");
  // Text without the wrapper comes back unchanged.
  EXPECT_EQ(ZUN::UnwrapConsoleCommand("plain"), "plain");
}

}  // namespace
