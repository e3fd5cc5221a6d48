/*
 * Builds the debug list boxes, text inputs and script-fed text windows, and offers the first two
 * to scripts as native functions. Dialogs are found again by walking the children of a parent
 * window and comparing names, so no table of open dialogs has to be kept in step when one closes.
 * List boxes and text inputs store their rectangle by name at each SetRect, and the next one
 * opened under that name returns there. Choose and TextInput are latent: the first call opens a
 * dialog, and later calls poll it until it has an answer or is gone.
 */
#include "ZUN/shell/DbgDialogs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiRichText.h"
#include "DOKA/uiTerminal.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scTrace.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

const char kDbgListboxLayout[] = "data/doka/dbglistbox.ini";
const char kDbgChooseLayout[] = "data/doka/dbgChoose.ini";
const char kDbgTextInputLayout[] = "data/doka/dbgTextInput.ini";
const char kDbgChooseName[] = "DbgListboxChoose";
const char kDbgTextInputName[] = "DbgInputTextBox";

namespace {

KOB::Debug::Category g_CatDbgDialogs("DbgDialogs", true, 0);

constexpr s32 kKeyDownEvent = KOB::Terminal::KEY_DOWN;
constexpr s32 kKeyEnter = 13;
constexpr s32 kKeyEscape = 27;
constexpr s32 kKeyLeft = 37;
constexpr s32 kKeyDown = 40;
constexpr s32 kKeyCtrl = 17;
constexpr s32 kMaxCaptionHeight = 600;
constexpr s16 kMeasureExtent = 30000;
// The sleep between two polls of a waiting Choose or TextInput.
constexpr u32 kPollMs = 200;

CWindow* g_DbgDesktop = nullptr;

// The last rectangles of the list boxes and text inputs by name, for the whole run.
std::map<std::string, Rect>& ListboxRects() {
  static std::map<std::string, Rect> rects;
  return rects;
}
std::map<std::string, Rect>& TextInputRects() {
  static std::map<std::string, Rect> rects;
  return rects;
}

// The layout's base name: the file name up to its first '.'.
std::string SectionOf(const char* layout) {
  // "data/doka/dbgChoose.ini" becomes "dbgChoose". The directory goes first, so a dot in a folder
  // name does not cut the result short.
  std::string name = layout ? layout : "";
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// Steps 2 to 5 of opening a named dialog: load and show, then the remembered rectangle or a
// height fitted to the caption. False when the layout did not load or show.
template <class Dialog>
bool Build(Dialog* dialog, const char* layout, const std::map<std::string, Rect>& rects,
           const std::string& name, const char* caption) {
  // A copy, because Show centres the dialog through SetRect, which overwrites the map entry under
  // this very name.
  Rect remembered;
  bool known = false;
  if (auto it = rects.find(name); it != rects.end()) {
    remembered = it->second;
    known = true;
  }
  const std::string section = SectionOf(layout);
  // Load and Show return null on success, so any other result ends the build.
  if (dialog->Load(layout, section.c_str())) return false;
  if (dialog->Show()) return false;
  CUITextEx* text = dialog->template GetControl<CUITextEx>(kDbgCaptionId);
  const char* words = caption ? caption : "";
  // An inverted rectangle is treated as if none were remembered.
  if (known && remembered.right >= remembered.left && remembered.bottom >= remembered.top) {
    dialog->SetRect(remembered, true, true);
    if (text) text->SetText(words, true);
    return true;
  }
  if (!text) return true;
  const Rect kept = text->Bounds();
  // The caption is measured in a very large rectangle, so the control's own size does not limit
  // the height found.
  text->SetRect(Rect{0, 0, kMeasureExtent, kMeasureExtent}, false, false);
  text->SetText(words, false);
  // A text height of 99 in a control 40 high needs 100, so the dialog grows by 60. More than 600
  // is cut to 600, unless the layout's control is taller already.
  s32 needed = std::min(text->GetTextHeight() + 1, kMaxCaptionHeight);
  needed = std::max(needed, kept.Height());
  // Put back before the dialog is resized, so that its children are moved from their layout
  // positions and not from the measuring rectangle.
  text->SetRect(kept, false, false);
  const s32 grow = needed - kept.Height();
  Rect r = dialog->Bounds();
  if (grow > 0) {
    // Rectangle edges are 16 bits wide; without the limit a large sum would wrap to a negative
    // bottom.
    r.bottom = s16(std::min<s32>(r.bottom + grow, 0x7FFF));
    dialog->SetRect(r, true, true);
  }
  text->SetText(words, true);
  return true;
}

// Looks at direct children only and returns the first match. A null name is looked up as the empty
// name, which is also what the constructors store for null.
template <class T>
T* FindNamed(CWindow* parent, const char* name) {
  if (!parent) return nullptr;
  const std::string wanted = name ? name : "";
  for (CWindow* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
    if (T* d = QueryClass<T>(child))
      if (d->GetName() == wanted) return d;
  return nullptr;
}

// A null script matches a window of the layout whatever its script; an empty one matches only a
// window opened without a script.
CDbgText* FindText(CWindow* parent, const char* layout, const char* script) {
  if (!parent) return nullptr;
  const std::string path = layout ? layout : "";
  for (CWindow* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
    if (CDbgText* t = QueryClass<CDbgText>(child))
      if (t->GetLayout() == path && (!script || t->GetScript() == script)) return t;
  return nullptr;
}

// Appends a copy of the text that the list frees with the item.
void AppendItem(CUISList* list, const char* text) {
  char* copy = StrDup(text ? text : "");
  // A result other than null means the list did not take the item, so the copy is still ours to
  // free.
  if (list->AddItem(copy, nullptr, 0, 0, -1, true)) MemFree(copy);
}

// The text of a rich or a plain text control.
void SetAnyText(CUIControl* control, const std::string& text) {
  if (CUITextEx* rich = QueryClass<CUITextEx>(control))
    rich->SetText(text.c_str(), true);
  else if (CUITextW* plain = QueryClass<CUITextW>(control))
    plain->SetText(text.c_str(), true);
}

// Without a desktop or a terminal the key counts as up.
bool IsCtrlDown(CWindow* window) {
  CDesktop* desktop = window->GetDesktop();
  CTerminal* terminal = desktop ? desktop->GetTerminal() : nullptr;
  return terminal && terminal->IsKeyDown(kKeyCtrl);
}

}  // namespace

// --- the list box ---

CDbgListbox::CDbgListbox(CWindow* parent, const char* layout, const char* name,
                         const char* caption)
    : CUIKOBDialog(parent), m_Name(name ? name : "") {
  // Build may fail after the window object exists, so whoever creates the box must check IsCreated
  // and delete it when that is false.
  m_Created = Build(this, layout, ListboxRects(), m_Name, caption);
}

void CDbgListbox::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  // Stored from m_Rect after the base class has run, so the map holds the rectangle the dialog
  // really has.
  ListboxRects()[m_Name] = m_Rect;
}

CUISList* CDbgListbox::GetList() { return GetControl<CUISList>(kDbgListId); }

// Centres the box on its parent at each showing; Build applies a remembered rectangle afterwards,
// which therefore wins.
Result CDbgListbox::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  // Pairs with AppendItem: the item texts are heap copies and need this procedure to be freed with
  // their items.
  if (CUISList* list = GetList()) list->SetFreeProc(FreeItemText);
  return nullptr;
}

// Only records the choice and passes the message on; the box stays open until Choose polls it,
// reads the index and deletes it.
MessageResult CDbgListbox::HandleMessage(CMessage* message) {
  if (message->code == kMsgListDoubleClick) {
    m_Choice = s32(message->param1);
  } else if (message->code == kMsgCommand && s32(message->param1) == kDbgOkId) {
    if (CUISList* list = GetList()) {
      const s32 first = list->GetFirstSelected();
      // OK with nothing selected leaves the choice as it was, so Choose goes on waiting.
      if (first >= 0 && first < list->GetCount()) m_Choice = first;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// Returns 0 for a key it has used up and 1 for one it leaves alone. Enter and the arrow keys act
// only in choose mode; Escape and Ctrl+A work in either.
s32 CDbgListbox::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind != kKeyDownEvent) return 1;
  CUISList* list = GetList();
  switch (event.vk) {
    case kKeyEnter:
      if (m_Choose && list) {
        const s32 first = list->GetFirstSelected();
        if (first >= 0) {
          m_Choice = first;
          return 0;
        }
      }
      return 1;
    case kKeyEscape:
      // Nothing of the object may be touched after this, here or in the caller. A waiting Choose
      // then finds no box and ends with an empty string.
      delete this;
      return 0;
    case 'A':
    case 'a':
      if (!IsCtrlDown(this)) return 1;
      // Index -1 addresses all the items at once; a single-selection list is left unchanged.
      if (list && list->HasStyle(kListMultiSel)) list->SetSelected(-1, true, true, true);
      return 0;
    default:
      // The codes 37 to 40 are the four arrow keys, handed to the list so that the selection moves
      // without the list having the focus.
      if (event.vk < kKeyLeft || event.vk > kKeyDown || !m_Choose) return 1;
      if (list) list->OnKey(kMsgKeyDown, u32(event.vk), 0);
      return 0;
  }
}

// --- the text input ---

CDbgTextInput::CDbgTextInput(CWindow* parent, const char* layout, const char* name,
                             const char* caption)
    : CUIKOBDialog(parent), m_Name(name ? name : "") {
  m_Created = Build(this, layout, TextInputRects(), m_Name, caption);
}

void CDbgTextInput::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  TextInputRects()[m_Name] = m_Rect;
}

CUITextW* CDbgTextInput::GetEdit() { return GetControl<CUITextW>(kDbgListId); }

Result CDbgTextInput::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  return nullptr;
}

MessageResult CDbgTextInput::HandleMessage(CMessage* message) {
  // Enter in the edit control and the OK button both just raise the flag; TextInput collects the
  // text at its next poll.
  if (message->code == kMsgTextEnter ||
      (message->code == kMsgCommand && s32(message->param1) == kDbgOkId))
    m_Done = true;
  return CUIKOBDialog::HandleMessage(message);
}

std::string CDbgTextInput::GetText() {
  CUITextW* edit = GetEdit();
  if (!edit) return std::string();
  // Three bytes at most per unit: the whole line fits, however long it is.
  std::vector<char> out(std::size_t(edit->GetLength()) * 3 + 1);
  // The extra unit is the terminating zero, which the return below relies on to find the end. Ten
  // units get a buffer of 31 bytes.
  if (!WideToUtf8(out.data(), s32(out.size()), edit->GetTextW(), edit->GetLength() + 1))
    return std::string();
  return std::string(out.data());
}

// --- the text window ---

CDbgText::CDbgText(CWindow* parent, const char* layout, const char* script)
    : CUIKOBDialog(parent), m_Layout(layout ? layout : ""), m_Script(script ? script : "") {
  const std::string section = SectionOf(layout);
  // Show runs only if Load succeeded, and it also starts the refresh messages.
  m_Created = !Load(layout, section.c_str()) && !Show();
}

Result CDbgText::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  PostMessage(this, kMsgDbgTextRefresh, 0, 0, kRefreshPeriod);
  return nullptr;
}

MessageResult CDbgText::HandleMessage(CMessage* message) {
  if (message->code == kMsgDbgTextRefresh) {
    Refresh();
    // Each refresh posts the next one, so the chain started by Show goes on for as long as the
    // window handles its messages.
    PostMessage(this, kMsgDbgTextRefresh, 0, 0, kRefreshPeriod);
    return 1;
  }
  return CUIKOBDialog::HandleMessage(message);
}

// Runs the script with the current realm as its argument and shows the string it returns. With no
// script, no code, no realm or a failed run the text is empty, which clears what was shown before.
void CDbgText::Refresh() {
  std::string text;
  if (!m_Script.empty()) {
    const u8* code = TAZSC::ScriptCache::GetByString(m_Script.c_str(), false);
    TAZ::GameSession* session = TAZ::GetCurrentSession();
    TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
    if (code && realm) {
      TAZSC::ArgPacker args;
      args.Object(realm->GetHandle());
      TAZSC::ScriptCall call;
      if (!call.Run(code, args)) text = call.GetStringResult();
    }
  }
  // Unchanged text is not set again, which spares a redraw at every period.
  if (text == m_Text) return;
  m_Text = text;
  SetAnyText(GetControl<CUIControl>(kFirstControlId), text);
  // The control with the next id gets the same text behind a tag that colours it black.
  SetAnyText(GetControl<CUIControl>(kFirstControlId + 1), "<color 0 0 0>" + text);
}

// --- openers ---

void SetDbgDesktop(CWindow* desktop) { g_DbgDesktop = desktop; }
CWindow* GetDbgDesktop() { return g_DbgDesktop ? g_DbgDesktop : ZUN::GetDesktop(); }

CDbgListbox* FindDbgListbox(CWindow* parent, const char* name) {
  return FindNamed<CDbgListbox>(parent, name);
}

CDbgTextInput* FindDbgTextInput(CWindow* parent, const char* name) {
  return FindNamed<CDbgTextInput>(parent, name);
}

namespace {

// A box already open under the name is returned as it stands: the layout and caption given are
// then ignored. A new one that fails to build is deleted, so the caller never gets a half-made
// box.
CDbgListbox* OpenListboxWith(CWindow* parent, const char* layout, const char* name,
                             const char* caption) {
  if (!parent) return nullptr;
  if (CDbgListbox* open = FindDbgListbox(parent, name)) return open;
  auto* box = new CDbgListbox(parent, layout, name, caption);
  if (box->IsCreated()) return box;
  KOB_LOG(g_CatDbgDialogs, "%s not shown", layout);
  delete box;
  return nullptr;
}

}  // namespace

bool OpenDbgListbox(CWindow* parent, const char* name, const char* caption) {
  return OpenListboxWith(parent, kDbgListboxLayout, name, caption) != nullptr;
}

bool OpenDbgChooseListbox(CWindow* parent, const char* name, const char* caption) {
  CDbgListbox* box = OpenListboxWith(parent, kDbgChooseLayout, name, caption);
  // Set for a reused box too, since that may have been opened as a plain list box.
  if (box) box->SetChooseMode(true);
  return box != nullptr;
}

bool OpenDbgTextInput(CWindow* parent, const char* name, const char* caption) {
  if (!parent) return false;
  if (FindDbgTextInput(parent, name)) return true;
  auto* box = new CDbgTextInput(parent, kDbgTextInputLayout, name, caption);
  if (box->IsCreated()) return true;
  KOB_LOG(g_CatDbgDialogs, "%s not shown", kDbgTextInputLayout);
  delete box;
  return false;
}

// Splits the text at commas and strips spaces, not tabs, from both ends of each piece. " a, b c
// ,,d" adds "a", "b c", an empty item and "d"; an empty text adds one empty item.
void AddDbgListboxItems(CWindow* parent, const char* name, const char* text) {
  CDbgListbox* box = FindDbgListbox(parent, name);
  CUISList* list = box ? box->GetList() : nullptr;
  if (!list || !text) return;
  const char* start = text;
  for (;;) {
    const char* end = std::strchr(start, ',');
    const char* stop = end ? end : start + std::strlen(start);
    const char* a = start;
    const char* b = stop;
    while (a < b && *a == ' ') ++a;
    while (b > a && b[-1] == ' ') --b;
    AppendItem(list, std::string(a, b).c_str());
    if (!end) break;
    start = end + 1;
  }
}

bool OpenDbgText(const char* layout, const char* script, CWindow* parent, bool toBottom) {
  if (!parent) parent = GetDbgDesktop();
  if (!parent || !layout) return false;
  // Null becomes an empty script here, so a window of the same layout that runs a script does not
  // count as already open.
  if (FindText(parent, layout, script ? script : "")) return true;
  auto* window = new CDbgText(parent, layout, script);
  if (!window->IsCreated()) {
    delete window;
    return false;
  }
  if (toBottom) parent->MoveChildToBottom(window, true);
  return true;
}

void CloseDbgText(const char* layout, const char* script, CWindow* parent) {
  if (!parent) parent = GetDbgDesktop();
  // Deleting null does nothing, so closing a window that is not open is harmless.
  delete FindText(parent, layout, script);
}

bool IsDbgTextOpen(const char* layout, const char* script, CWindow* parent) {
  if (!parent) parent = GetDbgDesktop();
  return FindText(parent, layout, script) != nullptr;
}

// --- natives ---

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::ScriptString;
using TAZSC::Args::PushText;
using TAZSC::Args::StrArg;

void PushString(CInterpreter& in, const std::string& text) {
  PushText(in, text.data(), text.size());
}

s32 OpenListbox(CInterpreter& in) {
  // Arguments come off the stack last one first, so the reading order is the reverse of the
  // prototype's, here and in the other natives.
  StrArg caption(in);
  StrArg id(in);
  OpenDbgListbox(GetDbgDesktop(), id.Text(), caption.Text());
  return kNativeDone;
}

s32 IsListboxOpen(CInterpreter& in) {
  StrArg id(in);
  in.PushBool(FindDbgListbox(GetDbgDesktop(), id.Text()) != nullptr);
  return kNativeDone;
}

s32 CloseListbox(CInterpreter& in) {
  StrArg id(in);
  delete FindDbgListbox(GetDbgDesktop(), id.Text());
  return kNativeDone;
}

// A snapshot in child order, so that CloseAllListboxes can delete boxes without breaking the walk
// over siblings.
std::vector<CDbgListbox*> AllListboxes() {
  std::vector<CDbgListbox*> boxes;
  if (CWindow* parent = GetDbgDesktop())
    for (CWindow* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
      if (CDbgListbox* box = QueryClass<CDbgListbox>(child)) boxes.push_back(box);
  return boxes;
}

s32 CloseAllListboxes(CInterpreter&) {
  for (CDbgListbox* box : AllListboxes()) delete box;
  return kNativeDone;
}

s32 GetListboxCount(CInterpreter& in) {
  in.PushInt(s32(AllListboxes().size()));
  return kNativeDone;
}

s32 GetListbox(CInterpreter& in) {
  const s32 index = in.PopInt();
  const std::vector<CDbgListbox*> boxes = AllListboxes();
  // The index is a position among the boxes open now, so it shifts when one closes. Out of range
  // gives an empty string.
  PushString(in, index >= 0 && std::size_t(index) < boxes.size() ? boxes[index]->GetName() : "");
  return kNativeDone;
}

s32 AddListboxItem(CInterpreter& in) {
  StrArg item(in);
  StrArg id(in);
  if (CDbgListbox* box = FindDbgListbox(GetDbgDesktop(), id.Text()))
    if (CUISList* list = box->GetList()) AppendItem(list, item.Text());
  return kNativeDone;
}

s32 AddListboxItems(CInterpreter& in) {
  StrArg items(in);
  StrArg id(in);
  // A null string adds nothing, whereas an empty one would add an empty item.
  AddDbgListboxItems(GetDbgDesktop(), id.Text(), items.IsNull() ? nullptr : items.Text());
  return kNativeDone;
}

s32 GetListboxSelection(CInterpreter& in) {
  StrArg id(in);
  std::string out;
  CDbgListbox* box = FindDbgListbox(GetDbgDesktop(), id.Text());
  if (CUISList* list = box ? box->GetList() : nullptr) {
    // A flag rather than a test for empty output, because the first selected text may itself be
    // empty: "" and "b" give ",b".
    bool first = true;
    for (s32 i = 0; i < list->GetCount(); ++i) {
      if (!list->IsSelected(i)) continue;
      if (!first) out += ',';
      first = false;
      const ListItem* item = list->GetItem(i);
      if (item && item->text) out += item->text;
    }
  }
  PushString(in, out);
  return kNativeDone;
}

// A string argument of a latent call still on the stack, counted from the last one, below the
// first-call byte. Managed values take 8 bytes: the reference and the chain link.
const char* PeekLatentString(CInterpreter& in, u32 fromLast) {
  // With two strings the last starts 9 bytes below the top and the one before it 17 below: one
  // byte for the flag and 8 for each string.
  const u8* at = in.Top() - 1 - 8 * (fromLast + 1);
  if (at < in.DataStart()) return "";
  TAZSC::CellRef ref;
  std::memcpy(&ref, at, sizeof ref);
  return ScriptString::TextOf(ScriptString::FromRef(ref));
}

// Ends a latent call: its first-call byte and its string arguments leave, the result comes.
s32 FinishLatent(CInterpreter& in, u32 stringArgs, const std::string& result) {
  // The flag lies on top and must go before the strings can be popped. Pointers from
  // PeekLatentString must not be used after this, since the strings are released.
  in.Drop(1);
  for (u32 i = 0; i < stringArgs; ++i) ScriptString::Release(in.PopString());
  PushString(in, result);
  return kNativeDone;
}

bool LatentFrameFits(CInterpreter& in, u32 stringArgs) {
  return in.Top() && u32(in.Top() - in.DataStart()) >= 1 + 8 * stringArgs;
}

// The arguments stay on the stack between calls, so every path that ends the call normally goes
// through FinishLatent, while the waiting ones leave the stack alone and return
// kNativeNotFinished.
s32 Choose(CInterpreter& in) {
  if (!LatentFrameFits(in, 2)) {
    in.Fault();
    return TAZSC::kNativeKill;
  }
  CWindow* parent = GetDbgDesktop();
  // Nonzero on the first call only, which opens and fills the box; later calls skip this part.
  if (in.Top()[-1]) {
    const char* caption = PeekLatentString(in, 1);
    const char* items = PeekLatentString(in, 0);
    if (!OpenDbgChooseListbox(parent, kDbgChooseName, caption)) return FinishLatent(in, 2, "");
    AddDbgListboxItems(parent, kDbgChooseName, items);
    in.SetSleepTime(kPollMs);
    return TAZSC::kNativeNotFinished;
  }
  CDbgListbox* box = FindDbgListbox(parent, kDbgChooseName);
  // The box was closed in the meantime, for example with Escape.
  if (!box) return FinishLatent(in, 2, "");
  CUISList* list = box->GetList();
  const s32 choice = box->GetChoice();
  // An index outside the list means no choice has been made yet. Without a list control there is
  // nothing to wait for, and the call ends with an empty string.
  if (list && (choice < 0 || choice >= list->GetCount())) {
    in.SetSleepTime(kPollMs);
    return TAZSC::kNativeNotFinished;
  }
  std::string text;
  if (list)
    if (const ListItem* item = list->GetItem(choice); item && item->text) text = item->text;
  // The text has been copied by now; the item's own string is freed with the list.
  delete box;
  return FinishLatent(in, 2, text);
}

s32 TextInput(CInterpreter& in) {
  if (!LatentFrameFits(in, 1)) {
    in.Fault();
    return TAZSC::kNativeKill;
  }
  CWindow* parent = GetDbgDesktop();
  if (in.Top()[-1]) {
    if (!OpenDbgTextInput(parent, kDbgTextInputName, PeekLatentString(in, 0)))
      return FinishLatent(in, 1, "");
    in.SetSleepTime(kPollMs);
    return TAZSC::kNativeNotFinished;
  }
  CDbgTextInput* box = FindDbgTextInput(parent, kDbgTextInputName);
  if (!box) return FinishLatent(in, 1, "");
  // Done is tested before the text is read, so a half-typed line is not returned.
  if (!box->IsDone()) {
    in.SetSleepTime(kPollMs);
    return TAZSC::kNativeNotFinished;
  }
  const std::string text = box->GetText();
  delete box;
  return FinishLatent(in, 1, text);
}

void Add(TAZSC::NativeHandler handler, const char* prototype) {
  // Here a non-null result is the error text. It is only logged, so one bad prototype does not
  // stop the others from being registered.
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

void Latent(TAZSC::NativeHandler handler, const char* prototype) {
  if (!TAZSC::RegisterLatentNative(handler, 0, prototype))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared: %s\n", prototype);
}

}  // namespace

void RegisterDbgListboxNatives() {
  Add(OpenListbox, "void OpenListbox(string id, string caption)");
  Add(IsListboxOpen, "bool IsListboxOpen(string id)");
  Add(CloseListbox, "void CloseListbox(string id)");
  Add(CloseAllListboxes, "void CloseAllListboxes()");
  Add(GetListboxCount, "int GetListboxCount()");
  Add(GetListbox, "string GetListbox(int idx)");
  Add(AddListboxItem, "void AddListboxItem(string id, string item)");
  Add(AddListboxItems, "void AddListboxItems(string id, string items)");
  Add(GetListboxSelection, "string GetListboxSelection(string id)");
  // Registered as latent because it returns before the player has chosen and has to be called
  // again.
  Latent(Choose, "string Choose(string caption, string items)");
}

void RegisterDbgTextInputNatives() { Latent(TextInput, "string TextInput(string caption)"); }

}  // namespace DOKA
