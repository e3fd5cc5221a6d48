// The one lock type of the system: recursive, with the owner's entry depth.
#pragma once
#include <mutex>

#include "KOB/crTypes.h"

namespace KOB {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    m_Mutex.lock();
    ++m_Depth;
  }
  bool TryEnter() {
    if (!m_Mutex.try_lock()) return false;
    ++m_Depth;
    return true;
  }
  void Leave() {
    --m_Depth;
    m_Mutex.unlock();
  }
  // Meaningful only to the thread that holds the section.
  s32 GetDepth() const { return m_Depth; }

 private:
  std::recursive_mutex m_Mutex;
  s32 m_Depth = 0;  // changed only by the holder
};

// Holds a critical section for a scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : m_Cs(cs) { m_Cs.Enter(); }
  ~CriticalSectionLock() { m_Cs.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& m_Cs;
};

}  // namespace KOB
