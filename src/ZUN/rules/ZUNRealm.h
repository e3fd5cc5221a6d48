// The game's realm: the engine's realm with the notifications list, the diplomacy between the
// players and the resource log, all saved with it.
#pragma once
#include "TAZ/geRealm.h"
#include "ZUN/rules/GameNotifications.h"

namespace ZUN {

class Diplomacy;
class IResourceLog;

class ZUNRealm final : public TAZ::Realm {
 public:
  static constexpr KOB::u32 kClassId = 0x7A756E72;  // "zunr"

  // The engine's realm of the folder with an empty notifications list, a diplomacy in its
  // initial state and an empty resource log.
  explicit ZUNRealm(const char* folder);
  // The persistence creator: no diplomacy and no resource log until Persist reads them.
  static ZUNRealm* Create() { return new ZUNRealm; }
  // Deletes the diplomacy and the resource log, then the engine's realm goes.
  ~ZUNRealm() override;

  // The engine's realm, the notifications, the resource log and the diplomacy (plain object
  // references). A reference read that is not of the expected kind leaves the field null.
  void Persist(KOB::IPersistStream* stream) override;
  KOB::u32 GetClassId() override { return kClassId; }

  GameNotifications& GetNotifications() { return m_Notifications; }
  // Null only in a realm made for loading whose Persist has not read them (or read none).
  IResourceLog* GetResourceLog() const { return m_ResourceLog; }

 private:
  ZUNRealm() = default;
  GameNotifications m_Notifications;
  IResourceLog* m_ResourceLog = nullptr;
};

// Enters the realm's creator into the persistence factory under "zunr"; repeating it is harmless.
void RegisterRealmFactory();

}  // namespace ZUN
