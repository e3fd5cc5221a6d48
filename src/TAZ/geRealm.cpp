#include "TAZ/geRealm.h"

#include "KOB/crException.h"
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

void RegisterRealmFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Realm::kClassId, [] { return static_cast<KOB::IPersistent*>(Realm::CreateForLoad()); });
}

}  // namespace TAZ
