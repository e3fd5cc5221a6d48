// Object classes read from XML class files: parents, statics and typed members, the global member
// and static ids shared by all classes, member block layout, and the queries over all classes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTypes.h"

namespace TAZ {

using KOB::s32;
using KOB::u32;

extern KOB::Debug::Category g_CatClasses;

// Member kinds as class files declare them; the number is what GetMemberType returns.
enum MemberKind : s32 {
  kMemberInt = 0,
  kMemberString = 1,
  kMemberPoint = 2,
  kMemberObject = 3,
  kMemberObjList = 4,
  kMemberIntArr = 5,
  kMemberKinds = 6,
};
enum StaticType : s32 { kStaticInt = 0, kStaticString = 1 };

// Bytes of one member of each kind in a member block (an int array: per element).
constexpr s32 kMemberBytes[kMemberKinds] = {4, 4, 12, 8, 4, 4};

// What a class reads for a member it lacks.
constexpr s32 kMissingInt = s32(0x80000001);

class IClass;
using ClassList = std::vector<IClass*>;

class IClassEnum {
 public:
  virtual ~IClassEnum() = default;
  virtual void Visit(IClass* cls) = 0;
};

class IClass {
 public:
  virtual ~IClass() = default;
  virtual const char* GetName() const = 0;
  virtual const KOB::Atom& GetNameId() const = 0;
  virtual s32 GetParentCount() const = 0;
  virtual IClass* GetParent(s32 n) const = 0;  // null until resolved
  virtual const KOB::Atom& GetParentName(s32 n) const = 0;
  virtual bool IsDerivedFromAny(const ClassList& list) const = 0;
  // Never true for the class itself.
  virtual bool IsDerivedFrom(const IClass* cls) const = 0;
  virtual bool IsDerivedFromName(const KOB::Atom& name) const = 0;
  virtual bool IsAncestorOf(const IClass* cls) const = 0;
  virtual bool IsAncestorOfName(const KOB::Atom& name) const = 0;
  virtual IClass* GetCommonAncestorName(const KOB::Atom& name) = 0;
  // This class when other is one of its kind, else the first answer of the parents in order.
  virtual IClass* GetCommonAncestor(IClass* other) = 0;
  virtual bool IsKindOfAny(const ClassList& list) const = 0;
  // The class itself or one of its ancestors.
  virtual bool IsKindOf(const IClass* cls) const = 0;
  virtual bool IsKindOfName(const KOB::Atom& name) const = 0;
  virtual void AddChild(IClass* cls) = 0;
  virtual bool HasChildren() const = 0;
  virtual s32 GetChildCount() const = 0;
  virtual IClass* GetChild(s32 n) const = 0;
  // The empty text and -1 when missing.
  virtual const std::string& GetStaticString(const KOB::Atom& name) const = 0;
  virtual s32 GetStaticInt(const KOB::Atom& name) const = 0;
  virtual s32 GetStaticCount() const = 0;
  virtual const KOB::Atom& GetStaticName(s32 n) const = 0;
  virtual s32 GetStaticType(s32 n) const = 0;
  virtual s32 GetMemberCount() const = 0;
  virtual const KOB::Atom& GetMemberName(s32 n) const = 0;
  virtual s32 GetMemberType(s32 n) const = 0;
  // Resolves parents, inherited statics and members once; throws ClassMgrResolveInProcessEx on
  // an inheritance cycle and KOB::Exception on a parent the manager does not hold.
  virtual void Resolve() = 0;
  virtual void CollectAncestors(ClassList& out) const = 0;
  virtual void AddStaticString(const KOB::Atom& name, const std::string& value) = 0;
  virtual void AddStaticInt(const KOB::Atom& name, s32 value) = 0;
  // Byte offsets in the member block by global id; -1 for id -1 or a member the class lacks.
  virtual s32 GetIntMemberOffset(s32 id) const = 0;
  virtual s32 GetPointMemberOffset(s32 id) const = 0;
  virtual s32 GetStringMemberOffset(s32 id) const = 0;
  virtual s32 GetObjectMemberOffset(s32 id) const = 0;
  virtual s32 GetObjListMemberOffset(s32 id) const = 0;
  virtual s32 GetIntArrMemberOffset(s32 id) const = 0;
  virtual s32 GetIntArrSize(s32 local) const = 0;
  // 0 for a name that is no int-array member of the class.
  virtual s32 GetIntArrSizeByName(const KOB::Atom& name) const = 0;
  virtual s32 GetIntMemberCount() const = 0;
  virtual s32 GetPointMemberCount() const = 0;
  virtual s32 GetStringMemberCount() const = 0;
  virtual s32 GetObjectMemberCount() const = 0;
  virtual s32 GetObjListMemberCount() const = 0;
  virtual s32 GetIntArrMemberCount() const = 0;
  virtual s32 GetIntArrSizesCount() const = 0;
  virtual s32 GetLocalIntIndex(const KOB::Atom& name) const = 0;
  virtual s32 GetLocalPointIndex(const KOB::Atom& name) const = 0;
  virtual s32 GetLocalStringIndex(const KOB::Atom& name) const = 0;
  virtual s32 GetLocalObjectIndex(const KOB::Atom& name) const = 0;
  virtual s32 GetLocalObjListIndex(const KOB::Atom& name) const = 0;
  virtual s32 GetLocalIntArrIndex(const KOB::Atom& name) const = 0;
  virtual s32 SetIntMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 SetPointMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 SetStringMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 SetObjectMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 SetObjListMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 SetIntArrMemberMap(std::vector<s32> map, s32 count) = 0;
  virtual s32 FindStaticInt(const KOB::Atom& name) const = 0;
  virtual s32 FindStaticString(const KOB::Atom& name) const = 0;
  // A static the class lacks is reported as a script error: -1, or a fixed warning text.
  virtual s32 GetStaticIntById(s32 id) const = 0;
  virtual const std::string& GetStaticStringById(s32 id) const = 0;
  virtual void SetStaticIntMap(std::vector<s32> map) = 0;
  virtual void SetStaticStringMap(std::vector<s32> map) = 0;
  virtual s32 GetMemberDataSize() const = 0;
  // Script paths separated by ",": constructors from the most basic class down, destructors up.
  virtual const std::string& GetCtorScripts() const = 0;
  virtual const std::string& GetDtorScripts() const = 0;
  virtual void SetCtorScripts(std::string list) = 0;
  virtual void SetDtorScripts(std::string list) = 0;
  // The script file of a class function, searched through the parents and cached; empty if none.
  virtual KOB::Atom GetFunction(const std::string& name) = 0;
  virtual void FindScriptFile(const std::string& name, KOB::Atom& out) const = 0;
  virtual void FindInheritedScriptFile(const std::string& name, KOB::Atom& out) const = 0;
};

// Gives each class its "__enumflags" static: bits 8-15 of its "flags" joined with its parents'.
class FlagsClassEnum final : public IClassEnum {
 public:
  void Visit(IClass* cls) override;
};

// Stores each class's constructor and destructor script lists. A constructor list joins the
// parents' lists, each left out only when the list so far already holds it as a substring, so a
// diamond's root may run once per path; a destructor lists each class once.
class CtorDtorCacheClassEnum final : public IClassEnum {
 public:
  void Visit(IClass* cls) override;

 private:
  bool Exists(const std::string& path);
  const std::string& CtorList(IClass* cls);
  std::map<std::string, bool> m_Exists;          // tested once per path
  std::map<const IClass*, std::string> m_Ctors;  // each class's constructor list, made once
};

// Where class files find the script constants they name.
class IClassConstants {
 public:
  virtual bool FindInt(const KOB::Atom& name, s32& value, bool& overridable) = 0;
  virtual bool FindStr(const KOB::Atom& name, std::string& value, bool& overridable) = 0;

 protected:
  ~IClassConstants() = default;
};
// Null: class files see no constants.
void SetClassConstants(IClassConstants* constants);
IClassConstants* GetClassConstants();

namespace ClassManager {
class ClassMgrException : public KOB::Exception {};
// A class met again while its own parents resolve: an inheritance cycle.
class ClassMgrResolveInProcessEx : public ClassMgrException {};
}  // namespace ClassManager

// Reads one class file into a new class; null (and a logged reason) when the file is rejected.
IClass* LoadClassFile(const char* path);

using PostLoadStep = void (*)();

void CreateClassManager();
void DestroyClassManager();
bool HasClassManager();
// Reads every "*.sc.xml" below the folder, resolves them, runs the step (PrepareClasses when
// null), numbers members and statics and declares their script natives.
void LoadClasses(const char* folder, PostLoadStep step);
// Reads one class file and registers the class (the first of a name stays).
void AddClassFile(const char* path);
void PrepareClasses();

IClass* FindClass(const KOB::Atom& name);
IClass* FindClassNoCase(const char* name);
s32 GetClassCount();
const KOB::Atom& GetClassSlot(s32 index);
void VisitClasses(IClassEnum& visitor);
void EnumDerivedClasses(const KOB::Atom& name, IClassEnum& visitor);
ClassList ParseClassList(const char* text);
ClassList ExpandClassList(const ClassList& list);
s32 GetCommonClassFlags(const ClassList& list);

// The offset of a member of that kind in a class's block, -1 where the class lacks it.
s32 MemberOffset(const IClass* cls, MemberKind kind, s32 id);

// The global member ids of one kind (and the static ids of one type): sorted names over all
// classes, a name's position being its id.
s32 GetMemberIdCount(MemberKind kind);
const KOB::Atom& GetMemberIdName(MemberKind kind, s32 id);
s32 FindMemberId(MemberKind kind, const KOB::Atom& name);
s32 GetStaticIdCount(StaticType type);
const KOB::Atom& GetStaticIdName(StaticType type, s32 id);
s32 FindStaticId(StaticType type, const KOB::Atom& name);

inline s32 FindIntMemberId(const KOB::Atom& n) { return FindMemberId(kMemberInt, n); }
inline s32 FindPointMemberId(const KOB::Atom& n) { return FindMemberId(kMemberPoint, n); }
inline s32 FindStringMemberId(const KOB::Atom& n) { return FindMemberId(kMemberString, n); }
inline s32 FindObjectMemberId(const KOB::Atom& n) { return FindMemberId(kMemberObject, n); }
inline s32 FindObjListMemberId(const KOB::Atom& n) { return FindMemberId(kMemberObjList, n); }
inline s32 FindIntArrMemberId(const KOB::Atom& n) { return FindMemberId(kMemberIntArr, n); }

// Script natives of the class queries (a registrar of the script system).
void RegisterClassNatives();
// The per-name member and static accessors and the class-name constants; the last step of
// LoadClasses, to be repeated after the script system restarts.
void RegisterClassMemberNatives();

// Reports a run-time script error with the running script's location.
void ReportScriptError(const char* format, ...);

}  // namespace TAZ
