/*
 * Builds a clickable map from the active campaign map and the mission list, and turns clicks into
 * a mission change or a way out. Refresh drops the old icons, matches missions to the map's
 * realms, makes the town buttons and lets PlaceMap move picture and buttons together. Commands
 * reach HandleMessage, which turns an icon's control id back into an index shared by the parallel
 * icon vectors. Two file-level variables outlive a screen: the pointer to the one over the game,
 * and the count of loaded screens that constructor and destructor keep in balance.
 */
#include "ZUN/screens/CampaignDlg.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/PictureMapping.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category& Log() { return KOB::Debug::g_CatDebug; }

// Bracketed texts looked up; the inline texts of the data files shown as they are.
std::string Translated(const std::string& text) {
  if (!KOB::IsBracketedText(text)) return text;
  std::string out;
  KOB::TranslateString(out, text);
  return out;
}

bool FileExists(const std::string& path) {
  return KOB::FS::IsSafePath(path.c_str()) && KOB::FS::Exists(path.c_str());
}

// A picture of the interface's resource loader; null when it does not load.
CBitmap* LoadPicture(const std::string& path) {
  CRL* loader = GetResourceLoader();
  void* object = nullptr;
  // A non-null result is an error, here and wherever a Result is tested in this code.
  if (!loader || loader->Load(RES_IMAGE_OPTIONS, path.c_str(), &object, -1)) return nullptr;
  return static_cast<CBitmap*>(object);
}

// Release wants the address of a pointer, hence the local copy. A null picture is ignored, so
// callers may pass one that never loaded.
void ReleasePicture(CBitmap* picture) {
  CRL* loader = GetResourceLoader();
  void* object = picture;
  if (loader && object) loader->Release(RES_IMAGE, &object);
}

}  // namespace

CCampaignDlg* CCampaignDlg::Open(CWindow* parent) { return new CCampaignDlg(parent); }

namespace {
CCampaignDlg* g_OverGame = nullptr;
// The screens whose layout loaded: each holds the game while it is open.
int g_Holding = 0;

// A world folder as the main menu names it, without the closing '/' and in lower case.
std::string WorldKey(std::string world) {
  while (!world.empty() && world.back() == '/') world.pop_back();
  return KOB::ToLower(world);
}
}  // namespace

bool CCampaignDlg::HoldsGame() { return g_Holding > 0; }

bool CCampaignDlg::IsMenuWorldsFirstStep() {
  const std::string world = WorldKey(ZUN::GameState::GetWorld());
  if (world != WorldKey(CMainMenuDlg::kCollectionWorld) &&
      world != WorldKey(CMainMenuDlg::kCampaignScreenWorld))
    return false;
  const ZUN::Mission* mission = ZUN::Campaign::GetCurrentMission();
  const std::vector<ZUN::Mission>& missions = ZUN::Campaign::GetMissions();
  // This compares addresses, not ids: the current mission has to be the very first element of the
  // list itself.
  return mission && !missions.empty() && mission == &missions.front();
}

CCampaignDlg* CCampaignDlg::OpenOverGame() {
  if (!g_OverGame) {
    CWindow* desktop = ZUN::GetDesktop();
    if (!desktop) return nullptr;
    CCampaignDlg* screen = Open(desktop);
    // The screen is not yet in g_OverGame, so a failure deletes it without leaving a pointer
    // behind, and the next call tries again.
    if (screen->GetLoadResult() || screen->Show()) {
      delete screen;
      return nullptr;
    }
    // The size is set before Refresh, because the icons and the map picture are placed from
    // m_Rect.
    screen->SetRect(desktop->Bounds(), true, true);
    g_OverGame = screen;
  }
  g_OverGame->Refresh();
  return g_OverGame;
}

// The destructor resets g_OverGame, and deleting null does nothing, so this may be called with no
// screen open.
void CCampaignDlg::CloseOverGame() { delete g_OverGame; }

CCampaignDlg* CCampaignDlg::GetOverGame() { return g_OverGame; }

CCampaignDlg::CCampaignDlg(CWindow* parent) : CampaignDlg(parent) {
  SetBackdrop(true);
  m_LoadResult = Load(kLayout, nullptr, nullptr, GameControlTypes());
  // A failed load returns before the hold count and the pause are touched. The destructor tests
  // m_LoadResult for the same reason: it must not lower a count that was never raised.
  if (m_LoadResult) {
    KOB_ERROR(Log(), "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  ++g_Holding;
  // Recorded once at opening, so a later change of the current mission does not alter where Leave
  // goes.
  m_FromMenuWorld = IsMenuWorldsFirstStep();
  if (ZUN::ZUNGameSession* session = ZUN::GameState::GetSession()) {
    // Notes whether this screen did the pausing. A game that was already paused stays paused when
    // the screen goes.
    m_PausedGame = !session->IsPaused();
    session->SetPaused(true);
  }
}

CCampaignDlg::~CCampaignDlg() {
  if (g_OverGame == this) g_OverGame = nullptr;
  if (!m_LoadResult) --g_Holding;
  ClearIcons();
  // The button lets go of the picture before it is released, so it never refers to a released
  // bitmap. An image other than m_MapPicture is left alone.
  if (CUIButton* map = GetControl<CUIButton>(kIdMap))
    if (map->GetImage() == m_MapPicture) map->SetImage(nullptr, -1, -1, "AAAAA", 1);
  ReleasePicture(m_MapPicture);
  if (m_PausedGame)
    if (ZUN::ZUNGameSession* session = ZUN::GameState::GetSession()) session->SetPaused(false);
}

void CCampaignDlg::SetText(s32 id, const std::string& text) {
  if (CUITextEx* control = GetControl<CUITextEx>(id)) control->SetText(text.c_str(), true);
}

void CCampaignDlg::EnableStart(bool enable) {
  // The first argument holds the styles to add, the second those to remove.
  if (CWindow* start = FindChild(kIdStart))
    start->ModifyStyle(enable ? 0 : kStyleDisabled, enable ? kStyleDisabled : 0, true);
}

void CCampaignDlg::ClearIcons() {
  // The button is the only place that keeps its picture, so the picture is fetched first, then
  // detached and released, and only then is the button deleted.
  for (CUIButton* icon : m_Icons) {
    CBitmap* picture = icon->GetImage();
    icon->SetImage(nullptr, -1, -1, "AAAAA", 1);
    ReleasePicture(picture);
    delete icon;
  }
  m_Icons.clear();
  m_IconRealms.clear();
  m_IconMissions.clear();
  m_IconStatus.clear();
}

void CCampaignDlg::Refresh() {
  const s32 previous = m_Selected;
  ClearIcons();
  const ZUN::UICampaign::Map* active = ZUN::UICampaign::GetActiveMap();
  if (!active) {
    // No icons are left for the old selection to name; the panel says there is nothing to choose.
    m_Selected = -1;
    m_Map = {};
    std::string title;
    KOB::Translate(title, ZUN::UICampaign::kDefaultTitle);
    SetText(kIdMapTitle, "<center>" + title);
    // With m_Selected already -1 this selects nothing; it writes the prompt into the panel and
    // disables the start button.
    SelectIcon(-1);
    Invalidate(nullptr, true);
    return;
  }
  m_Map = *active;
  SetText(kIdMapTitle, "<center>" + Translated(m_Map.title));
  LoadMapImage(m_Map.image);

  // Each realm entry's state from the campaign's missions, in list order: the first active
  // mission of a realm is the one its town starts.
  const size_t count = m_Map.realms.size();
  std::vector<s32> status(count, kNoIcon);
  std::vector<const ZUN::Mission*> missions(count, nullptr);
  for (const ZUN::Mission& mission : ZUN::Campaign::GetMissions()) {
    size_t entry = 0;
    while (entry < count && !(m_Map.realms[entry].realm == mission.realm)) ++entry;
    if (entry == count) continue;
    // An active mission wins whatever the order of the list: it overwrites kVisited, while the
    // test below keeps a later finished mission from lowering kAvailable. A visited realm keeps a
    // null mission.
    if (mission.availability == ZUN::Mission::mActive) {
      status[entry] = kAvailable;
      if (!missions[entry]) missions[entry] = &mission;
    } else if (status[entry] != kAvailable && mission.wasAvailable) {
      status[entry] = kVisited;
    }
  }

  for (size_t entry = 0; entry < count; ++entry) {
    if (status[entry] == kNoIcon) continue;
    const ZUN::UICampaign::MapRealm& town = m_Map.realms[entry];
    const ZUN::RealmEntry* realm = ZUN::GameState::FindRealm(town.realm);
    // Realms can be skipped here or for a missing picture, so an icon's index may differ from its
    // entry in m_Map.realms. The four vectors are filled together after the last possible skip,
    // which keeps them parallel.
    if (!realm) continue;
    const std::string path =
        !town.image.empty() && FileExists(town.image) ? town.image : std::string(kDefaultTown);
    CBitmap* picture = LoadPicture(path);
    if (!picture) {
      KOB_ERROR(Log(), "Can't load realm image: %s", path.c_str());
      continue;
    }
    const s32 left = town.x + m_Rect.left, top = town.y + m_Rect.top;
    // The picture stacks three rows, so the button is a third of its height, and right and bottom
    // are inclusive. A 64x192 picture at 100,50 on a screen at 0,0 covers 100 to 163 and 50 to
    // 113.
    const Rect r{s16(left), s16(top), s16(left + picture->GetWidth() - 1),
                 s16(top + picture->GetHeight() / 3 - 1)};
    // The id is built from the count before this icon is added, so the third icon gets 8194 and
    // HandleMessage gets index 2 back by subtraction.
    auto* icon = new CUIButton(this, &r, kStyleVisible, kIdFirstIcon + GetIconCount(), 0);
    icon->SetImage(picture, -1, -1, "AAAAA", 3);
    icon->SetRow(status[entry] == kVisited ? kRowVisited : kRowAvailable, true);
    icon->SetHelpText(Translated(realm->description).c_str());
    m_Icons.push_back(icon);
    m_IconRealms.push_back(realm);
    m_IconMissions.push_back(missions[entry]);
    m_IconStatus.push_back(status[entry]);
  }

  PlaceMap();
  EnableStart(false);
  // The old index survives only if it is in range of the new icons and names an available town.
  const s32 kept = IsIcon(previous) && m_IconStatus[size_t(previous)] == kAvailable ? previous : -1;
  // SelectIcon leaves m_Selected unchanged for an invalid index, so it must be -1 beforehand for
  // "none" to take effect.
  m_Selected = -1;
  SelectIcon(kept);
  Invalidate(nullptr, true);
}

// Does not give the previously selected icon its normal row back. Callers see to that:
// OnIconClicked resets the row, and Refresh passes freshly made icons.
void CCampaignDlg::SelectIcon(s32 index) {
  if (IsIcon(index)) {
    m_Icons[size_t(index)]->SetRow(kRowSelected, true);
    m_Selected = index;
  }
  ShowMissionInfo(m_Selected);
  EnableStart(m_Selected != -1);
}

void CCampaignDlg::OnIconClicked(s32 index) {
  // Visited towns and the town already selected do not react to a click.
  if (!IsIcon(index) || m_IconStatus[size_t(index)] != kAvailable || index == m_Selected) return;
  if (IsIcon(m_Selected)) m_Icons[size_t(m_Selected)]->SetRow(kRowAvailable, true);
  m_Selected = -1;
  SelectIcon(index);
}

void CCampaignDlg::ShowMissionInfo(s32 index) {
  const ZUN::Mission* mission = IsIcon(index) ? m_IconMissions[size_t(index)] : nullptr;
  const ZUN::RealmEntry* realm = IsIcon(index) ? m_IconRealms[size_t(index)] : nullptr;
  std::string info;
  if (mission) {
    info = "<color 200 200 0>" + Translated(mission->name) + "<color 255 255 255>\n\n" +
           Translated(mission->descr) + "\n\n";
  } else {
    bool anyMission = false;
    // Visited towns carry a null mission, so a map with nothing but visited towns shows
    // kNoMissions rather than the request to choose.
    for (const ZUN::Mission* m : m_IconMissions) anyMission = anyMission || m;
    KOB::Translate(info, anyMission ? kChooseTown : kNoMissions);
  }
  std::vector<ZUN::Bonus> bonuses;
  ZUN::Bonuses::GetActive(bonuses);
  if (!bonuses.empty()) {
    std::string title;
    KOB::Translate(title, kBonusesTitle);
    info += "<color 200 200 0>" + title + "<color 255 255 255>\n";
    for (const ZUN::Bonus& bonus : bonuses) info += Translated(bonus.name) + "\n";
  }
  SetText(kIdInfo, info);
  SetText(kIdTownTitle, mission && realm ? "<center><color 200 200 0>" + Translated(realm->description) +
                                               "<color 255 255 255>"
                                         : std::string());
}

void CCampaignDlg::LoadMapImage(const std::string& path) {
  // The path is stored below even when the picture fails to load, so later refreshes do not try
  // the same path again. An empty path keeps the picture already shown.
  if (path == m_MapPath) return;
  CUIButton* map = GetControl<CUIButton>(kIdMap);
  if (!map || path.empty()) return;
  CBitmap* old = m_MapPicture;
  map->SetImage(nullptr, -1, -1, "AAAAA", 1);
  ReleasePicture(old);
  m_MapPicture = LoadPicture(path);
  if (!m_MapPicture) KOB_ERROR(Log(), "Can't load map image: %s", path.c_str());
  map->SetImage(m_MapPicture, -1, -1, "AAAAA", 1);
  map->Invalidate(nullptr, true);
  m_MapPath = path;
}

namespace {

// The origin on one axis that puts the towns' extent [lo, hi] (from the origin) inside
// [min, max], moved as little as needed from want; the first town wins when both cannot hold.
s32 FitTowns(s32 want, s32 lo, s32 hi, s32 min, s32 max) {
  // The lower bound is applied last and therefore wins. With want -200, towns from 100 to 900 and
  // limits 8 to 700, the first test holds (700), then -100 is below 8 and the origin becomes -92;
  // the far town ends at 808.
  if (want + hi > max) want = max - hi;
  if (want + lo < min) want = min - lo;
  return want;
}

}  // namespace

void CCampaignDlg::PlaceMap() {
  // The picture is centred on the screen; on a screen smaller than the picture it moves as little
  // as needed for every town to lie on the screen and clear of the side panel.
  CUIButton* map = GetControl<CUIButton>(kIdMap);
  if (!map) return;
  const Rect old = map->Bounds();
  const CBitmap* picture = map->GetImage();
  const s32 w = picture ? picture->GetWidth() : old.Width();
  const s32 h = picture ? picture->GetHeight() : old.Height();
  // Negative for a picture wider than the screen: 1280 on 1024 gives -128, which cuts both sides
  // equally.
  s32 x = m_Rect.left + (m_Rect.Width() - w) / 2;
  s32 y = m_Rect.top + (m_Rect.Height() - h) / 2;
  if (!m_Icons.empty()) {
    constexpr s32 kMargin = 8;
    s32 right = m_Rect.right;
    // A visible panel ends the free area one column before its left edge; a hidden one takes no
    // room.
    if (const CWindow* panel = FindChild(kIdPanel); panel && panel->HasStyle(kStyleVisible))
      right = std::min<s32>(right, panel->Bounds().left - 1);
    // The towns' extent from the screen's corner, where Refresh made them.
    Rect towns = m_Icons.front()->Bounds();
    for (const CUIButton* icon : m_Icons) {
      const Rect& b = icon->Bounds();
      towns = Rect{std::min(towns.left, b.left), std::min(towns.top, b.top),
                   std::max(towns.right, b.right), std::max(towns.bottom, b.bottom)};
    }
    x = FitTowns(x, towns.left - m_Rect.left, towns.right - m_Rect.left, m_Rect.left + kMargin,
                 right - kMargin);
    y = FitTowns(y, towns.top - m_Rect.top, towns.bottom - m_Rect.top, m_Rect.top + kMargin,
                 m_Rect.bottom - kMargin);
  }
  const Rect placed{s16(x), s16(y), s16(x + w - 1), s16(y + h - 1)};
  // Both rectangles given to the mapping below have the picture's size, so only the origin differs
  // between them.
  if (placed != old) map->SetRect(placed, true, false);
  // Refresh put the towns on the picture as if it stood at the screen's corner; they go with it.
  const PictureMapping onPicture{
      Rect{m_Rect.left, m_Rect.top, s16(m_Rect.left + w - 1), s16(m_Rect.top + h - 1)}, placed};
  for (CUIButton* icon : m_Icons) {
    const Rect r = onPicture.Follow(icon->Bounds());
    if (r != icon->Bounds()) icon->SetRect(r, true, false);
  }
}

void CCampaignDlg::Leave() {
  if (LeadsToMainMenu()) {
    ZUN::GameRun::RequestChangeWorld(ZUN::GameRun::kMainMenuWorld);
    ZUN::GameRun::SetMainMenu(true);
  }
  Close(0);
}

MessageResult CCampaignDlg::HandleMessage(CMessage* message) {
  if (message->code != kMsgCommand) return CampaignDlg::HandleMessage(message);
  const s32 id = s32(u32(message->param1));
  if (id == kIdStart) {
    // The mission is checked for null as well, since an icon need not have one. The screen is not
    // closed here.
    if (IsIcon(m_Selected))
      if (const ZUN::Mission* mission = m_IconMissions[size_t(m_Selected)])
        ZUN::GameState::ChangeMission(mission->id);
    return 0;
  }
  if (id == kIdIdle) return 0;
  if (id == kIdClose) {
    Leave();
    return 0;
  }
  // An id beyond the last icon is turned away by IsIcon in OnIconClicked. Unlike the buttons
  // above, these commands also go on to the base class.
  if (id >= kIdFirstIcon) OnIconClicked(id - kIdFirstIcon);
  return CampaignDlg::HandleMessage(message);
}

}  // namespace DOKA
