/*
 * Runs the screenshot gallery with its slide show, its question and error boxes and its album
 * chooser. The gallery owns one album and a list of its shots, and an index into that list decides
 * which picture goes to the texture layer beneath the dialog. Question boxes post their answer to
 * the dialog that opened them, which acts on it and deletes the box; the chooser hands the picked
 * album over to the gallery. What the gallery changes on opening, such as the pause, the in-game
 * interface and the tooltip functions, is put back by its destructor. One global pointer keeps it
 * to a single instance opened through OpenGallery.
 */
#include "ZUN/screens/GalleryDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatGallery("Gallery", true, 0);

// Set by OpenGallery and cleared by CloseGallery or the destructor, whichever comes first.
CGalleryDlg* g_Gallery = nullptr;
CGalleryDlg::ClockFunc g_Clock = nullptr;

constexpr u32 kMouseMove = 0x101;

bool IsCommand(const CMessage* m) { return m->code == kMsgCommand; }
s32 CommandId(const CMessage* m) { return s32(u32(m->param1)); }

void SetTextOf(CUIDialog* dialog, s32 id, const std::string& text) {
  if (CUITextW* t = dialog->GetControl<CUITextW>(id)) t->SetText(text.c_str(), true);
}

std::string Tr(const char* text) {
  std::string out;
  KOB::Translate(out, text);
  return out;
}

void GalleryTooltipShow(const char* text, Point p, const Rect& rect, CUIControl* control) {
  // Rect includes its right and bottom edges, so one is added for the far corner: 10 to 19 becomes
  // 10 to 20, which is ten wide.
  const KOB::Box box(KOB::Point(rect.left, rect.top), KOB::Point(rect.right + 1, rect.bottom + 1));
  CRolloverTextDlg::Show(text, KOB::Point(p.x, p.y), box, 0, true, control);
}
void GalleryTooltipHide() { CRolloverTextDlg::Hide(); }
CUIControl* GalleryTooltipOwner() { return static_cast<CUIControl*>(CRolloverTextDlg::GetOwner()); }

}  // namespace

// ---- Confirmation and error box

CConfirmDlg::CConfirmDlg(CWindow* parent, const char* layout, CWindow* target)
    : CUIKOBDialog(parent), m_Target(target), m_Layout(layout ? layout : "") {}

// The layout is loaded here and not in the constructor. A non-null Result leaves the box unusable,
// and the caller has to delete it.
Result CConfirmDlg::Show() {
  if (Result r = Load(m_Layout.c_str())) {
    KOB_ERROR(g_CatGallery, "%s not loaded: %s", m_Layout.c_str(), r);
    return r;
  }
  if (Result r = CUISDialog::Show()) return r;
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  return nullptr;
}

void CConfirmDlg::SetText(const char* text) { SetTextOf(this, kIdText, text ? text : ""); }

MessageResult CConfirmDlg::HandleMessage(CMessage* message) {
  if (IsCommand(message) && (CommandId(message) == kIdYes || CommandId(message) == kIdNo)) {
    if (!m_Target) {
      // Without a target nobody waits for the answer, so the box deletes itself on either button.
      // The handler must return at once, as no member may be touched after that.
      delete this;
      return 0;
    }
    // The answer is posted, so the target deletes the box later and not from inside this handler.
    PostMessage(m_Target, CommandId(message) == kIdYes ? kAnswerYes : kAnswerNo, 0, 0, 0);
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Gallery

void CGalleryDlg::SetClock(ClockFunc clock) { g_Clock = clock; }

u32 CGalleryDlg::Clock() const { return g_Clock ? g_Clock() : Now(); }

// The tooltip functions are saved here, before Show replaces them, so the destructor can restore
// them even if Show fails early. The pause and the hidden in-game interface are noted only when
// this constructor caused them; a game that was already paused stays paused afterwards.
CGalleryDlg::CGalleryDlg(CWindow* parent)
    : CUIKOBDialog(parent),
      m_OldShow(RolloverShow),
      m_OldHide(RolloverHide),
      m_OldOwner(RolloverOwner) {
  // The game under the gallery takes no clicks.
  SetCatchAll(true);
  CMainMenuDlg::SetVisible(false);
  m_Layer = std::make_unique<ZUN::CUITextureLayer>();
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    if (!session->IsPaused()) {
      session->SetPaused(true);
      m_PausedSession = true;
    }
  if (ZUN::InGameUI::IsVisible()) {
    m_InGameWasVisible = true;
    ZUN::InGameUI::Show(false);
  }
}

CGalleryDlg::~CGalleryDlg() {
  // Comes first because a running slide show holds the mouse capture and hides the cursor; both
  // must be given back while the dialog still exists.
  StopSlideShow();
  if (m_PausedSession)
    if (TAZ::GameSession* session = TAZ::GetCurrentSession()) session->SetPaused(false);
  if (m_InGameWasVisible) ZUN::InGameUI::Show(true);
  m_Layer.reset();
  if (m_Album) {
    // The album has to be saved before the reset that deletes it; the next Show reads this setting
    // to open the same album.
    ZUN::Albums::SaveAlbumSetting(m_Album.get(), kOptionsPath, kSection, kKey);
    m_Album.reset();
  }
  if (g_Gallery == this) g_Gallery = nullptr;
  CRolloverTextDlg::Hide();
  RolloverShow = m_OldShow;
  RolloverHide = m_OldHide;
  RolloverOwner = m_OldOwner;
  CMainMenuDlg::UpdateButtons();
  CMainMenuDlg::SetVisible(true);
}

Result CGalleryDlg::Show() {
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatGallery, "%s not loaded: %s", kLayout, r);
    return r;
  }
  if (Result r = CUISDialog::Show()) return r;
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  // A screen of its own without a backdrop (the pictures lie on the layer beneath it).
  ZUN::GameConsole::HideUnderScreen();
  ZUN::Albums::FolderAlbum* album = ZUN::Albums::LoadAlbumSetting(kOptionsPath, kSection, kKey);
  // The saved album comes first and the latest one is the fallback. If neither exists, SetAlbum
  // receives null and shows the empty state.
  if (!album) album = ZUN::Albums::GetLatestAlbum();
  SetAlbum(album);
  m_Interval = kDefaultInterval;
  ShowInterval();
  m_Running = false;
  RolloverShow = GalleryTooltipShow;
  RolloverHide = GalleryTooltipHide;
  RolloverOwner = GalleryTooltipOwner;
  // Set last, so OpenGallery sees a ready gallery only after the whole method has run.
  m_Ready = true;
  return nullptr;
}

// Takes ownership of the album and deletes the one held before. Null is allowed and leaves an
// empty list under a "No album" caption. The index always goes back to the first shot.
void CGalleryDlg::SetAlbum(ZUN::Albums::FolderAlbum* album) {
  m_Album.reset(album);
  if (album) {
    album->GetName(m_AlbumName);
    SetTextOf(this, kIdAlbumName, m_AlbumName);
    album->GetAllShots(m_Shots);
  } else {
    m_AlbumName.clear();
    m_Shots.clear();
    SetTextOf(this, kIdAlbumName, Tr("[[67][No album][]]"));
  }
  m_Current = 0;
  ShowCurrentShot();
}

void CGalleryDlg::ClearAlbum() {
  m_Shots.clear();
  m_Current = 0;
  SetTextOf(this, kIdAlbumName, Tr("[[68][No Album][]]"));
  ShowCurrentShot();
}

std::string CGalleryDlg::NativeShotPath(const std::string& shot) {
  // The file system knows where the file lies; the pictures folder stands in without it.
  std::string native;
  try {
    if (KOB::FS::GetMetadataString(shot.c_str(), KOB::FS::KeyOSPath(), native) && !native.empty())
      return native;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
  }
  // Reached when the file system gives no path or throws. A shot under the album root gets that
  // prefix replaced by the pictures folder: the root followed by "a/1.jpg" becomes the pictures
  // folder followed by "a/1.jpg". Other paths are returned unchanged.
  std::string path = shot;
  const std::size_t root = std::strlen(ZUN::Albums::kAlbumRoot);
  if (path.compare(0, root, ZUN::Albums::kAlbumRoot) == 0)
    path = ZUN::GetPicturesFolder() + path.substr(root);
  return path;
}

void CGalleryDlg::ShowCurrentShot() {
  // Both bounds are tested before the list is indexed. An empty list hides the layer and shows the
  // notice; an index out of range in a filled list leaves the picture as it is.
  const bool shot = !m_Shots.empty() && m_Current >= 0 && std::size_t(m_Current) < m_Shots.size();
  if (shot) {
    ModifyChildStyle(kIdNoShots, 0, kStyleVisible, true);
    m_PictureFile = NativeShotPath(m_Shots[std::size_t(m_Current)]);
    if (m_Layer) {
      m_Layer->SetPictureFile(m_PictureFile.c_str(), 255);
      m_Layer->SetShown(true);
    }
  } else if (m_Shots.empty()) {
    ModifyChildStyle(kIdNoShots, kStyleVisible, 0, true);
    if (m_Layer) m_Layer->SetShown(false);
  }
  UpdateButtons();
}

void CGalleryDlg::UpdateButtons() {
  const std::size_t n = m_Shots.size();
  // Deleting and the slide show controls need one shot, stepping needs two. With exactly one shot,
  // Delete is enabled while Previous and Next are not.
  for (s32 id : {s32(kIdDelete), s32(kIdSlideShow), s32(kIdLonger), s32(kIdShorter)})
    ModifyChildStyle(id, n >= 1 ? 0 : kStyleDisabled, n >= 1 ? kStyleDisabled : 0, true);
  for (s32 id : {s32(kIdPrevious), s32(kIdNext)})
    ModifyChildStyle(id, n >= 2 ? 0 : kStyleDisabled, n >= 2 ? kStyleDisabled : 0, true);
}

void CGalleryDlg::ShowInterval() {
  std::string text;
  // The interval is held in milliseconds and shown in whole seconds, so 5000 reads as 5.
  KOB::FormatTranslated(text, "[[72][%d1 sec][]]", m_Interval / 1000);
  SetTextOf(this, kIdInterval, text);
}

void CGalleryDlg::StartSlideShow() {
  if (m_Running) return;
  m_Running = true;
  KOB::Terminal::HideCursor();
  // Hiding the dialog leaves the picture layer alone on the screen. The capture taken below lets
  // the hidden dialog still receive the mouse movement that ends the show.
  ModifyStyle(0, kStyleVisible, true);
  m_LastChange = Clock();
  if (CDesktop* desktop = GetDesktop()) {
    m_SavedCapture = desktop->GetCapture();
    desktop->SetCapture(this);
    // The starting point is kept so that OnMouse can measure how far the mouse has moved in total,
    // not just since the last event.
    m_StartMouse = desktop->GetMousePoint();
  }
  PostMessage(this, kMsgSlideTick, 0, 0, kTickMs);
}

void CGalleryDlg::StopSlideShow() {
  // Makes a second call harmless, which the destructor relies on when no slide show is running.
  if (!m_Running) return;
  m_Running = false;
  ModifyStyle(kStyleVisible, 0, true);
  if (CDesktop* desktop = GetDesktop()) {
    CWindow* back = m_SavedCapture;
    m_SavedCapture = nullptr;
    // The capture is returned only if the gallery still holds it; a window that took it in the
    // meantime keeps it. If the saved holder was the gallery itself, the capture is cleared
    // instead.
    if (desktop->GetCapture() == this) desktop->SetCapture(back == this ? nullptr : back);
  }
  KOB::Terminal::ShowCursor();
}

void CGalleryDlg::OnMouse(u32 code, Point p) {
  // A right click anywhere on the gallery presses its Esc button.
  if (code == kMsgRightDown || code == kMsgRightDown + kMsgFromChild) {
    CUIKOBDialog::OnMouse(code, p);
    return;
  }
  if (code != kMouseMove || !m_Running) return;
  const double dx = double(p.x) - m_StartMouse.x, dy = double(p.y) - m_StartMouse.y;
  // This is the straight-line distance from the starting point: 3 across and 4 down count as 5.
  // Small jitters therefore do not end the show.
  if (std::sqrt(dx * dx + dy * dy) > kStopDistance) StopSlideShow();
}

void CGalleryDlg::ShowError(const char* text) {
  // The null target makes the box delete itself on its button, so no pointer to it is kept here.
  auto* box = new CConfirmDlg(this, CConfirmDlg::kErrorLayout, nullptr);
  if (box->Show()) {
    delete box;
    return;
  }
  box->SetText(Tr(text).c_str());
}

void CGalleryDlg::DeleteShownShot() {
  try {
    if (m_Current >= 0 && std::size_t(m_Current) < m_Shots.size()) {
      // A copy is needed, because the erase below destroys the list's own string while the folder
      // is still to be taken from it.
      const std::string shot = m_Shots[std::size_t(m_Current)];
      // The file goes before the list entry. If the deletion throws, the list is unchanged and the
      // shot stays on display behind the error box.
      KOB::FS::Delete(shot.c_str());
      m_Shots.erase(m_Shots.begin() + m_Current);
      if (!m_Shots.empty()) {
        // The index stays put, so the following shot moves into view. Only when the last position
        // was deleted does it step back: with three shots and index 2, two remain and the index
        // becomes 1.
        if (std::size_t(m_Current) >= m_Shots.size()) m_Current = s32(m_Shots.size()) - 1;
      } else {
        // The last shot went: the album's folder goes with it.
        const std::size_t slash = shot.find_last_of("\\/");
        const std::string folder = slash == std::string::npos ? std::string() : shot.substr(0, slash);
        if (!folder.empty()) KOB::FS::Delete(folder.c_str());
        SetAlbum(ZUN::Albums::GetLatestAlbum());
        UpdateButtons();
        m_Current = 0;
      }
    }
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    ShowError("[[69][There was error deleting the file. May be it is write-protected.][]]");
  }
  ShowCurrentShot();
}

s32 CGalleryDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  // A result of 1 means that no game dialog took the key, and only then does the base see it.
  if (const int r = OfferKeyToGameDialogs(this, event); r != 1) return r;
  return CUIKOBDialog::OnTerminalKey(event);
}

MessageResult CGalleryDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgSlideTick) {
    // A tick that arrives after the show was stopped is not posted again, which ends the chain.
    if (!m_Running) return CUIKOBDialog::HandleMessage(message);
    const u32 now = Clock();
    if (now - m_LastChange > m_Interval && !m_Shots.empty()) {
      // After the last shot the show starts over: with three shots the index runs 0, 1, 2, 0.
      m_Current = std::size_t(m_Current) + 1 >= m_Shots.size() ? 0 : m_Current + 1;
      m_LastChange = now;
      ShowCurrentShot();
    }
    // Ticks come more often than pictures change; each one only checks whether the interval has
    // passed, so a changed interval takes effect without restarting the show.
    PostMessage(this, kMsgSlideTick, 0, 0, kTickMs);
    return CUIKOBDialog::HandleMessage(message);
  }
  // The source window is compared too, so only an answer from the box that is open now counts. The
  // member is cleared before acting, and the box is deleted whatever the answer was.
  if (m_Confirm && message->SourceWindow() == m_Confirm &&
      (message->code == CConfirmDlg::kAnswerYes || message->code == CConfirmDlg::kAnswerNo)) {
    CConfirmDlg* box = m_Confirm;
    m_Confirm = nullptr;
    if (message->code == CConfirmDlg::kAnswerYes) DeleteShownShot();
    delete box;
    return CUIKOBDialog::HandleMessage(message);
  }
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  const s32 n = s32(m_Shots.size());
  switch (CommandId(message)) {
    case kIdPrevious:
      if (n > 0) {
        // Stepping wraps around at both ends: with three shots, Previous on index 0 goes to 2 and
        // Next on index 2 goes to 0.
        m_Current = m_Current - 1 < 0 ? n - 1 : m_Current - 1;
        ShowCurrentShot();
      }
      break;
    case kIdNext:
      if (n > 0) {
        m_Current = m_Current + 1 >= n ? 0 : m_Current + 1;
        ShowCurrentShot();
      }
      break;
    case kIdAlbums: {
      // No pointer to the chooser is kept: it deletes itself on OK or Cancel. The album name is
      // passed so that it can preselect the album being shown.
      auto* choose = new CAlbumChooseDlg(this, m_AlbumName);
      if (choose->Show()) {
        delete choose;
        break;
      }
      if (CWindow* desktop = GetDesktop()) {
        Rect r = choose->Bounds();
        Rect::CenterOn(r, desktop->Bounds());
        choose->SetRect(r, true, true);
      }
      break;
    }
    case kIdDelete: {
      // A question still open from an earlier click is replaced, so at most one box belongs to the
      // gallery.
      delete m_Confirm;
      m_Confirm = new CConfirmDlg(this, CConfirmDlg::kQuestionLayout, this);
      if (m_Confirm->Show()) {
        delete m_Confirm;
        m_Confirm = nullptr;
        break;
      }
      // The last shot gets its own wording because DeleteShownShot then removes the album's folder
      // as well.
      m_Confirm->SetText(
          Tr(n == 1 ? "[[70][This is the last screenshot in the gallery. Do you really want to remove "
                      "both the screenshot and the gallery from your disk?][]]"
                    : "[[71][Do you really want to remove the current screenshot from your disk?][]]")
              .c_str());
      break;
    }
    case kIdSlideShow:
      if (m_Running)
        StopSlideShow();
      else
        StartSlideShow();
      break;
    case kIdLonger:
      m_Interval = std::min(m_Interval + kIntervalStep, kMaxInterval);
      ShowInterval();
      break;
    case kIdShorter:
      // The test comes before the subtraction, so the interval never drops below the minimum. Were
      // the minimum 1000 and the step 500, 1600 would become 1100 and 1500 would become 1000.
      m_Interval = m_Interval > kMinInterval + kIntervalStep ? m_Interval - kIntervalStep : kMinInterval;
      ShowInterval();
      break;
    case kIdClose:
      ZUN::Albums::CloseGallery();
      // CloseGallery has deleted this dialog, so the base handler must not be called any more.
      return 0;
    default:
      break;
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Album choice

CAlbumChooseDlg::CAlbumChooseDlg(CWindow* parent, const std::string& currentName)
    : CUIKOBDialog(parent), m_CurrentName(currentName) {
  SetCatchAll(true);
}

CAlbumChooseDlg::~CAlbumChooseDlg() {
  for (ZUN::Albums::FolderAlbum* album : m_Albums) delete album;
  m_Albums.clear();
}

// Called back by EnumAlbums for the albums it finds. The chooser owns what it collects here and
// deletes it in its destructor, except for the album handed to the gallery.
void CAlbumChooseDlg::OnAlbum(ZUN::Albums::FolderAlbum* album) { m_Albums.push_back(album); }

Result CAlbumChooseDlg::Show() {
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatGallery, "%s not loaded: %s", kLayout, r);
    return r;
  }
  if (Result r = CUISDialog::Show()) return r;
  ZUN::Albums::EnumAlbums(*this);
  CUISList* list = GetControl<CUISList>(kIdList);
  if (!list) return nullptr;
  // The row texts are copies made with StrDup, so the list is given the function that frees them
  // before the first row is added.
  list->SetFreeProc(FreeItemText);
  list->DeleteItems(0, list->GetCount(), true);
  for (std::size_t i = 0; i < m_Albums.size(); ++i) {
    std::string name;
    m_Albums[i]->GetName(name);
    char* copy = StrDup(name.c_str());
    // Each row carries its album's index in data1, which stays valid when rows are removed later.
    // A non-zero result means the list did not take the row, so the copy is freed here.
    if (list->AddItem(copy, nullptr, u32(i), 0, -1, true)) MemFree(copy);
    if (name == m_CurrentName) list->SetSelected(list->GetCount() - 1, true, false, true);
  }
  // If no album bears the current name, the first row is selected, so OK and Delete have something
  // to work on.
  if (list->GetCount() > 0 && list->GetFirstSelected() < 0) list->SetSelected(0, true, false, true);
  return nullptr;
}

// Goes from the selected row to the album through the stored index and not the row number, as the
// two differ once a row has been deleted. Returns null without a list, a selection or a valid
// index; the row is reported separately for callers that change the list.
ZUN::Albums::FolderAlbum* CAlbumChooseDlg::Selected(s32* index) {
  CUISList* list = GetControl<CUISList>(kIdList);
  const s32 at = list ? list->GetFirstSelected() : -1;
  if (index) *index = at;
  const ListItem* item = list ? list->GetItem(at) : nullptr;
  if (!item || item->data1 >= m_Albums.size()) return nullptr;
  return m_Albums[item->data1];
}

MessageResult CAlbumChooseDlg::HandleMessage(CMessage* message) {
  if (m_Confirm && message->SourceWindow() == m_Confirm &&
      (message->code == CConfirmDlg::kAnswerYes || message->code == CConfirmDlg::kAnswerNo)) {
    CConfirmDlg* box = m_Confirm;
    m_Confirm = nullptr;
    s32 index = -1;
    ZUN::Albums::FolderAlbum* album = message->code == CConfirmDlg::kAnswerYes ? Selected(&index) : nullptr;
    if (album) {
      // The name is read before the deletion, since it is needed afterwards to tell whether the
      // gallery was showing this album.
      std::string name;
      album->GetName(name);
      if (album->Delete()) {
        if (name == m_CurrentName)
          if (auto* gallery = DOKA::QueryClass<CGalleryDlg>(m_Parent)) gallery->ClearAlbum();
        if (CUISList* list = GetControl<CUISList>(kIdList)) {
          // Only the row goes; the album object stays in m_Albums, because removing it would shift
          // the indices stored in the other rows.
          list->DeleteItems(index, 1, true);
          const s32 count = list->GetCount();
          // The row that moved up is selected, or the new last one: deleting row 3 of four leaves
          // three and selects row 2, deleting row 1 selects row 1 again.
          if (count > 0) list->SelectOnly(index < count ? index : count - 1, false, true);
        }
      } else {
        auto* error = new CConfirmDlg(this, CConfirmDlg::kErrorLayout, nullptr);
        if (error->Show())
          delete error;
        else
          error->SetText(Tr("[[65][There was an error deleting the album.][]]").c_str());
      }
    }
    delete box;
    // An answer of yes may have removed the last album, so the main menu's buttons are brought up
    // to date.
    if (message->code == CConfirmDlg::kAnswerYes) CMainMenuDlg::UpdateButtons();
    return CUIKOBDialog::HandleMessage(message);
  }
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdOk: {
      s32 index = -1;
      ZUN::Albums::FolderAlbum* album = Selected(&index);
      auto* gallery = DOKA::QueryClass<CGalleryDlg>(m_Parent);
      if (album && gallery) {
        const ListItem* item = GetControl<CUISList>(kIdList)->GetItem(index);
        const std::size_t at = item->data1;
        // The chosen album must leave the vector before the gallery takes it over, or the
        // destructor would delete it a second time. The last entry fills the gap: picking A from
        // A, B, C leaves C, B. The stored row indices no longer matter, as the chooser is deleted
        // right after.
        m_Albums[at] = m_Albums.back();
        m_Albums.pop_back();
        gallery->SetAlbum(album);
      }
      delete this;
      return 0;
    }
    case kIdDelete: {
      delete m_Confirm;
      m_Confirm = new CConfirmDlg(this, CConfirmDlg::kQuestionLayout, this);
      if (m_Confirm->Show()) {
        delete m_Confirm;
        m_Confirm = nullptr;
        break;
      }
      // The text names the album selected now; the answer handler asks Selected again, so the row
      // chosen when Yes is pressed is the one deleted.
      if (ZUN::Albums::FolderAlbum* album = Selected(nullptr)) {
        std::string name, text;
        album->GetName(name);
        KOB::FormatTranslated(text,
                              "[[66][Do you really want to delete the album '%r1' and all pictures "
                              "that it contains from your disk?][]]",
                              name);
        m_Confirm->SetText(text.c_str());
      }
      break;
    }
    case kIdCancel:
      delete this;
      return 0;
    default:
      break;
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA

namespace ZUN::Albums {

// Returns the open gallery if there is one, and null for a null parent otherwise. The global is
// set before Show so that GetGallery already works while it runs; after a failure the destructor
// clears it again.
DOKA::CGalleryDlg* OpenGallery(DOKA::CWindow* parent) {
  if (DOKA::g_Gallery || !parent) return DOKA::g_Gallery;
  auto* gallery = new DOKA::CGalleryDlg(parent);
  DOKA::g_Gallery = gallery;
  if (gallery->Show() || !gallery->IsReady()) {
    delete gallery;
    return nullptr;
  }
  return gallery;
}

void CloseGallery() {
  DOKA::CGalleryDlg* gallery = DOKA::g_Gallery;
  // Cleared before the delete, so GetGallery and UpdateGallery find nothing while the destructor
  // runs. Without an open gallery the delete of null does nothing.
  DOKA::g_Gallery = nullptr;
  delete gallery;
}

DOKA::CGalleryDlg* GetGallery() { return DOKA::g_Gallery; }

void UpdateGallery() {
  // Draws the picture layer; without a gallery or a layer nothing happens.
  if (DOKA::g_Gallery)
    if (ZUN::CUITextureLayer* layer = DOKA::g_Gallery->GetLayer()) layer->Render();
}

}  // namespace ZUN::Albums
