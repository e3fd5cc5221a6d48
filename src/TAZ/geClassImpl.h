// The one implementation of IClass, shared by the class-file reader and the class manager.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/dtXMLParser.h"
#include "TAZ/geClass.h"

namespace TAZ {

// Holds one class from its file to the finished member layout. LoadFile fills it through the XML
// callbacks; Resolve follows once the manager has dropped classes with missing parents; last, the
// manager asks for the local index of each global name and hands back one map per member kind and
// static type. Offsets by global id therefore need those maps first. No destructor is declared, so
// the parent, child and ancestor pointers are borrowed: the manager deletes the classes.
class CClass final : public IClass, public KOB::IXmlReader {
 public:
  CClass() = default;

  // Reads the class file; false, with the reason logged, when the class is rejected.
  bool LoadFile(const char* path);

  // KOB::IXmlReader
  void OnElementStart(KOB::IXmlElement* element) override { OnElement(element); }
  // Elements are handled at their start tag, so the end tag has no state to close.
  void OnElementEnd(KOB::IXmlElement*) override {}

  // IClass
  const char* GetName() const override { return m_Name.c_str(); }
  // Key of the class in the manager's map and load list, so it must not change once the class is
  // registered.
  const KOB::Atom& GetNameId() const override { return m_NameId; }
  s32 GetParentCount() const override { return s32(m_Parents.size()); }
  // Can be null while the parent is known by name alone, which is why the flag and script passes
  // test it. The index is not checked: n must be from 0 to GetParentCount() - 1.
  IClass* GetParent(s32 n) const override { return m_Parents[std::size_t(n)].cls; }
  // Usable before Resolve: the manager looks parents up by this name to find classes whose
  // ancestry is incomplete.
  const KOB::Atom& GetParentName(s32 n) const override { return m_Parents[std::size_t(n)].name; }
  bool IsDerivedFromAny(const ClassList& list) const override;
  bool IsDerivedFrom(const IClass* cls) const override;
  bool IsDerivedFromName(const KOB::Atom& name) const override;
  bool IsAncestorOf(const IClass* cls) const override;
  bool IsAncestorOfName(const KOB::Atom& name) const override;
  IClass* GetCommonAncestorName(const KOB::Atom& name) override;
  IClass* GetCommonAncestor(IClass* other) override;
  bool IsKindOfAny(const ClassList& list) const override;
  bool IsKindOf(const IClass* cls) const override;
  bool IsKindOfName(const KOB::Atom& name) const override;
  // Appends without looking for an earlier entry, so a class passed twice counts twice in
  // GetChildCount.
  void AddChild(IClass* cls) override { m_Children.push_back(cls); }
  bool HasChildren() const override { return !m_Children.empty(); }
  s32 GetChildCount() const override { return s32(m_Children.size()); }
  IClass* GetChild(s32 n) const override { return m_Children[std::size_t(n)]; }
  const std::string& GetStaticString(const KOB::Atom& name) const override;
  s32 GetStaticInt(const KOB::Atom& name) const override;
  s32 GetStaticCount() const override { return s32(m_Statics.size()); }
  // n is a position in this class's own list, not an id from FindStaticId.
  const KOB::Atom& GetStaticName(s32 n) const override { return m_Statics[std::size_t(n)].name; }
  s32 GetStaticType(s32 n) const override { return m_Statics[std::size_t(n)].type; }
  s32 GetMemberCount() const override { return s32(m_Members.size()); }
  const KOB::Atom& GetMemberName(s32 n) const override { return m_Members[std::size_t(n)].name; }
  // The kind is a MemberKind kept as s32; NumberMembers compares it to pick one kind out of the
  // mixed member list.
  s32 GetMemberType(s32 n) const override { return m_Members[std::size_t(n)].kind; }
  void Resolve() override;
  void CollectAncestors(ClassList& out) const override;
  void AddStaticString(const KOB::Atom& name, const std::string& value) override;
  void AddStaticInt(const KOB::Atom& name, s32 value) override;
  // id is the global id from FindMemberId, numbered per kind across all classes. Callers take a
  // negative result to mean that the class lacks the member.
  s32 GetIntMemberOffset(s32 id) const override { return Offset(kMemberInt, id); }
  s32 GetPointMemberOffset(s32 id) const override { return Offset(kMemberPoint, id); }
  s32 GetStringMemberOffset(s32 id) const override { return Offset(kMemberString, id); }
  s32 GetObjectMemberOffset(s32 id) const override { return Offset(kMemberObject, id); }
  s32 GetObjListMemberOffset(s32 id) const override { return Offset(kMemberObjList, id); }
  s32 GetIntArrMemberOffset(s32 id) const override { return Offset(kMemberIntArr, id); }
  s32 GetIntArrSize(s32 local) const override;
  s32 GetIntArrSizeByName(const KOB::Atom& name) const override;
  s32 GetIntMemberCount() const override { return m_Count[kMemberInt]; }
  s32 GetPointMemberCount() const override { return m_Count[kMemberPoint]; }
  s32 GetStringMemberCount() const override { return m_Count[kMemberString]; }
  s32 GetObjectMemberCount() const override { return m_Count[kMemberObject]; }
  s32 GetObjListMemberCount() const override { return m_Count[kMemberObjList]; }
  s32 GetIntArrMemberCount() const override { return m_Count[kMemberIntArr]; }
  s32 GetIntArrSizesCount() const override { return s32(m_IntArrSizes.size()); }
  // The manager reads 0 or more as the member's place in the class and a negative result as
  // absent; the answers, in global id order, become the map given to SetIntMemberMap.
  s32 GetLocalIntIndex(const KOB::Atom& n) const override { return LocalIndex(kMemberInt, n); }
  s32 GetLocalPointIndex(const KOB::Atom& n) const override { return LocalIndex(kMemberPoint, n); }
  s32 GetLocalStringIndex(const KOB::Atom& n) const override {
    return LocalIndex(kMemberString, n);
  }
  s32 GetLocalObjectIndex(const KOB::Atom& n) const override {
    return LocalIndex(kMemberObject, n);
  }
  s32 GetLocalObjListIndex(const KOB::Atom& n) const override {
    return LocalIndex(kMemberObjList, n);
  }
  s32 GetLocalIntArrIndex(const KOB::Atom& n) const override {
    return LocalIndex(kMemberIntArr, n);
  }
  // m has one entry per global id, -1 where the class lacks the name, and c counts the entries
  // that are 0 or more: {0, -1, 1} comes with 2. m is this call's own vector, so SetMap can take
  // its contents through the reference without touching the caller's.
  s32 SetIntMemberMap(std::vector<s32> m, s32 c) override { return SetMap(kMemberInt, m, c); }
  s32 SetPointMemberMap(std::vector<s32> m, s32 c) override { return SetMap(kMemberPoint, m, c); }
  s32 SetStringMemberMap(std::vector<s32> m, s32 c) override {
    return SetMap(kMemberString, m, c);
  }
  s32 SetObjectMemberMap(std::vector<s32> m, s32 c) override {
    return SetMap(kMemberObject, m, c);
  }
  s32 SetObjListMemberMap(std::vector<s32> m, s32 c) override {
    return SetMap(kMemberObjList, m, c);
  }
  s32 SetIntArrMemberMap(std::vector<s32> m, s32 c) override {
    return SetMap(kMemberIntArr, m, c);
  }
  s32 FindStaticInt(const KOB::Atom& name) const override;
  s32 FindStaticString(const KOB::Atom& name) const override;
  s32 GetStaticIntById(s32 id) const override;
  const std::string& GetStaticStringById(s32 id) const override;
  // Slot 0 of m_StaticMap belongs to ints and slot 1 to strings, the same split as in the setter
  // below.
  void SetStaticIntMap(std::vector<s32> map) override { m_StaticMap[0] = std::move(map); }
  void SetStaticStringMap(std::vector<s32> map) override { m_StaticMap[1] = std::move(map); }
  // Bytes ClassInstance allocates for each object; at 0 it makes no block. A saved block of
  // another size is refused on loading.
  s32 GetMemberDataSize() const override { return m_BlockSize; }
  const std::string& GetCtorScripts() const override { return m_CtorScripts; }
  const std::string& GetDtorScripts() const override { return m_DtorScripts; }
  // Takes the comma-separated list built by CtorDtorCacheClassEnum and replaces the former one.
  void SetCtorScripts(std::string list) override { m_CtorScripts = std::move(list); }
  void SetDtorScripts(std::string list) override { m_DtorScripts = std::move(list); }
  KOB::Atom GetFunction(const std::string& name) override;
  void FindScriptFile(const std::string& name, KOB::Atom& out) const override;
  void FindInheritedScriptFile(const std::string& name, KOB::Atom& out) const override;

 private:
  // The manager works with the name before the pointer is linked, so an entry with a null cls is a
  // normal state.
  struct Parent {
    KOB::Atom name;
    IClass* cls = nullptr;
  };
  struct Static {
    KOB::Atom name;
    s32 type;
    s32 index;
  };
  struct Member {
    KOB::Atom name;
    s32 kind;
  };

  void OnElement(KOB::IXmlElement* element);
  void ReadStatic(KOB::IXmlElement* element, const KOB::Atom& id, bool isInt);
  void ReadIntArr(KOB::IXmlElement* element, const KOB::Atom& id);
  // Logs "path(line) : text"; a fatal report then throws.
  void ReportError(int line, bool fatal, const char* format, ...);
  void CheckNewName(const char* name, const KOB::Atom& element);
  bool HasStaticOrMember(const KOB::Atom& name) const;
  s32 FindStatic(const KOB::Atom& name, s32 type) const;
  s32 LocalIndex(MemberKind kind, const KOB::Atom& name) const;
  s32 SetMap(MemberKind kind, std::vector<s32>& map, s32 count);
  s32 Offset(MemberKind kind, s32 id) const;

  std::string m_DtorScripts;
  std::string m_CtorScripts;
  std::string m_Name;
  KOB::Atom m_NameId;
  std::vector<Parent> m_Parents;
  std::vector<IClass*> m_Children;
  std::vector<const IClass*> m_Ancestors;  // with repeats where paths join
  std::vector<Static> m_Statics;
  std::vector<s32> m_StaticInts;
  std::vector<std::string> m_StaticStrings;
  std::vector<Member> m_Members;  // own first, in file order, then inherited
  // One entry per int-array member, in member order (kept in step when inheriting).
  std::vector<s32> m_IntArrSizes;
  // The manager calls Resolve in name order, so a class can get the call before its parents have
  // had theirs.
  bool m_Resolved = false;
  std::string m_Path;
  s32 m_BlockSize = 0;
  // One map per member kind, indexed by global id and handed over by the manager through SetMap.
  std::vector<s32> m_MemberMap[kMemberKinds];
  // Starts at zero, so a class without maps reports no members of any kind through the count
  // getters.
  s32 m_Count[kMemberKinds] = {};
  s32 m_RegionStart[kMemberKinds] = {};
  std::vector<s32> m_IntArrStart;  // byte offset of each int array inside its region
  std::vector<s32> m_StaticMap[2];
  bool m_Resolving = false;
  std::map<std::string, KOB::Atom> m_Functions;
};

// The process-wide table that gives each declared name one element kind across all class files.
void ClearClassNameKinds();

}  // namespace TAZ
