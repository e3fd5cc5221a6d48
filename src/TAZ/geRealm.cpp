#include "TAZ/geRealm.h"

#include <deque>

#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfStraightLine.h"

namespace TAZ {

Realm::Realm(const char* folder) : m_Folder(folder ? folder : "") {
  if (m_Folder.empty() || m_Folder.back() != '/') m_Folder += '/';
}

bool Realm::RunAutorun() {
  const std::string path = m_Folder + "autorun.vqs";
  if (!KOB::FS::Exists(path.c_str())) return false;
  return TAZSC::RunScriptFile(path.c_str(), TAZSC::ArgPacker().Object(GetHandle()));
}

void Realm::CreatePathfinders(const char* costFile) {
  m_Pathfinder.reset(new DestlockPF(new AStarPathfinder(this, costFile)));
  m_StraightLine.reset(new StraightLinePF(this));
}

void Realm::Persist(KOB::IPersistStream* stream) {
  stream->Label("Realm");
  PersistHandle(stream);
  GetScriptable()->Persist(stream, this);
  KOB::PersistString(stream, m_Folder);
}

bool KeepsGlobalList(const IClass* cls) {
  static const KOB::Atom keep("keep_global_list");
  return cls && cls->GetStaticInt(keep) > 0;
}

namespace {
// Calls f with the class of the object and every ancestor, breadth first through the direct
// parents (a class reached twice is visited twice).
template <class F>
void ForClassAndAncestors(IClass* cls, F f) {
  std::deque<IClass*> queue;
  if (cls) queue.push_back(cls);
  // A parent graph that loops would never empty the queue: stop at a generous bound.
  for (int guard = 0; !queue.empty() && guard < 4096; ++guard) {
    IClass* c = queue.front();
    queue.pop_front();
    f(c);
    for (s32 i = 0; i < c->GetParentCount(); ++i)
      if (IClass* p = c->GetParent(i)) queue.push_back(p);
  }
}
}  // namespace

void Realm::AddToClassLists(GameObject* object) {
  const s32 h = object->GetHandle();
  ForClassAndAncestors(object->GetClass(), [&](IClass* c) {
    if (KeepsGlobalList(c)) m_ClassLists[c->GetName()].insert(h);
  });
}

void Realm::RemoveFromClassLists(GameObject* object) {
  const s32 h = object->GetHandle();
  ForClassAndAncestors(object->GetClass(), [&](IClass* c) {
    if (!KeepsGlobalList(c)) return;
    auto it = m_ClassLists.find(c->GetName());
    if (it != m_ClassLists.end()) it->second.erase(h);
  });
}

bool Realm::HasClassList(const KOB::Atom& name) const {
  return m_ClassLists.count(name.GetText()) != 0;
}

const std::set<s32>& Realm::GetClassList(const KOB::Atom& name) const {
  static const std::set<s32> none;
  auto it = m_ClassLists.find(name.GetText());
  return it == m_ClassLists.end() ? none : it->second;
}

void RegisterRealmFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Realm::kClassId, [] { return static_cast<KOB::IPersistent*>(Realm::CreateForLoad()); });
}

}  // namespace TAZ
