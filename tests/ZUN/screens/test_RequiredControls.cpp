// The table of the controls the screens' code expects of their layouts: the sample layouts have
// every one, a layout is found by its file name whatever its folder and letter case, and the
// line that names what a layout lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "KOB/blkMemBlock.h"
#include "ZUN/screens/RequiredControls.h"

namespace {

namespace RC = ZUN::RequiredControls;
using KOB::s32;

TEST(RequiredControls, TheSampleLayoutsHaveEveryControlTheTableNames) {
  for (const RC::Layout& layout : RC::kLayouts) {
    std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + layout.file);
    ASSERT_TRUE(in) << layout.file;
    std::set<s32> ids;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Id=", 0) == 0) ids.insert(std::atoi(line.c_str() + 3));
    for (std::size_t i = 0; i < layout.count; ++i)
      EXPECT_EQ(ids.count(layout.ids[i]), 1u) << layout.file << " " << layout.ids[i];
  }
}

TEST(RequiredControls, FoundByFileNameAndNamedInOneLine) {
  EXPECT_NE(RC::Find("data/doka/MAINMENU_ZV.ini"), nullptr);
  EXPECT_NE(RC::Find("Mods\\Data\\doka\\quitconfirm.INI"), nullptr);
  EXPECT_NE(RC::Find("QuitConfirm.ini"), nullptr);
  EXPECT_EQ(RC::Find("data/doka/Options.ini"), nullptr);
  EXPECT_EQ(RC::Find("data/doka/QuitConfirm.ini.bak"), nullptr);
  EXPECT_EQ(RC::Find(""), nullptr);
  EXPECT_EQ(RC::Find(nullptr), nullptr);

  EXPECT_EQ(RC::Missing("data/doka/QuitConfirm.ini", [](s32 id) { return id == 4096; }),
            std::vector<s32>{4097});
  EXPECT_TRUE(RC::Missing("data/doka/QuitConfirm.ini", [](s32) { return true; }).empty());
  // A layout of which nothing is expected lacks nothing.
  EXPECT_TRUE(RC::Missing("data/doka/Options.ini", [](s32) { return false; }).empty());
  EXPECT_EQ(RC::Describe("data/doka/QuitConfirm.ini", {4096, 4097}),
            "data/doka/QuitConfirm.ini lacks the controls 4096 4097 that the game expects");
}

// The dialog keys are read from the dialog's own section (its parameters only fill in values), so
// a layout whose Esc or Enter sits among the parameters answers neither key.
TEST(RequiredControls, TheDialogKeysSitInTheDialogsOwnSection) {
  struct Case {
    const char* layout;
    const char* esc;    // the section the key names, null: no key
    const char* enter;
  } cases[] = {
      {"ChallengeDetails", "Close", "Start"},      {"ChallengeMapNew", "Close", nullptr},
      {"ChallengeMapScoreNew", "Close", "Close"},  {"MessageOk", "OkButton", "OkButton"},
      {"OkMsgBox", "OkButton", "OkButton"},        {"EndMissionWin", "OkButton", "OkButton"},
      {"EndMissionWin2", "NoButton", "YesButton"}, {"EndMissionLose", "NoButton", "YesButton"},
      {"EndMissionLose2", "NoButton", "YesButton"}, {"EndCampaign", nullptr, "OkButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + c.layout + ".ini", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DOKA::CHashIni doc(100, 1000);
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
    ASSERT_EQ(doc.Load(block.Get()), nullptr);
    const std::string section = c.layout;
    DOKA::UIControlLoader loader;
    loader.Init(&doc, (section + " Params").c_str(), section.c_str());
    const struct {
      const char* key;
      const char* target;
    } keys[] = {{"Esc", c.esc}, {"Enter", c.enter}};
    for (const auto& k : keys) {
      s32 id = 0;
      const bool found = loader.ReadIdRef(k.key, id);
      EXPECT_EQ(found, k.target != nullptr) << k.key;
      if (!k.target) continue;
      s32 expected = -1;
      DOKA::UIControlLoader target;
      target.Init(&doc, nullptr, k.target);
      EXPECT_TRUE(target.ReadInt32("Id", expected)) << k.target;
      EXPECT_EQ(id, expected) << k.key;
    }
  }
}

// Every sample layout that names an Esc button names it where the dialog reads it: the key,
// read from the dialog's own section (the file's base name), gives the id of a button section.
TEST(RequiredControls, EveryLayoutThatNamesAnEscButtonGivesItsId) {
  std::vector<std::filesystem::path> layouts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZUN_SAMPLE_DATA) + "/Data/doka"))
    if (entry.path().extension() == ".ini") layouts.push_back(entry.path());
  std::sort(layouts.begin(), layouts.end());
  int named = 0;
  for (const std::filesystem::path& path : layouts) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("\nEsc=");
    if (at == std::string::npos) continue;
    ++named;
    const std::size_t end = text.find_first_of("\r\n", at + 5);
    const std::string target = text.substr(at + 5, end - at - 5);
    SCOPED_TRACE(path.filename().string() + ": Esc=" + target);
    DOKA::CHashIni doc(100, 1000);
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
    ASSERT_EQ(doc.Load(block.Get()), nullptr);
    const std::string section = path.stem().string();
    DOKA::UIControlLoader loader;
    loader.Init(&doc, (section + " Params").c_str(), section.c_str());
    s32 id = 0, expected = -1;
    EXPECT_TRUE(loader.ReadIdRef("Esc", id));
    DOKA::UIControlLoader button;
    button.Init(&doc, nullptr, target.c_str());
    EXPECT_TRUE(button.ReadInt32("Id", expected));
    EXPECT_EQ(id, expected);
  }
  EXPECT_GE(named, 20);
}

}  // namespace
