#include "KOB/crException.h"

#include <string_view>

#include "KOB/crSourceRoot.h"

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

// No allocation: crash reports name their sources through it.
const char* SourcePath(const char* path) {
  if (!path) return path;
  std::string_view p(path);
  const std::string_view absolute(SourceRoot::kAbsolute), fromBuild(SourceRoot::kFromBuild),
      build(SourceRoot::kBuild);
  if (p.starts_with(absolute)) {
    p.remove_prefix(absolute.size());
    // A name relative to the build folder, joined to it.
    if (!build.empty() && !fromBuild.empty() && p.starts_with(build) &&
        p.substr(build.size()).starts_with(fromBuild))
      p.remove_prefix(build.size() + fromBuild.size());
  } else if (!fromBuild.empty() && p.starts_with(fromBuild)) {
    p.remove_prefix(fromBuild.size());
  }
  return path + (std::string_view(path).size() - p.size());
}

}  // namespace KOB
