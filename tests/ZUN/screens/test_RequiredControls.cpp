// The table of the controls the screens' code expects of their layouts: the sample layouts have
// every one, a layout is found by its file name whatever its folder and letter case, and the
// line that names what a layout lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiResLoader.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/screens/RequiredControls.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"
#include "ChallengeScreens.h"
#include "support/MemFS.h"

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
      {"EndMissionLose2", "NoButton", "YesButton"}, {"EndCampaign", "OkButton", "OkButton"},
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

// The dialog keys of every layout in the sample's layout folder: the section that the dialog's
// Esc and Enter keys name (null: none), whether a right click presses Esc, and why a layout with
// a close, back or cancel button names no Esc.
struct DialogKeys {
  const char* layout;
  const char* esc;
  const char* enter;
  bool rightClick;  // the dialog's class leaves the right click to the base
  const char* noEsc;
};
const DialogKeys kDialogKeys[] = {
    {"AlbumChoose", "CancelButton", "OkButton", true, nullptr},
    {"Campaign", "Close", nullptr, true, nullptr},
    {"ChallengeDetails", "Close", "Start", true, nullptr},
    // The map's pointer handler takes the place of the base's.
    {"ChallengeMapNew", "Close", nullptr, false, nullptr},
    {"ChallengeMapScoreNew", "Close", "Close", true, nullptr},
    {"ChallengeMission", "Close", nullptr, true, nullptr},
    {"ChangePlayer", "CloseButton", "OkButton", true, nullptr},
    {"ConfirmDelete", "NoButton", "YesButton", true, nullptr},
    {"ConfirmMissionChange", "NoButton", "YesButton", true, nullptr},
    {"ConfirmReplaceWins", "NoButton", "YesButton", true, nullptr},
    {"Console", nullptr, nullptr, true, nullptr},
    {"ConsoleLog", nullptr, nullptr, true, nullptr},
    {"ControlGallery", "CancelButton", "OkButton", true, nullptr},
    {"Credits", nullptr, nullptr, true, nullptr},
    {"Economy", "Close", nullptr, true, nullptr},
    {"EconomyMin", "Close", nullptr, true, nullptr},
    {"EditorInterface", nullptr, nullptr, true, nullptr},
    {"EndCampaign", "OkButton", "OkButton", true, nullptr},
    {"EndMissionLose", "NoButton", "YesButton", true, nullptr},
    {"EndMissionLose2", "NoButton", "YesButton", true, nullptr},
    {"EndMissionWin", "OkButton", "OkButton", true, nullptr},
    {"EndMissionWin2", "NoButton", "YesButton", true, nullptr},
    {"ErrorMessage", "OkButton", "OkButton", true, nullptr},
    {"FreeBuildMission", "Close", nullptr, true, nullptr},
    {"Gallery", "CloseButton", nullptr, true, nullptr},
    {"GalleryStyles", nullptr, nullptr, true, nullptr},
    {"GameNotifications", nullptr, nullptr, true, nullptr},
    {"GameOver", nullptr, nullptr, true, nullptr},
    {"GameSaved", "OkButton", nullptr, true, nullptr},
    {"HighscoreRollover", nullptr, nullptr, true, nullptr},
    {"InGameInterface", nullptr, nullptr, true, nullptr},
    {"InfoPanel", nullptr, nullptr, true, nullptr},
    {"Loading", nullptr, nullptr, true, nullptr},
    {"MessageOk", "OkButton", "OkButton", true, nullptr},
    {"MessageStyles", nullptr, nullptr, true, nullptr},
    {"MissionBriefing", nullptr, nullptr, true, nullptr},
    {"MissionDescr", "CloseButton", nullptr, true, nullptr},
    {"NotificationMessage", "Close", nullptr, true, nullptr},
    {"OkMsgBox", "OkButton", "OkButton", true, nullptr},
    {"Options", "CancelButton", "OkButton", true, nullptr},
    {"QuitConfirm", nullptr, nullptr, true,
     "its keys are its own (Return quits, Escape cancels) and it takes every click on the "
     "screen, where a click away from its buttons does nothing"},
    // Return leaves a new video mode to its countdown: only Keep keeps it.
    {"ResolutionConfirm", "RevertButton", nullptr, true, nullptr},
    {"RollOverTextDlg", nullptr, nullptr, true, nullptr},
    {"SavegameDeleteConfirm", "CancelButton", nullptr, true, nullptr},
    {"ScreenInterface", nullptr, nullptr, true, nullptr},
    {"Settlement", "Close", nullptr, true, nullptr},
    {"SetupKeys", "CancelButton", nullptr, true, nullptr},
    {"TestDlg", "CancelButton", "OkButton", true, nullptr},
    {"TradeRoutes", "Close", nullptr, true, nullptr},
    {"Update", "CloseButton", nullptr, true, nullptr},
    {"dbgChoose", nullptr, nullptr, true, nullptr},
    {"dbgText", nullptr, nullptr, true, nullptr},
    {"dbgTextInput", "CancelButton", nullptr, true, nullptr},
    {"dbglistbox", nullptr, nullptr, true, nullptr},
    {"freebuild", "Back", nullptr, true, nullptr},
    {"help", "CloseButton", nullptr, true, nullptr},
    {"ingamemainmenu", "Resume", nullptr, true, nullptr},
    {"ingamemainmenu_freebuild", "Resume", nullptr, true, nullptr},
    {"loadgame", "CloseButton", nullptr, true, nullptr},
    {"mainmenu_zv", nullptr, nullptr, true,
     "the menu hands its keys to the dialogs over it; Back turns its own page"},
    {"minimap", nullptr, nullptr, true, nullptr},
    {"romeapproval", "Close", nullptr, true, nullptr},
    {"screenshotnotify", nullptr, nullptr, true, nullptr},
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A layout document with its object sections' keys, templates followed one level as the loader
// does (a template in another file is looked up in that file of the same folder).
struct LayoutDoc {
  std::filesystem::path folder;
  std::string name;
  DOKA::CHashIni doc{100, 1000};
  std::string text;

  LayoutDoc(const std::filesystem::path& dir, const std::string& stem) : folder(dir), name(stem) {
    text = ReadText(dir / (stem + ".ini"));
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
    EXPECT_EQ(doc.Load(block.Get()), nullptr) << stem;
  }
  // The value of key in section, through its template; empty when neither has it.
  std::string Key(const std::string& section, const char* key) {
    DOKA::UIControlLoader loader;
    loader.Init(&doc, nullptr, section.c_str());
    char value[256] = "";
    if (!loader.GetValue(key, value, sizeof value)) return value;
    return "";
  }
  // The object sections the Objects section lists, in file order.
  std::vector<std::string> Objects() const {
    std::vector<std::string> out;
    const std::string header = "[" + Lower(name) + " objects]";
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        inside = Lower(line) == header;
        continue;
      }
      const std::size_t eq = line.find('=');
      if (inside && eq != std::string::npos && eq > 0 && line[0] != ';')
        out.push_back(line.substr(0, eq));
    }
    return out;
  }
};

// The sample's layouts (and the page fonts their texts need) in a memory file system as the
// root, with a resource loader for the templates kept in other layout files.
struct SampleLayouts {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  DOKA::CDefRL resources;
  SampleLayouts() {
    const std::filesystem::path folder = std::string(ZUN_SAMPLE_DATA) + "/Data/doka";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".ini") continue;
      const std::string text = ReadText(entry.path());
      mem->Put("data/doka/" + entry.path().filename().string(), text);
      // The pictures the data build draws for the layouts, as plain grey stand-ins.
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == ';') continue;
        const std::string picture = line.substr(eq + 1, line.find_first_of(",\r", eq + 1) - eq - 1);
        const std::string ext = Lower(picture.substr(picture.size() < 4 ? 0 : picture.size() - 4));
        if (ext == ".bmp") mem->Put(picture, ZUNTest::Bmp(64, 64, 160));
        if (ext == ".tga") mem->Put(picture, ZUNTest::Tga(64, 64, 160));
      }
    }
    const std::string font = ReadText(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  ~SampleLayouts() {
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  SampleLayouts(const SampleLayouts&) = delete;
  SampleLayouts& operator=(const SampleLayouts&) = delete;
};

bool IsButtonType(std::string type) {
  type = Lower(type);
  return type == "button" || type == "imagebutton";
}

// Every layout of the sample's layout folder is in the table, and each names its dialog keys where
// the dialog reads them: the key, read from the dialog's own section (the file's base name), gives
// the id of the button section the table names. A layout with a button that closes, steps back or
// cancels names an Esc, unless the table says why not.
TEST(RequiredControls, EveryLayoutThatNamesAnEscButtonGivesItsId) {
  SampleLayouts sample;
  const std::filesystem::path folder = std::string(ZUN_SAMPLE_DATA) + "/Data/doka";
  std::set<std::string> files, listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".ini") files.insert(entry.path().stem().string());
  for (const DialogKeys& k : kDialogKeys) listed.insert(k.layout);
  EXPECT_EQ(files, listed) << "every layout of the folder has its row";
  int named = 0;
  for (const DialogKeys& k : kDialogKeys) {
    if (!files.count(k.layout)) continue;
    SCOPED_TRACE(k.layout);
    LayoutDoc layout(folder, k.layout);
    DOKA::UIControlLoader loader;
    loader.Init(&layout.doc, (layout.name + " Params").c_str(), layout.name.c_str());
    const struct {
      const char* key;
      const char* target;
    } keys[] = {{"Esc", k.esc}, {"Enter", k.enter}};
    for (const auto& key : keys) {
      s32 id = 0;
      const bool found = loader.ReadIdRef(key.key, id);
      EXPECT_EQ(found, key.target != nullptr) << key.key;
      if (!key.target) continue;
      ++named;
      EXPECT_TRUE(IsButtonType(layout.Key(key.target, "Type"))) << key.target << " is a button";
      DOKA::UIControlLoader button;
      button.Init(&layout.doc, nullptr, key.target);
      s32 expected = -1;
      EXPECT_TRUE(button.ReadInt32("Id", expected)) << key.target;
      EXPECT_EQ(id, expected) << key.key;
    }
    std::vector<std::string> closers;
    for (const std::string& object : layout.Objects()) {
      const std::string lower = Lower(object);
      if (IsButtonType(layout.Key(object, "Type")) &&
          (lower.find("close") != std::string::npos || lower.find("cancel") != std::string::npos ||
           lower == "back" || lower == "resume"))
        closers.push_back(object);
    }
    if (!closers.empty() && !k.esc) {
      EXPECT_NE(k.noEsc, nullptr) << closers.front() << " closes, but Escape does not press it";
    }
    if (k.noEsc) {
      EXPECT_EQ(k.esc, nullptr);
    }
  }
  EXPECT_GE(named, 50);
}

// A game dialog that keeps the button commands it gets.
class KeyProbe : public DOKA::CUIKOBDialog {
 public:
  using CUIKOBDialog::CUIKOBDialog;
  DOKA::MessageResult HandleMessage(DOKA::CMessage* message) override {
    if (message->code != DOKA::kMsgCommand) return CUIKOBDialog::HandleMessage(message);
    pressed.push_back(s32(KOB::u32(message->param1)));
    return 0;
  }
  std::vector<s32> pressed;
};

// Each named Esc and Enter button of every layout, loaded and shown as a game dialog, is there
// and visible, and Escape, Return and (where the dialog's class leaves it to the base) a right
// click press it as a click would.
TEST(RequiredControls, EscapeReturnAndARightClickPressTheButtonsEveryLayoutNames) {
  SampleLayouts sample;
  {
    ZUNTest::NullInterface ui(1024, 768);
    for (const DialogKeys& k : kDialogKeys) {
      if (!k.esc && !k.enter) continue;
      SCOPED_TRACE(k.layout);
      auto* dialog = new KeyProbe(ZUN::GetDesktop());
      // The screens that have information buttons load with the game's table of control types.
      const std::string path = "data/doka/" + std::string(k.layout) + ".ini";
      const bool infoButtons =
          Lower(ReadText(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + k.layout + ".ini"))
              .find("type=infobtn") != std::string::npos;
      const DOKA::Result loaded = dialog->Load(path.c_str(), nullptr, nullptr,
                                               infoButtons ? DOKA::GameControlTypes() : nullptr);
      ASSERT_EQ(loaded, nullptr) << loaded;
      const DOKA::Result shown = dialog->Show();
      ASSERT_EQ(shown, nullptr) << shown;
      const DOKA::Rect r = dialog->Bounds();
      const struct {
        const char* section;
        s32 id;
        bool (*press)(KeyProbe*, DOKA::Point);
      } presses[] = {
          {k.esc, dialog->GetEscId(),
           [](KeyProbe* d, DOKA::Point) {
             return d->OnTerminalKey({KOB::Terminal::KEY_DOWN, 27, 27}) == 0;
           }},
          {k.enter, dialog->GetEnterId(),
           [](KeyProbe* d, DOKA::Point) {
             return d->OnTerminalKey({KOB::Terminal::KEY_DOWN, 13, 13}) == 0;
           }},
          {k.rightClick ? k.esc : nullptr, dialog->GetEscId(),
           [](KeyProbe* d, DOKA::Point p) {
             d->OnMouse(DOKA::kMsgRightDown, p);
             return true;
           }},
      };
      for (const auto& press : presses) {
        if (!press.section) continue;
        SCOPED_TRACE(press.section);
        DOKA::CUIButton* button = dialog->GetControl<DOKA::CUIButton>(press.id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->HasStyle(DOKA::kStyleVisible));
        dialog->pressed.clear();
        EXPECT_TRUE(press.press(dialog, DOKA::Point{DOKA::s16((r.left + r.right) / 2),
                                                    DOKA::s16((r.top + r.bottom) / 2)}))
            << "the key is used";
        ZUN::InGameUI::ProcessMessages();
        EXPECT_EQ(dialog->pressed, std::vector<s32>{press.id});
      }
      delete dialog;
    }
  }
}

}  // namespace
