#include "TAZ/geScriptable.h"

#include <new>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "TAZ/geTimeManager.h"

namespace TAZ {

namespace {
// The smallest record of a saved thread: kind, wake time, empty name, sleep, empty script name,
// nested description and its flag.
constexpr u32 kMinThreadRecord = 2 + 4 + 4 + 4 + 4 + 4 + 1;
}  // namespace

CScriptable::~CScriptable() { DestroyAll(); }

void CScriptable::DestroyAll() {
  std::vector<ScriptThread*> threads;
  threads.swap(m_Threads);
  for (ScriptThread* t : threads) t->Suspend();
  for (ScriptThread* t : threads) delete t;
}

ScriptThread* CScriptable::Find(KOB::Atom name) const {
  for (ScriptThread* t : m_Threads)
    if (t->GetName() == name) return t;
  return nullptr;
}

void CScriptable::RemoveAt(std::size_t index) {
  m_Threads[index] = m_Threads.back();
  m_Threads.pop_back();
}

bool CScriptable::StartThread(bool local, KOB::Atom name, const char* script, s32 delay, u32 sleep,
                              const u8* args, std::size_t argSize) {
  if (!script) return false;
  return StartThreadFunc(local, name, KOB::Atom(script), delay, sleep, args, argSize);
}

bool CScriptable::StartThreadFunc(bool local, KOB::Atom name, KOB::Atom script, s32 delay,
                                  u32 sleep, const u8* args, std::size_t argSize) {
  IThreadManager* manager = GetThreadManager(local ? kLocalTime : kGameTime);
  if (!manager) {
    KOB_ERROR(TAZSC::g_CatScript, "No time manager: thread %s of %s not started\n", name.GetText(),
              script.GetText());
    return false;
  }
  ScriptThread* thread = ScriptThread::Create(manager, this, name);
  if (!thread) {
    KOB_ERROR(TAZSC::g_CatScript, "Script thread pool exhausted: thread %s of %s not started\n",
              name.GetText(), script.GetText());
    return false;
  }
  if (thread->Start(script.GetText(), args, argSize)) {
    delete thread;
    return false;
  }
  try {
    m_Threads.push_back(thread);
  } catch (const std::bad_alloc&) {
    delete thread;
    return false;
  }
  thread->SetSleepValue(sleep);
  thread->Sleep(delay);
  return true;
}

s32 CScriptable::KillThread(KOB::Atom name) {
  ScriptThread* thread = Find(name);
  if (!thread) return -1;
  KillThread(thread);
  return 0;
}

void CScriptable::KillThread(ScriptThread* thread) {
  if (thread->IsExecuting()) {
    // Its Run ends it once the interpreter stops after the current native.
    thread->RequestKill();
    return;
  }
  for (std::size_t i = 0; i < m_Threads.size(); ++i) {
    if (m_Threads[i] != thread) continue;
    RemoveAt(i);
    // Reports the end to the owner, then unschedules; the owner may be gone after this.
    thread->Cancel();
    delete thread;
    return;
  }
}

void CScriptable::SuspendThread(KOB::Atom name) {
  if (ScriptThread* thread = Find(name)) thread->Suspend();
}

void CScriptable::OnThreadEnd(KOB::Atom name) {
  if (m_Owner) m_Owner->OnScriptThreadEnd(name);
}

bool CScriptable::IsThreadCurrent(KOB::Atom name) {
  ScriptThread* thread = Find(name);
  TAZSC::CInterpreter* current = TAZSC::CInterpreter::GetCurrent();
  if (!thread || !current) return false;
  for (TAZSC::CInterpreter* in = thread->GetInterpreter(); in; in = in->GetNested())
    if (in == current) return true;
  return false;
}

bool CScriptable::OwnsCurrentThread() {
  ScriptThread* running = ScriptThread::GetCurrent();
  return running && running->GetOwner() == this;
}

std::string CScriptable::GetCommandLocation() {
  // The location of the "CommandQueue" thread joins those of its interpreters, and interpreters
  // carry no location text: it is "" with or without that thread.
  return "";
}

void CScriptable::Persist(KOB::IPersistStream* stream, GameObject* owner) {
  if (owner) m_Owner = owner;
  if (stream->IsWriting()) {
    u32 count = 0;
    for (ScriptThread* t : m_Threads)
      if (GetThreadManagerKind(t->GetManager()) != kRealTime) ++count;
    stream->PersistU32(&count);
    for (ScriptThread* t : m_Threads)
      if (GetThreadManagerKind(t->GetManager()) != kRealTime) t->Persist(stream, this);
    return;
  }
  DestroyAll();
  u32 count = 0;
  stream->PersistU32(&count);
  KOB::Persist::CheckCount(stream, s32(count), kMinThreadRecord);
  for (u32 i = 0; i < count; ++i) {
    ScriptThread* thread = ScriptThread::Create(nullptr, this, KOB::Atom::Empty());
    if (!thread) KOB_THROW(KOB::Exception);
    m_Threads.push_back(thread);
    // A thread that fails to load stays in the array and is destroyed with the others.
    thread->Persist(stream, this);
  }
}

}  // namespace TAZ
