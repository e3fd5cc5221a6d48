#include "TAZ/geRealm.h"

#include <algorithm>

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"

namespace TAZ {

Realm::Realm(const char* folder) : m_Folder(folder ? folder : "") {
  if (m_Folder.empty() || m_Folder.back() != '/') m_Folder += '/';
}

Realm::~Realm() {
  m_Closing = true;
  // Newest first; each destructor takes its object out of the lists.
  for (;;) {
    GameObject* last = nullptr;
    for (auto& [cls, list] : m_ClassLists)
      if (!list.empty()) {
        last = list.back();
        break;
      }
    if (!last) break;
    delete last;
  }
  // Objects the map still holds unlink themselves from the lists while it deletes them.
  m_Map.reset();
  m_ClassLists.clear();
}

bool Realm::RunAutorun() {
  const std::string path = m_Folder + "autorun.vqs";
  if (!KOB::FS::Exists(path.c_str())) return false;
  return TAZSC::RunScriptFile(path.c_str(), TAZSC::ArgPacker().Object(GetHandle()));
}

void Realm::Persist(KOB::IPersistStream* stream) {
  stream->Label("Realm");
  PersistHandle(stream);
  GetScriptable()->Persist(stream, this);
  KOB::PersistString(stream, m_Folder);
}

u32 Realm::GetPlayerFlags(s32 player) const {
  auto it = m_PlayerFlags.find(player);
  return it == m_PlayerFlags.end() ? 0 : it->second;
}

void Realm::AddToClassLists(GameObject* object) {
  std::vector<GameObject*>& list = m_ClassLists[object->GetClass()];
  if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

void Realm::RemoveFromClassLists(GameObject* object) {
  auto it = m_ClassLists.find(object->GetClass());
  if (it == m_ClassLists.end()) return;
  std::vector<GameObject*>& list = it->second;
  // Searched from the back: recent objects are the likelier ones to go.
  auto at = std::find(list.rbegin(), list.rend(), object);
  if (at != list.rend()) list.erase(std::next(at).base());
}

const std::vector<GameObject*>& Realm::GetClassList(const IClass* cls) const {
  static const std::vector<GameObject*> none;
  auto it = m_ClassLists.find(cls);
  return it == m_ClassLists.end() ? none : it->second;
}

std::size_t Realm::GetObjectCount() const {
  std::size_t n = 0;
  for (const auto& entry : m_ClassLists) n += entry.second.size();
  return n;
}

void RegisterRealmFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Realm::kClassId, [] { return static_cast<KOB::IPersistent*>(Realm::CreateForLoad()); });
}

}  // namespace TAZ
