/*
 * Shows the challenge towns on a scaled picture, a score box for the highlighted town, and a
 * details dialog that starts a challenge. The map's Show stores the laid-out rectangles, resizes
 * the dialog, scales the picture's parts and then makes the town buttons; the order matters
 * because buttons are mapped from the stored rectangle to the resized area. A button's id is
 * kFirstTown plus the realm number, which ties mouse, score box and details together. The details
 * dialog counts scores up by posting itself timed messages, then passes the chosen options to the
 * game.
 */
#include "ZUN/screens/ChallengeMapDlg.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crRegex.h"
#include "KOB/crSystem.h"
#include "KOB/fsUtil.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/PictureMapping.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/UserProfiles.h"
#include "platform/plTime.h"

namespace DOKA {

namespace {

using ZUN::ChallengeMode;

KOB::Debug::Category g_CatChallengeMap("ChallengeMap", true, 0);
// The control id of the highlighted town, 0 for none. It lives outside the dialog, so the map's
// destructor has to reset it.
s32 g_Highlighted = 0;
// When set, this replaces the platform's tick counter as the clock of the count-up.
std::function<u32()> g_Clock;

constexpr const char* kSoundCycle = "Sounds/UI/UI_DigitCycleSound.wav";
constexpr const char* kSoundMax = "Sounds/UI/UI_DigitMaxReached.wav";

u32 ClockMs() { return g_Clock ? g_Clock() : platform::TickMs(); }

int PlaySound(const char* file) {
  int channel = -1;
  KOB::Sound::PlayFile(file, KOB::Atom("UI"), 0, channel);
  return channel;
}

void SetText(CUIDialog* d, s32 id, const std::string& text) {
  if (CUITextW* t = d->GetControl<CUITextW>(id)) t->SetText(text.c_str(), true);
}

std::string Number(KOB::s64 value) {
  std::string text;
  KOB::FormatTranslated(text, "[[6][%d1][]]", value);
  return text;
}

std::string Translated(const std::string& text) {
  std::string out;
  KOB::TranslateString(out, text);
  return out;
}

void Hide(CUIDialog* d, s32 id) { d->ModifyChildStyle(id, 0, kStyleVisible, true); }
void ShowControl(CUIDialog* d, s32 id) { d->ModifyChildStyle(id, kStyleVisible, 0, true); }

// Right and bottom belong to the rectangle, as in the "- 1" sums used to build one.
bool Contains(const Rect& r, Point p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The regular expression that finds a realm's town icon: the stem taken literally, then the
// icon's map position.
std::string IconPattern(const std::string& stem) {
  std::string p;
  for (char c : stem) {
    // Escapes the characters with a meaning in a pattern: the stem "a.b" gives
    // "a\.b(\d+)x(\d+)\.tga", where group 1 is x and group 2 is y.
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) p += '\\';
    p += c;
  }
  return p + "(\\d+)x(\\d+)\\.tga";
}

// The background of the challenge screens: the picture of the list for the control's size, set
// into the control, sized to the picture and centred on the parent. A control that already shows
// that picture keeps it.
Result PlaceBackground(CUIDialog* d, DialogPictures& pictures, const ZUN::BackgroundList& list,
                       s32 id) {
  // The control must exist, as the pointer is used unchecked; the map's Show tests for it before
  // calling.
  CUIDarkFrame* frame = d->GetControl<CUIDarkFrame>(id);
  const std::string name = list.FindName(frame->Bounds().Width(), frame->Bounds().Height());
  if (name.empty()) return NOTFOUND;
  if (pictures.Holds(d, id)) return nullptr;
  if (!pictures.Set(d, id, name)) return NOTFOUND;
  // Inclusive edges again: a 1024x768 picture gives 0, 0, 1023, 767 before centring.
  Rect r{0, 0, s16(frame->GetImageWidth() - 1), s16(frame->GetImageHeight() - 1)};
  Rect::CenterOn(r, d->GetParent() ? d->GetParent()->Bounds() : d->Bounds());
  frame->SetRect(r, true, false);
  return nullptr;
}

bool OnlineEntry(s32 realmId, ZUN::HighScore::OnlineEntry& out) {
  std::vector<ZUN::HighScore::OnlineEntry> list;
  // The online list is indexed by realm id, so a list too short for the id counts as no entry.
  if (realmId < 0 || !ZUN::HighScore::GetOnlineList(list) || list.size() <= size_t(realmId))
    return false;
  out = list[size_t(realmId)];
  // A score of zero also means no entry, though out has been written by then; callers use it only
  // on true.
  return out.score != 0;
}

}  // namespace

// ---- pictures -----------------------------------------------------------------------------

bool DialogPictures::Set(CUIDialog* dialog, s32 id, const std::string& name) {
  CUIDarkFrame* frame = dialog->GetControl<CUIDarkFrame>(id);
  CRL* loader = GetResourceLoader();
  if (!frame || !loader || name.empty()) return false;
  void* object = nullptr;
  // The new picture is loaded before the old one is given up, so a failed load leaves the control
  // and its picture as they were.
  if (loader->Load(RES_IMAGE, name.c_str(), &object, -1) || !object) return false;
  for (auto it = m_Pictures.begin(); it != m_Pictures.end(); ++it) {
    if (it->first != id) continue;
    if (frame->GetImage() == it->second) frame->SetImage(nullptr);
    void* old = it->second;
    loader->Release(RES_IMAGE, &old);
    // Erasing invalidates the iterator, hence the break. One entry is enough to look for, because
    // replacing it here keeps ids unique in the list.
    m_Pictures.erase(it);
    break;
  }
  m_Pictures.emplace_back(id, static_cast<CBitmap*>(object));
  frame->SetImage(static_cast<CBitmap*>(object));
  // Setting a picture also shows its control. Callers rely on this: they hide an icon first and
  // let a successful Set bring it back.
  frame->ModifyStyle(kStyleVisible, 0, true);
  return true;
}

bool DialogPictures::Holds(CUIDialog* dialog, s32 id) const {
  CUIDarkFrame* frame = dialog->GetControl<CUIDarkFrame>(id);
  for (const auto& [pid, picture] : m_Pictures)
    if (pid == id) return frame && frame->GetImage() == picture;
  return false;
}

void DialogPictures::ReleaseAll(CUIDialog* dialog) {
  CRL* loader = GetResourceLoader();
  for (auto& [id, picture] : m_Pictures) {
    // Without a dialog there are no controls to detach from, and the pictures are only released.
    if (dialog)
      if (CUIDarkFrame* frame = dialog->GetControl<CUIDarkFrame>(id))
        if (frame->GetImage() == picture) frame->SetImage(nullptr);
    void* object = picture;
    if (loader) loader->Release(RES_IMAGE, &object);
  }
  m_Pictures.clear();
}

// ---- rollover -----------------------------------------------------------------------------

Result CHighscoreRolloverDlg::Show() {
  if (Result r = Load(kLayout)) return r;
  if (Result r = CUIKOBDialog::Show()) return r;
  // The box stays hidden until Highlight has placed and filled it.
  ModifyStyle(0, kStyleVisible, true);
  return nullptr;
}

void CHighscoreRolloverDlg::Fill(s32 realmId) {
  ChallengeMode::LoadLocalHighScores(realmId);
  // The entry is fetched before the list is cleared but read afterwards, so it is the pointer held
  // here that must keep it alive.
  KOB::RCPtr<ChallengeMode::ChallengeZV> best = ChallengeMode::GetLocalHighScore(0);
  ChallengeMode::ClearLocalHighScores();
  if (best) {
    ShowControl(this, 8704);
    ShowControl(this, 8705);
    // The icon returns only if a rank is found and its picture loads, so the icon of the town
    // shown before cannot remain.
    Hide(this, 8707);
    if (const ChallengeMode::ChallengeRank* rank = ChallengeMode::GetRank(best->score.total)) {
      m_Pictures.Set(this, 8707, rank->smallIcon);
      SetText(this, 8706, Translated(rank->name));
      ShowControl(this, 8706);
    }
    SetText(this, 8704, Number(best->score.total));
    SetText(this, 8705, best->playerName);
  } else {
    for (s32 id : {8707, 8704, 8705, 8706}) Hide(this, id);
  }
  // The online half is hidden before the lookup, so the early return below leaves it blank instead
  // of showing the previous town's score.
  for (s32 id : {8963, 8960, 8961, 8962}) Hide(this, id);
  ZUN::HighScore::OnlineEntry online;
  if (!OnlineEntry(realmId, online)) return;
  ShowControl(this, 8960);
  ShowControl(this, 8961);
  SetText(this, 8960, Number(online.score));
  SetText(this, 8961, online.name);
  if (const ChallengeMode::ChallengeRank* rank = ChallengeMode::GetRank(online.score)) {
    m_Pictures.Set(this, 8963, rank->smallIcon);
    SetText(this, 8962, Translated(rank->name));
    ShowControl(this, 8962);
  }
}

// ---- map ----------------------------------------------------------------------------------

CChallengeMapDlgNew::CChallengeMapDlgNew(CWindow* parent)
    : CUIKOBDialog(parent), m_Backgrounds(kBackgroundFolder) {
  SetBackdrop(true);
}

CChallengeMapDlgNew::~CChallengeMapDlgNew() {
  // Open details go first: they give their town button its row back.
  for (CWindow* child = m_FirstChild; child;) {
    // The sibling is read before the child may be deleted, since the link goes with it.
    CWindow* next = child->GetNextSibling();
    if (DOKA::QueryClass<CChallengeDetailsDlg>(child)) delete child;
    child = next;
  }
  delete m_Rollover;
  m_Rollover = nullptr;
  // This comes after the details dialogs, whose destructors still look up their town button and
  // change its row.
  DeleteTownButtons();
  m_Pictures.ReleaseAll(this);
  g_Highlighted = 0;
}

CChallengeMapDlgNew* CChallengeMapDlgNew::Open(CWindow* parent) {
  if (!parent) return nullptr;
  return OpenDetached<CChallengeMapDlgNew>([parent] {
    auto* d = new CChallengeMapDlgNew(parent);
    Result r = d->Load(kLayout);
    if (!r) r = d->Show();
    if (r) KOB_LOG(g_CatChallengeMap, "%s not shown: %s", kLayout, r);
    // A dialog that failed to load or show is still returned from here; m_Ready tells the two
    // cases apart.
    d->m_Ready = r == nullptr;
    return d;
  });
}

s32 CChallengeMapDlgNew::GetHighlighted() { return g_Highlighted; }

void CChallengeMapDlgNew::DeleteTownButtons() {
  // The search stops at the first missing id, so town ids must run without gaps. The buttons go
  // before their pictures are released, as they still hold them.
  for (s32 id = kFirstTown; CWindow* b = FindChild(id); ++id) delete b;
  if (CRL* loader = GetResourceLoader())
    for (CBitmap* picture : m_TownPictures) {
      void* object = picture;
      loader->Release(RES_IMAGE, &object);
    }
  m_TownPictures.clear();
}

Result CChallengeMapDlgNew::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  // Made once and kept for later calls of Show.
  if (!m_Rollover) {
    m_Rollover = new CHighscoreRolloverDlg(this);
    if (Result r = m_Rollover->Show()) return r;
  }
  // The picture as laid out, before the first change of size (a later Show stores the sizes
  // shown as the layout's).
  if (m_LaidPicture.IsEmpty()) {
    const auto* area = DOKA::QueryClass<CUIControl>(FindChild(kMapArea));
    // A layout without a map area uses the rectangle of the whole dialog as the picture, and then
    // no parts are recorded.
    m_LaidPicture = area ? area->GetStoredRect() : m_StoredRect;
    for (CWindow* c = m_FirstChild; area && c; c = c->GetNextSibling()) {
      // Only controls lying wholly inside the area count as parts. Town buttons are not among
      // them, since the first Show gets here before making any.
      auto* part = DOKA::QueryClass<CUIControl>(c);
      if (part && part != area && Rect::IsInside(part->GetStoredRect(), m_LaidPicture))
        m_LaidParts.emplace_back(part, part->GetStoredRect());
    }
  }
  // The controls follow their layout weights: on a smaller screen the panel shrinks into it.
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  ScalePicture();
  // The web page needs the online service: without a host there is nothing to open.
  const bool online = !ZUN::HighScore::WebPageUrl(ZUN::HighScore::GetService(), "", 0, "").empty();
  ModifyChildStyle(kWebPage, online ? 0 : kStyleDisabled, online ? kStyleDisabled : 0, true);
  // Without a background control Show ends here with success, and no town buttons are made.
  if (!GetControl<CUIDarkFrame>(kBackground)) return nullptr;
  if (Result r = PlaceBackground(this, m_Pictures, m_Backgrounds, kBackground)) return r;
  if (Result r = MakeTownButtons()) return r;
  // The buttons were created after the score box, so it is raised above them again.
  MoveChildToTop(m_Rollover, true);
  return nullptr;
}

Result CChallengeMapDlgNew::MakeTownButtons() {
  // A second Show makes the buttons anew.
  DeleteTownButtons();
  // An icon's name places it on the picture as laid out, from the area's corner less 32 x 96;
  // it stands on the same point of the picture wherever and however large the picture is shown.
  const CWindow* area = FindChild(kMapArea);
  const PictureMapping picture{m_LaidPicture, area ? area->Bounds() : m_Rect};
  // With the picture laid out at 40, 20, the offsets are 8 and -76, so an icon named with 300x200
  // has its corner at 308, 124 before it is mapped to the area shown.
  const s32 dx = m_LaidPicture.left - 32;
  const s32 dy = m_LaidPicture.top - 96;
  const std::string folder = std::string(kTownIcons) + KOB::GetLanguage() + "/";
  std::vector<std::string> files;
  try {
    KOB::FS::FindFiles(files, folder.c_str(), "*.tga");
  } catch (const KOB::Exception&) {
    // A folder that cannot be listed leaves no names, so the first realm finds no icon and the
    // method returns NOTFOUND.
    files.clear();
  }
  // The names are cut down to the part after the folder, which is put back in front when the icon
  // is loaded.
  for (std::string& f : files)
    if (f.rfind(folder, 0) == 0) f.erase(0, folder.size());

  CRL* loader = GetResourceLoader();
  // A realm without an icon ends the method rather than being skipped, which keeps the button ids
  // free of gaps for the loops that stop at the first missing id.
  for (s32 n = 0; const ChallengeMode::ChallengeRealm* realm = ChallengeMode::GetRealm(n); ++n) {
    KOB::RCPtr<KOB::Regex> regex;
    try {
      KOB::Regex::Create(regex, IconPattern(realm->button).c_str(), KOB::Regex::CASELESS);
    } catch (const KOB::Exception&) {
      return NOTFOUND;
    }
    std::string match;
    s32 x = 0, y = 0;
    for (const std::string& f : files) {
      KOB::RCPtr<KOB::Regex::MatchResults> results;
      regex->Match(results, f.c_str());
      if (!results || results->GetMatchCount() == 0) continue;
      KOB::RCPtr<KOB::Regex::MatchGroups> groups;
      results->GetMatch(groups, 0);
      KOB::Regex::Range whole, gx, gy;
      groups->GetGroup(whole, 0);
      groups->GetGroup(gx, 1);
      groups->GetGroup(gy, 2);
      match = whole.ToString();
      x = gx.ToInt();
      y = gy.ToInt();
      // The first file that matches decides; further icons for the same stem are not looked at.
      break;
    }
    if (match.empty()) {
      KOB_LOG(g_CatChallengeMap, "No town icon for challenge realm %d (%s) in %s", n,
              realm->button.c_str(), folder.c_str());
      return NOTFOUND;
    }
    void* object = nullptr;
    if (!loader) return nullptr;
    if (Result r = loader->Load(RES_IMAGE, (folder + match).c_str(), &object, -1)) return r;
    if (!object) return nullptr;
    auto* icon = static_cast<CBitmap*>(object);
    // Recorded at once, so that DeleteTownButtons can release it even if a later realm makes this
    // method return early.
    m_TownPictures.push_back(icon);
    // Positions from file names are clamped to the interface's coordinate range.
    const auto coord = [](KOB::s64 v) { return s16(std::clamp<KOB::s64>(v, -32768, 32767)); };
    // The sums are made in 64 bits, so a huge number in a file name is still intact when coord
    // clamps it.
    const KOB::s64 left = KOB::s64(x) + dx, top = KOB::s64(y) + dy;
    // The icon stacks two rows and the button shows one, hence half the height.
    const Rect r = picture.Follow(Rect{coord(left), coord(top), coord(left + icon->GetWidth() - 1),
                                       coord(top + icon->GetHeight() / 2 - 1)});
    auto* button = new CUIButton(this, &r, kStyleVisible, kFirstTown + n, 0);
    button->SetImage(icon, -1, -1, "AAAAA", 2);
    // Row 1 is the normal look; Highlight switches to row 0.
    button->SetRow(1, true);
  }
  return nullptr;
}

void CChallengeMapDlgNew::ScalePicture() {
  // The parts of the picture go with the area, as the towns on it do: the picture scales as one.
  const CWindow* area = FindChild(kMapArea);
  if (!area) return;
  const PictureMapping picture{m_LaidPicture, area->Bounds()};
  // Scaling starts from the rectangles as laid out, not from the current ones, so rounding does
  // not add up when Show runs again.
  for (const auto& [part, laid] : m_LaidParts) part->SetRect(picture.Map(laid), true, false);
}

CUIButton* CChallengeMapDlgNew::TownButtonAt(Point p) {
  // Where towns overlap, the one with the lowest id is taken.
  for (s32 id = kFirstTown; CWindow* w = FindChild(id); ++id)
    if (w->HasStyle(kStyleVisible) && Contains(w->Bounds(), p)) return DOKA::QueryClass<CUIButton>(w);
  return nullptr;
}

void CChallengeMapDlgNew::Highlight(CUIButton* button) {
  // The previous town gets its normal row back first, so that one town at a time looks
  // highlighted.
  if (g_Highlighted && g_Highlighted != button->GetId())
    if (auto* old = DOKA::QueryClass<CUIButton>(FindChild(g_Highlighted))) old->SetRow(1, true);
  button->SetRow(0, true);
  g_Highlighted = button->GetId();
  if (!m_Rollover) return;
  // Below the button, centred on it; above it where the map ends; never past the map's sides.
  // The map is the part of the area the towns are placed on that lies on the dialog (the whole
  // dialog without an area): the box stays inside the window drawn around it and on the screen.
  Rect m = m_Rect;
  if (const CWindow* area = FindChild(kMapArea)) {
    const Rect a = area->Bounds();
    // The overlap of area and dialog: the larger of the left and top edges, the smaller of the
    // right and bottom ones.
    m = Rect{std::max(a.left, m.left), std::max(a.top, m.top), std::min(a.right, m.right),
             std::min(a.bottom, m.bottom)};
  }
  const Rect b = button->Bounds();
  const s32 w = m_Rollover->Bounds().Width(), h = m_Rollover->Bounds().Height();
  // A button from 100 to 163 has its middle at 132, so a box 200 wide starts at 32.
  s32 left = (b.left + b.right + 1) / 2 - w / 2;
  s32 top = b.bottom + 1;
  // Two rows stay free between box and button: for a button top of 500 and a height of 120 the box
  // covers 378 to 497.
  if (top + h - 1 > m.bottom) top = b.top - 2 - h;
  if (left < m.left) left = m.left + 10;
  // Tested after the left side, so the right side has the last word. With the map ending at 1023
  // and a width of 200, the box runs from 814 to 1013.
  if (left + w - 1 > m.right) left = m.right - 10 - (w - 1);
  Rect r{s16(left), s16(top), s16(left + w - 1), s16(top + h - 1)};
  m_Rollover->SetRect(r, true, true);
  m_Rollover->Fill(button->GetId() - kFirstTown);
  m_Rollover->ModifyStyle(kStyleVisible, 0, true);
  MoveChildToTop(m_Rollover, true);
}

void CChallengeMapDlgNew::OnMouse(u32 code, Point p) {
  // The flag for messages passed on by a child is masked out, so both forms are handled alike.
  const u32 base = code & ~kMsgFromChild;
  if (base == kMsgMouseEnter) {
    if (CUIButton* town = TownButtonAt(p)) Highlight(town);
  } else if (base == kMsgMouseLeave) {
    // If the pointer is over a town, the highlight is left for the enter message to move, so the
    // box does not vanish between neighbouring towns. The desktop's current mouse point is
    // preferred to the one in the message.
    if (TownButtonAt(m_Desktop ? m_Desktop->GetMousePoint() : p)) return;
    if (auto* old = DOKA::QueryClass<CUIButton>(g_Highlighted ? FindChild(g_Highlighted) : nullptr))
      old->SetRow(1, true);
    g_Highlighted = 0;
    if (m_Rollover) m_Rollover->ModifyStyle(0, kStyleVisible, true);
  }
}

s32 CChallengeMapDlgNew::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  // A result of 1 means the key was not taken, and only then does the dialog handle it itself.
  if (const int r = OfferKeyToGameDialogs(this, event); r != 1) return r;
  return CUIKOBDialog::OnTerminalKey(event);
}

MessageResult CChallengeMapDlgNew::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    const s32 id = s32(u32(message->param1));
    if (id == kClose) {
      Close(0);
      return 0;
    }
    if (id == kWebPage) {
      ZUN::HighScore::OpenWebPage(0);
      return 0;
    }
    if (id >= kFirstTown) {
      // The score box is hidden first so that it does not stay on the map beside the details.
      if (m_Rollover) m_Rollover->ModifyStyle(0, kStyleVisible, true);
      CChallengeDetailsDlg::Open(this, DOKA::QueryClass<CUIButton>(FindChild(id)), id - kFirstTown);
      return 0;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- details ------------------------------------------------------------------------------

void CChallengeDetailsDlg::SetClock(std::function<u32()> clock) { g_Clock = std::move(clock); }

CChallengeDetailsDlg::CChallengeDetailsDlg(CChallengeMapDlgNew* map, CUIButton* town, s32 realmId)
    : CUIKOBDialog(map), m_RealmId(realmId), m_Map(map), m_Town(town) {}

CChallengeDetailsDlg::~CChallengeDetailsDlg() {
  // The count-up may still be sounding when the dialog goes, so sounds of this type are stopped
  // here.
  KOB::Sound::StopType(KOB::Atom("UI"));
  // The map deletes its town buttons only after its children.
  if (m_Town && m_Map && m_Map->FindChild(m_Town->GetId()) == m_Town) m_Town->SetRow(1, true);
  m_Pictures.ReleaseAll(this);
}

CChallengeDetailsDlg* CChallengeDetailsDlg::Open(CChallengeMapDlgNew* map, CUIButton* town,
                                                 s32 realmId) {
  if (!map) return nullptr;
  return OpenDetached<CChallengeDetailsDlg>([&] {
    auto* d = new CChallengeDetailsDlg(map, town, realmId);
    Result r = d->Load(kLayout);
    if (!r) r = d->Show();
    if (r) KOB_LOG(g_CatChallengeMap, "%s not shown: %s", kLayout, r);
    d->m_Ready = r == nullptr;
    return d;
  });
}

Result CChallengeDetailsDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  const ChallengeMode::ChallengeRealm* realm = ChallengeMode::GetRealm(m_RealmId);
  if (!realm) return NOTFOUND;
  const ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent();
  // The seed comes from the current player's profile and the realm; with no current player it is
  // 0.
  m_Challenge = ChallengeMode::GenerateChallenge(
      m_RealmId, player ? player->GetSeed(KOB::u32(m_RealmId)) : 0);
  if (!m_Challenge) return NOTFOUND;
  SetText(this, kRealmName, Translated(realm->realmText));
  SetText(this, kDescription, Translated(realm->description));
  const ChallengeMode::ChallengeProperty* goal =
      ChallengeMode::GetPropertyDescription(m_Challenge->goal);
  if (!goal) return NOTFOUND;
  std::string text;
  KOB::FormatTranslated(text, "[[4][%s1 (+%d2 pts)][]]", goal->descr, goal->score);
  SetText(this, kGoal, text);

  // Slots 0 and 1 are restrictions, 2 and 3 bonuses. Each takes two ids, the text and then its
  // button: i = 3 is the second bonus, with text at kFirstProperty + 6 and button at + 7.
  for (int i = 0; i < 4; ++i) {
    const bool bonus = i >= 2;
    const std::vector<KOB::Atom>& offered = bonus ? m_Challenge->bonuses : m_Challenge->restrictions;
    const size_t k = size_t(i % 2);
    const s32 textId = kFirstProperty + 2 * i;
    // With fewer than two on offer, the unused text and button are both hidden and disabled.
    if (k >= offered.size()) {
      ModifyChildStyle(textId, kStyleDisabled, kStyleVisible, true);
      ModifyChildStyle(textId + 1, kStyleDisabled, kStyleVisible, true);
      continue;
    }
    const ChallengeMode::ChallengeProperty* p = ChallengeMode::GetPropertyDescription(offered[k]);
    if (!p) return NOTFOUND;
    // The bonus text brings its own minus sign, so the score is made positive: -50 reads "(-50
    // pts)". It is widened before the negation, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    KOB::FormatTranslated(
        text,
        bonus ? "[[][<color 241 234 213>%s1\r\n<color 255 255 255>(-%d2 pts)][]]"
              : "[[][<color 241 234 213>%s1\r\n<color 255 255 255>(+%d2 pts)][]]",
        p->descr, bonus ? (p->score < 0 ? -KOB::s64(p->score) : KOB::s64(p->score)) : KOB::s64(p->score));
    if (CUITextEx* t = GetControl<CUITextEx>(textId)) t->SetText(text.c_str(), true);
    // Row 0 means not taken; the start command reads the choice back from the button's row.
    if (CUIButton* b = GetControl<CUIButton>(textId + 1)) b->SetRow(0, true);
  }

  ZUN::HighScore::OnlineEntry online;
  if (OnlineEntry(m_RealmId, online)) {
    m_BestOnline = online.score;
    SetText(this, kRowValue, Number(online.score));
    SetText(this, kRowValue + 1, online.name);
  }
  // Rank icons stay hidden until SetRank gives them a picture.
  Hide(this, kRowValue + 3);
  ChallengeMode::LoadLocalHighScores(m_RealmId);
  // Row 0 is the online score and row k the local entry k - 1. A row's ids start at kRowValue + 16
  // * row: score, name, rank name, rank icon.
  for (s32 k = 1; k < kRows; ++k) {
    Hide(this, kRowValue + 16 * k + 3);
    // Zero marks a row without a score, which Animate then leaves out.
    m_Target[k] = 0;
    if (KOB::RCPtr<ChallengeMode::ChallengeZV> e = ChallengeMode::GetLocalHighScore(k - 1)) {
      SetText(this, kRowValue + 16 * k + 1, e->playerName);
      m_Target[k] = e->score.total;
    }
    m_Shown[k] = 0;
  }
  m_Target[0] = m_BestOnline;
  m_Shown[0] = 0;
  ChallengeMode::ClearLocalHighScores();
  // Needs all targets in place, since Start takes the largest of them as the measure for the
  // count.
  Start();
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  return nullptr;
}

void CChallengeDetailsDlg::Start() {
  m_StartTime = ClockMs();
  m_Largest = *std::max_element(std::begin(m_Target), std::end(m_Target));
  m_Added = 0;
  // The first step runs at once and posts the message for the next one.
  Animate();
  // With no score in any row there is nothing to count and no cycling sound.
  if (m_Largest != 0) m_Sound = PlaySound(kSoundCycle);
}

void CChallengeDetailsDlg::SetRank(s32 row, KOB::s32 score) {
  const ChallengeMode::ChallengeRank* rank = ChallengeMode::GetRank(score);
  const s32 base = kRowValue + 16 * row;
  SetText(this, base + 2, rank ? Translated(rank->name) : std::string());
  if (rank) m_Pictures.Set(this, base + 3, rank->smallIcon);
}

void CChallengeDetailsDlg::Animate() {
  // Subtracting as u32 stays right when the tick counter wraps: from 4294967000 to 200 gives 496.
  // Widening first would make it negative.
  const KOB::s64 elapsed = KOB::s64(u32(ClockMs() - m_StartTime));
  // The total due by now, worked out from the elapsed time, so late messages are made up for and
  // rounding does not add up. For a largest score of 5000, a quarter of the time gives 1250; if
  // the next message comes at half time, the step is another 1250.
  const KOB::s64 quota = elapsed * m_Largest / kCountUpMs;
  const KOB::s64 step = quota - m_Added;
  m_Added = quota;
  const KOB::s64 remaining = kCountUpMs - elapsed;
  if (remaining <= 0) {
    // Stopped before the final sound is played, because both are of type "UI" and stopping later
    // would cut that one off too.
    KOB::Sound::StopType(KOB::Atom("UI"));
    m_Sound = -1;
    PlaySound(kSoundMax);
    for (s32 k = 0; k < kRows; ++k) {
      if (m_Target[k] == 0) continue;
      // The end writes the exact targets whatever the steps had reached, and it posts no further
      // message, which ends the animation.
      m_Shown[k] = m_Target[k];
      SetText(this, kRowValue + 16 * k, Number(m_Target[k]));
      SetRank(k, KOB::s32(m_Target[k]));
    }
    return;
  }
  for (s32 k = 0; k < kRows; ++k) {
    if (m_Target[k] == 0) continue;
    // This shows the value reached by the previous call; the step added below appears with the
    // next one.
    SetText(this, kRowValue + 16 * k, Number(m_Shown[k]));
    if (m_Shown[k] >= m_Target[k]) continue;
    // Every unfinished row grows by the same step, so smaller scores reach their target sooner and
    // get their rank while larger ones still count.
    m_Shown[k] += step;
    if (m_Shown[k] > m_Target[k]) {
      m_Shown[k] = m_Target[k];
      SetRank(k, KOB::s32(m_Target[k]));
      PlaySound(kSoundMax);
    }
  }
  // At most 25 ms apart, and less near the end: with 10 ms left the message is due in 10, so the
  // last call comes when the time is up.
  PostMessage(this, kMsgAnimate, 0, 0, u32(std::min<KOB::s64>(25, remaining)));
}

MessageResult CChallengeDetailsDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgAnimate) {
    Animate();
  } else if (message->code == kMsgCommand) {
    const s32 id = s32(u32(message->param1));
    if (id == kClose) {
      Close(0);
      return 0;
    }
    if (id == kStart && m_Challenge) {
      ChallengeMode::ChallengeZV& c = *m_Challenge;
      // Emptied first, so that choices from an earlier start of the same challenge are not added
      // twice.
      c.chosenRestrictions.clear();
      c.chosenBonuses.clear();
      const auto taken = [this](s32 button) {
        CUIButton* b = GetControl<CUIButton>(button);
        return b && b->GetRow() != 0;
      };
      for (size_t k = 0; k < 2; ++k) {
        // The ids mirror those set up in Show: restriction buttons at kFirstProperty + 1 and + 3,
        // bonus buttons at + 5 and + 7. The size check comes first, so a slot without an offer is
        // not read.
        if (k < c.restrictions.size() && taken(kFirstProperty + 1 + 2 * s32(k)))
          c.chosenRestrictions.push_back(c.restrictions[k]);
      }
      for (size_t k = 0; k < 2; ++k) {
        if (k < c.bonuses.size() && taken(kFirstProperty + 5 + 2 * s32(k)))
          c.chosenBonuses.push_back(c.bonuses[k]);
      }
      ZUN::GameRun::RequestStartPrepared(m_Challenge);
      // Copied to a local so that the member need not be read once this dialog has been closed.
      CChallengeMapDlgNew* map = m_Map;
      Close(0);
      if (map) map->Close(0);
      CMainMenuDlg::CloseMenu();
      return 0;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA
