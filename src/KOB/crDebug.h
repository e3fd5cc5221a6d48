// Log categories. Lines go to standard error until the log file is started.
#pragma once
#include "KOB/crTypes.h"

namespace KOB::Debug {

class Category {
 public:
  Category(const char* name, bool enabled, s32 flags);
  s32 flags;     // bit 0: echo every line on the game console
  bool enabled;  // lines of a disabled category are not formatted at all
  const char* name;
  Category* next;
};

extern Category g_CatDebug;
extern Category g_CatAssert;

Category* GetCategoryList();
bool SetSourceLocation(const char* file, int line);
void Log(Category& cat, const char* format, ...);
void Error(Category& cat, const char* format, ...);
void SetCategory(const char* name, bool enabled);

}  // namespace KOB::Debug

// A disabled category costs one test; the arguments are not evaluated.
#define KOB_LOG(cat, ...) \
  ((cat).enabled && !::KOB::Debug::SetSourceLocation(__FILE__, __LINE__) ? ::KOB::Debug::Log((cat), __VA_ARGS__) : (void)0)
#define KOB_ERROR(cat, ...) \
  ((cat).enabled && !::KOB::Debug::SetSourceLocation(__FILE__, __LINE__) ? ::KOB::Debug::Error((cat), __VA_ARGS__) : (void)0)
