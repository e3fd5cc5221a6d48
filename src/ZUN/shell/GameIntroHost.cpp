/*
 * Serves the mission intro's requests by passing them on to the game's parts. FindMission turns an
 * id into the mission's media and a pointer to its record, and ShowBriefing hands that pointer to
 * the screen interface. InstallIntroHost has to run before the intro can reach any of this;
 * IntroMissionId gives the id that FindMission takes.
 */
#include "ZUN/shell/GameIntroHost.h"

#include <algorithm>

#include "KOB/crDebug.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/MissionBriefingDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/Splash.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatIntro("MissionIntro", true, 0);

class GameIntroHost final : public IntroHost {
 public:
  bool FindMission(s32 id, IntroMission& out) override {
    const std::vector<Campaign::Mission>& missions = Campaign::GetMissions();
    if (id < 0 || std::size_t(id) >= missions.size()) return false;
    const Campaign::Mission& m = missions[std::size_t(id)];
    out.movie = m.movie;
    out.picture = m.screen;
    out.voice = m.voice.GetText();
    out.briefing = m.briefingDescr;
    // The pointer leads into the campaign's own list, so it is good only while that vector is
    // unchanged.
    out.record = &m;
    return true;
  }
  void PlayMovie(const char* file) override { ZUN::PlayMovie(file); }
  void ShowBriefing(const IntroMission& mission, s32 kind, void (*onClosed)()) override {
    KOB_LOG(g_CatIntro, "Briefing (kind %d)", int(kind));
    ScreenInterface::ShowMissionText(mission.record, kind, onClosed);
    // Only the briefing ends the intro: without one (no screen interface, or a briefing layout
    // that does not load) nobody could, and the game would stay paused under the picture.
    const DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
    if (!screen || !screen->GetHostedText()) {
      KOB_ERROR(g_CatIntro, "No briefing to show (kind %d): the intro ends at once", int(kind));
      // Here onClosed runs before ShowBriefing returns, so the caller must be ready for the intro
      // to end inside the call.
      if (onClosed) onClosed();
    }
  }
  void LockCamera(bool lock) override {
    if (!TheGame) return;
    if (lock)
      TheGame->LockCamera();
    else
      TheGame->UnlockCamera();
  }
  void ClearBriefing() override { ScreenInterface::ClearText(); }
  bool HasPictureLayer() override { return UITextureLayer::Get() != nullptr; }
  void SetPicture(const DOKA::CBitmap& picture, int alpha) override {
    UITextureLayer::SetPicture(&picture, ToOpacity(alpha));
  }
  void SetPictureAlpha(int alpha) override { UITextureLayer::SetAlpha(ToOpacity(alpha)); }
  void ReleasePicture() override { UITextureLayer::ReleasePicture(); }
  void ShowPictureLayer(bool show) override { UITextureLayer::SetShown(show); }

 private:
  // Without the clamp the cast would wrap: 300 would give 44 instead of 255.
  static KOB::u8 ToOpacity(int alpha) { return KOB::u8(std::clamp(alpha, 0, 255)); }
};

}  // namespace

void InstallIntroHost() {
  // Static, because SetHost gets only the address and the host must outlive this function.
  static GameIntroHost host;
  MissionIntro::SetHost(&host);
  DOKA::CScreenInterfaceDlg::SetBriefingOpener([](DOKA::CWindow* parent, KOB::s32 mode) {
    return static_cast<DOKA::MissionBriefingDlg*>(DOKA::CMissionBriefingDlg::Open(parent, mode));
  });
}

// Compares addresses, not contents: the third entry of the list gives 2, while a copy of it gives
// -1, as null does.
KOB::s32 IntroMissionId(const Mission* mission) {
  const std::vector<Campaign::Mission>& missions = Campaign::GetMissions();
  for (std::size_t i = 0; i < missions.size(); ++i)
    if (&missions[i] == mission) return KOB::s32(i);
  return -1;
}

}  // namespace ZUN
