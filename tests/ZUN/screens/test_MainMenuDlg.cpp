// The main menu on the interface host over the null device, built from the sample layout: the
// continue buttons enabled by the newest save of each kind, the buttons of screens not built yet
// disabled, one menu however often it is opened, the commands of quit, continue and start, and
// the keys it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DOKA/uiFrame.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"
#include "../NullInterface.h"
#include "FrontEndFolder.h"
#include "PageFonts.h"
#include "support/MemFS.h"

namespace {

using DOKA::CMainMenuDlg;
using KOB::RCPtr;

std::string SampleFile(const std::string& name) {
  std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory file system that reports the modification times it is given.
class TimedFS : public KOBTest::MemFS {
 public:
  void GetMetadata(RCPtr<KOB::IBlock>& out, const char* path, const KOB::Atom& key) override {
    MemFS::GetMetadata(out, path, key);
    const auto it = times.find(path);
    if (key != KOB::FS::KeyModificationTime() || it == times.end()) return;
    // Year, month, day of week, day, hour, minute, second, milliseconds.
    const KOB::u16 f[8] = {2026, 1, 0, 1, 12, 0, KOB::u16(it->second), 0};
    KOB::u8 bytes[16];
    for (int i = 0; i < 8; ++i) bytes[2 * i] = KOB::u8(f[i]), bytes[2 * i + 1] = KOB::u8(f[i] >> 8);
    out = KOB::CreateMemBlock(16);
    out->SetSize(16);
    out->Write(0, bytes, 16);
  }
  std::map<std::string, int> times;  // path -> second of the minute
};

struct Save {
  const char* name;
  const char* type;
  const char* world;
  int second;
};

// The buttons that follow the saves; the campaign map (4124) opens once a campaign was played.
const KOB::s32 kSaveButtons[] = {4378, 4110, 4119, 4124, 4225, 4120, 4377, 4113};

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new TimedFS;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(mem, "");
    KOB::FS::SetRoot(dispatch);
    mem->Put("data/doka/mainmenu_zv.ini", SampleFile("mainmenu_zv.ini"));
    mem->Put("data/doka/GalleryStyles.ini", SampleFile("GalleryStyles.ini"));
    mem->CreateFolder("AppData/CurrentUser");
    // The layout's page fonts: the small valid font of the test data stands for all three.
    std::ifstream font(std::string(ZUN_SAMPLE_DATA) + "/../tests/data/apf-good.apf", std::ios::binary);
    const std::string fontBytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(fontBytes.empty());
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", fontBytes);
    ui = std::make_unique<ZUNTest::NullInterface>(1024, 768);
    ZUN::GameRun::ResetRequests();
  }
  void TearDown() override {
    ui.reset();
    ZUN::GameRun::ResetRequests();
    KOB::FS::ClearRoot();
  }

  void WriteSaves(const std::vector<Save>& saves) {
    for (const Save& s : saves) {
      const std::string path = std::string(ZUN::kSaveFolder) + s.name;
      if (!*s.type) {
        mem->Put(path, "not a saved game");
      } else {
        ZUN::GameState::SaveInfo info;
        info.Clear();
        info.type = KOB::Atom(s.type);
        info.world = s.world;
        ZUN::GameState::WriteSlotFile(path.c_str(), [&] { ZUN::GameState::WriteSaveInfo(info); },
                                      "test save");
      }
      mem->times[path] = s.second;
    }
  }
  static std::set<KOB::s32> EnabledSaveButtons(CMainMenuDlg* menu) {
    std::set<KOB::s32> on;
    for (KOB::s32 id : kSaveButtons) {
      DOKA::CWindow* b = menu->FindChild(id);
      EXPECT_NE(b, nullptr) << id;
      if (b && !b->HasStyle(DOKA::kStyleDisabled)) on.insert(id);
    }
    return on;
  }
  static void Command(CMainMenuDlg* menu, KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(KOB::u32(id));
    menu->HandleMessage(&m);
  }
  int Menus() {
    int n = 0;
    for (DOKA::CWindow* c = ZUN::GetDesktop()->GetFirstChild(); c; c = c->GetNextSibling())
      if (DOKA::QueryClass<CMainMenuDlg>(c)) ++n;
    return n;
  }

  RCPtr<TimedFS> mem;
  RCPtr<KOB::IDispatchFS> dispatch;
  std::unique_ptr<ZUNTest::NullInterface> ui;
};

TEST_F(MainMenuTest, ContinueButtonsFollowTheNewestSaveOfEachKind) {
  struct Case {
    const char* what;
    std::vector<Save> saves;
    std::set<KOB::s32> enabled;
    const char* campaign;
    const char* tutorial;
  };
  const Case cases[] = {
      {"no saves", {}, {}, "", ""},
      {"a tutorial save", {{"save0000.sav", "campaign", "Missions/Tutorial/", 1}}, {4378}, "",
       "save0000.sav"},
      {"a campaign save", {{"save0000.sav", "campaign", "Missions/Campaign/", 1}},
       {4110, 4119, 4124}, "save0000.sav", ""},
      // The world a "-world Tutorial" start plays: the same folder in other letters.
      {"a tutorial save of the folder in lower case", {{"save0000.sav", "campaign", "missions/tutorial/", 1}},
       {4378}, "", "save0000.sav"},
      // Only the tutorial's folder counts as the tutorial.
      {"a save of a folder like the tutorial's", {{"save0000.sav", "campaign", "Missions/Tutorial", 1}},
       {4110, 4119, 4124}, "save0000.sav", ""},
      {"one of each kind",
       {{"save0000.sav", "campaign", "Missions/Tutorial/", 1},
        {"save0001.sav", "campaign", "Missions/Campaign/", 2},
        {"save0002.sav", "challenge", "Missions/Sample/", 3},
        {"save0003.sav", "normal", "Missions/Sample/", 4}},
       {4378, 4110, 4119, 4124, 4225, 4120, 4377, 4113}, "save0001.sav", "save0000.sav"},
      {"the newer of two campaign saves",
       {{"save0000.sav", "campaign", "Missions/Campaign/", 9},
        {"save0001.sav", "campaign", "Missions/Campaign/", 5}},
       {4110, 4119, 4124}, "save0000.sav", ""},
      {"an unreadable save and an unknown kind",
       {{"save0000.sav", "", "", 1}, {"save0001.sav", "skirmish", "Missions/Sample/", 2}}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem->times.clear();
    for (auto it = mem->files.begin(); it != mem->files.end();)
      it = it->first.rfind("AppData/CurrentUser/", 0) == 0 ? mem->files.erase(it) : std::next(it);
    WriteSaves(c.saves);
    CMainMenuDlg::Open();
    CMainMenuDlg* menu = CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(EnabledSaveButtons(menu), c.enabled);
    const auto path = [](const char* name) {
      return *name ? std::string(ZUN::kSaveFolder) + name : std::string();
    };
    EXPECT_EQ(menu->GetCampaignSave(), path(c.campaign));
    EXPECT_EQ(menu->GetTutorialSave(), path(c.tutorial));
    CMainMenuDlg::CloseMenu();
    EXPECT_FALSE(CMainMenuDlg::IsOpen());
  }
}

TEST_F(MainMenuTest, OpensOnceAtTheBottomWithTheWaysToPlayEnabled) {
  DOKA::CWindow* layer = ZUN::GetDesktop();
  DOKA::CWindow* other = new DOKA::CWindow(layer, nullptr, DOKA::kStyleVisible);
  CMainMenuDlg::Open();
  CMainMenuDlg::Open();
  EXPECT_EQ(Menus(), 1);
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsReady());
  EXPECT_EQ(layer->GetFirstChild(), other) << "the menu lies below every other window";
  EXPECT_EQ(menu->Bounds(), (DOKA::Rect{0, 0, 1023, 767}));
  // Without saves or albums: the load lists, the gallery and the campaign map stay disabled.
  for (KOB::s32 id : {4113, 4114, 4119, 4120, 4121, 4124}) {
    DOKA::CWindow* b = menu->FindChild(id);
    if (b) {
      EXPECT_TRUE(b->HasStyle(DOKA::kStyleDisabled)) << id;
    }
  }
  // The campaign (4111), the tutorial (4122), the mission collection (4123), free build (4112)
  // and the challenge map (4224) start their games; the options (4116), the credits (4117) and
  // the player choice (4354) open their screens.
  for (KOB::s32 id : {4111, 4118, 4122, 4123, 4112, 4224, 4116, 4117, 4354}) {
    DOKA::CWindow* b = menu->FindChild(id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_FALSE(b->HasStyle(DOKA::kStyleDisabled)) << id;
    EXPECT_TRUE(b->HasStyle(DOKA::kStyleVisible)) << id;
  }
  // Page A hidden, page B shown.
  ASSERT_NE(menu->FindChild(4228), nullptr);
  EXPECT_FALSE(menu->FindChild(4228)->HasStyle(DOKA::kStyleVisible));
  // No background pictures in this folder: the frame keeps no picture.
  EXPECT_EQ(menu->GetBackgroundName(), "");
  delete other;
}

// The menu is shown again whenever a screen over it closes; each showing finds the update poll
// going and starts none beside it, so one poll stays queued.
TEST_F(MainMenuTest, ShowingAgainKeepsOneUpdatePoll) {
  CMainMenuDlg::Open();
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  DOKA::CMessageHeap* queue = ZUN::GetTerminal()->GetQueue();
  ASSERT_NE(queue, nullptr);
  // Counts the queued polls, taking them out; the last one found is handed back.
  const auto takePolls = [&](DOKA::CMessage* last) {
    int n = 0;
    while (DOKA::CMessage* m = queue->FindMessage(menu, CMainMenuDlg::kMsgUpdatePoll, nullptr,
                                                  nullptr)) {
      *last = *m;
      m->targetKind = DOKA::kTargetCancelled;
      ++n;
    }
    return n;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(menu->Show(), nullptr);
  DOKA::CMessage poll;
  EXPECT_EQ(takePolls(&poll), 1);
  // A delivered poll posts the next one; showing the menu meanwhile adds none.
  menu->HandleMessage(&poll);
  ASSERT_EQ(menu->Show(), nullptr);
  EXPECT_EQ(takePolls(&poll), 1);
}

TEST_F(MainMenuTest, ANewScreenSizeGivesTheMenuTheWholeScreen) {
  ZUN::InGameUI::RegisterTerminalTarget();
  CMainMenuDlg::Open();
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  KOB::Terminal::SetSize(1280, 1024, false);
  EXPECT_EQ(menu->Bounds(), (DOKA::Rect{0, 0, 1279, 1023}));
  // Hidden and shown again by the open-menu operations; nothing without a menu.
  CMainMenuDlg::SetVisible(false);
  EXPECT_FALSE(menu->HasStyle(DOKA::kStyleVisible));
  CMainMenuDlg::CloseSubDialog();
  EXPECT_TRUE(menu->HasStyle(DOKA::kStyleVisible));
  CMainMenuDlg::CloseMenu();
  CMainMenuDlg::SetVisible(false);
  CMainMenuDlg::UpdateButtons();
  CMainMenuDlg::ShowMessage("[[76][Load Game][]]", "text", nullptr);
  EXPECT_FALSE(CMainMenuDlg::IsOpen());
}

TEST_F(MainMenuTest, MissingLayoutOpensNoMenu) {
  mem->files.erase("data/doka/mainmenu_zv.ini");
  CMainMenuDlg::Open();
  EXPECT_FALSE(CMainMenuDlg::IsOpen());
  EXPECT_EQ(Menus(), 0);
}

// A layout cut short (a mod's, say) still builds a menu, without its buttons: the log names the
// file and every id the menu lacks, once however often the menu opens. The whole sample layout
// names nothing.
// The layout of the truncated fixture made whole again without the objects it lost, as an older
// layout (a mod's) that lacks the buttons: its cut last section goes, and so do the names of the
// objects list that have no section.
std::string WithoutLostObjects(const std::string& cut) {
  const std::string text = cut.substr(0, cut.rfind("\n[") + 1);
  std::set<std::string> sections;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& l : lines)
    if (l.size() > 2 && l.front() == '[' && l.back() == ']')
      sections.insert(l.substr(1, l.size() - 2));
  std::string out;
  bool list = false;
  for (const std::string& l : lines) {
    if (!l.empty() && l.front() == '[') list = l == "[mainmenu_zv Objects]";
    const std::size_t eq = l.find('=');
    if (list && eq != std::string::npos && !sections.count(l.substr(0, eq))) continue;
    out += l + "\n";
  }
  return out;
}

TEST_F(MainMenuTest, ALayoutWithoutItsButtonsIsNamedOnce) {
  KOB::Debug::Category* category = nullptr;
  for (KOB::Debug::Category* c = KOB::Debug::GetCategoryList(); c; c = c->next)
    if (std::string(c->name) == "InGameUI") category = c;
  ASSERT_NE(category, nullptr);
  static std::vector<std::string> lines;
  lines.clear();
  const KOB::s32 flags = category->flags;
  category->flags |= 1;
  KOB::Debug::SetEchoFunctions([](const char* l) { lines.push_back(l); },
                               [](const char* l) { lines.push_back(l); });
  const auto named = [] {
    int n = 0;
    for (const std::string& l : lines)
      if (l.find("lacks the controls") != std::string::npos) ++n;
    return n;
  };

  CMainMenuDlg::Open();
  CMainMenuDlg::CloseMenu();
  EXPECT_EQ(named(), 0);

  std::ifstream in(std::string(ZUN_TEST_DATA) + "/truncated-mainmenu/mainmenu_zv.ini",
                   std::ios::binary);
  const std::string truncated((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  mem->Put("data/doka/mainmenu_zv.ini", WithoutLostObjects(truncated));
  for (int i = 0; i < 2; ++i) {
    CMainMenuDlg::Open();
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
    EXPECT_EQ(CMainMenuDlg::Get()->FindChild(CMainMenuDlg::kQuit), nullptr);
    CMainMenuDlg::CloseMenu();
  }
  EXPECT_EQ(named(), 1);
  bool exact = false;
  for (const std::string& l : lines)
    exact |= l.find("data/doka/mainmenu_zv.ini lacks the controls 4110 4378 4377 4225 4111 4122 "
                    "4123 4124 4112 4224 4119 4113 4120 4116 4114 4353 4354 4117 4118 that the "
                    "game expects") != std::string::npos;
  EXPECT_TRUE(exact) << (lines.empty() ? "" : lines.back());
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  category->flags = flags;
}

// The truncated layout itself, or an emptied one, is no menu at all: without it the player could
// only quit, so the run ends with the box that names the file.
TEST_F(MainMenuTest, ADamagedLayoutEndsTheRunNamingTheFile) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/truncated-mainmenu/mainmenu_zv.ini",
                   std::ios::binary);
  const std::string truncated((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"cut short", truncated, "objects listed in the file have no section of their own"},
      {"emptied", "", "the file has no section for the dialog"},
  };
  for (const auto& c : cases) {
    mem->Put("data/doka/mainmenu_zv.ini", c.text);
    std::string message;
    try {
      CMainMenuDlg::Open();
    } catch (const KOB::ExCritical& e) {
      message = e.GetMessage();
    }
    EXPECT_FALSE(CMainMenuDlg::IsOpen()) << c.what;
    EXPECT_NE(message.find("The main menu cannot be shown: data/doka/mainmenu_zv.ini could not be "
                           "loaded: " +
                           std::string(c.reason)),
              std::string::npos)
        << c.what << ": " << message;
  }
}

TEST_F(MainMenuTest, BackgroundIsThePictureForTheFrameSize) {
  // Two pictures; the frame of the 1024 x 768 layout takes the one of its size.
  // The memory file system tells letter case apart; the game's own does not.
  for (const char* name : {"ui/doka/assets/mainmenu/background/b_1280x1024.bmp",
                           "ui/doka/assets/mainmenu/background/a_1024x768.bmp"}) {
    // A 1 x 1 pixel 24-bit BMP stands for each: only the name is chosen by size.
    std::string bmp("BM", 2);
    const KOB::u32 header[] = {58, 0, 54, 40, 1, 1, 0x180001, 0, 4, 2835, 2835, 0, 0};
    bmp.append(reinterpret_cast<const char*>(header), sizeof header);
    bmp.append("\x10\x20\x30\x00", 4);
    mem->Put(name, bmp);
  }
  CMainMenuDlg::Open();
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetBackgroundName(), "ui/doka/assets/mainmenu/background/a_1024x768.bmp");
  auto* frame = menu->GetControl<DOKA::CUIDarkFrame>(CMainMenuDlg::kBackground);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->GetImage(), nullptr);
}

TEST_F(MainMenuTest, CommandsRaiseTheirRequestsAndClose) {
  WriteSaves({{"save0000.sav", "campaign", "Missions/Campaign/", 1}});
  struct Case {
    const char* what;
    KOB::s32 id;
    bool removeSave;
    bool open;
    const char* world;  // the world asked for, or null
  };
  const Case cases[] = {
      {"continue with the save gone", 4110, true, true, nullptr},
      {"continue", 4110, false, false, nullptr},
      {"start the campaign", 4111, false, false, "Missions/Campaign/"},
      {"the tutorial", 4122, false, false, "Missions/Tutorial/"},
      {"the mission collection", 4123, false, false, "Missions/Collection/"},
      {"the campaign map", 4124, false, false, "Missions/CampaignMap/"},
      {"quit", 4118, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZUN::GameRun::ResetRequests();
    CMainMenuDlg::Open();
    CMainMenuDlg* menu = CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
    std::map<std::string, RCPtr<KOB::IBlock>> kept = mem->files;
    if (c.removeSave) mem->files.erase("AppData/CurrentUser/save0000.sav");
    Command(menu, c.id);
    mem->files = kept;
    EXPECT_EQ(CMainMenuDlg::IsOpen(), c.open);
    const ZUN::GameRun::Requests& r = ZUN::GameRun::GetRequests();
    EXPECT_EQ(r.load, c.id == 4110 && !c.removeSave);
    if (r.load) {
      EXPECT_EQ(r.savePath, "AppData/CurrentUser/save0000.sav");
    }
    EXPECT_EQ(r.changeWorld, c.world != nullptr);
    if (r.changeWorld && c.world) {
      EXPECT_EQ(r.worldPath, c.world);
    }
    EXPECT_EQ(r.quit, c.id == 4118);
    CMainMenuDlg::CloseMenu();
  }
}

TEST_F(MainMenuTest, TakesEveryKeyWithoutPressingItsButtons) {
  // Even with Esc and Enter buttons named by the layout (both Quit here), keys press neither.
  std::string layout = SampleFile("mainmenu_zv.ini");
  const std::string style = "Style=!HIDDEN\n";
  layout.insert(layout.find(style) + style.size(), "Esc=Quit\nEnter=Quit\n");
  mem->Put("data/doka/mainmenu_zv.ini", layout);
  ZUN::InGameUI::RegisterTerminalTarget();
  CMainMenuDlg::Open();
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetEscId(), CMainMenuDlg::kQuit);
  for (KOB::s32 vk : {27, 13, 65}) {
    EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, vk, 0), 0) << vk;
    ZUN::InGameUI::ProcessMessages();
    EXPECT_TRUE(CMainMenuDlg::IsOpen()) << vk;
    EXPECT_FALSE(ZUN::GameRun::GetRequests().quit) << vk;
  }
}

// The question before a start replaces won missions speaks of what is started: the tutorial (in
// any spelling of its folder) of itself and Continue tutorial, every other world of the campaign.
TEST_F(MainMenuTest, TheReplaceQuestionSpeaksOfTheWorldItStarts) {
  mem->Put(CMainMenuDlg::kReplaceWinsLayout, SampleFile("ConfirmReplaceWins.ini"));
  const struct {
    const char* world;
    bool tutorial;
  } cases[] = {{CMainMenuDlg::kTutorialWorld, true}, {"missions/tutorial", true}, {"missions/Tutorial/", true},
               {CMainMenuDlg::kCollectionWorld, false}, {CMainMenuDlg::kCampaignWorld, false},
               {"missions/Tutorials/", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    auto* question = new DOKA::CConfirmDlg(ZUN::GetDesktop(), CMainMenuDlg::kReplaceWinsLayout, nullptr);
    ASSERT_EQ(question->Show(), nullptr);
    CMainMenuDlg::WordReplaceWins(question, c.world);
    auto* text = question->GetControl<DOKA::CUITextW>(DOKA::CConfirmDlg::kIdText);
    ASSERT_NE(text, nullptr);
    char shown[1024] = {};
    text->GetText(shown, sizeof shown);
    const std::string words = shown;
    EXPECT_EQ(words.find(c.tutorial ? "campaign" : "tutorial"), std::string::npos) << words;
    EXPECT_NE(words.find(c.tutorial ? "Continue tutorial" : "Continue campaign"), std::string::npos) << words;
    delete question;
  }
}

// The sample menu on screens of the sizes a player can choose, from a window smaller than the
// layout's to the largest display mode: the panel's two button columns stay in the middle of
// the screen and the version below them stays on it.
class MainMenuPlacement : public ZUNTest::FrontEndTest {};

TEST_F(MainMenuPlacement, ThePanelStaysInTheMiddleOfEveryScreen) {
  const struct {
    int w, h;
  } sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ui.reset();
    StartInterface(size.w, size.h);
    CMainMenuDlg::Open();
    CMainMenuDlg* menu = CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Bounds(), (DOKA::Rect{0, 0, KOB::s16(size.w - 1), KOB::s16(size.h - 1)}));
    DOKA::CWindow* first = menu->FindChild(CMainMenuDlg::kContinueCampaign);
    DOKA::CWindow* last = menu->FindChild(CMainMenuDlg::kQuit);
    DOKA::CWindow* version = menu->FindChild(CMainMenuDlg::kVersion);
    ASSERT_TRUE(first && last && version);
    // Left column's left edge and right column's right edge lie as far from the screen's sides.
    EXPECT_EQ(first->Bounds().left + last->Bounds().right, size.w - 1);
    // Vertically the layout's 1024 x 768 place moved by half the difference in height.
    EXPECT_EQ(first->Bounds().top, 228 + (size.h - 768) / 2);
    EXPECT_LE(version->Bounds().right, size.w - 1);
    EXPECT_LE(version->Bounds().bottom, size.h - 1);
    EXPECT_GE(version->Bounds().left, 0);
    CMainMenuDlg::CloseMenu();
  }
}

// The menu on an 800 x 600 screen with the sample page fonts, at half size.
TEST_F(MainMenuPlacement, At800x600MatchesItsGolden) {
  for (const auto& [name, ttf, pixels] :
       {std::tuple{"Sans14", "DejaVuSans.ttf", 14}, std::tuple{"Sans14b", "DejaVuSans-Bold.ttf", 14},
        std::tuple{"Sans16b", "DejaVuSans-Bold.ttf", 16}}) {
    std::ofstream out(program / "ui/doka/Fonts" / (std::string(name) + ".apf"), std::ios::binary);
    out << ZUNTest::DejaVuPageFont(ttf, pixels);
  }
  StartInterface(800, 600);
  CMainMenuDlg::Open();
  ASSERT_TRUE(CMainMenuDlg::IsOpen());
  const KOBTest::Picture full = Screen();
  ASSERT_EQ(full.width, 800);
  const KOBTest::Picture half = KOBTest::HalfSize(full);
  EXPECT_TRUE(KOBTest::MatchesGolden("mainmenu-800x600-400x300.png", half, 8, 0.01));
  CMainMenuDlg::CloseMenu();
}

}  // namespace
