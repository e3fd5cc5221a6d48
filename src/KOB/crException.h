// The exception base, which records where it was thrown, and the critical exception.
#pragma once
#include <string>

#include "KOB/crTypes.h"

namespace KOB {

// Location of the exception about to be thrown; every throw site stores it first (KOB_THROW).
extern const char* g_ThrowFile;
extern s32 g_ThrowLine;

class Exception {
 public:
  Exception() : m_File(g_ThrowFile), m_Line(g_ThrowLine) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  virtual ~Exception() = default;

  const char* GetFile() const { return m_File; }
  s32 GetLine() const { return m_Line; }

 private:
  const char* m_File;  // static text of the throw site, never copied
  s32 m_Line;
};

// Ends the program: the shell shows the message (possibly a bracketed text id) and exits.
class ExCritical : public Exception {
 public:
  explicit ExCritical(const char* message) : m_Message(message ? message : "") {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};

// A critical text that the player's box shows as it stands in every language (a bracketed text
// without an id): for an end that a setting or a data file causes, which says what failed.
inline std::string ShownAsIs(const std::string& text) { return "[[][" + text + "][]]"; }
// Such an end: what failed, closed by the end's own sentence.
inline std::string ShownEnd(const std::string& what) {
  return ShownAsIs(what + " Game will now close.");
}

// The file name part of a throw location (after the last '/' or '\\').
const char* ShortFileName(const char* path);

// A source file's name from the project folder on ("src/KOB/fsPool.cpp"), the tail of path
// (which it points into); a path outside the project as it is. The compiler's names of sources
// and the debug information's carry the folder the project was built in.
const char* SourcePath(const char* path);

// Records the location of the throw site, then throws.
[[noreturn]] inline void ThrowAt(const char* file, s32 line, auto&& makeException) {
  g_ThrowFile = SourcePath(file);
  g_ThrowLine = line;
  throw makeException();
}

}  // namespace KOB

#define KOB_THROW(ExType, ...) \
  ::KOB::ThrowAt(__FILE__, __LINE__, [&] { return ExType(__VA_ARGS__); })
