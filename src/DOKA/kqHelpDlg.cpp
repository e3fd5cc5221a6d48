/*
 * Shows one topic of the help document as a list of entries that scrolls inside a fixed view
 * window, and keeps a history of the topics visited. Navigation runs in one order: LoadTopic fills
 * the page's records, the history or its position is updated, then Refresh rebuilds the list
 * items, measures them, sets the scroll range and updates the buttons. List items hold only an
 * index into the records, and the draw and measure procedures find the record through it. One
 * global dialog is made on first use; its history is copied out when it is destroyed and taken
 * over by the next.
 */
#include "DOKA/kqHelpDlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "platform/plUrl.h"

namespace DOKA {

// While this is null, FollowLink still takes a web link as handled but opens nothing.
HelpConfirmURLFunc HelpConfirmURL = nullptr;
HelpOpenURLFunc HelpOpenURL = Platform::OpenURL;
HelpCloseFunc HelpClose = nullptr;

namespace {

// The history outlives the dialog.
struct SavedHistory {
  std::vector<std::pair<u32, s32>> entries;
  // -1 means no current entry, which makes the first FollowLink without a link go to the first
  // topic.
  s32 pos = -1;
};
// A function static, built on first use, so it does not depend on the order in which globals are
// initialised.
SavedHistory& Saved() {
  static SavedHistory saved;
  return saved;
}

// Set only once both the layout and the document have loaded, and cleared by CloseHelp or by the
// destructor, whichever comes first.
CKqHelpDlg* g_Dialog = nullptr;

// Entries kept in the history; the oldest go first.
constexpr size_t kHistoryMax = 256;
// The page list's rectangle must stay within 16-bit coordinates.
constexpr s32 kMaxPageHeight = 30000;
// Small scroll steps moved per wheel notch: with kScrollStep at 20, one notch moves the page by 4
// * 20 = 80.
constexpr s32 kWheelFactor = 4;
constexpr s32 kScrollStep = 20;
// Space between a picture and its text.
constexpr s32 kPictureGap = 10;

// Setting bit 0x20 turns an ASCII capital into its small letter, so ".BMP" and ".bmp" both match.
// The length test keeps the pointer from starting before the name.
bool EndsWithBmp(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* e = name + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'b' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'p';
}

// The result holds at least a terminator, even for null or text that cannot be converted, so
// callers can pass its data with a length of -1. The extra element is the room for that
// terminator.
std::vector<char16_t> Wide(const char* text) {
  if (!text) text = "";
  const s32 count = Utf8Length(text);
  std::vector<char16_t> wide(size_t(count) + 1);
  if (!Utf8ToWide(wide.data(), count + 1, text, -1)) wide.assign(1, 0);
  return wide;
}

}  // namespace

// One display record per entry of the shown page.
struct CKqHelpDlg::Page {
  struct Record {
    CBitmap* picture = nullptr;  // owned
    // Both corners are inclusive, so a cell from 64 to 95 is 32 wide, and the initial -1 corners
    // give a width and height of 0.
    Rect32 cell{0, 0, -1, -1};
    u32 text = 0, link = 0;  // references into the document's pool
    s32 spaceAbove = 0;
    u32 flags = 0;
    u32 colour = kHelpDefaultColour;
    s32 indent = 0;
    // The last measure: for an item of this width, its height and its text's height.
    s32 measuredWidth = -1, measuredHeight = 0, textHeight = 0;
    s32 CellWidth() const { return picture ? cell.right - cell.left + 1 : 0; }
    s32 CellHeight() const { return picture ? cell.bottom - cell.top + 1 : 0; }
  };
  std::vector<Record> records;
  std::vector<std::pair<u32, s32>> history;  // topic, scroll position
  s32 pos = -1;
  std::string pictureFolder;  // with its trailing '/', or empty
  s32 height = 0;             // of the laid-out page, the margin included

  // Records are copied as plain values into the vector, so a Record destructor would free a
  // picture still in use by the copy. The pictures are therefore freed here, and this must run
  // before the records are dropped or replaced.
  void Release() {
    for (Record& r : records) delete r.picture;
    records.clear();
  }
};

// The page list's procedures.
struct HelpPageProcs {
  // LoadHelp puts the list inside the view window, so the dialog is the list's grandparent.
  // Changing that nesting would leave Measure and Draw without their records.
  static CKqHelpDlg* DialogOf(CUISList* list) {
    CWindow* view = list ? list->GetParent() : nullptr;
    return view ? QueryClass<CKqHelpDlg>(view->GetParent()) : nullptr;
  }
  // The item carries its record's index in data1. The range check covers items whose records have
  // been released.
  static CKqHelpDlg::Page::Record* RecordOf(CKqHelpDlg* dlg, const ListItem* item) {
    if (!dlg || !item || item->data1 >= dlg->m_Page->records.size()) return nullptr;
    return &dlg->m_Page->records[item->data1];
  }
  // The font an entry is drawn in; null for a large entry on a list without bold font.
  static CAbcFont* FontOf(CKqHelpDlg* dlg, CUISList* list, u32 flags) {
    // The large flag wins over the medium one, and a medium entry falls back to the list's font
    // when the medium font did not load.
    if (flags & kHelpLargeFont) return list->GetBoldFont();
    if ((flags & kHelpMediumFlag) && dlg->m_MediumFont) return dlg->m_MediumFont;
    return list->GetFont();
  }

  static void Measure(CUISList* list, s32 index, ItemSize& out) {
    // An item without a record keeps this height of 0.
    out = ItemSize{list->GetItemWidth(), 0};
    CKqHelpDlg* dlg = DialogOf(list);
    ListItem* item = list->GetItem(index);
    CKqHelpDlg::Page::Record* r = RecordOf(dlg, item);
    if (!r) return;
    // The list measures an item several times per layout; the text stays the same.
    if (r->measuredWidth == out.width) {
      // Refresh makes new items while the records may stay, as when a link names the topic already
      // shown. The text height must therefore be written to the item again even when the measure
      // is reused, since Draw centres by it.
      item->data2 = u32(r->textHeight);
      out.height = r->measuredHeight;
      return;
    }
    const s32 pictureSpace = r->picture ? r->CellWidth() + kPictureGap : 0;
    // Measured in the font it is drawn in, so the text fits its item.
    CAbcFont* font = FontOf(dlg, list, r->flags);
    ItemSize text;
    if (font) {
      // The right edge is inclusive. At a width of 300, an indent of 10 and a 64 wide picture, the
      // space taken is 10 + 74, so the text runs from 0 to 215, which is 216 wide.
      const s32 right = std::clamp(out.width - r->indent - pictureSpace - 1, 0, 16383);
      const std::vector<char16_t> wide = Wide(item->text);
      // With no device context this only measures; Draw makes the same call with a context and no
      // size. The font and wrapping arguments of the two calls must stay alike, or the text would
      // not fit the height reserved here.
      DrawTextWrapped(Rect{0, 0, s16(right), 16383}, &text, font, wide.data(), -1, nullptr, kNoKey,
                      kNoKey, false, false, true, true);
    }
    item->data2 = u32(text.height);
    // The taller of text and picture decides: text of 40 beside a picture of 64 with 10 above
    // gives 74.
    out.height = std::max(text.height, r->CellHeight()) + r->spaceAbove;
    r->measuredWidth = out.width;
    r->measuredHeight = out.height;
    r->textHeight = text.height;
  }

  static void Draw(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
    CKqHelpDlg* dlg = DialogOf(list);
    const ListItem* item = list->GetItem(index);
    const CKqHelpDlg::Page::Record* r = RecordOf(dlg, item);
    if (!r || !dc) return;
    const s32 width = s32(rect.right) - rect.left + 1, height = s32(rect.bottom) - rect.top + 1;
    const bool vcentre = r->flags & kHelpVCenter, hcentre = r->flags & kHelpHCenter;
    const bool right = r->flags & kHelpImageRight;
    const s32 pictureSpace = r->picture ? r->CellWidth() + kPictureGap : 0;
    s32 textLeft = rect.left + r->indent, textRight = rect.right;
    if (r->picture) {
      s32 x = right ? rect.right - (r->indent + pictureSpace) : rect.left + r->indent;
      // Half of the width left over moves the picture inwards from its side. For a left picture in
      // a row 300 wide, with an indent of 10 and a space of 74, that is (300 - 10 - 74) / 2 = 108.
      if (hcentre) x += (right ? -1 : 1) * (width - r->indent - pictureSpace) / 2;
      s32 y = rect.top + r->spaceAbove;
      if (vcentre) y += (height - r->CellHeight() - r->spaceAbove) / 2;
      // The pixel value passed along is that of the whole picture's corner, whichever cell of the
      // grid is drawn.
      dc->Blit(r->picture, x, y, r->CellWidth(), r->CellHeight(), r->cell.left, r->cell.top,
               r->picture->GetPixel(0, 0), nullptr);
      if (right)
        textRight = rect.right - (r->indent + pictureSpace);
      else
        textLeft = rect.left + r->indent + pictureSpace;
    } else if (right) {
      // Without a picture, the image-right flag makes the indent count from the right edge instead
      // of the left.
      textLeft = rect.left;
      textRight = rect.right - r->indent;
    }
    CAbcFont* font = FontOf(dlg, list, r->flags);
    if (!font || !item->text) return;
    s32 top = rect.top + r->spaceAbove;
    // data2 is the text height left by Measure. In a row of 74 with 10 above, text of 40 starts at
    // 10 + (74 - 40 - 10) / 2 = 22 below the row's top.
    if (vcentre) top += (height - s32(item->data2) - r->spaceAbove) / 2;
    // The colour is 0xRRGGBB and the low byte goes first: 0xD7CDBB is passed as 0xBB, 0xCD, 0xD7.
    const Color c{u8(r->colour), u8(r->colour >> 8), u8(r->colour >> 16), 255};
    u32 pixel = 0;
    dc->ColorToPixel(&c, pixel);
    const std::vector<char16_t> wide = Wide(item->text);
    // Rect holds 16-bit values, and a plain cast would wrap: 33000 would become -32536.
    auto clamp16 = [](s32 v) { return s16(std::clamp(v, -32768, 32767)); };
    DrawTextWrapped(Rect{clamp16(textLeft), clamp16(top), clamp16(textRight), clamp16(rect.bottom)},
                    nullptr, font, wide.data(), -1, dc, pixel, kNoKey, hcentre, false, true, true);
  }
};

// ---- The view window

CKqHelpDlg::CFakeWindow::CFakeWindow(CWindow* parent, const Rect* rect)
    : CWindow(parent, rect, kStyleTransparent | kStyleVisible) {}

MessageResult CKqHelpDlg::CFakeWindow::HandleMessage(CMessage* message) {
  return m_Parent ? m_Parent->HandleMessage(message) : 0;
}

void CKqHelpDlg::CFakeWindow::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (m_Parent) m_Parent->OnKey(code, virtualKey, character);
}

void CKqHelpDlg::CFakeWindow::OnMouse(u32 code, Point p) {
  if (m_Parent) m_Parent->OnMouse(code, p);
}

// ---- The dialog

CKqHelpDlg::CKqHelpDlg(CWindow* parent) : CUIKOBDialog(parent), m_Page(new Page) {}

CKqHelpDlg::~CKqHelpDlg() {
  if (g_Dialog == this) g_Dialog = nullptr;
  Page& p = *m_Page;
  if (p.pos >= 0 && size_t(p.pos) < p.history.size() && m_ScrollBar)
    p.history[size_t(p.pos)].second = m_ScrollBar->GetPos();
  // A dialog whose document did not load leaves the saved history as it was.
  if (m_Help.IsLoaded()) {
    Saved().entries = p.history;
    Saved().pos = p.pos;
  }
  // The items go before the records they point into by index.
  if (m_List) m_List->DeleteItems(0, m_List->GetCount(), false);
  p.Release();
  delete m_Page;
  if (m_MediumFont)
    if (CRL* loader = GetResourceLoader()) {
      void* font = m_MediumFont;
      loader->Release(RES_PAGE_FONT, &font);
    }
}

bool CKqHelpDlg::LoadHelp(const char* xmlPath) {
  if (!m_Help.Load(xmlPath)) return false;
  m_List = DOKA::QueryClass<CUISList>(FindChild(kHelpIdPage));
  if (!m_List) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Help layout has no page list %d", kHelpIdPage);
    // Unloading the document also keeps the destructor from replacing the saved history with this
    // dialog's empty one.
    m_Help.Clear();
    return false;
  }
  // Pictures are named relative to the document's folder.
  const char* slash = std::strrchr(xmlPath, '/');
  // The slash is kept so that a name can be appended directly: "Data/help.xml" gives "Data/", and
  // a path without a slash gives an empty folder.
  m_Page->pictureFolder.assign(xmlPath, slash ? size_t(slash - xmlPath + 1) : 0);
  m_List->SetProcs(HelpPageProcs::Draw, HelpPageProcs::Measure);
  m_List->SetFreeProc(FreeItemText);
  Show();
  m_Page->history = Saved().entries;
  m_Page->pos = Saved().pos;
  // A position past the end becomes the last entry, or -1 when the history is empty.
  if (m_Page->pos >= s32(m_Page->history.size())) m_Page->pos = s32(m_Page->history.size()) - 1;
  if (CRL* loader = GetResourceLoader()) {
    void* font = nullptr;
    // A null result means success. On failure m_MediumFont stays null, which FontOf allows for.
    if (!loader->Load(RES_PAGE_FONT, kHelpMediumFont, &font, -1))
      m_MediumFont = static_cast<CAbcFont*>(font);
  }
  m_ScrollBar = DOKA::QueryClass<CUIScroll>(FindChild(kHelpIdScroll));
  const Rect r = m_List->Bounds();
  // The view takes the list's rectangle before the list first moves. From then on the view marks
  // the visible area and ScrollTo moves only the list.
  m_View = new CFakeWindow(this, &r);
  m_List->SetParent(m_View, false);
  return true;
}

bool CKqHelpDlg::FollowLink(const char* link) {
  if (!m_Help.IsLoaded()) return false;
  u32 topic = 0;
  s32 scroll = 0;
  if (link) {
    switch (link[0] ? ClassifyHelpLink(link) : HelpLink::Topic) {
      case HelpLink::Web:
        // The address is shown to the player, and opened only when confirmed.
        if (HelpConfirmURL && HelpConfirmURL(link) && HelpOpenURL) {
          if (!HelpOpenURL(link))
            KOB_ERROR(KOB::Debug::g_CatDebug, "Help could not open %s", link);
        }
        // True although the page has not changed, so that ShowHelpFile does not try its fallback.
        return true;
      case HelpLink::Refused:
        KOB_ERROR(KOB::Debug::g_CatDebug, "Help link refused: %s", link);
        return false;
      default:
        topic = m_Help.FindTopic(m_Topic, link);
        break;
    }
  } else if (m_Page->pos >= 0 && size_t(m_Page->pos) < m_Page->history.size()) {
    // Topic and scroll are copied out first, because LoadTopic overwrites the scroll position of
    // the current history entry.
    topic = m_Page->history[size_t(m_Page->pos)].first;
    scroll = m_Page->history[size_t(m_Page->pos)].second;
  } else {
    topic = m_Help.GetFirstTopic();
  }
  if (!LoadTopic(topic, scroll)) return false;
  // Returning to the current history entry adds none; only a followed link or an empty history
  // does. This comes before Refresh because UpdateButtons reads the new position.
  if (link || m_Page->pos == -1) PushHistory();
  Refresh();
  return true;
}

bool CKqHelpDlg::LoadTopic(u32 topic, s32 scroll) {
  // The records are kept and scroll is ignored here, which is why GoBack and GoForward set
  // m_Scroll themselves. Topic 0 is excluded because m_Topic starts at 0, and a missing topic
  // would otherwise count as shown.
  if (topic && topic == m_Topic) return true;
  // A topic that does not exist leaves the page as it was.
  const HelpTopic* t = m_Help.GetTopic(topic);
  if (!t) return false;
  Page& p = *m_Page;
  // The scroll position belongs to the page being left, so callers must change the history
  // position only after this call.
  if (p.pos >= 0 && size_t(p.pos) < p.history.size() && m_ScrollBar)
    p.history[size_t(p.pos)].second = m_ScrollBar->GetPos();
  if (m_List) m_List->DeleteItems(0, m_List->GetCount(), false);
  p.Release();
  m_Topic = topic;
  // Only the lower limit is known here; Refresh applies the upper one once the page has been
  // measured.
  m_Scroll = std::max(scroll, 0);
  // The chain ends at entry 0, for which GetEntry gives null.
  for (u32 e = t->firstEntry; const HelpEntry* entry = m_Help.GetEntry(e); e = entry->next) {
    Page::Record r;
    r.text = entry->text;
    r.link = entry->link;
    r.spaceAbove = entry->spaceAbove;
    r.flags = entry->flags;
    r.colour = entry->colour;
    r.indent = entry->indent;
    if (const char* name = m_Help.GetText(entry->image)) {
      // A picture that is refused or does not load costs the entry only its picture; its text is
      // still shown.
      if (!IsHelpPictureName(name)) {
        KOB_ERROR(KOB::Debug::g_CatDebug, "Help picture refused: %s", name);
      } else {
        const std::string path = p.pictureFolder + name;
        Result result = nullptr;
        r.picture = EndsWithBmp(name) ? LoadBMP(path.c_str(), &result, false)
                                      : LoadTGA(path.c_str(), &result);
        if (!r.picture)
          KOB_ERROR(KOB::Debug::g_CatDebug, "Help picture %s not loaded", path.c_str());
      }
    }
    if (r.picture) {
      const s32 w = r.picture->GetWidth(), h = r.picture->GetHeight();
      r.cell = Rect32{0, 0, w - 1, h - 1};
      // A picture 128 wide with 4 columns has cells of 32, so column 2 covers 64 to 95. With one
      // column or none given, the full width is used.
      if (entry->imageColumns > 1) {
        const s32 cw = w / entry->imageColumns;
        r.cell.left = entry->imageColumn * cw;
        r.cell.right = r.cell.left + cw - 1;
      }
      if (entry->imageRows > 1) {
        const s32 ch = h / entry->imageRows;
        r.cell.top = entry->imageRow * ch;
        r.cell.bottom = r.cell.top + ch - 1;
      }
      // A grid finer than the picture leaves no cell.
      if (r.cell.right < r.cell.left || r.cell.bottom < r.cell.top) {
        delete r.picture;
        r.picture = nullptr;
      }
    }
    p.records.push_back(r);
  }
  return true;
}

void CKqHelpDlg::PushHistory() {
  Page& p = *m_Page;
  // A new page drops the entries ahead of the current one: at position 1 of 5, entries 2 to 4 go
  // and the new one becomes number 2.
  if (p.pos + 1 < s32(p.history.size())) p.history.resize(size_t(p.pos + 1));
  // The scroll position is filled in by LoadTopic or the destructor when the page is left.
  p.history.emplace_back(m_Topic, 0);
  if (p.history.size() > kHistoryMax) p.history.erase(p.history.begin());
  p.pos = s32(p.history.size()) - 1;
}

void CKqHelpDlg::Refresh() {
  if (!m_List || !m_View) return;
  m_List->DeleteItems(0, m_List->GetCount(), false);
  m_List->SetFreeProc(FreeItemText);
  const std::vector<Page::Record>& records = m_Page->records;
  for (size_t i = 0; i < records.size(); ++i) {
    const char* raw = m_Help.GetText(records[i].text);
    std::string text = raw ? raw : "";
    // Bracketed text is replaced by its translation; other text is shown as written in the
    // document.
    if (KOB::IsBracketedText(text)) KOB::Translate(text, raw);
    // The item gets its own copy of the text, which FreeItemText releases, and the record's index
    // as its link back to the page.
    m_List->AddItem(StrDup(text.c_str()), nullptr, u32(i), 0, -1, false);
  }
  // The list lays out a row only where its whole advance (the row and the gap below it) fits:
  // the page holds every row's advance, so the last entry is laid out as well.
  s32 pageHeight = m_Help.GetPageMargin();
  for (s32 i = 0; i < m_List->GetCount(); ++i) {
    ItemSize size;
    m_List->GetItemSize(i, size);
    // With a margin of 10, rows of 40 and 30 and a gap of 2, the page is 10 + 42 + 32 = 84 high.
    pageHeight += std::max(size.height, s32(m_List->GetItemHeight())) + m_List->GetVGap();
  }
  pageHeight = std::clamp(pageHeight, 1, kMaxPageHeight);
  m_Page->height = pageHeight;
  const Rect view = m_View->Bounds();
  const s32 viewHeight = s32(view.bottom) - view.top + 1;
  // A page of 84 in a view of 60 scrolls from 0 to 24; a page that fits has a range of 0.
  const s32 range = std::max(pageHeight - viewHeight, 0);
  m_Scroll = std::clamp(m_Scroll, 0, range);
  if (m_ScrollBar) {
    m_ScrollBar->SetRange(0, range, viewHeight * 9 / 10, kScrollStep, false);
    m_ScrollBar->SetPos(m_Scroll, true);
  }
  ScrollTo(m_Scroll);
  m_List->Layout(0, false, true, false);
  UpdateButtons();
  Invalidate(nullptr, true);
}

void CKqHelpDlg::ScrollTo(s32 position) {
  if (!m_List || !m_View) return;
  const Rect view = m_View->Bounds();
  const Rect list = m_List->Bounds();
  const s32 width = s32(list.right) - list.left;
  const s32 pageHeight = m_Page->height;
  const s32 range = std::max(pageHeight - (s32(view.bottom) - view.top + 1), 0);
  m_Scroll = std::clamp(position, 0, range);
  // The margin is the space above the first entry.
  const s32 top = view.top - m_Scroll + m_Help.GetPageMargin();
  const s32 bottom = std::max(top, view.top - m_Scroll + pageHeight - 1);
  m_List->SetRect(Rect{view.left, s16(std::max(top, -32768)), s16(view.left + width),
                       s16(std::min(bottom, 32767))},
                  true, false);
}

// Topics link only forwards, so the siblings are walked from the first: in 3, 7, 9 the one before
// 9 is 7. The first sibling gives 0.
u32 CKqHelpDlg::PreviousSibling(u32 topic) const {
  const HelpTopic* t = m_Help.GetTopic(topic);
  if (!t) return 0;
  const HelpTopic* parent = m_Help.GetTopic(t->parent);
  u32 previous = 0;
  for (u32 s = parent ? parent->firstChild : m_Help.GetFirstTopic(); s && s != topic;
       s = m_Help.GetTopic(s)->next)
    previous = s;
  return previous;
}

void CKqHelpDlg::UpdateButtons() {
  // The saved history may come from another document, so a neighbouring entry enables its button
  // only if its topic number exists in this one.
  const Page& p = *m_Page;
  const HelpTopic* t = m_Help.GetTopic(m_Topic);
  const u32 home = m_Help.GetFirstTopic();
  const HelpTopic* first = m_Help.GetTopic(home);
  const bool enable[] = {
      p.pos > 0 && m_Help.GetTopic(p.history[size_t(p.pos - 1)].first),
      p.pos + 1 < s32(p.history.size()) && m_Help.GetTopic(p.history[size_t(p.pos + 1)].first),
      t && t->parent,
      PreviousSibling(m_Topic) != 0,
      t && t->next,
      first && first->id && home != m_Topic,
  };
  const s32 ids[] = {kHelpIdBack, kHelpIdForward, kHelpIdUp,
                     kHelpIdPrevious, kHelpIdNext, kHelpIdHome};
  // The values and ids are matched by position, so both arrays must keep the same order.
  // ModifyStyle takes the flags to set, then those to clear.
  for (size_t i = 0; i < std::size(ids); ++i)
    if (CWindow* button = FindChild(ids[i]))
      button->ModifyStyle(enable[i] ? 0 : kStyleDisabled, enable[i] ? kStyleDisabled : 0, true);
}

bool CKqHelpDlg::GoToTopic(u32 topic) {
  // Topic 0 fails here, which is how GoUp on a top-level topic, GoNext on the last and GoPrevious
  // on the first do nothing.
  if (!m_Help.GetTopic(topic) || !LoadTopic(topic, 0)) return false;
  PushHistory();
  Refresh();
  return true;
}

bool CKqHelpDlg::GoBack() {
  Page& p = *m_Page;
  if (p.pos <= 0 || size_t(p.pos) > p.history.size()) return false;
  const auto [topic, scroll] = p.history[size_t(p.pos - 1)];
  if (!LoadTopic(topic, scroll)) return false;
  m_Scroll = scroll;
  // The position moves only after LoadTopic has stored the old page's scroll under it, and before
  // Refresh updates the buttons from it.
  --p.pos;
  Refresh();
  return true;
}

bool CKqHelpDlg::GoForward() {
  Page& p = *m_Page;
  if (p.pos < 0 || p.pos + 1 >= s32(p.history.size())) return false;
  const auto [topic, scroll] = p.history[size_t(p.pos + 1)];
  if (!LoadTopic(topic, scroll)) return false;
  m_Scroll = scroll;
  ++p.pos;
  Refresh();
  return true;
}

bool CKqHelpDlg::GoUp() {
  const HelpTopic* t = m_Help.GetTopic(m_Topic);
  return t && GoToTopic(t->parent);
}

bool CKqHelpDlg::GoPrevious() { return GoToTopic(PreviousSibling(m_Topic)); }

bool CKqHelpDlg::GoNext() {
  const HelpTopic* t = m_Help.GetTopic(m_Topic);
  return t && GoToTopic(t->next);
}

bool CKqHelpDlg::GoHome() {
  const u32 home = m_Help.GetFirstTopic();
  // Without this test, going home from the home topic would add a second entry for the same page.
  return home != m_Topic && GoToTopic(home);
}

MessageResult CKqHelpDlg::HandleMessage(CMessage* message) {
  // Messages can arrive while the layout is still loading; until the document is there, only the
  // base class handles them.
  if (!m_Help.IsLoaded() || !message) return CUIKOBDialog::HandleMessage(message);
  const u32 code = message->code;
  if (code == kMsgListClick) {
    if (m_List) {
      const ListItem* item = m_List->GetItem(m_List->GetSelectedItem());
      const Page::Record* r = HelpPageProcs::RecordOf(this, item);
      // The link text lies in the document's pool, not in the record, so it stays valid while
      // FollowLink replaces the page.
      const char* link = r ? m_Help.GetText(r->link) : nullptr;
      if (link && *link) FollowLink(link);
    }
  } else if (code == (kMsgWheel | kMsgFromChild)) {
    if (m_ScrollBar) {
      using Wide64 = long long;
      const Wide64 notches = s32(message->param2);
      // The product is formed in 64 bits because the notch count comes from the message and could
      // overflow 32. From position 100 with a step of 20, one notch gives 100 - 80 = 20.
      const Wide64 target =
          Wide64(m_ScrollBar->GetPos()) - Wide64(m_ScrollBar->GetSmallStep()) * notches * kWheelFactor;
      m_ScrollBar->SetPos(
          s32(std::clamp<Wide64>(target, m_ScrollBar->GetMin(), m_ScrollBar->GetMax())), true);
      ScrollTo(m_ScrollBar->GetPos());
    }
    PassInputOn = 0;
  } else if (code == kMsgCommand || code == (kMsgCommand | kMsgFromChild)) {
    switch (s32(u32(message->param1))) {
      case kHelpIdClose:
        if (HelpClose)
          HelpClose();
        else
          CloseHelp();
        return 1;  // the dialog may be gone
      case kHelpIdBack: GoBack(); break;
      case kHelpIdForward: GoForward(); break;
      case kHelpIdUp: GoUp(); break;
      case kHelpIdPrevious: GoPrevious(); break;
      case kHelpIdNext: GoNext(); break;
      case kHelpIdHome: GoHome(); break;
      default: break;
    }
  } else if (code >= kMsgScrollTrack && code <= kMsgScrollDrag) {
    ScrollTo(s32(message->param1));
  }
  return CUIKOBDialog::HandleMessage(message);
}

s32 CKqHelpDlg::GetHistoryPos() const { return m_Page->pos; }
s32 CKqHelpDlg::GetHistoryCount() const { return s32(m_Page->history.size()); }

bool CKqHelpDlg::GetHistoryEntry(s32 index, u32& topic, s32& scroll) const {
  if (index < 0 || size_t(index) >= m_Page->history.size()) return false;
  // For the current entry this is the scroll position stored so far, not the live one, which is
  // written when the page is left.
  topic = m_Page->history[size_t(index)].first;
  scroll = m_Page->history[size_t(index)].second;
  return true;
}

// The page keeps ownership, so the pointer is valid only until another topic is loaded or the
// dialog is destroyed.
const CBitmap* CKqHelpDlg::GetPagePicture(s32 index) const {
  return index >= 0 && size_t(index) < m_Page->records.size()
             ? m_Page->records[size_t(index)].picture
             : nullptr;
}

// ---- The global dialog

Result ShowHelpFile(CWindow* parent, const char* link, const char* layoutFile,
                    const char* xmlFile) {
  // The parent, layout and document arguments count only when the dialog is made; an existing
  // dialog keeps its own.
  if (!g_Dialog) {
    auto* dialog = new CKqHelpDlg(parent);
    if (Result r = dialog->Load(layoutFile ? layoutFile : kHelpLayoutFile)) {
      delete dialog;
      return r;
    }
    if (!dialog->LoadHelp(xmlFile ? xmlFile : kHelpXmlFile)) {
      delete dialog;
      return UNKNOWNERROR;
    }
    g_Dialog = dialog;
  }
  g_Dialog->ModifyStyle(kStyleVisible, 0, true);
  // A link that fails is not yet an error: a second attempt follows, and the dialog stays in
  // existence even if that fails too.
  if (!g_Dialog->FollowLink(link) && !g_Dialog->FollowLink("")) return UNKNOWNERROR;
  return nullptr;
}

Result ShowHelp(CWindow* parent, const char* link, const char* layoutFile) {
  return ShowHelpFile(parent, link, layoutFile, kHelpXmlFile);
}

void CloseHelp() {
  if (!g_Dialog) return;
  CKqHelpDlg* dialog = g_Dialog;
  // Cleared before hiding and deleting, so that a call arriving meanwhile finds no dialog and
  // cannot delete it twice.
  g_Dialog = nullptr;
  dialog->ModifyStyle(0, kStyleVisible, true);
  delete dialog;
}

bool GetHelpRect(Rect& out) {
  if (!g_Dialog) return false;
  g_Dialog->GetRect(out);
  return true;
}

void SetHelpRect(const Rect& rect, bool redraw, bool moveChildren) {
  if (g_Dialog) g_Dialog->SetRect(rect, redraw, moveChildren);
}

CKqHelpDlg* GetHelpDialog() { return g_Dialog; }

// An open dialog has its own copy and writes it back when destroyed, so the history is forgotten
// only if this is called with no dialog open.
void ClearHelpHistory() { Saved() = SavedHistory(); }

}  // namespace DOKA
