// The key setup dialog over the sample layout on the interface host: its rows under the section
// headings, rebinding by keys replayed through the main window (with Ctrl and Shift held as a
// player holds them) and clicks on the rows, OK and Cancel, the bindings it can make kept whole
// in the options file, and a golden picture drawn off screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../NullInterface.h"
#include "ScrollBarPictures.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "XJ/reRenderDevice.h"
#include "ZUN/screens/SetupKeysDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Settings.h"
#include "platform/plEventInject.h"
#include "platform/plGfx.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

namespace fsys = std::filesystem;
namespace Term = KOB::Terminal;
namespace Inject = Platform::Inject;
using DOKA::CSetupKeysDlg;
using DOKA::KeyFunction;
using DOKA::KeyRow;

constexpr int kF5 = 0x74;

std::string ReadFile(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample layouts, the tests' page font in place of the layouts' fonts and the scroll bar's
// pictures in a memory file system as the root.
struct Files {
  Files() {
    mem = new KOBTest::MemFS;
    const fsys::path doka = fsys::path(ZUN_SAMPLE_DATA) / "Data" / "doka";
    for (const char* name : {"SetupKeys", "GalleryStyles", "QuitConfirm"})
      mem->Put(std::string("data/doka/") + name + ".ini",
               ReadFile(doka / (std::string(name) + ".ini")));
    const std::string font = ReadFile(fsys::path(ZUN_TEST_DATA) / "apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    for (const auto& [path, bytes] : ZUNTest::ScrollBarPictures()) mem->Put(path, bytes);
    mem->Put("data/UserKeyFunctions.xml",
             ReadFile(fsys::path(ZUN_SAMPLE_DATA) / "Data" / "UserKeyFunctions.xml"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  ~Files() {
    DOKA::GetSetupKeys().SetTable({});
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

KeyFunction Function(const char* id, const char* section, int key = -1, int modifiers = 0) {
  KeyFunction f;
  f.id = id;
  f.description = std::string("[[][") + id + "][]]";
  f.section = section;
  f.key = key;
  f.modifiers = modifiers;
  return f;
}

// A main window of the desktop's size on SDL's off-screen driver, so that keys and clicks are
// replayed as a player makes them: the interface and the game dialogs listen as in the game.
class SetupKeysDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ZUNTest::ScrollBarPictures().empty());
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(KOB::RenderWindow::Init("test", 1024, 768, 0, 0));
    Term::PumpMessages();
    Term::SetActive(true);
    ui = std::make_unique<ZUNTest::NullInterface>(1024, 768);
    Term::AddTarget(ZUN::GetTerminal()->GetXJOSWindow());
    ZUN::InGameUI::RegisterTerminalTarget();
    // Camera first as the program makes it, then the sample's sections; one section again later.
    DOKA::GetSetupKeys().SetTable(
        {Function("CamForward", "[[][Camera][]]", 'W'), Function("CamBack", "[[][Camera][]]", 'S'),
         Function("Pause", "[[][Game][]]", 'P'), Function("Shot", "[[][Game][]]", kF5),
         Function("Editor", "[[][Editor][]]", 'E', DOKA::kBindCtrl),
         Function("Late", "[[][Game][]]")});
  }
  void TearDown() override {
    if (ZUN::GetTerminal()) Term::RemoveTarget(ZUN::GetTerminal()->GetXJOSWindow());
    ui.reset();
    Term::Done();
  }

  CSetupKeysDlg* Open() {
    CSetupKeysDlg* d = CSetupKeysDlg::Open(ZUN::GetDesktop());
    Pass();
    return d;
  }
  CSetupKeysDlg* Dialog() {
    for (DOKA::CWindow* c = ZUN::GetDesktop()->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<CSetupKeysDlg>(c)) return d;
    return nullptr;
  }
  static void Pass() {
    Term::PumpMessages();
    for (int i = 0; i < 3; ++i) ZUN::GetTerminal()->ProcessMessages();
  }
  static void Key(const char* name, bool down) {
    ASSERT_TRUE(Inject::Key(name, down));
    Pass();
  }
  static void Tap(const char* name) {
    Key(name, true);
    Key(name, false);
  }
  // A left click on the middle of a row.
  void Click(int row) {
    DOKA::Rect r;
    ASSERT_EQ(Dialog()->GetList()->GetItemRect(row, r), nullptr) << row;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(Inject::MouseMove(x, y));
    ASSERT_TRUE(Inject::Button(0, true, x, y));
    ASSERT_TRUE(Inject::Button(0, false, x, y));
    Pass();
  }
  // Each row as the player reads it: "# heading", or "description = binding" with "*" in front
  // while it waits for a key.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    DOKA::CUISList* list = Dialog()->GetList();
    for (int i = 0; i < list->GetCount(); ++i) {
      const KeyRow* row = CSetupKeysDlg::RowOf(list, i);
      std::string text;
      if (!row->entry) {
        KOB::Translate(text, row->heading.c_str());
        rows.push_back("# " + text);
        continue;
      }
      KOB::TranslateString(text, row->description);
      rows.push_back(std::string(row->waiting ? "*" : "") + text + " = " +
                     CSetupKeysDlg::BindingText(*row));
    }
    return rows;
  }
  static std::string Bound(const char* id) {
    const KeyFunction* f = DOKA::GetSetupKeys().FindByName(id);
    return f ? Settings_Format(*f) : "(none)";
  }
  static std::string Settings_Format(const KeyFunction& f) {
    return ZUN::Settings::FormatKeyBinding(f.key, f.modifiers);
  }

  Files files;
  std::unique_ptr<ZUNTest::NullInterface> ui;
};

using Lines = std::vector<std::string>;

TEST_F(SetupKeysDlgTest, RowsFollowTheTableUnderItsSectionHeadings) {
  CSetupKeysDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->GetCatchAll());
  EXPECT_EQ(d->GetCaptureRow(), -1);
  EXPECT_EQ(Rows(),
            (Lines{"# Camera", "CamForward = W", "CamBack = S", "# Game", "Pause = P", "Shot = F5",
                   "# Editor", "Editor = Ctrl+E", "# Game", "Late = key not set"}));
  // Centred on its parent.
  const DOKA::Rect r = d->Bounds();
  EXPECT_LE(std::abs(r.left - (1023 - r.right)), 1) << r.left << " " << r.right;
  EXPECT_LE(std::abs(r.top - (767 - r.bottom)), 1) << r.top << " " << r.bottom;
  // A header row is one line higher than a function row.
  DOKA::ItemSize header, function;
  d->GetList()->GetItemSize(0, header);
  d->GetList()->GetItemSize(1, function);
  EXPECT_GT(function.height, 0);
  EXPECT_GT(header.height, function.height);
  EXPECT_EQ(function.width, d->GetList()->Bounds().Width());

  // Functions without a section before any heading stand under none.
  DOKA::GetSetupKeys().SetTable({Function("Loose", ""), Function("Cam", "[[][Camera][]]")});
  d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Rows(), (Lines{"Loose = key not set", "# Camera", "Cam = key not set"}));
}

TEST_F(SetupKeysDlgTest, WithoutItsLayoutTheDialogDoesNotOpen) {
  files.mem->files.erase("data/doka/SetupKeys.ini");
  EXPECT_EQ(CSetupKeysDlg::Open(ZUN::GetDesktop()), nullptr);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(CSetupKeysDlg::Open(nullptr), nullptr);
}

// Replayed keys and clicks, step by step, with the rows as they read afterwards.
TEST_F(SetupKeysDlgTest, RebindingByReplayedKeys) {
  ASSERT_NE(Open(), nullptr);
  struct Step {
    const char* what;
    int click;            // a row to click first, -1 none
    const char* hold;     // a modifier pressed (and kept down) before the key, or null
    const char* key;      // tapped, or null
    const char* release;  // a modifier let go afterwards, or null
    int capture;          // the capture row afterwards
    Lines rows;
  } const steps[] = {
      {"a click waits for a key",
       4,
       nullptr,
       nullptr,
       nullptr,
       4,
       {"# Camera", "CamForward = W", "CamBack = S", "# Game", "*Pause = (press new key)",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = key not set"}},
      {"keys outside the table are ignored",
       -1,
       nullptr,
       "Left",
       nullptr,
       4,
       {"# Camera", "CamForward = W", "CamBack = S", "# Game", "*Pause = (press new key)",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = key not set"}},
      {"Ctrl pressed and let go restores the binding",
       -1,
       "Left Ctrl",
       nullptr,
       "Left Ctrl",
       4,
       {"# Camera", "CamForward = W", "CamBack = S", "# Game", "*Pause = (press new key)",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = key not set"}},
      {"the key of another function moves over",
       -1,
       nullptr,
       "S",
       nullptr,
       -1,
       {"# Camera", "CamForward = W", "CamBack = key not set", "# Game", "Pause = S", "Shot = F5",
        "# Editor", "Editor = Ctrl+E", "# Game", "Late = key not set"}},
      {"Shift, then a key",
       9,
       "Left Shift",
       "A",
       "Left Shift",
       -1,
       {"# Camera", "CamForward = W", "CamBack = key not set", "# Game", "Pause = S", "Shot = F5",
        "# Editor", "Editor = Ctrl+E", "# Game", "Late = Shift+A"}},
      {"Ctrl with F5 is no conflict with F5",
       1,
       "Right Ctrl",
       "F5",
       "Right Ctrl",
       -1,
       {"# Camera", "CamForward = Ctrl+F5", "CamBack = key not set", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = Shift+A"}},
      {"a click on another function",
       2,
       nullptr,
       nullptr,
       nullptr,
       2,
       {"# Camera", "CamForward = Ctrl+F5", "*CamBack = (press new key)", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = Shift+A"}},
      {"a heading clicked during a capture keeps it",
       6,
       nullptr,
       nullptr,
       nullptr,
       2,
       {"# Camera", "CamForward = Ctrl+F5", "*CamBack = (press new key)", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "Editor = Ctrl+E", "# Game", "Late = Shift+A"}},
      {"another row abandons the capture",
       7,
       nullptr,
       nullptr,
       nullptr,
       7,
       {"# Camera", "CamForward = Ctrl+F5", "CamBack = key not set", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "*Editor = (press new key)", "# Game", "Late = Shift+A"}},
      {"Ctrl alone stays pending and shows Ctrl+",
       -1,
       "Left Ctrl",
       nullptr,
       nullptr,
       7,
       {"# Camera", "CamForward = Ctrl+F5", "CamBack = key not set", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "Editor = Ctrl+", "# Game", "Late = Shift+A"}},
      {"then Shift and a key",
       -1,
       "Left Shift",
       "Q",
       "Left Shift",
       -1,
       {"# Camera", "CamForward = Ctrl+F5", "CamBack = key not set", "# Game", "Pause = S",
        "Shot = F5", "# Editor", "Editor = Ctrl+Shift+Q", "# Game", "Late = Shift+A"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.click >= 0) Click(s.click);
    if (s.hold) Key(s.hold, true);
    if (s.key) Tap(s.key);
    if (s.release) Key(s.release, false);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->GetCaptureRow(), s.capture);
    EXPECT_EQ(Rows(), s.rows);
  }
  Key("Left Ctrl", false);
  // Nothing reaches the table before OK.
  EXPECT_EQ(Bound("Pause"), "P");
  EXPECT_EQ(Bound("CamBack"), "S");
  Dialog()->SendMessage(Dialog(), DOKA::kMsgCommand, DOKA::MessageParam(CSetupKeysDlg::kIdOk), 0,
                        0);
  EXPECT_EQ(Dialog(), nullptr);
  const struct {
    const char* id;
    const char* bound;
  } table[] = {
      {"CamForward", "Ctrl-F5"},  {"CamBack", "unassigned"}, {"Pause", "S"}, {"Shot", "F5"},
      {"Editor", "Ctrl-Shift-Q"}, {"Late", "Shift-A"}};
  for (const auto& t : table) EXPECT_EQ(Bound(t.id), t.bound) << t.id;
}

// The rows follow the scroll bar however the player moves it (an arrow, the track below the
// thumb, the thumb dragged); a row scrolled into view is rebound by a click.
TEST_F(SetupKeysDlgTest, TheRowsFollowTheScrollBar) {
  std::vector<KeyFunction> table;
  for (int i = 0; i < 40; ++i)
    table.push_back(Function(("F" + std::to_string(i)).c_str(), "[[][Game][]]"));
  DOKA::GetSetupKeys().SetTable(table);
  for (const ZUNTest::NamedScrollMove& c : ZUNTest::kScrollMoves) {
    SCOPED_TRACE(c.name);
    CSetupKeysDlg* d = Open();
    ASSERT_NE(d, nullptr);
    auto* bar = DOKA::QueryClass<DOKA::CUIScroll>(d->FindChild(4119));
    ASSERT_NE(bar, nullptr);
    DOKA::CUISList* list = d->GetList();
    ASSERT_GT(bar->GetMax(), 0);
    ASSERT_EQ(list->GetFirstVisible(), 0);
    const auto press = [](int x0, int y0, int x1, int y1) {
      ASSERT_TRUE(Inject::MouseMove(x0, y0));
      Pass();
      ASSERT_TRUE(Inject::Button(0, true, x0, y0));
      Pass();
      ASSERT_TRUE(Inject::MouseMove(x1, y1));
      Pass();
      ASSERT_TRUE(Inject::Button(0, false, x1, y1));
      Pass();
    };
    DOKA::CWindow* down = d->FindChild(4117);
    ASSERT_NE(down, nullptr);
    const ZUNTest::ScrollStroke k =
        ZUNTest::StrokeFor(c.move, *bar, *down, bar->GetThumbPos() + 20 + 60);
    press(k.x0, k.y0, k.x1, k.y1);
    EXPECT_GT(list->GetFirstVisible(), 0);
    EXPECT_EQ(list->GetFirstVisible(), bar->GetPos());
    // The first row shown is a function the player can click and rebind.
    const int row = list->GetFirstVisible() + 1;
    Click(row);
    EXPECT_EQ(Dialog()->GetCaptureRow(), row);
    Dialog()->SendMessage(Dialog(), DOKA::kMsgCommand, DOKA::MessageParam(CSetupKeysDlg::kIdCancel),
                          0, 0);
    ASSERT_EQ(Dialog(), nullptr);
  }
}

// The end of the list, reached by the thumb dragged down or the wheel turned past it, shows a
// full last page: the last row at the bottom and no room for the row above the first shown, with
// headings higher than functions.
TEST_F(SetupKeysDlgTest, TheLastPositionShowsAFullPage) {
  std::vector<KeyFunction> table;
  for (int i = 0; i < 40; ++i) {
    const std::string section = "[[][Section " + std::to_string(i / 3) + "][]]";
    table.push_back(Function(("F" + std::to_string(i)).c_str(), section.c_str()));
  }
  DOKA::GetSetupKeys().SetTable(table);
  const auto fullLastPage = [this] {
    DOKA::CUISList* list = Dialog()->GetList();
    auto* bar = DOKA::QueryClass<DOKA::CUIScroll>(Dialog()->FindChild(4119));
    ASSERT_NE(bar, nullptr);
    const int count = list->GetCount(), first = list->GetFirstVisible();
    ASSERT_GT(first, 0);
    EXPECT_EQ(bar->GetPos(), first);
    EXPECT_EQ(bar->GetMax(), first);
    DOKA::Rect last;
    ASSERT_EQ(list->GetItemRect(count - 1, last), nullptr) << "the last row is not shown";
    DOKA::ItemSize above;
    list->GetItemSize(first - 1, above);
    EXPECT_LT(list->Bounds().bottom - last.bottom, above.height + list->GetVGap())
        << "first " << first << " of " << count;
  };
  {
    SCOPED_TRACE("thumb");
    CSetupKeysDlg* d = Open();
    ASSERT_NE(d, nullptr);
    auto* bar = DOKA::QueryClass<DOKA::CUIScroll>(d->FindChild(4119));
    ASSERT_NE(bar, nullptr);
    const DOKA::Rect b = bar->Bounds();
    const int x = (b.left + b.right) / 2, y = bar->GetThumbPos() + 20;
    ASSERT_TRUE(Inject::MouseMove(x, y));
    Pass();
    ASSERT_TRUE(Inject::Button(0, true, x, y));
    Pass();
    ASSERT_TRUE(Inject::MouseMove(x, b.bottom + 40));
    Pass();
    ASSERT_TRUE(Inject::Button(0, false, x, b.bottom + 40));
    Pass();
    fullLastPage();
    Dialog()->SendMessage(Dialog(), DOKA::kMsgCommand, DOKA::MessageParam(CSetupKeysDlg::kIdCancel),
                          0, 0);
    ASSERT_EQ(Dialog(), nullptr);
  }
  {
    SCOPED_TRACE("wheel");
    CSetupKeysDlg* d = Open();
    ASSERT_NE(d, nullptr);
    const DOKA::Rect r = d->GetList()->Bounds();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(Inject::MouseMove(x, y));
    Pass();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(Inject::Wheel(-30, x, y));
      Pass();
    }
    fullLastPage();
  }
}

// A key the dialog cannot give (the console's, which the key bindings file holds) still shows
// with its modifiers, by the name the settings write; a code without any name shows nothing. The
// sample's console function, bound as the sample's options bind it, shows the key that the key
// bindings file opens the console with.
TEST_F(SetupKeysDlgTest, AKeyOutsideTheNameTableStillShows) {
  constexpr int kTilde = 0xC0;
  DOKA::GetSetupKeys().SetTable({Function("Console", "[[][Console][]]", kTilde),
                                 Function("Clear", "[[][Console][]]", kTilde, DOKA::kBindCtrl),
                                 Function("Odd", "[[][Console][]]", 0x07)});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Rows(), (Lines{"# Console", "Console = TILDE", "Clear = Ctrl+TILDE", "Odd = "}));
  Dialog()->SendMessage(Dialog(), DOKA::kMsgCommand, DOKA::MessageParam(CSetupKeysDlg::kIdCancel),
                        0, 0);
  ASSERT_EQ(Dialog(), nullptr);

  // The key of the bindings file's ShowConsole() and the options' default for ToggleConsole.
  const fsys::path data = fsys::path(ZUN_SAMPLE_DATA) / "Data";
  const auto between = [](const std::string& text, std::size_t from, const char* open,
                          const char* close) {
    const std::size_t a = text.find(open, from);
    if (a == std::string::npos) return std::string();
    const std::size_t b = text.find(close, a + std::strlen(open));
    return b == std::string::npos ? std::string()
                                  : text.substr(a + std::strlen(open), b - a - std::strlen(open));
  };
  const std::string bindings = ReadFile(data / "GMKeybindings.xml");
  const std::size_t command = bindings.find(">ShowConsole();<");
  ASSERT_NE(command, std::string::npos);
  const std::string opens = between(bindings, bindings.rfind("<bind", command), "key=\"", "\"");
  const std::string options = ReadFile(data / "options.ini");
  const std::string bound = between(options, options.find("[Keybindings]"), "\nToggleConsole=", "\n");
  ASSERT_FALSE(opens.empty());
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(Term::GetKeyCode(bound.c_str()), Term::GetKeyCode(opens.c_str())) << bound << " " << opens;

  DOKA::GetSetupKeys().Load("data/UserKeyFunctions.xml");
  ZUN::Settings::ApplyKeyBinding(bound.c_str(), "ToggleConsole");
  ASSERT_NE(Open(), nullptr);
  const Lines rows = Rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Show Console = " + bound), rows.end())
      << ::testing::PrintToString(rows);
}

// Escape cancels at any moment, even waiting for a key, and is never bound; every key stays with
// the dialog while it is open.
TEST_F(SetupKeysDlgTest, EscapeCancelsAndNoKeyGetsPast) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 'P', 'p'), 0) << "no row selected";
  EXPECT_EQ(Term::SendKey(Term::KEY_UP, 'P', 'p'), 0);
  Click(5);
  Tap("W");  // CamForward loses W to Shot
  EXPECT_EQ(Rows()[1], "CamForward = key not set");
  Click(4);
  EXPECT_EQ(Dialog()->GetCaptureRow(), 4);
  Tap("Escape");
  EXPECT_EQ(Dialog(), nullptr);
  const struct {
    const char* id;
    const char* bound;
  } table[] = {{"CamForward", "W"}, {"Pause", "P"}, {"Shot", "F5"}};
  for (const auto& t : table) EXPECT_EQ(Bound(t.id), t.bound) << t.id;
  // Cancel does the same.
  ASSERT_NE(Open(), nullptr);
  Click(4);
  Tap("Z");
  Dialog()->SendMessage(Dialog(), DOKA::kMsgCommand, DOKA::MessageParam(CSetupKeysDlg::kIdCancel),
                        0, 0);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Bound("Pause"), "P");
  // So does a right click on the dialog.
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Dialog()->GetEscId(), CSetupKeysDlg::kIdCancel);
  Click(4);
  Tap("Z");
  const DOKA::Rect r = Dialog()->Bounds();
  const int x = r.left + 20, y = r.top + 20;
  ASSERT_TRUE(Inject::MouseMove(x, y));
  ASSERT_TRUE(Inject::Button(1, true, x, y));
  ASSERT_TRUE(Inject::Button(1, false, x, y));
  Pass();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Bound("Pause"), "P");
}

// Every binding the dialog can make is written to the options file's [Keybindings] and read back
// as the same key and modifiers.
TEST(SetupKeysBindings, EveryBindingTheDialogCanMakeSurvivesTheOptionsFile) {
  Files files;
  DOKA::GetSetupKeys().Load("data/UserKeyFunctions.xml");
  int rows = 0;
  for (const DOKA::KeyNameRow* row = DOKA::KeyNameTable; row->name; ++row) {
    if (row->vk == -1) continue;
    for (int modifiers = 0; modifiers < 4; ++modifiers) {
      ++rows;
      const std::string text = ZUN::Settings::FormatKeyBinding(row->vk, modifiers);
      ZUN::Settings::ApplyKeyBinding(text.c_str(), "Pause");
      const KeyFunction* f = DOKA::GetSetupKeys().FindByName("Pause");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->key, row->vk) << text;
      EXPECT_EQ(f->modifiers, modifiers) << text;
    }
  }
  EXPECT_EQ(rows, 97 * 4);
}

// The dialog drawn through the renderer bridge off screen at 480 x 440: a capture waiting on one
// row, another row rebound.
TEST(SetupKeysGolden, DialogWithACaptureMatchesItsGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_FALSE(ZUNTest::ScrollBarPictures().empty());
  Files files;
  XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Platform::Gfx::CreateOffscreenDevice(w, h, error);
  });
  {
    XJ::RenderDevice device;
    if (!device.Init(480, 440, 0, 0)) {
      XJ::RenderDevice::SetDeviceFactory(nullptr);
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    KOB::Terminal::SetSize(480, 440, false);
    ZUN::InGameUI::CreateDesktop(&device);
    DOKA::GetSetupKeys().Load("data/UserKeyFunctions.xml");
    std::vector<KeyFunction> table;
    DOKA::GetSetupKeys().CopyTable(table);
    const int keys[] = {'W', 'S', 'A', 'D', 'P', 0x7B};
    for (std::size_t i = 0; i < std::size(keys); ++i) table[i].key = keys[i];
    table[6].key = 'E';
    table[6].modifiers = DOKA::kBindCtrl;
    DOKA::GetSetupKeys().SetTable(table);
    CSetupKeysDlg* d = CSetupKeysDlg::Open(ZUN::GetDesktop());
    ASSERT_NE(d, nullptr);
    DOKA::CUISList* list = d->GetList();
    ASSERT_NE(list, nullptr);
    // The row of Pause waits for its key (the click's selection, as the list makes it).
    const auto click = [&](int row) {
      list->SelectOnly(row, false, true);
      DOKA::CMessage m;
      m.code = DOKA::kMsgListSelect;
      m.sourceKind = DOKA::kSourceWindow;
      m.source = static_cast<DOKA::CWindow*>(list);
      d->HandleMessage(&m);
    };
    click(2);  // CamBack
    d->OnTerminalKey({Term::KEY_DOWN, kF5, 0});
    click(6);  // Pause
    for (int i = 0; i < 3; ++i) ZUN::GetTerminal()->ProcessMessages();
    Platform::Gfx::IDevice* gfx = device.GetGfx();
    gfx->Clear(Platform::Gfx::CLEAR_COLOR | Platform::Gfx::CLEAR_DEPTH, 0xFF203040, 1.0f);
    ZUN::GetTerminal()->DrawTexture();
    KOBTest::Picture shown;
    ASSERT_TRUE(gfx->ReadPixels(0, shown.bgra, shown.width, shown.height));
    ASSERT_EQ(shown.width, 480);
    EXPECT_TRUE(KOBTest::MatchesGolden("setupkeys-capture-480x440.png", shown, 16, 0.01));
    ZUN::InGameUI::DestroyDesktop();
  }
  XJ::RenderDevice::SetDeviceFactory(nullptr);
}

}  // namespace

namespace {

// What the player sees of a capture is painted as it happens: the picture after a click and a
// held Shift, drawn step by step, equals the picture of the same state painted whole.
TEST(SetupKeysPaint, ACaptureIsRepaintedAsItGoes) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_FALSE(ZUNTest::ScrollBarPictures().empty());
  Files files;
  XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Platform::Gfx::CreateOffscreenDevice(w, h, error);
  });
  {
    XJ::RenderDevice device;
    if (!device.Init(480, 440, 0, 0)) {
      XJ::RenderDevice::SetDeviceFactory(nullptr);
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    KOB::Terminal::SetSize(480, 440, false);
    ZUN::InGameUI::CreateDesktop(&device);
    DOKA::GetSetupKeys().SetTable(
        {Function("Pause", "[[][Game][]]", 'P'), Function("Shot", "[[][Game][]]", kF5)});
    CSetupKeysDlg* d = CSetupKeysDlg::Open(ZUN::GetDesktop());
    ASSERT_NE(d, nullptr);
    Platform::Gfx::IDevice* gfx = device.GetGfx();
    const auto picture = [&] {
      for (int i = 0; i < 3; ++i) ZUN::GetTerminal()->ProcessMessages();
      gfx->Clear(Platform::Gfx::CLEAR_COLOR | Platform::Gfx::CLEAR_DEPTH, 0xFF203040, 1.0f);
      ZUN::GetTerminal()->DrawTexture();
      KOBTest::Picture p;
      EXPECT_TRUE(gfx->ReadPixels(0, p.bgra, p.width, p.height));
      return p;
    };
    DOKA::CUISList* list = d->GetList();
    // The list shows the click's selection before the dialog hears of it.
    list->SelectOnly(1, false, true);
    const KOBTest::Picture before = picture();
    DOKA::CMessage m;
    m.code = DOKA::kMsgListSelect;
    m.sourceKind = DOKA::kSourceWindow;
    m.source = static_cast<DOKA::CWindow*>(list);
    d->HandleMessage(&m);
    const KOBTest::Picture waiting = picture();
    EXPECT_NE(waiting.bgra, before.bgra);
    // The same state painted whole.
    ZUN::GetDesktop()->Invalidate(nullptr, true);
    const KOBTest::Picture whole = picture();
    EXPECT_TRUE(waiting.bgra == whole.bgra) << "the waiting text is not painted";
    // A held Shift shows at once.
    const KOBTest::Picture wholeBefore = picture();
    d->OnTerminalKey({Term::KEY_DOWN, 16, 0});
    const KOBTest::Picture shift = picture();
    EXPECT_NE(shift.bgra, wholeBefore.bgra);
    ZUN::GetDesktop()->Invalidate(nullptr, true);
    EXPECT_TRUE(shift.bgra == picture().bgra) << "the held Shift is not painted";
    ZUN::InGameUI::DestroyDesktop();
  }
  XJ::RenderDevice::SetDeviceFactory(nullptr);
}

}  // namespace
