// The game object as far as script threads and classes need it: the owner of a scriptable, told
// when one of its threads ends, deleted by a script that ends with "delete the owner", known by
// a handle and carrying the instance of its class.
#pragma once
#include "KOB/crAtom.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geHandle.h"
#include "TAZ/geScriptable.h"

namespace TAZ {

// The renderer's side of a visible thing, as far as the game knows it: owned and deleted here.
class IRenderObj {
 public:
  virtual ~IRenderObj() = default;
};

class GameObject {
 public:
  // Takes a slot of the sync pool when the handle manager exists.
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

  s32 GetHandle() const { return m_Handle.value; }
  ClassInstance& GetClassInstance() { return m_Instance; }
  IClass* GetClass() const { return m_Instance.GetClass(); }

  // The live game object a handle names; null for a stale handle or one that names anything
  // else (a data block).
  static GameObject* FromHandle(s32 handle);

  IRenderObj* GetRenderObj() const { return m_RenderObj; }
  // Takes ownership; deletes the render object held before.
  void SetRenderObj(IRenderObj* object);

 protected:
  // An object that a load fills: it takes no handle until PersistHandle reads its saved one.
  struct ForLoad {};
  explicit GameObject(ForLoad);
  // The handle as an s32. Reading refuses a handle that names no slot in use
  // (KOB::Persist::Exception) and points the slot at this object.
  void PersistHandle(KOB::IPersistStream* stream);

 private:
  CScriptable* m_Scriptable;
  Handle m_Handle;
  ClassInstance m_Instance;
  IRenderObj* m_RenderObj = nullptr;
};

}  // namespace TAZ
