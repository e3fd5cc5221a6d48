#include "ZUN/screens/LoadingDlg.h"

#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "KOB/loc.h"
#include "ZUN/screens/OptionsFile.h"
#include "ZUN/screens/StandInLog.h"
#include "ZUN/screens/Tips.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {
CLoadingDlg* g_Screen = nullptr;
}  // namespace

using ZUN::g_CatScreens;

CLoadingDlg::CLoadingDlg(CWindow* parent) : CUIKOBDialog(parent) {
  SetBackdrop(true);
  if (Load(kLayout)) {
    // Never shown: hidden, it neither covers the game nor takes its clicks.
    KOB_LOG(g_CatScreens, "Loading screen without its layout \"%s\"", kLayout);
    ModifyStyle(0, kStyleVisible, false);
    return;
  }
  Show();
}

CLoadingDlg::~CLoadingDlg() {
  if (g_Screen == this) g_Screen = nullptr;
}

void CLoadingDlg::Open() {
  Close();
  IsLoadingScreenOpen = &CLoadingDlg::IsOpen;
  CWindow* desktop = ZUN::GetDesktop();
  if (!desktop) {
    KOB_LOG(g_CatScreens, "Loading screen not shown: no interface");
    return;
  }
  g_Screen = new CLoadingDlg(desktop);
  const Rect screen{0, 0, s16(KOB::Terminal::GetWidth() - 1),
                    s16(KOB::Terminal::GetHeight() - 1)};
  g_Screen->SetRect(screen, true, true);
}

void CLoadingDlg::Close() {
  CLoadingDlg* screen = g_Screen;
  g_Screen = nullptr;
  if (!screen) return;
  delete screen;
  KOB_LOG(g_CatScreens, "Loading screen closed");
}

bool CLoadingDlg::IsOpen() { return g_Screen != nullptr; }

CLoadingDlg* CLoadingDlg::Get() { return g_Screen; }

Result CLoadingDlg::Show() {
  if (Result r = CUISDialog::Show()) return r;
  ShowTip();
  PostMessage(this, kMsgTick, 0, 0, kTickMs);
  Advance();
  return nullptr;
}

void CLoadingDlg::ShowTip() {
  KOB::RCPtr<KOB::IIni> options = ZUN::OptionsFile::Read();
  if (!options) {
    // The start-up writes the file before any loading screen; without it no tip state can last.
    KOB_LOG(g_CatScreens, "Loading screen without a tip: the options file cannot be read");
    return;
  }
  if (!options->HasKey("Misc", "ShowTips")) {
    // First start: tips from the next loading screen on.
    options->SetInt("Misc", "ShowTips", 1);
    ZUN::OptionsFile::Write(*options);
    return;
  }
  const int show = options->GetInt("Misc", "ShowTips") != 0 ? 1 : 0;
  const std::string stored = options->GetString("Misc", "ShowTips");
  if (stored != "0" && stored != "1") {
    // The file is made to say what the screen does with the value.
    KOB_ERROR(g_CatScreens, "AppData/options.ini: [Misc] ShowTips=%s is not 0 or 1; %d is used",
              stored.c_str(), show);
    options->SetInt("Misc", "ShowTips", show);
    ZUN::OptionsFile::Write(*options);
  }
  if (show == 0) return;
  CUITextW* text = GetControl<CUITextW>(kIdTip);
  if (!text) return;
  const ZUN::Tip tip = ZUN::NextTip(kTips);
  std::string shown;
  KOB::TranslateString(shown, tip.text);
  text->SetText(shown.c_str(), true);
  KOB_LOG(g_CatScreens, "Loading screen tip: %s", shown.c_str());
}

void CLoadingDlg::Advance() {
  if (CUIButton* button = GetControl<CUIButton>(kIdAnimation))
    button->SetRow(button->GetRow() + 1, true);
}

MessageResult CLoadingDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgTick) {
    Advance();
    PostMessage(this, kMsgTick, 0, 0, kTickMs);
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA
