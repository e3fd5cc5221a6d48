// The realm's list of in-game notifications: game objects of notification classes, oldest first,
// and the queue of those removed and waiting for the main loop to delete them. Saved with the
// realm.
#pragma once
#include <deque>

#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"

namespace ZUN {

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

  const std::deque<TAZ::Handle>& GetList() const { return m_List; }
  const std::deque<TAZ::Handle>& GetDeleteQueue() const { return m_DeleteQueue; }

 private:
  std::deque<TAZ::Handle> m_List;
  std::deque<TAZ::Handle> m_DeleteQueue;
};

}  // namespace ZUN
