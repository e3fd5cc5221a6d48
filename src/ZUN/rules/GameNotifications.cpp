#include "ZUN/rules/GameNotifications.h"

namespace ZUN {

namespace {

void PersistHandles(KOB::IPersistStream* stream, std::deque<TAZ::Handle>& list) {
  KOB::s32 count = KOB::s32(list.size());
  stream->PersistS32(&count);
  if (!stream->IsWriting()) {
    KOB::Persist::CheckCount(stream, count, 4);
    list.assign(std::size_t(count), TAZ::Handle{});
  }
  for (TAZ::Handle& h : list) h.Persist(stream);
}

}  // namespace

void GameNotifications::Persist(KOB::IPersistStream* stream) {
  stream->Label("GameNotifications");
  PersistHandles(stream, m_List);
  PersistHandles(stream, m_DeleteQueue);
}

}  // namespace ZUN
