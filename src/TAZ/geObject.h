// The game object as far as script threads need it: the owner of a scriptable, told when one of
// its threads ends, and deleted by a script that ends with "delete the owner".
#pragma once
#include "KOB/crAtom.h"
#include "TAZ/geScriptable.h"

namespace TAZ {

class GameObject {
 public:
  GameObject();
  // Deletes the object at once: its threads end without end notifications.
  virtual ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  CScriptable* GetScriptable() const { return m_Scriptable; }
  // One of the object's script threads has ended; called once per thread.
  virtual void OnScriptThreadEnd(KOB::Atom name) {}
  // Whether the script thread running now is one of this object's.
  bool OwnsCurrentThread() const { return m_Scriptable->OwnsCurrentThread(); }

 private:
  CScriptable* m_Scriptable;
};

}  // namespace TAZ
