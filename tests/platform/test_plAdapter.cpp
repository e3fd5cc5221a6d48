/*
 * Checks how graphics cards are listed from a folder laid out like sysfs, how one is matched to
 * the texts an OpenGL driver gives, and how the adapter query behaves with and without OpenGL. The
 * listing runs on a throwaway folder and the matching on a hand-written list, so neither depends
 * on the machine's cards. The two query tests go through SDL and set SDL_VIDEODRIVER, one in the
 * test process and the other in a child.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/plAdapter.h"
#include "platform/plGfx.h"

using namespace Platform::Gfx;
namespace fsys = std::filesystem;

namespace {

// A made-up sysfs DRM folder.
struct FakeDrm {
  // The process id and the test's name keep the folder apart from those of other tests and of runs
  // at the same time. Anything left under that name is removed first, so old cards cannot join the
  // listing.
  FakeDrm() {
    root = fsys::temp_directory_path() /
           ("zun-drm-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(root);
    fsys::create_directories(root);
  }
  ~FakeDrm() { fsys::remove_all(root); }
  void Put(const std::string& card, const std::string& file, const std::string& text) {
    // Making the folders here lets a test write one file without the other, which is how card5
    // comes to lack a device id.
    fsys::create_directories(root / card / "device");
    std::ofstream(root / card / "device" / file) << text;
  }
  void Card(const std::string& card, const std::string& vendor, const std::string& device) {
    Put(card, "vendor", vendor + "\n");
    Put(card, "device", device + "\n");
  }
  fsys::path root;
};

}  // namespace

// The cards are made in the order 10, 2, 1 and expected as 1, 2, 10: sorted by number, since
// sorting by name would put card10 before card2.
TEST(Adapter, DrmCardsAreListedInCardOrderWithoutConnectorsOrUnreadableIds) {
  FakeDrm drm;
  drm.Card("card10", "0x10de", "0x1b80");
  drm.Card("card2", "0x8086", "0x3e92");
  drm.Put("card2", "boot_vga", "1\n");
  drm.Card("card1", "0x1002", "0x67df");
  drm.Put("card1", "mem_info_vram_total", "8589934592\n");
  drm.Card("card1-DP-1", "0x1002", "0x67df");  // a connector
  drm.Card("renderD128", "0x1002", "0x67df");  // a render node
  drm.Card("card3", "zz", "0x0001");           // ids that are not numbers
  drm.Card("card4", "0x12345", "0x0001");      // not a 16-bit id
  drm.Put("card5", "vendor", "0x10de\n");      // no device file
  drm.Card("cardX", "0x10de", "0x0001");

  const std::vector<DrmCard> cards = ListDrmCards(drm.root.string());
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].name, "card1");
  EXPECT_EQ(cards[0].vendorId, 0x1002u);
  EXPECT_EQ(cards[0].deviceId, 0x67dfu);
  EXPECT_EQ(cards[0].vramBytes, 8589934592ull);
  EXPECT_FALSE(cards[0].bootVga);
  EXPECT_EQ(cards[1].name, "card2");
  EXPECT_TRUE(cards[1].bootVga);
  EXPECT_EQ(cards[1].vramBytes, 0u);
  EXPECT_EQ(cards[2].name, "card10");

  EXPECT_TRUE(ListDrmCards((drm.root / "missing").string()).empty());
}

TEST(Adapter, TheDriverCardIsOfTheDriversVendorPrimaryFirst) {
  // card1 and card2 share a vendor and the primary one comes second, so taking the first match
  // would fail.
  const std::vector<DrmCard> cards = {
      {"card0", 0x8086, 0x3e92, 0, false},
      {"card1", 0x10DE, 0x1b80, 0, false},
      {"card2", 0x10DE, 0x1c03, 0, true},
      {"card3", 0x1002, 0x67df, 1 << 30, false},
  };
  struct Case {
    const char* vendor;
    const char* renderer;
    const char* card;  // null: none
  };
  // The vendor text does not always name the maker: in the X.Org and Intel-on-Mesa style of driver
  // the renderer text can do so too. The software renderers llvmpipe and softpipe belong to no
  // card.
  const Case cases[] = {
      {"NVIDIA Corporation", "NVIDIA GeForce GTX 1080/PCIe/SSE2", "card2"},
      {"nouveau", "NV134", "card2"},
      {"AMD", "AMD Radeon RX 580 (polaris10, LLVM 15.0.7, DRM 3.49)", "card3"},
      {"X.Org", "AMD Radeon RX 580", "card3"},
      {"ATI Technologies Inc.", "Radeon", "card3"},
      {"Intel", "Mesa Intel(R) UHD Graphics 630 (CFL GT2)", "card0"},
      {"Mesa", "llvmpipe (LLVM 15.0.7, 256 bits)", nullptr},
      {"Mesa/X.org", "softpipe", nullptr},
      {"VMware, Inc.", "SVGA3D; build: RELEASE", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    const DrmCard* card = FindDriverCard(cards, c.vendor, c.renderer);
    // A missing card needs its own branch, since comparing a std::string with a null char pointer
    // is undefined.
    if (!c.card) {
      EXPECT_EQ(card, nullptr) << c.vendor << " / " << c.renderer;
    } else {
      ASSERT_NE(card, nullptr) << c.vendor << " / " << c.renderer;
      EXPECT_EQ(card->name, c.card) << c.vendor << " / " << c.renderer;
    }
  }
  // The only card of a vendor serves though it is not the primary one.
  EXPECT_EQ(FindDriverCard({cards[1]}, "NVIDIA Corporation", "GeForce")->name, "card1");
  EXPECT_EQ(FindDriverCard({cards[0]}, "NVIDIA Corporation", "GeForce"), nullptr);
}

TEST(Adapter, ShaderLevelsAndMemoryTexts) {
  // Major, minor and expected level: the minor version is dropped, so 3.3 gives 0x300, and 1.5
  // gives 0.
  const int levels[][3] = {{1, 5, 0},     {2, 0, 0x200}, {2, 1, 0x200},
                           {3, 3, 0x300}, {4, 6, 0x400}, {0, 0, 0}};
  for (const auto& l : levels) EXPECT_EQ(ShaderLevel(l[0], l[1]), l[2]) << l[0] << "." << l[1];

  EXPECT_EQ(FormatMemoryText(0), "");
  EXPECT_EQ(FormatMemoryText(256ull << 20), "256.0 MB");
  EXPECT_EQ(FormatMemoryText((3ull << 19)), "1.5 MB");
  // One byte short of 64 MB is cut to 63.9; rounding would show 64.0.
  EXPECT_EQ(FormatMemoryText((64ull << 20) - 1), "63.9 MB");
  EXPECT_EQ(FormatMemoryText(8ull << 30), "8192.0 MB");
}

// The hidden query context leaves the renderer's context current: a device made before still
// clears and reads its target.
TEST(Adapter, QueryLeavesTheCurrentContextAlone) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The dummy driver has no OpenGL, so it is replaced; another driver chosen by the caller is
  // kept.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  std::unique_ptr<IDevice> device = CreateOffscreenDevice(8, 8, error);
  if (!device) GTEST_SKIP() << "no OpenGL: " << error;

  AdapterInfo info;
  ASSERT_TRUE(QueryAdapter(info));
  EXPECT_TRUE(info.hasGL);
  EXPECT_FALSE(info.vendor.empty());
  EXPECT_EQ(info.description, info.vendor + " " + info.renderer);
  EXPECT_EQ(info.description, device->GetDescription());
  EXPECT_GE(info.shaderLevel, 0x300);  // the renderer's device needs 3.3 itself
  EXPECT_NE(info.version.find('.'), std::string::npos);

  device->Clear(CLEAR_COLOR, 0xFF336699u, 1.0f);
  std::vector<std::uint8_t> bgra;
  int w = 0, h = 0;
  ASSERT_TRUE(device->ReadPixels(0, bgra, w, h));
  ASSERT_EQ(bgra.size(), 8u * 8u * 4u);
  // The bytes come as blue, green, red, so 0xFF336699 reads 0x99, 0x66, 0x33.
  EXPECT_EQ(bgra[0], 0x99);
  EXPECT_EQ(bgra[1], 0x66);
  EXPECT_EQ(bgra[2], 0x33);
  EXPECT_EQ(device->TakeError(), 0u);
}

// Without OpenGL (SDL's dummy driver) the query fails cleanly with nothing filled in.
TEST(AdapterDeathTest, WithoutOpenGLNothingIsReported) {
  // The threadsafe style runs the test program anew for the child, so it does not inherit an SDL
  // already started here. The changed environment stays in the child, whose exit code 0 means the
  // query failed and cleared even the stale description.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        AdapterInfo info;
        info.description = "stale";
        const bool ok = QueryAdapter(info);
        const bool empty = !info.hasGL && info.description.empty() && info.vendor.empty() &&
                           info.memoryText.empty() && info.vendorId == 0 && info.deviceId == 0 &&
                           info.shaderLevel == 0;
        std::exit(!ok && empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
