// Intrusive reference counting: the counted interface, its standard base and the owning pointer.
#pragma once
#include <type_traits>
#include <utility>

#include "KOB/crTypes.h"

namespace KOB {

// Every counted interface derives virtually from this, so an object has one counter however many
// counted interfaces it implements.
class IRefCounted {
 public:
  virtual s32 AddRef() = 0;
  virtual s32 Release() = 0;
  virtual s32 GetRefCount() = 0;
  virtual ~IRefCounted() = default;
};

// The counter is a plain integer: counted objects are not shared between threads unless their
// owner guards them. A new object starts at 0; the first RCPtr raises it to 1.
class CRefCounted : public virtual IRefCounted {
 public:
  s32 AddRef() override { return ++m_Count; }
  s32 Release() override {
    if (--m_Count == 0) {
      delete this;
      return 0;
    }
    return m_Count;
  }
  s32 GetRefCount() override { return m_Count; }

 protected:
  CRefCounted() = default;
  CRefCounted(const CRefCounted&) : m_Count(0) {}
  CRefCounted& operator=(const CRefCounted&) { return *this; }

 private:
  s32 m_Count = 0;
};

// Holds exactly one reference while not null.
template <class T>
class RCPtr {
 public:
  RCPtr() = default;
  RCPtr(std::nullptr_t) {}
  RCPtr(T* p) : m_Ptr(p) {
    if (m_Ptr) m_Ptr->AddRef();
  }
  RCPtr(const RCPtr& o) : RCPtr(o.m_Ptr) {}
  RCPtr(RCPtr&& o) noexcept : m_Ptr(std::exchange(o.m_Ptr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RCPtr(const RCPtr<U>& o) : RCPtr(static_cast<T*>(o.Get())) {}
  ~RCPtr() { Reset(); }

  // The new target gains its reference before the old one loses its own, so assigning an
  // object to a pointer that already holds it never deletes it.
  RCPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* old = m_Ptr;
    m_Ptr = p;
    if (old) old->Release();
    return *this;
  }
  RCPtr& operator=(const RCPtr& o) { return *this = o.m_Ptr; }
  RCPtr& operator=(RCPtr&& o) noexcept {
    if (this != &o) {
      T* old = m_Ptr;
      m_Ptr = std::exchange(o.m_Ptr, nullptr);
      if (old) old->Release();
    }
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RCPtr& operator=(const RCPtr<U>& o) {
    return *this = static_cast<T*>(o.Get());
  }

  void Reset() {
    if (T* old = std::exchange(m_Ptr, nullptr)) old->Release();
  }
  T* Get() const { return m_Ptr; }
  T* operator->() const { return m_Ptr; }
  T& operator*() const { return *m_Ptr; }
  explicit operator bool() const { return m_Ptr != nullptr; }
  bool operator==(const RCPtr& o) const { return m_Ptr == o.m_Ptr; }
  bool operator==(std::nullptr_t) const { return m_Ptr == nullptr; }

 private:
  T* m_Ptr = nullptr;
};

// Views a counted object through another of its interfaces; null when it has none.
template <class T, class U>
RCPtr<T> RCCast(const RCPtr<U>& p) {
  return RCPtr<T>(dynamic_cast<T*>(p.Get()));
}

}  // namespace KOB
