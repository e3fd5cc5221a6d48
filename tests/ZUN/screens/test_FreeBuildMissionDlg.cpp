// The goals window over a desktop in memory with the sample layouts: the challenge's lines by the
// number and points of its chosen bonuses and restrictions, the window giving back the room its
// description does not need, the progress script's text, and free building's title and message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "KOB/fs.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geGameSession.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/FreeBuildMissionDlg.h"
#include "ZUN/shell/GameState.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::CFreeBuildMissionDlg;
using Dlg = CFreeBuildMissionDlg;
using ZUN::ChallengeMode;

// Binary mode keeps fonts and line ends byte for byte. A file that cannot be opened fails the test
// but does not stop it: the caller goes on with an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds everything the window reads in one file system in memory: layouts, fonts, a world with one
// realm, and the property texts. Play makes a challenge current; a test that never calls it gets
// the free building window instead.
struct GoalsWindow : TAZSC::Test::ScriptFixture {
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  void SetUp() override {
    // What the sample's progress script calls: the realm, its environment and the properties.
    registrars = {TAZ::RegisterObjectNatives, TAZ::RegisterSessionNatives, TAZSC::RegisterScriptEnvNatives,
                  ZUN::GameState::RegisterScriptFunctions};
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    // The layouts are the sample's own, so the control ids and the pixel numbers in the tests,
    // such as the height of 410, depend on those files.
    for (const char* layout : {"ChallengeMission.ini", "FreeBuildMission.ini", "mainmenu_zv.ini",
                               "GalleryStyles.ini", "MessageStyles.ini"})
      mem->Put(std::string("data/doka/") + layout,
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + layout));
    // One test font stands in under all three names the layouts ask for. Tests that care how the
    // real wording fits replace these entries before they create a window.
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, font);
    mem->CreateFolder("Missions");
    mem->CreateFolder("Missions/Hills");
    mem->CreateFolder("Missions/Hills/North");
    // The folder Hills and the realm name North must match the atoms Play puts in the challenge;
    // the desc text is what the title line shows.
    mem->Put("Missions/Hills/realms.xml",
             "<realms><realm name=\"North\" dir=\"North\" desc=\"[[1][The northern hills][]]\"/>"
             "<default realm=\"North\"/></realms>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    // The number is the property's points. The set covers a plus (5), zero and a minus (-5), and
    // R2 is a restriction with positive points, so the sign shown has to follow the number and not
    // the kind of property.
    ChallengeMode::SetPropertyDescription(KOB::Atom("G1"), "", 20, "[[2][Grow to 500 citizens][]]");
    ChallengeMode::SetPropertyDescription(KOB::Atom("B1"), "", 5, "[[3][More gold][]]");
    ChallengeMode::SetPropertyDescription(KOB::Atom("B0"), "", 0, "[[4][Nothing at all][]]");
    ChallengeMode::SetPropertyDescription(KOB::Atom("R1"), "", -5, "[[5][No walls][]]");
    ChallengeMode::SetPropertyDescription(KOB::Atom("R2"), "", 7, "[[6][Poor soil][]]");
  }
  void TearDown() override {
    // The current challenge, the shared game data, the resource loader, the root file system and
    // the script cache are all global. Each is put back here, or the next test would open the
    // wrong layout or run an old script.
    ZUN::GameState::SetCurrentChallenge(nullptr);
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  // Makes a challenge in the realm North of the world Hills current, with goal G1. The names
  // passed should be among the properties described in SetUp. It must run before the window is
  // created, since the window shows the challenge current at that time.
  void Play(std::vector<const char*> bonuses, std::vector<const char*> restrictions,
            const char* description = "[[7][Hold the hills.][]]") {
    KOB::RCPtr<ChallengeMode::ChallengeZV> c(new ChallengeMode::ChallengeZV);
    c->world = KOB::Atom("Hills");
    c->realm = KOB::Atom("North");
    c->goal = KOB::Atom("G1");
    c->description = description;
    for (const char* b : bonuses) c->chosenBonuses.push_back(KOB::Atom(b));
    for (const char* r : restrictions) c->chosenRestrictions.push_back(KOB::Atom(r));
    ZUN::GameState::SetCurrentChallenge(c);
  }
  static std::string Text(Dlg* dlg, int id) {
    DOKA::CUITextEx* control = dlg->GetControl<DOKA::CUITextEx>(id);
    if (!control) return "<none>";
    std::string out;
    for (const char16_t* c = control->GetTextW(); c && *c; ++c) out += char(*c);
    return out;
  }
};

// Expected in the first bonus line when none is chosen, with the second line empty; the next text
// does the same for restrictions.
const char kNoBonus[] =
    "You have selected no bonuses. This will make the game harder to play, but will result in a "
    "higher challenge score.";
const char kNoRestriction[] =
    "You have selected no restrictions. This will make the game easier to play, but will result "
    "in a lower challenge score.";

TEST_F(GoalsWindow, ChallengeLinesFollowTheChosenPropertiesAndTheirPoints) {
  const struct {
    std::vector<const char*> bonuses, restrictions;
    // The expected lines, in the order the properties were chosen. The points become a suffix with
    // an explicit sign except for zero: 5 gives (+5), -5 gives (-5) and 0 gives (0).
    std::string b1, b2, r1, r2;
  } cases[] = {
      {{}, {"R1", "R2"}, kNoBonus, "", "No walls <color 222 164 28> (-5)",
       "Poor soil <color 222 164 28> (+7)"},
      {{"B1"}, {}, "More gold <color 222 164 28> (+5)", "", kNoRestriction, ""},
      {{"B0", "B1"}, {"R2"}, "Nothing at all <color 222 164 28> (0)",
       "More gold <color 222 164 28> (+5)", "Poor soil <color 222 164 28> (+7)", ""},
      // More than two: no line at all.
      {{"B0", "B1", "B0"}, {"R1", "R2", "R1"}, "", "", "", ""},
  };
  DokaTest::MemDesktop screen{1024, 768};
  for (const auto& c : cases) {
    Play(c.bonuses, c.restrictions);
    // A new window is created for each case, because the challenge has just changed and the lines
    // are filled from it.
    Dlg* dlg = Dlg::Create(screen.desktop);
    ASSERT_EQ(dlg->GetLoadResult(), nullptr);
    ASSERT_EQ(dlg->Show(), nullptr);
    SCOPED_TRACE(c.b1);
    // The title is the realm's desc from realms.xml, without its brackets, and not the realm's
    // name North.
    EXPECT_EQ(Text(dlg, Dlg::kTitle), "<center><color 222 164 28>The northern hills");
    EXPECT_EQ(Text(dlg, Dlg::kDescription), "Hold the hills.");
    // The 20 is the points of the goal property G1.
    EXPECT_EQ(Text(dlg, Dlg::kGoal), "<center><color 222 164 28>Mission goal (+20)");
    EXPECT_EQ(Text(dlg, Dlg::kBonus1), c.b1);
    EXPECT_EQ(Text(dlg, Dlg::kBonus2), c.b2);
    EXPECT_EQ(Text(dlg, Dlg::kRestriction1), c.r1);
    EXPECT_EQ(Text(dlg, Dlg::kRestriction2), c.r2);
    delete dlg;
  }
}

// The short text checks the shrinking and the very long one the upper limit. The goal line's
// bottom is at 154 + 20 - 1 = 173 in the layout, so it must still lie 409 - 173 = 236 rows above
// the window's bottom after shrinking.
TEST_F(GoalsWindow, TheWindowGivesBackTheRoomItsDescriptionDoesNotNeedButNeverGrows) {
  DokaTest::MemDesktop screen{1024, 768};
  // The challenge layout's height (410 pixels) before any filling.
  const int layoutHeight = 409;

  Play({}, {}, "[[8][Short.][]]");
  Dlg* dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->Show(), nullptr);
  DOKA::CUITextEx* description = dlg->GetControl<DOKA::CUITextEx>(Dlg::kDescription);
  ASSERT_NE(description, nullptr);
  const int textHeight = description->GetTextHeight();
  // A height of zero would mean that no text was laid out, and the comparison below would then
  // prove nothing.
  ASSERT_GT(textHeight, 0);
  // The description keeps its top; the window lost exactly the room below its text.
  const int descriptionHeight = description->Bounds().bottom - description->Bounds().top + 1;
  EXPECT_EQ(descriptionHeight, textHeight);
  EXPECT_LT(dlg->Bounds().bottom - dlg->Bounds().top, layoutHeight);
  // The goal line kept its distance to the bottom edge.
  EXPECT_EQ(dlg->Bounds().bottom - dlg->GetControl<DOKA::CUITextEx>(Dlg::kGoal)->Bounds().bottom,
            410 - 1 - (154 + 20 - 1));
  delete dlg;

  std::string longText;
  // 200 sentences of 35 characters make 7000, far more than the description has room for, so the
  // window must stay at its layout height and not grow to fit.
  for (int i = 0; i < 200; ++i) longText += "Hold the hills against every raid. ";
  longText = "[[9][" + longText + "][]]";
  Play({}, {}, longText.c_str());
  dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->Show(), nullptr);
  EXPECT_EQ(dlg->Bounds().bottom - dlg->Bounds().top, layoutHeight);
  delete dlg;
}

TEST_F(GoalsWindow, TheProgressLineIsWhatTheScriptGives) {
  DokaTest::MemDesktop screen{1024, 768};
  Play({}, {});
  Dlg* dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->Show(), nullptr);
  // Without the script the line stays empty.
  EXPECT_EQ(Text(dlg, Dlg::kProgress), "");
  delete dlg;
  // The first window already asked for the script while it did not exist. Clearing the cache makes
  // the second window look at the file system again and find the file put there now.
  TAZSC::ScriptCache::Clear();
  // The function's name and its string result are what the window relies on; the returned text
  // goes into the line unchanged.
  mem->Put(Dlg::kProgressScript, "string ReadGoalProgress() { return \"120 of 500 citizens\"; }");
  dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->Show(), nullptr);
  EXPECT_EQ(Text(dlg, Dlg::kProgress), "120 of 500 citizens");
  delete dlg;
}

// With the sample's progress script and page fonts, every line shows its whole wording: the
// progress line as plain words, the no-bonus and no-restriction texts within their controls, and
// light text on the dark panel.
TEST_F(GoalsWindow, TheSampleLinesAreReadableAndWhole) {
  namespace fsys = std::filesystem;
  // The process id in the folder name keeps test processes running at the same time from writing
  // into each other's fonts.
  const fsys::path fonts = fsys::temp_directory_path() / ("zun-goals-fonts-" + std::to_string(::getpid()));
  fsys::create_directories(fonts);
  const std::string command = std::string(ZUN_SAMPLE_DATA) + "/../tools/apftool/make_sample_fonts.sh " +
                              ZUN_APFTOOL + " " + fonts.string() + " >/dev/null 2>&1";
  // Asserted, because the measurements below mean nothing if the fonts could not be made.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
    mem->Put(std::string("ui/doka/Fonts/") + name + ".apf",
             ReadFile((fonts / "ui" / "doka" / "Fonts" / (std::string(name) + ".apf")).string()));
  // The font bytes are already in the memory file system, so the folder on disk is no longer
  // needed.
  fsys::remove_all(fonts);
  mem->Put(Dlg::kProgressScript,
           ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/Scripts/Functions/Challenge/ReadGoalProgress.vqs"));
  // With nothing chosen, both long replacement texts appear, which are the hardest lines to fit.
  Play({}, {});
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->GetLoadResult(), nullptr);
  ASSERT_EQ(dlg->Show(), nullptr);
  EXPECT_EQ(Text(dlg, Dlg::kProgress), "Hold the town for ten minutes of game time");
  // The texts as laid out, their line breaks read as blanks.
  const auto words = [dlg](int id) {
    std::string t = Text(dlg, id);
    // Layout puts a carriage return where a line wraps; turned back into a blank, the text can be
    // compared with the unbroken wording.
    std::replace(t.begin(), t.end(), '\r', ' ');
    return t;
  };
  EXPECT_EQ(words(Dlg::kBonus1), kNoBonus);
  EXPECT_EQ(words(Dlg::kRestriction1), kNoRestriction);
  for (int id : {Dlg::kTitle, Dlg::kGoal, Dlg::kProgress, Dlg::kBonus1, Dlg::kRestriction1}) {
    DOKA::CUITextEx* text = dlg->GetControl<DOKA::CUITextEx>(id);
    ASSERT_NE(text, nullptr) << id;
    // Text taller than its control would lose its last rows, so the laid-out height may at most
    // equal the control's inclusive height.
    EXPECT_LE(text->GetTextHeight(), text->Bounds().bottom - text->Bounds().top + 1) << id;
    // Inside the window.
    EXPECT_LE(text->Bounds().bottom, dlg->Bounds().bottom) << id;
    EXPECT_LE(text->Bounds().right, dlg->Bounds().right) << id;
  }
  // The body's white ink stands on a dark ground: the panel's fill is far darker than white.
  dlg->SetRect(DOKA::Rect{0, 0, DOKA::s16(dlg->Bounds().right - dlg->Bounds().left),
                          DOKA::s16(dlg->Bounds().bottom - dlg->Bounds().top)},
               true, true);
  // The window now stands at 0,0, so the bounds of its controls serve directly as screen pixels.
  // Marking the whole desktop dirty makes the following pass draw it; without that the bitmap
  // might not hold the window.
  screen.desktop->AddDirtyRect(screen.desktop->Bounds(), nullptr, false);
  screen.Pass();
  DOKA::CBitmap* shown = screen.os->GetScreen();
  ASSERT_NE(shown, nullptr);
  DOKA::CUITextEx* description = dlg->GetControl<DOKA::CUITextEx>(Dlg::kDescription);
  // Takes a pixel two in from the description's lower right corner, where the short left-over text
  // leaves plain ground.
  const KOB::u32 ground = shown->GetPixel(description->Bounds().right - 2, description->Bounds().bottom - 2);
  // Red, green and blue weigh 3, 6 and 1, ten in all, so the limit 10 * 128 stands for a middle
  // grey. White gives 2550 and fails; a grey of 0x40 in each channel gives 640 and passes.
  const int luma = int((ground >> 16) & 0xFF) * 3 + int((ground >> 8) & 0xFF) * 6 + int(ground & 0xFF);
  EXPECT_LT(luma, 10 * 128) << std::hex << ground;
  delete dlg;

  // In a game the progress line is the goal's text over what the goal wrote last: each sample
  // goal with the longest of those lines fits the line's two rows.
  const std::string xml = ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/challenges.xml");
  // Captures the wording inside the goal's descr attribute: from "[[2][Grow to 500 citizens][]]"
  // it takes "Grow to 500 citizens".
  const std::regex goal(R"(<goal [^>]*descr="\[\[\d+\]\[([^\]]*)\])");
  int goals = 0;
  for (auto m = std::sregex_iterator(xml.begin(), xml.end(), goal); m != std::sregex_iterator(); ++m) {
    ++goals;
    for (const char* last : {"Held 10 of 10 minutes of game time", "Goal met: the town was held",
                             "Goal lost: a capitol was built", "Goal lost: 99999 denarii spent, more than 1000"}) {
      // The doubled backslash puts a backslash and an n into the script's source, where the string
      // literal turns them into a line break.
      const std::string line = (*m)[1].str() + "\\n" + last;
      SCOPED_TRACE(line);
      // The script's path stays the same while its text changes with each line, so a cached copy
      // would return the previous line.
      TAZSC::ScriptCache::Clear();
      mem->Put(Dlg::kProgressScript, "string ReadGoalProgress() { return \"" + line + "\"; }");
      dlg = Dlg::Create(screen.desktop);
      ASSERT_EQ(dlg->Show(), nullptr);
      DOKA::CUITextEx* progress = dlg->GetControl<DOKA::CUITextEx>(Dlg::kProgress);
      ASSERT_NE(progress, nullptr);
      std::string shown = Text(dlg, Dlg::kProgress);
      // Both the break between the two parts and the breaks from wrapping become blanks, so the
      // whole can be compared with the parts joined by one blank.
      std::replace(shown.begin(), shown.end(), '\r', ' ');
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      EXPECT_EQ(shown, (*m)[1].str() + " " + last);
      EXPECT_LE(progress->GetTextHeight(), progress->Bounds().bottom - progress->Bounds().top + 1);
      delete dlg;
    }
  }
  // Guards the loop itself: if the pattern matched nothing, the checks inside would never run and
  // the test would still pass.
  EXPECT_EQ(goals, 3);
}

TEST_F(GoalsWindow, FreeBuildingShowsTheMapsTitleAndMessageEmptyUntilSet) {
  DokaTest::MemDesktop screen{1024, 768};
  // No challenge is current here, since Play was not called, so Create picks the free building
  // layout.
  Dlg* dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->GetLoadResult(), nullptr);
  ASSERT_EQ(dlg->Show(), nullptr);
  EXPECT_EQ(Text(dlg, Dlg::kTitle), "");
  EXPECT_EQ(Text(dlg, Dlg::kDescription), "");
  // The challenge's controls are not in this layout.
  EXPECT_EQ(Text(dlg, Dlg::kGoal), "<none>");
  delete dlg;
  // The texts are set between the two windows, and a second window is created to show them; as
  // with the challenge's texts, only the part inside the brackets appears.
  ZUN::GameState::Data().freeBuildTitle = "[[10][The valley][]]";
  ZUN::GameState::Data().freeBuildMessage = "[[11][Build as you please.][]]";
  dlg = Dlg::Create(screen.desktop);
  ASSERT_EQ(dlg->Show(), nullptr);
  EXPECT_EQ(Text(dlg, Dlg::kTitle), "The valley");
  EXPECT_EQ(Text(dlg, Dlg::kDescription), "Build as you please.");
  delete dlg;
}

}  // namespace
