// The class part of a game object: its class and the member block, registered in the handle
// table so scripts can point at one member of one object; saving, loading and access by name.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include "TAZ/geClass.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

class GameObject;
class ObjList;

class ClassInstance {
 public:
  // Binds the class of that name; a class with members gets a zeroed block with one empty list
  // per object-list member. An unknown name leaves the instance without class or block.
  void Init(const KOB::Atom& className);
  // Releases the strings, lists and the block; the instance keeps its class.
  void Destroy();
  // Writing: the class name, the block handle, then (for a live block) its size, its bytes, the
  // strings and the lists. Reading checks the class and the block size against the class before
  // anything is allocated and throws KOB::Persist::Exception on a mismatch.
  void Persist(KOB::IPersistStream* stream);

  IClass* GetClass() const { return m_Class; }
  s32 GetDataHandle() const { return m_Data; }
  // The block; null (and the handle cleared) when it is gone.
  KOB::u8* GetBlock();

  const std::string& GetStaticString(const KOB::Atom& name) const;
  s32 GetStaticInt(const KOB::Atom& name) const;
  s32 GetIntArrSize(const KOB::Atom& name) const;

  // Members the class lacks read as kMissingInt, the missing point or null; writes are ignored.
  s32 GetMemberInt(const KOB::Atom& name);
  void SetMemberInt(const KOB::Atom& name, s32 value);
  KOB::Point GetMemberPoint(const KOB::Atom& name);
  void SetMemberPoint(const KOB::Atom& name, const KOB::Point& value);
  const char* GetMemberString(const KOB::Atom& name);
  void SetMemberString(const KOB::Atom& name, const char* text);
  // A stale handle in the slot is cleared and reads as null.
  GameObject* GetMemberObject(const KOB::Atom& name);
  void SetMemberObject(const KOB::Atom& name, GameObject* object);
  ObjList* GetMemberObjList(const KOB::Atom& name);
  void SetMemberObjList(const KOB::Atom& name, ObjList* list);
  // The index is not range-tested against the array: callers keep 0 <= index < size.
  s32 GetMemberIntArr(const KOB::Atom& name, s32 index);
  void SetMemberIntArr(const KOB::Atom& name, s32 index, s32 value);

  std::string DumpMember(const char* name);
  std::string DumpMembers();

 private:
  // The member's address in the block, or null.
  KOB::u8* At(MemberKind kind, const KOB::Atom& name, KOB::u32 size, s32 extra = 0);
  std::string DumpMemberAt(s32 n);

  IClass* m_Class = nullptr;
  s32 m_Data = 0;
};

}  // namespace TAZ
