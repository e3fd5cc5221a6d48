// The game's interface host built on the null graphics device: a render device whose back end is
// the null device, a main window of the given size, and the host's stack made on it; everything
// taken down again at the end of the scope. The file system root is the caller's.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KOB/crTerminal.h"
#include "XJ/reRenderDevice.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"

namespace ZUNTest {

struct NullInterface {
  XJ::RenderDevice device;
  Platform::Gfx::NullDevice* null = nullptr;

  explicit NullInterface(int width = 160, int height = 120, bool build = true) {
    XJ::RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<Platform::Gfx::NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    EXPECT_TRUE(device.Init(width, height, 0, 0));
    KOB::Terminal::SetSize(width, height, false);
    if (build) ZUN::InGameUI::CreateDesktop(&device);
  }
  ~NullInterface() {
    ZUN::InGameUI::DestroyDesktop();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
  }
  NullInterface(const NullInterface&) = delete;
  NullInterface& operator=(const NullInterface&) = delete;
};

}  // namespace ZUNTest
