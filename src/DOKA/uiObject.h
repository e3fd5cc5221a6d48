// The root of every interface object: deletion through the root and a run-time class query that
// works as a type-tested down-cast. Operations that can fail return a result text: null on
// success, else one of the shared constant texts below.
#pragma once
#include <cstddef>
#include <new>
#include <typeinfo>

namespace DOKA {

// A class is identified by its run-time type record.
using ClassRecord = std::type_info;

// Null is success; callers test only for null.
using Result = const char*;

// The fixed result texts. The first two keep their double-quote characters.
extern const char UNKNOWNERROR[];
extern const char NOTIMPLEMENTED[];
extern const char ALLOCFAIL[];
extern const char LOCKFAIL[];
extern const char INDEXOUTOFRANGE[];
extern const char BUFFERTOOSMALL[];
extern const char BADPARAMS[];
extern const char OUTOFRANGE[];
extern const char NOTFOUND[];
extern const char INVALIDFORMAT[];
extern const char NOTENOUGHMEM[];
extern const char NOBMPFILE[];
extern const char BMP_BADFILEFORMAT[];

class CObject {
 public:
  virtual ~CObject() = default;
  // The record of the most derived class.
  virtual const ClassRecord& GetClass() const;
  // This object as an instance of the class record names (a pointer to that class, as void*), or
  // null when it is none. Use the typed form QueryClass<T> below.
  virtual void* QueryClass(const ClassRecord& record);

  static const ClassRecord& Class() { return typeid(CObject); }

  // Interface objects come from the system allocator; a failed allocation gives null, which the
  // factories report as NOTENOUGHMEM.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

// The type-tested down-cast: object as a T, or null (also for a null object).
template <class T>
T* QueryClass(CObject* object) {
  return object ? static_cast<T*>(object->QueryClass(T::Class())) : nullptr;
}
template <class T>
const T* QueryClass(const CObject* object) {
  return QueryClass<T>(const_cast<CObject*>(object));
}

}  // namespace DOKA

// In the body of each class of the framework: its class record and both overrides. A class with
// several bases names the one it asks first; DOKA_CLASS2 asks two in order.
#define DOKA_CLASS(Self, Base)                                                          \
 public:                                                                                \
  static const ::DOKA::ClassRecord& Class() { return typeid(Self); }                    \
  const ::DOKA::ClassRecord& GetClass() const override { return typeid(Self); }         \
  void* QueryClass(const ::DOKA::ClassRecord& record) override {                        \
    if (record == typeid(Self)) return static_cast<Self*>(this);                        \
    return Base::QueryClass(record);                                                    \
  }

#define DOKA_CLASS2(Self, Base1, Base2)                                                 \
 public:                                                                                \
  static const ::DOKA::ClassRecord& Class() { return typeid(Self); }                    \
  const ::DOKA::ClassRecord& GetClass() const override { return typeid(Self); }         \
  void* QueryClass(const ::DOKA::ClassRecord& record) override {                        \
    if (record == typeid(Self)) return static_cast<Self*>(this);                        \
    if (void* p = Base1::QueryClass(record)) return p;                                  \
    return Base2::QueryClass(record);                                                   \
  }
