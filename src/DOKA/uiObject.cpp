/*
 * Defines the shared result texts, ends the class query at the root and routes object memory
 * through the current allocator.
 */
#include "DOKA/uiObject.h"

#include "KOB/crAllocator.h"

namespace DOKA {

const char UNKNOWNERROR[] = "\"Unknown error\"";
const char NOTIMPLEMENTED[] = "\"Not implemented yet\"";
const char ALLOCFAIL[] = "ALLOCFAIL";
const char LOCKFAIL[] = "LOCKFAIL";
const char INDEXOUTOFRANGE[] = "INDEXOUTOFRANGE";
const char BUFFERTOOSMALL[] = "BUFFERTOOSMALL";
const char BADPARAMS[] = "BADPARAMS";
const char OUTOFRANGE[] = "OUTOFRANGE";
const char NOTFOUND[] = "NOTFOUND";
const char INVALIDFORMAT[] = "INVALIDFORMAT";
const char NOTENOUGHMEM[] = "NOTENOUGHMEM";
const char NOBMPFILE[] = "NOBMPFILE";
const char BMP_BADFILEFORMAT[] = "BMP_BADFILEFORMAT";

const ClassRecord& CObject::GetClass() const { return typeid(CObject); }

// The class macros pass an unmatched record on to the base, so null here ends the search.
void* CObject::QueryClass(const ClassRecord& record) {
  return record == typeid(CObject) ? this : nullptr;
}

// Because this is noexcept, a null return makes the new expression skip the constructor and yield
// null.
void* CObject::operator new(std::size_t size) noexcept {
  KOB::IAllocator* allocator = KOB::GetCurrentAllocator();
  if (!allocator) {
    KOB::InitAllocator();
    allocator = KOB::GetCurrentAllocator();
  }
  return allocator->Alloc(size);
}

void CObject::operator delete(void* p) noexcept {
  if (p) KOB::GetCurrentAllocator()->Free(p);
}

}  // namespace DOKA
