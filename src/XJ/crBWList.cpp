/*
 * Hands out ranges from a linked list of spans that lie end to end. A span does not store its
 * start; Allocate and Release find it by adding up the sizes before it, so both take time linear
 * in the number of spans. Release and AddSpan merge adjoining free spans, which keeps large
 * requests possible. m_Free and m_UsedCount are updated along with the list.
 */
#include "XJ/crBWList.h"

#include "KOB/crDebug.h"

namespace XJ {

namespace {
KOB::Debug::Category g_CatCore("Core", true, 0);
}

BWList::BWList(std::uint32_t total) : m_Total(total), m_Free(total) {
  if (total) m_Spans = new Span{total, nullptr, false};
}

BWList::~BWList() {
  int used = 0, free = 0;
  for (Span* s = m_Spans; s;) {
    (s->used ? used : free)++;
    Span* next = s->next;
    delete s;
    s = next;
  }
  if (used || m_Free < m_Total) {
    // Widened to 64 bits because m_Free * 100 can exceed 32 bits.
    const int percent = m_Total ? int(100 - std::uint64_t(m_Free) * 100 / m_Total) : 0;
    KOB_ERROR(g_CatCore,
              "BWList: there are items leaked in the Black-White list - (%d used, %d free, %d "
              "total, %d%% used space)!\r\n",
              used, free, used + free, percent);
  }
}

bool BWList::Allocate(std::uint32_t n, std::uint32_t& start) {
  // Enough free units in total does not ensure success: they may be split over several smaller
  // spans.
  if (m_Free < n) return false;
  std::uint32_t offset = 0;
  for (Span* s = m_Spans; s; s = s->next) {
    if (!s->used && s->size >= n) {
      // Taking 30 from a free span of 100 leaves a used 30 followed by a free 70.
      if (s->size > n) {
        s->next = new Span{s->size - n, s->next, false};
        s->size = n;
      }
      s->used = true;
      m_Free -= n;
      ++m_UsedCount;
      start = offset;
      return true;
    }
    offset += s->size;
  }
  return false;
}

void BWList::Release(std::uint32_t start) {
  std::uint32_t offset = 0;
  Span* prev = nullptr;
  for (Span* s = m_Spans; s; prev = s, s = s->next) {
    if (offset == start) {
      if (!s->used) {
        KOB_ERROR(g_CatCore, "BWList: trying to release item that is not allocated (start=%u)!",
                  start);
        return;
      }
      s->used = false;
      m_Free += s->size;
      --m_UsedCount;
      // Merges backwards first, then lets s stand for the joined span so the next step can extend
      // it: free 10, used 20, free 30 becomes one span of 60.
      if (prev && !prev->used) {
        prev->size += s->size;
        prev->next = s->next;
        delete s;
        s = prev;
      }
      if (Span* next = s->next; next && !next->used) {
        s->size += next->size;
        s->next = next->next;
        delete next;
      }
      return;
    }
    offset += s->size;
    if (offset > start) break;
  }
  KOB_ERROR(g_CatCore, "BWList: can not find the item with start=%u to release!", start);
}

void BWList::AddSpan(std::uint32_t n, bool used) {
  m_Total += n;
  if (!used) m_Free += n;
  Span* last = m_Spans;
  while (last && last->next) last = last->next;
  if (!used && last && !last->used) {
    last->size += n;
    return;
  }
  Span* s = new Span{n, nullptr, used};
  if (used) ++m_UsedCount;
  (last ? last->next : m_Spans) = s;
}

int BWList::GetSpanCount() const {
  int n = 0;
  for (Span* s = m_Spans; s; s = s->next) ++n;
  return n;
}

}  // namespace XJ
