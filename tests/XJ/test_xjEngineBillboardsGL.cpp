// The engine's impostor atlas generation on an offscreen device over a copy of the sample data:
// the atlas and its table both land below the write mount, the atlas at full size on the
// see-through grey background.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/xjBillboards.h"
#include "XJ/xjEngine.h"
#include "support/Golden.h"

using namespace XJ;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(EngineBillboardsGL, AtlasAndTableAreWrittenBelowTheWriteMount) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Platform::Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const fs::path root = fs::temp_directory_path() / ("zun-genbb-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::copy(fs::path(ZUN_TEST_DATA) / ".." / ".." / "data", root, fs::copy_options::recursive);
  {
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, root.string().c_str());
    KOB::FS::SetRoot(native);
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& e) {
      return Platform::Gfx::CreateOffscreenDevice(w, h, e);
    });
    VideoSettings video;
    video.width = 64;
    video.height = 48;
    auto engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, nullptr));
    EXPECT_TRUE(engine->GenerateBillboards());
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    KOB::FS::ClearRoot();
  }
  // Neither file outside the write mount, where the data folders would need to be writable.
  EXPECT_FALSE(fs::exists(root / "textures" / "billboards.tga"));
  EXPECT_FALSE(fs::exists(root / "textures" / "billboards.ini"));
  EXPECT_TRUE(fs::exists(root / "Write" / "textures" / "billboards.ini"));
  const std::string atlas = ReadAll(root / "Write" / "textures" / "billboards.tga");
  KOBTest::Picture p;
  ASSERT_TRUE(KOBTest::DecodePicture(std::vector<std::uint8_t>(atlas.begin(), atlas.end()), p));
  EXPECT_EQ(p.width, kBillboardAtlasSize);
  EXPECT_EQ(p.height, kBillboardAtlasSize);
  // No class is marked here: every cell keeps the background.
  for (int y : {0, 511, 1023})
    for (int x : {0, 511, 1023}) EXPECT_EQ(p.At(x, y), kBillboardBackground) << x << "," << y;
  fs::remove_all(root);
}

}  // namespace
