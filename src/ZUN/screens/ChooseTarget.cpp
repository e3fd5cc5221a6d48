/*
 * Runs the scripts that a target class names in its statics, for one object that waits for a
 * target. The constructor copies the statics as text; each use then compiles the text through the
 * script cache and runs it with the object first and, except for cancelling, the point under the
 * mouse second. Verify also hands over a string for the script to fill and shows it in the
 * information panel. Panel, cursor and mouse point are reached through three function pointers
 * that all modes share.
 */
#include "ZUN/screens/ChooseTarget.h"

#include <cstring>
#include <deque>

#include "KOB/crAtom.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geClass.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "XJ/xjCursor.h"
#include "XJ/xjEngine.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {

constexpr KOB::s32 kKeyDown = 2;
constexpr KOB::s32 kVkEscape = 27;
constexpr KOB::s32 kVkSpace = 32;

void EngineCursor(const char* image) {
  if (XJ::Engine* engine = XJ::GetEngine()) engine->SetCursorImage(image);
}

// Without an engine or a game view the point is 0, 0 with kNone as its third coordinate; the
// scripts are still run with it.
KOB::Point TerrainPointUnderMouse() {
  if (XJ::GetEngine())
    if (GameView* view = GetGameView()) return view->GetCursor().GetPosition();
  return KOB::Point(0, 0, XJ::TerrainCursor::kNone);
}

// These three are never null: SetOutputs puts the default back in place of a null argument.
ChooseTarget::ShowInfoFn g_ShowInfo = InGameUI::ShowInfoText;
ChooseTarget::SetCursorFn g_SetCursor = EngineCursor;
ChooseTarget::PointFn g_PointUnderMouse = TerrainPointUnderMouse;

// The class statics the mode reads, interned on first use.
struct Statics {
  KOB::Atom icon{"icon"};
  KOB::Atom caption{"infopanel_caption"};
  KOB::Atom text{"infopanel_text"};
  KOB::Atom verify{"script_verify"};
  KOB::Atom action{"script_action"};
  KOB::Atom cancel{"script_cancel"};
};
const Statics& Names() {
  static const Statics names;
  return names;
}

bool EndsWithVqs(const std::string& text) {
  // Four characters or fewer cannot be a name plus extension, and the check keeps size() - 4 below
  // from wrapping round.
  if (text.size() <= 4) return false;
  static const char kExt[] = ".vqs";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[text.size() - 4 + i];
    // Only A to Z are folded, so "Hit.VQS" counts as a script name too.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

// Inline source (':' first) becomes the body of a function with the given head; a ".vqs" name
// of an existing file is that script; anything else is no script.
const KOB::u8* Compile(const std::string& text, const char* head) {
  if (text.empty()) return nullptr;
  if (TAZSC::IsInlineScript(text.c_str())) {
    // With the cancel head, ":return 2" becomes ":int GetChooseTargetCancelBytecode(object
    // this){return 2;}". The text's own colon is dropped because the head brings one, and the
    // semicolon is added only when the last character is not one already.
    std::string source = head;
    source.append(text, 1, std::string::npos);
    if (source.back() != ';') source += ';';
    source += '}';
    return TAZSC::ScriptCache::GetByString(source.c_str(), false);
  }
  // The file must exist, so a wrong name gives null, which callers treat as having no script.
  if (EndsWithVqs(text) && KOB::FS::Exists(text.c_str()))
    return TAZSC::ScriptCache::GetByString(text.c_str(), false);
  return nullptr;
}

TAZSC::ArgPacker& PointArg(TAZSC::ArgPacker& args, const KOB::Point& p) {
  return args.Point(p.x, p.y, p.z);
}

// An empty script string the verify script writes its description into, named by a temporary
// handle for the length of one run.
class DescriptionOut {
 public:
  DescriptionOut() {
    m_Cell = TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New(""));
    // The handle refers to the address of m_Cell, so the object must stay where it is while the
    // script runs; that is why it cannot be copied.
    m_Handle = TAZSC::NewAsyncHandle(&m_Cell, sizeof m_Cell, TAZSC::kExtentPlain);
  }
  ~DescriptionOut() {
    // Reads the reference now in the cell, so if the script put another string there, that one is
    // released.
    TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(m_Cell));
    TAZSC::ReleaseHandle(m_Handle);
  }
  DescriptionOut(const DescriptionOut&) = delete;
  DescriptionOut& operator=(const DescriptionOut&) = delete;

  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }
  std::string Text() const {
    return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(m_Cell));
  }

 private:
  TAZSC::CellRef m_Cell = 0;
  TAZSC::HandleValue m_Handle = 0;
};

}  // namespace

void ChooseTarget::SetOutputs(ShowInfoFn showInfo, SetCursorFn setCursor, PointFn pointUnderMouse) {
  g_ShowInfo = showInfo ? showInfo : InGameUI::ShowInfoText;
  g_SetCursor = setCursor ? setCursor : EngineCursor;
  g_PointUnderMouse = pointUnderMouse ? pointUnderMouse : TerrainPointUnderMouse;
}

KOB::s32& ChooseTarget::TownHallCounter() {
  // Outlives the single mode, so a later one goes on from the hall viewed last. Starting at -1
  // makes the first press land on index 0.
  static KOB::s32 counter = -1;
  return counter;
}

ChooseTarget::ChooseTarget(KOB::s32 object, const char* className, DOKA::CInGameInterfaceDlg* owner)
    : m_Owner(owner), m_Object(object) {
  const Statics& names = Names();
  g_SetCursor(kAttackCursor);
  TAZ::IClass* cls = TAZ::FindClass(KOB::Atom(className ? className : ""));
  // For an unknown class the attack cursor is already set, but the strings stay empty and the
  // panel is not touched. Without scripts, Execute and Cancel then do nothing.
  if (!cls) return;
  m_Icon = cls->GetStaticString(names.icon);
  m_Caption = cls->GetStaticString(names.caption);
  m_Text = cls->GetStaticString(names.text);
  m_VerifyScript = cls->GetStaticString(names.verify);
  m_ActionScript = cls->GetStaticString(names.action);
  m_CancelScript = cls->GetStaticString(names.cancel);
  Verify();
}

const KOB::u8* ChooseTarget::CompileVerify() const {
  // The parameters must keep the order in which Verify packs its arguments: object, point, pointer
  // to the string.
  return Compile(m_VerifyScript,
                 ":int ChooseTargetVerifyTargetBytecode(object this, point pos, string *description){");
}

const KOB::u8* ChooseTarget::CompileAction() const {
  return Compile(m_ActionScript, ":int GetChooseTargetActionBytecode(object this, point pos){");
}

const KOB::u8* ChooseTarget::CompileCancel() const {
  return Compile(m_CancelScript, ":int GetChooseTargetCancelBytecode(object this){");
}

KOB::s32 ChooseTarget::Verify() {
  // Also the answer when there is no verify script or its run fails, so only a script can report a
  // target with 2.
  KOB::s32 result = 1;
  std::string description;
  if (const KOB::u8* script = CompileVerify()) {
    DescriptionOut out;
    TAZSC::ArgPacker args;
    args.Object(m_Object);
    PointArg(args, g_PointUnderMouse()).Pointer(out.Pointer());
    TAZSC::ScriptCall call;
    // Run gives a non-null error on failure, so the result and the description are read only after
    // a good run. The text is copied out before the string is released at the end of the block.
    if (!call.Run(script, args)) {
      result = call.GetIntResult();
      description = out.Text();
    }
  }
  std::string body = m_Text;
  // The class text "Pick a wall" and the description "Too far" show as two lines; without a class
  // text the description starts the body with no empty line above it.
  if (!body.empty()) body += '\n';
  body += description;
  std::string caption;
  KOB::TranslateString(caption, m_Caption);
  g_ShowInfo(caption.c_str(), body.c_str(), m_Icon.c_str(), false);
  return result;
}

// Does not verify the point: the caller has to do that first. The point is read again here, not
// kept from the last Verify, and the cursor is restored whether or not the run succeeds.
void ChooseTarget::Execute() {
  const KOB::u8* script = CompileAction();
  if (!script) return;
  TAZSC::ArgPacker args;
  args.Object(m_Object);
  PointArg(args, g_PointUnderMouse());
  TAZSC::ScriptCall call;
  call.Run(script, args);
  g_SetCursor(kDefaultCursor);
}

bool ChooseTarget::CancelByScript() {
  const KOB::u8* script = CompileCancel();
  if (!script) return false;
  TAZSC::ArgPacker args;
  args.Object(m_Object);
  TAZSC::ScriptCall call;
  call.Run(script, args);
  g_SetCursor(kDefaultCursor);
  return true;
}

void ChooseTarget::Cancel() {
  // Without a cancel script the mode stays in place, whoever holds it.
  if (!CompileCancel()) return;
  // The interface takes the mode out, comes back here to run the script, and deletes it.
  if (m_Owner && m_Owner->GetChooseTarget() == this) {
    // The second entry from the interface finds the mode already taken out, fails the test above
    // and reaches CancelByScript, which ends the recursion. This object is deleted by the time the
    // call returns, so no member may be used after it.
    m_Owner->CancelChooseTarget();
    return;
  }
  CancelByScript();
}

KOB::s32 ChooseTarget::OnKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind != kKeyDown) return 1;
  if (event.vk == kVkEscape) {
    Cancel();  // may delete this
    return 0;
  }
  if (event.vk != kVkSpace) return 1;
  TAZ::Handle handle{m_Object};
  // The object can vanish while the mode waits, so its handle, class and realm are checked on each
  // press.
  if (!handle.IsValid()) return 1;
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(m_Object);
  TAZ::IClass* cls = object ? object->GetClass() : nullptr;
  if (!cls || !object->GetRealm() || !cls->IsKindOfName(KOB::Atom("Barracks"))) return 1;
  const std::deque<TAZ::Handle> halls = TAZ::GetObjectsOfClass(object->GetRealm(), "BarbarianTownHall");
  if (halls.empty()) return 1;
  KOB::s32& counter = TownHallCounter();
  counter += 1;
  // With three halls the index runs 0, 1, 2 and then 3 becomes 0. The test also covers a list that
  // has shrunk since the last press: index 4 of five halls moves to 5, and with two halls left it
  // becomes 0.
  if (counter >= KOB::s32(halls.size()) || counter < 0) counter = 0;
  const KOB::u8* view =
      KOB::FS::Exists(kViewObjectScript) ? TAZSC::ScriptCache::GetByString(kViewObjectScript, false) : nullptr;
  if (view) {
    KOB::Sound::Play(KOB::Atom("UI_InfoPanel_HyperLink_Click"));
    TAZSC::ArgPacker args;
    args.Object(halls[std::size_t(counter)].value);
    TAZSC::ScriptCall call;
    call.Run(view, args);
  }
  return 0;
}

}  // namespace ZUN
