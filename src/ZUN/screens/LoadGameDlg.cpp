/*
 * Shows the saved games in a list dialog, loads or deletes the chosen one, and asks in a second
 * dialog before deleting. The constructor locks the camera, builds m_Entries and fills the list,
 * whose rows share their index with the entries. Selection messages from the list bring up the
 * thumbnail, and drawing a row may switch the secondary translation table to that save's world.
 * The two dialogs point at each other, and while the confirmation is open the list acts on no
 * input of its own. The destructor releases the camera, shows the owner again and restores the
 * table.
 */
#include "ZUN/screens/LoadGameDlg.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatLoadGame("LoadGame", true, 0);
// The list that Get returns: set as the constructor succeeds, null again once that dialog is
// destroyed.
CLoadGameDlg* g_List = nullptr;

constexpr s32 kKeyDownEvent = KOB::Terminal::KEY_DOWN;
constexpr s32 kVkReturn = 13, kVkEscape = 27, kVkUp = 38, kVkDown = 40, kVkDelete = 46;
// Texts longer than this are cut when drawn.
constexpr s32 kMaxRowChars = 512;

bool IsCommand(const CMessage* m) { return m->code == kMsgCommand; }
s32 CommandId(const CMessage* m) { return s32(u32(m->param1)); }

// Converts at most kMaxRowChars characters, so a text of 600 gives 512. Empty or unconvertible
// text gives an empty string. The buffer has one element more than the limit, and the resize drops
// what lies past the n characters.
std::u16string Wide(const std::string& text) {
  if (text.empty()) return {};
  const s32 n = std::min(Utf8Length(text.c_str()), kMaxRowChars);
  std::u16string out(std::size_t(kMaxRowChars + 1), u'\0');
  if (n <= 0 || !Utf8ToWide(out.data(), kMaxRowChars + 1, text.c_str(), n)) return {};
  out.resize(std::size_t(n));
  return out;
}

// Gives 0 without a font, so callers that need a usable row height raise the result to at least 1.
s32 LineHeight(CAbcFont* font) {
  if (!font) return 0;
  AbcFontMetrics m;
  font->GetMetrics(m);
  return s32(m.metric[0]);
}

void CentreOnParent(CWindow* dialog, CWindow* parent) {
  if (!parent) return;
  Rect r = dialog->Bounds();
  Rect::CenterOn(r, parent->Bounds());
  dialog->SetRect(r, true, true);
}

// The game kind's text in the list; the notice's texts differ only for free building.
const char* KindText(const KOB::Atom& kind, bool notice) {
  // A kind that matches none of the three gives an empty text, never null.
  if (kind == KOB::Atom(ZUN::GameState::kTypeCampaign)) return "[[116][Campaign][]]";
  if (kind == KOB::Atom(ZUN::GameState::kTypeChallenge)) return "[[117][Challenge][]]";
  if (kind == KOB::Atom(ZUN::GameState::kTypeNormal))
    return notice ? "[[119][Free build][]]" : "[[118][Free Building Mode][]]";
  return "";
}

TAZ::GameSession* Session() { return TAZ::GetCurrentSession(); }

}  // namespace

std::string SaveKindText(const KOB::Atom& kind, bool notice) {
  std::string out;
  KOB::Translate(out, KindText(kind, notice));
  return out;
}

// Creates the button on the first call and reuses it later through the reference. The placeholder
// control only supplies the position and is then hidden. The caller keeps ownership of the picture
// and must take it off the button before freeing it; a null picture leaves the button without an
// image.
void ShowThumbnailButton(CUIKOBDialog* dialog, CUIButton*& button, CBitmap* picture,
                         s32 placeholderId) {
  CWindow* placeholder = dialog->FindChild(placeholderId);
  if (!button) {
    button = new CUIButton(dialog, nullptr, 0, 0, 0);
    if (placeholder) button->SetRect(placeholder->Bounds(), false, false);
  }
  button->SetImage(picture, -1, -1, "AAAAA", 1);
  if (placeholder) {
    button->SetRect(placeholder->Bounds(), false, false);
    placeholder->ModifyStyle(0, kStyleVisible, true);
  }
  button->ModifyStyle(kStyleVisible, kStyleDisabled, true);
  button->Invalidate(nullptr, true);
}

// ---- Save list

CLoadGameDlg* CLoadGameDlg::Get() { return g_List; }

CLoadGameDlg* CLoadGameDlg::Open(CWindow* parent, CUIKOBDialog* owner, const KOB::Atom& filter) {
  if (!parent) return nullptr;
  return KeepIfReady(new CLoadGameDlg(parent, owner, filter));
}

// Acts only on the list that is open now; without one the request is dropped. The destructor does
// the resuming, and only if the session is paused then.
void CLoadGameDlg::SetResumeOnClose() {
  if (g_List) g_List->m_ResumeOnClose = true;
}

CLoadGameDlg::CLoadGameDlg(CWindow* parent, CUIKOBDialog* owner, const KOB::Atom& filter)
    : CUIKOBDialog(parent), m_Owner(owner), m_Filter(filter) {
  // Remembers which world's table is loaded, so that UseTableOf and the destructor reload only
  // after a change.
  m_TableWorld = ZUN::GameState::GetWorld();
  // The lock is taken only if nobody holds it, and the flag records that, so the destructor never
  // releases a lock that this dialog did not take.
  if (ZUN::TheGame && !ZUN::TheGame->IsCameraLocked()) {
    ZUN::TheGame->LockCamera();
    m_CameraWasUnlocked = true;
  }
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatLoadGame, "%s not loaded: %s", kLayout, r);
    return;
  }
  // A nonzero result is a failure. Returning here leaves m_Ready false and g_List unset, while the
  // destructor still undoes the camera lock.
  if (Show()) return;
  BuildSaveList(m_Entries, m_Folder.c_str(), m_Filter, false, true);
  ShowError(false);
  FillList();
  g_List = this;
  m_Ready = true;
  CentreOnParent(this, m_Parent);
}

CLoadGameDlg::~CLoadGameDlg() {
  // The back pointer is cleared before the delete, because the confirmation's destructor would
  // otherwise write to this list while it is being destroyed.
  if (m_Confirm) {
    m_Confirm->m_List = nullptr;
    delete m_Confirm;
    m_Confirm = nullptr;
  }
  if (m_CameraWasUnlocked && ZUN::TheGame) ZUN::TheGame->UnlockCamera();
  if (g_List == this) g_List = nullptr;
  // The image comes off the button first, so the button never points to a bitmap that m_Thumbnail
  // has already freed.
  if (m_ThumbnailButton) {
    m_ThumbnailButton->SetImage(nullptr, -1, -1, "AAAAA", 1);
    delete m_ThumbnailButton;
    m_ThumbnailButton = nullptr;
  }
  m_Thumbnail.reset();
  m_Entries.clear();
  if (CUIKOBDialog* owner = LiveOwner()) owner->Show();
  if (m_ResumeOnClose)
    if (TAZ::GameSession* s = Session(); s && s->IsPaused()) s->SetPaused(false);
  // Drawing rows may have left the table of another save's world loaded; the current world's table
  // is put back. A KOB::Exception leaving a destructor would end the program, so it is caught and
  // logged.
  const std::string world = ZUN::GameState::GetWorld();
  if (m_TableWorld != world) {
    try {
      KOB::LoadSecondaryTranslationTable(world);
    } catch (const KOB::Exception&) {
      KOB_ERROR(g_CatLoadGame, "The translation table of %s cannot be loaded again", world.c_str());
    }
  }
}

// Finds out whether the owner still exists by comparing addresses among the parent's children,
// without using m_Owner itself, which may be gone by now. Null means there is nothing to show
// again.
CUIKOBDialog* CLoadGameDlg::LiveOwner() {
  if (!m_Owner) return nullptr;
  // The main menu is its own lists' parent: only the open menu may be shown again.
  if (m_Owner == m_Parent) return m_Owner == CMainMenuDlg::Get() ? m_Owner : nullptr;
  if (!m_Parent) return nullptr;
  for (CWindow* c = m_Parent->GetFirstChild(); c; c = c->GetNextSibling())
    if (c == m_Owner) return m_Owner;
  return nullptr;
}

// The index must be valid both in m_Entries and in the list control, since the two are emptied and
// refilled at different moments. Anything else gives -1, which callers take as no selection.
s32 CLoadGameDlg::GetSelected() {
  CUISList* list = GetControl<CUISList>(kIdList);
  if (!list) return -1;
  const s32 index = list->GetSelectedItem();
  return index >= 0 && index < s32(m_Entries.size()) && index < list->GetCount() ? index : -1;
}

// Rebuilds the rows from m_Entries, so it must run after each change to them. Each item carries
// just its index; the row procedures read the text from the entry when drawing. Adding stops at
// the first failure.
void CLoadGameDlg::FillList() {
  CUISList* list = GetControl<CUISList>(kIdList);
  if (list) {
    list->SetProcs(DrawRow, MeasureRow);
    list->SetFreeProc(nullptr);
    list->DeleteItems(0, list->GetCount(), false);
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
      if (list->AddItem(nullptr, nullptr, u32(i), 0, -1, false)) break;
    // A row holds two text lines: a line height of 14 gives 28. The clamp keeps the value positive
    // without a font and within s16.
    list->SetItemHeight(s16(std::clamp<s32>(2 * LineHeight(list->GetFont()), 1, 0x7FFF)));
    list->Layout(0, false, true, true);
    list->Invalidate(nullptr, true);
  }
  // With entries, the load and delete buttons lose the disabled style and the first row is
  // selected; with none, both are disabled and nothing is selected.
  const bool any = !m_Entries.empty();
  for (s32 id : {s32(kIdLoad), s32(kIdDelete)})
    ModifyChildStyle(id, any ? 0 : kStyleDisabled, any ? kStyleDisabled : 0, true);
  if (any) Select(0);
}

// Does not load the picture itself: HandleMessage calls ShowThumbnail when the list sends
// kMsgListSelect.
void CLoadGameDlg::Select(s32 index) {
  if (CUISList* list = GetControl<CUISList>(kIdList)) list->SelectOnly(index, true, true);
}

// A damaged entry is not read at all, and a failed read counts as no picture; in both cases the
// button is shown without an image instead of keeping the previous save's.
void CLoadGameDlg::ShowThumbnail(s32 index) {
  if (index < 0 || index >= s32(m_Entries.size())) return;
  if (CUISList* list = GetControl<CUISList>(kIdList)) list->ScrollTo(index, false, true);
  const ZUN::SaveEntry& entry = m_Entries[std::size_t(index)];
  CBitmap* picture = nullptr;
  if (!entry.damaged) {
    ZUN::GameState::SaveInfo info;
    if (!ZUN::GameState::ReadSaveThumbnail(entry.path.c_str(), info, picture)) picture = nullptr;
  }
  // The button shows the new picture before the old one goes.
  std::unique_ptr<CBitmap> shown(picture);
  ShowThumbnailButton(this, m_ThumbnailButton, shown.get(), kIdThumbnail);
  m_Thumbnail = std::move(shown);
  Invalidate(nullptr, true);
}

void CLoadGameDlg::ShowError(bool show) {
  CUITextW* error = GetControl<CUITextW>(kIdError);
  if (!error) return;
  if (show) {
    std::string text;
    KOB::Translate(text, kDeleteFailedText);
    error->SetText(text.c_str(), true);
    error->ModifyStyle(kStyleVisible, 0, true);
  } else {
    error->ModifyStyle(0, kStyleVisible, true);
  }
}

// Runs while rows are drawn, so the folder check is done once per world and kept in m_KnownWorlds.
// A world that is not listed uses the current world's table.
void CLoadGameDlg::UseTableOf(const std::string& world) {
  auto known = m_KnownWorlds.find(world);
  if (known == m_KnownWorlds.end())
    known = m_KnownWorlds.emplace(world, ZUN::SaveGame::IsListedWorldFolder(world)).first;
  const std::string wanted = known->second ? world : ZUN::GameState::GetWorld();
  if (wanted == m_TableWorld) return;
  // Set before the load, so a table that fails is not tried again for the next row of the same
  // world.
  m_TableWorld = wanted;
  try {
    KOB::LoadSecondaryTranslationTable(wanted);
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatLoadGame, "The translation table of %s cannot be loaded", wanted.c_str());
  }
}

std::string CLoadGameDlg::GetRealmText(s32 index) {
  if (index < 0 || index >= s32(m_Entries.size())) return {};
  const ZUN::SaveEntry& entry = m_Entries[std::size_t(index)];
  // Must come before the translation, which looks the realm text up in the table loaded at that
  // moment.
  UseTableOf(entry.description.world);
  std::string realm;
  KOB::TranslateString(realm, entry.description.realmText);
  return realm;
}

// Must agree with the item height set in FillList: two text lines, at least 1.
void CLoadGameDlg::MeasureRow(CUISList* list, s32, ItemSize& out) {
  out.width = list->GetItemWidth();
  out.height = std::max<s32>(1, 2 * LineHeight(list->GetFont()));
}

// A static callback, so the dialog is found as the list's parent. The index is checked against
// m_Entries because it comes from the control.
void CLoadGameDlg::DrawRow(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  CLoadGameDlg* self = dynamic_cast<CLoadGameDlg*>(list->GetParent());
  if (!self || !dc || index < 0 || index >= s32(self->m_Entries.size())) return;
  const ZUN::SaveEntry& entry = self->m_Entries[std::size_t(index)];
  const s32 state = list->ItemState(index);
  // kNoKey as the background means that the row is not filled.
  if (list->GetBkPixel(state) != kNoKey)
    dc->FillRect(Rect32{rect.left, rect.top, rect.right, rect.bottom}, list->GetBkPixel(state));
  CAbcFont* font = list->GetFont();
  if (!font) return;
  const u32 ink = list->GetTextPixel(state);
  std::string first, second;
  // In a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
  // shown.
  if (entry.damaged) {
    // The slot's file name beside the date, the mark below it.
    first = entry.path.substr(entry.path.rfind('/') + 1);
    KOB::Translate(second, kDamagedText);
  } else {
    first = SaveKindText(entry.description.type, false);
    second = self->GetRealmText(index);
  }
  for (const RowText& t : LayOutRow(font, rect, entry.time.FormatDateTime(), first, second))
    if (!t.text.empty())
      DrawTextWrapped(t.rect, nullptr, font, t.text.c_str(), s32(t.text.size()), dc, ink, kNoKey, false,
                      t.right, false, false);
}

// Places the date at the right of the first line, the first text to its left and the second text
// below. For a row from 0 to 300 with top 0 and line height 20, the first line spans 3 to 297 and
// 0 to 19, the second 20 to 39. A date 80 wide leaves the first text a right edge of 217 less
// kDateGap.
std::vector<CLoadGameDlg::RowText> CLoadGameDlg::LayOutRow(CAbcFont* font, const Rect& row,
                                                           const std::string& date, const std::string& first,
                                                           const std::string& second) {
  std::vector<RowText> out;
  if (!font) return out;
  const s32 line = LineHeight(font);
  const Rect firstLine{s16(row.left + 3), row.top, s16(row.right - 3), s16(row.top + line - 1)};
  const Rect secondLine{firstLine.left, s16(firstLine.top + line), firstLine.right, s16(firstLine.bottom + line)};
  RowText dateText{firstLine, FitTextToLine(font, Wide(date), firstLine.Width()), true};
  ItemSize dateSize;
  // Without a device context this call only measures; the width it stores in dateSize decides how
  // much room the first text gets.
  DrawTextWrapped(firstLine, &dateSize, font, dateText.text.c_str(), s32(dateText.text.size()), nullptr, kNoKey,
                  kNoKey, false, true, false, false);
  Rect left = firstLine;
  // A date wider than the row would put the right edge before the left one; the limit makes the
  // width zero at worst.
  left.right = s16(std::max<s32>(firstLine.left, firstLine.right - dateSize.width - kDateGap));
  out.push_back(RowText{left, FitTextToLine(font, Wide(first), left.Width()), false});
  out.push_back(std::move(dateText));
  out.push_back(RowText{secondLine, FitTextToLine(font, Wide(second), secondLine.Width()), false});
  return out;
}

// The path is copied before Close, and after it only static calls follow, so nothing here depends
// on the dialog still existing.
bool CLoadGameDlg::LoadSelected() {
  const s32 index = GetSelected();
  if (index < 0) return false;
  const std::string path = m_Entries[std::size_t(index)].path;
  Close(0);
  ZUN::GameRun::RequestLoadGame(path);
  CMainMenuDlg::CloseMenu();
  ZUN::InGameUI::ShowInGameMainMenu(false);
  return true;
}

// Does nothing without a selection or while a confirmation exists. The pointer and the flag are
// set before the IsReady check, so deleting a failed dialog resets them through its destructor.
void CLoadGameDlg::AskDelete() {
  const s32 index = GetSelected();
  if (index < 0 || m_Confirm) return;
  auto* confirm = new CDeleteConfirmDlg(m_Parent, this, index);
  m_Confirm = confirm;
  m_ConfirmOpen = true;
  if (!confirm->IsReady()) delete confirm;  // clears both again
}

bool CLoadGameDlg::DeleteEntry(s32 index) {
  if (index < 0 || index >= s32(m_Entries.size())) return false;
  const std::string path = m_Entries[std::size_t(index)].path;
  bool deleted = true;
  try {
    KOB::FS::Delete(path.c_str());
  } catch (const KOB::Exception&) {
    // An exception still counts as success if the file is no longer there, for instance when it
    // had been removed before.
    deleted = !KOB::FS::Exists(path.c_str());
  }
  if (!deleted) {
    // The save is still there: its row stays, and the player is told.
    KOB_ERROR(g_CatLoadGame, "The saved game %s cannot be deleted", path.c_str());
    ShowError(true);
    return false;
  }
  ShowError(false);
  if (m_ThumbnailButton) m_ThumbnailButton->SetImage(nullptr, -1, -1, "AAAAA", 1);
  m_Thumbnail.reset();
  // The rows go before the entry is erased, so no item is left with an index past the end of
  // m_Entries. FillList then adds them with new indices and selects the first.
  if (CUISList* list = GetControl<CUISList>(kIdList)) list->DeleteItems(0, list->GetCount(), false);
  m_Entries.erase(m_Entries.begin() + index);
  FillList();
  Invalidate(nullptr, true);
  CMainMenuDlg::UpdateButtons();
  return true;
}

// Reports no hit while the confirmation is open, which keeps the mouse off the list.
bool CLoadGameDlg::HitTest(Point) { return !m_ConfirmOpen; }

MessageResult CLoadGameDlg::HandleMessage(CMessage* message) {
  // With the confirmation open, list selections and the three buttons are not handled here;
  // messages go straight to the base class. This keeps the row index held by the confirmation
  // valid.
  if (m_ConfirmOpen) return CUIKOBDialog::HandleMessage(message);
  CUISList* list = GetControl<CUISList>(kIdList);
  if (list && message->SourceWindow() == list) {
    if (message->code == kMsgListSelect) {
      if (const s32 index = GetSelected(); index >= 0) ShowThumbnail(index);
      return 0;
    }
    if (message->code == kMsgListDoubleClick) {
      LoadSelected();
      return 0;
    }
  }
  if (IsCommand(message)) {
    switch (CommandId(message)) {
      case kIdClose:
        Close(0);
        return 0;
      case kIdLoad:
        LoadSelected();
        return 0;
      case kIdDelete:
        AskDelete();
        return 0;
      default:
        break;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// While the confirmation is open, keys do nothing here and the result is 1; otherwise it is 0,
// even for a key that was acted on.
s32 CLoadGameDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (m_ConfirmOpen) return 1;
  if (event.kind != kKeyDownEvent) return 0;
  const s32 count = s32(m_Entries.size());
  switch (event.vk) {
    case kVkReturn:
      LoadSelected();
      break;
    case kVkEscape:
      Close(0);
      break;
    case kVkUp:
    case kVkDown:
      if (count > 0) {
        const s32 step = event.vk == kVkUp ? -1 : 1;
        // Adding count keeps the dividend from going negative, so the selection wraps. With 5
        // rows, Up from 0 gives (5 + 0 - 1) % 5 = 4, and Down from 4 gives 10 % 5 = 0.
        Select((count + GetSelected() + step) % count);
      }
      break;
    case kVkDelete:
      AskDelete();
      break;
    default:
      break;
  }
  return 0;
}

// ---- Deletion confirmation

CDeleteConfirmDlg::CDeleteConfirmDlg(CWindow* parent, CLoadGameDlg* list, s32 index)
    : CUIKOBDialog(parent), m_List(list), m_Index(index) {
  SetCatchAll(true);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatLoadGame, "%s not loaded: %s", kLayout, r);
    return;
  }
  // On failure m_Ready stays false, and AskDelete then deletes this dialog at once.
  if (Show()) return;
  CentreOnParent(this, m_Parent);
  m_Ready = true;
}

// Gives the list its input back, however the confirmation ends. m_List is null when the list
// itself is being destroyed.
CDeleteConfirmDlg::~CDeleteConfirmDlg() {
  if (m_List) {
    m_List->m_ConfirmOpen = false;
    m_List->m_Confirm = nullptr;
  }
}

bool CDeleteConfirmDlg::HitTest(Point) { return true; }

// Deletes before closing, while m_List and m_Index can still be used. The dialog closes even if
// the deletion fails; the list then shows the error text.
void CDeleteConfirmDlg::Confirm() {
  if (m_List) m_List->DeleteEntry(m_Index);
  Close(0);
}

MessageResult CDeleteConfirmDlg::HandleMessage(CMessage* message) {
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdDelete:
      Confirm();
      return 0;
    case kIdCancel:
      Close(0);
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

// Return and Escape do the same as the delete and cancel buttons; other keys and events are
// ignored.
s32 CDeleteConfirmDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == kKeyDownEvent) {
    if (event.vk == kVkReturn)
      Confirm();
    else if (event.vk == kVkEscape)
      Close(0);
  }
  return 0;
}

}  // namespace DOKA
