/*
 * Senders join a process-wide list as they are constructed and leave it as they are destroyed;
 * FrameAll counts frames for them, and ReportAll chains their text through one buffer and starts a
 * new period.
 */
#include "KOB/crStatsSender.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace KOB {

namespace {

struct SenderList {
  std::vector<std::pair<int, StatsSender*>> senders;
  int frames = 0;
};

// Never destroyed: senders that are static objects may unlink after every other static is gone.
SenderList& List() {
  alignas(SenderList) static unsigned char storage[sizeof(SenderList)];
  static SenderList* list = new (storage) SenderList;
  return *list;
}

}  // namespace

StatsSender::StatsSender(int priority) {
  auto& senders = List().senders;
  // Stops at the first strictly greater priority, so with 1, 2, 2, 5 in the list a new 2 goes in
  // before the 5.
  auto at = std::find_if(senders.begin(), senders.end(),
                         [priority](const auto& e) { return e.first > priority; });
  senders.insert(at, {priority, this});
}

StatsSender::~StatsSender() {
  auto& senders = List().senders;
  senders.erase(std::remove_if(senders.begin(), senders.end(),
                               [this](const auto& e) { return e.second == this; }),
                senders.end());
}

void StatsSender::FrameAll() {
  for (auto& [priority, sender] : List().senders) sender->OnFrame();
  ++List().frames;
}

int StatsSender::ReportAll(char* out, std::size_t size, float seconds) {
  if (!out || !size) return 0;
  char* end = out + size;
  char* p = out;
  *p = 0;
  for (auto& [priority, sender] : List().senders) {
    // One character and the terminator need two bytes; with less room left the remaining senders
    // are skipped.
    if (end - p < 2) break;
    p = sender->Report(p, end, seconds, List().frames);
  }
  List().frames = 0;
  return int(p - out);
}

}  // namespace KOB
