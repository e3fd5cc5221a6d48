// Reading one class file, resolving inheritance, and the class's queries and member layout.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "KOB/fs.h"
#include "TAZ/geClassImpl.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scTrace.h"

namespace TAZ {

KOB::Debug::Category g_CatClasses("Classes", true, 0);

namespace {

constexpr std::size_t kClassFileSuffix = 7;  // strlen(".sc.xml")
constexpr const char* kScriptFolder = "Data/Scripts/Objects/";
// Limits far above any class the game declares, so block sizes and offsets stay in 32 bits.
constexpr s32 kMaxIntArrElements = 1 << 16;
constexpr KOB::s64 kMaxBlockBytes = 1 << 24;

IClassConstants* g_Constants = nullptr;

// Lives for the whole run: a name keeps the element kind of the first file that declared it.
std::unordered_map<std::string, KOB::Atom>& NameKinds() {
  static auto* table = new std::unordered_map<std::string, KOB::Atom>;
  return *table;
}

// The order of the member tags must match MemberKind, because OnElement stores the array position
// as the member's kind: "member_intarr" sits at 5, which is kMemberIntArr.
struct Names {
  KOB::Atom id{"id"}, value{"value"}, constant{"const"}, size{"size"}, sizeConst{"size_const"};
  KOB::Atom parent{"parent"}, staticInt{"static_int"}, staticStr{"static_str"};
  KOB::Atom member[kMemberKinds] = {KOB::Atom("member_int"),   KOB::Atom("member_str"),
                                    KOB::Atom("member_point"), KOB::Atom("member_obj"),
                                    KOB::Atom("member_objlist"), KOB::Atom("member_intarr")};
};
const Names& N() {
  static const Names* names = new Names;
  return *names;
}

// As atoi: blanks, a sign, decimal digits up to the first other character; no digits give 0.
// Values beyond 32 bits saturate instead of being undefined.
s32 ParseDecimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // Capping inside the loop keeps the next multiplication by ten within 64 bits however many
    // digits follow. "-5000000000" is held at 4294967296, negated, and then clamped to INT_MIN.
    if (v > 1LL << 32) v = 1LL << 32;
  }
  if (negative) v = -v;
  return s32(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool ListHas(const std::vector<const IClass*>& list, const IClass* cls) {
  return std::find(list.begin(), list.end(), cls) != list.end();
}

}  // namespace

// Only the pointer is kept, so the object has to outlive the reading of class files. With null, a
// static that names a constant falls back to 0 or empty text, and an int array sized by a constant
// makes its class fail.
void SetClassConstants(IClassConstants* constants) { g_Constants = constants; }
IClassConstants* GetClassConstants() { return g_Constants; }
// Afterwards a name may be declared with a different element kind; classes already loaded are not
// checked again.
void ClearClassNameKinds() { NameKinds().clear(); }

void ReportScriptError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KOB_ERROR(TAZSC::g_CatScript, "%s %s", TAZSC::GetCurrentScriptLocation(), text);
}

// A fatal report throws and does not return, which is why callers go on without testing anything.
// LoadFile's handler for KOB::Exception turns the throw into a rejected class.
void CClass::ReportError(int line, bool fatal, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KOB_ERROR(g_CatClasses, "%s(%d) : %s", m_Path.c_str(), line, text);
  if (fatal) KOB_THROW(KOB::Exception);
}

bool CClass::HasStaticOrMember(const KOB::Atom& name) const {
  for (const Static& s : m_Statics)
    if (s.name == name) return true;
  for (const Member& m : m_Members)
    if (m.name == name) return true;
  return false;
}

// Names are checked across classes, not just within one: once a file declares "hp" as member_int,
// another class may declare it as member_int too, but member_str or static_int is fatal. One kind
// per name is what lets inheritance match statics and members by name alone.
void CClass::CheckNewName(const char* name, const KOB::Atom& element) {
  if (!name || !*name) ReportError(0, true, "Class %s has static int with no id", GetName());
  auto& kinds = NameKinds();
  auto it = kinds.find(name);
  bool multiple;
  if (it == kinds.end()) {
    kinds.emplace(name, element);
    multiple = HasStaticOrMember(KOB::Atom(name));
  } else {
    multiple = it->second != element || HasStaticOrMember(KOB::Atom(name));
  }
  if (multiple) ReportError(0, true, "Class %s has multiple definition for %s", GetName(), name);
  // Keeps names from class files apart from generated statics such as "__enumflags".
  if (name[0] == '_' && name[1] == '_')
    ReportError(0, true, "Class %s defining function %s begining with two underscopes('__')",
                GetName(), name);
}

// Handles one element at a time while the parser runs, and ignores unknown tags. The order of the
// elements is kept and matters: it fixes the local indexes of members and the precedence of
// parents.
void CClass::OnElement(KOB::IXmlElement* element) {
  const Names& n = N();
  KOB::Atom tag;
  element->GetName(tag);
  if (tag == n.parent) {
    const char* id = element->GetAttribute(n.id);
    if (!id || !*id) ReportError(0, true, "Class %s is missing ParentID", GetName());
    KOB::Atom name(id);
    for (const Parent& p : m_Parents)
      if (p.name == name) ReportError(0, true, "Class %s has duplicate parent %s", GetName(), id);
    // The class pointer stays null until Resolve looks the name up, so class files can be read in
    // any order.
    m_Parents.push_back({name, nullptr});
    return;
  }
  if (tag == n.staticInt || tag == n.staticStr) {
    const char* id = element->GetAttribute(n.id);
    CheckNewName(id, tag);
    ReadStatic(element, KOB::Atom(id), tag == n.staticInt);
    return;
  }
  for (s32 kind = 0; kind < kMemberKinds; ++kind) {
    if (tag != n.member[kind]) continue;
    const char* id = element->GetAttribute(n.id);
    CheckNewName(id, tag);
    // The size has to be stored for exactly those arrays that become members. ReadIntArr either
    // appends one size or throws, so the n-th int-array member always owns the n-th entry of
    // m_IntArrSizes.
    if (kind == kMemberIntArr) ReadIntArr(element, KOB::Atom(id));
    m_Members.push_back({KOB::Atom(id), kind});
    return;
  }
}

// A lone value is taken literally and a lone const is looked up. With neither the class is
// rejected; with both an error is logged and the static is still added, as 0 or empty text.
void CClass::ReadStatic(KOB::IXmlElement* element, const KOB::Atom& id, bool isInt) {
  const Names& n = N();
  const char* value = element->GetAttribute(n.value);
  const char* constant = element->GetAttribute(n.constant);
  const char* kind = isInt ? "int" : "string";
  s32 intValue = 0;
  std::string text;
  if (value && !constant) {
    if (isInt)
      intValue = ParseDecimal(value);
    else
      text = value;
  } else if (!value && !constant) {
    ReportError(0, true, "Class %s has missing value for %s", GetName(), id.GetText());
  } else if (value && constant) {
    ReportError(0, false, "Class %s has static %s %s defined by both value and const", GetName(),
                kind, id.GetText());
  } else {
    bool found = false, overridable = false;
    if (g_Constants) {
      KOB::Atom name(constant);
      found = isInt ? g_Constants->FindInt(name, intValue, overridable)
                    : g_Constants->FindStr(name, text, overridable);
    }
    // An undefined constant is not fatal here: the static is reset to 0 or empty text, whatever
    // the lookup left behind, and the class still loads.
    if (!found) {
      intValue = 0;
      text.clear();
      ReportError(0, false, "Class %s refers to undefined constant %s", GetName(), constant);
    } else if (overridable) {
      ReportError(0, false,
                  "Class %s uses the value of a constant with override property: %s. Maybe this "
                  "is not what you want.",
                  GetName(), constant);
    }
  }
  if (isInt)
    AddStaticInt(id, intValue);
  else
    AddStaticString(id, text);
}

void CClass::ReadIntArr(KOB::IXmlElement* element, const KOB::Atom& id) {
  const Names& n = N();
  s32 size = ParseDecimal(element->GetAttribute(n.size));
  // A missing, non-numeric or zero size falls back to size_const. A negative size such as "-4"
  // skips the constant and is rejected by the range check below. Constant errors are fatal here,
  // unlike for statics, because the size fixes the block layout.
  if (size == 0) {
    const char* constant = element->GetAttribute(n.sizeConst);
    if (!constant || !*constant)
      ReportError(0, true, "Class %s has memeber intarr %s with no specified size", GetName(),
                  id.GetText());
    bool overridable = false;
    if (!g_Constants || !g_Constants->FindInt(KOB::Atom(constant), size, overridable))
      ReportError(0, true, "Class %s refers to undefined constant %s", GetName(), constant);
    if (overridable)
      ReportError(0, true,
                  "Class %s uses the value of a constant with override property: %s. Maybe this "
                  "is not what you want.",
                  GetName(), constant);
  }
  // A negative count would shrink the block below its members, a huge one make its size wrap.
  if (size <= 0 || size > kMaxIntArrElements)
    ReportError(0, true, "Class %s has memeber intarr %s with no specified size", GetName(),
                id.GetText());
  m_IntArrSizes.push_back(size);
}

// The name is cut out by length and the suffix itself is not compared, so callers must pass a path
// ending in ".sc.xml". "Data/Classes/Door.sc.xml" has its name at 13 with 11 characters left,
// giving "Door", and m_Path shrinks to "Data/Classes/Door" for messages.
bool CClass::LoadFile(const char* path) {
  m_Path = path ? path : "";
  try {
    const char* slash = std::strrchr(m_Path.c_str(), '/');
    std::size_t start = slash ? std::size_t(slash - m_Path.c_str()) + 1 : 0;
    std::size_t length = m_Path.size() - start;
    m_Name = length > kClassFileSuffix ? m_Path.substr(start, length - kClassFileSuffix) : "";
    if (m_Path.size() >= kClassFileSuffix) m_Path.resize(m_Path.size() - kClassFileSuffix);
    if (m_Name.empty()) ReportError(0, true, "Bad file name in for a class");
    m_NameId = KOB::Atom(m_Name.c_str());

    KOB::RCPtr<KOB::IBlock> block;
    // Opens the caller's path, since m_Path has already lost its suffix.
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ);
    KOB::RCPtr<KOB::IXmlParser> parser;
    KOB::CreateXmlParser(parser);
    try {
      // Calls back into OnElement, so an error in the middle of the file leaves a partly filled
      // object. It must not be used after a false result; LoadClassFile deletes it.
      parser->Parse(block, this);
    } catch (const KOB::XML::ExXmlException&) {
      const char* reason = parser->GetErrorString();
      KOB_ERROR(g_CatClasses, "Error parsing xml file: %s (%d : %d) : %s", path,
                parser->GetErrorLine(), parser->GetErrorColumn(), reason ? reason : "");
      return false;
    }
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatClasses, "Error processing %s - Unspecified error - file: %s line: %d ", path,
              e.GetFile() ? e.GetFile() : "", e.GetLine());
    return false;
  }
  return true;
}

// The caller owns the returned class.
IClass* LoadClassFile(const char* path) {
  auto* cls = new CClass;
  if (cls->LoadFile(path)) return cls;
  delete cls;
  return nullptr;
}

void CClass::Resolve() {
  // This test must come before the one for m_Resolved, which is already set while the parents are
  // being resolved. In a cycle A, B, A the second visit to A would otherwise return quietly with
  // half-built lists.
  if (m_Resolving) KOB_THROW(ClassManager::ClassMgrResolveInProcessEx);
  if (m_Resolved) return;
  m_Resolved = true;
  m_Resolving = true;
  for (Parent& p : m_Parents) {
    p.cls = FindClass(p.name);
    if (!p.cls) {
      KOB_ERROR(g_CatClasses, "Parent class not found: %s", p.name.GetText());
      KOB_THROW(ClassManager::ClassMgrException);
    }
    // The parent must be complete first. Its lists then already hold everything from its own
    // ancestors, so copying from direct parents is enough.
    p.cls->Resolve();
    p.cls->AddChild(this);
    for (s32 i = 0; i < p.cls->GetStaticCount(); ++i) {
      const KOB::Atom& name = p.cls->GetStaticName(i);
      // The class's own declaration wins over an inherited one, and an earlier parent wins over a
      // later one.
      if (HasStaticOrMember(name)) continue;
      if (p.cls->GetStaticType(i) == kStaticInt)
        AddStaticInt(name, p.cls->GetStaticInt(name));
      else
        AddStaticString(name, p.cls->GetStaticString(name));
    }
    // Each inherited int array brings its own size, so the size list stays one entry per
    // int-array member whatever was hidden or reached twice.
    for (s32 i = 0; i < p.cls->GetMemberCount(); ++i) {
      const KOB::Atom& name = p.cls->GetMemberName(i);
      // In a diamond, where two parents share a root, the root's member arrives through the first
      // parent and is skipped through the second, so the block holds it once.
      if (HasStaticOrMember(name)) continue;
      s32 kind = p.cls->GetMemberType(i);
      m_Members.push_back({name, kind});
      if (kind == kMemberIntArr) m_IntArrSizes.push_back(p.cls->GetIntArrSizeByName(name));
    }
  }
  ClassList ancestors;
  CollectAncestors(ancestors);
  m_Ancestors.assign(ancestors.begin(), ancestors.end());
  // Summed in 64 bits so that the limit is tested before narrowing. An int, a point, a string and
  // an array of 10 take 4 + 12 + 4 + 40 = 60 bytes. The arr counter moves only on int arrays, in
  // step with m_IntArrSizes.
  KOB::s64 size = 0;
  std::size_t arr = 0;
  for (const Member& m : m_Members)
    size += m.kind == kMemberIntArr ? 4 * KOB::s64(m_IntArrSizes[arr++]) : kMemberBytes[m.kind];
  if (size > kMaxBlockBytes) {
    KOB_ERROR(g_CatClasses, "Class %s has a member block of more than 16 MiB", GetName());
    KOB_THROW(ClassManager::ClassMgrException);
  }
  m_BlockSize = s32(size);
  m_Resolving = false;
}

// Depth first and without removing repeats: for D with parents B and C, both derived from A, the
// result is B, A, C, A. Callers that need each class once must filter it.
void CClass::CollectAncestors(ClassList& out) const {
  for (const Parent& p : m_Parents) {
    if (!p.cls) continue;
    out.push_back(p.cls);
    p.cls->CollectAncestors(out);
  }
}

// Searches the list that Resolve fills, so repeated entries do no harm and a null class gives
// false.
bool CClass::IsDerivedFrom(const IClass* cls) const { return cls && ListHas(m_Ancestors, cls); }
bool CClass::IsDerivedFromAny(const ClassList& list) const {
  for (const IClass* c : list)
    if (IsDerivedFrom(c)) return true;
  return false;
}
bool CClass::IsDerivedFromName(const KOB::Atom& name) const { return IsDerivedFrom(FindClass(name)); }
bool CClass::IsAncestorOf(const IClass* cls) const { return cls && cls->IsDerivedFrom(this); }
bool CClass::IsAncestorOfName(const KOB::Atom& name) const { return IsAncestorOf(FindClass(name)); }
bool CClass::IsKindOf(const IClass* cls) const { return cls == this || IsDerivedFrom(cls); }
bool CClass::IsKindOfAny(const ClassList& list) const {
  for (const IClass* c : list)
    if (IsKindOf(c)) return true;
  return false;
}
bool CClass::IsKindOfName(const KOB::Atom& name) const {
  const IClass* cls = FindClass(name);
  return cls && IsKindOf(cls);
}

// Climbs from this class, not from other, and takes the first parent branch that answers. With
// several parents the result can therefore depend on their order and on which of the two classes
// is asked.
IClass* CClass::GetCommonAncestor(IClass* other) {
  if (!other) return nullptr;
  if (other->IsKindOf(this)) return this;
  for (const Parent& p : m_Parents)
    if (p.cls)
      if (IClass* found = p.cls->GetCommonAncestor(other)) return found;
  return nullptr;
}
IClass* CClass::GetCommonAncestorName(const KOB::Atom& name) {
  IClass* cls = FindClass(name);
  return cls ? GetCommonAncestor(cls) : nullptr;
}

// The result is a position in the value list of that type, not in m_Statics. Statics declared as
// int, string, int get the indexes 0, 0, 1.
s32 CClass::FindStatic(const KOB::Atom& name, s32 type) const {
  for (const Static& s : m_Statics)
    if (s.name == name && s.type == type) return s.index;
  return -1;
}
s32 CClass::FindStaticInt(const KOB::Atom& name) const { return FindStatic(name, kStaticInt); }
s32 CClass::FindStaticString(const KOB::Atom& name) const {
  return FindStatic(name, kStaticString);
}

// Returns a reference to the stored text, not a copy, so it must not be held beyond the life of
// the class.
const std::string& CClass::GetStaticString(const KOB::Atom& name) const {
  static const std::string empty;
  s32 i = FindStaticString(name);
  return i < 0 ? empty : m_StaticStrings[std::size_t(i)];
}
// A static whose value really is -1 looks the same as a missing one; FindStaticInt tells them
// apart.
s32 CClass::GetStaticInt(const KOB::Atom& name) const {
  s32 i = FindStaticInt(name);
  return i < 0 ? -1 : m_StaticInts[std::size_t(i)];
}

// The index is taken before the value is appended, so it names the new entry. Nothing stops a
// repeated name, and lookups then keep finding the first one.
void CClass::AddStaticString(const KOB::Atom& name, const std::string& value) {
  m_Statics.push_back({name, kStaticString, s32(m_StaticStrings.size())});
  m_StaticStrings.push_back(value);
}
void CClass::AddStaticInt(const KOB::Atom& name, s32 value) {
  m_Statics.push_back({name, kStaticInt, s32(m_StaticInts.size())});
  m_StaticInts.push_back(value);
}

// The map turns a global id into a position in this class's values, with a negative entry where
// the class lacks the static. With the map -1, 0, 1, id 2 reads the second value and id 0 is
// reported.
s32 CClass::GetStaticIntById(s32 id) const {
  const std::vector<s32>& map = m_StaticMap[kStaticInt];
  if (id < 0 || std::size_t(id) >= map.size() || map[std::size_t(id)] < 0) {
    ReportScriptError("trying to access missing static int member");
    return -1;
  }
  return m_StaticInts[std::size_t(map[std::size_t(id)])];
}

const std::string& CClass::GetStaticStringById(s32 id) const {
  static const std::string* invalid =
      new std::string("--- invalid static member for this object ---");
  const std::vector<s32>& map = m_StaticMap[kStaticString];
  if (id < 0 || std::size_t(id) >= map.size() || map[std::size_t(id)] < 0) {
    ReportScriptError("trying to access missing static string member");
    return *invalid;
  }
  return m_StaticStrings[std::size_t(map[std::size_t(id)])];
}

// Counts only members of the same kind: for int a, string b, int c the answers are 0, 0 and 1. For
// int arrays this is also the index into m_IntArrSizes.
s32 CClass::LocalIndex(MemberKind kind, const KOB::Atom& name) const {
  s32 local = 0;
  for (const Member& m : m_Members) {
    if (m.kind != kind) continue;
    if (m.name == name) return local;
    ++local;
  }
  return -1;
}

// An index of -1 from a failed name lookup ends here as size 0.
s32 CClass::GetIntArrSize(s32 local) const {
  if (local < 0 || std::size_t(local) >= m_IntArrSizes.size()) return 0;
  return m_IntArrSizes[std::size_t(local)];
}
s32 CClass::GetIntArrSizeByName(const KOB::Atom& name) const {
  return GetIntArrSize(GetLocalIntArrIndex(name));
}

// Takes the contents of the caller's map. A changed count moves the regions after it, so all of
// them are laid out again on each call, and offsets are final only once the maps of all six kinds
// are set.
s32 CClass::SetMap(MemberKind kind, std::vector<s32>& map, s32 count) {
  m_MemberMap[kind] = std::move(map);
  m_Count[kind] = count;
  if (kind == kMemberIntArr) {
    // Arrays differ in length, so each needs its own start within the region: sizes 10 and 3 start
    // at 0 and 40.
    m_IntArrStart.clear();
    s32 at = 0;
    for (s32 size : m_IntArrSizes) {
      m_IntArrStart.push_back(at);
      at += 4 * size;
    }
  }
  // Regions follow each other in the order ints, points, strings, objects, lists, int arrays.
  static constexpr MemberKind kOrder[kMemberKinds] = {kMemberInt,    kMemberPoint,
                                                      kMemberString, kMemberObject,
                                                      kMemberObjList, kMemberIntArr};
  // With 2 ints, 1 point and 1 string, the points start at 8, the strings at 20 and the objects at
  // 24. The int-array region must stay last, because its step counts one element per array and not
  // the real length.
  s32 at = 0;
  for (MemberKind k : kOrder) {
    m_RegionStart[k] = at;
    at += kMemberBytes[k] * m_Count[k];
  }
  return count;
}

s32 CClass::Offset(MemberKind kind, s32 id) const {
  const std::vector<s32>& map = m_MemberMap[kind];
  if (id < 0 || std::size_t(id) >= map.size()) return -1;
  s32 local = map[std::size_t(id)];
  if (local < 0) return -1;
  if (kind == kMemberIntArr)
    return std::size_t(local) < m_IntArrStart.size()
               ? m_RegionStart[kind] + m_IntArrStart[std::size_t(local)]
               : -1;
  // With points starting at 8, the second point lies at 8 + 12 * 1 = 20.
  return m_RegionStart[kind] + kMemberBytes[kind] * local;
}

// The class's own script goes before inherited ones. Misses are cached too, so a file added later
// is not noticed, and a call made before Resolve would store an answer that ignores the parents.
KOB::Atom CClass::GetFunction(const std::string& name) {
  auto it = m_Functions.find(name);
  if (it != m_Functions.end()) return it->second;
  KOB::Atom path = KOB::Atom::Empty();
  FindScriptFile(name, path);
  if (path == KOB::Atom::Empty()) FindInheritedScriptFile(name, path);
  m_Functions.emplace(name, path);
  return path;
}

// Class "Door" and function "Open" give "Data/Scripts/Objects/Door_Open.vqs". When there is no
// such file, out is left untouched, and callers rely on that to detect a miss.
void CClass::FindScriptFile(const std::string& name, KOB::Atom& out) const {
  std::string path = kScriptFolder + m_Name + "_" + name + ".vqs";
  if (KOB::FS::Exists(path.c_str())) out = KOB::Atom(path.c_str());
}

// Tries the files of all direct parents before going a level deeper. For D with parents B and C,
// where B derives from A, a script of C is chosen over one of A. A change of out is the only sign
// of success.
void CClass::FindInheritedScriptFile(const std::string& name, KOB::Atom& out) const {
  const KOB::Atom before = out;
  for (const Parent& p : m_Parents) {
    if (!p.cls) continue;
    p.cls->FindScriptFile(name, out);
    if (out != before) return;
  }
  for (const Parent& p : m_Parents) {
    if (!p.cls) continue;
    p.cls->FindInheritedScriptFile(name, out);
    if (out != before) return;
  }
}

}  // namespace TAZ
