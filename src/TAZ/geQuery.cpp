/*
 * Searches a realm's objects by class, player mask and script condition, and collects, counts or
 * ranks what matches. A query's Begin parses the classes, compiles the condition and returns the
 * map to walk, or null to leave the result as it was. The map then calls Visit for each object,
 * which makes the cheap tests and passes survivors to Take, where the collecting and counting
 * queries run the script. A full collect or count may walk the realm's class list instead. Results
 * build up in the query object, so use a fresh one for each search.
 */
#include "TAZ/geQuery.h"

#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scNative.h"

namespace TAZ {

namespace {

// Turns an expression into a whole script function. As a filter, "a > 5" becomes ":bool
// test(object this){return a > 5;}". A text that contains "return" is taken as a function body and
// gets only the missing semicolon and the brace.
std::string Wrap(const char* head, const char* text) {
  std::string s = head;
  if (!std::strstr(text, "return")) s += "return ";
  s += text;
  if (s.back() != ';') s += ';';
  return s + "}";
}

// A compile error can arrive as an exception or as null code. Both end as failed, so that Begin
// can tell a broken condition from an absent one.
Condition Compile(const std::string& wrapped) {
  Condition c;
  try {
    c.code = TAZSC::ScriptCache::GetByString(wrapped.c_str(), false);
  } catch (const KOB::Exception&) {
    c.code = nullptr;
  }
  if (!c.code) {
    c.failed = true;
    KOB::Debug::Log(TAZSC::g_CatScript, "Query condition does not compile: %s", wrapped.c_str());
  }
  return c;
}

}  // namespace

std::string MakeFilterText(const char* text) { return Wrap(":bool test(object this){", text); }
std::string MakeEvalText(const char* text) { return Wrap(":int test(object this){", text); }

Condition CompileFilter(const char* text) {
  // Null means no filter, and RunFilter accepts any object when there is no code. An empty string
  // is not null and is still compiled.
  if (!text) return {};
  return Compile(MakeFilterText(text));
}
Condition CompileEval(const char* text) {
  return Compile(MakeEvalText(text ? text : ""));
}

// Run and GetResult return true on failure. A filter that fails on an object therefore rejects
// that object, and the search goes on.
bool RunFilter(s32 handle, const KOB::u8* code) {
  if (!code) return true;
  TAZSC::ScriptCall call;
  if (call.Run(code, TAZSC::ArgPacker().Object(handle))) return false;
  KOB::u8 result = 0;
  return !call.GetResult(&result) && result != 0;
}

// ---- shared part

void QueryEnum::Prepare(const char* classText, s32 playerMask) {
  // Null or empty text means any class. Otherwise the flags shared by all the named classes become
  // a quick test that spares most objects the full class check.
  if (classText && *classText) {
    m_Classes = ParseClassList(classText);
    m_Required = u32(GetCommonClassFlags(m_Classes));
  }
  m_Accepted = u32(playerMask);
}

// Always asks to go on, since these queries need every object. Objects with map flag 4 are passed
// over. One without a class fails any class test but is taken when no class was named.
int QueryEnum::Visit(IMapObject* object) {
  GameObject* o = object->AsGameObject();
  if (!o || (object->GetMapFlags() & 4)) return kGoOn;
  if (!m_Classes.empty() && (!o->GetClass() || !o->GetClass()->IsKindOfAny(m_Classes)))
    return kGoOn;
  Take(o);
  return kGoOn;
}

// False means nothing was walked and the caller must enumerate the map. True means the walk is
// complete, even if it found nothing; enumerating as well would take objects twice.
bool QueryEnum::WalkClassList(Realm* realm) {
  if (m_Classes.size() != 1 || !realm->HasClassList(m_Classes[0]->GetNameId())) return false;
  // A copy: a filter may create or destroy objects of the class while the walk goes on.
  const std::set<s32> handles = realm->GetClassList(m_Classes[0]->GetNameId());
  for (s32 h : handles) {
    // Looked up again at each step, because a filter run for an earlier object may have destroyed
    // this one.
    GameObject* o = GameObject::FromHandle(h);
    if (!o || o->IsOffMap()) continue;
    const u32 flags = o->GetMapFlags();
    // Visit is bypassed here, so the flag tests are repeated: all required bits, at least one
    // accepted bit, and not 4. With required 8 and accepted 3, flags 9 pass, while 8 fails for
    // lack of an accepted bit.
    if ((flags & m_Required) != m_Required || !(flags & m_Accepted) || (flags & 4)) continue;
    Take(o);
  }
  return true;
}

// ---- collect

IMap* CQuery::Begin(Realm* realm, const char* cls, s32 mask, const char* filter) {
  Prepare(cls, mask);
  m_Filter = CompileFilter(filter);
  // A filter that doesn't compile gives an empty result, not an unfiltered one.
  if (m_Filter.failed || !realm) return nullptr;
  return realm->GetMap();
}
// The list belongs to the query, so the reference is good only while the query lives.
ObjList& CQuery::Run(Realm* realm, const char* cls, s32 mask, const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter))
    if (!WalkClassList(realm)) map->EnumerateAll(this);
  return m_Result;
}
// Always asks the map, since the class list knows nothing of positions.
ObjList& CQuery::RunBox(Realm* realm, const char* cls, const KOB::Box& b, s32 mask,
                        const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter))
    map->EnumerateBox(b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, this);
  return m_Result;
}
ObjList& CQuery::RunCircle(Realm* realm, const char* cls, const KOB::Point& c, s32 radius,
                           s32 mask, const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter)) map->EnumerateCircle(c.x, c.y, c.z, radius, this);
  return m_Result;
}
ObjList& CQuery::RunDetached(Realm* realm, const char* cls, s32 mask, const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter)) map->EnumerateDetached(this);
  return m_Result;
}
// The script runs last, after the cheaper tests. Handles are stored rather than pointers, so an
// object destroyed later can be noticed when its handle is resolved.
void CQuery::Take(GameObject* o) {
  if (RunFilter(o->GetHandle(), m_Filter.code)) m_Result.Handles().push_back(Handle{o->GetHandle()});
}

// ---- count

IMap* CCount::Begin(Realm* realm, const char* cls, s32 mask, const char* filter) {
  Prepare(cls, mask);
  m_Filter = CompileFilter(filter);
  if (m_Filter.failed || !realm) return nullptr;
  return realm->GetMap();
}
s32 CCount::Run(Realm* realm, const char* cls, s32 mask, const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter))
    if (!WalkClassList(realm)) map->EnumerateAll(this);
  return m_Count;
}
s32 CCount::RunBox(Realm* realm, const char* cls, const KOB::Box& b, s32 mask,
                   const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter))
    map->EnumerateBox(b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, this);
  return m_Count;
}
s32 CCount::RunCircle(Realm* realm, const char* cls, const KOB::Point& c, s32 radius, s32 mask,
                      const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter)) map->EnumerateCircle(c.x, c.y, c.z, radius, this);
  return m_Count;
}
s32 CCount::RunDetached(Realm* realm, const char* cls, s32 mask, const char* filter) {
  if (IMap* map = Begin(realm, cls, mask, filter)) map->EnumerateDetached(this);
  return m_Count;
}
// Same conditions as CQuery::Take, but no list is built.
void CCount::Take(GameObject* o) {
  if (RunFilter(o->GetHandle(), m_Filter.code)) ++m_Count;
}

// ---- minimum

IMap* CMinObjEnum::Begin(Realm* realm, const char* cls, s32 mask, const char* eval) {
  Prepare(cls, mask);
  m_Eval = CompileEval(eval);
  // Unlike a filter, the expression is required: without code there is nothing to rank by, so the
  // search ends here.
  if (!m_Eval.code || !realm) return nullptr;
  return realm->GetMap();
}
// Returns the handle of the best object, not its score; if no object was ranked, m_Best keeps its
// initial value.
s32 CMinObjEnum::Run(Realm* realm, const char* cls, s32 mask, const char* eval) {
  if (IMap* map = Begin(realm, cls, mask, eval)) map->EnumerateAll(this);
  return m_Best.value;
}
s32 CMinObjEnum::RunBox(Realm* realm, const char* cls, const KOB::Box& b, s32 mask,
                        const char* eval) {
  if (IMap* map = Begin(realm, cls, mask, eval))
    map->EnumerateBox(b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, this);
  return m_Best.value;
}
s32 CMinObjEnum::RunCircle(Realm* realm, const char* cls, const KOB::Point& c, s32 radius,
                           s32 mask, const char* eval) {
  if (IMap* map = Begin(realm, cls, mask, eval)) map->EnumerateCircle(c.x, c.y, c.z, radius, this);
  return m_Best.value;
}
s32 CMinObjEnum::RunDetached(Realm* realm, const char* cls, s32 mask, const char* eval) {
  if (IMap* map = Begin(realm, cls, mask, eval)) map->EnumerateDetached(this);
  return m_Best.value;
}
void CMinObjEnum::Consider(s32 handle) {
  TAZSC::ScriptCall call;
  // An object whose script fails is left out of the ranking.
  if (call.Run(m_Eval.code, TAZSC::ArgPacker().Object(handle))) return;
  const s32 v = call.GetIntResult();
  // Strictly less, so the first object visited keeps a tie: after a best of 7, scores of 3 and 3
  // leave the first of those two.
  if (v < m_BestValue) {
    m_BestValue = v;
    m_Best.value = handle;
  }
}

// ---- nearest and named

FindNearest::FindNearest(const ClassList& classes, const KOB::Point& centre)
    : m_Classes(classes),
      m_Required(classes.empty() ? 0 : u32(GetCommonClassFlags(classes))),
      m_Centre(centre) {}

// An object without a class is always refused here, unlike in QueryEnum::Visit.
int FindNearest::Visit(IMapObject* object) {
  GameObject* o = object->AsGameObject();
  if (!o || !o->GetClass() || !o->GetClass()->IsKindOfAny(m_Classes)) return kGoOn;
  const KOB::Point p = o->GetPos();
  const KOB::s64 dx = KOB::s64(p.x) - m_Centre.x, dy = KOB::s64(p.y) - m_Centre.y;
  // Squared distance on the ground, without height; offsets 3 and 4 give 25. It needs 64 bits: an
  // offset of 100000 squares to 10000000000, beyond 32 bits.
  const KOB::u64 d = KOB::u64(dx * dx + dy * dy);
  if (d < m_BestDist) {
    m_BestDist = d;
    // A plain pointer, to be used only while the object is known to exist.
    m_Best = o;
  }
  return kGoOn;
}

int CQueryNamed::Visit(IMapObject* object) {
  static const KOB::Atom name("name");
  GameObject* o = object->AsGameObject();
  if (!o) return kGoOn;
  const char* text = o->GetClassInstance().GetMemberString(name);
  // The match is exact. An unnamed object never matches, even when the name searched for is empty,
  // and the walk goes on because several objects may share a name.
  if (text && *text && m_Name == text) m_Result.Handles().push_back(Handle{o->GetHandle()});
  return kGoOn;
}

std::deque<Handle> GetObjectsOfClass(Realm* realm, const char* className) {
  CQuery q;
  // Mask -1 accepts any player bit. The handles are copied out, because the query and its list end
  // with this function.
  return q.Run(realm, className, -1, nullptr).Handles();
}

}  // namespace TAZ
