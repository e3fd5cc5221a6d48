#include "TAZ/geRealm.h"

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"

namespace TAZ {

Realm::Realm(const char* folder) : m_Folder(folder ? folder : "") {
  if (m_Folder.empty() || m_Folder.back() != '/') m_Folder += '/';
  if (g_HandleManager) {
    s32 slot = g_HandleManager->AllocSyncSlot(this);
    m_Handle.value = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
  }
}

Realm::~Realm() {
  if (m_Handle.GetObject() == this) m_Handle.Release();
}

bool Realm::RunAutorun() {
  const std::string path = m_Folder + "autorun.vqs";
  if (!KOB::FS::Exists(path.c_str())) return false;
  return TAZSC::RunScriptFile(path.c_str(), TAZSC::ArgPacker().Object(m_Handle.value));
}

void Realm::Persist(KOB::IPersistStream* stream) {
  stream->Label("Realm");
  if (stream->IsWriting()) {
    m_Handle.Persist(stream);
  } else {
    // A realm holds the slot of its handle: a saved handle must name a slot in use.
    if (!g_HandleManager) KOB_THROW(KOB::Persist::Exception);
    g_HandleManager->Persist(m_Handle.value, stream);
    if (!m_Handle.IsValid()) KOB_THROW(KOB::Persist::Exception);
    m_Handle.SetObject(this);
  }
  GetScriptable()->Persist(stream, this);
  KOB::PersistString(stream, m_Folder);
}

void RegisterRealmFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Realm::kClassId, [] { return static_cast<KOB::IPersistent*>(Realm::CreateForLoad()); });
}

}  // namespace TAZ
