// Operating-system services: version and memory, the processor record, child processes, temporary
// files, program and user folders, and the language and application name kept in the registry.
#pragma once
#include <string>

#include "KOB/blk.h"
#include "KOB/crException.h"

namespace KOB {

class ExRunProcessFailed : public Exception {};
class ExCantCreateTempFile : public Exception {};

// Version codes: 1-4 the old consumer family, 5-10 the NT family; 10 is the modern platform.
int GetWindowsVersion();
bool IsWin9x();
bool IsWinNT();
u64 GetAvailablePhysicalMemory();
u64 GetTotalPhysicalMemory();

class CPUInfo {
 public:
  // Filled from the system's processor description.
  CPUInfo();
  // Filled from a text in the form of /proc/cpuinfo.
  explicit CPUInfo(const std::string& cpuinfo);

  bool IsAMD() const;
  bool IsCyrix() const;
  bool IsIntel() const;
  u32 GetMHz() const { return m_Clock; }
  const char* GetVendorName() const;
  const char* GetModelName();
  const char* GetName();

  char m_Vendor[16];
  u16 m_Signature;  // model in bits 4-7, family in bits 8-11; not read on this platform
  u32 m_Features;   // not read on this platform
  char m_Name[48];
  u32 m_Clock;      // MHz

 private:
  void Parse(const std::string& cpuinfo);
  char m_Buffer[128];
};

// Formats into a bounded buffer and shows it in a message box (standard error without a
// display); also writes "caption: text" to the debug output.
void MessageBoxF(const char* caption, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Runs application with the words of commandLine as its arguments (no shell); the first word is
// the program's own name as it sees it. Waits for the child and returns its exit code.
int RunProcess(const char* application, const char* workingFolder, const char* commandLine,
               int normalPriority);
// As RunProcess, with the child's standard input taken from input and its output and errors
// copied into output and error.
int RunProcessRedirected(const char* application, const char* workingFolder,
                         const char* commandLine, int normalPriority, RCPtr<IBlock> input,
                         RCPtr<IBlock> output, RCPtr<IBlock> error);

using FileHandle = int;
// A new anonymous file private to this user, removed when its last handle closes.
FileHandle CreateTempFile();
// The block becomes a copy of the whole file.
void ReadTempFile(RCPtr<IBlock> block, FileHandle file);
void CloseTempFile(FileHandle file);

// The executable's folder with '/' separators and a trailing '/', and its file name.
const char* GetExecDirectory();
const char* GetExecFilename();
// Turns every backslash into '/' in place, except that a pair of backslashes is kept; returns
// the length.
int ConvertBackslashes(char* path);
// The login name, or "UNKNOWN".
std::string GetUserName();

// Folder ids as the shell numbers them.
enum SpecialFolder { FOLDER_PERSONAL = 5, FOLDER_APPDATA = 26, FOLDER_MYPICTURES = 39 };
std::string GetSpecialFolder(int folderId);
std::string GetMyDocumentsFolder();
std::string GetAppDataFolder();
std::string GetMyPicturesFolder();

// The product key under "Software\Brosklen Games"; null means the executable's file name.
void SetRegistryAppKey(const char* name);
const char* GetRegistryAppKey();
// "Language" of the product key, current user first, then the machine; "English" by default.
const char* GetLanguage();
// "AppName" likewise; the product key name by default.
const char* GetAppName();

}  // namespace KOB
