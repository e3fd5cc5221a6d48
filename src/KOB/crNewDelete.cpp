// Global new and delete: every heap block of the program comes from the current allocator. The
// first allocation installs the default allocator; a failed allocation throws std::bad_alloc.
#include <new>

#include "KOB/crAllocator.h"

// The link of every program that uses this library asks for this symbol (src/KOB/CMakeLists.txt),
// so these operators are linked even when another library (a sanitizer runtime) already offers
// its own and nothing else would pull this file from the archive.
extern "C" const int KOB_NewDeleteLinked = 1;

namespace {

KOB::IAllocator& Current() {
  KOB::IAllocator* a = KOB::GetCurrentAllocator();
  if (!a) {
    KOB::InitAllocator();
    a = KOB::GetCurrentAllocator();
  }
  return *a;
}

void Release(void* p) noexcept {
  if (p) Current().Free(p);
}

}  // namespace

void* operator new(std::size_t size) { return KOB::NewFrom(Current(), size); }
void* operator new[](std::size_t size) { return KOB::NewFrom(Current(), size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return KOB::NewFrom(Current(), size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return KOB::NewFrom(Current(), size);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
