// The mission briefing on the screen interface of the interface host (null device, sample
// layouts), driven by a fake real-time clock through the session's update: the voice a second
// after the mission is set, Continue before and after it in each mode, "Loading..." and the
// switch request, the slide out of the screen interface, the end asked for only once, the
// dialog fitted to its text; and its look as a golden image drawn by the memory terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/MissionBriefingDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/MissionIntro.h"
#include "../../DOKA/MemDesktop.h"
#include "../NullInterface.h"
#include "PageFonts.h"
#include "support/Golden.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

namespace {

using DOKA::CMissionBriefingDlg;
using DOKA::Rect;
using DOKA::s16;
using DOKA::s32;
using DOKA::u32;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample layout with its parameters replaced (key=value lines of its Params section).
std::string BriefingLayout(const std::map<std::string, std::string>& params = {}) {
  std::string layout = ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/MissionBriefing.ini");
  for (const auto& [key, value] : params) {
    const std::size_t at = layout.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = layout.find('\n', at + 1);
    layout.replace(at + 1, end - at - 1, key + "=" + value);
  }
  return layout;
}

void PutFonts(KOBTest::MemFS& mem) {
  const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
  for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
    mem.Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
}

// The sounds played, by name.
class VoiceLib : public KOBTest::SilentSoundLib {
 public:
  int Play(int, const char* path, int, KOB::u32) override {
    plays.push_back(path);
    return KOB::SOUND_OK;
  }
  std::vector<std::string> plays;
};

u32 g_Now = 0;
int g_Closed = 0;
u32 g_ClosedAt = 0;
void Closed() {
  ++g_Closed;
  g_ClosedAt = g_Now;
}

struct BriefingTest : ::testing::Test {
  void SetUp() override {
    g_Now = 0;
    g_Closed = 0;
    g_ClosedAt = 0;
    mem = new KOBTest::MemFS;
    for (const char* name : {"InGameInterface", "EditorInterface", "ScreenInterface", "GalleryStyles"})
      mem->Put(std::string("data/doka/") + name + ".ini",
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini"));
    mem->Put("data/doka/MissionBriefing.ini", BriefingLayout());
    PutFonts(*mem);
    mem->Put("sound.xml",
             "<sound-conf max_channels='4' enable='1'>"
             "<type id='Voiceover' channels='2' volume='90' enable='1' replace='1'/>"
             "<sounds path='voice'/></sound-conf>");
    mem->Put("voice/intro1.xml", "<sound type='Voiceover'><sample file='intro1.ogg' frequency='1'/></sound>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    auto lib = std::make_unique<VoiceLib>();
    voices = lib.get();
    KOB::Sound::Init(std::move(lib), "sound.xml", nullptr);
    TAZ::CreateThreadManagers();
    session = std::make_unique<ZUN::ZUNGameSession>();
    TAZ::SetCurrentSession(session.get());
    ui = std::make_unique<ZUNTest::NullInterface>(800, 600);
    DOKA::CScreenInterfaceDlg::SetBriefingOpener([](DOKA::CWindow* parent, s32 mode) {
      return static_cast<DOKA::MissionBriefingDlg*>(CMissionBriefingDlg::Open(parent, mode));
    });
    ZUN::GameRun::ResetRequests();
    founding.id = KOB::Atom("Founding");
    founding.briefingDescr = "A ford crosses the river here.";
    founding.voice = KOB::Atom("intro1");
  }
  void TearDown() override {
    ui.reset();
    DOKA::CScreenInterfaceDlg::SetBriefingOpener(nullptr);
    ZUN::MissionIntro::Reset();
    ZUN::GameRun::ResetRequests();
    TAZ::SetCurrentSession(nullptr);
    session.reset();
    TAZ::DestroyThreadManagers();
    KOB::Sound::Shutdown();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }

  // Real time passes one millisecond at a time, as the session's update gives it to the real-time
  // manager.
  void Pass(u32 ms) {
    for (u32 i = 0; i < ms; ++i) session->Update(s32(++g_Now));
  }
  void PassTo(u32 at) { Pass(at - g_Now); }

  CMissionBriefingDlg* Show(const ZUN::Mission* mission, s32 mode) {
    ZUN::ScreenInterface::ShowMissionText(mission, mode, Closed);
    return static_cast<CMissionBriefingDlg*>(DOKA::CScreenInterfaceDlg::Get()->GetHostedText());
  }
  std::string Hint(CMissionBriefingDlg* dlg) {
    auto* hint = dlg->GetControl<DOKA::CUITextEx>(CMissionBriefingDlg::kIdHint);
    if (!hint || !hint->HasStyle(DOKA::kStyleVisible)) return "(hidden)";
    std::string out;
    for (const char16_t* c = hint->GetTextW(); *c; ++c) out += char(*c);
    return out;
  }
  bool SwitchRequested() { return ZUN::GameRun::GetRequests().switchMission; }

  KOB::RCPtr<KOBTest::MemFS> mem;
  VoiceLib* voices = nullptr;
  std::unique_ptr<ZUN::ZUNGameSession> session;
  std::unique_ptr<ZUNTest::NullInterface> ui;
  ZUN::Mission founding;
};

TEST_F(BriefingTest, OpensOnItsPlaceWithTheHintAndFitsItsTextOverTheScreenInterface) {
  CMissionBriefingDlg* dlg = Show(&founding, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->HasStyle(DOKA::kStyleVisible));
  EXPECT_NE(Hint(dlg).find("(Left-click to continue)"), std::string::npos) << Hint(dlg);
  const Rect place =
      DOKA::CScreenInterfaceDlg::Get()->GetControl<DOKA::CUIControl>(DOKA::CScreenInterfaceDlg::kIdPlaceText)->Bounds();
  auto* text = dlg->GetControl<DOKA::CUITextEx>(CMissionBriefingDlg::kIdText);
  ASSERT_NE(text, nullptr);
  // The text control is exactly as tall as its text; the band keeps its bottom on the place.
  EXPECT_EQ(text->Bounds().bottom - text->Bounds().top + 1, text->GetTextHeight());
  EXPECT_GT(text->GetTextHeight(), 0);
  EXPECT_EQ(dlg->Bounds().bottom, place.bottom);
  EXPECT_EQ(dlg->Bounds().left, place.left);
  // Every control lets a click through to the band.
  for (const DOKA::Point p : {DOKA::Point{s16(place.left + 30), s16(text->Bounds().top + 2)},
                              DOKA::Point{s16(place.left + 300), s16(dlg->Bounds().bottom - 12)},
                              DOKA::Point{s16(place.left + 2), s16(dlg->Bounds().top + 2)}})
    EXPECT_EQ(dlg->WindowFromPoint(p), dlg) << p.x << "," << p.y;
  // One line: no rule. A text taller than 31 pixels grows the band upward and shows the rule.
  DOKA::CWindow* rule = dlg->FindChild(CMissionBriefingDlg::kIdMore);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->HasStyle(DOKA::kStyleVisible), text->GetTextHeight() > 31);
  const s32 oneLine = text->GetTextHeight();
  ZUN::Mission tall = founding;
  tall.briefingDescr = "One.\nTwo.\nThree.\nFour.";
  dlg = Show(&tall, 0);
  text = dlg->GetControl<DOKA::CUITextEx>(CMissionBriefingDlg::kIdText);
  EXPECT_GT(text->GetTextHeight(), 31);
  EXPECT_EQ(text->Bounds().bottom - text->Bounds().top + 1, text->GetTextHeight());
  EXPECT_EQ(dlg->Bounds().bottom, place.bottom);
  EXPECT_TRUE(dlg->FindChild(CMissionBriefingDlg::kIdMore)->HasStyle(DOKA::kStyleVisible));
  EXPECT_LT(oneLine, text->GetTextHeight());
  // Without a mission the text is empty and the band as low as it gets.
  dlg = Show(nullptr, 0);
  EXPECT_EQ(dlg->GetControl<DOKA::CUITextEx>(CMissionBriefingDlg::kIdText)->GetTextHeight(), 0);
  EXPECT_FALSE(dlg->FindChild(CMissionBriefingDlg::kIdMore)->HasStyle(DOKA::kStyleVisible));
  EXPECT_EQ(dlg->Bounds().bottom, place.bottom);
}

TEST_F(BriefingTest, TheVoiceAndTheEndsOfTheBriefingByModeAndTimeOfContinue) {
  const u32 kNever = ~0u;
  const struct {
    const char* what;
    s32 mode;
    bool mission;
    bool key;         // Continue by a key instead of a click
    u32 continueAt;   // kNever: the player waits
    u32 voiceAt;      // kNever: no voice
    u32 hintHiddenAt; // "Loading..." ends; kNever: it never shows
    bool switches;    // the switch to the mission is requested then
    u32 closedAt;     // kNever: the close callback is not called
  } cases[] = {
      {"mode 0, waiting", 0, true, false, kNever, 1000, kNever, false, kNever},
      {"mode 0, before the voice", 0, true, false, 500, kNever, 1500, true, kNever},
      {"mode 0, a key before the voice", 0, true, true, 999, kNever, 1999, true, kNever},
      {"mode 0, after the voice", 0, true, false, 1200, 1000, 2200, true, kNever},
      {"mode 0 without a mission", 0, false, false, 300, kNever, kNever, false, kNever},
      {"mode 1, before the voice", 1, true, false, 200, kNever, 1200, false, 1200},
      {"mode 2, before the voice", 2, true, false, 400, kNever, kNever, false, 0},
      {"mode 2 without a mission", 2, false, true, 400, kNever, kNever, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZUN::GameRun::ResetRequests();
    voices->plays.clear();
    g_Closed = 0;
    const u32 start = g_Now;
    CMissionBriefingDlg* dlg = Show(c.mission ? &founding : nullptr, c.mode);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsVoicePending());
    u32 voiceAt = kNever, hiddenAt = kNever;
    bool switched = false;
    for (u32 t = 1; t <= 6000 && !g_Closed; ++t) {
      Pass(1);
      if (t == c.continueAt) {
        if (c.key)
          dlg->OnKey(DOKA::kMsgKeyDown, 0x0D, 0);
        else
          dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s16(dlg->Bounds().left + 5), s16(dlg->Bounds().top + 5)});
        EXPECT_FALSE(dlg->IsVoicePending());
        // The loading hint ends with its text: nothing trails the translated triple.
        if (c.mode != 2 && c.mission) { EXPECT_TRUE(Hint(dlg).ends_with("Loading...")) << Hint(dlg); }
      }
      if (voiceAt == kNever && !voices->plays.empty()) voiceAt = t;
      if (hiddenAt == kNever && Hint(dlg) == "(hidden)") hiddenAt = t;
      if (!switched && SwitchRequested()) {
        switched = true;
        EXPECT_EQ(t, hiddenAt) << "the switch follows the hint's end at once";
      }
    }
    EXPECT_EQ(voiceAt, c.voiceAt);
    if (c.voiceAt != kNever) { EXPECT_EQ(voices->plays, std::vector<std::string>{"intro1.ogg"}); }
    if (c.mode != 2) { EXPECT_EQ(hiddenAt, c.hintHiddenAt); }
    EXPECT_EQ(switched, c.switches);
    if (c.switches) { EXPECT_EQ(ZUN::GameRun::GetRequests().mission, founding.id); }
    if (c.closedAt == kNever) {
      EXPECT_EQ(g_Closed, 0);
    } else if (c.mode == 2) {
      // The slide's timing has a test of its own.
      EXPECT_EQ(g_Closed, 1);
    } else {
      EXPECT_EQ(g_Closed, 1);
      EXPECT_EQ(g_ClosedAt - start, c.closedAt);
    }
    ZUN::ScreenInterface::ClearText();
  }
}

TEST_F(BriefingTest, TheSlideMovesFurtherEachStepAndEndsOnTheFirstStepBelowTheScreen) {
  CMissionBriefingDlg* dlg = Show(&founding, 2);
  const s32 screenBottom = DOKA::CScreenInterfaceDlg::Get()->Bounds().bottom;
  const s32 top0 = dlg->Bounds().top, height = dlg->Bounds().Height();
  PassTo(100);
  dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s16(dlg->Bounds().left + 5), s16(dlg->Bounds().top + 5)});
  EXPECT_EQ(dlg->GetWakeTime<DOKA::HideThread>(), 200);
  std::vector<s32> tops;
  u32 steps = 0;
  while (!g_Closed && steps < 100) {
    Pass(100);
    ++steps;
    if (!g_Closed) tops.push_back(dlg->Bounds().top);
  }
  ASSERT_EQ(g_Closed, 1);
  // Each step moves the band by the whole offset: 5, then 10 more, then 15 more ...
  s32 expected = top0, offset = 0;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    offset += 5;
    expected += offset;
    EXPECT_EQ(tops[i], expected) << i;
    EXPECT_EQ(dlg->Bounds().Height(), height);
  }
  // The step that ended found the top below the screen; the one before did not.
  ASSERT_FALSE(tops.empty());
  EXPECT_GT(tops.back(), screenBottom);
  if (tops.size() > 1) { EXPECT_LE(tops[tops.size() - 2], screenBottom); }
  EXPECT_EQ(g_ClosedAt, 200 + 100 * u32(tops.size()));
  EXPECT_FALSE(dlg->IsDue<DOKA::HideThread>());
  Pass(1000);
  EXPECT_EQ(g_Closed, 1);
}

TEST_F(BriefingTest, TheBriefingEndsOnlyOnceHoweverOftenThePlayerClicks) {
  const auto click = [](CMissionBriefingDlg* dlg) {
    dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s16(dlg->Bounds().left + 5), s16(dlg->Bounds().top + 5)});
  };
  // Mode 0: clicks while "Loading..." shows keep its time; once it asked for the switch, the
  // slide the switch starts cannot ask again.
  CMissionBriefingDlg* dlg = Show(&founding, 0);
  PassTo(300);
  click(dlg);
  PassTo(900);
  click(dlg);
  dlg->OnKey(DOKA::kMsgKeyDown, 0x20, 0);
  EXPECT_EQ(dlg->GetWakeTime<DOKA::ShowLoadingThread>(), 1300);
  PassTo(1300);
  EXPECT_TRUE(SwitchRequested());
  ZUN::GameRun::ResetRequests();
  ZUN::ScreenInterface::Refresh();  // the game state after the switch
  PassTo(1350);
  click(dlg);
  PassTo(5000);
  EXPECT_FALSE(SwitchRequested());
  EXPECT_EQ(g_Closed, 1);

  // Mode 2: a second click during the slide does not start it again.
  g_Closed = 0;
  dlg = Show(&founding, 2);
  const u32 start = g_Now;
  click(dlg);
  const s32 wake = dlg->GetWakeTime<DOKA::HideThread>();
  Pass(150);
  click(dlg);
  EXPECT_EQ(dlg->GetWakeTime<DOKA::HideThread>(), wake + 100);
  EXPECT_EQ(dlg->GetScrollOffset(), 5);
  PassTo(start + 5000);
  EXPECT_EQ(g_Closed, 1);
}

TEST_F(BriefingTest, AMissionWithoutVoiceAndADialogDeletedWhileItsStepsAreDue) {
  ZUN::Mission silent = founding;
  silent.voice = KOB::Atom("");
  Show(&silent, 0);
  PassTo(2000);
  EXPECT_TRUE(voices->plays.empty());
  EXPECT_LT(ZUN::MissionIntro::GetVoiceChannel(), 0);
  // Deleted with its voice and loading steps due: they leave the real-time manager with it.
  CMissionBriefingDlg* dlg = Show(&founding, 0);
  dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s16(dlg->Bounds().left + 5), s16(dlg->Bounds().top + 5)});
  EXPECT_TRUE(Show(&founding, 0)->IsDue<DOKA::StartSoundThread>());
  ZUN::ScreenInterface::ClearText();
  EXPECT_EQ(static_cast<TAZ::CSlotTM*>(TAZ::GetThreadManager(TAZ::kRealTime))->GetScheduledCount(), 0u);
  PassTo(5000);
  EXPECT_TRUE(voices->plays.empty());
  EXPECT_FALSE(SwitchRequested());
}

// The campaign's mission list is read anew (a load, a change of world) while a briefing stands:
// the record it was given is gone, and its voice and switch still name its own mission.
TEST_F(BriefingTest, TheMissionRecordGoneWhileTheBriefingStands) {
  auto record = std::make_unique<ZUN::Mission>(founding);
  CMissionBriefingDlg* dlg = Show(record.get(), 0);
  ASSERT_NE(dlg, nullptr);
  *record = ZUN::Mission{};
  record->id = KOB::Atom("Elsewhere");
  record.reset();
  PassTo(1200);
  EXPECT_EQ(voices->plays, std::vector<std::string>{"intro1.ogg"});
  dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s16(dlg->Bounds().left + 5), s16(dlg->Bounds().top + 5)});
  PassTo(3000);
  ASSERT_TRUE(SwitchRequested());
  EXPECT_STREQ(ZUN::GameRun::GetRequests().mission.GetText(), "Founding");
}

TEST(BriefingLayout, ALayoutThatDoesNotLoadGivesNoBriefingAndTheDialogStaysUnshownUnderItsParent) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  DokaTest::MemDesktop md(200, 100);
  EXPECT_EQ(CMissionBriefingDlg::Open(md.desktop, 0), nullptr);
  DOKA::CWindow* left = md.desktop->GetFirstChild();
  ASSERT_NE(left, nullptr);
  EXPECT_NE(DOKA::QueryClass<CMissionBriefingDlg>(left), nullptr);
  EXPECT_EQ(left->GetFirstChild(), nullptr);
  KOB::FS::ClearRoot();
}

// The band at a small size over a plain backdrop, as the memory terminal draws it: the text of
// two lines, the rule and the hint.
TEST(BriefingLayout, TheBriefingMatchesItsGolden) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  mem->Put("data/doka/MissionBriefing.ini", BriefingLayout({{"W", "300"}, {"H", "100"}}));
  ZUNTest::PutSampleFonts(*mem);
  ZUNTest::GlyphCacheScope glyphs;
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  DOKA::CDefRL resources;
  DOKA::SetResourceLoader(&resources);
  {
    DokaTest::MemDesktop md(320, 120, DOKA::A8R8G8B8);
    const Rect backdrop{0, 0, 319, 119};
    new DokaTest::Probe(md.desktop, backdrop, 0x00405878);
    CMissionBriefingDlg* dlg = CMissionBriefingDlg::Open(md.desktop, 0);
    ASSERT_NE(dlg, nullptr);
    ZUN::Mission mission;
    mission.id = KOB::Atom("Founding");
    mission.briefingDescr = "A ford crosses the river here.\nSettle beside it.";
    dlg->SetRect(Rect{10, 10, 309, 109}, true, true);
    dlg->SetMission(&mission);
    EXPECT_EQ(dlg->Bounds().bottom, 109);
    md.desktop->AddDirtyRect(md.desktop->Bounds(), nullptr, false);
    md.Pass();
    const DOKA::CBitmap* screen = md.os->GetScreen();
    KOBTest::Picture p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {DOKA::u8(v), DOKA::u8(v >> 8), DOKA::u8(v >> 16), 255});
      }
    EXPECT_TRUE(KOBTest::MatchesGolden("mission-briefing-320x120.png", p, 8, 0.01));
  }
  DOKA::SetResourceLoader(nullptr);
  KOB::FS::ClearRoot();
}

}  // namespace
