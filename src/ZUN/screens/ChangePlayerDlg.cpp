/*
 * Fills a list with the player profiles and a combo box with the countries, and stores in each
 * item's data1 the index that Profiles() knows it by. Selections are turned back into profiles and
 * countries through that index, not through the row. A changed profile selection fills the name
 * and country controls, and a changed country loads the flag that OnPostPaint draws. What the
 * player edits stays in the controls until ApplyProfile writes it to the profile, saves it and
 * makes it current.
 */
#include "ZUN/screens/ChangePlayerDlg.h"

#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/UserProfiles.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatPlayers("Players", true, 0);

ZUN::UserProfiles& Profiles() { return ZUN::UserProfiles::Instance(); }

// Gives 0 for a message that no window sent; no control of this dialog has that id, so the
// comparisons in HandleMessage then fail.
s32 SourceId(const CMessage* message) {
  if (message->sourceKind != kSourceWindow || !message->source) return 0;
  return static_cast<CWindow*>(message->source)->GetId();
}

// The data of the item a list has selected; -1 when none is selected.
s32 SelectedData(CUISList* list) {
  if (!list) return -1;
  const ListItem* item = list->GetItem(list->GetFirstSelected());
  return item ? s32(item->data1) : -1;
}

}  // namespace

CChangePlayerDlg* CChangePlayerDlg::Open(CWindow* parent) {
  return OpenDetached<CChangePlayerDlg>([parent] { return new CChangePlayerDlg(parent); });
}

// A Result is null on success, so a non-null one from Load or Show ends the constructor with
// m_Ready still false.
CChangePlayerDlg::CChangePlayerDlg(CWindow* parent) : CUIKOBDialog(parent) {
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatPlayers, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (Show()) return;
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  m_Ready = true;
}

// The dialog owns the flag bitmap that ShowFlag loaded last.
CChangePlayerDlg::~CChangePlayerDlg() { delete m_Flag; }

Result CChangePlayerDlg::Show() {
  if (Result r = CUISDialog::Show()) return r;
  // The countries go in before the profiles, because ShowProfile looks up a profile's country
  // among the combo box's items.
  if (CUIComboBox* combo = GetControl<CUIComboBox>(kIdCountry)) {
    if (CUISList* list = combo->GetList()) {
      // The item texts are heap copies, so the procedure that frees them is set before any item is
      // deleted.
      list->SetFreeProc(FreeItemText);
      list->DeleteItems(0, list->GetCount(), true);
      for (u32 i = 0; i < Profiles().GetCountryCount(); ++i) {
        std::string name;
        KOB::TranslateString(name, Profiles().GetCountryName(i));
        char* copy = StrDup(name.c_str());
        // A non-null result means the list did not take the item, so the copy is still ours to
        // free.
        if (copy && list->AddItem(copy, nullptr, i, 0, -1, true)) MemFree(copy);
      }
    }
    combo->SetCurSel(0, true);
  }
  FillProfiles();
  return nullptr;
}

void CChangePlayerDlg::FillProfiles() {
  CUISList* list = GetControl<CUISList>(kIdProfiles);
  if (!list) return;
  list->SetFreeProc(FreeItemText);
  list->DeleteItems(0, list->GetCount(), true);
  // With no profile left one is made first, so the list has something to select. NewProfile does
  // not refill the list itself, which keeps the two from calling each other in a circle.
  if (Profiles().GetCount() == 0) NewProfile();
  s32 current = 0;
  for (u32 i = 0;; ++i) {
    ZUN::UserProfile* profile = Profiles().Get(i);
    if (!profile) break;
    char* copy = StrDup(profile->GetName().c_str());
    // A profile that cannot be added is skipped, so rows and profile indices can differ: if
    // profile 1 is skipped, profile 2 sits in row 1 with data1 = 2.
    if (!copy) continue;
    if (list->AddItem(copy, nullptr, i, 0, -1, true)) {
      MemFree(copy);
      continue;
    }
    // Remembers the row just added, not i, because SetSelected below takes a row. If no row
    // matches, row 0 is selected.
    if (profile == Profiles().GetCurrent()) current = list->GetCount() - 1;
  }
  list->SetSelected(current, true, true, true);
}

s32 CChangePlayerDlg::SelectedProfile() {
  CUISList* list = GetControl<CUISList>(kIdProfiles);
  if (!list) return -1;
  const s32 selected = list->GetFirstSelected();
  // Checks the row against the list before its item is read; the value returned afterwards is the
  // item's profile index.
  if (selected < 0 || selected >= list->GetCount()) return -1;
  return SelectedData(list);
}

void CChangePlayerDlg::ShowProfile() {
  const s32 index = SelectedProfile();
  ZUN::UserProfile* profile = index >= 0 ? Profiles().Get(u32(index)) : nullptr;
  if (!profile) return;
  if (CUITextW* name = GetControl<CUITextW>(kIdName)) {
    // A name longer than the box takes (kept from an older box) shows its beginning, never the
    // previous player's name.
    std::string shown = profile->GetName();
    while (name->SetText(shown.c_str(), true) && !shown.empty()) {
      // The last character whole: its continuation bytes, then its first byte.
      while (shown.size() > 1 && (u8(shown.back()) & 0xC0) == 0x80) shown.pop_back();
      // For a name ending in "é" (bytes C3 A9) the inner loop drops A9 and this line drops C3. The
      // loop stops at one byte, so there is always a byte left to remove here.
      shown.pop_back();
    }
  }
  // Stays 0, the first country, when the profile's country is not in the table.
  u32 country = 0;
  for (u32 i = 0; i < Profiles().GetCountryCount(); ++i)
    if (Profiles().GetCountryName(i) == profile->GetCountry()) {
      country = i;
      break;
    }
  CUIComboBox* combo = GetControl<CUIComboBox>(kIdCountry);
  CUISList* list = combo ? combo->GetList() : nullptr;
  if (!list) return;
  // Searches by data1, since a country that could not be added shifts the rows after it.
  s32 position = 0;
  for (s32 i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(i)->data1 == country) {
      position = i;
      break;
    }
  combo->SetCurSel(position, true);
}

void CChangePlayerDlg::ShowFlag() {
  CUIComboBox* combo = GetControl<CUIComboBox>(kIdCountry);
  const s32 country = combo ? SelectedData(combo->GetList()) : -1;
  // The old bitmap goes first and the pointer is cleared, so a country without a picture leaves no
  // flag to paint.
  delete m_Flag;
  m_Flag = nullptr;
  if (country >= 0) {
    const std::string path = Profiles().LookupCountry(Profiles().GetCountryName(u32(country)));
    if (!path.empty()) m_Flag = LoadBMP(path.c_str(), nullptr, false);
    if (!m_Flag) KOB_LOG(g_CatPlayers, "No flag for the country %d (\"%s\")", country, path.c_str());
  }
  Invalidate(nullptr, true);
  // The dialog paints nothing of its own: the flag's frame is what must be drawn again.
  if (CWindow* frame = FindChild(kIdFlag)) frame->Invalidate(nullptr, true);
}

void CChangePlayerDlg::OnPostPaint(CDC* dc, const Rect& clip) {
  // The base class paints first, so the flag lands on top, one pixel in from the frame's left and
  // top edges.
  CUIKOBDialog::OnPostPaint(dc, clip);
  CWindow* frame = FindChild(kIdFlag);
  if (!m_Flag || !frame || IntersectRects(frame->Bounds(), clip).IsEmpty()) return;
  dc->Blit(m_Flag, frame->Bounds().left + 1, frame->Bounds().top + 1, 32000, 32000, 0, 0, kNoKey,
           nullptr);
}

void CChangePlayerDlg::NewProfile() {
  Profiles().Create();
  std::string name;
  KOB::Translate(name, kNoName);
  // Names whichever profile is current, so it counts on Create having made the new one current.
  if (ZUN::UserProfile* profile = Profiles().GetCurrent()) profile->SetName(name);
  ShowPlayerInMenu();
}

void CChangePlayerDlg::ShowPlayerInMenu() {
  // The menu's name and its buttons, which follow the current player's saves.
  CMainMenuDlg::UpdatePlayerName();
  CMainMenuDlg::UpdateButtons();
}

void CChangePlayerDlg::ApplyProfile() {
  const s32 index = SelectedProfile();
  ZUN::UserProfile* profile = index >= 0 ? Profiles().Get(u32(index)) : nullptr;
  if (!profile) return;
  if (CUITextW* name = GetControl<CUITextW>(kIdName)) {
    std::vector<char> buffer(kNameBytes, 0);
    // The name changes only when GetText succeeds (null); otherwise the profile keeps its old one.
    if (!name->GetText(buffer.data(), kNameBytes)) profile->SetName(buffer.data());
  }
  CUIComboBox* combo = GetControl<CUIComboBox>(kIdCountry);
  const s32 country = combo ? SelectedData(combo->GetList()) : -1;
  if (country >= 0) profile->SetCountry(Profiles().GetCountryName(u32(country)));
  profile->Save(profile->GetFolder());
  Profiles().SetCurrent(u32(index));
  // Comes after SetCurrent, because the menu shows the current player.
  ShowPlayerInMenu();
}

void CChangePlayerDlg::DeleteProfile() {
  const s32 index = SelectedProfile();
  if (index < 0) return;
  Profiles().Delete(u32(index));
  // The indices held by the list may no longer fit after the deletion, so it is rebuilt before
  // anything reads a selection.
  FillProfiles();
  // Must run before ApplyProfile, which reads the controls: they would otherwise still hold the
  // deleted player's name and country, and these would be saved into the profile now selected.
  ShowProfile();
  ApplyProfile();
}

MessageResult CChangePlayerDlg::HandleMessage(CMessage* message) {
  const s32 source = SourceId(message);
  if ((message->code == kMsgListSelection || message->code == kMsgComboSelChanged) &&
      source == kIdProfiles)
    ShowProfile();
  else if (message->code == kMsgComboSelChanged && source == kIdCountry)
    ShowFlag();
  // Selection messages handled above also reach the base class here; only commands go on to the
  // switch.
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  switch (s32(u32(message->param1))) {
    case kIdOk:
      ApplyProfile();
      // The dialog deletes itself when it closes, so nothing of it is used after this call.
      Close(0);
      return 0;
    case kIdClose:
      Close(0);
      return 0;
    case kIdDelete:
      DeleteProfile();
      return 0;
    case kIdNew:
      NewProfile();
      FillProfiles();
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

}  // namespace DOKA
