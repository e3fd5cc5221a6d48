// Object queries: map visitors that find a realm's objects by class, area, player mask and a
// script condition, collecting, counting or picking the one with the smallest evaluation; the
// nearest object of a class list; objects by name.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "TAZ/geClass.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"

namespace TAZ {

class Realm;

// ":bool test(object this){" / ":int test(object this){", "return " unless the text holds the
// word anywhere, the text, ";" unless it ends so, "}".
std::string MakeFilterText(const char* text);
std::string MakeEvalText(const char* text);

// A compiled condition. An absent text gives no condition (every object passes); a text that
// does not compile is logged and marks the condition failed: the query then selects nothing.
struct Condition {
  const KOB::u8* code = nullptr;
  bool failed = false;
};
Condition CompileFilter(const char* text);
Condition CompileEval(const char* text);
// Without code, true; else the condition run with the object as "this" (a run that fails
// answers false).
bool RunFilter(s32 handle, const KOB::u8* code);

// What the three main visitors share: the class list and flags of a class text, the player
// mask, the area forms and the walk over the realm's map.
class QueryEnum : public IMapEnum {
 public:
  u32 GetRequiredFlags() override { return m_Required; }
  u32 GetAcceptedFlags() override { return m_Accepted; }
  // Takes the game object of a map object that passes the flag-4 and class tests.
  int Visit(IMapObject* object) final;

 protected:
  virtual void Take(GameObject* object) = 0;
  // Sets the class list and required flags (a non-empty text) and the accepted mask.
  void Prepare(const char* classText, s32 playerMask);
  // The per-class list of the realm when the class list holds one class that keeps one: walks
  // it in ascending handle order and returns true.
  bool WalkClassList(Realm* realm);

  u32 m_Required = 0;
  u32 m_Accepted = 0xFFFFFFFF;
  ClassList m_Classes;
};

class CQuery : public QueryEnum {
 public:
  ObjList& Run(Realm* realm, const char* cls, s32 mask, const char* filter);
  ObjList& RunBox(Realm* realm, const char* cls, const KOB::Box& box, s32 mask,
                  const char* filter);
  ObjList& RunCircle(Realm* realm, const char* cls, const KOB::Point& centre, s32 radius,
                     s32 mask, const char* filter);
  ObjList& RunDetached(Realm* realm, const char* cls, s32 mask, const char* filter);
  ObjList& GetResult() { return m_Result; }

 private:
  void Take(GameObject* object) override;
  IMap* Begin(Realm* realm, const char* cls, s32 mask, const char* filter);
  ObjList m_Result;
  Condition m_Filter;
};

class CCount : public QueryEnum {
 public:
  s32 Run(Realm* realm, const char* cls, s32 mask, const char* filter);
  s32 RunBox(Realm* realm, const char* cls, const KOB::Box& box, s32 mask, const char* filter);
  s32 RunCircle(Realm* realm, const char* cls, const KOB::Point& centre, s32 radius, s32 mask,
                const char* filter);
  s32 RunDetached(Realm* realm, const char* cls, s32 mask, const char* filter);

 private:
  void Take(GameObject* object) override;
  IMap* Begin(Realm* realm, const char* cls, s32 mask, const char* filter);
  Condition m_Filter;
  s32 m_Count = 0;
};

class CMinObjEnum : public QueryEnum {
 public:
  s32 Run(Realm* realm, const char* cls, s32 mask, const char* eval);
  s32 RunBox(Realm* realm, const char* cls, const KOB::Box& box, s32 mask, const char* eval);
  s32 RunCircle(Realm* realm, const char* cls, const KOB::Point& centre, s32 radius, s32 mask,
                const char* eval);
  s32 RunDetached(Realm* realm, const char* cls, s32 mask, const char* eval);
  void Consider(s32 handle);

 private:
  void Take(GameObject* object) override { Consider(object->GetHandle()); }
  IMap* Begin(Realm* realm, const char* cls, s32 mask, const char* eval);
  Handle m_Best;
  s32 m_BestValue = 0x7FFFFFFF;
  Condition m_Eval;
};

// The object of a class list nearest to a centre by target position (planar); the first of
// equal distances stays. Map flag 4 is not tested.
class FindNearest : public IMapEnum {
 public:
  FindNearest(const ClassList& classes, const KOB::Point& centre);
  int Visit(IMapObject* object) override;
  u32 GetRequiredFlags() override { return m_Required; }
  GameObject* GetBest() const { return m_Best; }

 private:
  const ClassList& m_Classes;
  u32 m_Required;
  GameObject* m_Best = nullptr;
  KOB::Point m_Centre;
  KOB::u64 m_BestDist = 0xFFFFFFFFull;
};

// Objects whose string member "name" equals a text exactly.
class CQueryNamed : public IMapEnum {
 public:
  CQueryNamed(ObjList& result, std::string name) : m_Result(result), m_Name(std::move(name)) {}
  int Visit(IMapObject* object) override;

 private:
  ObjList& m_Result;
  std::string m_Name;
};

// Counts every object the map shows it.
class BuildingsEnum : public IMapEnum {
 public:
  int Visit(IMapObject*) override {
    ++m_Count;
    return kGoOn;
  }
  s32 GetCount() const { return m_Count; }

 private:
  s32 m_Count = 0;
};

// The handles of a class's objects on the whole map, all players, no filter.
std::deque<Handle> GetObjectsOfClass(Realm* realm, const char* className);

// The 82 query natives of the "object" namespace.
void RegisterQueryNatives();

}  // namespace TAZ
