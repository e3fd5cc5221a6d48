#include "TAZ/geThread.h"

#include <cstring>
#include <new>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scPersist.h"

namespace TAZ {

namespace {
constexpr u32 kThreadChunk = 1500;
constexpr u32 kNameChunk = 1000;
ScriptThread* g_CurrentThread = nullptr;
}  // namespace

// --- DynamicThread ---

DynamicThread::~DynamicThread() {
  if (!IsIdle() && m_Manager) m_Manager->Remove(this);
}

void DynamicThread::Sleep(s32 delay) {
  if (m_Manager) m_Manager->Schedule(this, delay);
}

void DynamicThread::Cancel() {
  if (m_Manager) {
    m_Manager->Cancel(this);
    return;
  }
  NotifyEnd();
  m_WakeTime = kNotScheduled;
}

void DynamicThread::Suspend() {
  if (!IsIdle() && m_Manager) m_Manager->Remove(this);
}

void DynamicThread::Persist(KOB::IPersistStream* stream) {
  u16 kind = GetThreadManagerKind(m_Manager);
  s32 wake = m_WakeTime;
  // A thread that ran and was let go keeps its wake time but will not run again: it is saved as
  // idle, or it would run once more after a load.
  if (stream->IsWriting() && wake != kNotScheduled && !(m_Manager && m_Manager->IsScheduled(this)))
    wake = kNotScheduled;
  stream->PersistU16(&kind);
  stream->PersistS32(&wake);
  if (stream->IsWriting()) {
    if (wake != kNotScheduled) {
      s32 position = m_Manager->GetBucketPosition(this);
      stream->PersistS32(&position);
    }
    return;
  }
  if (kind > kNoManager) KOB_THROW(KOB::Persist::Exception);
  Suspend();
  m_Manager = GetThreadManager(kind);
  m_WakeTime = kNotScheduled;
  if (wake == kNotScheduled) return;
  s32 position = 0;
  stream->PersistS32(&position);
  // A thread saved on a manager that is none of the four keeps no schedule.
  if (m_Manager) m_Manager->Restore(this, wake, position);
}

// --- ScriptThread ---

BlockPool& ScriptThread::GetPool() {
  static BlockPool pool(sizeof(ScriptThread), kThreadChunk);
  return pool;
}

BlockPool& ScriptThread::GetNamePool() {
  static BlockPool pool(kPooledNameSize, kNameChunk);
  return pool;
}

ScriptThread* ScriptThread::GetCurrent() { return g_CurrentThread; }

ScriptThread* ScriptThread::Create(IThreadManager* manager, CScriptable* owner, KOB::Atom name) {
  void* block = GetPool().Take();
  return block ? new (block) ScriptThread(manager, owner, name) : nullptr;
}

void ScriptThread::operator delete(void* block) { GetPool().Give(block); }

ScriptThread::~ScriptThread() {
  Suspend();
  if (m_Interpreter) m_Interpreter->Destroy();
  FreeScriptName();
}

bool ScriptThread::SetScriptName(const char* text, std::size_t length) {
  FreeScriptName();
  char* copy;
  if (length < kPooledNameSize) {
    copy = static_cast<char*>(GetNamePool().Take());
    m_ScriptNamePooled = true;
  } else {
    copy = new (std::nothrow) char[length + 1];
    m_ScriptNamePooled = false;
  }
  if (!copy) return false;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  m_ScriptName = copy;
  return true;
}

void ScriptThread::FreeScriptName() {
  if (m_ScriptNamePooled)
    GetNamePool().Give(m_ScriptName);
  else
    delete[] m_ScriptName;
  m_ScriptName = nullptr;
  m_ScriptNamePooled = false;
}

const char* ScriptThread::Start(const char* script, const u8* args, std::size_t argSize) {
  const u8* block = TAZSC::ScriptCache::GetByString(script, false);
  if (!block) return TAZSC::kErrPathNotFound;
  if (!SetScriptName(script, std::strlen(script))) {
    KOB_ERROR(TAZSC::g_CatScript, "Script name pool exhausted: thread %s of %s not started\n",
              m_Name.GetText(), script);
    return TAZSC::kErrAllocFail;
  }
  try {
    m_Interpreter = TAZSC::CInterpreter::Create();
  } catch (const std::bad_alloc&) {
    KOB_ERROR(TAZSC::g_CatScript, "Interpreter pool exhausted: thread %s of %s not started\n",
              m_Name.GetText(), script);
    return TAZSC::kErrAllocFail;
  }
  return m_Interpreter->Call(block, args, argSize);
}

bool ScriptThread::IsExecuting() const {
  // A synchronous script run from one of this thread's natives is not this thread's interpreter,
  // but this thread is still on the stack below it.
  if (g_CurrentThread == this) return true;
  TAZSC::CInterpreter* current = TAZSC::CInterpreter::GetCurrent();
  if (!current) return false;
  for (TAZSC::CInterpreter* in = m_Interpreter; in; in = in->GetNested())
    if (in == current) return true;
  return false;
}

void ScriptThread::RequestKill() {
  if (m_Interpreter) m_Interpreter->RequestKill();
}

void ScriptThread::RequestKillDelete() {
  m_DeleteOwner = true;
  RequestKill();
}

void ScriptThread::Run() {
  if (!m_Interpreter) {
    if (m_Owner) m_Owner->KillThread(this);
    return;
  }
  ScriptThread* previous = g_CurrentThread;
  g_CurrentThread = this;
  m_Interpreter->SetSleepTime(m_Sleep);
  m_Interpreter->Execute(kSliceBudget);
  g_CurrentThread = previous;

  TAZSC::RunState state = m_Interpreter->GetRunState();
  // Asked for by engine code or a synchronous script below this thread's natives, whose result
  // never reached this interpreter.
  if (m_DeleteOwner) state = TAZSC::kRunKilledDelete;
  switch (state) {
    case TAZSC::kRunSuspended: {
      m_Sleep = m_Interpreter->GetSleepTime();
      // Suspended from one of its own natives: it stays off its manager.
      if (IsIdle()) return;
      // A negative sleep (a Sleep argument below 0) wakes at the next time unit, as Sleep(0)
      // does; taken as it stands it would put the wake time in the past.
      s32 delay = s32(m_Sleep);
      Sleep(delay < 0 ? 1 : delay);
      return;
    }
    case TAZSC::kRunKilledDelete:
      if (m_Owner && m_Owner->GetOwner()) {
        // Destroys the owner's scriptable and with it this thread.
        delete m_Owner->GetOwner();
        return;
      }
      [[fallthrough]];
    default:
      // This very thread: a name may be shared by several threads of the owner.
      if (m_Owner) m_Owner->KillThread(this);
      return;
  }
}

void ScriptThread::OnEnd() {
  if (m_Owner) m_Owner->OnThreadEnd(m_Name);
}

void ScriptThread::Persist(KOB::IPersistStream* stream, CScriptable* owner) {
  stream->Label("Thread");
  DynamicThread::Persist(stream);
  m_Owner = owner;
  KOB::PersistAtom(stream, m_Name);
  s32 sleep = s32(m_Sleep);
  stream->PersistS32(&sleep);
  m_Sleep = u32(sleep);
  std::string text = GetScriptName();
  TAZSC::IBytecodeStore* store = TAZSC::GetBytecodeStore();
  if (!store) KOB_THROW(KOB::Exception);
  if (stream->IsWriting()) {
    if (!m_Interpreter) KOB_THROW(KOB::Exception);
    // The store may give the key another name; the record carries that one.
    store->AddInterpreter(text, m_Interpreter);
    KOB::PersistString(stream, text);
  } else {
    KOB::PersistString(stream, text);
    if (m_Interpreter) m_Interpreter->Destroy();
    m_Interpreter = nullptr;
    try {
      m_Interpreter = TAZSC::CInterpreter::Create();
    } catch (const std::bad_alloc&) {
      KOB_THROW(KOB::Exception);
    }
    store->QueueRestore(text, m_Interpreter);
    TAZSC::MarkLoadedCodeKey(text);
    if (!SetScriptName(text.data(), text.size())) KOB_THROW(KOB::Exception);
  }
  m_Interpreter->PersistNested(stream);
}

}  // namespace TAZ
