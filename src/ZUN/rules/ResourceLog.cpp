/*
 * Records resource changes in two vectors and answers questions about a time range from them. Add
 * puts a change into both: as an entry of its own for the building, and summed into the global
 * entry of the same time and resource. Queries and Trim find their limits by binary search, which
 * needs time order, so Add sorts again after a late entry and loading refuses building entries
 * that run backwards. Sums are made in u32 so that an overflow wraps instead of being undefined.
 */
#include "ZUN/rules/ResourceLog.h"

#include <algorithm>

#include "KOB/crAtom.h"
#include "KOB/crException.h"
#include "TAZ/geConst.h"

namespace ZUN {

namespace {

// The first entry whose time is t or later.
template <class V>
auto FirstFrom(V& v, s32 t) {
  // For times 10, 20, 20, 30 and t 20 this is the second entry, and EndUpTo gives the fourth, so
  // the two enclose both 20s.
  return std::lower_bound(v.begin(), v.end(), t,
                          [](const auto& e, s32 time) { return e.time < time; });
}
// One past the last entry whose time is t or earlier.
template <class V>
auto EndUpTo(V& v, s32 t) {
  return std::upper_bound(v.begin(), v.end(), t,
                          [](s32 time, const auto& e) { return time < e.time; });
}
template <class V>
void SortByTime(V& v) {
  // The sort is not stable, so nothing may rely on the order of entries with equal times.
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
}

}  // namespace

ResourceLog::ResourceLog() : m_Window(0) {
  static const KOB::Atom period("ecDisplayConsumptionPeriod");
  s32 window = 0;
  if (TAZ::LookupConstInt(period, window)) m_Window = window;
}

void ResourceLog::Add(TAZ::Handle building, s32 t, s32 resource, s32 delta) {
  m_Entries.push_back({building, t, resource, delta});
  // The rest was in order before the push, so comparing with the previous entry is enough: 7 after
  // 5, 9 triggers a sort.
  if (m_Entries.size() >= 2 && t < m_Entries[m_Entries.size() - 2].time) SortByTime(m_Entries);
  // A delta of 0 takes the loss side with magnitude 0, and still creates a global entry if there
  // is none.
  const bool loss = delta < 1;
  // Magnitudes kept in 32 bits as the saved record has them; INT_MIN wraps rather than traps.
  const s32 minusPart = loss ? s32(0u - u32(delta)) : 0;
  const s32 plusPart = loss ? 0 : delta;
  bool found = false;
  for (auto it = FirstFrom(m_Global, t); it != m_Global.end() && it->time == t; ++it) {
    if (it->resource != resource) continue;
    found = true;
    if (loss)
      it->minus = s32(u32(it->minus) + u32(minusPart));
    else
      it->plus = s32(u32(it->plus) + u32(plusPart));
  }
  if (!found) m_Global.push_back({t, resource, -1, minusPart, plusPart});
  if (m_Global.size() >= 2 && t < m_Global[m_Global.size() - 2].time) SortByTime(m_Global);
}

// Losses keep their sign here: deltas 5, -3 and -2 give plus 5 and minus -5, where GetGlobal would
// report a minus of 5.
void ResourceLog::Get(TAZ::Handle building, s32 t, s32 resource, s32* plus, s32* minus) {
  s32 p = 0, m = 0;
  for (auto it = FirstFrom(m_Entries, t); it != m_Entries.end(); ++it) {
    if (it->building.value != building.value || it->resource != resource) continue;
    if (it->delta < 1)
      m = s32(u32(m) + u32(it->delta));
    else
      p = s32(u32(p) + u32(it->delta));
  }
  *plus = p;
  *minus = m;
}

void ResourceLog::AddGlobal(s32 t, s32 resource, s32 amount) {
  for (auto it = FirstFrom(m_Global, t); it != m_Global.end() && it->time == t; ++it)
    if (it->resource == resource) {
      // A second call for the same time and resource replaces the amount and leaves the sums made
      // by Add alone.
      it->amount = amount;
      return;
    }
  m_Global.push_back({t, resource, amount, 0, 0});
}

void ResourceLog::GetGlobal(s32 t, s32 resource, s32* amount, s32* plus, s32* minus) {
  s32 a = 0, p = 0, m = 0;
  const s32 from = s32(u32(t) - u32(m_Window));
  const auto end = EndUpTo(m_Global, t);
  // Both ends count: window 100 and t 250 cover 150 to 250. If the subtraction wraps or the window
  // is negative, from lies above t and the range is empty.
  for (auto it = from <= t ? FirstFrom(m_Global, from) : end; it < end; ++it) {
    if (it->resource != resource) continue;
    p = s32(u32(p) + u32(it->plus));
    m = s32(u32(m) + u32(it->minus));
    // Entries come oldest first, so the last amount set wins; -1 marks entries that only carry
    // sums.
    if (it->amount != -1) a = it->amount;
  }
  *amount = a;
  *plus = p;
  *minus = m;
}

void ResourceLog::Trim(s32 t) {
  // Entries at exactly t stay.
  m_Entries.erase(m_Entries.begin(), FirstFrom(m_Entries, t));
  m_Global.erase(m_Global.begin(), FirstFrom(m_Global, t));
}

void ResourceLog::Persist(KOB::IPersistStream* stream) {
  stream->Label("ResourceLog");
  const bool writing = stream->IsWriting();
  s32 count = s32(m_Entries.size());
  stream->PersistS32(&count);
  if (writing) {
    for (ResourceLogEntry& e : m_Entries) {
      e.building.Persist(stream);
      stream->PersistS32(&e.time);
      stream->PersistS32(&e.resource);
      stream->PersistS32(&e.delta);
    }
  } else {
    // The count is checked before reserve uses it; 16 is the size of one entry's four s32 values,
    // as 20 is for the five below.
    KOB::Persist::CheckCount(stream, count, 16);
    m_Entries.clear();
    m_Entries.reserve(u32(count));
    for (s32 i = 0; i < count; ++i) {
      ResourceLogEntry e;
      e.building.Persist(stream);
      stream->PersistS32(&e.time);
      stream->PersistS32(&e.resource);
      stream->PersistS32(&e.delta);
      // Add keeps the entries in time order and the searches rely on it.
      if (!m_Entries.empty() && e.time < m_Entries.back().time) KOB_THROW(KOB::Persist::Exception);
      m_Entries.push_back(e);
    }
  }
  count = s32(m_Global.size());
  stream->PersistS32(&count);
  if (writing) {
    for (ResourceLogGlobalEntry& e : m_Global) {
      stream->PersistS32(&e.time);
      stream->PersistS32(&e.resource);
      stream->PersistS32(&e.amount);
      stream->PersistS32(&e.minus);
      stream->PersistS32(&e.plus);
    }
  } else {
    KOB::Persist::CheckCount(stream, count, 20);
    m_Global.clear();
    m_Global.reserve(u32(count));
    for (s32 i = 0; i < count; ++i) {
      ResourceLogGlobalEntry e;
      stream->PersistS32(&e.time);
      stream->PersistS32(&e.resource);
      stream->PersistS32(&e.amount);
      stream->PersistS32(&e.minus);
      stream->PersistS32(&e.plus);
      m_Global.push_back(e);
    }
  }
  // One call serves both directions, so a load replaces the window given to the constructor.
  stream->PersistS32(&m_Window);
}

void RegisterResourceLogFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      ResourceLog::kClassId, [] { return static_cast<KOB::IPersistent*>(ResourceLog::Create()); });
}

namespace {
// Initialising this constant runs the registration at start-up; the comma expression only supplies
// a value to store.
const bool g_Registered = (RegisterResourceLogFactory(), true);
}  // namespace

}  // namespace ZUN
