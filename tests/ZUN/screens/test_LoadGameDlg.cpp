// The save list, the deletion confirmation and the game-saved notice on the interface host over
// the null device, with the sample layouts and saves made by the tests in a memory folder that
// reports modification times: order and kind filters, thumbnails, corrupt slots, keys, loading,
// deleting (also refused), saving over a slot, the realm texts' tables, the menus that open the
// list, and a golden picture of the list painted in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/GameSavedDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/SaveGame.h"
#include "../NullInterface.h"
#include "ScrollBarPictures.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

using DOKA::CDeleteConfirmDlg;
using DOKA::CLoadGameDlg;
using KOB::RCPtr;
using KOB::s32;
using KOB::u32;
namespace UI = ZUN::InGameUI;
namespace GS = ZUN::GameState;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory file system that reports the modification times it is given and refuses to delete
// the paths it is told to, as a read-only folder would (whoever the tests run as).
class SavesFS : public KOBTest::MemFS {
 public:
  void GetMetadata(RCPtr<KOB::IBlock>& out, const char* path, const KOB::Atom& key) override {
    MemFS::GetMetadata(out, path, key);
    const auto it = times.find(path);
    if (key != KOB::FS::KeyModificationTime() || it == times.end()) return;
    // Year, month, day of week, day, hour, minute, second, milliseconds.
    KOB::u16 f[8] = {2026, 3, 0, 14, 9, KOB::u16(it->second / 60), KOB::u16(it->second % 60), 0};
    if (stamped) f[1] = stamp.month, f[3] = stamp.day, f[4] = stamp.hour;
    KOB::u8 bytes[16];
    for (int i = 0; i < 8; ++i) bytes[2 * i] = KOB::u8(f[i]), bytes[2 * i + 1] = KOB::u8(f[i] >> 8);
    out = KOB::CreateMemBlock(16);
    out->SetSize(16);
    out->Write(0, bytes, 16);
  }
  void Delete(const char* path) override {
    if (refused.count(path)) KOB_THROW(KOB::FS::ExAccessDenied);
    MemFS::Delete(path);
  }
  std::map<std::string, int> times;  // path -> seconds after 9:00
  bool stamped = false;
  KOB::DateTime stamp;  // when stamped, the month, day and hour of every time
  std::set<std::string> refused;
};

// A thumbnail of one colour.
std::unique_ptr<DOKA::CBitmap> Picture(u32 rgb) {
  auto b = std::make_unique<DOKA::CBitmap>();
  EXPECT_EQ(b->Create(ZUN::SaveGame::kThumbWidth, ZUN::SaveGame::kThumbHeight, DOKA::X8R8G8B8, nullptr, 1, 0),
            nullptr);
  u32* p = reinterpret_cast<u32*>(b->Lock());
  for (int i = 0; i < ZUN::SaveGame::kThumbWidth * ZUN::SaveGame::kThumbHeight; ++i)
    p[i] = 0xFF000000u | rgb | u32((i % 320) / 40) * 0x000010;
  return b;
}

struct SaveSpec {
  const char* name;
  const char* type;
  const char* world;
  int second;
  u32 colour = 0;  // 0: no thumbnail
  const char* realm = "[[9990][A realm][]]";
};

// The sample layouts, the tests' page font and the player's folder.
struct LoadGameFolder {
  LoadGameFolder() {
    mem = new SavesFS;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(KOB::RCPtr<KOB::IFileSystem>(mem.Get()), "");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name : {"loadgame", "SavegameDeleteConfirm", "GameSaved", "GalleryStyles", "mainmenu_zv",
                             "InGameInterface", "EditorInterface", "ScreenInterface", "RollOverTextDlg",
                             "ingamemainmenu", "ingamemainmenu_freebuild", "QuitConfirm", "GameOver"})
      mem->Put(std::string("data/doka/") + name + ".ini", ReadFile(doka + name + ".ini"));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    for (const auto& [path, bytes] : ZUNTest::ScrollBarPictures()) mem->Put(path, bytes);
    mem->CreateFolder("AppData/CurrentUser");
  }
  ~LoadGameFolder() {
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }

  static std::string Path(const std::string& name) { return std::string(ZUN::kSaveFolder) + name; }
  void Write(const SaveSpec& s) {
    const std::string path = Path(s.name);
    GS::SaveInfo info;
    info.Clear();
    info.game = KOB::Atom(GS::kGameId);
    info.type = KOB::Atom(s.type);
    info.world = s.world;
    info.realmText = s.realm;
    GS::WriteSlotFile(path.c_str(),
                      [&] {
                        ASSERT_TRUE(GS::WriteSaveInfo(info));
                        if (s.colour) {
                          ASSERT_TRUE(ZUN::SaveGame::WriteThumbnail(
                              (std::string(GS::SaveSet::kMount) + "/" + GS::SaveSet::kThumbnail).c_str(),
                              Picture(s.colour).get()));
                        }
                      },
                      "test save");
    mem->times[path] = s.second;
  }
  void Write(const std::vector<SaveSpec>& saves) {
    for (const SaveSpec& s : saves) Write(s);
  }
  void PutFixture(const std::string& name, int second) {
    mem->Put(Path(name), ReadFile(std::string(ZUN_TEST_DATA) + "/saves/" + name));
    mem->times[Path(name)] = second;
  }
  std::vector<std::string> Names(const std::vector<ZUN::SaveEntry>& entries) {
    std::vector<std::string> out;
    for (const ZUN::SaveEntry& e : entries) out.push_back(e.path.substr(std::string(ZUN::kSaveFolder).size()));
    return out;
  }

  RCPtr<SavesFS> mem;
  RCPtr<KOB::IDispatchFS> dispatch;
};

struct LoadGameTest : ::testing::Test {
  LoadGameFolder folder;
  ZUNTest::NullInterface ui{1024, 768};
  ZUN::ZUNGameSession session;

  void SetUp() override {
    TAZ::SetCurrentSession(&session);
    ZUN::CKeybindings::Create();
    ZUN::GameRun::ResetRequests();
    GS::Data().world.clear();
    UI::Show(true);
  }
  void TearDown() override {
    if (CLoadGameDlg* list = CLoadGameDlg::Get()) delete list;
    UI::ShowInGameMainMenu(false);
    CMainMenuClose();
    ZUN::CKeybindings::Destroy();
    TAZ::SetCurrentSession(nullptr);
    ZUN::GameRun::ResetRequests();
    GS::Data().world.clear();
  }
  static void CMainMenuClose() { DOKA::CMainMenuDlg::CloseMenu(); }
  DOKA::CInGameInterfaceDlg* Interface() { return UI::GetInGameInterface(); }
  CLoadGameDlg* OpenList(const char* filter = "") {
    CLoadGameDlg* list = CLoadGameDlg::Open(Interface(), nullptr, KOB::Atom(filter));
    Pump();
    return list;
  }
  static void Pump() {
    for (int i = 0; i < 4; ++i) UI::ProcessMessages();
  }
  static void Command(DOKA::CWindow* window, s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(u32(id));
    window->HandleMessage(&m);
    Pump();
  }
  static s32 Key(DOKA::CUIKOBDialog* dialog, s32 vk) {
    const s32 answer = dialog->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_DOWN, vk, 0});
    Pump();
    return answer;
  }
  // The key as the interface's key listener offers it.
  s32 InterfaceKey(s32 vk) { return Key(Interface(), vk); }
  CDeleteConfirmDlg* Confirm() {
    for (DOKA::CWindow* c = Interface()->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = dynamic_cast<CDeleteConfirmDlg*>(c)) return d;
    return nullptr;
  }
  static u32 ThumbnailPixel(CLoadGameDlg* list) {
    DOKA::CUIButton* b = list->GetThumbnailButton();
    if (!b || !b->GetImage()) return 0;
    return b->GetImage()->GetPixel(0, 0) & 0xFFFFFF;
  }
  static bool Enabled(DOKA::CUIDialog* dialog, s32 id) {
    DOKA::CWindow* w = dialog->FindChild(id);
    EXPECT_NE(w, nullptr) << id;
    return w && !w->HasStyle(DOKA::kStyleDisabled);
  }
};

// Newest first by the file's time; the filter keeps one kind, and a tutorial save is a campaign
// save only while the tutorial is played.
TEST_F(LoadGameTest, SavesAreListedNewestFirstByKind) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 5},
                {"save0001.sav", "campaign", "Missions/Campaign/", 9},
                {"save0002.sav", "challenge", "missions/Sample/", 7},
                {"save0003.sav", "campaign", "Missions/Tutorial/", 3},
                {"save0004.sav", "normal", "missions/Sample/", 8}});
  folder.mem->Put(LoadGameFolder::Path("notes.txt"), "not a save");
  const struct {
    const char* filter;
    const char* world;
    std::vector<std::string> names;
  } cases[] = {
      {"", "", {"save0001.sav", "save0004.sav", "save0002.sav", "save0000.sav", "save0003.sav"}},
      {"normal", "", {"save0004.sav", "save0000.sav"}},
      {"campaign", "missions/Sample/", {"save0001.sav"}},
      {"campaign", "Missions/Tutorial/", {"save0001.sav", "save0003.sav"}},
      {"challenge", "", {"save0002.sav"}},
      {"sandbox", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " in " + c.world);
    GS::Data().world = c.world;
    std::vector<ZUN::SaveEntry> entries;
    DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom(c.filter));
    EXPECT_EQ(folder.Names(entries), c.names);
    CLoadGameDlg* list = OpenList(c.filter);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(folder.Names(list->GetEntries()), c.names);
    EXPECT_EQ(list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList)->GetCount(), s32(c.names.size()));
    EXPECT_EQ(list->GetSelected(), c.names.empty() ? -1 : 0);
    EXPECT_EQ(Enabled(list, CLoadGameDlg::kIdLoad), !c.names.empty());
    EXPECT_EQ(Enabled(list, CLoadGameDlg::kIdDelete), !c.names.empty());
    Command(list, CLoadGameDlg::kIdClose);
    EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  }
  EXPECT_TRUE(DOKA::HasSavedGames());
}

// Slots that are no pack, or whose pack or description is broken, are left out of the listing; a
// good slot whose thumbnail is not a picture the list takes is listed without one. Every row can
// be selected.
TEST_F(LoadGameTest, CorruptSlotsAreLeftOutOrListedWithoutPicture) {
  folder.Write({"good.sav", "normal", "missions/Sample/", 1, 0x204060});
  const struct {
    const char* fixture;
    bool listed;
  } cases[] = {
      {"truncated-pool.sav", false},       {"not-a-pool.sav", false},
      {"wrong-pool-tag.sav", false},       {"huge-description-size.sav", false},
      {"no-description.sav", false},       {"thumbnail-huge-size.sav", true},
      {"thumbnail-wrong-tag.sav", true},   {"thumbnail-truncated.sav", true},
      {"huge-thumbnail-block.sav", true},
  };
  int second = 10;
  for (const auto& c : cases) folder.PutFixture(c.fixture, second++);
  std::vector<ZUN::SaveEntry> entries;
  DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom::Empty());
  EXPECT_FALSE(ZUN::SaveGame::IsSlotOpen());
  std::set<std::string> listed;
  for (const ZUN::SaveEntry& e : entries) {
    const std::string name = e.path.substr(std::string(ZUN::kSaveFolder).size());
    listed.insert(name);
    EXPECT_EQ(e.thumbnail != nullptr, name == "good.sav") << name;
  }
  EXPECT_TRUE(listed.count("good.sav"));
  for (const auto& c : cases) EXPECT_EQ(listed.count(c.fixture) == 1, c.listed) << c.fixture;

  // The save list shows the damaged slots too, marked, so that they can be deleted; it holds the
  // thumbnail of the selected row only.
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  const std::size_t all = 1 + std::size(cases);
  ASSERT_EQ(list->GetEntries().size(), all);
  for (std::size_t i = 0; i < all; ++i) {
    const ZUN::SaveEntry& e = list->GetEntries()[i];
    const std::string name = e.path.substr(std::string(ZUN::kSaveFolder).size());
    EXPECT_EQ(e.damaged, listed.count(name) == 0) << name;
    EXPECT_EQ(e.thumbnail, nullptr) << name;
    EXPECT_EQ(list->GetSelected(), s32(i));
    EXPECT_EQ(list->GetThumbnail() != nullptr, name == "good.sav") << name;
    if (!e.damaged) {
      EXPECT_FALSE(list->GetRealmText(s32(i)).empty()) << name;
    }
    Key(list, 40);
  }
  EXPECT_EQ(list->GetSelected(), 0);
  // A damaged row is deleted like any other.
  std::size_t damaged = 0;
  while (damaged < list->GetEntries().size() && !list->GetEntries()[damaged].damaged) ++damaged;
  ASSERT_LT(damaged, list->GetEntries().size());
  const std::string path = list->GetEntries()[damaged].path;
  EXPECT_TRUE(list->DeleteEntry(s32(damaged)));
  EXPECT_FALSE(KOB::FS::Exists(path.c_str()));
  EXPECT_EQ(list->GetEntries().size(), all - 1);
}

// The selected row's thumbnail takes the placeholder's place; a save without one shows none.
TEST_F(LoadGameTest, TheThumbnailFollowsTheSelection) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 3, 0xC00000},
                {"save0001.sav", "normal", "missions/Sample/", 2, 0x00C000},
                {"save0002.sav", "normal", "missions/Sample/", 1}});
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetThumbnailButton(), nullptr);
  DOKA::CWindow* place = list->FindChild(CLoadGameDlg::kIdThumbnail);
  ASSERT_NE(place, nullptr);
  EXPECT_FALSE(place->HasStyle(DOKA::kStyleVisible));
  EXPECT_EQ(list->GetThumbnailButton()->Bounds(), place->Bounds());
  EXPECT_TRUE(list->GetThumbnailButton()->HasStyle(DOKA::kStyleVisible));
  EXPECT_EQ(ThumbnailPixel(list), 0xC00000u);
  Key(list, 40);
  EXPECT_EQ(ThumbnailPixel(list), 0x00C000u);
  Key(list, 40);
  EXPECT_EQ(list->GetThumbnailButton()->GetImage(), nullptr);
  // A click on a row selects it through the list's notification.
  list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList)->SelectOnly(0, true, true);
  Pump();
  EXPECT_EQ(ThumbnailPixel(list), 0xC00000u);
}

// However a row is chosen (a click gives it the list's focus mark, the pointer may rest on it), it
// is drawn on the selection bar in the selection's ink, never in that ink on the bare list.
TEST_F(LoadGameTest, TheSelectedRowShowsItsBarHoweverItIsChosen) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 3},
                {"save0001.sav", "normal", "missions/Sample/", 2}});
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  auto* rows = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
  ASSERT_NE(rows, nullptr);
  const DOKA::Color bar = rows->GetItemBkColor(DOKA::kItemSelected);
  ASSERT_NE(bar.alpha, 0);
  struct Case {
    const char* how;
    s32 row;
  } cases[] = {{"click", 1}, {"click", 0}, {"key", 1}, {"click and rest", 1}, {"key", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.row));
    DOKA::Rect r;
    ASSERT_EQ(rows->GetItemRect(c.row, r), nullptr);
    const DOKA::Point inside{DOKA::s16((r.left + r.right) / 2), DOKA::s16((r.top + r.bottom) / 2)};
    if (std::string(c.how) == "key") {
      Key(list, c.row == list->GetSelected() + 1 ? 40 : 38);
    } else {
      rows->OnMouse(DOKA::kMsgLeftDown, inside);
      rows->OnMouse(DOKA::kMsgLeftUp, inside);
      if (std::string(c.how) == "click") rows->OnMouse(DOKA::kMsgMouseLeave, inside);
      Pump();
    }
    ASSERT_EQ(list->GetSelected(), c.row);
    const s32 state = rows->ItemState(c.row);
    EXPECT_TRUE(rows->GetItemBkColor(state) == bar) << state;
    EXPECT_TRUE(rows->GetTextColor(state) == rows->GetTextColor(DOKA::kItemSelected)) << state;
  }
}

// Up and Down wrap; the confirmation takes every key and click while it is open, and Escape there
// cancels without deleting.
TEST_F(LoadGameTest, KeysWrapAndTheConfirmationTakesThemWhileOpen) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 3},
                {"save0001.sav", "normal", "missions/Sample/", 2},
                {"save0002.sav", "normal", "missions/Sample/", 1}});
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->HitTest(DOKA::Point{0, 0})) << "the list catches every click";
  EXPECT_EQ(InterfaceKey(38), 0);
  EXPECT_EQ(list->GetSelected(), 2);
  EXPECT_EQ(InterfaceKey(40), 0);
  EXPECT_EQ(list->GetSelected(), 0);
  EXPECT_EQ(InterfaceKey('A'), 0) << "other keys are consumed";

  EXPECT_EQ(InterfaceKey(46), 0);
  CDeleteConfirmDlg* confirm = Confirm();
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->IsReady());
  EXPECT_TRUE(list->IsConfirmOpen());
  EXPECT_FALSE(list->HitTest(DOKA::Point{0, 0}));
  EXPECT_TRUE(confirm->HitTest(DOKA::Point{0, 0}));
  EXPECT_EQ(Key(list, 40), 1) << "the list passes keys on";
  EXPECT_EQ(InterfaceKey(40), 0);
  EXPECT_EQ(list->GetSelected(), 0) << "Down reached the confirmation only";
  EXPECT_EQ(Confirm(), confirm);
  EXPECT_EQ(InterfaceKey(27), 0);
  EXPECT_EQ(Confirm(), nullptr);
  EXPECT_FALSE(list->IsConfirmOpen());
  EXPECT_EQ(list->GetEntries().size(), 3u);
  EXPECT_TRUE(KOB::FS::Exists(LoadGameFolder::Path("save0000.sav").c_str()));
}

// Ten saves from the main menu's list: deleting the newest moves the selection to the next one,
// and the menu's continue button follows the newest save left. Closing the list shows the menu
// again.
TEST_F(LoadGameTest, DeletingTheNewestSelectsTheNextAndUpdatesTheMainMenu) {
  for (int i = 0; i < 10; ++i) {
    const std::string name = "save000" + std::to_string(i) + ".sav";
    folder.Write(SaveSpec{name.c_str(), "normal", "missions/Sample/", 10 + i});
  }
  DOKA::CMainMenuDlg::Open();
  DOKA::CMainMenuDlg* menu = DOKA::CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetFreeBuildSave(), LoadGameFolder::Path("save0009.sav"));
  ASSERT_TRUE(Enabled(menu, DOKA::CMainMenuDlg::kLoadFreeBuild));
  Command(menu, DOKA::CMainMenuDlg::kLoadFreeBuild);
  CLoadGameDlg* list = CLoadGameDlg::Get();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetParent(), menu);
  EXPECT_EQ(list->GetFilter(), KOB::Atom("normal"));
  ASSERT_EQ(list->GetEntries().size(), 10u);
  EXPECT_EQ(Key(menu, 46), 0);
  CDeleteConfirmDlg* confirm = list->GetConfirm();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->GetParent(), menu);
  EXPECT_EQ(Key(menu, 13), 0);
  EXPECT_EQ(list->GetConfirm(), nullptr);
  EXPECT_FALSE(KOB::FS::Exists(LoadGameFolder::Path("save0009.sav").c_str()));
  ASSERT_EQ(list->GetEntries().size(), 9u);
  EXPECT_EQ(list->GetSelected(), 0);
  EXPECT_EQ(list->GetEntries()[0].path, LoadGameFolder::Path("save0008.sav"));
  EXPECT_EQ(menu->GetFreeBuildSave(), LoadGameFolder::Path("save0008.sav"));
  EXPECT_EQ(list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList)->GetCount(), 9);
  Command(list, CLoadGameDlg::kIdClose);
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen());
  EXPECT_TRUE(menu->HasStyle(DOKA::kStyleVisible));
}

// A slot the file system refuses to delete keeps its row, and the list says so; once the file can
// go, the next deletion removes the row and the message.
TEST_F(LoadGameTest, ARefusedDeletionKeepsTheRowAndShowsTheError) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 2}, {"save0001.sav", "normal", "missions/Sample/", 1}});
  folder.mem->refused.insert(LoadGameFolder::Path("save0000.sav"));
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  auto* error = list->GetControl<DOKA::CUITextW>(CLoadGameDlg::kIdError);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->HasStyle(DOKA::kStyleVisible));
  Command(list, CLoadGameDlg::kIdDelete);
  ASSERT_NE(Confirm(), nullptr);
  Command(Confirm(), CDeleteConfirmDlg::kIdDelete);
  EXPECT_EQ(Confirm(), nullptr);
  EXPECT_TRUE(KOB::FS::Exists(LoadGameFolder::Path("save0000.sav").c_str()));
  ASSERT_EQ(list->GetEntries().size(), 2u);
  EXPECT_EQ(list->GetEntries()[0].path, LoadGameFolder::Path("save0000.sav"));
  EXPECT_TRUE(error->HasStyle(DOKA::kStyleVisible));

  folder.mem->refused.clear();
  EXPECT_TRUE(list->DeleteEntry(0));
  EXPECT_EQ(list->GetEntries().size(), 1u);
  EXPECT_FALSE(error->HasStyle(DOKA::kStyleVisible));
}

// A slot written again over an old one is listed once, with the new description.
TEST_F(LoadGameTest, ASlotSavedOverIsListedOnceWithItsNewDescription) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 1, 0x101010, "First"},
                {"save0001.sav", "normal", "missions/Sample/", 2, 0x202020, "Other"}});
  folder.Write({"save0000.sav", "campaign", "Missions/Campaign/", 3, 0x303030, "Second"});
  std::vector<ZUN::SaveEntry> entries;
  DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom::Empty());
  EXPECT_EQ(folder.Names(entries), (std::vector<std::string>{"save0000.sav", "save0001.sav"}));
  EXPECT_EQ(entries[0].description.realmText, "Second");
  EXPECT_EQ(entries[0].description.type, KOB::Atom("campaign"));
  ASSERT_NE(entries[0].thumbnail, nullptr);
  EXPECT_EQ(entries[0].thumbnail->GetPixel(0, 0) & 0xFFFFFF, 0x303030u);
  std::vector<std::string> files;
  KOB::FS::FindFiles(files, ZUN::kSaveFolder, "*");
  EXPECT_EQ(files.size(), 2u) << "no temporary slot is left";
}

// The in-game menu's load button opens the list of the kind being played with the menu as owner;
// loading requests the selected save and closes the list and the menu. Saving is enabled.
TEST_F(LoadGameTest, TheInGameMenuLoadsTheSelectedSave) {
  UI::ShowInGameMainMenu(true);
  auto* menu = DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Enabled(menu, DOKA::CInGameMainMenuDlg::kIdLoad)) << "no saves yet";
  EXPECT_TRUE(Enabled(menu, DOKA::CInGameMainMenuDlg::kIdSave));
  UI::ShowInGameMainMenu(false);

  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 2},
                {"save0001.sav", "campaign", "Missions/Campaign/", 3},
                {"save0002.sav", "normal", "missions/Sample/", 1}});
  UI::ShowInGameMainMenu(true);
  menu = DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(Enabled(menu, DOKA::CInGameMainMenuDlg::kIdLoad));
  Command(menu, DOKA::CInGameMainMenuDlg::kIdLoad);
  CLoadGameDlg* list = CLoadGameDlg::Get();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetParent(), Interface());
  EXPECT_EQ(list->GetFilter(), KOB::Atom("normal")) << "free play lists free-build saves";
  EXPECT_EQ(folder.Names(list->GetEntries()), (std::vector<std::string>{"save0000.sav", "save0002.sav"}));
  Key(list, 40);
  EXPECT_EQ(InterfaceKey(13), 0);
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  EXPECT_EQ(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu), nullptr);
  const ZUN::GameRun::Requests& r = ZUN::GameRun::GetRequests();
  EXPECT_TRUE(r.load);
  EXPECT_EQ(r.savePath, LoadGameFolder::Path("save0002.sav"));
}

// Closing a list opened from the in-game menu shows the menu again; a double click loads.
TEST_F(LoadGameTest, TheOwnerIsShownAgainAndADoubleClickLoads) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 2}});
  UI::ShowInGameMainMenu(true);
  auto* menu = DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu));
  ASSERT_NE(menu, nullptr);
  Command(menu, DOKA::CInGameMainMenuDlg::kIdLoad);
  ASSERT_NE(CLoadGameDlg::Get(), nullptr);
  EXPECT_EQ(InterfaceKey(27), 0) << "Escape reaches the list before the menu";
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  EXPECT_TRUE(session.IsPaused()) << "the menu is still open";
  EXPECT_NE(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu), nullptr);

  Command(menu, DOKA::CInGameMainMenuDlg::kIdLoad);
  CLoadGameDlg* list = CLoadGameDlg::Get();
  ASSERT_NE(list, nullptr);
  DOKA::CMessage m;
  m.code = DOKA::kMsgListDoubleClick;
  m.source = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
  m.sourceKind = DOKA::kSourceWindow;
  list->HandleMessage(&m);
  Pump();
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  EXPECT_EQ(ZUN::GameRun::GetRequests().savePath, LoadGameFolder::Path("save0000.sav"));
}

// The interface's own load opens every kind, pauses a running game and resumes it on closing; a
// game paused before stays paused.
TEST_F(LoadGameTest, TheInterfacesLoadPausesTheGameUntilTheListCloses) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 2}, {"save0001.sav", "challenge", "missions/Sample/", 1}});
  for (bool pausedBefore : {false, true}) {
    SCOPED_TRACE(pausedBefore ? "paused before" : "running");
    session.SetPaused(pausedBefore);
    UI::OpenLoadGame();
    CLoadGameDlg* list = CLoadGameDlg::Get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFilter(), KOB::Atom::Empty());
    EXPECT_EQ(list->GetEntries().size(), 2u);
    EXPECT_TRUE(session.IsPaused());
    EXPECT_EQ(list->GetResumeOnClose(), !pausedBefore);
    Command(list, CLoadGameDlg::kIdClose);
    EXPECT_EQ(session.IsPaused(), pausedBefore);
  }
  TAZ::SetCurrentSession(nullptr);
  UI::OpenLoadGame();
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr) << "nothing without a session";
}

// A save names its world, and the list translates its realm text with that world's table only
// when the game knows the world; after the list closes the played world's table is back.
TEST_F(LoadGameTest, RealmTextsUseTheTableOfAKnownWorldOnly) {
  const auto table = [](const char* words) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><table><entry id=\"R1\" original=\"x\" trans=\"") +
           words + "\"/></table>";
  };
  folder.mem->Put("missions/Known/realms.xml", "<realms/>");
  folder.mem->Put("missions/Played/realms.xml", "<realms/>");
  folder.mem->Put("CurrentLanguage/Known.trans.xml", table("Known words"));
  folder.mem->Put("CurrentLanguage/Played.trans.xml", table("Played words"));
  folder.mem->Put("CurrentLanguage/Stranger.trans.xml", table("Stranger words"));
  GS::Data().world = "missions/Played/";
  KOB::LoadSecondaryTranslationTable("missions/Played/");
  folder.Write({{"save0000.sav", "normal", "missions/Known/", 3, 0, "[[R1][Default][]]"},
                {"save0001.sav", "normal", "missions/Stranger/", 2, 0, "[[R1][Default][]]"},
                {"save0002.sav", "normal", "missions/../Stranger/", 1, 0, "[[R1][Default][]]"}});
  CLoadGameDlg* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetRealmText(0), "Known words");
  EXPECT_EQ(list->GetRealmText(1), "Played words");
  EXPECT_EQ(list->GetRealmText(2), "Played words");
  EXPECT_EQ(list->GetRealmText(0), "Known words");
  Command(list, CLoadGameDlg::kIdClose);
  std::string text;
  KOB::TranslateString(text, "[[R1][Default][]]");
  EXPECT_EQ(text, "Played words");
  KOB::UnloadTranslationTables();
}

// The notice after a save shows its kind, realm, time and thumbnail; Return closes it.
TEST_F(LoadGameTest, TheGameSavedNoticeShowsTheSave) {
  folder.Write({"save0007.sav", "campaign", "Missions/Campaign/", 65, 0x123456, "[[9991][Old Town][]]"});
  UI::ShowGameSaved(LoadGameFolder::Path("save0007.sav").c_str());
  DOKA::CGameSavedDlg* notice = nullptr;
  for (DOKA::CWindow* c = Interface()->GetFirstChild(); c; c = c->GetNextSibling())
    if (auto* d = dynamic_cast<DOKA::CGameSavedDlg*>(c)) notice = d;
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsReady());
  const auto text = [&](s32 id) {
    auto* t = notice->GetControl<DOKA::CUITextW>(id);
    char out[256] = "<missing>";
    if (t) t->GetText(out, sizeof out);
    return std::string(out);
  };
  EXPECT_EQ(text(DOKA::CGameSavedDlg::kIdKind), "Campaign");
  EXPECT_EQ(text(DOKA::CGameSavedDlg::kIdRealm), "Old Town");
  EXPECT_EQ(text(DOKA::CGameSavedDlg::kIdTime), KOB::DateTime(2026, 3, 14, 9, 1, 5).FormatDateTime());
  ASSERT_NE(notice->GetThumbnailButton(), nullptr);
  ASSERT_NE(notice->GetThumbnailButton()->GetImage(), nullptr);
  EXPECT_EQ(notice->GetThumbnailButton()->GetImage()->GetPixel(0, 0) & 0xFFFFFF, 0x123456u);
  EXPECT_TRUE(notice->HitTest(DOKA::Point{0, 0}));
  EXPECT_EQ(InterfaceKey('A'), 0) << "the notice takes every key";
  EXPECT_EQ(InterfaceKey(13), 0);
  for (DOKA::CWindow* c = Interface()->GetFirstChild(); c; c = c->GetNextSibling())
    EXPECT_EQ(dynamic_cast<DOKA::CGameSavedDlg*>(c), nullptr);
}

// Without its layouts no list and no notice open.
TEST_F(LoadGameTest, MissingLayoutsOpenNothing) {
  folder.Write({"save0000.sav", "normal", "missions/Sample/", 1});
  folder.mem->files.erase("data/doka/loadgame.ini");
  folder.mem->files.erase("data/doka/GameSaved.ini");
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_EQ(CLoadGameDlg::Get(), nullptr);
  EXPECT_EQ(DOKA::CGameSavedDlg::Open(Interface(), LoadGameFolder::Path("save0000.sav").c_str()), nullptr);
}

// Listing reads the slots on disk and changes none of them: their bytes and times stay, so the
// order stays too.
TEST(LoadGameOnDisk, ListingLeavesTheSlotFilesAsTheyWere) {
  namespace fsys = std::filesystem;
  const fsys::path root = fsys::temp_directory_path() / ("zun-save-list-" + std::to_string(::getpid()));
  fsys::remove_all(root);
  fsys::create_directories(root / "AppData" / "CurrentUser");
  {
    RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, (root.string() + "/").c_str());
    RCPtr<KOB::IDispatchFS> dispatch;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(native, "");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    for (int i = 0; i < 3; ++i) {
      GS::SaveInfo info;
      info.Clear();
      info.game = KOB::Atom(GS::kGameId);
      info.type = KOB::Atom(GS::kTypeNormal);
      info.world = "missions/Sample/";
      const std::string path = std::string(ZUN::kSaveFolder) + "save000" + std::to_string(i) + ".sav";
      GS::WriteSlotFile(path.c_str(), [&] { GS::WriteSaveInfo(info); }, "test save");
    }
    std::map<std::string, std::pair<fsys::file_time_type, std::string>> before;
    int age = 100;
    for (const auto& e : fsys::directory_iterator(root / "AppData" / "CurrentUser")) {
      fsys::last_write_time(e.path(), fsys::file_time_type::clock::now() - std::chrono::hours(age++));
      before[e.path().filename().string()] = {fsys::last_write_time(e.path()), ReadFile(e.path().string())};
    }
    std::vector<ZUN::SaveEntry> entries;
    DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom::Empty());
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().path, std::string(ZUN::kSaveFolder) + "save0000.sav");
    for (const auto& [name, was] : before) {
      const fsys::path file = root / "AppData" / "CurrentUser" / name;
      EXPECT_TRUE(fsys::last_write_time(file) == was.first) << name;
      EXPECT_TRUE(ReadFile(file.string()) == was.second) << name;
    }
    KOB::FS::ClearRoot();
  }
  fsys::remove_all(root);
}

// ---- The picture

// The list painted on a memory desktop of its own.
struct LoadGamePicture : ::testing::Test {
  LoadGameFolder folder;
  DOKA::CDefRL resources;
  DOKA::CRL* previous = nullptr;
  bool ownCache = false;
  DOKA::CDesktopMsgHeap queue{1024, 10};
  DOKA::CMemTerminal* terminal = nullptr;
  DOKA::CMemOSWindow* os = nullptr;
  DOKA::CDesktop* desktop = nullptr;

  void SetUp() override {
    // The sample page fonts in place of the tests' small one, so that the picture reads.
    namespace fsys = std::filesystem;
    const fsys::path fonts = fsys::temp_directory_path() / ("zun-loadgame-fonts-" + std::to_string(::getpid()));
    const std::string command = std::string(ZUN_SAMPLE_DATA) + "/../tools/apftool/make_sample_fonts.sh " +
                                ZUN_APFTOOL + " " + fonts.string() + " >/dev/null 2>&1";
    fsys::create_directories(fonts);
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      folder.mem->Put(std::string("ui/doka/Fonts/") + name + ".apf",
                      ReadFile((fonts / "ui" / "doka" / "Fonts" / (std::string(name) + ".apf")).string()));
    fsys::remove_all(fonts);
    previous = DOKA::GetResourceLoader();
    DOKA::SetResourceLoader(&resources);
    ownCache = !DOKA::GetGlyphCache();
    if (ownCache) DOKA::InitGlyphCache();
    terminal = new DOKA::CMemTerminal(&queue, 800, 360, DOKA::X8R8G8B8);
    os = static_cast<DOKA::CMemOSWindow*>(terminal->CreateOSWindow());
    desktop = new DOKA::CDesktop(os);
  }
  void TearDown() override {
    delete terminal;
    if (ownCache) DOKA::DoneGlyphCache();
    DOKA::SetResourceLoader(previous);
  }
  // Seven saves, one more than the list shows (the range ends when the last page is full), the
  // newest first.
  void WriteSeven() {
    for (int i = 0; i < 7; ++i) {
      const std::string name = "save000" + std::to_string(i) + ".sav";
      const std::string realm = "[[][Realm " + std::to_string(i + 1) + "][]]";
      folder.Write(SaveSpec{name.c_str(), "normal", "missions/Sample/", 600 - 60 * i, 0, realm.c_str()});
    }
  }
  // A press of the left button at one point and its release at another, the pointer moved
  // between them.
  void Press(int x0, int y0, int x1, int y1) {
    os->FeedMouse(DOKA::kMsgMouseMove, DOKA::s16(x0), DOKA::s16(y0));
    terminal->ProcessMessages();
    os->FeedMouse(DOKA::kMsgLeftDown, DOKA::s16(x0), DOKA::s16(y0));
    terminal->ProcessMessages();
    os->FeedMouse(DOKA::kMsgMouseMove, DOKA::s16(x1), DOKA::s16(y1));
    terminal->ProcessMessages();
    os->FeedMouse(DOKA::kMsgLeftUp, DOKA::s16(x1), DOKA::s16(y1));
    for (int i = 0; i < 3; ++i) terminal->ProcessMessages();
  }
  KOBTest::Picture Screen() {
    desktop->AddDirtyRect(desktop->Bounds(), nullptr, false);
    terminal->ProcessMessages();
    KOBTest::Picture p;
    DOKA::CBitmap* screen = os->GetScreen();
    if (!screen) return p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {KOB::u8(v), KOB::u8(v >> 8), KOB::u8(v >> 16), 255});
      }
    return p;
  }
};

TEST_F(LoadGamePicture, TheListWithTheSecondRowSelectedMatchesItsGolden) {
  folder.Write({{"save0000.sav", "normal", "missions/Sample/", 600, 0x3060A0, "[[9992][Sample hills][]]"},
                {"save0001.sav", "campaign", "Missions/Campaign/", 1200, 0xA06030, "[[9993][The first town][]]"},
                {"save0002.sav", "challenge", "missions/Sample/", 30, 0x30A060, "[[9994][A challenge][]]"}});
  CLoadGameDlg* list = CLoadGameDlg::Open(desktop, nullptr, KOB::Atom::Empty());
  ASSERT_NE(list, nullptr);
  terminal->ProcessMessages();
  list->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_DOWN, 40, 0});
  terminal->ProcessMessages();
  ASSERT_EQ(list->GetSelected(), 1);
  const KOBTest::Picture p = Screen();
  ASSERT_EQ(p.width, 800);
  // The thumbnail of the selected (second newest) save in the placeholder's place.
  const DOKA::Rect& thumb = list->GetThumbnailButton()->Bounds();
  const u32 centre = p.At(thumb.left + 160, thumb.top + 120);
  EXPECT_EQ(centre & 0xFF0000, 0x300000u) << std::hex << centre;
  EXPECT_TRUE(KOBTest::MatchesGolden("zun-loadgame-800x360.png", p, 0, 0.0));
}

// The rows with their longest texts: the widest date the format gives, the free-build kind text
// and a damaged slot's long file name. Each text keeps to its own line, cut with an ellipsis
// where it does not fit, and the first line keeps a clear gap before its date.
TEST_F(LoadGamePicture, TheLongestTextsKeepToTheirLinesAndMatchTheGolden) {
  folder.Write({"save0000.sav", "normal", "missions/Sample/", 600, 0x3060A0, "[[9992][Sample hills][]]"});
  folder.mem->Put(LoadGameFolder::Path("my-city-before-the-flood.sav"),
                  ReadFile(std::string(ZUN_TEST_DATA) + "/saves/not-a-pool.sav"));
  folder.mem->times[LoadGameFolder::Path("my-city-before-the-flood.sav")] = 65;
  CLoadGameDlg* list = CLoadGameDlg::Open(desktop, nullptr, KOB::Atom::Empty());
  ASSERT_NE(list, nullptr);
  auto* rows = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
  DOKA::CAbcFont* font = rows->GetFont();
  ASSERT_NE(font, nullptr);
  // The widest date of the format in the list's font, over every month and hour.
  const auto width = [font](const std::string& text) {
    DOKA::ItemSize size;
    const std::u16string wide(text.begin(), text.end());
    DOKA::DrawTextWrapped(DOKA::Rect{0, 0, 0x7FFE, 0x7FFE}, &size, font, wide.c_str(), s32(wide.size()), nullptr,
                          DOKA::kNoKey, DOKA::kNoKey, false, false, false, false);
    return size.width;
  };
  KOB::DateTime widest(2026, 1, 17, 0, 1, 5);
  for (KOB::u16 month = 1; month <= 12; ++month)
    for (KOB::u16 hour = 0; hour < 24; ++hour) {
      const KOB::DateTime t(2026, month, 17, hour, 1, 5);
      if (width(t.FormatDateTime()) > width(widest.FormatDateTime())) widest = t;
    }
  delete list;
  folder.mem->stamp = widest;
  folder.mem->stamped = true;
  list = CLoadGameDlg::Open(desktop, nullptr, KOB::Atom::Empty());
  ASSERT_NE(list, nullptr);
  terminal->ProcessMessages();
  ASSERT_EQ(list->GetEntries().size(), 2u);
  ASSERT_TRUE(list->GetEntries()[1].damaged);
  rows = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
  font = rows->GetFont();

  // Laid out in a row, the three texts lie apart, each on one line of its own.
  std::string damaged;
  KOB::Translate(damaged, CLoadGameDlg::kDamagedText);
  const char* kindText = "Free Building Mode";
  const struct {
    const char* first;
    std::string second;
  } texts[] = {{kindText, "A green valley with a river and the hills beyond it"},
               {"my-city-before-the-flood.sav", damaged}};
  DOKA::Rect row;
  ASSERT_EQ(rows->GetItemRect(0, row), nullptr);
  for (const auto& t : texts) {
    SCOPED_TRACE(t.first);
    const std::vector<CLoadGameDlg::RowText> laid =
        CLoadGameDlg::LayOutRow(font, row, widest.FormatDateTime(), t.first, t.second);
    ASSERT_EQ(laid.size(), 3u);
    std::vector<DOKA::Rect> inked;
    for (const CLoadGameDlg::RowText& text : laid) {
      DOKA::ItemSize size;
      DOKA::DrawTextWrapped(text.rect, &size, font, text.text.c_str(), s32(text.text.size()), nullptr, DOKA::kNoKey,
                            DOKA::kNoKey, false, text.right, false, false);
      // One line, inside its rect and the row.
      EXPECT_LE(size.height, text.rect.bottom - text.rect.top + 1);
      EXPECT_LE(size.width, text.rect.Width());
      EXPECT_GE(text.rect.top, row.top);
      EXPECT_LE(text.rect.bottom, row.bottom);
      const DOKA::s16 left = text.right ? DOKA::s16(text.rect.right - size.width + 1) : text.rect.left;
      inked.push_back(DOKA::Rect{left, text.rect.top, DOKA::s16(left + size.width - 1), DOKA::s16(text.rect.top + size.height - 1)});
    }
    for (std::size_t a = 0; a < inked.size(); ++a)
      for (std::size_t b = a + 1; b < inked.size(); ++b) {
        const DOKA::Rect &p = inked[a], &q = inked[b];
        EXPECT_TRUE(p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top) << a << " " << b;
      }
    // The first line's text ends a clear gap before the date.
    EXPECT_LE(inked[0].right + CLoadGameDlg::kDateGap, inked[1].left);
  }

  // Every game-made text a row shows fits whole beside the widest date: each kind, the file names
  // the game gives saves (shown for a damaged one) and the longest realm text of the sample worlds.
  namespace fsys = std::filesystem;
  std::vector<std::string> firsts, seconds = {damaged};
  for (const char* kind : {ZUN::GameState::kTypeCampaign, ZUN::GameState::kTypeChallenge, ZUN::GameState::kTypeNormal})
    firsts.push_back(DOKA::SaveKindText(KOB::Atom(kind), false));
  EXPECT_EQ(firsts.back(), kindText);
  for (const char* name : {"save9999.sav", "campaign.sav", "autosave-tutorial.sav", "campaign-kept-99.sav",
                           "autosave-tutorial-kept-99.sav"})
    firsts.push_back(name);
  for (const auto& world : fsys::directory_iterator(fsys::path(ZUN_SAMPLE_DATA) / "Missions")) {
    std::ifstream in(world.path() / "realms.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = xml.find("desc=\""); at != std::string::npos; at = xml.find("desc=\"", at + 1)) {
      std::string text;
      KOB::Translate(text, xml.substr(at + 6, xml.find('"', at + 6) - at - 6).c_str());
      seconds.push_back(text);
    }
  }
  ASSERT_GT(seconds.size(), 10u);
  for (const std::string& first : firsts)
    for (const std::string& second : {seconds.front(), seconds.back()}) {
      SCOPED_TRACE(first);
      const std::vector<CLoadGameDlg::RowText> laid =
          CLoadGameDlg::LayOutRow(font, row, widest.FormatDateTime(), first, second);
      ASSERT_EQ(laid.size(), 3u);
      EXPECT_EQ(laid[0].text, std::u16string(first.begin(), first.end())) << "cut";
      EXPECT_EQ(laid[1].text.size(), widest.FormatDateTime().size()) << "the date cut";
    }
  for (const std::string& second : seconds) {
    SCOPED_TRACE(second);
    const std::vector<CLoadGameDlg::RowText> laid =
        CLoadGameDlg::LayOutRow(font, row, widest.FormatDateTime(), firsts.front(), second);
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[2].text, std::u16string(second.begin(), second.end())) << "cut";
  }

  const KOBTest::Picture p = Screen();
  ASSERT_EQ(p.width, 800);
  // On the picture, the damaged row's first line: the widest run of columns without ink between
  // its first and last ink.
  ASSERT_EQ(rows->GetItemRect(1, row), nullptr);
  const u32 ground = p.At(row.left, row.top + 2);
  const int lineBottom = row.top + (row.bottom - row.top + 1) / 2 - 1;
  int firstInk = -1, lastInk = -1, widestGap = 0, run = 0;
  for (int x = row.left; x <= row.right; ++x) {
    bool ink = false;
    for (int y = row.top; y <= lineBottom && !ink; ++y) ink = p.At(x, y) != ground;
    if (!ink) {
      ++run;
      continue;
    }
    if (firstInk >= 0) widestGap = std::max(widestGap, run);
    if (firstInk < 0) firstInk = x;
    lastInk = x;
    run = 0;
  }
  ASSERT_GE(firstInk, 0);
  EXPECT_GE(widestGap, 2 * CLoadGameDlg::kDateGap) << "ink from " << firstInk << " to " << lastInk;
  EXPECT_TRUE(KOBTest::MatchesGolden("zun-loadgame-damaged-800x360.png", p, 0, 0.0));
}

// The rows follow the list's scroll bar however the player moves it: an arrow, the track below
// the thumb, the thumb dragged.
TEST_F(LoadGamePicture, TheRowsFollowTheScrollBar) {
  WriteSeven();
  for (const ZUNTest::NamedScrollMove& c : ZUNTest::kScrollMoves) {
    SCOPED_TRACE(c.name);
    CLoadGameDlg* list = CLoadGameDlg::Open(desktop, nullptr, KOB::Atom::Empty());
    ASSERT_NE(list, nullptr);
    terminal->ProcessMessages();
    auto* rows = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
    auto* bar = DOKA::QueryClass<DOKA::CUIScroll>(list->FindChild(4114));
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(rows->GetCount(), 7);
    ASSERT_LT(rows->GetVisibleCount(), 7) << "every save fits";
    ASSERT_GT(bar->GetMax(), 0);
    ASSERT_EQ(rows->GetFirstVisible(), 0);
    DOKA::CWindow* down = list->FindChild(4116);
    ASSERT_NE(down, nullptr);
    const ZUNTest::ScrollStroke k = ZUNTest::StrokeFor(c.move, *bar, *down, bar->Bounds().bottom);
    Press(k.x0, k.y0, k.x1, k.y1);
    EXPECT_GT(rows->GetFirstVisible(), 0);
    EXPECT_EQ(rows->GetFirstVisible(), bar->GetPos());
    list->Close(0);
    terminal->ProcessMessages();
    ASSERT_EQ(CLoadGameDlg::Get(), nullptr);
  }
}

// The seventh save, scrolled into view by the thumb dragged to the end and chosen by a click.
TEST_F(LoadGamePicture, TheLastSaveScrolledIntoViewMatchesItsGolden) {
  WriteSeven();
  CLoadGameDlg* list = CLoadGameDlg::Open(desktop, nullptr, KOB::Atom::Empty());
  ASSERT_NE(list, nullptr);
  terminal->ProcessMessages();
  auto* rows = list->GetControl<DOKA::CUISList>(CLoadGameDlg::kIdList);
  auto* bar = DOKA::QueryClass<DOKA::CUIScroll>(list->FindChild(4114));
  ASSERT_NE(bar, nullptr);
  const DOKA::Rect b = bar->Bounds();
  const int x = (b.left + b.right) / 2, y = bar->GetThumbPos() + 20;
  Press(x, y, x, b.bottom);
  ASSERT_EQ(bar->GetPos(), bar->GetMax());
  DOKA::Rect last;
  ASSERT_EQ(rows->GetItemRect(6, last), nullptr) << "the seventh save is not shown";
  Press((last.left + last.right) / 2, (last.top + last.bottom) / 2, (last.left + last.right) / 2,
        (last.top + last.bottom) / 2);
  ASSERT_EQ(list->GetSelected(), 6);
  const KOBTest::Picture p = Screen();
  ASSERT_EQ(p.width, 800);
  EXPECT_TRUE(KOBTest::MatchesGolden("zun-loadgame-scrolled-800x360.png", p, 0, 0.0));
}

}  // namespace
