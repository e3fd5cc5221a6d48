// The map editor as a player uses it, over the sample world off screen with replayed input: Ctrl+E
// shows the editor interface in place of the in-game interface, the right button opens the
// editor's pie menu, whose Height item gives the raise brush; a drag raises the ground, Ctrl+Z puts
// it back byte for byte and Ctrl+Y does it again; another world starts with the editor off; and
// the single object's preview never goes into a save; the pie menu takes Escape and Return from
// the console's line and the editor; the button in the main menu button's place closes the editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "support/Golden.h"

namespace {

using namespace ZUNTest;

// The game folder with the pictures the data build adds: the interface's buttons, the pie menu's
// icons and rings, the editor's status icons, and the tests' page font for the layouts' two.
struct EditorFolder : GameFolder {
  EditorFolder(const char* tag, int width, int height) : GameFolder(tag, width, height) {
    const fsys::path images = game / "Data" / "doka" / "Images";
    const fsys::path status = game / "ui" / "editor" / "status";
    const fsys::path fonts = game / "ui" / "doka" / "Fonts";
    for (const fsys::path& p : {images, status, fonts}) fsys::create_directories(p);
    for (const auto& src : fsys::directory_iterator(ZUN_TEXTURE_SOURCES)) {
      const std::string stem = src.path().stem().string();
      fsys::path out;
      if (stem.rfind("hud_", 0) == 0) out = images / (stem + ".tga");
      if (stem.rfind("editor_", 0) == 0) {
        std::string name = stem.substr(7);
        for (char& c : name)
          if (c == '_') c = ' ';
        out = status / (name + ".tga");
      }
      if (out.empty()) continue;
      const std::string command = std::string(ZUN_TEXCONV) + " '" + out.string() + "' " + src.path().string() + " >/dev/null";
      ok = ok && std::system(command.c_str()) == 0;
    }
    const fsys::path pieart =
        fsys::path(ZUN_TEXTURE_SOURCES).parent_path().parent_path() / "pieart" / "make_pie_art.py";
    ok = ok && std::system(("python3 " + pieart.string() + " " + game.string()).c_str()) == 0;
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
  }
  // The lines the console printed ("[Console] ..."), in order.
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> out;
    const std::string text = Output();
    const std::string mark = "[Console] ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size()));
    }
    return out;
  }
};

std::string At(int frame, const std::string& what) { return std::to_string(frame) + " " + what + ";"; }

// A console line: opened with its key, typed in pieces (a text event holds at most 31 bytes),
// sent with Return over three frames.
std::string Line(int frame, const std::string& text) {
  std::string out = At(frame, "keydown `") + At(frame, "keyup `");
  for (std::size_t i = 0; i < text.size(); i += 30) out += At(frame + 1, "text " + text.substr(i, 30));
  return out + At(frame + 2, "keydown Return") + At(frame + 2, "keyup Return");
}

std::string Ctrl(int frame, const char* key) {
  return At(frame, "keydown Left Ctrl") + At(frame, std::string("keydown ") + key) +
         At(frame, std::string("keyup ") + key) + At(frame, "keyup Left Ctrl");
}

std::string Click(int frame, int x, int y, const char* button = "l") {
  const std::string at = " " + std::to_string(x) + " " + std::to_string(y);
  return At(frame, "move" + at) + At(frame, std::string(button) + "down" + at) + At(frame, std::string(button) + "up" + at);
}

// The run ends by its own quit() line; the time limit only guards against a hang.
const char* kRun = "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=240000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ";

// The pie menu opens centred on the click at (320, 240) of the 640 x 480 view, its items 92 pixels
// away (65 on each axis for the corners), their sub-items 40 pixels from them.
constexpr int kCx = 320, kCy = 240;
constexpr int kSub = 40;
constexpr int kHeightX = kCx - 65, kHeightY = kCy - 65;   // "Height", north-west
constexpr int kObjectsX = kCx - 65, kObjectsY = kCy + 65; // "Objects", south-west, with "Place one
                                                           // object" west of it

TEST(EditorRun, RaiseFromTheMenuUndoRedoAndANewWorldWithoutTheEditor) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  EditorFolder folder("editor-edit", 640, 480);
  ASSERT_TRUE(folder.ok);
  // The editor starts with the add-water brush, so that the raise brush must come from the menu.
  {
    std::string config = ReadAll(folder.game / "config.ini");
    const std::size_t at = config.find("\n[EditorState]");
    ASSERT_NE(at, std::string::npos);
    const std::size_t type = config.find("\nBrushType=", at);
    config.replace(type + 1, config.find('\n', type + 1) - type - 1, "BrushType=6");
    std::ofstream(folder.game / "config.ini", std::ios::binary) << config;
    folder.PinSettings();
  }
  const auto save = [](int frame, const char* name) {
    return Line(frame, std::string("SaveTerrainHeightMap(\"write/h/") + name + ".terrain\")");
  };
  std::string input = At(0, "focus 0 0") + At(1, "move 330 250") + save(2, "before");
  input += Ctrl(6, "E") + At(8, "move 330 252");
  // Frame 12 shows the editor interface (the golden picture).
  input += Click(14, kCx, kCy, "r") + At(16, "move " + std::to_string(kHeightX) + " " + std::to_string(kHeightY));
  input += At(18, "move " + std::to_string(kHeightX) + " " + std::to_string(kHeightY - kSub));
  input += Click(19, kHeightX, kHeightY - kSub);
  input += At(22, "move 420 330") + At(23, "ldown 420 330") + At(24, "move 424 332") + At(25, "move 428 334") +
           At(26, "lup 428 334");
  input += save(28, "edited") + Ctrl(32, "Z") + save(34, "undone") + Ctrl(38, "Y") + save(40, "redone");
  // Another world: the editor is off there, and a drag changes nothing.
  input += Line(46, "ChangeWorld(\"Missions/Valley\")") + save(70, "valley0");
  input += At(74, "move 420 330") + At(75, "ldown 420 330") + At(76, "move 430 336") + At(77, "lup 430 336");
  input += save(80, "valley1") + Line(84, "quit()");
  const KOBTest::Picture p =
      folder.Run(std::string(kRun) + "ZUN_SCREENSHOT_FRAME=12 ZUN_INPUT='" + input.substr(0, input.size() - 1) + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 640) << folder.Output();
  EXPECT_TRUE(KOBTest::MatchesGolden("editor-interface-640x480.png", p, 8, 0.01));

  // The grids compared as bytes (not printed: they are packed).
  const fsys::path h = folder.game / "h";
  const std::string before = ReadAll(h / "before.terrain"), edited = ReadAll(h / "edited.terrain");
  ASSERT_FALSE(before.empty()) << folder.Output();
  ASSERT_FALSE(edited.empty()) << folder.Output();
  EXPECT_FALSE(edited == before) << "the drag changed nothing";
  EXPECT_TRUE(ReadAll(h / "undone.terrain") == before) << "Ctrl+Z did not restore the heights";
  EXPECT_TRUE(ReadAll(h / "redone.terrain") == edited) << "Ctrl+Y did not repeat the edit";
  const std::string valley0 = ReadAll(h / "valley0.terrain"), valley1 = ReadAll(h / "valley1.terrain");
  ASSERT_FALSE(valley0.empty()) << folder.Output();
  ASSERT_FALSE(valley1.empty()) << folder.Output();
  EXPECT_TRUE(valley1 == valley0) << "the editor was still on in the new world";
}

// The pines counted before the editor, while the single object's preview stands, and after a
// quick save and load. (That the preview leaves the map for the save is the editor's own test.)
TEST(EditorRun, ASaveWhilePlacingOneObjectHoldsNoPreview) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  EditorFolder folder("editor-preview", 640, 480);
  ASSERT_TRUE(folder.ok);
  const std::string count = "WriteLn(realm().CountObjects(\"Pine\"))";
  std::string input = At(0, "focus 0 0") + At(1, "move 330 250") + Line(2, count) + Ctrl(6, "E");
  input += Click(10, kCx, kCy, "r") + At(12, "move " + std::to_string(kObjectsX) + " " + std::to_string(kObjectsY));
  input += At(14, "move " + std::to_string(kObjectsX - kSub) + " " + std::to_string(kObjectsY));
  input += Click(15, kObjectsX - kSub, kObjectsY);
  input += At(18, "move 420 330") + At(19, "move 424 332") + Line(20, "WriteLn(GetEditorState().BrushType)");
  input += Line(23, count) + Line(27, "QuickSave()") + Line(34, "QuickLoad()") + Line(62, count) + Line(66, "quit()");
  folder.Run(std::string(kRun) + "ZUN_INPUT='" + input.substr(0, input.size() - 1) + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  const std::vector<std::string> lines = folder.ConsoleLines();
  // The lines of numbers (the sample prints words): the count, the brush (11, ebtPlaceSingleObject, from the
  // menu), the count while the preview stands (out of the queries), the count after the load.
  std::vector<std::string> ours;
  for (const std::string& l : lines)
    if (!l.empty() && l.find_first_not_of("-0123456789") == std::string::npos) ours.push_back(l);
  ASSERT_EQ(ours.size(), 4u) << folder.Output();
  const int start = std::atoi(ours[0].c_str());
  EXPECT_GT(start, 0);
  EXPECT_EQ(ours[1], "11") << "the single-object brush was not chosen";
  EXPECT_EQ(std::atoi(ours[2].c_str()), start);
  EXPECT_EQ(std::atoi(ours[3].c_str()), start) << "the save brought a preview object back";
}

// The way back out of the editor on screen: the button where the in-game interface has its main
// menu button (bottom right of the 640 x 480 view) closes the editor as Ctrl+E does, and the game
// menu's button is back in its place. Before that, the editor's pie menu open over the console's
// line and over the editor alone takes Escape and Return: Return leaves it open and the line
// unsent, Escape closes it and neither closes the console nor changes the brush.
TEST(EditorRun, ThePieMenuTakesItsKeysAndTheLeaveButtonClosesTheEditor) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  EditorFolder folder("editor-leave", 640, 480);
  ASSERT_TRUE(folder.ok);
  const std::string active = "WriteLn(GetEditorState().Active)";
  const std::string brush = "WriteLn(GetEditorState().BrushType)";
  constexpr int kLeaveX = 640 - (800 - 436) + 18, kLeaveY = 480 - (600 - 556) + 18;
  const auto press = [](int frame, const char* key) {
    return At(frame, std::string("keydown ") + key) + At(frame, std::string("keyup ") + key);
  };
  std::string input = At(0, "focus 0 0") + At(1, "move 330 250") + Ctrl(4, "E") + Line(8, brush);
  input += press(12, "`") + At(13, "text WriteLn(IsPieMenuActive())") + Click(14, kCx, kCy, "r");
  input += press(16, "Return") + press(17, "Escape") + press(19, "Return");
  input += Click(21, kCx, kCy, "r") + press(23, "Escape") + Line(25, brush) + Line(29, active);
  input += Click(33, kLeaveX, kLeaveY) + Line(37, active) + Line(41, "quit()");
  folder.Run(std::string(kRun) + "ZUN_INPUT='" + input.substr(0, input.size() - 1) + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  // The lines of numbers (the sample prints words): the brush; the console's line, sent once the
  // menu was closed; the brush again; Active in the editor, then after the click.
  std::vector<std::string> ours;
  for (const std::string& l : folder.ConsoleLines())
    if (!l.empty() && l.find_first_not_of("-0123456789") == std::string::npos) ours.push_back(l);
  ASSERT_EQ(ours.size(), 5u) << folder.Output();
  EXPECT_EQ(ours[1], "0") << "the line was sent while the menu was open";
  EXPECT_EQ(ours[2], ours[0]) << "Escape changed the brush";
  EXPECT_EQ(std::vector<std::string>(ours.begin() + 3, ours.end()),
            (std::vector<std::string>{"1", "0"}));
}

}  // namespace
