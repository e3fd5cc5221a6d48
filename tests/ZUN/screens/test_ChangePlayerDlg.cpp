// The player choice over the main menu with the sample layout, country table and flags, on
// profiles in a temporary program folder: the profiles listed with the current one selected, a
// country's flag, renaming applied with OK or dropped with close, new and deleted profiles, the
// only profile deleted, a profile whose country the table lacks, and names typed with letters
// beyond Latin-1.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DOKA/uiCombo.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiTextW.h"
#include "FrontEndFolder.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "PageFonts.h"
#include "ScrollBarPictures.h"
#include "ZUN/screens/ChangePlayerDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"

namespace {

namespace fsys = std::filesystem;

using DOKA::CChangePlayerDlg;
using DOKA::CMainMenuDlg;
using ZUN::UserProfiles;

class ChangePlayerTest : public ZUNTest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    MakeProfile("1", "Aurelia", "[[9586][Italy][]]");
    MakeProfile("2", "Brutus", "Atlantis");
    std::ofstream(program / "Users/current.ini") << "[current]\nplayer=AppData/Users/2\n";
    Profiles().LoadCountries();
    Profiles().Load();
    StartInterface();
    CMainMenuDlg::Open();
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
  }
  void TearDown() override {
    CMainMenuDlg::CloseMenu();
    FrontEndTest::TearDown();
  }
  static UserProfiles& Profiles() { return UserProfiles::Instance(); }
  void MakeProfile(const std::string& number, const std::string& name, const std::string& country) {
    fsys::create_directories(program / "Users" / number);
    std::ofstream(program / "Users" / number / "user.ini")
        << "[user]\nuid=1234\nname=" << name << "\ncountry=" << country << "\nseed0=7\n";
  }
  CChangePlayerDlg* Open() {
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kPlayerChoice);
    Deliver();
    for (DOKA::CWindow* c = CMainMenuDlg::Get()->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = dynamic_cast<CChangePlayerDlg*>(c)) return d;
    return nullptr;
  }
  static DOKA::CUISList* List(CChangePlayerDlg* d) {
    return d->GetControl<DOKA::CUISList>(CChangePlayerDlg::kIdProfiles);
  }
  static DOKA::CUIComboBox* Countries(CChangePlayerDlg* d) {
    return d->GetControl<DOKA::CUIComboBox>(CChangePlayerDlg::kIdCountry);
  }
  static std::vector<std::string> Names(CChangePlayerDlg* d) {
    std::vector<std::string> out;
    for (KOB::s32 i = 0; i < List(d)->GetCount(); ++i) out.push_back(List(d)->GetItem(i)->text);
    return out;
  }
  static std::string Field(CChangePlayerDlg* d) {
    char buffer[128] = {};
    d->GetControl<DOKA::CUITextW>(CChangePlayerDlg::kIdName)->GetText(buffer, sizeof buffer);
    return buffer;
  }
  void Select(CChangePlayerDlg* d, KOB::s32 item) {
    List(d)->SetSelected(item, true, true, true);
    Deliver();
  }
  // A key of a profile's "user.ini" as stored (it is written compressed).
  std::string OnDisk(const std::string& number, const char* key) {
    KOB::RCPtr<KOB::IIni> ini;
    try {
      KOB::LoadIni(ini, ("AppData/Users/" + number + "/user.ini").c_str());
    } catch (const KOB::Exception&) {
      return "(unreadable)";
    }
    const char* v = ini ? ini->GetString("user", key) : nullptr;
    return v ? v : "(none)";
  }
  std::string CurrentName() {
    return Profiles().GetCurrent() ? Profiles().GetCurrent()->GetName() : "(none)";
  }
  std::string ShownPlayer() {
    auto* t = CMainMenuDlg::Get()->GetControl<DOKA::CUITextW>(CMainMenuDlg::kPlayerName);
    char buffer[128] = {};
    if (t) t->GetText(buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(ChangePlayerTest, ListsTheProfilesWithTheCurrentOneAndItsCountry) {
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsReady());
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Aurelia", "Brutus"}));
  EXPECT_EQ(List(d)->GetFirstSelected(), 1);
  // Brutus's country is not in the table: the first country shows.
  EXPECT_EQ(Field(d), "Brutus");
  EXPECT_EQ(Countries(d)->GetCount(), 12);
  EXPECT_STREQ(Countries(d)->GetList()->GetItem(0)->text, "Australia") << "translated";
  EXPECT_EQ(Countries(d)->GetCurSel(), 0);
  ASSERT_NE(d->GetFlag(), nullptr) << "the first country's flag";
  EXPECT_EQ(d->GetFlag()->GetWidth(), 48);
  // Drawn one pixel inside its frame: the first country's flag is white at its top-left corner
  // and navy at its top-right one.
  const DOKA::Rect frame = d->FindChild(CChangePlayerDlg::kIdFlag)->Bounds();
  const KOBTest::Picture screen = Screen();
  EXPECT_EQ(screen.At(frame.left + 1, frame.top + 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(screen.At(frame.left + 48, frame.top + 1) & 0xFFFFFF, 0x012169u);
  EXPECT_NE(screen.At(frame.left + 49, frame.top + 1) & 0xFFFFFF, 0x012169u) << "its own size";
  // Another country draws its flag in place of the first.
  Countries(d)->SetCurSel(4, true);  // Germany
  EXPECT_EQ(Screen(false).At(frame.left + 1, frame.top + 1) & 0xFFFFFF, 0x000000u);
  Select(d, 0);
  EXPECT_EQ(Field(d), "Aurelia");
  EXPECT_EQ(Countries(d)->GetCurSel(), 6) << "Italy";
}

TEST_F(ChangePlayerTest, OkAppliesNameAndCountryCloseDropsThem) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "close");
    CChangePlayerDlg* d = Open();
    ASSERT_NE(d, nullptr);
    Select(d, 0);
    d->GetControl<DOKA::CUITextW>(CChangePlayerDlg::kIdName)->SetText("Aurelia Maxima", true);
    Countries(d)->SetCurSel(3, true);  // France
    Deliver();
    Command(d, ok ? CChangePlayerDlg::kIdOk : CChangePlayerDlg::kIdClose);
    Deliver();
    for (DOKA::CWindow* c = CMainMenuDlg::Get()->GetFirstChild(); c; c = c->GetNextSibling())
      EXPECT_EQ(dynamic_cast<CChangePlayerDlg*>(c), nullptr) << "closed";
    EXPECT_EQ(OnDisk("1", "name"), ok ? "Aurelia Maxima" : "Aurelia");
    EXPECT_EQ(OnDisk("1", "country"), ok ? "[[9583][France][]]" : "[[9586][Italy][]]");
    EXPECT_EQ(CurrentName(), ok ? "Aurelia Maxima" : "Brutus");
    EXPECT_EQ(ShownPlayer(), ok ? "Aurelia Maxima" : "Brutus");
  }
}

TEST_F(ChangePlayerTest, NewAndDeleteActAtOnce) {
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Command(d, CChangePlayerDlg::kIdNew);
  Deliver();
  ASSERT_EQ(Profiles().GetCount(), 3u);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Aurelia", "Brutus", "No name"}));
  EXPECT_EQ(List(d)->GetFirstSelected(), 2);
  EXPECT_EQ(Field(d), "No name");
  EXPECT_EQ(CurrentName(), "No name");
  // Deleting the selected profile: the one selected then becomes current and is saved.
  Select(d, 0);
  Command(d, CChangePlayerDlg::kIdDelete);
  Deliver();
  EXPECT_FALSE(fsys::exists(program / "Users/1"));
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Brutus", "No name"}));
  ASSERT_GE(List(d)->GetFirstSelected(), 0);
  const std::string kept = Names(d)[size_t(List(d)->GetFirstSelected())];
  EXPECT_EQ(CurrentName(), kept);
  EXPECT_EQ(ShownPlayer(), kept);
}

// The main menu's buttons follow what they depend on whenever it changes while the menu is
// open: the player chosen, made or deleted, a save written or deleted. Brutus has a save of each
// kind, Aurelia none.
TEST_F(ChangePlayerTest, TheMenusButtonsFollowThePlayerAndTheSaves) {
  const auto write = [](const char* name, const char* type, const char* world) {
    ZUN::GameState::SaveInfo info;
    info.Clear();
    info.type = KOB::Atom(type);
    info.world = world;
    const std::string path = std::string(ZUN::kSaveFolder) + name;
    ZUN::GameState::WriteSlotFile(path.c_str(), [&] { ZUN::GameState::WriteSaveInfo(info); },
                                  "test save");
  };
  const std::set<KOB::s32> none, all = {4378, 4110, 4119, 4124, 4225, 4120, 4377, 4113};
  const auto enabled = [] {
    std::set<KOB::s32> on;
    for (KOB::s32 id : {4378, 4110, 4119, 4124, 4225, 4120, 4377, 4113}) {
      DOKA::CWindow* b = CMainMenuDlg::Get()->FindChild(id);
      if (b && !b->HasStyle(DOKA::kStyleDisabled)) on.insert(id);
    }
    return on;
  };
  // A player chosen by name in the dialog and applied with OK.
  const auto choose = [this](const char* name) {
    CChangePlayerDlg* d = Open();
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> names = Names(d);
    const auto it = std::find(names.begin(), names.end(), name);
    ASSERT_NE(it, names.end()) << name;
    // One profile selected, as a click selects it.
    for (KOB::s32 i = 0; i < List(d)->GetCount(); ++i) List(d)->SetSelected(i, false, false, true);
    Select(d, KOB::s32(it - names.begin()));
    Command(d, CChangePlayerDlg::kIdOk);
    Deliver();
  };
  // The load list opened from the menu.
  for (const char* file : {"Data/doka/loadgame.ini", "Data/doka/SavegameDeleteConfirm.ini"})
    fsys::copy_file(fsys::path(ZUN_SAMPLE_DATA) / file, program / file,
                    fsys::copy_options::overwrite_existing);
  for (const auto& [path, bytes] : ZUNTest::ScrollBarPictures()) {
    fsys::create_directories((program / path).parent_path());
    std::ofstream(program / path, std::ios::binary) << bytes;
  }
  // Brutus, the current player, plays one game of each kind before the menu shows again.
  write("save0000.sav", "campaign", "Missions/Tutorial/");
  write("save0001.sav", "campaign", "Missions/Campaign/");
  write("save0002.sav", "challenge", "Missions/Sample/");
  write("save0003.sav", "normal", "Missions/Sample/");
  CMainMenuDlg::CloseMenu();
  CMainMenuDlg::Open();
  ASSERT_EQ(enabled(), all);
  const struct {
    const char* change;
    std::function<void()> make;
    std::set<KOB::s32> enabled;
    const char* player;
  } steps[] = {
      {"a player without saves chosen", [&] { choose("Aurelia"); }, none, "Aurelia"},
      {"the player with saves chosen", [&] { choose("Brutus"); }, all, "Brutus"},
      {"a player made (and the dialog closed without OK)",
       [this] {
         CChangePlayerDlg* d = Open();
         ASSERT_NE(d, nullptr);
         Command(d, CChangePlayerDlg::kIdNew);
         Command(d, CChangePlayerDlg::kIdClose);
         Deliver();
       },
       none, "No name"},
      {"the current player deleted: the one with saves becomes current",
       [&] {
         choose("Aurelia");
         CChangePlayerDlg* d = Open();
         ASSERT_NE(d, nullptr);
         Command(d, CChangePlayerDlg::kIdDelete);
         Command(d, CChangePlayerDlg::kIdClose);
         Deliver();
       },
       all, "Brutus"},
      {"the new player's first save written", [&] {
         choose("No name");
         write("save0000.sav", "normal", "Missions/Sample/");
       },
       {4377, 4113}, "No name"},
      {"that save deleted from the main menu's load list",
       [] {
         Command(CMainMenuDlg::Get(), CMainMenuDlg::kLoadFreeBuild);
         DOKA::CLoadGameDlg* list = nullptr;
         for (DOKA::CWindow* c = CMainMenuDlg::Get()->GetFirstChild(); c && !list; c = c->GetNextSibling())
           list = DOKA::QueryClass<DOKA::CLoadGameDlg>(c);
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(list->DeleteEntry(0));
         list->Close(0);
       },
       none, "No name"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    EXPECT_EQ(enabled(), step.enabled);
    EXPECT_EQ(ShownPlayer(), step.player);
  }
}

TEST_F(ChangePlayerTest, DeletingTheOnlyProfileMakesANewNamelessOne) {
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 2; ++i) {
    Select(d, 0);
    Command(d, CChangePlayerDlg::kIdDelete);
    Deliver();
  }
  ASSERT_EQ(Profiles().GetCount(), 1u);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"No name"}));
  EXPECT_EQ(List(d)->GetFirstSelected(), 0);
  EXPECT_EQ(CurrentName(), "No name");
  ASSERT_NE(Profiles().GetCurrent(), nullptr);
  const std::string folder = Profiles().GetCurrent()->GetFolder();
  const std::string number = folder.substr(folder.rfind('/') + 1);
  EXPECT_EQ(OnDisk(number, "name"), "No name");
  EXPECT_EQ(OnDisk(number, "country"), "[[9580][Australia][]]");
}

TEST_F(ChangePlayerTest, ACountryWithoutAReadableFlagShowsNone) {
  fsys::remove(program / "ui/flags/brazil.bmp");
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Countries(d)->SetCurSel(1, true);
  Deliver();
  EXPECT_EQ(d->GetFlag(), nullptr);
  Countries(d)->SetCurSel(2, true);
  Deliver();
  EXPECT_NE(d->GetFlag(), nullptr);
}

// Names with letters beyond Latin-1 (Latin Extended-A; Cyrillic, Greek and the euro sign), typed
// into the name box as the keyboard's text input sends its characters, reach the profile, its
// file and the main menu whole, and each font that shows them (the name box, the player list, the
// main menu's name) has every one of their letters, so that none draws as the fallback '?'. The
// sample fonts hold the whole of Latin Extended-A and the letters of Greek and Russian.
TEST_F(ChangePlayerTest, NamesBeyondLatin1AreTypedKeptAndDrawnWithTheirOwnLetters) {
  CMainMenuDlg::CloseMenu();
  ui.reset();
  for (const auto& [name, ttf, pixels] :
       {std::tuple{"Sans14", "DejaVuSans.ttf", 14}, std::tuple{"Sans14b", "DejaVuSans-Bold.ttf", 14},
        std::tuple{"Sans16b", "DejaVuSans-Bold.ttf", 16}}) {
    std::ofstream out(program / "ui/doka/Fonts" / (std::string(name) + ".apf"), std::ios::binary);
    out << ZUNTest::DejaVuPageFont(ttf, pixels);
  }
  StartInterface();
  CMainMenuDlg::Open();
  struct Name {
    std::u16string typed;
    std::string utf8;
  };
  const Name names[] = {
      {u"Zo\u00EB \u0141\u00F3d\u017A", "Zo\xC3\xAB \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {u"\u0418\u0432\u0430\u043D \u0395\u03BB\u03AD\u03BD\u03B7 \u20AC",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xE2\x82\xAC"},
  };
  const auto hasEveryLetter = [](DOKA::CAbcFont* font, const std::u16string& text, const char* where) {
    ASSERT_NE(font, nullptr) << where;
    for (const char16_t c : text) EXPECT_TRUE(font->HasChar(c)) << where << " U+" << std::hex << int(c);
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.utf8);
    CChangePlayerDlg* d = Open();
    ASSERT_NE(d, nullptr);
    Select(d, 0);
    DOKA::CUITextW* field = d->GetControl<DOKA::CUITextW>(CChangePlayerDlg::kIdName);
    ASSERT_NE(field, nullptr);
    field->SetText("", true);
    field->GetDesktop()->SetFocus(field);
    // The interface hears the main window's keys as in the game.
    KOB::Terminal::Target* interface = ZUN::GetTerminal()->GetXJOSWindow();
    KOB::Terminal::AddTarget(interface);
    for (const char16_t c : n.typed)
      EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_CHAR, -1, int(c)), 0) << int(c);
    KOB::Terminal::RemoveTarget(interface);
    Deliver();
    EXPECT_EQ(Field(d), n.utf8);
    hasEveryLetter(field->GetFont(), n.typed, "the name box");
    hasEveryLetter(List(d)->GetFont(), n.typed, "the player list");
    // Whole alphabets beyond the letters typed: Latin Extended-A, Russian and Greek.
    for (const auto& [first, last] : {std::pair<char16_t, char16_t>{0x100, 0x17F}, {0x410, 0x44F},
                                      {0x391, 0x3A1}, {0x3A3, 0x3A9}, {0x3B1, 0x3C9}})
      for (char16_t c = first; c <= last; ++c)
        EXPECT_TRUE(field->GetFont()->HasChar(c)) << "U+" << std::hex << int(c);
    Command(d, CChangePlayerDlg::kIdOk);
    Deliver();
    EXPECT_EQ(OnDisk("1", "name"), n.utf8);
    EXPECT_EQ(CurrentName(), n.utf8);
    EXPECT_EQ(ShownPlayer(), n.utf8);
    auto* shown = CMainMenuDlg::Get()->GetControl<DOKA::CUITextW>(CMainMenuDlg::kPlayerName);
    ASSERT_NE(shown, nullptr);
    hasEveryLetter(shown->GetFont(), n.typed, "the main menu");
  }
}

// The name box takes 22 characters and refuses a 23rd; a name of 22 of the widest character the
// sample page fonts hold fits whole, measured in those fonts, in the box, in the player list and
// as the main menu's player.
TEST_F(ChangePlayerTest, TheLongestNameTheBoxTakesFitsEveryPlaceThatShowsIt) {
  CMainMenuDlg::CloseMenu();
  ui.reset();
  for (const auto& [name, ttf, pixels] : {std::tuple{"Sans14", "DejaVuSans.ttf", 14},
                                          std::tuple{"Sans14b", "DejaVuSans-Bold.ttf", 14},
                                          std::tuple{"Sans16b", "DejaVuSans-Bold.ttf", 16}}) {
    std::ofstream out(program / "ui/doka/Fonts" / (std::string(name) + ".apf"), std::ios::binary);
    out << ZUNTest::DejaVuPageFont(ttf, pixels);
  }
  StartInterface();
  CMainMenuDlg::Open();
  const auto width = ZUNTest::LaidOutWidth;
  const auto widest = ZUNTest::WidestNameLetter;
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Select(d, 0);
  DOKA::CUITextW* field = d->GetControl<DOKA::CUITextW>(CChangePlayerDlg::kIdName);
  ASSERT_NE(field, nullptr);
  auto* menuName = CMainMenuDlg::Get()->GetControl<DOKA::CUITextW>(CMainMenuDlg::kPlayerName);
  ASSERT_NE(menuName, nullptr);
  // The widest letter of the fonts that show the name, the bold one of the main menu among them.
  const char16_t letter =
      width(menuName->GetFont(), std::u16string(1, widest(field->GetFont()))) >
              width(menuName->GetFont(), std::u16string(1, widest(menuName->GetFont())))
          ? widest(field->GetFont())
          : widest(menuName->GetFont());
  field->SetText("", true);
  field->GetDesktop()->SetFocus(field);
  KOB::Terminal::Target* interface = ZUN::GetTerminal()->GetXJOSWindow();
  KOB::Terminal::AddTarget(interface);
  for (int i = 0; i < 23; ++i) KOB::Terminal::SendKey(KOB::Terminal::KEY_CHAR, -1, int(letter));
  KOB::Terminal::RemoveTarget(interface);
  Deliver();
  const std::u16string longest(22, letter);
  std::string utf8;
  for (int i = 0; i < 22; ++i)
    utf8 += letter < 0x800
                ? std::string{char(0xC0 | letter >> 6), char(0x80 | (letter & 0x3F))}
                : std::string{char(0xE0 | letter >> 12), char(0x80 | (letter >> 6 & 0x3F)),
                              char(0x80 | (letter & 0x3F))};
  EXPECT_EQ(Field(d), utf8) << "the box takes 22 characters and no more";
  EXPECT_LE(width(field->GetFont(), longest), field->Bounds().Width()) << "the name box";
  Command(d, CChangePlayerDlg::kIdOk);
  Deliver();
  EXPECT_EQ(CurrentName(), utf8);
  EXPECT_EQ(ShownPlayer(), utf8);
  EXPECT_LE(width(menuName->GetFont(), longest), menuName->Bounds().Width()) << "the main menu";
  d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Names(d).front(), utf8);
  EXPECT_LE(List(d)->GetTextOffset() + width(List(d)->GetFont(), longest),
            List(d)->Bounds().Width() - 2)
      << "the player list";
  for (DOKA::CWindow* w : {static_cast<DOKA::CWindow*>(d), static_cast<DOKA::CWindow*>(List(d))})
    EXPECT_TRUE(DOKA::Rect::IsInside(w->Bounds(), CMainMenuDlg::Get()->Bounds()));
}

// A name stored longer than the box takes shows its first 22 characters, cut between whole
// letters, not the name of the player selected before.
TEST_F(ChangePlayerTest, AStoredNameLongerThanTheBoxShowsItsBeginning) {
  std::string stored, shown;
  for (int i = 0; i < 30; ++i) stored += "\xD0\x96";  // Zhe
  for (int i = 0; i < 22; ++i) shown += "\xD0\x96";
  MakeProfile("3", stored, "Atlantis");
  Profiles().Load();
  CChangePlayerDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const std::vector<std::string> names = Names(d);
  const auto it = std::find(names.begin(), names.end(), stored);
  ASSERT_NE(it, names.end());
  ASSERT_EQ(Field(d), "Brutus");
  List(d)->SetSelected(List(d)->GetFirstSelected(), false, false, true);
  Select(d, KOB::s32(it - names.begin()));
  EXPECT_EQ(Field(d), shown);
}

TEST_F(ChangePlayerTest, AMissingLayoutOpensNothing) {
  fsys::remove(program / "Data/doka/ChangePlayer.ini");
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Profiles().GetCount(), 2u);
}

}  // namespace
