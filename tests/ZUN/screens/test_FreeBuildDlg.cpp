// The free build screen over the sample layout: the list file read wherever its "mission"
// elements stand, the entry remembered in the options file, the arrows and keys stepping through
// the list within its ends, Start asking for the entry's world, and the decoration on narrow
// displays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "KOB/crTerminal.h"
#include "ZUN/screens/FreeBuildDlg.h"
#include "ZUN/screens/OptionsFile.h"
#include "ChallengeScreens.h"

namespace {

using DOKA::CFreeBuildDlg;

// Entry i gets the folder Missions/Wi, the name "Map i" and the text "About i", the last two
// wrapped as [[][...][]] so that a test can see the dialog show only the middle part. Zero entries
// still give a well-formed document, with an empty group.
std::string List(int entries) {
  std::string doc = "<freebuild><group>";
  for (int i = 0; i < entries; ++i)
    doc += "<mission folder=\"Missions/W" + std::to_string(i) + "\" name=\"[[][Map " +
           std::to_string(i) + "][]]\">[[][About " + std::to_string(i) + "][]]</mission>";
  return doc + "</group></freebuild>";
}

class FreeBuild : public ZUNTest::ChallengeScreens {
 protected:
  void SetUp() override {
    ChallengeScreens::SetUp();
    // The current entry is static and outlives a dialog, so without this reset a test would start
    // on the entry an earlier one left.
    CFreeBuildDlg::ResetCurrentMission();
    DOKA::CMainMenuDlg::Open();
    menu = DOKA::CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
  }
  void TearDown() override {
    CFreeBuildDlg::ResetCurrentMission();
    ChallengeScreens::TearDown();
  }
  // Reads the options file anew on each call, so it sees what a closed dialog wrote. The -100 for
  // an absent file stays apart from -1, the index written for an empty list.
  KOB::s32 Remembered() {
    KOB::RCPtr<KOB::IIni> options = ZUN::OptionsFile::Read();
    return options ? options->GetInt("FreeBuild", "CurrentMission") : -100;
  }
  static KOB::Terminal::KeyEvent Key(KOB::s32 vk) { return {2, vk, 0}; }

  DOKA::CMainMenuDlg* menu = nullptr;
};

TEST_F(FreeBuild, TheListReadsMissionElementsAnywhere) {
  // The last mission element is cut off before its closing bracket, so parsing fails there. The
  // two complete missions stand at different depths, and the "other" element has a folder but the
  // wrong tag, which leaves exactly two entries.
  mem->Put("data/freebuild.xml",
           "<list><mission folder=\"Missions/A\" name=\"[[1][First][]]\">Text A</mission>"
           "<deep><deeper><mission folder=\"Missions/B\">Text B</mission></deeper></deep>"
           "<other folder=\"Missions/C\"/><mission folder=\"Missions/D\" name=\"D\"");
  ZUN::CFreeBuildReader reader;
  reader.Load("data/freebuild.xml");
  ASSERT_EQ(reader.GetMissions().size(), 2u) << "the entries before the error stay";
  EXPECT_EQ(reader.GetMissions()[0].name, "[[1][First][]]");
  EXPECT_EQ(reader.GetMissions()[0].text, "Text A");
  EXPECT_EQ(reader.GetMissions()[1].folder, "Missions/B");
  EXPECT_EQ(reader.GetMissions()[1].name, "") << "no name attribute: an empty name";
  ZUN::CFreeBuildReader missing;
  missing.Load("data/nothing.xml");
  EXPECT_TRUE(missing.GetMissions().empty());
}

TEST_F(FreeBuild, TheRememberedEntryIsClampedAndWrittenBack) {
  struct Case {
    const char* what;
    const char* options;  // null: no options file
    int entries;
    KOB::s32 shown;       // the entry the dialog opens on, -1 for none
    KOB::s32 written;     // CurrentMission after closing, -100 for no file
  } const cases[] = {
      {"seven of three: the last", "[FreeBuild]\r\nCurrentMission=7\r\n", 3, 2, 2},
      {"a negative index: the first", "[FreeBuild]\r\nCurrentMission=-4\r\n", 3, 0, 0},
      {"no key: the first", "[Misc]\r\nShowTips=0\r\n", 3, 0, 0},
      {"no options file: the first, nothing written", nullptr, 3, 0, -100},
      {"an empty list", "[FreeBuild]\r\nCurrentMission=1\r\n", 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the entry of the previous case; otherwise the dialog would keep it and not look at
    // this case's options.
    CFreeBuildDlg::ResetCurrentMission();
    // A case with null options must not find the file the previous case left behind.
    mem->files.erase("AppData/options.ini");
    if (c.options) mem->Put("AppData/options.ini", c.options);
    mem->Put("data/freebuild.xml", List(c.entries));
    CFreeBuildDlg* d = CFreeBuildDlg::Open(menu);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CFreeBuildDlg::GetCurrentMission(), c.shown);
    // The list holds "[[][Map 2][]]" for entry 2 and the control must show "Map 2"; an empty list
    // leaves both texts empty.
    EXPECT_EQ(Text(d, CFreeBuildDlg::kName), c.shown >= 0 ? "Map " + std::to_string(c.shown) : "");
    EXPECT_EQ(Text(d, CFreeBuildDlg::kText), c.shown >= 0 ? "About " + std::to_string(c.shown) : "");
    EXPECT_EQ(Enabled(d, CFreeBuildDlg::kStart), c.entries > 0);
    // The index is compared only after closing, when it has been written back: 7 of three entries
    // opens on 2 and leaves 2 in the file.
    d->Close(0);
    EXPECT_EQ(Remembered(), c.written);
  }
  // The file is read once a run: a second dialog starts on the entry the first one showed.
  CFreeBuildDlg::ResetCurrentMission();
  mem->Put("AppData/options.ini", "[FreeBuild]\r\nCurrentMission=1\r\n");
  mem->Put("data/freebuild.xml", List(3));
  CFreeBuildDlg* first = CFreeBuildDlg::Open(menu);
  ASSERT_NE(first, nullptr);
  // Entry 2 differs from the 1 the file held at opening and from the 0 put there next, so the
  // final check can tell memory from file.
  first->SelectMission(2);
  mem->Put("AppData/options.ini", "[FreeBuild]\r\nCurrentMission=0\r\n");
  first->Close(0);
  // Put again because closing writes the entry back over the 0. With 0 in the file, the 2 expected
  // from the second dialog can only come from what the run remembers.
  mem->Put("AppData/options.ini", "[FreeBuild]\r\nCurrentMission=0\r\n");
  CFreeBuildDlg* second = CFreeBuildDlg::Open(menu);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CFreeBuildDlg::GetCurrentMission(), 2);
}

TEST_F(FreeBuild, ArrowsAndKeysStayWithinTheList) {
  mem->Put("data/freebuild.xml", List(3));
  CFreeBuildDlg* d = CFreeBuildDlg::Open(menu);
  ASSERT_NE(d, nullptr);
  struct Step {
    const char* what;
    bool key;
    KOB::s32 input;  // a button id or a virtual key
    KOB::s32 index;
    // The steps build on each other, so their order matters: the index runs 0, 1, 2, 2, 1. An
    // arrow button is enabled only while there is an entry on its side.
    bool previous, next;
  } const steps[] = {
      {"Left on the first", true, 37, 0, false, true},
      {"next", false, CFreeBuildDlg::kNext, 1, true, true},
      {"Right", true, 39, 2, true, false},
      {"Right on the last", true, 39, 2, true, false},
      {"previous", false, CFreeBuildDlg::kPrevious, 1, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Keys go in through the terminal handler, where 0 means the key was taken even if the index
    // could not move; buttons go in as the command message carrying their id.
    if (s.key)
      EXPECT_EQ(d->OnTerminalKey(Key(s.input)), 0);
    else
      Send(d, DOKA::kMsgCommand, s.input);
    EXPECT_EQ(CFreeBuildDlg::GetCurrentMission(), s.index);
    EXPECT_EQ(Enabled(d, CFreeBuildDlg::kPrevious), s.previous);
    EXPECT_EQ(Enabled(d, CFreeBuildDlg::kNext), s.next);
  }
  EXPECT_EQ(d->OnTerminalKey(Key('A')), 0) << "every key stays with the dialog";
  ASSERT_NE(d->GetPreview(), nullptr);
  // The place control only marks where the preview goes: the preview takes over its rectangle and
  // the control itself is hidden.
  EXPECT_EQ(d->GetPreview()->Bounds(), d->FindChild(CFreeBuildDlg::kPreviewPlace)->Bounds());
  EXPECT_FALSE(Visible(d, CFreeBuildDlg::kPreviewPlace));
}

TEST_F(FreeBuild, StartAsksForTheWorldAndClosesTheMenu) {
  mem->Put("data/freebuild.xml", List(1));
  CFreeBuildDlg* d = CFreeBuildDlg::Open(menu);
  ASSERT_NE(d, nullptr);
  // With a single entry, index 0 is both the first and the last, so neither arrow has anywhere to
  // go.
  EXPECT_FALSE(Enabled(d, CFreeBuildDlg::kPrevious));
  EXPECT_FALSE(Enabled(d, CFreeBuildDlg::kNext));
  Send(d, DOKA::kMsgCommand, CFreeBuildDlg::kStart);
  EXPECT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
  // The entry's folder is Missions/W0; the request carries it with a slash added at the end.
  EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, "Missions/W0/");
  EXPECT_FALSE(DOKA::CMainMenuDlg::IsOpen());

  // Escape closes only the dialog; Return on an empty list starts nothing.
  ZUN::GameRun::ResetRequests();
  // Start closed the menu, so the fixture's pointer no longer names an open one. The new menu is
  // fetched through Get for the next dialog.
  DOKA::CMainMenuDlg::Open();
  mem->Put("data/freebuild.xml", List(0));
  d = CFreeBuildDlg::Open(DOKA::CMainMenuDlg::Get());
  ASSERT_NE(d, nullptr);
  // Return is taken although there is no entry to start, and it leaves no request.
  EXPECT_EQ(d->OnTerminalKey(Key(13)), 0);
  EXPECT_FALSE(ZUN::GameRun::GetRequests().changeWorld);
  EXPECT_EQ(d->OnTerminalKey(Key(27)), 0);
  EXPECT_EQ(Count<CFreeBuildDlg>(), 0);
  EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen());
}

TEST_F(FreeBuild, TheDecorationHidesOnNarrowDisplays) {
  mem->Put("data/freebuild.xml", List(2));
  // The two widths sit on either side of the limit: 800 still hides the decoration, 801 is the
  // first to show it.
  for (const auto& [width, shown] : {std::pair{800, false}, std::pair{801, true}}) {
    SCOPED_TRACE(width);
    // Set before the dialog opens, and a fresh dialog is opened for each width, so each is laid
    // out for its own display size.
    KOB::Terminal::SetSize(width, 600, false);
    CFreeBuildDlg* d = CFreeBuildDlg::Open(menu);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Visible(d, CFreeBuildDlg::kDecoration), shown);
    d->Close(0);
  }
  // The terminal size is shared by the whole program, so it must not stay at the narrow value for
  // later tests.
  KOB::Terminal::SetSize(1024, 768, false);
}

}  // namespace
