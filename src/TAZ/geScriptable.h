// The named script threads of one game object: starting, finding, killing and suspending them,
// and saving them with the object.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "TAZ/geThread.h"
#include "TAZSC/scInt.h"

namespace TAZ {

class GameObject;

class IScriptable {
 public:
  virtual ~IScriptable() = default;
  // Starts the script (a ".vqs" path or inline text beginning with ':') as a thread of that name
  // on the local-time manager when local is set, else on the game-time manager; it first runs
  // delay time units from now and sleeps sleep milliseconds between slices unless the script
  // asks otherwise. args are packed as TAZSC::CInterpreter::Call takes them. False when the
  // script has no code, its preparation fails or a pool is exhausted; nothing is left behind.
  virtual bool StartThread(bool local, KOB::Atom name, const char* script, s32 delay, u32 sleep,
                           const u8* args = nullptr, std::size_t argSize = 0) = 0;
  // The same with the script name already interned.
  virtual bool StartThreadFunc(bool local, KOB::Atom name, KOB::Atom script, s32 delay, u32 sleep,
                               const u8* args = nullptr, std::size_t argSize = 0) = 0;
  // Names are not unique: lookups by name take the first thread started under it.
  virtual bool HasThread(KOB::Atom name) = 0;
  // Ends the named thread at once, or, when it is running a native now, after that native.
  // -1 when there is none, else 0.
  virtual s32 KillThread(KOB::Atom name) = 0;
  // Takes the named thread off its manager; it stays among the object's threads.
  virtual void SuspendThread(KOB::Atom name) = 0;
  virtual void OnThreadEnd(KOB::Atom name) = 0;
  // Writing: u32 count of the threads not on the real-time manager, then those threads in start
  // order. Loading replaces every thread with the ones read.
  virtual void Persist(KOB::IPersistStream* stream, GameObject* owner) = 0;
  // Whether the named thread's interpreter, or a nested one, is executing now.
  virtual bool IsThreadCurrent(KOB::Atom name) = 0;
  virtual bool OwnsCurrentThread() = 0;
  // Where the "CommandQueue" thread is: "" when there is none.
  virtual std::string GetCommandLocation() = 0;

  bool StartThread(bool local, KOB::Atom name, const char* script, s32 delay, u32 sleep,
                   const TAZSC::ArgPacker& args) {
    return StartThread(local, name, script, delay, sleep, args.Data(), args.Size());
  }
};

class CScriptable final : public IScriptable {
 public:
  static CScriptable* Create(GameObject* owner) { return new CScriptable(owner); }
  // Scheduled threads leave their managers without end notifications; then all are destroyed.
  ~CScriptable() override;
  CScriptable(const CScriptable&) = delete;
  CScriptable& operator=(const CScriptable&) = delete;

  bool StartThread(bool local, KOB::Atom name, const char* script, s32 delay, u32 sleep,
                   const u8* args = nullptr, std::size_t argSize = 0) override;
  bool StartThreadFunc(bool local, KOB::Atom name, KOB::Atom script, s32 delay, u32 sleep,
                       const u8* args = nullptr, std::size_t argSize = 0) override;
  using IScriptable::StartThread;
  bool HasThread(KOB::Atom name) override { return Find(name) != nullptr; }
  s32 KillThread(KOB::Atom name) override;
  void SuspendThread(KOB::Atom name) override;
  void OnThreadEnd(KOB::Atom name) override;
  void Persist(KOB::IPersistStream* stream, GameObject* owner) override;
  bool IsThreadCurrent(KOB::Atom name) override;
  bool OwnsCurrentThread() override;
  std::string GetCommandLocation() override;

  // Ends this very thread (the kill of a script that ended on its own): at once, or after the
  // current native when it is executing now.
  void KillThread(ScriptThread* thread);

  GameObject* GetOwner() const { return m_Owner; }
  const std::vector<ScriptThread*>& GetThreads() const { return m_Threads; }

 private:
  explicit CScriptable(GameObject* owner) : m_Owner(owner) {}
  ScriptThread* Find(KOB::Atom name) const;
  // Removing moves the last thread into the freed place.
  void RemoveAt(std::size_t index);
  void DestroyAll();

  std::vector<ScriptThread*> m_Threads;  // in start order until a removal
  GameObject* m_Owner;
};

}  // namespace TAZ
