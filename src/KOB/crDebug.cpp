/*
 * Formats log lines, collects them in a buffer and writes them to a log file, with copies to the
 * debug output and to installed echo functions. Init picks the folder, prunes old logs, opens the
 * file and describes the system; Configure may then override paths and switches; Done writes the
 * closing lines and closes the file. Tagged lines go through Compose, which builds a template,
 * expands it with FormatLine and passes the result to WriteLog. A recursive lock guards the shared
 * buffers and the file, except in WriteLogUnlocked, which serves a crash that may have interrupted
 * the lock's holder.
 */
#include "KOB/crDebug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "platform/plLogFile.h"
#include "platform/plSysInfo.h"
#include "platform/plTime.h"

namespace KOB::Debug {

// Linked while constants are initialised, before any owner's category links itself in front.
constinit Category g_CatAssert("Assert", true, 0, nullptr);
constinit Category g_CatDebug("Debug", true, 0, &g_CatAssert);

namespace {

constexpr std::size_t kPathSize = 1024;
constexpr std::size_t kLogBufferSize = 65536;
constexpr std::size_t kLineBufferSize = 131072;
constexpr std::size_t kNestedBufferSize = 4096;

// Starts at the two built-in categories as a constant, so a category constructed during static
// initialisation finds a valid list whatever the order of the source files.
constinit Category* g_Head = &g_CatDebug;
constinit const char* g_File = "DEBUG";
constinit int g_Line = 0;
// Taken during static initialisation, so logged times count from program start and not from Init.
const u32 g_StartTick = platform::TickMs();
constinit u32 g_LinkTimeStamp = 0;

constinit char g_LogFolder[kPathSize] = {};
constinit char g_LogFile[kPathSize] = {};
constinit char g_CrashFolder[kPathSize] = {};
constinit char g_MiniDumpFile[kPathSize] = {};
constinit char g_MapFolder[kPathSize] = {};
constinit char g_MapFile[kPathSize] = {};

// -1 while no log is open; text then reaches the debug output at most.
constinit int g_LogFd = -1;
constinit char g_LogBuffer[kLogBufferSize] = {};
// Bytes waiting in g_LogBuffer, never more than its size. They are not in the file until a flush.
constinit std::size_t g_LogFill = 0;
constinit char g_LineBuffer[kLineBufferSize] = {};
constinit char g_Template[kLineBufferSize] = {};
// Changed only under the log lock, so a value above zero means that the same thread is already
// inside Compose.
constinit int g_ComposeDepth = 0;

constinit bool g_OutputDebugString = true;
constinit bool g_AssertMessage = true;
constinit EchoFunction g_EchoMessage = nullptr;
constinit EchoFunction g_EchoError = nullptr;

// Server threads log too: the buffers are shared, so writers take turns. Recursive because an
// echo or a path lookup may log again. Never destroyed: lines may come during static destruction.
std::recursive_mutex& LogLock() {
  // Placement into static storage means no destructor is ever run, while the local static makes
  // the first construction safe between threads.
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static std::recursive_mutex* lock = new (storage) std::recursive_mutex;
  return *lock;
}

// A null source gives an empty text, and a long one is cut to size. The two must not overlap.
void CopyText(char* dst, const char* src, std::size_t size = kPathSize) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

void Slashes(char* path) {
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
}

// Bounded output cursor: the last byte is kept for the NUL.
struct Out {
  char* p;
  char* end;
  void Put(char c) {
    if (p < end) *p++ = c;
  }
  void Puts(const char* s) {
    while (*s && p < end) *p++ = *s++;
  }
  // Meant for single numbers and pointers: anything beyond 63 characters is cut before it reaches
  // the line.
  void Printf(const char* format, auto... args) {
    char scratch[64];
    std::snprintf(scratch, sizeof scratch, format, args...);
    Puts(scratch);
  }
};

// Replaces a name found in the file system with its OS path; a name starting with ':' is written
// as it stands, with no lookup. This runs while a line is being formatted, so whatever the lookup
// logs arrives in Compose as a nested line.
void PutPath(Out& out, const char* path) {
  if (!path) {
    out.Puts("(null)");
    return;
  }
  if (path[0] != ':') {
    try {
      if (FS::Exists(path)) {
        std::string osPath;
        if (FS::GetMetadataString(path, FS::KeyOSPath(), osPath)) out.Puts(osPath.c_str());
        return;
      }
    } catch (...) {
      // A file system that fails the lookup leaves the text as it stands.
    }
  }
  out.Puts(path);
}

// The caller holds the log lock. The fill is reset even when the write fails or no file is open,
// so that text is dropped and the buffer can go on taking lines.
void FlushBuffer() {
  if (g_LogFd >= 0 && g_LogFill) platform::WriteFile(g_LogFd, g_LogBuffer, g_LogFill);
  g_LogFill = 0;
}

// Builds the line template, formats it and writes it. Nested lines (logged while a line is being
// formatted) use buffers of their own so the outer line stays intact.
void Compose(Category& cat, bool error, bool echo, const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  char nestedTemplate[kNestedBufferSize], nestedLine[kNestedBufferSize];
  const bool nested = g_ComposeDepth > 0;
  char* tmpl = nested ? nestedTemplate : g_Template;
  char* line = nested ? nestedLine : g_LineBuffer;
  const std::size_t size = nested ? kNestedBufferSize : kLineBufferSize;
  ++g_ComposeDepth;

  if (!format) format = "";
  const char* tag = error ? " Error] " : "] ";
  int n;
  // A format that opens with a file and line keeps them in front of the tag: "%s(%d) lost" in
  // category Debug becomes "%q(%d): [Debug]  lost". %q takes the same argument as %s but prints
  // the OS path, so the argument order is unchanged.
  if (std::strncmp(format, "%s(%d)", 6) == 0)
    n = std::snprintf(tmpl, size, "%%q(%%d): [%s%s%s", cat.name, tag, format + 6);
  else
    n = std::snprintf(tmpl, size, "[%s%s%s", cat.name, tag, format);
  // snprintf returns the length it wanted, not the length it wrote. With 4096 bytes and 5000
  // wanted, len becomes 4095, then 4094, which leaves index 4094 for the line feed and 4095 for
  // the NUL.
  std::size_t len = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), size - 1);
  if (len == size - 1) --len;  // room for the line feed of a cut template
  tmpl[len] = 0;
  if (len == 0 || tmpl[len - 1] != '\n') {
    tmpl[len++] = '\n';
    tmpl[len] = 0;
  }

  std::size_t out = FormatLine(line, size, tmpl, args);
  if (out == size - 1 && line[out - 1] != '\n') line[out - 1] = '\n';  // a cut line still ends
  WriteLog(line);
  // The depth is still raised here. If it were lowered first, a line logged by the echo function
  // would overwrite the shared buffer that function is still reading.
  if (echo) {
    EchoFunction f = error ? g_EchoError : g_EchoMessage;
    if (f) f(line);
  }
  --g_ComposeDepth;
}

// Keeps the newest kKeptLogs logs of the folder, oldest deleted first. The log of a run still
// running (another copy of the program in the same folder) is passed over for the next oldest.
void PruneLogFolder(const char* folder) {
  std::vector<platform::FileEntry> logs;
  platform::ListFiles(folder, ".log", logs);
  if (logs.size() <= std::size_t(kKeptLogs)) return;
  // Equal creation times fall back to the name, which Init builds from zero-padded time fields.
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) {
    return a.created != b.created ? a.created < b.created : a.name < b.name;
  });
  // Counts down only when a file really goes: with three too many and the oldest in use, the
  // second to fourth are removed. Init calls this before creating its own log, which therefore
  // comes on top of the kept number.
  std::size_t remove = logs.size() - kKeptLogs;
  for (std::size_t i = 0; i < logs.size() && remove; ++i)
    if (platform::RemoveFileUnlessInUse((std::string(folder) + logs[i].name).c_str())) --remove;
}

// One byte counts as 1 MB and 1048577 bytes as 2. The cap keeps the result within the signed range
// that %d prints.
s32 RoundUpMB(u64 bytes) { return s32(std::min<u64>((bytes + 1048575) / 1048576, 0x7FFFFFFF)); }

// Goes through Log, so Init calls it only once the file is open.
void WriteSystemDescription() {
  const std::string exe = platform::ExecutablePath();
  char date[64];
  platform::FormatCTime(g_LinkTimeStamp, date, sizeof date);
  Log(g_CatDebug, "*** executable info\r\n");
  Log(g_CatDebug, "Name: %s\r\n", exe.c_str());
  Log(g_CatDebug, "Timestamp: %x\r\n", g_LinkTimeStamp);
  Log(g_CatDebug, "Date: %s\r\n", date);
  Log(g_CatDebug, "\r\n");

  platform::CpuInfo cpu;
  platform::GetCpuInfo(cpu);
  const std::string docs = platform::DocumentsFolder(), config = platform::ConfigFolder();
  Log(g_CatDebug, "*** hardware info\r\n");
  Log(g_CatDebug, "Processor:   \t%d, count: %d\r\n", cpu.type, cpu.count);
  Log(g_CatDebug, "CPU IdStr:   \t%s\r\n", cpu.name.c_str());
  // The signature's fields are four bits each; larger numbers carry extended fields.
  Log(g_CatDebug, "CPU Info:    \tVendor: %s, Family: %b, Model: %b\r\n", cpu.vendor.c_str(),
      std::min(cpu.family, 15), cpu.model & 15);
  Log(g_CatDebug, "MMX Present: \t%s\r\n", cpu.mmx ? "Yes" : "No");
  Log(g_CatDebug, "MyDocs folder: \t%s\r\n", docs.c_str());
  Log(g_CatDebug, "AppData folder: \t%s\r\n", config.c_str());

  platform::MemoryInfo mem;
  platform::GetMemoryInfo(mem);
  // Available memory is capped at the total so the unsigned difference cannot wrap, and a total of
  // 0 skips the division. A total of 16000 with 4000 available gives 12000 * 100 / 16000 = 75.
  const s32 load =
      mem.totalPhys
          ? s32((mem.totalPhys - std::min(mem.availPhys, mem.totalPhys)) * 100 / mem.totalPhys)
          : 0;
  Log(g_CatDebug, "Phys. Memory  \t%d MBytes\r\n", RoundUpMB(mem.totalPhys));
  Log(g_CatDebug, "Memory In Use \t%d %%\r\n", load);
  Log(g_CatDebug, "Max Swap File \t%d MBytes\r\n", RoundUpMB(mem.totalSwap));
  Log(g_CatDebug, "Free Swap File\t%d MBytes\r\n", RoundUpMB(mem.freeSwap));
  // Rounded down, unlike the sizes above, and measured for the current working directory.
  Log(g_CatDebug, "Disk Free     \t%d MBytes\r\n",
      s32(std::min<u64>(platform::FreeDiskBytes(".") / 1048576, 0x7FFFFFFF)));
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "\r\n");

  platform::OsInfo os;
  platform::GetOsInfo(os);
  Log(g_CatDebug, "*** OS info\r\n");
  Log(g_CatDebug, "OS\t");
  Log(g_CatDebug, "%s %s\r\n", os.name.c_str(), os.machine.c_str());
  Log(g_CatDebug, "Version\t%d.%d.%d %s\r\n", os.major, os.minor, os.patch, os.version.c_str());
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "\r\n");

  Log(g_CatDebug, "*** Debug::Init()\r\n");
  Log(g_CatDebug, "Time (ms)\t %u\r\n", g_StartTick);
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "\r\n");
}

// The caller holds the log lock. The flush must come before the close because it needs the
// descriptor; a second call does nothing.
void CloseLog() {
  if (g_LogFd < 0) return;
  FlushBuffer();
  platform::CloseFile(g_LogFd);
  g_LogFd = -1;
}

}  // namespace

// Links itself at the front: next takes the old head before the body replaces it. There is no lock
// here, and the list keeps the address, so a category must outlive its use.
Category::Category(const char* n, bool e, s32 f) : flags(f), enabled(e), name(n), next(g_Head) {
  g_Head = this;
}

Category* GetCategoryList() { return g_Head; }

// Sets what #f and #l print. Only a pointer to the file text is kept, so that text must stay
// alive. The result is a constant and reports nothing.
bool SetSourceLocation(const char* file, int line) {
  g_File = SourcePath(file);
  g_Line = line;
  return false;
}
const char* GetSourceFile() { return g_File; }
int GetSourceLine() { return g_Line; }

// Not printf: '#' codes insert values of the log's own and '%' codes take one argument each,
// except %%. Widths are not parsed, so "%5d" drops the 5, prints the letter d and leaves its
// argument for the next code. A literal '#' must be doubled. Returns the length without the NUL,
// at most size - 1.
std::size_t FormatLine(char* outText, std::size_t size, const char* format, va_list args) {
  if (!outText || !size) return 0;
  Out out{outText, outText + size - 1};
  for (const char* f = format ? format : ""; *f; ++f) {
    if (*f == '#') {
      // A format ending in a lone '#' stops here; otherwise the loop's own step would pass the
      // NUL. The '%' branch does the same.
      if (!*++f) break;
      switch (*f) {
        case '#':
          out.Put('#');
          break;
        case 'c':
          out.Puts("\r\n");
          break;
        case 'd':
          out.Printf("%x", g_LinkTimeStamp);
          break;
        case 'f':
          out.Puts(ShortFileName(g_File));
          break;
        case 'l':
          out.Printf("%d", g_Line);
          break;
        case 's': {
          platform::LocalTime t;
          platform::GetLocalTime(t);
          out.Printf("%02d%d%d %d%d%d", t.year % 100, t.month, t.day, t.hour, t.minute, t.second);
          break;
        }
        case 't':
          out.Printf("%u", platform::TickMs() - g_StartTick);
          break;
        default:
          break;
      }
    } else if (*f == '%') {
      if (!*++f) break;
      switch (*f) {
        case '%':
          out.Put('%');
          break;
        case 'c':
          // A char argument arrives promoted to int.
          out.Put(char(va_arg(args, int) & 0xFF));
          break;
        case 's': {
          const char* s = va_arg(args, const char*);
          out.Puts(s ? s : "(null)");
          break;
        }
        case 'q':
          PutPath(out, va_arg(args, const char*));
          break;
        case 'd':
        case 'u':
          out.Printf("%d", va_arg(args, int));
          break;
        // %x, %w and %b differ only in their least number of digits: 8, 4 and 2. Larger values are
        // not cut, so %b prints 1f3 in full.
        case 'x':
          out.Printf("%08x", va_arg(args, unsigned));
          break;
        case 'w':
          out.Printf("%04x", va_arg(args, unsigned));
          break;
        case 'b':
          out.Printf("%02x", va_arg(args, unsigned));
          break;
        // The pointer alone: the bytes behind it may not be readable.
        case 'p':
          out.Printf("%p", va_arg(args, const void*));
          break;
        default:
          break;
      }
    } else {
      out.Put(*f);
    }
  }
  *out.p = 0;
  return std::size_t(out.p - outText);
}

// The names run opposite to the printf family: this one takes the arguments themselves, FormatLine
// the va_list.
std::size_t FormatLineV(char* out, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t n = FormatLine(out, size, format, args);
  va_end(args);
  return n;
}

// Bit 0 of the category's flags decides the echo. The enabled flag is not tested here, so a caller
// that wants it respected checks it before the call.
void Log(Category& cat, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Compose(cat, false, cat.flags & 1, format, args);
  va_end(args);
}

// The echo argument's bit 0 stands in for the category's flag, for this line alone.
void LogEx(Category& cat, int echo, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Compose(cat, false, echo & 1, format, args);
  va_end(args);
}

// Differs from Log in the " Error" added to the tag and in using the error echo function.
void Error(Category& cat, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Compose(cat, true, cat.flags & 1, format, args);
  va_end(args);
}

void ErrorEx(Category& cat, int echo, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Compose(cat, true, echo & 1, format, args);
  va_end(args);
}

namespace {

// Bypasses Compose, so the line gets no category tag, no added line feed and no echo. The text
// returned for the exception is cut at 4095 characters, like the logged one.
std::string LogCritical(const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  char line[kNestedBufferSize];
  FormatLine(line, sizeof line, format, args);
  WriteLog(line);
  return line;
}

}  // namespace

// The argument list is ended before the throw, since nothing after it runs.
void Critical(Category&, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = LogCritical(format, args);
  va_end(args);
  KOB_THROW(ExCritical, text.c_str());
}

// Line feeds and blanks at the end are cut from the text given to ShownEnd; the logged line keeps
// them.
void CriticalShown(Category&, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = LogCritical(format, args);
  va_end(args);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  KOB_THROW(ExCritical, ShownEnd(text).c_str());
}

// Names are compared exactly, the first match wins and an unknown name is ignored. A category must
// be linked before this call to be found.
void SetCategory(const char* name, bool enabled) {
  if (!name) return;
  for (Category* c = g_Head; c; c = c->next)
    if (std::strcmp(c->name, name) == 0) {
      c->enabled = enabled;
      return;
    }
}

void WriteLog(const char* text) {
  if (!text) return;
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  if (g_OutputDebugString) platform::DebugOutput(text);
  if (g_LogFd < 0) return;
  const std::size_t len = std::strlen(text);
  // Flushing before the copy keeps the order and the bound: with 65000 bytes waiting, a line of
  // 600 would reach 65600, so the buffer is written first and the line starts at 0. A line too
  // long for the buffer also passes this test, so older text reaches the file ahead of it.
  if (g_LogFill + len > kLogBufferSize) FlushBuffer();
  if (len > kLogBufferSize) {
    platform::WriteFile(g_LogFd, text, len);  // longer than the buffer: straight to the file
    return;
  }
  std::memcpy(g_LogBuffer + g_LogFill, text, len);
  g_LogFill += len;
}

// Uses the real printf codes, unlike Log, and adds neither tag nor line feed. Text beyond 8191
// characters is cut.
void Print(const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  WriteLog(text);
}

void ThrowException() { KOB_THROW(Exception); }

void SetEchoFunctions(EchoFunction message, EchoFunction error) {
  // Lines are composed and echoed under the lock, on any thread.
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  // Null turns that echo off, as Compose tests the pointer before calling.
  g_EchoMessage = message;
  g_EchoError = error;
}

// May be called again: an open log is flushed and closed first. The folder needs its trailing '/',
// because file names are appended to it directly. On an early return no file is open, and logging
// goes on without one.
void Init(const char* logFolder, const char* crashFolder, const char* miniDumpFile) {
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    CloseLog();
    CopyText(g_LogFolder, logFolder);
    CopyText(g_CrashFolder, crashFolder);
    CopyText(g_MiniDumpFile, miniDumpFile);
    // Cleared so that a failed start does not leave the name of an earlier log behind.
    g_LogFile[0] = 0;
    g_LogFill = 0;
  }

  // The fallback puts the requested folder name under the temporary folder; if that fails too, no
  // log is opened.
  if (platform::MakeFolder(g_LogFolder) == platform::FolderResult::Failed) {
    char fallback[kPathSize];
    std::snprintf(fallback, sizeof fallback, "%s%s", platform::TempFolder().c_str(), logFolder);
    CopyText(g_LogFolder, fallback);
    if (platform::MakeFolder(g_LogFolder) == platform::FolderResult::Failed) return;
  }
  PruneLogFolder(g_LogFolder);
  g_LinkTimeStamp = platform::BuildStamp();

  // The map file sits beside the executable, named after it with the extension "map".
  const std::string exe = platform::ExecutablePath();
  const std::size_t slash = exe.rfind('/');
  CopyText(g_MapFolder, slash == std::string::npos ? "" : exe.substr(0, slash + 1).c_str());
  std::string map = exe;
  const std::size_t dot = map.rfind('.');
  // Only a dot after the last slash starts an extension: "/opt/game.bin" gives "/opt/game.map",
  // while "/opt/a.b/game" gives "/opt/a.b/game.map".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) map.resize(dot);
  CopyText(g_MapFile, (map + ".map").c_str());

  platform::LocalTime t;
  platform::GetLocalTime(t);
  char path[kPathSize];
  if (std::snprintf(path, sizeof path, "%s%d%02d%02d-%02d.%02d.%02d-%08x.log", g_LogFolder, t.year,
                    t.month, t.day, t.hour, t.minute, t.second,
                    g_LinkTimeStamp) >= int(sizeof path))
    return;  // a cut name would not be this run's log
  // Two starts within one second would otherwise get the same name.
  MakeUniqueFileName(path, sizeof path);
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    g_LogFd = platform::CreateLogFile(path);
    if (g_LogFd < 0) return;
    CopyText(g_LogFile, path);
  }
  WriteSystemDescription();
}

// Belongs after Init, which overwrites these paths and sets the build stamp used in the map name.
// A missing crash, dump or switch setting keeps its current value.
void Configure(IConfig& config) {
  std::string text;
  if (config.GetText("Debug", "Crash folder", text)) {
    CopyText(g_CrashFolder, text.c_str());
    Slashes(g_CrashFolder);
  }
  if (config.GetText("Debug", "MiniDump file", text)) {
    CopyText(g_MiniDumpFile, text.c_str());
    Slashes(g_MiniDumpFile);
  }
  std::string mapFolder, mapFile;
  config.GetText("Debug", "Map folder", mapFolder);
  config.GetText("Debug", "Map file", mapFile);
  std::replace(mapFolder.begin(), mapFolder.end(), '\\', '/');
  if (!mapFolder.empty() && mapFolder.back() != '/') mapFolder += '/';
  // Either map setting replaces the pair from Init. A configured file is used as given; with a
  // folder alone, the name is the build stamp in eight hex digits plus ".map", and a name too long
  // to fit becomes empty.
  if (!mapFolder.empty() || !mapFile.empty()) {
    CopyText(g_MapFolder, mapFolder.c_str());
    if (!mapFile.empty())
      CopyText(g_MapFile, mapFile.c_str());
    else if (std::snprintf(g_MapFile, kPathSize, "%s%08x.map", g_MapFolder, g_LinkTimeStamp) >=
             int(kPathSize))
      g_MapFile[0] = 0;
  }
  s32 value = 0;
  if (config.GetInt("Debug", "AssertMessage", value)) g_AssertMessage = value != 0;
  if (config.GetInt("Debug", "OutputDebugString", value)) g_OutputDebugString = value != 0;

  // Each key is a category name, and any value but 0 enables it.
  std::vector<std::string> keys;
  config.GetKeys("Debug Categories", keys);
  for (const std::string& key : keys)
    if (config.GetInt("Debug Categories", key.c_str(), value)) SetCategory(key.c_str(), value != 0);
}

// The closing lines must be logged before the file is closed. The file's name is kept, so the
// crash code can still rename and copy the closed log.
void Done() {
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "*** Debug::Done()\r\n");
  Log(g_CatDebug, "Time (ms)\t%u\r\n", platform::TickMs() - g_StartTick);
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "\r\n");
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  CloseLog();
}

// Waiting for the lock could hang forever if the interrupted thread holds it. The fill is limited
// to the buffer size in case it is read in mid-change, and it is not reset, so a later flush would
// write the same text again.
void WriteLogUnlocked(const char* text) {
  if (g_LogFd < 0) return;
  const std::size_t fill = g_LogFill < kLogBufferSize ? g_LogFill : kLogBufferSize;
  if (fill) platform::WriteFile(g_LogFd, g_LogBuffer, fill);
  if (text) platform::WriteFile(g_LogFd, text, std::strlen(text));
}

bool CopyLogFile(const char* target) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  if (!target || !g_LogFile[0]) return false;
  // Without this the copy would lack the lines still in the buffer.
  FlushBuffer();
  return platform::CopyFile(g_LogFile, target);
}

// A free path stays as it is. If "logs/run.log" exists, "logs/run-1.log" is tried, then
// "logs/run-2.log". The size is the capacity of path, which receives the longer name.
void MakeUniqueFileName(char* path, std::size_t size) {
  if (!path || !platform::FileExists(path)) return;
  std::string whole = path;
  const std::size_t slash = whole.rfind('/');
  std::size_t dot = whole.rfind('.');
  // A dot inside a folder name is no extension; the number then goes at the very end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = whole.size();
  const std::string stem = whole.substr(0, dot), ext = whole.substr(dot);
  char candidate[kPathSize];
  // Ends when n wraps round to 0, leaving the path unchanged.
  for (u32 n = 1; n; ++n) {
    std::snprintf(candidate, sizeof candidate, "%s-%u%s", stem.c_str(), n, ext.c_str());
    if (!platform::FileExists(candidate)) {
      CopyText(path, candidate, size);
      return;
    }
  }
}

const char* GetLogFileName() { return g_LogFile; }
// Changes only the recorded name, for a file that has already been renamed; the open descriptor is
// not touched.
void SetLogFileName(const char* path) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  CopyText(g_LogFile, path);
}
// The getters for paths return the live buffers, so a later Init or Configure can change the text
// behind a pointer still held.
const char* GetLogFolder() { return g_LogFolder; }
const char* GetCrashFolder() { return g_CrashFolder; }
const char* GetMiniDumpFile() { return g_MiniDumpFile; }
const char* GetMapFolder() { return g_MapFolder; }
const char* GetMapFile() { return g_MapFile; }
u32 GetLinkTimeStamp() { return g_LinkTimeStamp; }
u32 GetStartTick() { return g_StartTick; }
bool GetAssertMessage() { return g_AssertMessage; }
bool GetOutputDebugString() { return g_OutputDebugString; }
void SetOutputDebugString(bool on) { g_OutputDebugString = on; }

}  // namespace KOB::Debug
