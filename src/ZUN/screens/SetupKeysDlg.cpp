/*
 * Lets the player give new keys to functions in a scrolling list. The dialog edits its own copy of
 * the table, m_Working; OK writes that copy back to the shared table and Cancel drops it. Each
 * list item owns a KeyRow, whose entry points into m_Working, so that vector must not change its
 * size while the rows exist. Selecting a function row starts a capture, key presses then set its
 * binding, and letting go of the modifiers too early restores the saved one. The list calls back
 * into static methods here to measure, draw and free its rows.
 */
#include "ZUN/screens/SetupKeysDlg.h"

#include <algorithm>
#include <cstdint>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/loc.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatSetupKeys("SetupKeys", true, 0);

constexpr s32 kVkShift = 16, kVkControl = 17, kVkEscape = 27;
// Texts are drawn from a buffer of this many wide characters.
constexpr s32 kTextBuffer = 1024;

// A row's address is kept in the item's two data words.
void StoreRow(ListItem& item, KeyRow* row) {
  // The address is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined. LoadRow joins the halves again, and two zero words give null.
  const auto bits = reinterpret_cast<std::uintptr_t>(row);
  item.data1 = u32(bits & 0xFFFFFFFFu);
  item.data2 = u32(std::uint64_t(bits) >> 32);
}

KeyRow* LoadRow(const ListItem& item) {
  const std::uint64_t bits = std::uint64_t(item.data1) | std::uint64_t(item.data2) << 32;
  return reinterpret_cast<KeyRow*>(std::uintptr_t(bits));
}

int HeldModifiers() {
  return (KOB::Terminal::GetKeyState(kVkControl) ? kBindCtrl : 0) |
         (KOB::Terminal::GetKeyState(kVkShift) ? kBindShift : 0);
}

// Without a font both results are 0, so the callers need no check of their own.
void GetMetrics(CAbcFont* font, s32& first, s32& fifth) {
  first = fifth = 0;
  if (!font) return;
  AbcFontMetrics m;
  font->GetMetrics(m);
  first = s32(m.metric[0]);
  fifth = s32(m.metric[4]);
}

void DrawText(CDC* dc, CAbcFont* font, const Rect& rect, const std::string& text, u32 pixel,
              bool centre, bool right) {
  if (!font || text.empty()) return;
  char16_t wide[kTextBuffer];
  // One place of the buffer is kept free, so a longer text is cut after 1023 characters.
  const s32 n = std::min(Utf8Length(text.c_str()), kTextBuffer - 1);
  if (n <= 0 || !Utf8ToWide(wide, kTextBuffer, text.c_str(), n)) return;
  DrawTextWrapped(rect, nullptr, font, wide, n, dc, pixel, kNoKey, centre, right, false, false);
}

}  // namespace

CSetupKeysDlg::CSetupKeysDlg(CWindow* parent) : CUIKOBDialog(parent) {
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatSetupKeys, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (Result r = Show()) {
    KOB_ERROR(g_CatSetupKeys, "%s not shown: %s", kLayout, r);
    return;
  }
  SetCatchAll(true);
  m_CaptureRow = -1;
  // The copy must be complete before FillList, whose rows store pointers into it.
  GetSetupKeys().CopyTable(m_Working);
  FillList();
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  // Set last, so a dialog whose layout failed to load or show stays marked as not ready.
  m_Ready = true;
}

CSetupKeysDlg* CSetupKeysDlg::Open(CWindow* parent) {
  if (!parent) return nullptr;
  return KeepIfReady(new CSetupKeysDlg(parent));
}

CUISList* CSetupKeysDlg::GetList() { return GetControl<CUISList>(kIdList); }

// Callers pass -1 when no row is selected or captured and take null as the answer.
KeyRow* CSetupKeysDlg::RowOf(CUISList* list, s32 index) {
  const ListItem* item = list ? list->GetItem(index) : nullptr;
  return item ? LoadRow(*item) : nullptr;
}

void CSetupKeysDlg::Repaint() {
  // The rows lie over the dialog's background panel, which takes a repaint of the whole dialog
  // for itself: the list is marked as well, so that the rows are drawn again.
  Invalidate(nullptr, true);
  if (CUISList* list = GetList()) list->Invalidate(nullptr, true);
}

void CSetupKeysDlg::RebuildTexts(KeyRow& row) {
  if (!row.entry) return;
  CSetupKeys::GetKeyText(*row.entry, row.ctrl, row.shift, row.key);
  // All three parts empty means that the key-name table lacks the key. An unbound function is left
  // out, and so is a binding of Ctrl or Shift alone, which has its modifier text.
  if (row.entry->key == -1 || !row.key.empty() || !row.ctrl.empty() || !row.shift.empty()) return;
  // A key the dialog cannot give (the console's, which the key bindings file holds) still shows,
  // by the name the settings write for it.
  const char* name = KOB::Terminal::GetKeyName(row.entry->key);
  if (!name || !*name) return;
  // GetKeyText left before adding modifiers for such a key, so they are added here.
  if (row.entry->modifiers & kBindCtrl) row.ctrl = "[[228][Ctrl+][]]";
  if (row.entry->modifiers & kBindShift) row.shift = "[[229][Shift+][]]";
  row.key = std::string("[[][") + name + "][]]";
}

// While a row waits for a key, the prompt stands in place of its binding.
std::string CSetupKeysDlg::BindingText(const KeyRow& row) {
  std::string text;
  if (row.waiting)
    KOB::Translate(text, kWaitText);
  else
    KOB::FormatTranslated(text, kBindingFormat, row.ctrl, row.shift, row.key);
  return text;
}

void CSetupKeysDlg::FillList() {
  CUISList* list = GetList();
  if (!list) return;
  list->SetProcs(DrawRow, MeasureRow);
  // Set before the old items are deleted, so that their rows are freed by FreeRow.
  list->SetFreeProc(FreeRow);
  // This is just a lower limit; MeasureRow supplies the real height of each row.
  list->SetItemHeight(1);
  list->DeleteItems(0, list->GetCount(), false);
  // Takes ownership of the row: the new last item keeps it, or it is deleted when the list reports
  // an error.
  const auto append = [list](KeyRow* row) {
    if (list->AddItem(nullptr, nullptr, 0, 0, -1, false)) {
      delete row;
      return;
    }
    StoreRow(*list->GetItem(list->GetCount() - 1), row);
  };
  std::string heading;
  // The index advances only after a function row. Sections A, A, B give the rows heading A,
  // function 0, function 1, heading B, function 2. A section that returns later in the table gets
  // a second heading, and functions with an empty section at the start get none.
  for (std::size_t i = 0; i < m_Working.size();) {
    KeyFunction& f = m_Working[i];
    if (f.section != heading) {
      // A heading, then the same function again.
      auto* row = new KeyRow;
      row->heading = f.section;
      append(row);
      heading = f.section;
      continue;
    }
    auto* row = new KeyRow;
    row->description = f.description;
    row->entry = &f;
    RebuildTexts(*row);
    append(row);
    ++i;
  }
  list->Layout(0, false, true, true);
  list->SetScrollEnd(LastPageFirst(list), true);
  list->Invalidate(nullptr, true);
}

// Returns the first row of the last page. With ten rows, an extent of 100 and no gap, four
// function rows of 20 at the end use 80; a heading of 30 before them would make 110, so the result
// is 6. The last row counts even if it is taller than the list, and an empty list gives 0.
s32 CSetupKeysDlg::LastPageFirst(CUISList* list) {
  // Headings are higher than function rows: the last page is counted back from the end, row by
  // row, as the list lays rows out (the first row always, every further one while it fits).
  const s32 count = list->GetCount();
  const s32 extent = list->Bounds().Height();
  s32 first = count, used = 0;
  while (first > 0) {
    ItemSize size;
    list->GetItemSize(first - 1, size);
    const s32 advance = std::max<s32>(size.height, list->GetItemHeight()) + list->GetVGap();
    if (first < count && used + advance > extent) break;
    used += advance;
    --first;
  }
  return first;
}

void CSetupKeysDlg::MeasureRow(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{};
  const KeyRow* row = RowOf(list, index);
  if (!row) return;
  s32 first = 0, fifth = 0;
  GetMetrics(list->GetFont(), first, fifth);
  out.width = list->Bounds().Width();
  // A heading is taller by the first metric: with metrics 12 and 3 a function row is 15 high and a
  // heading 27.
  out.height = first + fifth + (row->entry ? 0 : first);
}

void CSetupKeysDlg::DrawRow(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  const KeyRow* row = RowOf(list, index);
  if (!row || !dc) return;
  CAbcFont* font = list->GetFont();
  Rect text = rect;
  // The edges are 16-bit values, so the inset is computed in 32 bits and limited before it is
  // narrowed.
  text.left = s16(std::min<s32>(text.left + 3, 0x7FFF));
  text.right = s16(std::max<s32>(text.right - 3, -0x8000));
  if (!row->entry) {
    s32 first = 0, fifth = 0;
    GetMetrics(font, first, fifth);
    // Moves the heading down by half of its extra height, 6 of 12 in the example of MeasureRow, so
    // that the space is split above and below it.
    text.top = s16(std::clamp<s32>(text.top + first / 2, -0x8000, 0x7FFF));
    text.bottom = s16(std::clamp<s32>(text.bottom + first / 2, -0x8000, 0x7FFF));
    std::string heading;
    KOB::Translate(heading, row->heading.c_str());
    const Color color = Color::FromValue(kHeadingColor);
    u32 pixel = 0;
    dc->ColorToPixel(&color, pixel);
    DrawText(dc, font, text, heading, pixel, true, false);
    return;
  }
  const s32 state = list->ItemState(index);
  // A pixel of kNoKey means that this state has no background to fill.
  if (const u32 back = list->GetBkPixel(state); back != kNoKey)
    dc->FillRect(Rect32{rect.left, rect.top, rect.right, rect.bottom}, back);
  const u32 pixel = list->GetTextPixel(state);
  std::string description;
  KOB::TranslateString(description, row->description);
  // Both texts share one rectangle: the description starts at the left and the binding ends at the
  // right.
  DrawText(dc, font, text, description, pixel, false, false);
  DrawText(dc, font, text, BindingText(*row), pixel, false, true);
}

void CSetupKeysDlg::FreeRow(CUISList*, ListItem* item) {
  if (!item) return;
  delete LoadRow(*item);
  // Clearing the words makes a later LoadRow on this item give null instead of the deleted row.
  StoreRow(*item, nullptr);
}

MessageResult CSetupKeysDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    const s32 id = s32(u32(message->param1));
    if (id == kIdOk) {
      GetSetupKeys().SetTable(m_Working);
      // The object is gone after this, so the method returns at once and does not reach the base
      // call.
      delete this;
      return 0;
    }
    if (id == kIdCancel) {
      delete this;
      return 0;
    }
  } else if (message->code == kMsgListSelect) {
    CUISList* list = GetList();
    const s32 selected = list && message->SourceWindow() == list ? list->GetFirstSelected() : -1;
    if (KeyRow* row = RowOf(list, selected)) {
      if (row->entry) {
        // Selecting the captured row again changes nothing, so m_Saved keeps the binding from
        // before the capture.
        if (selected != m_CaptureRow) {
          // One row at most waits for a key, so the previous one gives up its prompt first.
          if (KeyRow* old = RowOf(list, m_CaptureRow)) {
            old->waiting = false;
            old->modifierPending = false;
          }
          row->waiting = true;
          m_Saved = *row->entry;
          m_CaptureRow = selected;
          Repaint();
        }
      } else {
        // Headings are never selected; a running capture keeps its row.
        list->SetSelected(selected, false, false, true);
        if (m_CaptureRow < 0) {
          list->SetRollover(-1, false, true);
        } else {
          list->SetSelected(m_CaptureRow, true, false, true);
          list->SetRollover(m_CaptureRow, false, true);
        }
      }
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

s32 CSetupKeysDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == KOB::Terminal::KEY_DOWN) {
    if (event.vk == kVkEscape) {
      // Posted instead of carried out here, because the cancel command deletes the dialog while
      // this call is still using it.
      PostMessage(this, kMsgCommand, MessageParam(kIdCancel), 0, 0);
      return 0;
    }
    OnKeyDown(event.vk);
  } else if (event.kind == KOB::Terminal::KEY_UP) {
    OnKeyUp(event.vk);
  }
  return 0;
}

void CSetupKeysDlg::OnKeyDown(s32 vk) {
  CUISList* list = GetList();
  const s32 selected = list ? list->GetFirstSelected() : -1;
  KeyRow* row = RowOf(list, selected);
  // A press does nothing without a selected function row, or for a key that has no row in the
  // key-name table.
  if (!row || !row->entry || !CSetupKeys::IsKeyAllowed(vk)) return;
  const int modifiers = HeldModifiers();
  // The binding moves: the first function that has it loses it.
  for (s32 i = 0; i < list->GetCount(); ++i) {
    KeyRow* other = RowOf(list, i);
    if (!other || !other->entry) continue;
    if (other->entry->key != vk || other->entry->modifiers != modifiers) continue;
    other->entry->key = -1;
    other->entry->modifiers = 0;
    RebuildTexts(*other);
    list->InvalidateItem(i);
    break;
  }
  // The row takes a key while it shows the prompt, or after Ctrl or Shift was pressed and a main
  // key may still follow.
  if (!row->waiting && !row->modifierPending) return;
  row->entry->key = vk;
  row->entry->modifiers = modifiers;
  RebuildTexts(*row);
  row->waiting = false;
  // For Ctrl and then T, key 17 is stored first and the capture stays open; key 84 then replaces
  // it, with kBindCtrl still set, and ends the capture.
  if (vk == kVkControl || vk == kVkShift) {
    row->modifierPending = true;
  } else {
    m_CaptureRow = -1;
    row->modifierPending = false;
    // Clearing the selection also protects the finished binding: when Ctrl is let go afterwards,
    // OnKeyUp finds no selected row and leaves the modifiers alone.
    list->SetSelected(selected, false, false, true);
    list->SetRollover(-1, false, true);
  }
  Repaint();
}

void CSetupKeysDlg::OnKeyUp(s32 vk) {
  CUISList* list = GetList();
  KeyRow* row = RowOf(list, list ? list->GetFirstSelected() : -1);
  if (!row || !row->entry) return;
  if (vk == kVkControl) row->entry->modifiers &= ~kBindCtrl;
  if (vk == kVkShift) row->entry->modifiers &= ~kBindShift;
  // With Ctrl and Shift both down the modifiers are 3; letting go of Ctrl leaves 2, and letting go
  // of Shift as well leaves 0. The row then shows the prompt again and the capture goes on.
  if (row->entry->modifiers == 0) {
    // Ctrl or Shift let go without a main key: the binding the capture started from.
    *row->entry = m_Saved;
    row->waiting = true;
    row->modifierPending = false;
  }
  RebuildTexts(*row);
  Repaint();
}

}  // namespace DOKA
