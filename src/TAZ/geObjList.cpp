/*
 * Keeps lists of game object handles that may outlive their objects, and sorts, trims, combines,
 * prints and saves them. Code that needs the object resolves an entry through a liveness check at
 * the moment of use, while removal and set operations compare raw handle values only. The three
 * sorts build keys through one shared helper, which puts dead entries first instead of dropping
 * them. Both ways of saving entries go through one record routine, so their layouts agree.
 */
#include "TAZ/geObjList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"

namespace TAZ {

KOB::Point CurrentPos(const GameObject* object) { return object->GetVisualPos(); }

GameObject* ObjList::LiveObject(Handle& entry) {
  if (entry.IsNullValue() || !entry.IsValid()) return nullptr;
  return GameObject::FromHandle(entry.value);
}

// Stops at the first live entry at or after m_Pos, so an advance must raise m_Pos before calling
// this. At the end of the list m_Object stays null.
void ObjList::LiveIterator::Settle() {
  m_Object = nullptr;
  for (; m_Pos < m_List.m_Handles.size(); ++m_Pos)
    if ((m_Object = LiveObject(m_List.m_Handles[m_Pos]))) return;
}

// Compares raw values without a liveness check, so dead entries can be removed too. Only the first
// match goes; a duplicate needs another call.
bool ObjList::Remove(s32 handle) {
  auto it = std::find_if(m_Handles.begin(), m_Handles.end(),
                         [handle](const Handle& h) { return h.value == handle; });
  if (it == m_Handles.end()) return false;
  m_Handles.erase(it);
  return true;
}

std::string ObjList::ToString() {
  std::string out = "[";
  char item[160];
  for (std::size_t i = 0; i < m_Handles.size(); ++i) {
    Handle& h = m_Handles[i];
    const char* name = "null";
    s32 slot = 0;
    if (!h.IsNullValue() && h.IsValid()) {
      slot = h.Slot();
      GameObject* object = GameObject::FromHandle(h.value);
      if (object && object->GetClass()) name = object->GetClass()->GetName();
    }
    // The 120-character limit on the name leaves room in item for the separator and the longest
    // slot number. A dead entry prints as "null#0".
    std::snprintf(item, sizeof item, "%s%.120s#%d", i ? ", " : "", name, slot);
    out += item;
  }
  return out + "]";
}

void ObjList::RemoveInvalid() {
  std::erase_if(m_Handles, [](Handle& h) { return h.IsNullValue() || !h.IsValid(); });
}

namespace {

// An entry with its sort key: dead entries (live 0) first by raw value, then live ones by key.
struct Keyed {
  bool live;
  KOB::u64 key1;
  KOB::u64 key2;
  s32 raw;
  // The raw value breaks ties, since std::sort does not keep the order of equal elements.
  bool operator<(const Keyed& o) const {
    if (live != o.live) return !live;
    if (!live) return raw < o.raw;
    if (key1 != o.key1) return key1 < o.key1;
    if (key2 != o.key2) return key2 < o.key2;
    return raw < o.raw;
  }
};

// Keys are computed once per entry, before sorting, so comparisons never touch the objects. Only
// raw values are written back and the number of entries stays the same.
template <class KeyOf>
void SortKeyed(std::deque<Handle>& entries, KeyOf keyOf) {
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (Handle& h : entries) {
    GameObject* object = ObjList::LiveObject(h);  // clears a stale entry
    Keyed k{object != nullptr, 0, 0, h.value};
    if (object) keyOf(object, k);
    keyed.push_back(k);
  }
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i].value = keyed[i].raw;
}

KOB::u64 PlanarDistSq(const GameObject* object, const KOB::Point& p) {
  return KOB::u64(CurrentPos(object).DistSq2D(p));
}

// Square root of a 64-bit planar squared distance, truncated.
s32 PlanarDist(const GameObject* object, const KOB::Point& p) {
  const KOB::u64 d = PlanarDistSq(object, p);
  // The double root can be off for large d, so the loops step r to the exact floor: 99 gives 9, as
  // 10 * 10 exceeds it. Their 0xFFFFFFFF bounds keep the squares within 64 bits.
  KOB::u64 r = KOB::u64(std::sqrt(double(d)));
  while (r > 0 && (r > 0xFFFFFFFFull || r * r > d)) --r;
  while (r < 0xFFFFFFFFull && (r + 1) * (r + 1) <= d) ++r;
  return r > 0x7FFFFFFF ? 0x7FFFFFFF : s32(r);
}

// The missing value stands in only for an object without a class; otherwise the result is whatever
// GetStaticInt returns.
s32 StaticOr(const GameObject* object, const KOB::Atom& name, s32 missing) {
  IClass* cls = object->GetClass();
  if (!cls) return missing;
  return cls->GetStaticInt(name);
}

}  // namespace

void ObjList::SortByDistance(const KOB::Point& p) {
  SortKeyed(m_Handles, [&](GameObject* o, Keyed& k) { k.key1 = PlanarDistSq(o, p); });
}

void ObjList::SortByWorkersCountAndPos(const KOB::Point& p) {
  static const KOB::Atom maxWorkers("max_workers"), workers("workers");
  SortKeyed(m_Handles, [&](GameObject* o, Keyed& k) {
    ClassInstance& in = o->GetClassInstance();
    // An object without a class gets a negative capacity and so takes the branch below.
    const s32 max = in.GetClass() ? in.GetMemberInt(maxWorkers) : s32(0x80000001);
    if (max < 1) {
      // Without capacity: after every object with capacity, among themselves by raw value.
      k.key1 = ~KOB::u64(0);
      k.key2 = 0;
      return;
    }
    ObjList* list = in.GetMemberObjList(workers);
    // Least occupied sorts first: 1 worker of 4 gives 0.25, ahead of 2 of 4 with 0.5. Equal ratios
    // fall back to distance.
    const float ratio = float(list ? list->Size() : 0) / float(max);
    // A non-negative float orders like its bit pattern.
    KOB::u32 bits;
    static_assert(sizeof bits == sizeof ratio);
    std::memcpy(&bits, &ratio, 4);
    k.key1 = bits;
    k.key2 = PlanarDistSq(o, p);
  });
}

void ObjList::SortByNeedDistanceFactor(const KOB::Point& p) {
  static const KOB::Atom factorName("need_distance_factor"), cutName("CutNeedDistanceFactor");
  SortKeyed(m_Handles, [&](GameObject* o, Keyed& k) {
    const KOB::s64 f = StaticOr(o, factorName, -1);
    // A negative factor wraps to a huge unsigned key, so such an object sorts last unless its
    // distance is 0.
    k.key1 = KOB::u64(f * KOB::s64(PlanarDistSq(o, p)));
  });
  // The cut: T from the first live object; the tail goes from the first live object over it.
  std::size_t first = 0;
  GameObject* head = nullptr;
  for (; first < m_Handles.size() && !head; ++first) head = LiveObject(m_Handles[first]);
  if (!head) return;
  s32 c = 0;
  if (!LookupConstInt(cutName, c)) c = 0;
  auto dist = [&](GameObject* o) { return PlanarDist(o, p); };
  // The constant is a percentage of the head's weighted distance: distance 100, constant 150 and
  // factor 2 give 300. An object at 150 with factor 2 just stays, one at 200 is cut.
  const KOB::s64 threshold =
      KOB::s64(dist(head)) * c * StaticOr(head, factorName, -1) / 100;
  // The loop has stepped one past the head, so first - 1 tests the head itself. With a constant
  // below 100, or absent and so 0, a head of positive weighted distance is cut as well. Dead
  // entries before it stay.
  for (std::size_t i = first - 1; i < m_Handles.size(); ++i) {
    GameObject* o = LiveObject(m_Handles[i]);
    if (!o) continue;
    if (threshold < KOB::s64(dist(o)) * StaticOr(o, factorName, -1)) {
      m_Handles.erase(m_Handles.begin() + std::ptrdiff_t(i), m_Handles.end());
      return;
    }
  }
}

// Duplicates count as in multisets: {3,3,5} and {3} give {3,3,5}, {3} and {3,5} for union,
// intersection and subtraction. The new list is ordered by raw value and passes to the caller.
ObjList* ObjList::Combine(const ObjList& a, const ObjList& b, SetOp op) {
  std::vector<s32> x, y, out;
  for (const Handle& h : a.m_Handles) x.push_back(h.value);
  for (const Handle& h : b.m_Handles) y.push_back(h.value);
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  switch (op) {
    case SetOp::kUnion:
      std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
      break;
    case SetOp::kIntersection:
      std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
      break;
    case SetOp::kSubtraction:
      std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
      break;
  }
  auto* list = new ObjList;
  for (s32 v : out) list->m_Handles.push_back(Handle{v});
  return list;
}

namespace {

// Reading and writing share this one sequence, so its order is the format. The refs parameter is a
// copy: a count read from the stream is checked for being negative but not stored in the list.
template <class Entries>
void PersistRecord(KOB::IPersistStream* stream, s32 refs, Entries& entries) {
  stream->Label("ObjList");
  stream->PersistS32(&refs);
  if (!stream->IsWriting() && refs < 0) KOB_THROW(KOB::Persist::Exception);
  u32 count = u32(entries.size());
  stream->PersistU32(&count);
  if (!stream->IsWriting()) {
    // Must come before assign, which allocates by the count just read.
    KOB::Persist::CheckCount(stream, s32(count), 4);
    entries.assign(count, Handle{});
  }
  for (Handle& h : entries) h.Persist(stream);
}

}  // namespace

void ObjList::Persist(KOB::IPersistStream* stream) { PersistRecord(stream, m_Count, m_Handles); }

void ObjList::PersistEntries(KOB::IPersistStream* stream, s32 refs, std::vector<Handle>& entries) {
  PersistRecord(stream, refs, entries);
}

// Meant for a writing stream: it sends the records as one block, 24 bytes for a count of 3, and
// nothing for 0.
void ObjList::WriteEmptyRecords(KOB::IPersistStream* stream, u32 count) {
  // The bytes PersistRecord writes for one: reference count 1 and no entries, little-endian.
  static constexpr u8 kRecord[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  std::vector<u8> bytes(std::size_t(count) * sizeof kRecord);
  for (std::size_t at = 0; at < bytes.size(); at += sizeof kRecord)
    std::memcpy(bytes.data() + at, kRecord, sizeof kRecord);
  if (!bytes.empty()) stream->PersistBytes(bytes.data(), u32(bytes.size()));
}

void ObjList::RegisterFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(kClassId, [] { return new ObjList; });
}

}  // namespace TAZ
