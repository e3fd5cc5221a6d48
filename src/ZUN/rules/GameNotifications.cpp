/*
 * Keeps notification objects by handle and takes each through creation, display and a delayed
 * deletion. Add creates and initialises the object before listing it, and Delete only moves the
 * handle from the list to a queue, which DeleteQueuedObjects later empties by destroying what is
 * still live. Delete, MarkSeen, GetInfo and CallHook first pass through Contains, so a stale,
 * unlisted or already deleted handle has no effect there. Changes to the list refresh the in-game
 * interface.
 */
#include "ZUN/rules/GameNotifications.h"

#include <algorithm>

#include "KOB/sndSystem.h"
#include "TAZ/geClass.h"
#include "TAZ/geCommand.h"
#include "TAZ/geObject.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {

// One routine serves both directions: when reading, the list is first resized to the stored count,
// so the same loop then fills its entries in place.
void PersistHandles(KOB::IPersistStream* stream, std::deque<TAZ::Handle>& list) {
  KOB::s32 count = KOB::s32(list.size());
  stream->PersistS32(&count);
  if (!stream->IsWriting()) {
    // Must come before the count sizes the list, since a negative one would turn into a huge size;
    // 4 is the bytes one handle takes in the stream.
    KOB::Persist::CheckCount(stream, count, 4);
    list.assign(std::size_t(count), TAZ::Handle{});
  }
  for (TAZ::Handle& h : list) h.Persist(stream);
}

bool IsLive(KOB::s32 handle) {
  return TAZ::g_HandleManager && TAZ::g_HandleManager->IsLive(handle);
}

void PlayNotificationSound(TAZ::GameObject* object, const char* className) {
  if (!InGameUI::IsVisible() || !InGameUI::AreNotificationsShown()) return;
  const KOB::Atom own((std::string("UI_Notification_") + className).c_str());
  // The most specific sound wins: for a class "Foo" it is "UI_Notification_Foo" if that exists,
  // then the advisor sound for kinds of AdvisorNotification, then the general one.
  if (KOB::Sound::HasSound(own))
    KOB::Sound::Play(own);
  else if (object->GetClass()->IsKindOfName(KOB::Atom("AdvisorNotification")))
    KOB::Sound::Play(KOB::Atom("UI_Advisor"));
  else
    KOB::Sound::Play(KOB::Atom("UI_NewNotification"));
}

}  // namespace

KOB::s32 GameNotifications::Add(TAZ::Realm* realm, const char* className) {
  const KOB::s32 handle = realm ? TAZ::CreateObject(realm, className) : 0;
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(handle);
  if (!object) return 0;
  object->Init();
  // Its constructor scripts may have destroyed it.
  object = TAZ::GameObject::FromHandle(handle);
  if (!object) return 0;
  // Listed only after Init, so while Init runs Contains is still false for this handle and a
  // Delete or MarkSeen on it does nothing.
  m_List.push_back(TAZ::Handle{handle});
  InGameUI::Refresh();
  PlayNotificationSound(object, className);
  return handle;
}

bool GameNotifications::Contains(KOB::s32 handle) const {
  // Liveness is asked first because the list may still hold handles whose objects have died.
  return IsLive(handle) && std::any_of(m_List.begin(), m_List.end(),
                                       [&](const TAZ::Handle& h) { return h.value == handle; });
}

void GameNotifications::Delete(KOB::s32 handle) {
  if (!Contains(handle)) return;
  m_List.erase(std::find_if(m_List.begin(), m_List.end(),
                            [&](const TAZ::Handle& h) { return h.value == handle; }));
  if (!IsLive(handle)) return;
  // The object stays live until the queue is processed, but it has left the list, so a second
  // Delete stops at Contains and does not queue it twice.
  m_DeleteQueue.push_back(TAZ::Handle{handle});
  InGameUI::Refresh();
}

KOB::s32 GameNotifications::FindFirstOfClass(const char* className) const {
  const TAZ::IClass* cls = TAZ::FindClass(KOB::Atom(className));
  if (!cls) return 0;
  for (const TAZ::Handle& h : m_List)
    if (TAZ::GameObject* object = TAZ::GameObject::FromHandle(h.value))
      if (object->GetClass() && object->GetClass()->IsKindOf(cls)) return h.value;
  return 0;
}

void GameNotifications::MarkSeen(KOB::s32 handle) {
  if (!Contains(handle)) return;
  if (TAZ::GameObject* object = TAZ::GameObject::FromHandle(handle))
    object->GetClassInstance().SetMemberInt(KOB::Atom("seen"), 1);
}

bool GameNotifications::GetInfo(KOB::s32 handle, NotificationInfo& info) const {
  if (!Contains(handle)) return false;
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(handle);
  if (!object) return false;
  TAZ::ClassInstance& instance = object->GetClassInstance();
  info.title = instance.GetStaticString(KOB::Atom("title"));
  info.icon = instance.GetStaticString(KOB::Atom("icon"));
  info.help = instance.GetStaticString(KOB::Atom("help"));
  info.image = instance.GetStaticString(KOB::Atom("image"));
  info.voiceover = KOB::Atom(instance.GetStaticString(KOB::Atom("voiceover")).c_str());
  const char* text = instance.GetMemberString(KOB::Atom("text"));
  info.text = text ? text : "";
  info.lifetime = instance.GetStaticInt(KOB::Atom("lifetime"));
  info.disappearOnRead = instance.GetStaticInt(KOB::Atom("disappear_on_read")) != 0;
  info.showEye = instance.GetStaticInt(KOB::Atom("show_eye")) != 0;
  // Only exactly 1, the value MarkSeen writes, counts as seen.
  info.seen = instance.GetMemberInt(KOB::Atom("seen")) == 1;
  return true;
}

void GameNotifications::CallHook(KOB::s32 handle, const char* command) {
  if (!Contains(handle)) return;
  if (TAZ::GameObject* object = TAZ::GameObject::FromHandle(handle))
    TAZ::Command(command).Start(object, 0, 0);
}

void GameNotifications::DeleteQueuedObjects() {
  for (const TAZ::Handle& queued : m_DeleteQueue) {
    // The object may have gone between being queued and now.
    if (!IsLive(queued.value)) continue;
    // An object that engine code still holds goes (and releases its handle) when it lets go: its
    // slot is not freed under it, which would hand the slot to another object while this one
    // still names it.
    if (TAZ::GameObject* object = TAZ::GameObject::FromHandle(queued.value)) {
      TAZ::DestroyObject(object);
    } else {
      // The sign of the slot picks the pool: positive slots are freed as sync, zero and negative
      // ones as async.
      const KOB::s32 slot = TAZ::Handle{queued.value}.Slot();
      if (slot > 0)
        TAZ::g_HandleManager->FreeSyncSlot(slot);
      else
        TAZ::g_HandleManager->FreeAsyncSlot(slot);
    }
  }
  m_DeleteQueue.clear();
}

void GameNotifications::Persist(KOB::IPersistStream* stream) {
  stream->Label("GameNotifications");
  PersistHandles(stream, m_List);
  PersistHandles(stream, m_DeleteQueue);
  // Refreshed once both lists are read, so the interface does not see a half-loaded state.
  if (!stream->IsWriting()) InGameUI::Refresh();
}

}  // namespace ZUN
