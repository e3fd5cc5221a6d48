#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsWin.h"
#include "KOB/sndSystem.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/HardwareDetect.h"
#include "ZUN/shell/Settings.h"
#include "platform/plAdapter.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

namespace fsys = std::filesystem;
namespace S = ZUN::Settings;
using Platform::Gfx::AdapterInfo;

namespace {

struct Mode {
  int width, height, bits, rate;
};

// A program folder with the sample defaults and a user folder, mounted as the game mounts them
// (the user folder as "AppData", compressed files read back decoded); a made-up adapter and
// display.
struct SettingsTest : ::testing::Test {
  void SetUp() override {
    base = fsys::temp_directory_path() /
           ("zun-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(base);
    fsys::create_directories(base / "game/Data");
    fsys::create_directories(base / "user");
    fsys::copy_file(fsys::path(ZUN_SAMPLE_DATA) / "Data/options.ini",
                    base / "game/Data/options.ini");
    fsys::copy_file(fsys::path(ZUN_SAMPLE_DATA) / "Data/UserKeyFunctions.xml",
                    base / "game/Data/UserKeyFunctions.xml");
    std::ofstream(base / "game/config.ini")
        << "[Engine]\nWidth=800\nHeight=600\n[RenderConfig]\nShadowmapSize=64\n";

    KOB::RCPtr<KOB::IFileSystem> game, user;
    KOB::CreateNativeFS(game, (base / "game").c_str());
    KOB::CreateNativeFS(user, (base / "user").c_str());
    KOB::RCPtr<KOB::CDispatchFS> dispatch = new KOB::CDispatchFS;
    dispatch->Mount(game, "");
    dispatch->Mount(user, "AppData");
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    KOB::CreateBlockDecompressFS(root, KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(root.Get()));

    adapter.hasGL = true;
    adapter.vendor = "NVIDIA Corporation";
    adapter.renderer = "NVIDIA GeForce GTX 970/PCIe/SSE2";
    adapter.version = "4.6.0 NVIDIA 525.147.05";
    adapter.description = adapter.vendor + " " + adapter.renderer;
    adapter.memoryText = "256.0 MB";
    adapter.vendorId = 0x10DE;
    adapter.deviceId = 0x13C2;
    adapter.shaderLevel = 0x400;
    ZUN::SetAdapterQuery([this](AdapterInfo& out) {
      out = adapter;
      return adapter.hasGL;
    });
    SetVersion("1.0.0.1");
    modes = {
        {1920, 1080, 32, 60}, {1920, 1080, 32, 60}, {1280, 1024, 32, 60}, {1920, 1080, 32, 144}};
    current = 1;
    S::SetDisplayModeSource({[this](int n, int& w, int& h, int& bits, int& rate) {
                               if (n < 0 || n >= int(modes.size())) return false;
                               w = modes[n].width, h = modes[n].height, bits = modes[n].bits,
                               rate = modes[n].rate;
                               return true;
                             },
                             [this] { return current; }, [this] { return onScreen; }});
    ZUN::SetDeveloperMode(false);
    S::Done();
  }
  void TearDown() override {
    S::Done();
    DOKA::GetSetupKeys().SetTable({});
    S::SetDisplayModeSource({});
    ZUN::SetAdapterQuery(nullptr);
    ZUN::GameVersion.Reset();
    ZUN::Config.Reset();
    ZUN::SetDeveloperMode(false);
    KOB::FS::ClearRoot();
    fsys::remove_all(base);
  }

  void SetVersion(const char* text) {
    KOB::RCPtr<KOB::Version> v = new KOB::Version;
    v->Parse(text);
    ZUN::GameVersion = KOB::RCPtr<KOB::IVersion>(v.Get());
  }
  std::string Native(const std::string& rel) {
    std::ifstream in(base / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The user's file as the game reads it (decoded).
  KOB::RCPtr<KOB::IIni> UserFile() {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::LoadIni(ini, "AppData/options.ini");
    return ini;
  }
  void WriteUserFile(const std::string& text) { std::ofstream(base / "user/options.ini") << text; }
  // Starts again as a new process would.
  void Restart() {
    S::Done();
    S::Load();
  }
  static std::string Str(const char* s) { return s ? s : "(null)"; }

  fsys::path base;
  AdapterInfo adapter;
  std::vector<Mode> modes;
  int current = 0;
  bool onScreen = false;
};

// The log's lines, and the error lines of every category, while it stands.
struct LogLines {
  LogLines() {
    for (KOB::Debug::Category* cat = KOB::Debug::GetCategoryList(); cat; cat = cat->next) {
      flags.emplace_back(cat, cat->flags);
      cat->flags |= 1;
    }
    Lines().clear();
    KOB::Debug::SetEchoFunctions([](const char* l) { Lines().push_back(l); },
                                 [](const char* l) { Lines().push_back(l); });
  }
  ~LogLines() {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    for (const auto& [cat, f] : flags) cat->flags = f;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static bool Has(const std::string& part) {
    for (const std::string& l : Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::pair<KOB::Debug::Category*, KOB::s32>> flags;
};

TEST_F(SettingsTest, FirstStartDetectsAndWritesTheCompressedFile) {
  S::Load();
  ASSERT_TRUE(fsys::exists(base / "user/options.ini"));
  EXPECT_EQ(Native("user/options.ini").substr(0, 4), "LZSS");
  EXPECT_FALSE(fsys::exists(base / "user/options.ini.new"));

  KOB::RCPtr<KOB::IIni> u = UserFile();
  ASSERT_TRUE(u);
  EXPECT_EQ(Str(u->GetString("Options", "Details")), "Auto");
  EXPECT_EQ(u->GetInt("Options", "Hardware"), ZUN::GetHardwareId());
  EXPECT_NE(u->GetInt("RenderConfig", "VideoModeExOptions"), 0);
  EXPECT_EQ(u->GetInt("RenderConfig", "VideoDriverExVer"), 0);
  EXPECT_EQ(u->GetInt("RenderConfig", "GpuMem"), 256);
  EXPECT_EQ(S::GraphicsMemory, 256);
  // A high-end card with 256 MB, as detected.
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "Textures")), "Ultra");
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "Shadows")), "Ultra");
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "DXVersion")), "DX9");
  for (const char* left :
       {"Details", "ResolutionX", "ResolutionY", "ResolutionBits", "ResolutionFrequency"})
    EXPECT_FALSE(u->HasKey("Detail.Auto", left)) << left;
  EXPECT_EQ(Str(u->GetString("Detail.Custom", "Shadows")), "Ultra");
  // The preset expanded into the renderer's keys, and the resolution of the detection.
  EXPECT_EQ(u->GetInt("RenderConfig", "ShadowmapSize"), 2048);
  EXPECT_EQ(u->GetInt("RenderConfig", "BakedSize"), 2048);
  EXPECT_EQ(Str(u->GetString("RenderConfig", "RenderPath")), "GPU_DX9");
  EXPECT_EQ(u->GetInt("Engine", "Width"), 1280);
  EXPECT_EQ(u->GetInt("Engine", "Height"), 1024);
  EXPECT_EQ(u->GetInt("Engine", "ColorBits"), 32);
  EXPECT_EQ(Str(u->GetString("Keybindings", "CamForward")), "W");
  // Applied: the merged configuration sees the user's file over config.ini.
  ASSERT_TRUE(ZUN::Config);
  EXPECT_EQ(ZUN::Config->GetInt("RenderConfig", "ShadowmapSize"), 2048);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), 1280);

  EXPECT_FALSE(S::ApplyVideoMode());  // no renderer

  // Load works once per process.
  fsys::remove(base / "user/options.ini");
  S::Load();
  EXPECT_FALSE(fsys::exists(base / "user/options.ini"));
}

TEST_F(SettingsTest, ASecondStartWithTheSameHardwareKeepsTheStoredChoice) {
  S::Load();
  const int installation = UserFile()->GetInt("RenderConfig", "VideoModeExOptions");

  // Memory is not part of the identifier: the detection does not run, the file's choice stays.
  adapter.memoryText = "64.0 MB";
  Restart();
  EXPECT_EQ(S::GraphicsMemory, 0);
  EXPECT_EQ(S::DetailPresets[0].at("Textures"), "Ultra");
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "Textures")), "Ultra");
  EXPECT_EQ(u->GetInt("RenderConfig", "GpuMem"), 256);  // carried over
  EXPECT_EQ(u->GetInt("RenderConfig", "VideoModeExOptions"), installation);

  // A new program version runs it again.
  SetVersion("1.0.0.2");
  Restart();
  EXPECT_EQ(S::GraphicsMemory, 64);
  u = UserFile();
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "Textures")), "Low");
  EXPECT_EQ(u->GetInt("RenderConfig", "GpuMem"), 64);
  EXPECT_EQ(u->GetInt("RenderConfig", "VideoModeExOptions"), installation);
  EXPECT_EQ(u->GetInt("Options", "Hardware"), ZUN::GetHardwareId());
}

TEST_F(SettingsTest, TheStoredDetailsNameSelectsThePreset) {
  const std::pair<const char*, int> cases[] = {{"high", 3},   {"HIGH", 3},   {"Ultra", 4},
                                               {"custom", 5}, {"Medium", 2}, {"Extreme", 0},
                                               {"", 0}};
  for (const auto& [name, index] : cases) {
    WriteUserFile(std::string("[Options]\nDetails=") + name + "\n");
    Restart();
    EXPECT_EQ(S::GetDetailLevel(), index) << name;
    EXPECT_EQ(Str(UserFile()->GetString("Options", "Details")),
              S::DetailPresets[std::size_t(index)].at("Details"));
  }
  EXPECT_EQ(S::FindDetailLevel("LOW"), 1);
  EXPECT_EQ(S::FindDetailLevel(nullptr), 0);
}

// The user's "Engine" keys over the detected Auto preset (1280 x 1024 x 32, no rate): a colour
// depth the game cannot show and a rate below 1 are ignored.
TEST_F(SettingsTest, TheEngineSectionOverridesThePresetsResolution) {
  struct Case {
    int bits, rate;
    const char* expectBits;
    const char* expectRate;  // "": missing
  };
  const Case cases[] = {{15, 0, "32", ""},
                        {24, 75, "24", "75"},
                        {16, 1, "16", "1"},
                        {0, -5, "32", ""},
                        {32, 60, "32", "60"}};
  for (const Case& c : cases) {
    WriteUserFile("[Engine]\nWidth=1600\nHeight=900\nColorBits=" + std::to_string(c.bits) +
                  "\nFrequency=" + std::to_string(c.rate) + "\n");
    Restart();
    const S::Preset& p = S::DetailPresets[0];
    EXPECT_EQ(p.at("ResolutionX"), "1600") << c.bits;
    EXPECT_EQ(p.at("ResolutionY"), "900") << c.bits;
    EXPECT_EQ(p.count("ResolutionBits") ? p.at("ResolutionBits") : "", c.expectBits) << c.bits;
    EXPECT_EQ(p.count("ResolutionFrequency") ? p.at("ResolutionFrequency") : "", c.expectRate)
        << c.rate;
    KOB::RCPtr<KOB::IIni> u = UserFile();
    EXPECT_EQ(u->GetInt("Engine", "Width"), 1600);
    EXPECT_EQ(Str(u->GetString("Engine", "ColorBits")), c.expectBits);
  }
}

// The user's bindings over the defaults ("W" etc. for the camera), written back as read.
TEST_F(SettingsTest, KeyBindingsAreReadAndWrittenInTheSameText) {
  WriteUserFile(
      "[Keybindings]\nCamBack=Ctrl-Shift-F5\nCamLeft=unassigned\nCamRight=Ctrl-NUMPAD-"
      "\nNoSuchFunction=Q\n");
  S::Load();
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(Str(u->GetString("Keybindings", "CamForward")), "W");
  EXPECT_EQ(Str(u->GetString("Keybindings", "CamBack")), "Ctrl-Shift-F5");
  EXPECT_EQ(Str(u->GetString("Keybindings", "CamLeft")), "unassigned");
  EXPECT_EQ(Str(u->GetString("Keybindings", "CamRight")), "Ctrl-NUMPAD-");
  EXPECT_FALSE(u->HasKey("Keybindings", "NoSuchFunction"));
  // Every key function, in table order: the camera's, then the file's.
  std::vector<std::string> order;
  KOB::RCPtr<KOB::IIni::IEnum> keys;
  u->CreateKeyEnum(keys, "Keybindings");
  while (keys->Next()) order.push_back(keys->GetName());
  EXPECT_EQ(order, (std::vector<std::string>{"CamForward", "CamBack", "CamLeft", "CamRight",
                                             "Pause", "Screenshot", "ToggleEditor", "EditorUndo",
                                             "EditorRedo", "BrushLarger", "BrushSmaller",
                                             "BrushStronger", "BrushWeaker", "ToggleConsole",
                                             "ClearConsole", "OpenHelp"}));
  const DOKA::KeyFunction* back = DOKA::GetSetupKeys().FindByName("CamBack");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->key, 0x74);
  EXPECT_EQ(back->modifiers, DOKA::kBindCtrl | DOKA::kBindShift);
  const DOKA::KeyFunction* right = DOKA::GetSetupKeys().FindByName("CamRight");
  EXPECT_EQ(right->key, 0x6D);  // the keypad's minus
  EXPECT_EQ(right->modifiers, DOKA::kBindCtrl);

  struct Case {
    const char* value;
    const char* written;
  };
  const Case cases[] = {
      {"Shift-Ctrl-A", "Ctrl-Shift-A"},  // the flags, in the file's own order
      {"ctrl-A", "A"},                   // modifier names are exact
      {"Ctrl-", "unassigned"},           // flags without a key are not written
      {"Ctrl-NoSuchKey", "unassigned"},
      {"UNASSIGNED", "unassigned"},
      {"", "unassigned"},
      {"-", "MINUS"},
      {"space", "SPACE"},
      {"Shift-F1", "Shift-F1"},
  };
  for (const Case& c : cases) {
    S::ApplyKeyBinding(c.value, "CamForward");
    ASSERT_TRUE(S::Save());
    EXPECT_EQ(Str(UserFile()->GetString("Keybindings", "CamForward")), c.written) << c.value;
  }
  S::ApplyKeyBinding("Q", "NoSuchFunction");
  S::ApplyKeyBinding(nullptr, "CamForward");
  S::ApplyKeyBinding("Q", nullptr);
  ASSERT_TRUE(S::Save());
  EXPECT_EQ(Str(UserFile()->GetString("Keybindings", "CamForward")), "unassigned");

  EXPECT_EQ(S::FormatKeyBinding(0x74, 3), "Ctrl-Shift-F5");
  EXPECT_EQ(S::FormatKeyBinding(-1, 3), "unassigned");
  EXPECT_EQ(S::FormatKeyBinding(32, 0), "SPACE");
  EXPECT_EQ(S::FormatKeyBinding(0x41, 1), "Ctrl-A");
}

// The key setup shows the console's function bound to the key that opens the console through
// the game's key files (the key left of 1), not free, and the help's bound to F1, the key that
// opens the help; clearing the console stays free.
TEST_F(SettingsTest, TheKeySetupShowsTheConsolesKey) {
  S::Load();
  struct Case {
    const char* function;
    int key;
    const char* written;
  } cases[] = {{"ToggleConsole", 0xC0, "TILDE"},
               {"OpenHelp", 0x70, "F1"},
               {"ClearConsole", -1, "unassigned"}};
  for (const Case& c : cases) {
    const DOKA::KeyFunction* f = DOKA::GetSetupKeys().FindByName(c.function);
    ASSERT_NE(f, nullptr) << c.function;
    EXPECT_EQ(f->key, c.key) << c.function;
    if (c.key >= 0) {
      EXPECT_EQ(f->modifiers, 0) << c.function;
    }
    EXPECT_EQ(Str(UserFile()->GetString("Keybindings", c.function)), c.written);
  }
}

TEST_F(SettingsTest, TheModeTableMergesRatesAndDropsWhatCannotBeUsed) {
  modes = {
      {1920, 1080, 32, 60},                         // the desktop's mode
      {1920, 1080, 32, 144}, {1920, 1080, 32, 60},  // two rates, one entry
      {800, 600, 32, 60},                           // too small
      {1280, 720, 32, 60},                          // too low
      {1024, 768, 16, 0},    {1024, 768, 16, 1},    // no usable rate
      {1280, 1024, 8, 60},                          // a depth that is not allowed
      {1024, 768, 32, 75},   {1920, 1080, 32, 60},  // a repeated rate
      {1280, 1024, 24, 60},
  };
  current = 2;
  S::BuildVideoModes({32, 24, 16}, 1024, 768);
  const std::vector<S::VideoMode> expected = {{1024, 768, 16, {}},
                                              {1280, 1024, 24, {60}},
                                              {1024, 768, 32, {75}},
                                              {1920, 1080, 32, {60, 144}}};
  EXPECT_EQ(S::VideoModes, expected);
  int rate = -1;
  EXPECT_EQ(S::FindVideoMode(&rate), 3);
  EXPECT_EQ(rate, 0);
  current = 1;  // 144 Hz
  EXPECT_EQ(S::FindVideoMode(&rate), 3);
  EXPECT_EQ(rate, 1);
  current = 3;  // not in the table
  EXPECT_EQ(S::FindVideoMode(&rate), 0);
  EXPECT_EQ(rate, 0);
  current = 99;  // unknown
  EXPECT_EQ(S::FindVideoMode(nullptr), 0);
}

// The window is never larger than the screen, and the size the player chose stays theirs. A size
// stored on one screen, then starts in turn on other desktops: at each, the window (the merged
// configuration it is opened by) takes the stored size cut side by side to the desktop, while
// the preset and the file keep the stored size, so a desktop large enough gives it back whole.
// The mode table keeps its minimum.
TEST_F(SettingsTest, TheWindowIsNeverLargerThanTheScreen) {
  struct Size {
    int w, h;
  };
  constexpr std::size_t kStarts = 6;
  const Size desktops[kStarts] = {{1024, 768}, {800, 600},   {1280, 720},
                                  {1024, 600}, {1280, 1024}, {1024, 768}};
  const struct {
    Size stored;
    Size window[kStarts];  // on each desktop in turn
  } cases[] = {
      {{1024, 768}, {{1024, 768}, {800, 600}, {1024, 720}, {1024, 600}, {1024, 768}, {1024, 768}}},
      {{1280, 1024},
       {{1024, 768}, {800, 600}, {1280, 720}, {1024, 600}, {1280, 1024}, {1024, 768}}},
      {{800, 600}, {{800, 600}, {800, 600}, {800, 600}, {800, 600}, {800, 600}, {800, 600}}},
      {{1280, 600}, {{1024, 600}, {800, 600}, {1280, 600}, {1024, 600}, {1280, 600}, {1024, 600}}},
      {{1920, 1080},
       {{1024, 768}, {800, 600}, {1280, 720}, {1024, 600}, {1280, 1024}, {1024, 768}}},
  };
  for (const auto& c : cases) {
    const std::string stored = std::to_string(c.stored.w) + "x" + std::to_string(c.stored.h);
    SCOPED_TRACE("stored " + stored);
    S::Done();
    fsys::remove(base / "user/options.ini");
    modes = {{1024, 768, 32, 60}, {1024, 768, 32, 60}};
    current = 1;
    S::Load();  // the first start: the detection's file
    WriteUserFile("[Options]\nDetails=High\n[Engine]\nWidth=" + std::to_string(c.stored.w) +
                  "\nHeight=" + std::to_string(c.stored.h) + "\nColorBits=32\nFrequency=60\n");
    for (std::size_t i = 0; i < kStarts; ++i) {
      const Size& d = desktops[i];
      SCOPED_TRACE("start " + std::to_string(i) + " on " + std::to_string(d.w) + "x" +
                   std::to_string(d.h));
      modes = {{d.w, d.h, 32, 60}, {d.w, d.h, 32, 60}};
      Restart();
      const S::Preset& p = S::DetailPresets[std::size_t(S::GetDetailLevel())];
      EXPECT_EQ(p.at("Details"), "High");
      EXPECT_EQ(p.at("ResolutionX") + "x" + p.at("ResolutionY"), stored);
      KOB::RCPtr<KOB::IIni> u = UserFile();
      EXPECT_EQ(u->GetInt("Engine", "Width"), c.stored.w);
      EXPECT_EQ(u->GetInt("Engine", "Height"), c.stored.h);
      EXPECT_EQ(u->GetInt("Engine", "ColorBits"), 32);
      EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), c.window[i].w);
      EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), c.window[i].h);
      EXPECT_EQ(S::VideoModes.empty(), d.w < 1024 || d.h < 768);
      // A save of this run (the options', with nothing changed) keeps the stored size too.
      ASSERT_TRUE(S::Save());
      EXPECT_EQ(UserFile()->GetInt("Engine", "Width"), c.stored.w);
      EXPECT_EQ(UserFile()->GetInt("Engine", "Height"), c.stored.h);
      EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), c.window[i].w);
    }
  }
}

// A first start stores the size the detection chose and cuts only the window to the desktop, so
// that the next start on a larger screen opens that size whole. Only a display whose mode table
// lists a smaller mode lowers the chosen size to that mode (the 1024 x 768 display); a desktop
// the table cannot list (under 1024 x 768) does not.
TEST_F(SettingsTest, AFirstStartStoresTheDetectedSize) {
  struct Size {
    int w, h;
  };
  const struct {
    Size desktop, stored, window;
  } cases[] = {
      {{800, 600}, {1280, 1024}, {800, 600}},     {{1280, 720}, {1280, 1024}, {1280, 720}},
      {{1024, 600}, {1280, 1024}, {1024, 600}},   {{1024, 768}, {1024, 768}, {1024, 768}},
      {{1920, 1080}, {1280, 1024}, {1280, 1024}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("first start on " + std::to_string(c.desktop.w) + "x" +
                 std::to_string(c.desktop.h));
    S::Done();
    fsys::remove(base / "user/options.ini");
    modes = {{c.desktop.w, c.desktop.h, 32, 60}, {c.desktop.w, c.desktop.h, 32, 60}};
    current = 1;
    S::Load();
    KOB::RCPtr<KOB::IIni> u = UserFile();
    EXPECT_EQ(u->GetInt("Engine", "Width"), c.stored.w);
    EXPECT_EQ(u->GetInt("Engine", "Height"), c.stored.h);
    EXPECT_EQ(S::DetailPresets[0].at("ResolutionX"), std::to_string(c.stored.w));
    EXPECT_EQ(S::DetailPresets[0].at("ResolutionY"), std::to_string(c.stored.h));
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), c.window.w);
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), c.window.h);
    // The next start, on a large screen, opens the stored size.
    modes = {{1920, 1080, 32, 60}, {1920, 1080, 32, 60}};
    Restart();
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), c.stored.w);
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), c.stored.h);
  }
}

// With no usable mode the desktop's own mode is written (a preset without resolution).
TEST_F(SettingsTest, AnEmptyModeTableUsesTheDesktopsMode) {
  modes = {{1000, 700, 32, 59}, {800, 600, 32, 60}};
  current = 0;
  WriteUserFile("[Options]\nDetails=High\n");
  S::Load();
  EXPECT_TRUE(S::VideoModes.empty());
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(u->GetInt("Engine", "Width"), 1000);
  EXPECT_EQ(u->GetInt("Engine", "Height"), 700);
  EXPECT_EQ(u->GetInt("Engine", "ColorBits"), 32);
  EXPECT_EQ(u->GetInt("Engine", "Frequency"), 59);
  // The detected Auto preset keeps its size: a desktop without a listed mode cuts only windows.
  EXPECT_EQ(S::DetailPresets[0].at("ResolutionX"), "1280");
  EXPECT_EQ(S::DetailPresets[0].at("ResolutionY"), "1024");

  // No display at all: no "Engine" section.
  S::Done();
  fsys::remove(base / "user/options.ini");
  WriteUserFile("[Options]\nDetails=High\n");
  modes.clear();
  S::Load();
  EXPECT_FALSE(UserFile()->HasSection("Engine"));
}

TEST_F(SettingsTest, APresetIndexOutsideThePresetsIsRefused) {
  S::Load();
  ASSERT_EQ(S::DetailPresets.size(), 6u);
  for (int bad : {6, -1, 1000}) EXPECT_FALSE(S::SetDetailLevel(bad)) << bad;
  EXPECT_EQ(S::GetDetailLevel(), 0);
  EXPECT_TRUE(S::SetDetailLevel(3));
  EXPECT_FALSE(S::SetDetailLevel(6));
  EXPECT_EQ(S::GetDetailLevel(), 3);
  ASSERT_TRUE(S::Save());
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(Str(u->GetString("Options", "Details")), "High");
  EXPECT_EQ(u->GetInt("RenderConfig", "ShadowmapSize"), 1024);  // "Shadows.High"
  EXPECT_EQ(u->GetInt("RenderConfig", "FarZ"), 1000);
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "Textures")), "Ultra");  // Auto itself unchanged
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFile) {
  S::Load();
  const std::string before = Native("user/options.ini");
  ASSERT_FALSE(before.empty());
  // The temporary file cannot be made: a folder has its name.
  fsys::create_directories(base / "user/options.ini.new/x");
  ASSERT_TRUE(S::SetDetailLevel(1));
  EXPECT_FALSE(S::Save());
  EXPECT_EQ(Native("user/options.ini"), before);
  // The settings apply all the same.
  ASSERT_TRUE(ZUN::Config);
  EXPECT_EQ(ZUN::Config->GetInt("RenderConfig", "ShadowmapSize"), 2048);  // the old file's
  fsys::remove_all(base / "user/options.ini.new");
  EXPECT_TRUE(S::Save());
  EXPECT_EQ(Str(UserFile()->GetString("Options", "Details")), "Low");
}

TEST_F(SettingsTest, DeveloperModeWritesPlainText) {
  ZUN::SetDeveloperMode(true);
  S::Load();
  const std::string text = Native("user/options.ini");
  EXPECT_NE(text.find("[Options]"), std::string::npos);
  EXPECT_NE(text.find("Details=Auto"), std::string::npos);
  // Other sections of the user's file survive a save.
  std::ofstream(base / "user/options.ini", std::ios::app) << "\n[Update]\nNewUpdate=1\n";
  ASSERT_TRUE(S::Save());
  EXPECT_EQ(UserFile()->GetInt("Update", "NewUpdate"), 1);
}

TEST_F(SettingsTest, WithoutOpenGLTheLowestSettings) {
  adapter = AdapterInfo{};
  S::Load();
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(u->GetInt("Options", "Hardware"), -1);
  EXPECT_EQ(Str(u->GetString("Detail.Auto", "DXVersion")), "DX81");
  EXPECT_EQ(Str(u->GetString("RenderConfig", "RenderPath")), "GPU_DX81");
  EXPECT_EQ(u->GetInt("RenderConfig", "Shadowmap"), 0);
  EXPECT_FALSE(u->HasKey("RenderConfig", "GpuMem"));
  EXPECT_EQ(u->GetInt("Engine", "ColorBits"), 16);
}

TEST(SettingsVolumes, PercentMaths) {
  const int cases[][3] = {
      // current, configured, percent
      {100, 100, 100}, {50, 100, 50}, {1, 3, 33}, {2, 3, 67},      {300, 200, 100},
      {-5, 100, 0},    {5, 0, 0},     {5, -1, 0}, {199, 200, 100}, {1, 200, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(S::VolumePercent(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
  const int back[][3] = {
      // percent, configured, volume
      {150, 200, 200}, {100, 200, 200}, {50, 200, 100}, {-3, 200, 0},
      {33, 3, 1},      {50, 3, 2},      {1, 80, 1},
  };
  for (const auto& c : back)
    EXPECT_EQ(S::PercentVolume(c[0], c[1]), c[2]) << c[0] << "% of " << c[1];
}

TEST(SettingsVolumes, GroupsAndTheOtherTypes) {
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("sound.xml",
          "<sound-conf max_channels='8' enable='1'>"
          "<type id='Music' channels='1' volume='80' enable='1'/>"
          "<type id='Voiceover' channels='1' volume='100' enable='1'/>"
          "<type id='ui' channels='2' volume='60' enable='1'/>"
          "<type id='world' channels='2' volume='30' enable='1'/>"
          "</sound-conf>");
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  KOB::Sound::Init(std::make_unique<KOBTest::SilentSoundLib>(), "sound.xml", nullptr);

  EXPECT_EQ(S::GetMusicVolume(), 100);
  S::SetMusicVolume(150);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("Music")), 80);
  S::SetMusicVolume(50);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("Music")), 40);
  EXPECT_EQ(S::GetMusicVolume(), 50);
  EXPECT_EQ(S::GetVoiceVolume(), 100);  // untouched

  S::SetSoundVolume(50);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("ui")), 30);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("world")), 15);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("Music")), 40);
  EXPECT_EQ(KOB::Sound::GetTypeVolume(KOB::Atom("Voiceover")), 100);
  KOB::Sound::SetTypeVolume(KOB::Atom("world"), 30);
  EXPECT_EQ(S::GetSoundVolume(), 100);  // the largest of the others

  KOB::Sound::Shutdown();
  KOB::FS::ClearRoot();
  EXPECT_EQ(S::GetSoundVolume(), 0);
}

// A damaged user file reads as an empty one (the detection runs) and is replaced by a whole one.
TEST_F(SettingsTest, ADamagedUserFileIsReplaced) {
  S::Load();
  const std::string good = Native("user/options.ini");
  const std::string damaged[] = {
      good.substr(0, good.size() / 2),                // truncated
      good.substr(0, 6),                              // a bare tag
      std::string("LZSS") + std::string(40, '\xff'),  // a header of nonsense
      good.substr(0, 12) + std::string(good.size(), 'x'),
  };
  for (const std::string& bytes : damaged) {
    std::ofstream(base / "user/options.ini", std::ios::binary | std::ios::trunc) << bytes;
    Restart();
    EXPECT_EQ(S::GraphicsMemory, 256) << bytes.size();
    KOB::RCPtr<KOB::IIni> u = UserFile();
    ASSERT_TRUE(u);
    EXPECT_EQ(Str(u->GetString("Options", "Details")), "Auto");
    EXPECT_EQ(u->GetInt("RenderConfig", "ShadowmapSize"), 2048);
  }
  // Lines without a name or without a value.
  WriteUserFile("[Options]\nDetails=Custom\n[Detail.Custom]\n=odd\nShadows\n=\n[Keybindings]\n=W\nCamBack\n");
  Restart();
  EXPECT_EQ(Str(UserFile()->GetString("Keybindings", "CamBack")), "unassigned");
  EXPECT_EQ(Str(UserFile()->GetString("Options", "Details")), "Custom");
  // Values that are not numbers: the current display's mode stands in.
  WriteUserFile("[Options]\nDetails=Custom\n[Detail.Custom]\nResolutionX=12ab\nResolutionY=900\n");
  Restart();
  KOB::RCPtr<KOB::IIni> u = UserFile();
  EXPECT_EQ(u->GetInt("Engine", "Width"), 1920);
  EXPECT_EQ(u->GetInt("Engine", "Height"), 1080);
  EXPECT_EQ(u->GetInt("Engine", "Frequency"), 60);
}

// A user file that cannot be read is logged with the reason and kept as "options.ini.bad"; the
// defaults written next take its place. A whole file is neither logged nor moved.
TEST_F(SettingsTest, ADamagedUserFileIsLoggedAndKeptAside) {
  static std::vector<std::string> lines;
  const KOB::s32 flags = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions([](const char* l) { lines.push_back(l); },
                               [](const char* l) { lines.push_back(l); });
  const auto logged = [](const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  std::ifstream fixture(std::string(ZUN_TEST_DATA) + "/truncated-options.ini", std::ios::binary);
  const std::string truncated((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(truncated.empty());
  const struct {
    const char* what;
    std::string bytes;
    bool folder;  // a folder stands in its place
    const char* reason;
  } cases[] = {
      {"truncated-options.ini", truncated, false, "its compressed data is damaged or cut short"},
      // A whole header over a page of nonsense.
      {"a page of nonsense", truncated.substr(0, 18) + std::string(truncated.size() - 18, '\xff'),
       false, "its compressed data is damaged or cut short"},
      // Not recognised as compressed, it reads as its stored bytes, the header's zeros among
      // them.
      {"a damaged codec tag", "X" + truncated.substr(1), false,
       "it is neither text nor readable compressed data"},
      {"an emptied file", "", false, "it is empty"},
      {"a folder", "", true, "it cannot be opened or read"},
  };
  for (const auto& c : cases) {
    // The user folder stays: the file system holds it open.
    for (const auto& entry : fsys::directory_iterator(base / "user")) fsys::remove_all(entry.path());
    std::ofstream(base / "user/options.ini.bad") << "an older damaged file";
    if (c.folder)
      fsys::create_directories(base / "user/options.ini/inside");
    else
      std::ofstream(base / "user/options.ini", std::ios::binary) << c.bytes;
    lines.clear();
    Restart();
    EXPECT_TRUE(logged(std::string("AppData/options.ini is not used: ") + c.reason)) << c.what;
    EXPECT_TRUE(logged("it is kept as AppData/options.ini.bad")) << c.what;
    if (c.folder)
      EXPECT_TRUE(fsys::exists(base / "user/options.ini.bad/inside")) << c.what;
    else
      EXPECT_EQ(Native("user/options.ini.bad"), c.bytes) << c.what;
    KOB::RCPtr<KOB::IIni> u = UserFile();
    ASSERT_TRUE(u) << c.what;
    EXPECT_EQ(Str(u->GetString("Options", "Details")), "Auto") << c.what;
  }
  const std::string whole = Native("user/options.ini");
  lines.clear();
  Restart();
  EXPECT_FALSE(logged("is not used")) << lines.size();
  EXPECT_TRUE(fsys::exists(base / "user/options.ini.bad/inside"));
  EXPECT_EQ(Native("user/options.ini"), whole);
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = flags;
}

// Every number the program takes from the configuration as a size, a count or an index, given 0,
// a negative number, one beyond every range and text in each of the three files alone: the merged
// configuration holds a value in the key's range (text leaves the key to the files beneath it or
// to the default), and the log names the file and the key of each value brought into range.
TEST_F(SettingsTest, EveryNumberOfTheThreeFilesIsBroughtIntoRange) {
  LogLines log;
  const std::string config = Native("game/config.ini");
  ZUN::LoadConfig();
  KOB::RCPtr<KOB::IIni> beneath = ZUN::Config;
  ASSERT_TRUE(beneath);
  EXPECT_EQ(beneath->GetInt("RenderConfig", "ShadowmapSize"), 128);
  EXPECT_TRUE(log.Has("config.ini: [RenderConfig] ShadowmapSize=64 is outside 128 to 4096; 128 is "
                      "used"));
  // A file merged over it that gives the key gives the value used: the line says so.
  std::ofstream(base / "user/options.ini") << "[RenderConfig]\nShadowmapSize=256\n";
  LogLines::Lines().clear();
  ZUN::LoadConfig();
  ASSERT_TRUE(ZUN::Config);
  EXPECT_EQ(ZUN::Config->GetInt("RenderConfig", "ShadowmapSize"), 256);
  EXPECT_TRUE(log.Has("config.ini: [RenderConfig] ShadowmapSize=64 is outside 128 to 4096; 128 "
                      "would be used, but AppData/options.ini gives the value"));
  fsys::remove(base / "user/options.ini");
  const struct {
    const char* file;  // in the fixture's folders
    const char* name;  // as the log names it
  } files[] = {{"game/config.ini", "config.ini"},
               {"user/options.ini", "AppData/options.ini"},
               {"game/user.ini", "user.ini"}};
  const char* const values[] = {"0", "-5", "100000000000", "abc"};
  ASSERT_GE(ZUN::SettingRanges().size(), 20u);
  for (const auto& file : files)
    for (const ZUN::SettingRange& range : ZUN::SettingRanges())
      for (const char* value : values) {
        const std::string setting =
            std::string("[") + range.section + "] " + range.key + "=" + value;
        SCOPED_TRACE(std::string(file.name) + ": " + setting);
        const bool alone = std::string(file.file) == "game/config.ini";
        std::ofstream(base / file.file) << "[" << range.section << "]\n"
                                        << range.key << "=" << value << "\n";
        LogLines::Lines().clear();
        ZUN::LoadConfig();
        ASSERT_TRUE(ZUN::Config);
        const char* got = ZUN::Config->GetString(range.section, range.key);
        const bool text = std::string(value) == "abc";
        const long long number = text ? 0 : std::stoll(value);
        const bool moves = text || number < range.low || number > range.high;
        // The player's file stores no window size unless both sides are positive: the detail
        // preset's is used, and neither side is merged.
        const bool noSize = std::string(file.name) == "AppData/options.ini" &&
                            std::string(range.section) == "Engine" &&
                            (std::string(range.key) == "Width" ||
                             std::string(range.key) == "Height") &&
                            (text || number <= 0);
        if (noSize) {
          EXPECT_EQ(Str(got), Str(beneath->GetString(range.section, range.key)));
          EXPECT_TRUE(log.Has(std::string(file.name) + ": " + setting +
                              " is not a window size; the size of the detail preset is used"));
        } else if (text) {
          // The file beneath gives the value: config.ini, or none beneath config.ini.
          const char* was = alone ? nullptr : beneath->GetString(range.section, range.key);
          EXPECT_EQ(Str(got), Str(was));
        } else {
          ASSERT_TRUE(got);
          long long want = std::clamp<long long>(number, range.low, range.high);
          // The asynchronous handles leave slot 0 and the game objects' least share of the
          // pool, 65536 when none is given.
          if (std::string(range.key) == "AsyncHandles")
            want = std::min<long long>(want, ZUN::kHandlePoolSize - 1 - ZUN::kMinSyncHandles);
          EXPECT_EQ(ZUN::Config->GetInt(range.section, range.key), want);
        }
        EXPECT_EQ(log.Has(std::string(file.name) + ": " + setting), moves);
        EXPECT_EQ(Str(ZUN::SettingFile(range.section, range.key)) == file.name,
                  !text && !noSize);
        if (alone)
          std::ofstream(base / file.file) << config;
        else
          fsys::remove(base / file.file);
      }
}

// A size no window can have: stored in the player's file, it is stored as the largest window;
// pinned in user.ini, it opens the largest window off screen and the screen's on a screen, which
// cuts every pinned size larger than it, each cut logged with its file and key. The pool of
// asynchronous handles leaves two slots of the handle pool.
TEST_F(SettingsTest, AWindowSizeNoWindowCanHaveOpensTheLargestThatCan) {
  LogLines log;
  modes = {{1024, 768, 32, 60}, {1024, 768, 32, 60}};
  S::Load();
  WriteUserFile("[Options]\nDetails=High\n[Engine]\nWidth=100000\nHeight=100000\n");
  Restart();
  EXPECT_TRUE(log.Has("AppData/options.ini: [Engine] Width=100000 is outside 64 to 8192"));
  EXPECT_EQ(UserFile()->GetInt("Engine", "Width"), ZUN::kMaxWindowSide);
  EXPECT_EQ(UserFile()->GetInt("Engine", "Height"), ZUN::kMaxWindowSide);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), 1024);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), 768);
  EXPECT_TRUE(log.Has("AppData/options.ini: [Engine] Width=8192 is more than the screen's"));

  const struct {
    const char* pinned;
    bool onScreen;
    int width, height;
  } cases[] = {
      {"Width=100000\nHeight=100000", false, ZUN::kMaxWindowSide, ZUN::kMaxWindowSide},
      {"Width=100000\nHeight=100000", true, 1024, 768},
      {"Width=1920\nHeight=1080", false, 1920, 1080},
      {"Width=1920\nHeight=600", true, 1024, 600},
      // On a screen no smaller than the interface is laid out for; off screen, the least.
      {"Width=-5\nHeight=-5", true, ZUN::kInterfaceWidth, ZUN::kInterfaceHeight},
      {"Width=63\nHeight=1", true, ZUN::kInterfaceWidth, ZUN::kInterfaceHeight},
      {"Width=63\nHeight=1", false, ZUN::kMinWindowSide, ZUN::kMinWindowSide},
      // The height left out: the player's, cut to the screen.
      {"Width=0\nHeight=abc", false, 64, 768},
      {"Width=800\nHeight=600", true, 800, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pinned) + (c.onScreen ? " on a screen" : " off screen"));
    std::ofstream(base / "game/user.ini") << "[Engine]\n" << c.pinned << "\n";
    onScreen = c.onScreen;
    LogLines::Lines().clear();
    ASSERT_TRUE(S::Save());
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), c.width);
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), c.height);
    EXPECT_EQ(log.Has("user.ini: [Engine] Width=1920 is more than the screen's 1024 x 768"),
              c.onScreen && std::string(c.pinned).find("1920") != std::string::npos);
    // The player's stored width is not the one used: no line says it is cut and used.
    EXPECT_FALSE(log.Has("AppData/options.ini: [Engine] Width=8192 is more than the screen's"));
  }
  EXPECT_EQ(UserFile()->GetInt("Engine", "Width"), ZUN::kMaxWindowSide);

  std::ofstream(base / "game/user.ini") << "[HandleManager]\nPoolSize=20000\nAsyncHandles=50000\n";
  LogLines::Lines().clear();
  ASSERT_TRUE(S::Save());
  EXPECT_EQ(ZUN::Config->GetInt("HandleManager", "AsyncHandles"), 19999 - ZUN::kMinSyncHandles);
  EXPECT_TRUE(log.Has("user.ini: [HandleManager] AsyncHandles=50000 leaves fewer than " +
                      std::to_string(ZUN::kMinSyncHandles) + " of the pool of 20000 for game "
                      "objects; " + std::to_string(19999 - ZUN::kMinSyncHandles) + " is used"));
  std::ofstream(base / "game/user.ini") << "[HandleManager]\nPoolSize=0\n";
  LogLines::Lines().clear();
  ASSERT_TRUE(S::Save());
  EXPECT_EQ(ZUN::Config->GetInt("HandleManager", "PoolSize"), ZUN::kMinHandlePoolSize);
  EXPECT_EQ(ZUN::Config->GetInt("HandleManager", "AsyncHandles"), ZUN::kMinAsyncHandles);
  EXPECT_TRUE(log.Has("user.ini: [HandleManager] PoolSize=" +
                      std::to_string(ZUN::kMinHandlePoolSize) + " holds fewer than the 16384"));
}

}  // namespace
