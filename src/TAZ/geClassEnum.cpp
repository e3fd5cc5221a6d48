// Facts worked out once per class after loading: the class flags and the constructor and
// destructor script lists.
#include <algorithm>
#include <deque>

#include "KOB/fs.h"
#include "TAZ/geClass.h"

namespace TAZ {

namespace {

const KOB::Atom& EnumFlagsName() {
  static const KOB::Atom* name = new KOB::Atom("__enumflags");
  return *name;
}
const KOB::Atom& FlagsName() {
  static const KOB::Atom* name = new KOB::Atom("flags");
  return *name;
}

std::string ScriptPath(const IClass* cls, const char* suffix) {
  return std::string("Data/Scripts/Objects/") + cls->GetName() + suffix;
}

void AppendOnce(std::vector<std::string>& list, const std::string& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// Appends a part, after a ',' when the list is not empty, unless the list already holds it as a
// substring; an empty part is never appended.
void AppendPart(std::string& list, const std::string& part) {
  if (part.empty() || list.find(part) != std::string::npos) return;
  if (!list.empty()) list += ',';
  list += part;
}

std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& part : list) {
    if (!out.empty()) out += ',';
    out += part;
  }
  return out;
}

}  // namespace

void FlagsClassEnum::Visit(IClass* cls) {
  if (cls->GetStaticInt(EnumFlagsName()) != -1) return;
  s32 flags = cls->GetStaticInt(FlagsName());
  s32 bits = flags == -1 ? 0 : flags & 0xFF00;
  for (s32 i = 0; i < cls->GetParentCount(); ++i) {
    IClass* parent = cls->GetParent(i);
    if (!parent) continue;
    Visit(parent);
    bits |= parent->GetStaticInt(EnumFlagsName());
  }
  cls->AddStaticInt(EnumFlagsName(), bits);
}

bool CtorDtorCacheClassEnum::Exists(const std::string& path) {
  auto it = m_Exists.find(path);
  if (it != m_Exists.end()) return it->second;
  bool exists = KOB::FS::Exists(path.c_str());
  m_Exists.emplace(path, exists);
  return exists;
}

// The parents' lists in file order, then the class's own script. A parent's list that is not a
// substring of the list so far goes in whole: with B(A1, A2), A1(R) and A2(R), B's list is R, A1,
// R, A2, B.
const std::string& CtorDtorCacheClassEnum::CtorList(IClass* cls) {
  auto it = m_Ctors.find(cls);
  if (it != m_Ctors.end()) return it->second;
  std::string list;
  for (s32 i = 0; i < cls->GetParentCount(); ++i)
    if (IClass* parent = cls->GetParent(i)) AppendPart(list, CtorList(parent));
  const std::string own = ScriptPath(cls, "_ctor.vqs");
  if (Exists(own)) AppendPart(list, own);
  return m_Ctors.emplace(cls, std::move(list)).first->second;
}

// Constructors run from the most basic class down to the class itself; destructors from the
// class up its single-parent chain, then breadth-first from the first class with several
// parents, each class's script once however many paths reach it.
void CtorDtorCacheClassEnum::Visit(IClass* cls) {
  cls->SetCtorScripts(CtorList(cls));

  std::vector<std::string> dtors;
  auto addDtor = [&](const IClass* c) {
    std::string path = ScriptPath(c, "_dtor.vqs");
    if (Exists(path)) AppendOnce(dtors, path);
  };
  IClass* current = cls;
  for (;;) {
    if (current->GetParentCount() >= 2) break;
    addDtor(current);
    if (current->GetParentCount() == 0 || !current->GetParent(0)) {
      current = nullptr;
      break;
    }
    current = current->GetParent(0);
  }
  if (current) {
    std::deque<IClass*> queue{current};
    std::vector<const IClass*> seen;
    while (!queue.empty()) {
      IClass* c = queue.front();
      queue.pop_front();
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      addDtor(c);
      for (s32 i = 0; i < c->GetParentCount(); ++i)
        if (IClass* parent = c->GetParent(i)) queue.push_back(parent);
    }
  }
  cls->SetDtorScripts(Join(dtors));
}

s32 GetCommonClassFlags(const ClassList& list) {
  s32 bits = -1;
  for (const IClass* cls : list) bits &= cls->GetStaticInt(EnumFlagsName());
  return bits;
}

void PrepareClasses() {
  FlagsClassEnum flags;
  VisitClasses(flags);
  CtorDtorCacheClassEnum scripts;
  VisitClasses(scripts);
}

}  // namespace TAZ
