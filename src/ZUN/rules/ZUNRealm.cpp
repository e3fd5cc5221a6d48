/*
 * Ties the diplomacy and the resource log to the realm's lifetime: the folder constructor makes
 * them, Persist writes them or replaces them with what it reads, and the destructor deletes them.
 */
#include "ZUN/rules/ZUNRealm.h"

#include "ZUN/rules/Diplomacy.h"
#include "ZUN/rules/ResourceLog.h"

namespace ZUN {

ZUNRealm::ZUNRealm(const char* folder) : TAZ::Realm(folder), m_ResourceLog(new ResourceLog) {
  SetDiplomacy(new Diplomacy);
}

ZUNRealm::~ZUNRealm() {
  // The objects the base destructor deletes ask for player bits: they find no diplomacy.
  TAZ::IDiplomacy* diplomacy = GetDiplomacy();
  SetDiplomacy(nullptr);
  delete diplomacy;
  delete m_ResourceLog;
  m_ResourceLog = nullptr;
}

namespace {
// A reference read back, kept only when it is of the expected kind.
template <class T>
T* TakeRef(KOB::IPersistStream* stream, KOB::IPersistent* read) {
  T* typed = read ? dynamic_cast<T*>(read) : nullptr;
  // An object of the wrong kind is discarded here because the caller gets null and could no longer
  // release it.
  if (read && !typed) stream->Discard(read);
  return typed;
}
}  // namespace

void ZUNRealm::Persist(KOB::IPersistStream* stream) {
  TAZ::Realm::Persist(stream);
  m_Notifications.Persist(stream);
  // The log comes before the diplomacy in both directions; the two reads below rely on that order.
  if (stream->IsWriting()) {
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_ResourceLog));
    stream->PersistPtr(static_cast<KOB::IPersistent*>(GetDiplomacy()));
    return;
  }
  IResourceLog* log =
      TakeRef<IResourceLog>(stream, stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
  // In a realm from Create() the old pointer is null and the delete does nothing.
  delete m_ResourceLog;
  m_ResourceLog = log;
  TAZ::IDiplomacy* diplomacy =
      TakeRef<TAZ::IDiplomacy>(stream, stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
  delete GetDiplomacy();
  SetDiplomacy(diplomacy);
}

void RegisterRealmFactory() {
  RegisterDiplomacyFactory();
  RegisterResourceLogFactory();
  KOB::CPersistFactory::Instance()->RegisterPlain(
      ZUNRealm::kClassId, [] { return static_cast<KOB::IPersistent*>(ZUNRealm::Create()); });
}

namespace {
// Registers during static initialisation, ahead of any session.
const bool g_Registered = (RegisterRealmFactory(), true);
}  // namespace

}  // namespace ZUN
