/*
 * Keeps the list of bonuses read from XML and runs the scripts of the active ones on the session's
 * bonus object. LoadBonuses fills the list, ApplyAll and RemoveAll start and stop the active
 * entries, and SetBonusState changes one of them, running scripts only while the bonuses are
 * applied. The script natives work on the same module state. LoadState matches a saved file
 * against the list, so the bonuses must be loaded before it.
 */
#include "ZUN/modes/Bonuses.h"

#include <memory>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "ZUN/modes/ModeFiles.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {

namespace {

using KOB::s32;
using KOB::u32;
using KOB::u8;
using TAZSC::CInterpreter;

constexpr u32 kBonusThreadSleep = 100;

struct Module {
  std::vector<Bonus> list;
  // 0 at first and after Clear, 1 after SetApplyState or RemoveAll, 2 after ApplyAll or LoadState.
  // Only at 2 does SetBonusState run scripts.
  int applyState = 0;
};

// Built on first use, so it does not depend on the initialization order of other globals.
Module& M() {
  static Module module;
  return module;
}

KOB::Debug::Category& Log() { return KOB::Debug::g_CatDebug; }

bool Compiles(const KOB::Atom& script) { return TAZSC::ScriptCache::Get(script, false) != nullptr; }

// Adds a bonus only when all its checks pass; a failing element is logged with its first fault and
// skipped, and reading goes on.
class BonusReader : public KOB::IXmlReader {
 public:
  BonusReader(std::vector<Bonus>& list, std::string folder)
      : m_List(list), m_Folder(std::move(folder)) {}

  void OnElementStart(KOB::IXmlElement* e) override {
    if (std::string(e->GetNameString()) != "bonus") return;
    const auto attr = [&](const char* key) {
      const char* v = e->GetAttribute(KOB::Atom(key));
      return std::string(v ? v : "");
    };
    Bonus b;
    b.id = KOB::Atom(attr("id").c_str());
    b.name = attr("name");
    b.desc = attr("desc");
    std::string script = attr("script");
    if (!*b.id.GetText()) return (void)KOB_ERROR(Log(), "Bonus Id not set!");
    if (b.name.empty()) return (void)KOB_ERROR(Log(), "Bonus readable name not set!");
    if (b.desc.empty()) return (void)KOB_ERROR(Log(), "Bonus description not set!");
    if (script.empty()) return (void)KOB_ERROR(Log(), "Bonus script not defined!");
    const bool inlineScript = TAZSC::IsInlineScript(script.c_str());
    // A leading '!' marks a path that is not relative to the XML file. With the folder "a/b",
    // "x.sc" becomes "a/b/x.sc", while "!c/x.sc" becomes "c/x.sc".
    if (!inlineScript) script = script[0] == '!' ? script.substr(1) : m_Folder + "/" + script;
    b.script = KOB::Atom(script.c_str());
    // Tested before Compiles, so a rejected path never reaches the script cache.
    if (!inlineScript && !KOB::FS::IsSafePath(script.c_str()))
      return (void)KOB_ERROR(Log(), "Can't compile bonus script");
    if (!Compiles(b.script)) return (void)KOB_ERROR(Log(), "Can't compile bonus script");
    if (!inlineScript) {
      std::string folder, base, ext;
      KOB::FS::SplitPathExt(script.c_str(), folder, base, ext);
      // For "a/b/x.sc" the companions are "a/b/x_ctor.sc" and "a/b/x_dtor.sc". Both are optional,
      // but one that exists and does not compile rejects the whole bonus.
      const std::string ctor = folder + "/" + base + "_ctor" + "." + ext;
      const std::string dtor = folder + "/" + base + "_dtor" + "." + ext;
      if (KOB::FS::Exists(ctor.c_str())) {
        if (!Compiles(KOB::Atom(ctor.c_str())))
          return (void)KOB_ERROR(Log(), "Can't compile bonus script constructor!");
        b.ctorScript = KOB::Atom(ctor.c_str());
      }
      if (KOB::FS::Exists(dtor.c_str())) {
        if (!Compiles(KOB::Atom(dtor.c_str())))
          return (void)KOB_ERROR(Log(), "Can't compile bonus script destructor!");
        b.dtorScript = KOB::Atom(dtor.c_str());
      }
    }
    m_List.push_back(b);
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

 private:
  std::vector<Bonus>& m_List;
  std::string m_Folder;
};

// Null without a session; Apply and Remove then do nothing.
TAZ::GameObject* BonusObject() {
  ZUNGameSession* session = GameState::GetSession();
  return session ? session->GetBonusObject() : nullptr;
}

void RunOnce(const KOB::Atom& script) {
  // An empty name stands for a bonus without that companion script.
  if (!*script.GetText()) return;
  if (const u8* code = TAZSC::ScriptCache::Get(script, false)) TAZSC::RunScript(code);
}

// ---- script functions

using TAZSC::kNativeDone;

void PushString(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

std::string JoinIds(bool activeOnly) {
  std::string out;
  for (const Bonus& b : M().list)
    if (!activeOnly || b.active) {
      if (!out.empty()) out += ",";
      out += b.id.GetText();
    }
  return out;
}

s32 GetAllBonuses(CInterpreter& in) {
  PushString(in, JoinIds(false));
  return kNativeDone;
}
s32 GetActiveBonuses(CInterpreter& in) {
  PushString(in, JoinIds(true));
  return kNativeDone;
}
s32 SetBonusStateNative(CInterpreter& in) {
  // Arguments are popped last first: the state, then the id.
  const bool on = in.PopBool();
  const KOB::Atom id(TAZSC::Args::PopText(in).c_str());
  Bonuses::SetBonusState(id, on);
  return kNativeDone;
}
s32 GetBonusState(CInterpreter& in) {
  const Bonus* b = Bonuses::Find(KOB::Atom(TAZSC::Args::PopText(in).c_str()));
  // An unknown id reads as inactive.
  in.PushBool(b && b->active);
  return kNativeDone;
}

}  // namespace

int Bonuses::GetApplyState() { return M().applyState; }
void Bonuses::SetApplyState() { M().applyState = 1; }

// Appends to the list; a second call without Clear keeps the earlier bonuses.
void Bonuses::LoadBonuses(const char* path) {
  if (!path || !KOB::FS::IsSafePath(path) || !KOB::FS::Exists(path)) return;
  const std::string file(path);
  const std::size_t slash = file.rfind('/');
  BonusReader reader(M().list, slash == std::string::npos ? std::string() : file.substr(0, slash));
  std::string error;
  if (ParseModeFile(path, reader, "Can not open %s to parse bonuses. file: %s, line: %d",
                    error) != ModeFileResult::kParsed)
    KOB_ERROR(Log(), "%s", error.c_str());
}

void Bonuses::ApplyAll() {
  // Set before the scripts run, so a script that calls SetBonusState takes effect at once.
  M().applyState = 2;
  for (const Bonus& b : M().list)
    if (b.active) Apply(b);
}

// The active flags stay set, so a later ApplyAll starts the same bonuses again. The state drops to
// 1 only after the last removal.
void Bonuses::RemoveAll() {
  for (const Bonus& b : M().list)
    if (b.active) Remove(b);
  M().applyState = 1;
}

// Runs no destructor scripts and stops no threads; that takes RemoveAll beforehand, while the list
// still exists.
void Bonuses::Clear() {
  M().list.clear();
  M().applyState = 0;
}

const std::vector<Bonus>& Bonuses::GetBonuses() { return M().list; }

// The pointer leads into the vector and holds only until the list grows or is cleared.
Bonus* Bonuses::Find(const KOB::Atom& id) {
  for (Bonus& b : M().list)
    if (b.id == id) return &b;
  return nullptr;
}

// Appends copies, leaving what out already holds.
void Bonuses::GetActive(std::vector<Bonus>& out) {
  for (const Bonus& b : M().list)
    if (b.active) out.push_back(b);
}

void Bonuses::SetBonusState(const KOB::Atom& id, bool on) {
  Bonus* b = Find(id);
  // An unchanged state returns early, so a bonus is not applied or removed twice in a row.
  if (!b || b->active == on) return;
  b->active = on;
  // A copy: the scripts run here may change the list.
  const Bonus bonus = *b;
  if (M().applyState == 2) {
    if (on)
      Apply(bonus);
    else
      Remove(bonus);
  }
}

void Bonuses::Apply(const Bonus& bonus) {
  TAZ::GameObject* object = BonusObject();
  if (!object) return;
  RunOnce(bonus.ctorScript);
  if (!*bonus.script.GetText()) return;
  TAZSC::ArgPacker args;
  args.Object(object->GetHandle());
  // The thread is named by the bonus id, which is how Remove finds it again.
  object->GetScriptable()->StartThreadFunc(false, bonus.id, bonus.script, 0, kBonusThreadSleep,
                                           args.Data(), args.Size());
}

void Bonuses::Remove(const Bonus& bonus) {
  TAZ::GameObject* object = BonusObject();
  if (!object) return;
  // The thread may have ended or never been started, hence the test. It is stopped before the
  // destructor script runs.
  if (object->GetScriptable()->HasThread(bonus.id)) object->GetScriptable()->KillThread(bonus.id);
  RunOnce(bonus.dtorScript);
}

// Writes the count, then an id and an active byte for each bonus; LoadState must read the same
// order. The apply state is not saved.
bool Bonuses::SaveState(const char* path) {
  return SaveStateFile(path, "bonus", [](KOB::IPersistStream* stream) {
    u32 count = u32(M().list.size());
    stream->PersistU32(&count);
    for (const Bonus& b : M().list) {
      KOB::Atom id = b.id;
      KOB::PersistAtom(stream, id);
      u8 active = b.active ? 1 : 0;
      stream->PersistU8(&active);
    }
  });
}

bool Bonuses::LoadState(const char* path) {
  return LoadStateFile(path, "bonus", [](KOB::IPersistStream* stream) {
    u32 count = 0;
    stream->PersistU32(&count);
    // The list must have as many bonuses as when it was saved; this also bounds the reserve below.
    if (count != M().list.size()) return false;
    // Decoded whole before any flag changes.
    std::vector<std::pair<Bonus*, bool>> entries;
    entries.reserve(count);
    for (u32 i = 0; i < count; ++i) {
      KOB::Atom id;
      KOB::PersistAtom(stream, id);
      Bonus* b = Find(id);
      if (!b) {
        KOB_ERROR(Log(), "Wrong bonus name read from bonus status file: %s", id.GetText());
        return false;
      }
      u8 active = 0;
      stream->PersistU8(&active);
      entries.emplace_back(b, active != 0);
    }
    for (const auto& [b, active] : entries) b->active = active;
    // Apply is not called here: the flags are restored without starting any script, and later
    // changes through SetBonusState run theirs at once.
    M().applyState = 2;
    return true;
  });
}

void Bonuses::RegisterScriptFunctions() {
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } kNatives[] = {
      {GetAllBonuses, "string GetAllBonuses()"},
      {GetActiveBonuses, "string GetActiveBonuses()"},
      {SetBonusStateNative, "void SetBonusState(string strBonus, bool bState)"},
      {GetBonusState, "bool GetBonusState(string strBonus)"},
  };
  for (const auto& n : kNatives) TAZSC::RegisterNative(n.handler, n.prototype, true);
}

}  // namespace ZUN
