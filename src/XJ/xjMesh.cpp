/*
 * Opens resource files for the mesh and animation caches and logs malformed ones; the reading
 * itself is left to a callback.
 */
#include "XJ/xjMesh.h"

#include <cstdarg>

#include "KOB/fs.h"
#include "XJ/xjLog.h"

namespace XJ {

bool LoadResourceFile(const char* name, KOB::CRefCounted* object,
                      bool (*load)(KOB::CRefCounted*, KOB::IReadStream&, const char*)) {
  try {
    if (!KOB::FS::Exists(name)) return false;
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, name, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    if (!block) return false;
    KOB::RCPtr<KOB::IReadStream> stream;
    KOB::CreateReadBlockStream(stream, block);
    // The stream lives only for this call, so the callback must read everything it needs before
    // returning.
    return load(object, *stream, name);
  } catch (const KOB::Exception&) {
    return false;
  }
}

void ReportMeshLoadError(const char* format, ...) {
  // Checked first to skip the formatting when nothing would be logged.
  if (!g_CatXJ.enabled) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  KOB::Debug::FormatLine(text, sizeof text, format, args);
  va_end(args);
  KOB::Debug::Error(g_CatXJ, "%s", text);
}

}  // namespace XJ
