/*
 * Shows an object's icon, caption, text and action buttons, or a fixed text, and keeps them
 * current. SetObject or SetText chooses the content; Refresh, repeated by a tick message, runs the
 * scripts named in the object's class and refills the lists when the result changed. Lines are
 * parsed into m_Lines, which runs parallel to the list items and feeds measuring, drawing and link
 * clicks. A button can start a target mode, held in m_TargetButton and the desktop's mouse
 * capture. A script may delete the panel while it runs, so callers keep a copy of m_Alive and
 * touch no member once it reads false.
 */
#include "ZUN/screens/InfoPanelDlg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

using KOB::Atom;

KOB::Debug::Category g_CatInfoPanel("InfoPanel", true, 0);

constexpr const char* kIconFolder = "UI/Icons/";
// Run for the panel's own object when the icon is pressed, and for a town hall when the space key
// is used in target mode.
constexpr const char* kViewObjectScript = "Data/Scripts/Functions/ViewObject.vqs";
constexpr const char* kSelectAndViewScript = "Data/Scripts/Functions/SelectAndViewObject.vqs";
constexpr const char* kActivityScript = "Data/Scripts/Functions/Infopanels/HumanActivityId.vqs";

// The tag patterns, in the order ParseLine reads them. Names run to the last non-blank before
// the tag's own closing bracket, never across another tag. Link numbers may be negative: object
// handles are.
enum { kImportant, kLink, kNumber, kIcon, kBackground, kLines };
// Where a pattern has a group, the group is the tag's argument without the blanks around it:
// "<icon a/b.tga >" gives "a/b.tga". The others yield their whole match.
constexpr const char* kPatterns[6] = {
    "<\\s*important\\s*>",
    "<\\s*link\\s+-?\\d*\\s*>",
    "-?[0-9]+",
    "<\\s*icon\\s+([^>]*[^\\s>])\\s*>",
    "<\\s*background\\s+([^>]*[^\\s>])\\s*>",
    "<\\s*lines\\s+([^>]*[^\\s>])\\s*>",
};

// Static names of button i (0..3).
std::string ButtonStatic(s32 i, const char* suffix) {
  // Layout and code count from 0, the class statics from 1: i = 2 with "_script" gives
  // "infopanel_button3_script".
  return "infopanel_button" + std::to_string(i + 1) + suffix;
}

// Only the characters of text are lowered, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + k])) != tail[k]) return false;
  return true;
}

// Accepts two kinds of text. An inline script loses its first character and becomes the body of
// the function opened by head; anything else must name an existing .vqs file and goes to the cache
// as it is. Null covers no script, a missing file and a failed compile alike, so callers need a
// single test.
const u8* Compile(const char* head, const char* text) {
  if (!text || !*text) return nullptr;
  if (TAZSC::IsInlineScript(text)) {
    std::string source = std::string(head) + (text + 1);
    // A body may come without its last semicolon. The head is a non-empty literal, so back() has a
    // character to read even when the body is empty.
    if (source.back() != ';') source += ';';
    source += '}';
    const u8* code = TAZSC::ScriptCache::GetByString(source.c_str(), false);
    if (!code) KOB_ERROR(g_CatInfoPanel, "Information panel script does not compile: %s", source.c_str());
    return code;
  }
  if (!IsScriptText(text)) return nullptr;
  const u8* code = TAZSC::ScriptCache::GetByString(text, false);
  if (!code) KOB_ERROR(g_CatInfoPanel, "Information panel script does not compile: %s", text);
  return code;
}

// A plain cell a script writes through a reference for the length of one call.
class CellOut {
 public:
  // The cell must outlive this object, since the script writes straight into it. Copying is barred
  // because each copy would release the same handle.
  CellOut(void* cell, u32 size) : m_Handle(TAZSC::NewAsyncHandle(cell, size)) {}
  ~CellOut() { TAZSC::ReleaseHandle(m_Handle); }
  CellOut(const CellOut&) = delete;
  CellOut& operator=(const CellOut&) = delete;
  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }

 private:
  TAZSC::HandleValue m_Handle;
};

// A script string behind a reference; Text() is what the script left in it.
class StringOut {
 public:
  // Members are initialised in order of declaration, so m_Cell must stay before m_Out: the cell
  // then holds a new empty string when the handle to it is made.
  StringOut()
      : m_Cell(TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New(""))), m_Out(&m_Cell, sizeof m_Cell) {}
  // Releases the string the cell refers to at the end, which may be another than the constructor's
  // if the script assigned a new one.
  ~StringOut() { TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(m_Cell)); }
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;
  TAZSC::Descriptor Pointer() const { return m_Out.Pointer(); }
  std::string Text() const { return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(m_Cell)); }

 private:
  TAZSC::CellRef m_Cell;
  CellOut m_Out;
};

// Runs an InfoPanelFunc-shaped script; false when there is none or the run failed.
bool RunForString(const u8* code, s32 object, std::string& out) {
  // Both failure paths leave out untouched. Refresh passes strings that start empty, so a missing
  // or failed script shows as no text.
  if (!code) return false;
  TAZSC::ScriptCall call;
  if (call.Run(code, TAZSC::ArgPacker().Object(object))) return false;
  out = call.GetStringResult();
  return true;
}

void RunObjectScript(const char* path, s32 object) {
  TAZSC::RunScriptFile(path, TAZSC::ArgPacker().Object(object));
}

// A data path the panel may load: a relative name that stays inside its mount.
bool IsDataName(const std::string& name) {
  // A zero character inside the name is turned down because IsSafePath, given a C string, would
  // see only the part before it.
  return !name.empty() && name.find('\0') == std::string::npos && KOB::FS::IsSafePath(name.c_str());
}

// The line's text as wide characters; the count in n.
std::u16string Wide(const char* text) {
  if (!text || !*text) return {};
  // Longer text is cut to kMaxTextChars - 1 characters. The buffer is larger than that, and the
  // resize below drops its unused tail.
  const s32 n = std::min(Utf8Length(text), kMaxTextChars - 1);
  std::u16string out(std::size_t(kMaxTextChars + 1), u'\0');
  if (n <= 0 || !Utf8ToWide(out.data(), kMaxTextChars + 1, text, n)) return {};
  out.resize(std::size_t(n));
  return out;
}

s32 FontLineHeight(CAbcFont* font) {
  if (!font) return 0;
  AbcFontMetrics m;
  font->GetMetrics(m);
  return s32(m.metric[0]);
}

// The visible width of a line icon: a third of a strip three times as wide as high.
s32 IconCellWidth(const CBitmap* icon) {
  // An icon of 96 x 32 counts as three cells and gives 32; one of 48 x 32 is taken whole and gives
  // 48. DrawLine copies from the left edge, so it is the first cell that shows.
  const s32 w = icon->GetWidth();
  return w == 3 * icon->GetHeight() ? w / 3 : w;
}

// Pictures whose top-left pixel is fully transparent are drawn with that pixel as colour key.
bool HasKeyPixel(const CBitmap* b) {
  // The top byte of a 32-bit pixel is its alpha; pictures of other depths get no colour key.
  return b->GetBitsPerPixel() == 32 && (b->GetPixel(0, 0) >> 24) == 0;
}

void DrawPicture(CDC* dc, CBitmap* b, s32 x, s32 y, s32 width, s32 height) {
  dc->Blit(b, x, y, width, height, 0, 0, HasKeyPixel(b) ? b->GetPixel(0, 0) : kNoKey, nullptr);
}

s32 BlankWidth(CAbcFont* font, bool withC) {
  if (!font) return 0;
  float a = 0, b = 0, c = 0;
  font->GetCharWidths(a, b, c, u' ');
  // With a = 1, b = 3 and c = 2 this gives 6 or 5. DrawLine uses the full sum as the gap after an
  // icon, while MeasureLine takes the shorter one off the line's width.
  return withC ? s32(a + b + c) : s32(2 * a + b);
}

ItemSize MeasureText(CAbcFont* font, const std::u16string& text, const Rect& rect, bool centre) {
  ItemSize size;
  if (font && !text.empty())
    DrawTextWrapped(rect, &size, font, text.c_str(), s32(text.size()), nullptr, kNoKey, kNoKey, centre,
                    false, true, true);
  return size;
}

}  // namespace

bool IsScriptText(const char* text) {
  if (!text) return false;
  if (TAZSC::IsInlineScript(text)) return true;
  const std::string t(text);
  // At least one character must stand before ".vqs". A name whose file does not exist is no
  // script, and UpdateButtons then treats it as the name of a picture.
  return t.size() > 4 && EndsWithNoCase(t, ".vqs") && KOB::FS::Exists(text);
}

// ---- script stubs

const u8* CInfoPanelDlg::CompileInfoPanelFunc(const char* text) {
  // The head leaves its brace open for Compile to close. In this and the following stubs the
  // parameters must match, in number and order, what the running method packs.
  return Compile(":string InfoPanelFunc(object this){", text);
}
const u8* CInfoPanelDlg::CompileInfoPanelButtonFunc(const char* text) {
  return Compile(":void InfoPanelButtonFunc(object this){", text);
}
const u8* CInfoPanelDlg::CompileInfoPanelButtonAction(const char* text) {
  return Compile(":void InfoPanelButtonFunc(object this, point pos, int button_state){", text);
}
// VerifyButton packs these four arguments; the two pointers lead to its state cell and its
// description string.
const u8* CInfoPanelDlg::CompileInfoPanelButtonVeryfyFunc(const char* text) {
  return Compile(
      ":int InfoPanelButtonVeryfyFunc(object this, point pos, int *button_state, string *description){",
      text);
}
const u8* CInfoPanelDlg::CompileInfoPanelButtonVeryfyTargetFunc(const char* text) {
  return Compile(":int InfoPanelButtonVeryfyTargetFunc(object this, point pos, string *description){",
                 text);
}
const u8* CInfoPanelDlg::CompileInfoPanelIconFilename(const char* text) {
  return Compile(":void InfoPanelIconFilename(object this){", text);
}

// ---- class data

std::string CInfoPanelDlg::ClassStatic(TAZ::IClass* cls, const char* name) {
  // A null class reads like one without the static, so callers can pass the class of an object
  // that has gone.
  if (!cls) return {};
  return cls->GetStaticString(Atom(name));
}

// Activity 4, male, slot 7 gives "CurrentLanguage/UnitPhrases/4-male-b.wav", as 7 % 3 is 1. The
// letter depends on the slot alone, so one unit keeps to one variant.
std::string CInfoPanelDlg::UnitPhraseName(s32 activity, bool male, s32 slot) {
  // The remainder of the slot taken unsigned: async slots are negative.
  const char letter = char('a' + u32(slot) % 3u);
  char name[96];
  std::snprintf(name, sizeof name, "CurrentLanguage/UnitPhrases/%d-%s-%c.wav", activity,
                male ? "male" : "female", letter);
  return name;
}

std::string CInfoPanelDlg::GetUnitVoice(TAZ::GameObject* object) {
  TAZ::IClass* cls = object ? object->GetClass() : nullptr;
  // Phrases are for units other than children; an empty answer sends SetObject to the class sound.
  if (!cls || !cls->IsKindOfName(Atom("Unit")) || cls->IsKindOfName(Atom("Child"))) return {};
  const s32 gender = cls->GetStaticInt(Atom("gender"));
  s32 male = 0, female = 0;
  // The values of Male and Female are looked up by name among the game's constants. A class whose
  // gender equals neither stays without a phrase.
  const bool isMale = TAZ::LookupConstInt(Atom("Male"), male) && gender == male;
  const bool isFemale = !isMale && TAZ::LookupConstInt(Atom("Female"), female) && gender == female;
  if (!isMale && !isFemale) return {};
  const u8* code = TAZSC::ScriptCache::Get(Atom(kActivityScript), false);
  if (!code) return {};
  // The handle is taken before the script runs, as the object may be gone afterwards; the slot is
  // later read from this number alone.
  const s32 handle = object->GetHandle();
  TAZSC::ScriptCall call;
  if (call.Run(code, TAZSC::ArgPacker().Object(handle))) return {};
  const s32 activity = call.GetIntResult();
  if (activity == -1) return {};
  const std::string name = UnitPhraseName(activity, isMale, TAZ::Handle{handle}.Slot());
  return KOB::FS::Exists(name.c_str()) ? name : std::string();
}

// Searches the class and then its ancestors, nearest level first, for a sound named after the
// class plus "_CN". If a class Archer has none and its parent Soldier has, the answer is
// "Soldier_CN". The result is cached by class name for the rest of the run, "silence" included, so
// a sound added later is not noticed for a class already asked about.
std::string CInfoPanelDlg::GetClassSound(TAZ::IClass* cls) {
  static std::map<std::string, std::string> cache;
  if (!cls) return "silence";
  auto [it, inserted] = cache.emplace(cls->GetName(), "silence");
  if (!inserted) return it->second;
  std::deque<TAZ::IClass*> queue{cls};
  std::set<TAZ::IClass*> seen;
  while (!queue.empty()) {
    TAZ::IClass* c = queue.front();
    queue.pop_front();
    // An ancestor reached by two paths is examined once, which also ends the search if the parents
    // form a loop.
    if (!c || !seen.insert(c).second) continue;
    const std::string candidate = std::string(c->GetName()) + "_CN";
    if (KOB::Sound::HasSound(Atom(candidate.c_str()))) {
      it->second = candidate;
      break;
    }
    for (s32 p = 0; p < c->GetParentCount(); ++p) queue.push_back(c->GetParent(p));
  }
  return it->second;
}

// ---- the panel

CInfoPanelDlg::CInfoPanelDlg(CWindow* parent, bool largeLayout)
    : CUIKOBDialog(parent), m_LargeLayout(largeLayout), m_Alive(std::make_shared<bool>(true)) {
  // Clicks must not lift the panel above its siblings; the last line of this constructor puts it
  // below them.
  SetRaiseOnClick(false);
  Result result = Load(kLayout, nullptr, nullptr, GameControlTypes());
  // The base Show is used because the panel's own would refresh before the patterns exist and post
  // a tick besides the one below.
  if (!result) result = CUISDialog::Show();
  if (result) {
    KOB_ERROR(g_CatInfoPanel, "%s not loaded: %s", kLayout, result);
    return;
  }
  for (int k = 0; k < 6; ++k) KOB::Regex::Create(m_Patterns[k], kPatterns[k], 0);
  m_Ready = true;
  Refresh();
  PostMessage(this, kMsgTick, 0, 0, kTickMs);
  if (CWindow* p = GetParent()) p->MoveChildToBottom(this, true);
}

CInfoPanelDlg::~CInfoPanelDlg() {
  *m_Alive = false;
  CRL* loader = GetResourceLoader();
  // Each button lets go of its picture before the loader takes it back, so it is not left pointing
  // at a released bitmap. The comparison spares a picture that something else has put on the
  // button.
  for (auto& [id, entry] : m_ButtonImages) {
    if (CUIButton* button = GetControl<CUIButton>(id))
      if (button->GetImage() == entry.second) button->SetImage(nullptr, -1, -1, "AAAAA", 1);
    void* object = entry.second;
    if (loader && object) loader->Release(RES_IMAGE_OPTIONS, &object);
  }
  // The lists go before the images they draw.
  for (s32 id : {s32(kIdList), s32(kIdListButtons)})
    if (CUISList* list = GetControl<CUISList>(id)) list->DeleteItems(0, list->GetCount(), false);
  // These bitmaps were loaded by GetLineImage and belong to the panel, not to the resource loader.
  // Entries of failed loads are null, which delete ignores.
  for (auto& [name, image] : m_LineImages) delete image;
}

Result CInfoPanelDlg::Show() {
  const Result result = CUISDialog::Show();
  if (result) return result;
  const std::shared_ptr<bool> alive = m_Alive;
  Refresh();
  if (*alive) PostMessage(this, kMsgTick, 0, 0, kTickMs);
  return result;
}

// Resets a handle that has gone stale to 0. The pointer returned holds only until the next script
// runs, so callers that go on after one must ask again.
TAZ::GameObject* CInfoPanelDlg::LiveObject() {
  if (!m_Object.IsValid()) {
    m_Object.value = 0;
    return nullptr;
  }
  return TAZ::GameObject::FromHandle(m_Object.value);
}

KOB::Point CInfoPanelDlg::TerrainPoint() const {
  if (const XJ::TerrainCursor* cursor = ZUN::GetGameTerrainCursor()) return cursor->GetPosition();
  // Without a terrain cursor, kNoPosition in z marks the point as none, just as for a plain button
  // click.
  return KOB::Point{0, 0, kNoPosition};
}

const std::string& CInfoPanelDlg::GetButtonImageName(s32 id) const {
  static const std::string none;
  auto it = m_ButtonImages.find(id);
  return it == m_ButtonImages.end() ? none : it->second.first;
}

const CInfoPanelDlg::ParsedLine* CInfoPanelDlg::GetLine(s32 listId, s32 index) const {
  // Slot 1 belongs to the list beside the buttons, slot 0 to the other. The pointer stays valid
  // only until SetListText fills that list again.
  const std::vector<ParsedLine>& lines = m_Lines[listId == kIdListButtons ? 1 : 0];
  return index >= 0 && std::size_t(index) < lines.size() ? &lines[std::size_t(index)] : nullptr;
}

void CInfoPanelDlg::SetObject(s32 handle) {
  const std::shared_ptr<bool> alive = m_Alive;
  m_TargetButton = -1;
  m_Object.value = handle;
  m_ShowsObject = true;
  if (TAZ::GameObject* object = LiveObject()) {
    // A unit speaks the phrase for what it is doing, if there is one; everything else plays its
    // class sound. GetUnitVoice runs a script, hence the test of alive right after it.
    const std::string voice = GetUnitVoice(object);
    if (!*alive) return;
    if (!voice.empty()) {
      int channel = 0;
      KOB::Sound::PlayFile(voice.c_str(), Atom("UnitTalk"), 0, channel);
    } else {
      KOB::Sound::Play(Atom(GetClassSound(object->GetClass()).c_str()));
    }
  }
  Refresh();
  if (*alive) Invalidate(nullptr, true);
}

void CInfoPanelDlg::SetText(const char* caption, const char* text, const char* icon) {
  m_TargetButton = -1;
  // Clearing the object and m_ShowsObject together matters: the tick hides a panel that shows an
  // object whose handle is not valid, and a text panel must not meet that test.
  m_Object.value = 0;
  m_Caption = caption ? caption : "";
  m_Text = text ? text : "";
  m_IconName = icon ? icon : "";
  SetButtonImage(kIdIcon, kIconFolder + m_IconName, nullptr);
  m_ShowsObject = false;
  Refresh();
  Invalidate(nullptr, true);
}

void CInfoPanelDlg::LeaveTargetMode() {
  m_TargetButton = -1;
  // The capture is given up only if the panel holds it, so another window's capture is not broken.
  if (CDesktop* desktop = GetDesktop())
    if (desktop->GetCapture() == this) desktop->SetCapture(nullptr);
}

void CInfoPanelDlg::Refresh() {
  const std::shared_ptr<bool> alive = m_Alive;
  // The buttons come first because they set m_HasButtons, which decides the list that receives the
  // text.
  UpdateButtons();
  if (!*alive) return;
  if (!m_ShowsObject) {
    SetListsText();
    return;
  }
  std::string caption, text;
  if (TAZ::GameObject* object = LiveObject()) {
    TAZ::IClass* cls = object->GetClass();
    const s32 handle = m_Object.value;
    std::string icon;
    // A class with an icon_script that compiles takes its icon name from the script, even when the
    // run fails and leaves the name empty. The plain "icon" static serves only when no script is
    // usable.
    const std::string iconScript = ClassStatic(cls, "icon_script");
    const u8* iconCode = iconScript.empty() ? nullptr : CompileInfoPanelFunc(iconScript.c_str());
    if (iconCode) {
      RunForString(iconCode, handle, icon);
      if (!*alive) return;
    } else {
      icon = ClassStatic(cls, "icon");
    }
    // The tick comes here again and again, so the picture is touched only when its name changes.
    if (icon != m_IconName) {
      m_IconName = icon;
      SetButtonImage(kIdIcon, kIconFolder + icon, nullptr);
    }
    RunForString(CompileInfoPanelFunc(ClassStatic(cls, "infopanel_caption").c_str()), handle, caption);
    if (!*alive) return;
    // While a target is awaited, the target verifier's description takes the place of the object's
    // text and so follows the cursor.
    if (m_TargetButton < 0 || m_TargetButton >= kButtonCount) {
      RunForString(CompileInfoPanelFunc(ClassStatic(cls, "infopanel_text").c_str()), handle, text);
      if (!*alive) return;
    } else {
      const s32 b = m_TargetButton;
      const s32 r = VerifyTargetButton(b, text);
      if (!*alive) return;
      // A result of 4 ends target mode. The nested call then finds no waiting button and shows the
      // object's normal text.
      if (r == 4) {
        LeaveTargetMode();
        Refresh();
        return;
      }
      // A result of 3 accepts the point under the cursor without a click.
      if (r == 3) {
        PressButton(b, TerrainPoint(), false);
        if (!*alive) return;
      }
    }
  }
  // The lists are filled again only on a change, so a quiet tick leaves their items alone. Once
  // the object has gone both strings are empty, which clears what was shown.
  if (text != m_Text || caption != m_Caption) {
    m_Text = text;
    m_Caption = caption;
    SetListsText();
  }
}

void CInfoPanelDlg::UpdateButtons() {
  const std::shared_ptr<bool> alive = m_Alive;
  m_HasButtons = false;
  TAZ::GameObject* object = m_ShowsObject ? LiveObject() : nullptr;
  if (object) {
    for (s32 i = 0; i < kButtonCount; ++i) {
      // The object may go while a script runs.
      object = LiveObject();
      TAZ::IClass* cls = object ? object->GetClass() : nullptr;
      const std::string iconStatic = ClassStatic(cls, ButtonStatic(i, "_icon").c_str());
      // Set from the static alone, before the verifier is asked: an object whose buttons are all
      // refused at the moment still gets the layout with buttons.
      if (!iconStatic.empty()) m_HasButtons = true;
      std::string icon = iconStatic;
      // Text that is no script is itself the picture's name. A script that fails to run leaves the
      // static's text in use.
      if (IsScriptText(iconStatic.c_str()))
        if (const u8* code = CompileInfoPanelIconFilename(iconStatic.c_str())) {
          TAZSC::ScriptCall call;
          const bool ok = call.Run(code, TAZSC::ArgPacker().Object(m_Object.value)) == nullptr;
          if (!*alive) return;
          if (ok) icon = call.GetStringResult();
        }
      s32 state = 0;
      std::string description;
      const s32 v = VerifyButton(i, state, description);
      if (!*alive) return;
      const s32 id = kIdButton1 + i;
      SetButtonImage(id, v != 0 ? icon : std::string(kEmptyButton), kEmptyButton);
      CUIButton* button = GetControl<CUIButton>(id);
      if (!button) continue;
      // A verifier's 0 shows the empty button, 1 shows the icon but disabled, and other values
      // enable it. While a target is awaited all of them are disabled, so no second action can
      // start.
      const bool enabled = v != 0 && v != 1 && m_TargetButton < 0;
      button->ModifyStyle(enabled ? 0 : kStyleDisabled, enabled ? kStyleDisabled : 0, true);
      button->SetRow(state, true);
      button->SetHelpText(description.c_str());
    }
  }
  // Either the buttons are visible together with kIdListButtons, or kIdList is visible alone.
  for (s32 i = 0; i < kButtonCount; ++i)
    if (CUIButton* button = GetControl<CUIButton>(kIdButton1 + i))
      button->ModifyStyle(m_HasButtons ? kStyleVisible : 0, m_HasButtons ? 0 : kStyleVisible, true);
  if (CUIControl* list = GetControl<CUIControl>(kIdListButtons))
    list->ModifyStyle(m_HasButtons ? kStyleVisible : 0, m_HasButtons ? 0 : kStyleVisible, true);
  if (CUIControl* list = GetControl<CUIControl>(kIdList))
    list->ModifyStyle(m_HasButtons ? 0 : kStyleVisible, m_HasButtons ? kStyleVisible : 0, true);
}

// Puts a picture on a button and keeps the loader's reference to it in m_ButtonImages under the
// name really loaded, which is the fallback's when that was used.
void CInfoPanelDlg::SetButtonImage(s32 id, const std::string& name, const char* fallback) {
  CUIButton* button = GetControl<CUIButton>(id);
  CRL* loader = GetResourceLoader();
  if (!button || !loader) return;
  auto load = [&](const std::string& n) -> CBitmap* {
    if (!IsDataName(n)) return nullptr;
    void* object = nullptr;
    if (loader->Load(RES_IMAGE_OPTIONS, n.c_str(), &object, -1) || !object) return nullptr;
    return static_cast<CBitmap*>(object);
  };
  // The picture on the button already: nothing to read again.
  if (auto held = m_ButtonImages.find(id); held != m_ButtonImages.end() && held->second.first == name) return;
  std::string used = name;
  CBitmap* image = load(name);
  if (!image && fallback && *fallback) {
    used = fallback;
    image = load(used);
  }
  auto it = m_ButtonImages.find(id);
  CBitmap* old = it == m_ButtonImages.end() ? nullptr : it->second.second;
  // The same picture again (the loader may answer a new copy of it): the button keeps its own,
  // and with it its pressed or hot state.
  if (image && (image == old || (old && it->second.first == used))) {
    // Gives back the reference this load added, because the map keeps just the one it has.
    void* extra = image;
    loader->Release(RES_IMAGE_OPTIONS, &extra);
    return;
  }
  // The button keeps its layout's column letters and rows.
  char letters[CUIButton::kColumnMapSize + 1] = {};
  // The map holds column numbers and SetImage wants letters, so an entry of 2 becomes 'C'.
  for (int k = 0; k < CUIButton::kColumnMapSize; ++k) letters[k] = char('A' + button->GetColumnMap()[k]);
  const s32 rows = std::max<s32>(button->GetRowCount(), 1);
  const s32 key = image && id != kIdIcon && HasKeyPixel(image) ? 0 : -1;
  // The button takes the new picture, or none, before the old one is released, so it does not hold
  // a released bitmap in between.
  if (image || old) button->SetImage(image, key, key, letters, rows);
  if (old) {
    void* object = old;
    loader->Release(RES_IMAGE_OPTIONS, &object);
  }
  if (image)
    m_ButtonImages[id] = {used, image};
  else
    m_ButtonImages.erase(id);
  button->Invalidate(nullptr, true);
}

// ---- verifiers and buttons

s32 CInfoPanelDlg::VerifyButton(s32 button, s32& state, std::string& description) {
  state = 0;
  description.clear();
  // The answer 1 stands for everything that cannot be asked: no object, no such button, no
  // verifier or a failed run. As UpdateButtons disables a button on 1 and a click needs 2, a
  // button without a verifier cannot be pressed.
  if (button < 0 || button >= kButtonCount || !m_ShowsObject) return 1;
  TAZ::GameObject* object = LiveObject();
  if (!object || !GetControl<CUIButton>(kIdButton1 + button)) return 1;
  const std::string verifier = ClassStatic(object->GetClass(), ButtonStatic(button, "_script_verify").c_str());
  const u8* code = verifier.empty() ? nullptr : CompileInfoPanelButtonVeryfyFunc(verifier.c_str());
  if (!code) return 1;
  s32 cell = 0;
  StringOut text;
  s32 result = 1;
  {
    // The inner block ends the script's access to the cell before the value is read. The point
    // carries kNoPosition, since no place is chosen yet.
    CellOut stateOut(&cell, sizeof cell);
    TAZSC::ArgPacker args;
    args.Object(m_Object.value).Point(0, 0, kNoPosition).Pointer(stateOut.Pointer()).Pointer(text.Pointer());
    TAZSC::ScriptCall call;
    if (call.Run(code, args)) return 1;
    result = call.GetIntResult();
  }
  state = cell;
  description = text.Text();
  return result;
}

s32 CInfoPanelDlg::VerifyTargetButton(s32 button, std::string& description) {
  if (button < 0 || button >= kButtonCount) return 1;
  TAZ::GameObject* object = LiveObject();
  if (!object) return 1;
  const std::string verifier =
      ClassStatic(object->GetClass(), ButtonStatic(button, "_script_verify_target").c_str());
  const u8* code = verifier.empty() ? nullptr : CompileInfoPanelButtonVeryfyTargetFunc(verifier.c_str());
  if (!code) return 1;
  // Asked anew on each call, so the verdict is for the place the terrain cursor is at now.
  const KOB::Point p = TerrainPoint();
  StringOut text;
  TAZSC::ArgPacker args;
  args.Object(m_Object.value).Point(p.x, p.y, p.z).Pointer(text.Pointer());
  TAZSC::ScriptCall call;
  if (call.Run(code, args)) return 1;
  description = text.Text();
  return call.GetIntResult();
}

// Starts a button's action, either from a click on the button (fromClick, no point yet) or with a
// point chosen in target mode. A click must pass VerifyButton; then, if the class has a target
// verifier, its result decides whether to act, wait for a point or give up.
void CInfoPanelDlg::PressButton(s32 button, const KOB::Point& point, bool fromClick) {
  const std::shared_ptr<bool> alive = m_Alive;
  // Cleared first, so every exit but the one that asks for a target leaves no button waiting.
  m_TargetButton = -1;
  if (!m_ShowsObject) return;
  TAZ::GameObject* object = LiveObject();
  if (!object || button < 0 || button >= kButtonCount || !GetControl<CUIButton>(kIdButton1 + button)) return;
  TAZ::IClass* cls = object->GetClass();
  s32 state = 0;
  if (fromClick) {
    std::string description;
    if (VerifyButton(button, state, description) != 2 || !*alive) return;
  }
  const std::string target = ClassStatic(cls, ButtonStatic(button, "_script_verify_target").c_str());
  if (!target.empty() && CompileInfoPanelButtonVeryfyTargetFunc(target.c_str())) {
    std::string description;
    const s32 r = VerifyTargetButton(button, description);
    if (!*alive) return;
    if (fromClick) {
      // On a click, 1 or 2 starts the wait for a target, 3 acts at once and the rest give up. With
      // a chosen point, 2 and 3 both act: a click answered 1 begins waiting, and a later press on
      // the ground answered 2 runs the action there.
      if (r == 1 || r == 2) {
        m_TargetButton = button;
        // OnMouse goes on waiting only while the panel holds this capture.
        if (CDesktop* desktop = GetDesktop()) desktop->SetCapture(this);
        Refresh();
        return;
      }
      if (r != 3) return;
    } else if (r != 2 && r != 3) {
      return;
    }
  }
  // The verifiers above are scripts and may have removed the object.
  if (!LiveObject()) return;
  const std::string action = ClassStatic(cls, ButtonStatic(button, "_script").c_str());
  const u8* code = action.empty() ? nullptr : CompileInfoPanelButtonAction(action.c_str());
  if (!code) return;
  KOB::Sound::Play(Atom("UI_Button_Click"));
  TAZSC::ScriptCall call;
  // The action may close the panel: nothing of it is touched afterwards.
  call.Run(code, TAZSC::ArgPacker().Object(m_Object.value).Point(point.x, point.y, point.z).Int(fromClick ? state : 0));
}

// ---- lists

void CInfoPanelDlg::SetListsText() {
  CUITextW* shortCaption = GetControl<CUITextW>(kIdCaption);
  CUITextW* longCaption = GetControl<CUITextW>(kIdCaptionLong);
  if (shortCaption) shortCaption->SetText(m_Caption.c_str(), true);
  // The caption is tried in the short control first. If it wraps to two or more lines there, or
  // that control is absent, the long one shows it instead.
  if (shortCaption && shortCaption->GetLineCount() < 2) {
    shortCaption->ModifyStyle(kStyleVisible, 0, true);
    if (longCaption) longCaption->ModifyStyle(0, kStyleVisible, true);
  } else {
    if (longCaption) longCaption->SetText(m_Caption.c_str(), true);
    if (shortCaption) shortCaption->ModifyStyle(0, kStyleVisible, true);
    if (longCaption) longCaption->ModifyStyle(kStyleVisible, 0, true);
  }
  // The list not in use is given empty text, which drops its old items and parsed lines.
  if (CUISList* list = GetControl<CUISList>(kIdListButtons)) SetListText(list, m_HasButtons ? m_Text : "");
  if (CUISList* list = GetControl<CUISList>(kIdList)) SetListText(list, m_HasButtons ? "" : m_Text);
  FitListHeight();
}

// Grows or shrinks the whole panel by the difference between the height its lines need and the
// height the visible list has. It runs after the lists are filled, because it measures their
// items.
void CInfoPanelDlg::FitListHeight() {
  CUISList* list = GetControl<CUISList>(m_HasButtons ? kIdListButtons : kIdList);
  if (!list) return;
  s32 sum = 0;
  for (s32 i = 0; i < list->GetCount(); ++i) {
    ItemSize size;
    MeasureLine(list, i, size);
    sum += std::max<s32>(list->GetItemHeight(), size.height) + list->GetVGap();
  }
  const Rect lr = list->Bounds();
  // A list from row 50 to 149 has 100 rows; lines needing 130 give 30, and the panel's foot moves
  // down by that much.
  const s32 diff = sum - (lr.bottom - lr.top + 1);
  if (diff != 0) {
    Rect r = Bounds();
    // The foot may not rise above the panel's top nor pass the largest value a 16-bit coordinate
    // holds.
    r.bottom = s16(std::clamp<s32>(r.bottom + diff, r.top, 0x7FFF));
    // A panel grown past the foot of the screen rises so that its last line stays on it.
    if (m_Parent && r.bottom > m_Parent->Bounds().bottom) {
      // With the parent from 0 to 767 and the panel from 600 to 800, up is 33 and the panel ends
      // at 567 to 767. The second term keeps the top from leaving the parent when the panel is too
      // tall.
      const s32 up =
          std::min<s32>(r.bottom - m_Parent->Bounds().bottom, r.top - m_Parent->Bounds().top);
      if (up > 0) r.top = s16(r.top - up), r.bottom = s16(r.bottom - up);
    }
    SetRect(r, true, true);
  }
  list->Layout(0, false, true, true);
}

CInfoPanelDlg::ParsedLine CInfoPanelDlg::ParseLine(const std::string& line) const {
  ParsedLine out;
  // Each tag found is cut out, and what remains is the text to show: "<important>Food <link
  // 12>farm" becomes "Food farm", important, with link 12. For each kind just the first tag is
  // read and removed.
  out.text = line;
  if (!HasPatterns()) return out;
  // The first match of a pattern with its first group; false when it does not match.
  auto first = [&](int pattern, std::string& group) {
    KOB::RCPtr<KOB::Regex::MatchResults> results;
    m_Patterns[pattern]->Match(results, out.text.c_str());
    if (!results || results->GetMatchCount() == 0) return false;
    KOB::RCPtr<KOB::Regex::MatchGroups> groups;
    results->GetMatch(groups, 0);
    KOB::Regex::Range whole;
    groups->GetGroup(whole, 0);
    if (!whole.begin) return false;
    group.clear();
    if (groups->GetGroupCount() > 1) {
      KOB::Regex::Range g;
      groups->GetGroup(g, 1);
      group = g.ToString();
    } else {
      group = whole.ToString();
    }
    // The ranges point into out.text, so the group had to be copied before this erase shifts the
    // characters.
    const std::size_t at = std::size_t(whole.begin - out.text.c_str());
    out.text.erase(at, std::size_t(whole.end - whole.begin));
    return true;
  };
  std::string group;
  out.important = first(kImportant, group);
  if (first(kLink, group)) {
    KOB::Regex::Range digits;
    m_Patterns[kNumber]->GetSingleMatch(digits, group.c_str());
    // The link pattern allows a tag without digits; it then counts as link 0.
    out.link = digits.begin ? digits.ToInt() : 0;
  }
  if (first(kIcon, group)) out.icon = group;
  if (first(kBackground, group)) out.background = group;
  if (first(kLines, group)) out.lines = KOB::Regex::Range{group.c_str(), group.c_str() + group.size()}.ToInt();
  return out;
}

// Each name is read from disk once. A failed load is stored as null, so a missing picture is not
// looked for again at every measure and draw. The cached bitmaps live until the panel's
// destructor.
CBitmap* CInfoPanelDlg::GetLineImage(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = m_LineImages.find(name);
  if (it != m_LineImages.end()) return it->second;
  CBitmap* image = nullptr;
  if (IsDataName(name)) {
    Result result = nullptr;
    image = name.find(".tga") != std::string::npos ? LoadTGA(name.c_str(), &result)
                                                   : LoadBMP(name.c_str(), &result, false);
  }
  m_LineImages.emplace(name, image);
  return image;
}

// Fills a list with one item per line of text and keeps m_Lines in step, so that entry i of the
// vector describes item i of the list.
void CInfoPanelDlg::SetListText(CUISList* list, const std::string& text) {
  std::vector<ParsedLine>& lines = m_Lines[list->GetId() == kIdListButtons ? 1 : 0];
  list->SetProcs(DrawLine, MeasureLine);
  // Set before the old items are deleted, so their text copies are freed by the right routine.
  list->SetFreeProc(FreeItemText);
  // A minimum only; the real height of each line comes from MeasureLine.
  list->SetItemHeight(1);
  list->DeleteItems(0, list->GetCount(), false);
  lines.clear();
  if (!text.empty()) {
    std::size_t start = 0;
    // The test includes the end of the text, so a final newline yields one more, empty line: "a\n"
    // gives "a" and "".
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      const bool last = end == std::string::npos;
      if (last) end = text.size();
      std::size_t cut = end;
      // A 0x7F character right before a newline is dropped with it; on the last line it stays.
      if (!last && cut > start && text[cut - 1] == '\x7f') --cut;
      lines.push_back(ParseLine(text.substr(start, cut - start)));
      const ParsedLine& line = lines.back();
      GetLineImage(line.icon);
      // The list keeps its own copy of the text and frees it.
      char* copy = StrDup(line.text.c_str());
      // Bit 0 of the last value marks an important line and the bits above hold the lines number:
      // important with 3 gives 1 + 6 = 7. If the item is refused, both the copy and the parsed
      // line are taken back to keep list and vector in step.
      if (list->AddItem(copy, nullptr, u32(line.link), u32(line.important ? 1 : 0) + 2u * u32(line.lines),
                        -1, false)) {
        MemFree(copy);
        lines.pop_back();
        break;
      }
      GetLineImage(line.background);
      if (last) break;
      start = end + 1;
    }
  }
  list->Layout(0, false, true, true);
  list->Invalidate(nullptr, true);
}

CInfoPanelDlg* CInfoPanelDlg::PanelOf(CUISList* list) {
  // The list calls its procedures without a panel, so the panel is found as the list's parent. A
  // parent of another class gives null, and the callers then do nothing more.
  return list ? dynamic_cast<CInfoPanelDlg*>(list->GetParent()) : nullptr;
}

void CInfoPanelDlg::MeasureLine(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{list->GetItemWidth(), 0};
  CInfoPanelDlg* panel = PanelOf(list);
  const ListItem* item = list->GetItem(index);
  const ParsedLine* line = panel ? panel->GetLine(list->GetId(), index) : nullptr;
  if (!item || !line) return;
  CBitmap* icon = panel->GetLineImage(line->icon);
  CBitmap* background = panel->GetLineImage(line->background);
  const s32 width = list->GetItemWidth();
  // An item 200 wide with an icon of 32 and a blank of 4 leaves a right edge of 199 - 32 - 4 =
  // 163.
  s32 right = width - 1;
  if (icon) right -= IconCellWidth(icon);
  right -= BlankWidth(list->GetFont(), false);
  const std::u16string wide = Wide(item->text);
  if (wide.empty()) {
    // A line with no text of its own still takes 6 rows, or more if a picture needs them, and so
    // works as a spacer.
    out.height = 6;
  } else {
    const Rect r{0, 0, s16(std::clamp<s32>(right, 0, 0x7FFF)), 0x6FFF};
    out.height = MeasureText(list->GetFont(), wide, r, background != nullptr).height;
  }
  if (icon) out.height = std::max(out.height, icon->GetHeight());
  if (background) out.height = std::max(out.height, background->GetHeight());
}

void CInfoPanelDlg::DrawLine(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  CInfoPanelDlg* panel = PanelOf(list);
  const ListItem* item = list->GetItem(index);
  const ParsedLine* line = panel ? panel->GetLine(list->GetId(), index) : nullptr;
  if (!item || !line || !dc) return;
  // Builds an index from 0 to 7: 1 for important, 4 for a link, and 2 more for a link under the
  // mouse. An important link under the mouse is 7.
  s32 colour = line->important ? 1 : 0;
  if (line->link) {
    if (index == list->GetRollover()) colour += 2;
    colour += 4;
  }
  CAbcFont* font = list->GetFont();
  const std::u16string wide = Wide(item->text);
  Rect text = rect;
  const s32 height = rect.bottom - rect.top + 1;
  bool centre = false;
  auto centreVertically = [&](CAbcFont* f) {
    const ItemSize size = MeasureText(f, wide, text, centre);
    text.top = s16(rect.top + (height - size.height) / 2);
    return size;
  };
  if (CBitmap* background = panel->GetLineImage(line->background)) {
    const s32 w = background->GetWidth(), h = background->GetHeight();
    DrawPicture(dc, background, rect.left + (rect.Width() - w) / 2, rect.top + (height - h) / 2, w, h);
    centre = true;
    // Equal heights mean the picture set the height of the row, so the text is centred in it. When
    // the text is the taller of the two it starts at the row's top.
    if (height == h) {
      const ItemSize size = centreVertically(font);
      // Text more than 5 above one line height has wrapped, and then the bold font is used if
      // there is one: with a line height of 14, two lines of 28 exceed 19. The box is reset first,
      // since the first centring moved its top.
      if (size.height > FontLineHeight(font) + 5.0 && list->GetBoldFont()) {
        font = list->GetBoldFont();
        text = rect;
        centreVertically(font);
      }
    }
  }
  if (CBitmap* icon = panel->GetLineImage(line->icon)) {
    const s32 w = IconCellWidth(icon), h = icon->GetHeight();
    DrawPicture(dc, icon, rect.left, rect.top + (height - h) / 2, w, h);
    text.left = s16(std::min<s32>(rect.left + w + BlankWidth(font, true), 0x7FFF));
    // Centred again because the box is narrower now and the text may break into more lines.
    if (height == h) centreVertically(font);
  }
  if (font && !wide.empty())
    DrawTextWrapped(text, nullptr, font, wide.c_str(), s32(wide.size()), dc, list->GetTextPixel(colour),
                    kNoKey, centre, false, true, true);
}

// ---- input

MessageResult CInfoPanelDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgTick && message->target == static_cast<CWindow*>(this)) {
    if (m_ShowsObject && !m_Object.IsValid()) {
      // Deletes this panel.
      ZUN::InGameUI::HideInfoPanel();
      return 0;
    }
    const std::shared_ptr<bool> alive = m_Alive;
    Refresh();
    if (!*alive) return 0;
    // Each tick posts the next one, so the refreshing lasts as long as the panel does.
    PostMessage(this, kMsgTick, 0, 0, kTickMs);
    return CUIKOBDialog::HandleMessage(message);
  }
  if (message->code == kMsgCommand) {
    const s32 id = s32(message->param1);
    if (id == kIdIcon) {
      const std::shared_ptr<bool> alive = m_Alive;
      if (m_ShowsObject && LiveObject()) RunObjectScript(kViewObjectScript, m_Object.value);
      if (!*alive) return 0;
      return CUIKOBDialog::HandleMessage(message);
    }
    if (id >= kIdButton1 && id < kIdButton1 + kButtonCount) {
      // The message is not passed on to the base, because the action may have deleted the panel.
      PressButton(id - kIdButton1, KOB::Point{0, 0, kNoPosition}, true);
      return 0;
    }
  }
  if (message->code == kMsgListClick && message->sourceKind == kSourceWindow) {
    CWindow* source = static_cast<CWindow*>(message->source);
    CUISList* list = nullptr;
    for (s32 id : {s32(kIdList), s32(kIdListButtons)})
      if (CUISList* l = GetControl<CUISList>(id); l && l == source) list = l;
    if (list) {
      const std::shared_ptr<bool> alive = m_Alive;
      const ParsedLine* line = GetLine(list->GetId(), s32(message->param1));
      // The handle is copied out of the line because the script may cause the lists to be filled
      // again. The text can be older than the object it names, so the handle is checked before
      // use.
      TAZ::Handle link{line ? line->link : 0};
      if (link.IsValid() && TAZ::GameObject::FromHandle(link.value)) {
        KOB::Sound::Play(Atom("UI_InfoPanel_HyperLink_Click"));
        RunObjectScript(kSelectAndViewScript, link.value);
        if (!*alive) return 0;
      }
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

void CInfoPanelDlg::OnMouse(u32 code, Point p) {
  if (m_TargetButton < 0 || m_TargetButton >= kButtonCount) {
    CUIKOBDialog::OnMouse(code, p);
    return;
  }
  CDesktop* desktop = GetDesktop();
  // If another window has taken the capture, the wait for a target ends here without an action.
  if (!desktop || desktop->GetCapture() != this) {
    m_TargetButton = -1;
    Refresh();
    return;
  }
  switch (code) {
    case kMsgMouseMove:
      // Runs the target verifier for the new place: its description becomes the text, and a result
      // of 3 acts without a click.
      Refresh();
      break;
    case kMsgLeftDown:
      PressButton(m_TargetButton, TerrainPoint(), false);
      break;
    case kMsgRightDown:
      LeaveTargetMode();
      Refresh();
      break;
    // Other mouse events are swallowed while a target is awaited and do not reach the base class.
    default:
      break;
  }
}

s32 CInfoPanelDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind != 2 || !HasStyle(kStyleShown)) return CUIKOBDialog::OnTerminalKey(event);
  const bool waiting = m_TargetButton >= 0 && m_TargetButton < kButtonCount;
  // Escape ends target mode and is used up; without a waiting button it goes on to the base class.
  if (event.vk == 27 && waiting) {
    LeaveTargetMode();
    Refresh();
    return 0;
  }
  if (event.vk == 32 && waiting) {
    // While a Barracks waits for its target, the space key views the town halls of the object's
    // realm one after another, and target mode stays on.
    TAZ::GameObject* object = LiveObject();
    if (object && object->GetClass() && object->GetClass()->IsKindOfName(Atom("Barracks"))) {
      const std::deque<TAZ::Handle> halls = TAZ::GetObjectsOfClass(object->GetRealm(), "BarbarianTownHall");
      if (!halls.empty()) {
        static s32 counter = -1;
        // With three halls the presses give 0, 1, 2 and 0 again. The counter is shared by all
        // panels and survives them; if halls have vanished and it would pass the end, it restarts
        // at 0.
        counter = counter + 1 >= s32(halls.size()) ? 0 : counter + 1;
        KOB::Sound::Play(Atom("UI_InfoPanel_HyperLink_Click"));
        RunObjectScript(kViewObjectScript, halls[std::size_t(counter)].value);
        return 0;
      }
    }
  }
  return CUIKOBDialog::OnTerminalKey(event);
}

// ---- the interface's maker

CWindow* CreateInfoPanel(CInGameInterfaceDlg* owner) {
  // Without an owner the panel is made with largeLayout false.
  auto* panel = new CInfoPanelDlg(owner, owner && owner->IsInfoPanelLarge());
  if (!panel->IsReady()) {
    delete panel;
    return nullptr;
  }
  return panel;
}

}  // namespace DOKA
