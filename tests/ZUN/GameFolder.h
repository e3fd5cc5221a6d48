// The program folder of a test run of the game: a copy of the build's sample folder (the sample
// data with its realms' grid files) in a temporary folder, the game started there on the sample
// world, and the screenshot it took.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plGfx.h"
#include "support/GameFolderPath.h"
#include "support/Golden.h"

namespace ZUNTest {

namespace fsys = std::filesystem;

inline std::string ReadAll(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether an offscreen OpenGL 3.3 context can be made (the offscreen video driver by default).
inline bool HasOpenGL() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  return Platform::Gfx::CreateOffscreenDevice(8, 8, error) != nullptr;
}

struct GameFolder {
  // width > 0: the window size of the configuration is replaced.
  explicit GameFolder(const std::string& tag, int width = 0, int height = 0) {
    root = fsys::temp_directory_path() / ("zun-" + tag + "-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    game = root / "game";
    runtime = root / "run";
    fsys::create_directories(runtime);
    fsys::permissions(runtime, fsys::perms::owner_all);
    ok = CopyBuiltGameFolder(game);
    if (width > 0) {
      std::string config = ReadAll(game / "config.ini");
      const auto set = [&](const std::string& key, int value) {
        const std::size_t at = config.find("\n" + key + "=");
        const std::size_t end = config.find('\n', at + 1);
        config.replace(at + 1, end - at - 1, key + "=" + std::to_string(value));
      };
      set("Width", width);
      set("Height", height);
      // Particles move by real time and draw from the shared unsaved random generator: two runs
      // would not show the same picture, and the other users of that generator would draw
      // other numbers.
      set("RenderParticles", 0);
      set("SimulateParticles", 0);
      std::ofstream(game / "config.ini", std::ios::binary) << config;
    }
    PinSettings();
  }
  // The program folder's user.ini, merged over the player's options, repeats config.ini: a run
  // under test draws with the folder's own settings whatever the detail detection chose.
  void PinSettings() const {
    fsys::copy_file(game / "config.ini", game / "user.ini", fsys::copy_options::overwrite_existing);
  }
  // The interface's pictures made from their sources ("hud_*"), as the game folder's build makes
  // them, into Data/doka/Images.
  void AddHudPictures() {
    const fsys::path images = game / "Data" / "doka" / "Images";
    fsys::create_directories(images);
    for (const auto& src : fsys::directory_iterator(ZUN_TEXTURE_SOURCES)) {
      if (src.path().filename().string().rfind("hud_", 0) != 0) continue;
      const std::string command = std::string(ZUN_TEXCONV) + " " +
                                  (images / (src.path().stem().string() + ".tga")).string() + " " +
                                  src.path().string() + " >/dev/null";
      ok = ok && std::system(command.c_str()) == 0;
    }
  }
  // The test page font under each name given, in place of the system's fonts.
  void AddPageFonts(std::initializer_list<const char*> names) {
    const fsys::path fonts = game / "ui" / "doka" / "Fonts";
    fsys::create_directories(fonts);
    for (const char* font : names)
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font,
                      fsys::copy_options::overwrite_existing);
  }
  ~GameFolder() { fsys::remove_all(root); }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // Runs the game on the sample world (or another world of the sample data) with the environment
  // settings given (env's options, then NAME=VALUE ...) through the launcher (none: directly);
  // the screenshot it took, decoded, or an empty picture.
  KOBTest::Picture Run(const std::string& settings, const std::string& launcher = "",
                       const std::string& world = "Sample") {
    const std::string command = "cd " + game.string() + " && env " + settings + " XDG_RUNTIME_DIR=" +
                                runtime.string() + " SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ZUN_SCREENSHOT=shot.png " +
                                launcher + " " + ZUN_EXE + " -world " + world + " >" + (root / "out.txt").string() +
                                " 2>&1";
    status = std::system(command.c_str());
    KOBTest::Picture p;
    const std::string bytes = ReadAll(game / "Screenshots" / "shot.png");
    KOBTest::DecodePicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), p);
    return p;
  }
  std::string Output() const { return ReadAll(root / "out.txt"); }

  fsys::path root, game, runtime;
  bool ok = false;
  int status = 0;
};

}  // namespace ZUNTest
