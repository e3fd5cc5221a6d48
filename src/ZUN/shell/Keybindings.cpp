/*
 * Keeps one object that reads key bindings from an XML file and answers key and mouse events with
 * scripts. Reload hands the object to the parser as its reader, and the element callbacks fill the
 * modes and sequences. OnKey looks a key up in "_global", the current mode, the typed sequences
 * and last the player's key functions, then passes the command through Run to RunBinding, which
 * starts a script thread. A left click runs its script directly and uses the result for the
 * camera. The natives at the end work on the same object, so Create has to come first.
 */
#include "ZUN/shell/Keybindings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "XJ/xjCamera.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/ConsoleMessages.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatKeybindings("Keybindings", true, 0);

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkPrintScreen = 44;
constexpr KOB::u32 kThreadSleep = 100;
constexpr char kLeftClickScript[] = "Data/Scripts/Functions/LeftClick.vqs";

// Null before Create and after Destroy. The accessors below and the natives test it, so outside
// that span they do nothing or give a null, false or empty result.
std::unique_ptr<CKeybindings> g_Keybindings;
// Shared by all binding threads; neither Reload nor Destroy sets it back.
int g_ThreadCounter = 0;

bool Held(int vk) { return KOB::Terminal::GetKeyState(vk) != 0; }

std::string Attribute(KOB::IXmlElement* e, const char* name) {
  std::string value;
  e->GetAttributeString(value, KOB::Atom(name));
  return value;
}

bool Is(KOB::IXmlElement* e, const char* name) {
  return std::strcmp(e->GetNameString(), name) == 0;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The size test also keeps the unsigned subtraction below from wrapping. With "xxABc" and "abc"
  // start is 2, and the last three characters are compared without regard to case.
  if (tail.size() > text.size()) return false;
  const std::size_t start = text.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[start + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// The help's form of a binding's text: trimmed, and only its first line.
std::string ShownText(const std::string& description, const std::string& command) {
  std::string text = description.empty() ? command : description;
  // TrimInPlace edits a C string, so the text goes through a writable copy with its own
  // terminator.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  KOB::TrimInPlace(buffer.data());
  text = buffer.data();
  if (const std::size_t cut = text.find_first_of("\r\n"); cut != std::string::npos)
    text.resize(cut);
  return text;
}

std::string FormatLine(const char* format, const std::string& a, const std::string& b) {
  // A longer line is cut to 2047 characters and still terminated.
  char line[2048];
  std::snprintf(line, sizeof line, format, a.c_str(), b.c_str());
  return line;
}

}  // namespace

// ---- The program's object

void CKeybindings::Create() {
  // A second call keeps the loaded object, its mode and its enabled state.
  if (g_Keybindings) return;
  g_Keybindings = std::make_unique<CKeybindings>();
  g_Keybindings->Reload();
}

// Pointers handed out by Get and GetTarget die here, so the listener must be out of use by then.
void CKeybindings::Destroy() { g_Keybindings.reset(); }

CKeybindings* CKeybindings::Get() { return g_Keybindings.get(); }

void CKeybindings::Enable(bool on) {
  if (g_Keybindings) g_Keybindings->m_Enabled = on;
}

bool CKeybindings::IsEnabled() { return g_Keybindings && g_Keybindings->m_Enabled; }

KOB::Terminal::Target* CKeybindings::GetTarget() { return g_Keybindings.get(); }

const char* CKeybindings::GetFileName() {
  return IsDeveloperMode() || KOB::FS::Exists("developer") ? "Data/Keybindings.xml"
                                                           : "Data/GMKeybindings.xml";
}

// ---- Loading

void CKeybindings::Reload() {
  // A parse that broke off can leave both flags set, so each load starts by clearing them;
  // otherwise the first mode of the new file could be refused as already open.
  m_InDocument = false;
  m_ModeOpen = false;
  m_Modes.clear();
  const char* path = GetFileName();
  // Declared outside the try so that the XML handler can still ask it for the error position; it
  // is null if the failure came before the parser was made, and the position is then logged as -1.
  KOB::RCPtr<KOB::IXmlParser> parser;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::CreateXmlParser(parser);
    parser->Parse(block, this);
  } catch (const KOB::ExCritical&) {
    // Handlers are tried in order, so this one stands before the general one. A critical exception
    // leaves Reload at once and skips the resets at its end.
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser ? parser->GetErrorString() : nullptr;
    KOB_ERROR(KOB::Debug::g_CatDebug, "Error parsing the keybindings xml file: (%d : %d) - %s",
              parser ? parser->GetErrorLine() : -1, parser ? parser->GetErrorColumn() : -1,
              text ? text : "");
  } catch (const KOB::Exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s not read: exception at %s line %d", path,
              e.GetFile() ? KOB::ShortFileName(e.GetFile()) : "?", int(e.GetLine()));
  }
  // While parsing, m_Mode names the mode being filled, so it ends on the last one read. Without
  // this reset that mode would be current after loading.
  m_ModeOpen = false;
  m_Mode = kGlobal;
}

void CKeybindings::ReportError(const char* format, const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, format, text);
  Print(line, true);
}

void CKeybindings::Print(const std::string& line, bool error) {
  if (error)
    PrintError(line);
  else
    PrintMessage(line);
}

void CKeybindings::OnElementStart(KOB::IXmlElement* e) {
  if (!m_InDocument && Is(e, "keybindings")) m_InDocument = true;
  if (!Is(e, "mode")) return;
  // A mode inside an open mode is refused, and m_Mode keeps naming the outer one.
  if (m_ModeOpen) {
    ReportError("Already opened keybind mode: %s", m_Mode.c_str());
    return;
  }
  const std::string id = Attribute(e, "id");
  if (id.empty()) return;
  // The first definition of an id wins. m_ModeOpen stays false for the repeated one, so
  // OnElementEnd drops its binds. A mode without an id is dropped the same way, but silently.
  if (m_Modes.count(id)) {
    ReportError("Already registered keybind mode: %s", id.c_str());
    return;
  }
  m_Mode = id;
  // Creates the entry even if no bind follows, which is enough for SetMode to accept the id.
  m_Modes[id].description = Attribute(e, "description");
  m_ModeOpen = true;
}

void CKeybindings::OnElementEnd(KOB::IXmlElement* e) {
  if (!m_InDocument) return;
  if (Is(e, "mode")) {
    m_ModeOpen = false;
    return;
  }
  // A bind is taken at its end tag, where its text, the command, can be read. Binds outside an
  // accepted mode are ignored.
  if (!m_ModeOpen || !Is(e, "bind")) return;
  std::string key = Attribute(e, "key");
  const std::string sequence = Attribute(e, "sequence");
  const std::string description = Attribute(e, "description");
  const std::string command(e->GetText(), e->GetTextLength());
  // A sequence takes precedence over a key: a bind with both attributes is stored as a sequence
  // alone.
  if (!sequence.empty()) {
    m_Sequences[m_Mode].push_back({sequence, command, description});
    return;
  }
  if (key.empty() || command.empty()) return;

  // Brings the key to one spelling: "Ctrl+Shift+a" becomes "CTRL-SHIFT-A". A '+' in last place is
  // the key itself and stays, so "Ctrl++" becomes "CTRL-+".
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = char(std::toupper(static_cast<unsigned char>(key[i])));
    if (key[i] == '+' && i + 1 < key.size()) key[i] = '-';
  }
  // Modifiers alone must be sorted out before the split below, which would read "CTRL-SHIFT" as
  // the key SHIFT with both modifiers held. They are stored without their mode, so a later bind
  // replaces an earlier one from any mode.
  if (key == "CTRL-SHIFT" || key == "SHIFT-CTRL") {
    m_ModifierOnly[kCtrlShift] = command;
    return;
  }
  if (key == "CTRL") {
    m_ModifierOnly[kCtrl] = command;
    return;
  }
  if (key == "SHIFT") {
    m_ModifierOnly[kShift] = command;
    return;
  }
  const bool ctrl = key.find("CTRL") != std::string::npos;
  const bool shift = key.find("SHIFT") != std::string::npos;
  // Without a modifier the whole text is the key name, so a plain "-" survives. With one, the part
  // after the last '-' is taken: "CTRL-SHIFT-A" gives "A".
  std::string name = key;
  // "CTRL--" names the '-' key.
  if (ctrl || shift) name = key.substr(key.back() == '-' ? key.size() - 1 : key.rfind('-') + 1);
  // Relies on the values of Variant being bits: kCtrl 2 | kShift 1 gives 3, which is kCtrlShift.
  const int variant = (ctrl ? kCtrl : 0) | (shift ? kShift : 0);
  // The variants of one key share a record. A second bind of the same key and variant in this mode
  // replaces the first.
  KeyRecord& record = m_Modes[m_Mode].keys[KOB::Terminal::GetKeyCode(name.c_str())];
  record.name = name;
  record.command[variant] = command;
  record.description[variant] = description;
}

void CKeybindings::SetMode(const char* name) {
  // The typed history is kept across the switch, so characters typed in the old mode can still
  // begin a sequence of the new one.
  m_Mode = name && *name && m_Modes.count(name) ? name : kGlobal;
}

// ---- Keys

const std::string* CKeybindings::FindScript(const std::string& mode, int vk) {
  // The result points into m_Modes and is invalid after the next Reload. An empty command counts
  // as unbound, which is what makes the fallback between variants work.
  const auto m = m_Modes.find(mode);
  if (m == m_Modes.end()) return nullptr;
  const auto k = m->second.keys.find(vk);
  if (k == m->second.keys.end()) return nullptr;
  const KeyRecord& r = k->second;
  const bool ctrl = Held(kVkControl), shift = Held(kVkShift);
  if (ctrl && shift && !r.command[kCtrlShift].empty()) return &r.command[kCtrlShift];
  if (ctrl && !r.command[kCtrl].empty()) return &r.command[kCtrl];
  if (shift && !r.command[kShift].empty()) return &r.command[kShift];
  if (!r.command[kPlain].empty()) return &r.command[kPlain];
  return nullptr;
}

int CKeybindings::OnKey(const KOB::Terminal::KeyEvent& event) {
  // The result is 1 when the key was not used and 0 once a command was handed to Run, even if its
  // thread then failed to start.
  if (!m_Enabled) return 1;
  // Print Screen counts on its release only (some systems send no key-down for it).
  const bool handled = event.vk == kVkPrintScreen ? event.kind == KOB::Terminal::KEY_UP
                                                  : event.kind == KOB::Terminal::KEY_DOWN;
  if (!handled) return 1;

  // A binding in "_global" hides one for the same key in the current mode.
  const std::string* found = FindScript(kGlobal, event.vk);
  if (!found && m_Mode != kGlobal) found = FindScript(m_Mode, event.vk);
  // Copied, because the found string belongs to m_Modes, which Reload clears.
  std::string command = found ? *found : std::string();

  m_History.push_back(char(event.ch & 0xFF));
  // The character that makes the history 256 long drops the oldest 128 before matching, so the
  // latest 128 are still there to compare.
  if (m_History.size() >= kHistorySize) m_History.erase(0, kHistorySize / 2);
  // A completed sequence of the current mode overrides the command found for the key itself. The
  // first match in stored order wins, and clearing the history keeps its characters from counting
  // towards another match.
  if (const auto s = m_Sequences.find(m_Mode); s != m_Sequences.end()) {
    for (const Sequence& sequence : s->second) {
      if (EndsWithNoCase(m_History, sequence.text)) {
        command = sequence.command;
        m_History.clear();
        break;
      }
    }
  }

  if (command.empty()) {
    // In developer mode an unbound key is left alone and the player's key functions are not
    // consulted.
    if (IsDeveloperMode()) return 1;
    // Keys the file leaves free fall back to the player's key functions.
    const DOKA::KeyFunction* f = DOKA::GetSetupKeys().FindByKey(event.vk);
    if (!f || f->script.empty()) return 1;
    command = f->script;
  }
  Run(command);
  return 0;
}

void CKeybindings::Run(const std::string& command) {
  // Without a session the realm is null, which RunBinding logs and refuses.
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  RunBinding(command, session ? session->GetRealm() : nullptr);
}

bool CKeybindings::RunKeyFunction(const char* id) {
  const DOKA::KeyFunction* f = id ? DOKA::GetSetupKeys().FindByName(id) : nullptr;
  if (!f || f->script.empty()) {
    KOB_ERROR(g_CatKeybindings, "No key function %s to run", id ? id : "");
    return false;
  }
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return RunBinding(f->script, session ? session->GetRealm() : nullptr);
}

std::string CKeybindings::NextThreadName() {
  char name[16];
  std::snprintf(name, sizeof name, "Keybind%04d", g_ThreadCounter);
  // Wraps after 9999, so the number keeps four digits and the name fits its buffer.
  g_ThreadCounter = (g_ThreadCounter + 1) % 10000;
  return name;
}

bool CKeybindings::RunBinding(const std::string& command, TAZ::Realm* realm) {
  TAZ::CScriptable* scriptable = realm ? realm->GetScriptable() : nullptr;
  if (!scriptable) {
    KOB_ERROR(g_CatKeybindings, "No realm runs the key binding '%s'", command.c_str());
    return false;
  }
  // A name is used up even when the command does not compile. The realm's handle is the thread's
  // one argument.
  const KOB::Atom name(NextThreadName().c_str());
  const bool started =
      scriptable->StartThread(true, name, ConsoleThreadSource(command).c_str(), 0, kThreadSleep,
                              TAZSC::ArgPacker().Object(realm->GetHandle()));
  if (!started) PrintMessage("Could not compile '" + command + "'");
  return started;
}

// ---- Mouse

int CKeybindings::RunLeftClick() {
  static const KOB::Atom path(kLeftClickScript);
  const KOB::u8* block = TAZSC::ScriptCache::Get(path, false);
  if (!block) return -1;
  // Without a terrain cursor the script still runs, with this placeholder height and object 0.
  KOB::Point point{0, 0, XJ::TerrainCursor::kNone};
  std::int32_t object = 0;
  if (const XJ::TerrainCursor* cursor = GetGameTerrainCursor()) {
    point = cursor->GetPosition();
    object = cursor->GetObjectFlagged();
  }
  TAZSC::ScriptCall call;
  // Run gives an error text or null. A failed script returns 0 and not -1, so the click counts as
  // handled and rotation is switched off.
  if (const char* error =
          call.Run(block, TAZSC::ArgPacker().Point(point.x, point.y, point.z).Object(object))) {
    KOB_ERROR(g_CatKeybindings, "%s: %s", kLeftClickScript, error);
    return 0;
  }
  // The mask keeps the result within 0 to 255, apart from the -1 that means no script; a script
  // result of 256 therefore counts as 0.
  return call.GetIntResult() & 0xFF;
}

int CKeybindings::OnMouse(const KOB::Terminal::MouseEvent& event) {
  // m_Enabled is not consulted here, so the left button works while the key bindings are off.
  XJ::CameraRig* cameras = XJ::GetScriptCameras();
  if (event.kind == KOB::Terminal::MOUSE_LDOWN) {
    const int result = RunLeftClick();
    if (result < 0) return 1;
    if (cameras) cameras->rts.SetMouseRotate(result != 0);
    return 0;
  }
  if (event.kind == KOB::Terminal::MOUSE_LUP) {
    // Releasing the button ends the rotation whatever the press decided.
    if (cameras) cameras->rts.SetMouseRotate(false);
    return 0;
  }
  return 1;
}

// ---- Help

void CKeybindings::PrintModeHelp(const std::string& mode) {
  // Indexing adds an empty mode when the name is not loaded; the help then shows just its heading.
  const Mode& m = m_Modes[mode];
  Print(FormatLine("Mode %s: %s", mode, m.description), false);
  // The same order in which FindScript tries the variants when both modifiers are held.
  static constexpr struct {
    int variant;
    const char* format;
  } kOrder[] = {{kCtrlShift, "Ctrl-Shift-%s: %s"},
                {kCtrl, "Ctrl-%s: %s"},
                {kShift, "Shift-%s: %s"},
                {kPlain, "%s: %s"}};
  for (const auto& [vk, record] : m.keys)
    for (const auto& o : kOrder)
      if (!record.command[o.variant].empty())
        Print(FormatLine(o.format, record.name,
                         ShownText(record.description[o.variant], record.command[o.variant])),
              false);
}

// ---- Natives

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

KOB::s32 NativeActivateKeymode(CInterpreter& in) {
  TAZSC::Args::StrArg mode(in);
  if (CKeybindings* k = CKeybindings::Get()) k->SetMode(mode.Text());
  return kNativeDone;
}

KOB::s32 NativeGetKeymode(CInterpreter& in) {
  const std::string mode = CKeybindings::Get() ? CKeybindings::Get()->GetMode() : std::string();
  TAZSC::Args::PushText(in, mode.data(), mode.size());
  return kNativeDone;
}

KOB::s32 NativeKeyboardHelp(CInterpreter&) {
  if (CKeybindings* k = CKeybindings::Get()) {
    k->PrintModeHelp(CKeybindings::kGlobal);
    // The second call is skipped when "_global" is current, so its bindings are not printed twice.
    if (k->GetMode() != CKeybindings::kGlobal) k->PrintModeHelp(k->GetMode());
  }
  return kNativeDone;
}

KOB::s32 NativeReloadKeys(CInterpreter&) {
  if (CKeybindings* k = CKeybindings::Get()) k->Reload();
  return kNativeDone;
}

}  // namespace

void RegisterKeymodeNatives() {
  const auto reg = [](TAZSC::NativeHandler h, const char* prototype) {
    // RegisterNative gives an error text or null; a failure is logged and the remaining natives
    // are still registered.
    if (const char* err = TAZSC::RegisterNative(h, prototype, true))
      KOB_ERROR(g_CatKeybindings, "Cannot register %s: %s", prototype, err);
  };
  reg(NativeActivateKeymode, "void ActivateKeymode(string mode)");
  reg(NativeGetKeymode, "string GetKeymode()");
  reg(NativeKeyboardHelp, "void KeyboardHelp()");
  reg(NativeReloadKeys, "void ReloadKeys()");
}

}  // namespace ZUN
