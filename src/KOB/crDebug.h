// Log categories and the log file: every diagnostic line of the system goes through here.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace KOB {
class IIni;
}

namespace KOB::Debug {

// A named log channel. Categories are static objects of their owners; each links itself at the
// head of one global list (so the list runs in reverse order of construction) and is never
// removed.
class Category {
 public:
  constexpr Category(const char* n, bool e, s32 f, Category* nextCategory)
      : flags(f), enabled(e), name(n), next(nextCategory) {}
  Category(const char* name, bool enabled, s32 flags);
  s32 flags;     // bit 0: echo every line on the game console
  bool enabled;  // lines of a disabled category are not formatted at all
  const char* name;
  Category* next;
};

extern Category g_CatAssert;
extern Category g_CatDebug;

Category* GetCategoryList();

// Stores the location of the next line; returns false so call sites can chain it (KOB_LOG).
bool SetSourceLocation(const char* file, int line);
const char* GetSourceFile();
int GetSourceLine();

// A line is "[" name "] " text (errors: "[" name " Error] " text); a format starting "%s(%d)"
// puts the file and line in front of the bracket. A line feed is added when the format has none.
void Log(Category& cat, const char* format, ...);
void LogEx(Category& cat, int echo, const char* format, ...);
void Error(Category& cat, const char* format, ...);
void ErrorEx(Category& cat, int echo, const char* format, ...);
// Logs the formatted text as it stands and throws ExCritical carrying it.
[[noreturn]] void Critical(Category& cat, const char* format, ...);
// The same for an end the player can mend (a setting, a data file): the text, which says what
// failed and where, is shown to the player as it stands (ShownAsIs), closed by "Game will now
// close.".
[[noreturn]] void CriticalShown(Category& cat, const char* format, ...);
void SetCategory(const char* name, bool enabled);
void WriteLog(const char* text);
// printf rules, at most 8191 characters.
void Print(const char* format, ...);
[[noreturn]] void ThrowException();

// The library's formatter: '%' conversions of one argument each (c s q d u x w b p, "%%"), '#'
// escapes of the log state (## #c #d #f #l #s #t); no widths or flags. Writes at most size - 1
// characters and a NUL (size > 0); returns the length written.
std::size_t FormatLine(char* out, std::size_t size, const char* format, va_list args);
std::size_t FormatLineV(char* out, std::size_t size, const char* format, ...);

// The game console's echo of lines whose category (or call) asks for it. Null: no echo. They
// are called under the log's lock on whichever thread logs the line.
using EchoFunction = void (*)(const char* line);
void SetEchoFunctions(EchoFunction message, EchoFunction error);

// What configuring the log reads from a configuration document: the INI document adapts to it.
class IConfig {
 public:
  virtual ~IConfig() = default;
  // False when the key is missing.
  virtual bool GetText(const char* section, const char* key, std::string& out) = 0;
  virtual bool GetInt(const char* section, const char* key, s32& out) = 0;
  // The key names of a section in document order (none when the section is missing).
  virtual void GetKeys(const char* section, std::vector<std::string>& out) = 0;
};

// Opens the log. Folders end in '/'; the crash folder and the minidump file are kept for the
// crash handler.
void Init(const char* logFolder, const char* crashFolder, const char* miniDumpFile);
// Reads the sections "Debug" and "Debug Categories".
void Configure(IConfig& config);
void Configure(RCPtr<IIni> ini);
// Writes the closing lines, flushes and closes the log; later lines go to the debugger output only.
void Done();
// Flushes the log and copies its file to target (overwritten).
bool CopyLogFile(const char* target);
// For a crash that cannot wait for the log's lock: writes the buffered lines, then text (may be
// null), to the log file with plain system calls. Safe in a signal handler; the log stays open.
void WriteLogUnlocked(const char* text);
// Rewrites path (a buffer of size bytes) to the first free "stem-N.ext" when path exists.
void MakeUniqueFileName(char* path, std::size_t size);

// Log folders keep this many logs from earlier runs; each start adds its own.
constexpr int kKeptLogs = 20;

// Module state read by the crash handler and tests.
const char* GetLogFileName();  // kept after Done for the crash copy; "" when none was opened
// The crash handler renames the closed log; later copies follow the new name.
void SetLogFileName(const char* path);
const char* GetLogFolder();
const char* GetCrashFolder();
const char* GetMiniDumpFile();
const char* GetMapFolder();
const char* GetMapFile();
u32 GetLinkTimeStamp();
u32 GetStartTick();
bool GetAssertMessage();
bool GetOutputDebugString();
void SetOutputDebugString(bool on);

}  // namespace KOB::Debug

// A disabled category costs one test; the arguments are not evaluated.
#define KOB_LOG(cat, ...)                                                \
  ((cat).enabled && !::KOB::Debug::SetSourceLocation(__FILE__, __LINE__) \
       ? ::KOB::Debug::Log((cat), __VA_ARGS__)                           \
       : (void)0)
#define KOB_ERROR(cat, ...)                                              \
  ((cat).enabled && !::KOB::Debug::SetSourceLocation(__FILE__, __LINE__) \
       ? ::KOB::Debug::Error((cat), __VA_ARGS__)                         \
       : (void)0)
