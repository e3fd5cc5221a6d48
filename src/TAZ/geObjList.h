// A counted list of object handles: the container scripts and game code keep game objects in
// across turns. Entries may be null (0..255), stale (the object is gone) or live; walks over the
// live objects clear the stale entries they pass to 0.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scValue.h"

namespace TAZ {

class GameObject;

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
  const std::deque<Handle>& Handles() const { return m_Handles; }
  std::size_t Size() const { return m_Handles.size(); }

  // The game object an entry names; a stale entry is cleared to 0 on the way. Null for null,
  // stale and empty-slot entries and for slots holding anything but a game object.
  static GameObject* LiveObject(Handle& entry);

  // Walks the live objects by position, re-reading the bounds at each step, so the callee may
  // append to or shorten the list.
  class LiveIterator {
   public:
    LiveIterator(ObjList& list, std::size_t pos) : m_List(list), m_Pos(pos) { Settle(); }
    bool AtEnd() const { return m_Pos >= m_List.m_Handles.size(); }
    void Next() {
      ++m_Pos;
      Settle();
    }
    GameObject* Get() const { return m_Object; }
    std::size_t Position() const { return m_Pos; }

   private:
    void Settle();
    ObjList& m_List;
    std::size_t m_Pos;
    GameObject* m_Object = nullptr;
  };
  template <class F>
  void ForEachLive(F&& f) {
    for (LiveIterator it(*this, 0); !it.AtEnd(); it.Next()) f(it.Get());
  }

  // Removes the first entry equal to the handle (raw); whether there was one.
  bool Remove(s32 handle);
  // Exchanges the entries; reference counts stay.
  void SwapHandles(ObjList& other) { m_Handles.swap(other.m_Handles); }
  // "[Class#slot, null#0, ...]"; stale entries are cleared.
  std::string ToString();
  // Removes every null and stale entry, keeping the order of the rest.
  void RemoveInvalid();

  // In-place sorts. Entries that name no live object go first, in raw order (stale as 0);
  // the live ones follow by their key, ties by raw value, so each order is a strict total order.
  // By planar squared distance of the current position from p.
  void SortByDistance(const KOB::Point& p);
  // Objects with "max_workers" of at least 1 by occupancy ("workers" entries / max_workers),
  // then by distance; objects without capacity last.
  void SortByWorkersCountAndPos(const KOB::Point& p);
  // By the class static "need_distance_factor" times the planar squared distance, then cut the
  // tail past the threshold of the "CutNeedDistanceFactor" constant; dead entries are not cut.
  void SortByNeedDistanceFactor(const KOB::Point& p);

  // Sorted multiset operations over raw entry values, in ascending order.
  enum class SetOp { kUnion, kIntersection, kSubtraction };
  static ObjList* Combine(const ObjList& a, const ObjList& b, SetOp op);

  // The count, then the entries (stale ones written as 0). Reading refuses a negative reference
  // count and counts the stream cannot hold (KOB::Persist::Exception); the holders of a loaded
  // list add their references again, so the saved count is checked but not applied.
  void Persist(KOB::IPersistStream* stream) override;
  // The same record for entries kept outside a list: written with the given reference count,
  // or read (and checked alike) into entries.
  static void PersistEntries(KOB::IPersistStream* stream, s32 refs, std::vector<Handle>& entries);
  // Writes the records of count lists held once and empty, as one run of bytes.
  static void WriteEmptyRecords(KOB::IPersistStream* stream, u32 count);
  u32 GetClassId() override { return kClassId; }
  // Enters the list into the persistence factory (repeating it is harmless).
  static void RegisterFactory();

 private:
  std::deque<Handle> m_Handles;
  s32 m_Count = 0;
  TAZSC::CellRef m_Ref;
};

// The current position of an object: its position at its own current time.
KOB::Point CurrentPos(const GameObject* object);

// Inline script texts run over the live objects of a list: a statement list with the object as
// "this", and an int expression (or statements with their own "return").
std::string MakeObjListEvalText(const char* script);
std::string MakeObjListTestText(const char* text);

// The "objlist" type (unless declared already), its natives and its four operators.
// The "objlist" type with its operations, conversion and assignment (assignment copies the list);
// false when it is declared already. The list natives and the object natives both call it.
bool RegisterObjListType();
void RegisterObjListNatives();

}  // namespace TAZ
