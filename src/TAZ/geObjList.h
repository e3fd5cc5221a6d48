// A counted list of object handles: the value of object-list members. Only what members need:
// the world model's queries build on it.
#pragma once
#include <deque>

#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scValue.h"

namespace TAZ {

class ObjList final : public KOB::IPersistent {
 public:
  static constexpr u32 kClassId = 0x6F626C73;  // "obls"

  // Registered under a cell id of type "objlist", so a 4-byte slot can refer to it.
  ObjList() : m_Ref(TAZSC::RegisterCellRef(this, TAZSC::kTypeObjList)) {}
  ~ObjList() override { TAZSC::UnregisterCellRef(m_Ref); }
  ObjList(const ObjList&) = delete;
  ObjList& operator=(const ObjList&) = delete;

  void AddRef() { ++m_Count; }
  // Deletes the list when the last reference goes.
  static void Release(ObjList* list) {
    if (list && --list->m_Count <= 0) delete list;
  }
  s32 GetRefCount() const { return m_Count; }
  TAZSC::CellRef GetRef() const { return m_Ref; }
  static ObjList* FromRef(TAZSC::CellRef ref) {
    return static_cast<ObjList*>(TAZSC::LookupCellRef(ref, TAZSC::kTypeObjList));
  }

  std::deque<Handle>& Handles() { return m_Handles; }

  // u32 count, then each handle.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }
  // Enters the list into the persistence factory (repeating it is harmless).
  static void RegisterFactory();

 private:
  std::deque<Handle> m_Handles;
  s32 m_Count = 0;
  TAZSC::CellRef m_Ref;
};

}  // namespace TAZ
