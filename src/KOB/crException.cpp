#include "KOB/crException.h"

namespace KOB {

const char* g_ThrowFile = nullptr;
s32 g_ThrowLine = 0;

const char* ShortFileName(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace KOB
