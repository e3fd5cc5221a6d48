// The game with one of its files damaged: each case damages one file of a fresh game folder and
// starts the game, or opens the dialog that reads the file in a started game, and finds the line
// that names the file and what is wrong with it. A damaged settings file of the player is kept
// beside as ".bad" and replaced, and the game runs on (without the player's choice of profile,
// the log names the profile it takes); a screen the player cannot do without ends the run with a
// box that says why; a layout file that lost objects is named in the log with them, and a dialog
// opened later is not shown without its controls.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DOKA/uiGameDialog.h"
#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crMain.h"
#include "ZUN/screens/ChangePlayerDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/InGameUI.h"
#include "../GameFolder.h"
#include "GameStartUp.h"

namespace {

enum class Damage { CutInHalf, Emptied, TableByteFlipped, TagBroken, RandomBytes };

// The last byte of the page table's first entry (after the 12-byte header and the codec's 2
// bytes) gets its high bit, so that the table does not end where it says; the tag's first letter
// is replaced; random bytes (the same each time) take the place of every byte.
std::string Damaged(std::string bytes, Damage damage) {
  std::mt19937 random(7);
  switch (damage) {
    case Damage::CutInHalf:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::Emptied:
      bytes.clear();
      break;
    case Damage::TableByteFlipped:
      bytes[17] = char(bytes[17] ^ 0x80);
      break;
    case Damage::TagBroken:
      bytes[0] = 'X';
      break;
    case Damage::RandomBytes:
      for (char& c : bytes) c = char(random() & 0xFF);
      break;
  }
  return bytes;
}

void WriteAll(const fsys::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The player's files as the game writes them at its first start, by a start of their own.
struct FirstWritten {
  std::string userIni, optionsIni, currentIni;
};
const FirstWritten& FirstStart() {
  static const FirstWritten files = [] {
    ZUNTest::GameFolder folder("damaged-first");
    folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=300");
    return FirstWritten{ZUNTest::ReadAll(folder.game / "Users" / "1" / "user.ini"),
                        ZUNTest::ReadAll(folder.game / "options.ini"),
                        ZUNTest::ReadAll(folder.game / "Users" / "current.ini")};
  }();
  return files;
}

// The dialogs the player opens in a running game; true when one opened.
bool OpenOptions() {
  DOKA::COptionsDlg* dialog = DOKA::KeepIfReady(new DOKA::COptionsDlg(ZUN::GetDesktop()));
  delete dialog;
  return dialog != nullptr;
}
bool OpenLoadList() {
  DOKA::CLoadGameDlg* dialog = DOKA::CLoadGameDlg::Open(ZUN::GetDesktop(), nullptr, KOB::Atom());
  delete dialog;
  return dialog != nullptr;
}
bool OpenPlayerChoice() {
  DOKA::CChangePlayerDlg* dialog = DOKA::CChangePlayerDlg::Open(ZUN::GetDesktop());
  delete dialog;
  return dialog != nullptr;
}

struct Case {
  const char* file;  // below the program folder
  Damage damage;
  // Null: the game is started on the world and must say this; else the dialog opened in a
  // running game, whose log must say it.
  bool (*open)();
  const char* world;
  int status;          // of the start
  const char* said;    // in the log (and so on standard error), or in the box's line
  bool keptAsBad;      // the damaged file is kept as file + ".bad" and a new one written
  const char* chosen;  // null, or a second line of the log: what the game took in its place
};

// The player's choice of the two profiles of the game folder, the second, as the game writes it.
constexpr char kSecondChosen[] = "AppData/Users/2";
// What the game says it takes when it does not know the player's choice.
constexpr char kFirstTaken[] = "the current player is the profile AppData/Users/1 (";

const Case kCases[] = {
    {"Users/1/user.ini", Damage::CutInHalf, nullptr, "Sample", 0,
     "AppData/Users/1/user.ini is not used: its compressed data is damaged or cut short", true,
     nullptr},
    {"Users/1/user.ini", Damage::TableByteFlipped, nullptr, "Sample", 0,
     "AppData/Users/1/user.ini is not used: it is neither text nor readable compressed data", true,
     nullptr},
    {"Users/1/user.ini", Damage::TagBroken, nullptr, "Sample", 0,
     "AppData/Users/1/user.ini is not used: it is neither text nor readable compressed data", true,
     nullptr},
    {"options.ini", Damage::TagBroken, nullptr, "Sample", 0,
     "AppData/options.ini is not used: it is neither text nor readable compressed data", true,
     nullptr},
    {"options.ini", Damage::Emptied, nullptr, "Sample", 0,
     "AppData/options.ini is not used: it is empty", true, nullptr},
    {"Users/current.ini", Damage::Emptied, nullptr, "Sample", 0,
     "AppData/Users/current.ini is not used: it is empty; it is kept as "
     "AppData/Users/current.ini.bad",
     true, kFirstTaken},
    {"Users/current.ini", Damage::CutInHalf, nullptr, "Sample", 0,
     "AppData/Users/current.ini is not used: it names no player; it is kept as "
     "AppData/Users/current.ini.bad",
     true, kFirstTaken},
    {"Users/current.ini", Damage::RandomBytes, nullptr, "Sample", 0,
     "AppData/Users/current.ini is not used: it is neither text nor readable compressed data; it "
     "is kept as "
     "AppData/Users/current.ini.bad",
     true, kFirstTaken},
    {"Data/doka/mainmenu_zv.ini", Damage::CutInHalf, nullptr, "MainMenu", 1,
     "The main menu cannot be shown: data/doka/mainmenu_zv.ini could not be loaded: objects "
     "listed in the file have no section of their own",
     false, nullptr},
    {"Data/doka/mainmenu_zv.ini", Damage::Emptied, nullptr, "MainMenu", 1,
     "The main menu cannot be shown: data/doka/mainmenu_zv.ini could not be loaded: the file has "
     "no section for the dialog",
     false, nullptr},
    {"Data/doka/InGameInterface.ini", Damage::CutInHalf, nullptr, "Sample", 1,
     "The in-game interface cannot be shown: data/doka/InGameInterface.ini could not be loaded: "
     "objects listed in the file have no section of their own",
     false, nullptr},
    {"Data/doka/InGameInterface.ini", Damage::Emptied, nullptr, "Sample", 1,
     "The in-game interface cannot be shown: data/doka/InGameInterface.ini could not be loaded: "
     "the file has no section for the dialog",
     false, nullptr},
    {"Data/doka/Options.ini", Damage::CutInHalf, OpenOptions, "Sample", 0,
     "data/doka/Options.ini: objects listed in the file have no section of their own (is it cut "
     "short?): ",
     false, nullptr},
    {"Data/doka/Options.ini", Damage::Emptied, OpenOptions, "Sample", 0,
     "data/doka/Options.ini not loaded: the file has no section for the dialog", false, nullptr},
    {"Data/doka/loadgame.ini", Damage::CutInHalf, OpenLoadList, "Sample", 0,
     "data/doka/loadgame.ini: objects listed in the file have no section of their own (is it cut "
     "short?): ",
     false, nullptr},
    {"Data/doka/ChangePlayer.ini", Damage::CutInHalf, OpenPlayerChoice, "Sample", 0,
     "data/doka/ChangePlayer.ini: objects listed in the file have no section of their own (is it "
     "cut short?): ",
     false, nullptr},
};

std::string Name(const Case& c) {
  static const char* const kDamage[] = {"cut in half", "emptied", "table byte flipped",
                                        "tag broken", "random bytes"};
  return std::string(c.file) + ", " + kDamage[int(c.damage)];
}

// The start of the game as the player starts it.
void StartWith(const Case& c) {
  ZUNTest::GameFolder folder("damaged");
  ASSERT_TRUE(folder.ok);
  const fsys::path target = folder.game / c.file;
  std::string bytes;
  if (target.filename() == "user.ini") {
    fsys::create_directories(target.parent_path());
    bytes = FirstStart().userIni;
  } else if (target.filename() == "options.ini") {
    bytes = FirstStart().optionsIni;
  } else if (target.filename() == "current.ini") {
    // Two profiles, the second chosen.
    for (const char* number : {"1", "2"}) {
      fsys::create_directories(target.parent_path() / number);
      WriteAll(target.parent_path() / number / "user.ini", FirstStart().userIni);
    }
    bytes = FirstStart().currentIni;
    const std::size_t first = bytes.find("AppData/Users/1");
    ASSERT_NE(first, std::string::npos) << bytes;
    bytes.replace(first, std::strlen(kSecondChosen), kSecondChosen);
  } else {
    bytes = ZUNTest::ReadAll(target);
  }
  ASSERT_GT(bytes.size(), 18u);
  WriteAll(target, Damaged(bytes, c.damage));
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=300", "", c.world);
  EXPECT_TRUE(WIFEXITED(folder.status)) << folder.Output();
  EXPECT_EQ(WEXITSTATUS(folder.status), c.status) << folder.Output();
  EXPECT_NE(folder.Output().find(c.said), std::string::npos) << folder.Output();
  if (c.chosen) EXPECT_NE(folder.Output().find(c.chosen), std::string::npos) << folder.Output();
  if (c.keptAsBad) {
    EXPECT_EQ(ZUNTest::ReadAll(target.string() + ".bad"), Damaged(bytes, c.damage));
    // A good file stands in its place: the next start finds nothing to complain about.
    folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=300", "", c.world);
    EXPECT_EQ(folder.status, 0) << folder.Output();
    EXPECT_EQ(folder.Output().find(" is not used: "), std::string::npos) << folder.Output();
  }
}

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
void Capture(const char* line) { Lines().push_back(line); }

struct DamagedFilesRun : GameStartUp {};

TEST_F(DamagedFilesRun, EachDamagedFileIsNamedWithWhatIsWrong) {
  if (!ZUNTest::HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  for (const Case& c : kCases) {
    if (c.open) continue;
    SCOPED_TRACE(Name(c));
    StartWith(c);
  }

  // The dialogs, in a game started in this process on the null device.
  UseNullDevice();
  KOB::SetCommandLine("-world Sample");
  ZUN::Game game;
  ZUN::TheGame = &game;
  ASSERT_TRUE(game.Init());
  ASSERT_TRUE(game.PrecacheMainMenu());
  ASSERT_TRUE(game.StartRun());
  std::vector<std::pair<KOB::Debug::Category*, KOB::s32>> echoed;
  for (KOB::Debug::Category* cat = KOB::Debug::GetCategoryList(); cat; cat = cat->next) {
    echoed.emplace_back(cat, cat->flags);
    cat->flags |= 1;
  }
  KOB::Debug::SetEchoFunctions(Capture, Capture);
  for (const Case& c : kCases) {
    if (!c.open) continue;
    SCOPED_TRACE(Name(c));
    const fsys::path target = root / c.file;
    const std::string bytes = ZUNTest::ReadAll(target);
    ASSERT_GT(bytes.size(), 18u);
    WriteAll(target, Damaged(bytes, c.damage));
    Lines().clear();
    EXPECT_FALSE(c.open());
    std::string log;
    for (const std::string& line : Lines()) log += line;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    WriteAll(target, bytes);
  }
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  for (const auto& [cat, flags] : echoed) cat->flags = flags;
  game.Done();
  ZUN::TheGame = nullptr;
  KOB::SetCommandLine("");
}

}  // namespace
