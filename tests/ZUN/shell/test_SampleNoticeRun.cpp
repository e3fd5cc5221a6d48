// The sample world's notification and approval scripts in the game started on the null device:
// the approval script writes the interface's four parts through the array it is given, and the
// sample letter, once added, fills the notifications panel's first button and opens from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/GameNotificationsDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/InGameUI.h"
#include "GameStartUp.h"

namespace {

struct SampleNoticeRun : GameStartUp {};

TEST_F(SampleNoticeRun, ApprovalScriptAndLetterReachTheInterface) {
  CopyTestPageFonts(root);
  // The letter's icons, as the data build converts them.
  fsys::create_directories(root / "ui/doka/assets/notifications");
  for (const char* name : {"scroll", "default"}) {
    const std::string convert = std::string(ZUN_TEXCONV) + " " +
                                (root / "ui/doka/assets/notifications" / (std::string(name) + ".tga")).string() +
                                " " + ZUN_TEXTURE_SOURCES + "/notify_" + name + ".png >/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0);
  }
  UseNullDevice();
  KOB::SetCommandLine("-world Sample");
  ZUN::Game game;
  ZUN::TheGame = &game;
  ASSERT_TRUE(game.Init());
  ASSERT_TRUE(game.PrecacheMainMenu());
  ASSERT_TRUE(game.StartRun());
  DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(ui->GetApprovalParts(), nullptr);
  {
    // The script's parts: 20, 15, 10 and 5.
    ui->UpdateApprovalMeter(true);
    EXPECT_EQ(*ui->GetApprovalParts(), (std::vector<int>{20, 15, 10, 5}));
    EXPECT_STREQ(ui->GetControl<DOKA::CUIButton>(DOKA::CInGameInterfaceDlg::kIdRomeApproval)->GetHelpText({}),
                 "Rome approval: 50 / 100");

    // The letter: its button shows, and a click on it runs its OnOpen, which opens its message.
    auto* realm = dynamic_cast<ZUN::ZUNRealm*>(TAZ::GetCurrentSession()->GetRealm());
    ASSERT_NE(realm, nullptr);
    const KOB::s32 letter = realm->GetNotifications().Add(realm, "SampleNotice");
    ASSERT_NE(letter, 0);
    ui->ShowNotifications(true);
    auto* panel = dynamic_cast<DOKA::CNotificationsDlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kNotifications));
    ASSERT_NE(panel, nullptr);
    panel->Refresh();
    DOKA::CUIButton* button = panel->GetControl<DOKA::CUIButton>(DOKA::CNotificationsDlg::kFirstButton);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->GetImage(), nullptr);
    ZUN::NotificationInfo info;
    ASSERT_TRUE(realm->GetNotifications().GetInfo(letter, info));
    EXPECT_EQ(info.title, "[[9670][A letter from Rome][]]");
    EXPECT_TRUE(info.disappearOnRead);
    realm->GetNotifications().CallHook(letter, "OnOpen");
    // The command runs as the letter's thread with the next updates.
    for (int pass = 0; pass < 20 && !ZUN::InGameUI::IsNotificationMessageOf(letter); ++pass) game.RunPass();
    EXPECT_TRUE(ZUN::InGameUI::IsNotificationMessageOf(letter));
    // The letter names no place to look at: its message offers its help page but no eye button.
    using Message = DOKA::CNotificationMessageDlg;
    auto* message = dynamic_cast<Message*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kNotificationMessage));
    ASSERT_NE(message, nullptr);
    const auto shown = [message](DOKA::s32 id) {
      const DOKA::CWindow* button = message->FindChild(id);
      return button && button->HasStyle(DOKA::kStyleVisible);
    };
    EXPECT_FALSE(shown(Message::kEyeWithHelp));
    EXPECT_FALSE(shown(Message::kEye));
    EXPECT_TRUE(shown(Message::kHelp));
    // Closed, it is seen and leaves the list.
    ZUN::InGameUI::CloseNotificationMessage();
    EXPECT_FALSE(realm->GetNotifications().Contains(letter));
  }
  game.Done();
  ZUN::TheGame = nullptr;
  KOB::SetCommandLine("");
}

}  // namespace
