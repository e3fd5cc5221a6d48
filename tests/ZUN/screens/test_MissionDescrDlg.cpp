// The quest window and the mission switch confirmation on the interface host over the null
// device with the sample layouts: the realm's name, the mission text with the active bonuses in
// list order, the restart button by the mission's availability and flag, the window shrinking
// around a short text, and the way from restart through the confirmation to the mission's intro.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRichText.h"
#include "KOB/fs.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MissionDescrDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/MissionIntro.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

namespace UI = ZUN::InGameUI;
using DOKA::CInGameInterfaceDlg;
using DOKA::CMissionDescrDlg;
using DOKA::CMissionSwitchConfirm;
using KOB::s32;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records the briefings the intro asks for.
class BriefingHost : public ZUN::IntroHost {
 public:
  bool FindMission(s32, ZUN::IntroMission& out) override {
    out.briefing = "briefing";
    return true;
  }
  void PlayMovie(const char*) override {}
  void ShowBriefing(const ZUN::IntroMission&, s32 kind, void (*)()) override { briefings.push_back(kind); }
  void ClearBriefing() override {}
  void LockCamera(bool) override {}
  bool HasPictureLayer() override { return false; }
  void SetPicture(const DOKA::CBitmap&, int) override {}
  void SetPictureAlpha(int) override {}
  void ReleasePicture() override {}
  void ShowPictureLayer(bool) override {}
  std::vector<s32> briefings;
};

struct QuestTest : TAZSC::Test::ScriptFixture {
  KOB::RCPtr<KOBTest::MemFS> mem{new KOBTest::MemFS};
  std::unique_ptr<ZUNTest::NullInterface> ui;
  BriefingHost host;

  void SetUp() override {
    registrars = {TAZ::RegisterObjectNatives};
    ScriptFixture::SetUp();
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name : {"InGameInterface", "GalleryStyles", "mainmenu_zv", "minimap", "MessageStyles",
                             "MissionDescr"})
      mem->Put(std::string("data/doka/") + name + ".ini", ReadFile(doka + name + ".ini"));
    // The game names this one with a capital D (the game's own file system ignores the case).
    mem->Put("Data/doka/ConfirmMissionChange.ini", ReadFile(doka + "ConfirmMissionChange.ini"));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    mem->Put("w/missions.xml",
             "<missions>"
             "<mission id=\"Done\"><realm id=\"Valley\"/><name>Done</name><long-descr>:Finished.</long-descr></mission>"
             "<mission id=\"Open\" gms=\"0\"><realm id=\"Valley\"/><prerequisite id=\"Done\"/><name>Open</name>"
             "<long-descr>:Hold the ford.</long-descr></mission>"
             "<mission id=\"Quest\"><realm id=\"Valley\"/><prerequisite id=\"Done\"/><name>Quest</name>"
             "<long-descr>:Feed the village.</long-descr></mission>"
             "</missions>");
    mem->Put("w/bonuses.xml",
             "<bonuses>"
             "<bonus id=\"A\" name=\"Quick hands\" desc=\"d\" script=\":void main(object this) {}\"/>"
             "<bonus id=\"B\" name=\"Sturdy walls\" desc=\"d\" script=\":void main(object this) {}\"/>"
             "<bonus id=\"C\" name=\"Full granary\" desc=\"d\" script=\":void main(object this) {}\"/>"
             "</bonuses>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    ZUN::Campaign::Clear();
    ZUN::Campaign::Reset();
    ASSERT_TRUE(ZUN::Campaign::LoadMissions("w/missions.xml"));
    ZUN::Campaign::SetCurrentMission(KOB::Atom("Done"));
    ZUN::Campaign::SetCurrentResult(0);
    ZUN::Bonuses::Clear();
    ZUN::Bonuses::SetApplyState();
    ZUN::Bonuses::LoadBonuses("w/bonuses.xml");
    ui = std::make_unique<ZUNTest::NullInterface>(1024, 768);
    ZUN::CKeybindings::Create();
    ZUN::CKeybindings::Enable(true);
    ZUN::MissionIntro::SetHost(&host);
  }
  void TearDown() override {
    ZUN::MissionIntro::SetHost(nullptr);
    ZUN::CKeybindings::Destroy();
    ui.reset();
    ZUN::Campaign::Clear();
    ZUN::Bonuses::Clear();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }

  static CInGameInterfaceDlg* Interface() { return UI::GetInGameInterface(); }
  static CMissionDescrDlg* Quest() {
    return DOKA::QueryClass<CMissionDescrDlg>(Interface()->GetPanel(CInGameInterfaceDlg::kQuest));
  }
  static CMissionSwitchConfirm* Confirm() {
    return DOKA::QueryClass<CMissionSwitchConfirm>(Interface()->GetPanel(CInGameInterfaceDlg::kMissionSwitch));
  }
  static void Command(DOKA::CWindow* window, s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    window->HandleMessage(&m);
  }
  static std::string TextOf(DOKA::CUIDialog* dialog, s32 id) {
    DOKA::CUITextEx* t = dialog->GetControl<DOKA::CUITextEx>(id);
    if (!t) return "<none>";
    std::string out;
    for (const char16_t* p = t->GetTextW(); *p; ++p) out += *p == u'\r' ? ' ' : char(*p);
    return out;
  }
  static bool Enabled(DOKA::CUIDialog* dialog, s32 id) {
    return !dialog->GetControl<DOKA::CUIControl>(id)->HasStyle(DOKA::kStyleDisabled);
  }
};

// The restart button by the current mission: disabled with no label for a finished mission
// (inactive), "Restart mission" without the quest flag, "Resign ..." with it.
TEST_F(QuestTest, TheRestartButtonFollowsTheMission) {
  const struct {
    const char* mission;
    bool enabled;
    const char* label;
    const char* text;
  } cases[] = {
      {"Done", false, "", "Finished."},
      {"Open", true, "Restart mission", "Hold the ford."},
      {"Quest", true, "Resign and choose new mission", "Feed the village."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mission);
    ZUN::Campaign::SetCurrentMission(KOB::Atom(c.mission));
    UI::ShowQuestWindow(true);
    ASSERT_NE(Quest(), nullptr);
    EXPECT_EQ(Interface()->GetButtonRow(CInGameInterfaceDlg::kIdQuest), 1);
    // No realm is being played: the title is only centred.
    EXPECT_EQ(TextOf(Quest(), CMissionDescrDlg::kIdTitle), "<center>");
    EXPECT_EQ(TextOf(Quest(), CMissionDescrDlg::kIdText), c.text);
    EXPECT_EQ(Enabled(Quest(), CMissionDescrDlg::kIdRestart), c.enabled);
    EXPECT_EQ(TextOf(Quest(), CMissionDescrDlg::kIdRestartLabel), c.label);
    Command(Quest(), CMissionDescrDlg::kIdClose);
    EXPECT_EQ(Quest(), nullptr);
    EXPECT_EQ(Interface()->GetButtonRow(CInGameInterfaceDlg::kIdQuest), 0);
  }
}

// Active bonuses follow the text in the order of the bonus list; the interface's refresh of its
// mode buttons refreshes the open window.
TEST_F(QuestTest, ActiveBonusesFollowTheTextInListOrder) {
  ZUN::Campaign::SetCurrentMission(KOB::Atom("Open"));
  ZUN::Bonuses::SetBonusState(KOB::Atom("C"), true);
  ZUN::Bonuses::SetBonusState(KOB::Atom("A"), true);
  UI::ShowQuestWindow(true);
  ASSERT_NE(Quest(), nullptr);
  EXPECT_EQ(TextOf(Quest(), CMissionDescrDlg::kIdText),
            "Hold the ford.\n\n<color 200 200 0>Current Bonuses:<color 255 255 255>\nQuick hands\nFull granary\n");
  ZUN::Bonuses::SetBonusState(KOB::Atom("A"), false);
  UI::UpdateModeButtons();
  EXPECT_EQ(TextOf(Quest(), CMissionDescrDlg::kIdText),
            "Hold the ford.\n\n<color 200 200 0>Current Bonuses:<color 255 255 255>\nFull granary\n");
}

// A short text shrinks the window evenly from top and bottom; a text that fills the layout's
// room keeps the whole placeholder.
TEST_F(QuestTest, AShortTextShrinksTheWindowEvenly) {
  const DOKA::Rect place = Interface()->GetControl<DOKA::CUIControl>(CInGameInterfaceDlg::kIdPlaceQuest)->Bounds();
  ZUN::Campaign::SetCurrentMission(KOB::Atom("Open"));
  UI::ShowQuestWindow(true);
  ASSERT_NE(Quest(), nullptr);
  DOKA::CUITextEx* text = Quest()->GetControl<DOKA::CUITextEx>(CMissionDescrDlg::kIdText);
  const int room = text->GetStoredRect().bottom - text->GetStoredRect().top + 1;
  const int spare = room - text->GetTextHeight();
  ASSERT_GT(spare, 0);
  const DOKA::Rect r = Quest()->Bounds();
  EXPECT_EQ(r.left, place.left);
  EXPECT_EQ(r.right, place.right);
  EXPECT_EQ(r.top, place.top + spare / 2);
  EXPECT_EQ(r.bottom, place.bottom - (spare - spare / 2));
  UI::ShowQuestWindow(false);

  std::string longText = ":";
  for (int i = 0; i < 300; ++i) longText += "The river rises and the fields lie under water. ";
  const_cast<ZUN::Mission*>(ZUN::Campaign::FindMission(KOB::Atom("Open")))->longDescr = longText;
  UI::ShowQuestWindow(true);
  ASSERT_NE(Quest(), nullptr);
  EXPECT_EQ(Quest()->Bounds(), place);
}

// Restart asks first; No only closes the confirmation; Yes closes it and shows the current
// mission's intro as a new start (briefing mode 0). A mission with the quest flag only closes the
// window.
TEST_F(QuestTest, RestartGoesThroughTheConfirmationToTheIntro) {
  ZUN::Campaign::SetCurrentMission(KOB::Atom("Open"));
  UI::ShowQuestWindow(true);
  Command(Quest(), CMissionDescrDlg::kIdRestart);
  EXPECT_EQ(Quest(), nullptr);
  ASSERT_NE(Confirm(), nullptr);
  const DOKA::Rect place = Interface()->GetControl<DOKA::CUIControl>(CInGameInterfaceDlg::kIdPlaceMissionSwitch)->Bounds();
  const DOKA::Rect r = Confirm()->Bounds();
  EXPECT_LE(std::abs((r.left + r.right) - (place.left + place.right)), 1);
  EXPECT_LE(std::abs((r.top + r.bottom) - (place.top + place.bottom)), 1);
  Command(Confirm(), CMissionSwitchConfirm::kIdNo);
  EXPECT_EQ(Confirm(), nullptr);
  EXPECT_TRUE(host.briefings.empty());
  EXPECT_TRUE(ZUN::CKeybindings::IsEnabled());

  UI::ShowQuestWindow(true);
  Command(Quest(), CMissionDescrDlg::kIdRestart);
  ASSERT_NE(Confirm(), nullptr);
  Command(Confirm(), CMissionSwitchConfirm::kIdYes);
  EXPECT_EQ(Confirm(), nullptr);
  EXPECT_EQ(host.briefings, std::vector<s32>{0});
  EXPECT_FALSE(ZUN::CKeybindings::IsEnabled());

  ZUN::Campaign::SetCurrentMission(KOB::Atom("Quest"));
  UI::ShowQuestWindow(true);
  Command(Quest(), CMissionDescrDlg::kIdRestart);
  EXPECT_EQ(Quest(), nullptr);
  EXPECT_EQ(Confirm(), nullptr);
}

// Missing layouts leave nothing open.
TEST_F(QuestTest, MissingLayoutsOpenNothing) {
  mem->Put("data/doka/MissionDescr.ini", "");
  mem->Put("Data/doka/ConfirmMissionChange.ini", "");
  ZUN::Campaign::SetCurrentMission(KOB::Atom("Open"));
  UI::ShowQuestWindow(true);
  EXPECT_EQ(Quest(), nullptr);
  EXPECT_EQ(Interface()->GetButtonRow(CInGameInterfaceDlg::kIdQuest), 0);
  UI::ShowMissionSwitchConfirm(true);
  EXPECT_EQ(Confirm(), nullptr);
}

}  // namespace
