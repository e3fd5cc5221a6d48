// Cooperative threads that the time managers resume: the schedulable interface, its plain
// implementation, the timed-job template of other subsystems and the script thread of a game
// object. Everything runs on the main thread; a thread never preempts another.
#pragma once
#include <cstddef>

#include "KOB/crAtom.h"
#include "KOB/crTypes.h"
#include "TAZ/geBlockPool.h"

namespace KOB {
class IPersistStream;
}
namespace TAZSC {
class CInterpreter;
}

namespace TAZ {

using KOB::s32;
using KOB::u16;
using KOB::u32;
using KOB::u8;

class IThreadManager;
class CScriptable;

// The wake time of a thread that sits on no manager.
constexpr s32 kNotScheduled = -1;

class IThread {
 public:
  virtual ~IThread() = default;
  // Schedules the thread on its manager delay time units from the manager's current time.
  virtual void Sleep(s32 delay) = 0;
  // Ends the thread: it is told (NotifyEnd), then taken off its manager.
  virtual void Cancel() = 0;
  // Takes the thread off its manager without telling it.
  virtual void Suspend() = 0;
  virtual IThreadManager* GetManager() = 0;
  virtual s32 GetWakeTime() = 0;
  virtual void SetWakeTime(s32 time) = 0;
  virtual bool IsIdle() = 0;
  virtual void NotifyEnd() = 0;
  virtual void Execute() = 0;
};

class DynamicThread : public IThread {
 public:
  explicit DynamicThread(IThreadManager* manager = nullptr) : m_Manager(manager) {}
  // A thread destroyed while scheduled leaves its manager first, without notification, so no
  // bucket ever holds a destroyed thread.
  ~DynamicThread() override;
  DynamicThread(const DynamicThread&) = delete;
  DynamicThread& operator=(const DynamicThread&) = delete;

  void Sleep(s32 delay) override;
  void Cancel() override;
  void Suspend() override;
  IThreadManager* GetManager() override { return m_Manager; }
  s32 GetWakeTime() override { return m_WakeTime; }
  void SetWakeTime(s32 time) override { m_WakeTime = time; }
  bool IsIdle() override { return m_WakeTime == kNotScheduled; }
  void NotifyEnd() override { OnEnd(); }
  void Execute() override { Run(); }

  // Moves an idle thread to another manager (null: none).
  void SetManager(IThreadManager* manager) { m_Manager = manager; }

  virtual void Run() = 0;
  virtual void OnEnd() = 0;
  // u16 manager kind (0 game, 1 local, 2 real time, 3 animation, 4 none), s32 wake time and,
  // when it waits in a bucket, s32 position in that bucket (a thread that ran and was let go is
  // saved as idle). Loading leaves the thread idle on the manager of the kind and hands a saved
  // wake time to that manager's Restore; a manager kind above 4 throws KOB::Persist::Exception.
  virtual void Persist(KOB::IPersistStream* stream);

 private:
  friend class CSlotTM;  // clears m_Manager when the manager goes away
  s32 m_WakeTime = kNotScheduled;
  IThreadManager* m_Manager;
};

// A small timed job of another subsystem: Run and OnEnd call member functions of its owner.
template <class Owner>
class CThread : public DynamicThread {
 public:
  using Handler = void (Owner::*)(CThread& thread);
  CThread(Owner* owner, Handler run, Handler end = nullptr, IThreadManager* manager = nullptr)
      : DynamicThread(manager), m_Owner(owner), m_Run(run), m_End(end) {}
  void Run() override {
    if (m_Run) (m_Owner->*m_Run)(*this);
  }
  void OnEnd() override {
    if (m_End) (m_Owner->*m_End)(*this);
  }
  Owner* GetOwner() const { return m_Owner; }

 private:
  Owner* m_Owner;
  Handler m_Run;
  Handler m_End;
};

// One named script thread of a game object. It owns a pooled interpreter and runs it one slice
// at a time when its manager wakes it.
class ScriptThread final : public DynamicThread {
 public:
  // Script name texts up to this length (with the terminator) take a block of the name pool.
  static constexpr std::size_t kPooledNameSize = 70;
  // Instructions per wake.
  static constexpr u32 kSliceBudget = 1000000;

  // A block of the thread pool, idle on the manager; null when the pool is exhausted.
  static ScriptThread* Create(IThreadManager* manager, CScriptable* owner, KOB::Atom name);
  // Returns the block to the thread pool.
  static void operator delete(void* block);
  ~ScriptThread() override;

  // Takes the compiled script from the script cache and prepares a pooled interpreter with the
  // packed arguments (the layout of TAZSC::CInterpreter::Call). Null on success, else the reason,
  // which is also logged. The thread is not scheduled here.
  const char* Start(const char* script, const u8* args = nullptr, std::size_t argSize = 0);

  // One slice: the interpreter runs up to the budget; then the thread sleeps for the delay the
  // script asked for, or ends. May destroy this thread (and its owning object).
  void Run() override;
  // Reports the end to the owner.
  void OnEnd() override;
  using DynamicThread::Persist;
  // The scheduling part, then the name, the sleep value, the script name text and, through the
  // bytecode store, the interpreter with its nested ones. Throws KOB::Exception for records that
  // cannot be read, and when a pool or the bytecode store is missing.
  void Persist(KOB::IPersistStream* stream, CScriptable* owner);

  // The script thread running its interpreter now, or null.
  static ScriptThread* GetCurrent();

  const KOB::Atom& GetName() const { return m_Name; }
  CScriptable* GetOwner() const { return m_Owner; }
  TAZSC::CInterpreter* GetInterpreter() const { return m_Interpreter; }
  const char* GetScriptName() const { return m_ScriptName ? m_ScriptName : ""; }
  bool IsScriptNamePooled() const { return m_ScriptNamePooled; }
  // Milliseconds between slices when the script does not ask for another delay.
  u32 GetSleepValue() const { return m_Sleep; }
  void SetSleepValue(u32 ms) { m_Sleep = ms; }
  // Whether the interpreter, or one of its nested interpreters, is executing now.
  bool IsExecuting() const;
  // Makes the interpreter (and its nested ones) stop after the current native.
  void RequestKill();
  // The same, and the thread deletes its owning object once the interpreter has stopped.
  void RequestKillDelete();

  static BlockPool& GetPool();
  static BlockPool& GetNamePool();

 private:
  ScriptThread(IThreadManager* manager, CScriptable* owner, KOB::Atom name)
      : DynamicThread(manager), m_Owner(owner), m_Name(name) {}
  // False when the name pool is exhausted; a text that does not fit takes a heap block.
  bool SetScriptName(const char* text, std::size_t length);
  void FreeScriptName();

  CScriptable* m_Owner;
  u32 m_Sleep = 0;
  KOB::Atom m_Name;
  TAZSC::CInterpreter* m_Interpreter = nullptr;
  char* m_ScriptName = nullptr;
  bool m_ScriptNamePooled = false;
  bool m_DeleteOwner = false;
};

}  // namespace TAZ
