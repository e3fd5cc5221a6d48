// The interface over the game on the null graphics device: built on the render device, a layout
// dialog shown from its file, main-window input consumed over the dialog and passed on elsewhere,
// and everything taken down again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/reRenderDevice.h"
#include "ZUN/shell/InterfaceStandIn.h"
#include "platform/plGfx.h"

namespace {

namespace UI = ZUN::InterfaceStandIn;
using Platform::Gfx::NullDevice;

struct NullRenderer {
  XJ::RenderDevice device;
  NullDevice* null = nullptr;
  NullRenderer() {
    XJ::RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    EXPECT_TRUE(device.Init(160, 120, 0, 0));
    KOB::Terminal::SetSize(160, 120, false);
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_TEST_DATA);
    KOB::FS::SetRoot(fs);
  }
  ~NullRenderer() {
    UI::Stop();
    KOB::FS::ClearRoot();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
  }
};

TEST(InterfaceStandIn, WithoutRendererNothingIsBuilt) {
  EXPECT_FALSE(UI::Start(nullptr));
  EXPECT_EQ(UI::GetDesktop(), nullptr);
  EXPECT_EQ(UI::ShowLayoutDialog("doka-bridge-dialog.ini"), nullptr);
  UI::Update();
  UI::Draw();
  UI::Stop();
}

TEST(InterfaceStandIn, LayoutDialogIsShownAndTakesTheInputOverIt) {
  NullRenderer r;
  ASSERT_TRUE(UI::Start(&r.device));
  EXPECT_FALSE(UI::Start(&r.device));
  ASSERT_NE(UI::GetDesktop(), nullptr);
  // Bad layouts are refused without a dialog.
  EXPECT_EQ(UI::ShowLayoutDialog("no-such-layout.ini"), nullptr);
  EXPECT_EQ(UI::ShowLayoutDialog(nullptr), nullptr);
  EXPECT_EQ(UI::GetDesktop()->GetFirstChild(), nullptr);
  DOKA::CUIDialog* dialog = UI::ShowLayoutDialog("doka-bridge-dialog.ini");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetParent(), UI::GetDesktop());
  EXPECT_EQ(dialog->Bounds(), (DOKA::Rect{20, 16, 119, 85}));
  UI::Update();
  r.null->ClearLog();
  UI::Draw();
  ASSERT_EQ(r.null->GetDraws().size(), 1u);
  EXPECT_NE(r.null->GetDraws()[0].texture, 0);
  // The OS window listens to the main window: over the dialog the click is consumed, beside it
  // the game gets it.
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 30, 30, 0), 0);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LUP, 30, 30, 0), 0);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 150, 110, 0), 1);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LUP, 150, 110, 0), 1);
  UI::Stop();
  EXPECT_EQ(UI::GetDesktop(), nullptr);
  // Gone from the listeners.
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 30, 30, 0), 1);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LUP, 30, 30, 0), 1);
}

}  // namespace
