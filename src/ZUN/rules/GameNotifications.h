// The realm's list of in-game notifications: game objects of notification classes, oldest first,
// and the queue of those removed and waiting for the main loop to delete them. Saved with the
// realm.
#pragma once
#include <deque>
#include <string>

#include "KOB/psPersistStream.h"
#include "KOB/crAtom.h"
#include "TAZ/geHandle.h"

namespace TAZ {
class Realm;
}

namespace ZUN {

// What the interface shows of a notification: its class's statics and its members "text" and
// "seen".
struct NotificationInfo {
  std::string title, icon, help, image;
  KOB::Atom voiceover;
  std::string text;
  KOB::s32 lifetime = 0;
  bool disappearOnRead = false;
  bool showEye = false;
  bool seen = false;
};

class GameNotifications final : public KOB::IPersistent {
 public:
  static constexpr KOB::u32 kClassId = 0x6E6F7465;  // "note"

  GameNotifications() = default;
  ~GameNotifications() override = default;
  GameNotifications(const GameNotifications&) = delete;
  GameNotifications& operator=(const GameNotifications&) = delete;

  // Both lists, the notifications first: each an s32 count, then each handle as 32 bits (a stale
  // one written as 0). Reading empties each list first.
  void Persist(KOB::IPersistStream* stream) override;
  KOB::u32 GetClassId() override { return kClassId; }

  // A new object of the class on the realm, initialised and appended; the in-game interface is
  // refreshed and, when its notifications panel is shown, a sound plays. Its handle; 0 when the
  // class is unknown or the object is gone.
  KOB::s32 Add(TAZ::Realm* realm, const char* className);
  // A live handle in the list.
  bool Contains(KOB::s32 handle) const;
  // Takes a contained notification off the list and queues it for deletion by the main loop.
  void Delete(KOB::s32 handle);
  // The first live notification whose class derives from the named one; 0 when none or when the
  // class is unknown.
  KOB::s32 FindFirstOfClass(const char* className) const;
  // Sets the member "seen" of a contained notification to 1.
  void MarkSeen(KOB::s32 handle);
  // False for a handle that is stale or not in the list.
  bool GetInfo(KOB::s32 handle, NotificationInfo& info) const;
  // Runs the notification's script command of that name (its OnSee, OnOpen or OnClose hooks).
  void CallHook(KOB::s32 handle, const char* command);
  // Deletes the queued objects that are still live and empties the queue. A live handle that
  // names no game object has its slot freed.
  void DeleteQueuedObjects();

  const std::deque<TAZ::Handle>& GetList() const { return m_List; }
  const std::deque<TAZ::Handle>& GetDeleteQueue() const { return m_DeleteQueue; }

 private:
  std::deque<TAZ::Handle> m_List;
  std::deque<TAZ::Handle> m_DeleteQueue;
};

}  // namespace ZUN
