#include "KOB/crDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KOB::Debug {

namespace {
Category* g_Head = nullptr;
const char* g_File = "DEBUG";
int g_Line = 0;

void Write(Category& cat, const char* tag, const char* format, va_list args) {
  char line[8192];
  int n = std::snprintf(line, sizeof line, "[%s%s", cat.name, tag);
  if (n < 0 || n >= int(sizeof line)) n = 0;
  std::vsnprintf(line + n, sizeof line - n, format, args);
  std::size_t len = std::strlen(line);
  std::fputs(line, stderr);
  if (len == 0 || line[len - 1] != '\n') std::fputc('\n', stderr);
}
}  // namespace

Category::Category(const char* n, bool e, s32 f) : flags(f), enabled(e), name(n), next(g_Head) {
  g_Head = this;
}

Category g_CatAssert("Assert", true, 0);
Category g_CatDebug("Debug", true, 0);

Category* GetCategoryList() { return g_Head; }

bool SetSourceLocation(const char* file, int line) {
  g_File = file;
  g_Line = line;
  return false;
}

void Log(Category& cat, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(cat, "] ", format, args);
  va_end(args);
}

void Error(Category& cat, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(cat, " Error] ", format, args);
  va_end(args);
}

void SetCategory(const char* name, bool enabled) {
  for (Category* c = g_Head; c; c = c->next)
    if (std::strcmp(c->name, name) == 0) {
      c->enabled = enabled;
      return;
    }
}

}  // namespace KOB::Debug
