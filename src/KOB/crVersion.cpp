/*
 * Builds the version record from a built-in text and then from a file, both through the same
 * parser. The file is parsed into the same record after the text, so its numbers replace the
 * built-in ones, and a missing or unreadable file leaves those standing.
 */
#include "KOB/crVersion.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KOB/blkPageCompress.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace KOB {

namespace {
Debug::Category g_CatVersion("Version", true, 0);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void Version::Parse(const char* text) {
  s32* fields[4] = {&m_Major, &m_Minor, &m_Build, &m_Revision};
  const char* p = text;
  int read = 0;
  while (read < 4 && IsDigit(*p)) {
    *fields[read++] = s32(std::strtol(p, nullptr, 10));
    while (IsDigit(*p)) ++p;
    // Exactly one separator between two numbers.
    if (!*p || IsDigit(p[1]) == false) break;
    ++p;
  }
  if (read < 4) return;
  char buf[64];
  m_Number = m_Major * 100 + m_Minor;
  std::snprintf(buf, sizeof buf, "%d.%02d", m_Major, m_Minor);
  m_Text = buf;
  std::snprintf(buf, sizeof buf, "%d.%02d.%03d", m_Major, m_Minor, m_Build);
  m_FullText = buf;
  std::snprintf(buf, sizeof buf, "Build %d (%s)", m_Build, m_Text.c_str());
  m_BuildText = buf;
}

void LoadVersion(RCPtr<IVersion>& out, const char* path, const char* text) {
  RCPtr<Version> version(new Version);
  if (text) version->Parse(text);
  if (path && FS::Exists(path)) {
    try {
      RCPtr<IBlock> file;
      FS::OpenFile(file, path, FS::OPEN_READ | FS::OPEN_SHARE_READ);
      // A version text is a line; more than a page is not one.
      std::vector<char> bytes(std::min<u32>(file->GetSize(), 4096) + 1, '\0');
      // The buffer is one zero byte longer than what is read, which terminates the text for Parse.
      file->Read(0, bytes.data(), u32(bytes.size() - 1));
      version->Parse(bytes.data());
      KOB_LOG(g_CatVersion, "%s\r\n", version->GetFullVersionText());
    } catch (const FS::Exception&) {
      KOB_LOG(g_CatVersion, "Failed loading of version file %s\r\n", path);
    } catch (const CPageCompressBlock::ExInvalidFormat&) {
      KOB_ERROR(g_CatVersion, "Failed loading of version file %s: its compressed data is damaged",
                path);
    }
  }
  // Reached after the caught failures too, so the caller still gets a record.
  out = version;
}

}  // namespace KOB
