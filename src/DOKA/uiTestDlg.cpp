/*
 * Builds a dialog from a layout file and fills its combo boxes with sample entries. The
 * constructor loads the layout, shows and centres the dialog, then fills the notification list;
 * Show refills the other two lists each time. Controls are looked up by id and skipped when
 * absent, so construction runs to its end even after a failed load. ShowTestDOKADlg then checks
 * the stored result and deletes such a dialog.
 */
#include "DOKA/uiTestDlg.h"

#include <cstdio>
#include <initializer_list>

#include "DOKA/uiCombo.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"

namespace DOKA {

namespace {

// Empties the combo box's list and fills it with copies of the texts.
void Fill(CUIComboBox* combo, const char* const* texts, s32 count) {
  CUISList* list = combo ? combo->GetList() : nullptr;
  if (!list) return;
  // Entries are heap copies, so the list gets their free function before any is deleted or added.
  list->SetFreeProc(FreeItemText);
  list->DeleteItems(0, list->GetCount(), true);
  for (s32 i = 0; i < count; ++i) {
    char* copy = StrDup(texts[i]);
    // A non-zero result from AddItem means the list did not take the copy, which is then freed
    // here.
    if (copy && list->AddItem(copy, nullptr, 0, 0, -1, true)) MemFree(copy);
  }
}

}  // namespace

CKQUIOptions::CKQUIOptions(CWindow* parent) : CUISDialog(parent) {
  m_LoadResult = Load(kLayout, nullptr, nullptr, UIControlTypes);
  Show();
  Centre();
  static const char* const kNotify[] = {"Off", "Pop-up", "Notify"};
  if (CUIComboBox* notify = GetControl<CUIComboBox>(kTestDlgNotify)) {
    Fill(notify, kNotify, 3);
    notify->SetCurSel(1, true);
  }
  // The first argument holds the style bits to set, the second those to clear.
  for (s32 id : {kTestDlgDifficulty, kTestDlgHidden})
    if (CWindow* control = FindChild(id)) control->ModifyStyle(kStyleDisabled, kStyleVisible, true);
}

Result CKQUIOptions::Show() {
  CUISDialog::Show();
  if (CUIComboBox* sizes = GetControl<CUIComboBox>(kTestDlgSizes)) {
    char texts[10][32];
    const char* entries[10];
    for (s32 i = 0; i < 10; ++i) {
      // Runs from "0 x 0" to "900 x 720"; index 5, selected below, is "500 x 400".
      std::snprintf(texts[i], sizeof texts[i], "%d x %d", i * 100, i * 80);
      entries[i] = texts[i];
    }
    // Filled afresh at every showing, so showing again does not repeat the entries.
    Fill(sizes, entries, 10);
    sizes->SetCurSel(5, true);
  }
  if (CUIComboBox* difficulty = GetControl<CUIComboBox>(kTestDlgDifficulty)) {
    static const char* const kLevels[] = {"Easy", "Medium", "Hard"};
    Fill(difficulty, kLevels, 3);
    difficulty->SetCurSel(0, true);
  }
  return nullptr;
}

void CKQUIOptions::Centre() {
  CWindow* reference = FindChild(kTestDlgPlacement);
  if (!reference || !m_Desktop) return;
  const Rect& r = reference->Bounds();
  const Rect& screen = m_Desktop->Bounds();
  // The shift is measured on the reference control but moves the whole dialog: with a screen 800
  // wide at 0 and a reference 400 wide at 100, dx is 200 + 0 - 100 = 100.
  const s32 dx = (screen.Width() - r.Width()) / 2 + screen.left - r.left;
  const s32 dy = (screen.Height() - r.Height()) / 2 + screen.top - r.top;
  if (dx == 0 && dy == 0) return;
  SetRect(Rect{s16(m_Rect.left + dx), s16(m_Rect.top + dy), s16(m_Rect.right + dx),
               s16(m_Rect.bottom + dy)},
          true, true);
}

MessageResult CKQUIOptions::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    const s32 id = s32(u32(message->param1));
    if (id == kTestDlgHideFirst || id == kTestDlgHideSecond) {
      ModifyStyle(0, kStyleVisible, false);
      Close(0);
      return 0;
    }
    if (id == kTestDlgCloseFirst || id == kTestDlgCloseSecond) {
      Close(0);
      return 0;
    }
  }
  return CUISDialog::HandleMessage(message);
}

CKQUIOptions* ShowTestDOKADlg(CWindow* parent) {
  CKQUIOptions* dialog = new CKQUIOptions(parent);
  if (dialog && dialog->GetLoadResult()) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

}  // namespace DOKA
