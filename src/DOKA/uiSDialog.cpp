/*
 * Builds dialogs from INI layout files and runs their common behaviour: pages, radio groups, Tab
 * key order, window title and close commands. Load reads the file and has a control loader create
 * the children; Show then opens page 1 and settles title and focus, after which messages drive the
 * rest. The wiring lies in the control ids: page, radio group, page tab and close code are all
 * read from them, so no table of controls is kept. SelectPage records the current page, which also
 * limits the children that Tab can reach.
 */
#include "DOKA/uiSDialog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiLayoutDamage.h"
#include "DOKA/uiTerminal.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkPageCompress.h"
#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/fs.h"

namespace DOKA {

namespace {

constexpr u32 kVirtualTab = 9;
constexpr s32 kVirtualCtrl = 17;
constexpr std::size_t kSectionMax = 39;
constexpr std::size_t kParamsBaseMax = 32;
constexpr s32 kTitleMaxChars = 256;

// Page 0 means the control belongs to every page.
bool OnPage(s32 id, s32 page) {
  const s32 p = PageOfId(id);
  return p == 0 || p == page;
}

LayoutLoadedHook g_LayoutLoaded = nullptr;

}  // namespace

// There is one hook for all dialogs: a new one replaces the last, and null turns it off.
void SetLayoutLoadedHook(LayoutLoadedHook hook) { g_LayoutLoaded = hook; }

const char LAYOUTNOSECTION[] = "the file has no section for the dialog (is it empty or cut short?)";
const char LAYOUTOBJECTMISSING[] =
    "objects listed in the file have no section of their own (is it cut short?)";
const char LAYOUTUNDECODABLE[] = "its compressed data is damaged or cut short";

// Failures such as NOTFOUND or ALLOCFAIL give false, so a caller can tell a broken file from an
// absent one.
bool IsDamagedLayout(Result r) {
  return r == LAYOUTNOSECTION || r == LAYOUTOBJECTMISSING || r == LAYOUTUNDECODABLE;
}

CUISDialog::CUISDialog(CWindow* parent) : CUIDialog(parent, nullptr, kStyleVisible) {}

Result CUISDialog::CreateControls(UIControlLoader& loader, const UITypeEntry* types) {
  return UIControlLoader::CreateDialogObjects(this, loader, types ? types : UIControlTypes);
}

// Without a section the file name supplies it, cut at its first dot: "ui/Shop.ini" gives "Shop"
// and, for the parameters, "Shop Params". Only '/' separates folders. A null types selects the
// standard control types.
Result CUISDialog::Load(const char* path, const char* section, const char* paramsSection,
                        const UITypeEntry* types) {
  ModifyStyle(0, kStyleShown, true);
  m_MissingObjects = 0;
  if (!path || !*path) return BADPARAMS;

  char ownSection[kSectionMax + 1];
  if (!section) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const std::size_t n = std::min(std::strlen(name), kSectionMax);
    std::memcpy(ownSection, name, n);
    ownSection[n] = 0;
    if (char* dot = std::strchr(ownSection, '.')) *dot = 0;
    section = ownSection;
  }
  // At most 32 characters of the section are kept, so with the 7 of " Params" the name has at most
  // 39, the same limit as a derived section name.
  char ownParams[kParamsBaseMax + sizeof " Params"];
  if (!paramsSection) {
    const std::size_t n = std::min(std::strlen(section), kParamsBaseMax);
    std::memcpy(ownParams, section, n);
    std::memcpy(ownParams + n, " Params", sizeof " Params");
    paramsSection = ownParams;
  }

  // The loader is given a pointer to this document, so it has to stay alive until the controls are
  // created.
  CHashIni document(100, 1000);
  Result r;
  try {
    r = document.LoadFile(path);
  } catch (const KOB::FS::ExNotFound&) {
    return NOTFOUND;
  } catch (const KOB::FS::ExBadPath&) {
    return BADPARAMS;
  } catch (const KOB::CPageCompressBlock::ExInvalidFormat&) {
    return LAYOUTUNDECODABLE;
  } catch (const std::bad_alloc&) {
    return ALLOCFAIL;
  } catch (...) {
    return UNKNOWNERROR;
  }
  if (r) return r;
  // Checked before any control is created, so a file without the section adds no children to the
  // dialog.
  if (!document.FindSection(section)) return LAYOUTNOSECTION;
  UIControlLoader loader;
  loader.Init(&document, paramsSection, section);
  r = CreateControls(loader, types);
  // Missing objects are counted and logged whatever r is, and they do not change r here.
  const std::vector<std::string>& missing = loader.GetMissingObjects();
  if (!missing.empty()) {
    m_MissingObjects = u32(missing.size());
    std::string names;
    KOB::JoinItems(names, ", ", missing);
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s: %s: %s", path, LAYOUTOBJECTMISSING, names.c_str());
  }
  if (!r && g_LayoutLoaded) g_LayoutLoaded(this, path);
  return r;
}

// Shows the children of one page and hides those of the others; children of page 0 are left as
// they are. It also redraws the page tabs, with row 0 for the selected one and row 1 for the rest.
void CUISDialog::SelectPage(s32 page) {
  CUIButton* pageTab = nullptr;
  for (CWindow* c = m_FirstChild; c; c = c->GetNextSibling()) {
    const s32 id = c->GetId();
    if (PageOfId(id) != 0) {
      if (PageOfId(id) == page) {
        // Only a child that a page change hid is shown again. One hidden for another reason lacks
        // kStyleHiddenByPage and stays hidden when its page opens.
        if (c->HasStyle(kStyleHiddenByPage)) c->ModifyStyle(kStyleVisible, kStyleHiddenByPage, false);
      } else if (c->HasStyle(kStyleVisible)) {
        c->ModifyStyle(kStyleHiddenByPage, kStyleVisible, false);
      }
    }
    if (IsPageTabId(id)) {
      if (CUIButton* tab = DOKA::QueryClass<CUIButton>(c)) {
        const bool selected = (id & 0xFFFF) == page;
        tab->SetRow(selected ? 0 : 1, true);
        if (selected && !pageTab) pageTab = tab;
      }
    }
  }
  // Done after the loop, because moving a child changes the sibling order being walked.
  if (pageTab) MoveChildToTop(pageTab, false);
  Invalidate(nullptr, true);
  m_Page = page;
}

Result CUISDialog::Show() {
  SelectPage(1);
  CUIDialog::Show();
  TakeTitle();
  // A game dialog shown over its siblings takes the keys from them: a focus left inside one of
  // them (a combo box or list used before) would keep every key from reaching the new dialog.
  // One shown hidden or inactive (a tip waiting to appear) takes nothing: typing beneath goes on.
  if (m_Desktop && m_Parent && HasStyle(kStyleVisible) && !HasStyle(kStyleInactive) &&
      DOKA::QueryClass<CUIKOBDialog>(this)) {
    // Climbs from the focus window to the ancestor that shares this dialog's parent. If that is
    // this dialog, the focus stays; if it is a sibling, the focus is cleared; if there is none,
    // nothing changes.
    for (CWindow* w = m_Desktop->GetFocus(); w; w = w->GetParent()) {
      if (w->GetParent() != m_Parent) continue;
      if (w != this) m_Desktop->SetFocus(nullptr);
      break;
    }
  }
  // A screen of its own: the game clears what must not stand over it. The console's log goes
  // beneath it, as beneath a window that takes every click, and shows no see-through band.
  if (CoversGame(this)) {
    if (DOKA::QueryClass<CUIKOBDialog>(this)->GetBackdrop() && OnScreenShown) OnScreenShown();
    FitConsoleLog();
  }
  return nullptr;
}

// Copies the title control's text to the system window, for dialogs that own one. Text over 256
// characters is skipped, not cut; the buffer allows four bytes for each character plus the
// terminator.
void CUISDialog::TakeTitle() {
  if (!HasStyle(kStyleOwnOSWindow) || !m_Desktop) return;
  COSWindow* os = m_Desktop->GetOSWindow();
  CUITextW* title = GetControl<CUITextW>(kIdTitleText);
  if (!os || !title || title->GetLength() > kTitleMaxChars) return;
  char text[kTitleMaxChars * 4 + 1];
  if (!title->GetText(text, s32(sizeof text))) os->SetTitle(text);
}

// Gives the number of the frame part under the point, its id less 0x10000, or 0 when no frame part
// is there.
s32 CUISDialog::HitTestFrame(Point p) {
  CWindow* child = ChildFromPoint(p);
  if (!child) return 0;
  const s32 id = child->GetId();
  return id >= kIdFramePartFirst && id <= kIdFramePartLast ? id - 0x10000 : 0;
}

// Tab acts on release, and not while Ctrl is held. The base class receives the key in either case.
void CUISDialog::OnKey(u32 code, u32 virtualKey, u32 character) {
  if ((code == kMsgKeyUp || code == kMsgKeyUp + kMsgFromChild) && virtualKey == kVirtualTab &&
      m_Desktop && m_Desktop->GetFocus()) {
    CTerminal* terminal = m_Desktop->GetTerminal();
    if (!terminal || !terminal->IsKeyDown(kVirtualCtrl)) NextTabStop();
  }
  CUIDialog::OnKey(code, virtualKey, character);
}

void CUISDialog::NextTabStop() {
  CWindow* focus = m_Desktop ? m_Desktop->GetFocus() : nullptr;
  if (!focus) return;
  // The child the search starts from: the focus window itself, or the control a drop-down
  // dialog holding the focus stands for.
  CWindow* anchor = nullptr;
  if (focus->GetParent() == this) {
    anchor = focus;
  } else {
    // A drop-down dialog is not a child of this one, so the climb looks for a dialog whose
    // m_TabOwner is. Focus found in neither place leaves no anchor and Tab does nothing.
    for (CWindow* w = focus; w && !anchor; w = w->GetParent()) {
      CUISDialog* dialog = DOKA::QueryClass<CUISDialog>(w);
      if (dialog && dialog->m_TabOwner && dialog->m_TabOwner->GetParent() == this)
        anchor = dialog->m_TabOwner;
    }
  }
  if (!anchor) return;
  // Children are linked at the top, so walking up from the anchor visits them in creation order.
  for (CWindow* c = anchor->GetPrevSibling() ? anchor->GetPrevSibling() : m_LastChild;
       c && c != anchor; c = c->GetPrevSibling() ? c->GetPrevSibling() : m_LastChild) {
    // With children created as A, B, C and the focus on B, the search tries C, wraps to A and
    // stops at B. The page test keeps the focus off controls of other pages.
    if (c->HasStyle(kStyleTabStop) && OnPage(c->GetId(), m_Page)) {
      m_Desktop->SetFocus(c);
      return;
    }
  }
}

// Returning 0 ends the handling here; messages that break out of the switch go on to the base
// class, including a title change after TakeTitle has used it.
MessageResult CUISDialog::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgKeyUp + kMsgFromChild:
      if (((message->param1 >> 16) & 0xFFFF) == kVirtualTab) {
        NextTabStop();
        return 0;
      }
      break;
    case kMsgTextChanged:
      if (message->sourceKind == kSourceWindow && message->source &&
          message->SourceWindow()->GetParent() == this &&
          message->SourceWindow()->GetId() == kIdTitleText)
        TakeTitle();
      break;
    case kMsgCommand: {
      const s32 id = s32(u32(message->param1));
      if (id >= kIdCloseFirst && id <= kIdCloseLast) {
        // The dialog's result is the offset from the first close id, so that id itself closes with
        // 0.
        Close(MessageParam(id - kIdCloseFirst));
        return 0;
      }
      if (IsRadioId(id)) {
        // Item 0 keeps the id as it is, since the clicked button's id already names the choice.
        SetRadioGroup(id, 0);
        return 0;
      }
      if (IsPageTabId(id)) {
        SelectPage(id & 0xFFFF);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CUIDialog::HandleMessage(message);
}

// A nonzero item replaces the low byte of id: 0x1203 with item 5 selects 0x1205. The chosen button
// gets row 1 and the others in its group row 0, the reverse of page tabs. If no child has the
// resulting id, the whole group ends up unselected.
void CUISDialog::SetRadioGroup(s32 id, s32 item) {
  if (item != 0) id = s32((u32(id) & ~0xFFu) | (u32(item) & 0xFFu));
  for (CWindow* c = m_FirstChild; c; c = c->GetNextSibling()) {
    const s32 childId = c->GetId();
    if (RadioGroupOf(childId) != RadioGroupOf(id)) continue;
    if (CUIButton* button = DOKA::QueryClass<CUIButton>(c)) button->SetRow(childId == id ? 1 : 0, true);
  }
}

// Reads the choice back from the button rows, as no separate record is kept. The result is the low
// byte of the id of the first button with a nonzero row, or -1 if there is none.
s32 CUISDialog::GetRadioGroupSelection(s32 id) {
  for (CWindow* c = m_FirstChild; c; c = c->GetNextSibling()) {
    const s32 childId = c->GetId();
    if (RadioGroupOf(childId) != RadioGroupOf(id)) continue;
    CUIButton* button = DOKA::QueryClass<CUIButton>(c);
    if (button && button->GetRow() != 0) return childId & 0xFF;
  }
  return -1;
}

// -1 means that no button has this id.
s32 CUISDialog::GetButtonState(s32 id) {
  CUIButton* button = GetControl<CUIButton>(id);
  return button ? button->GetState() : -1;
}

}  // namespace DOKA
