/*
 * Answers questions about the machine and its user, runs child processes and keeps the language
 * and application name read from the registry, mostly by way of the Platform layer. CPUInfo parses
 * processor text into fixed fields and derives names from them. Both process functions meet in
 * Run; redirection passes data through three temporary files, written before the child starts and
 * read after it ends. Executable paths and registry values are worked out on first use and kept.
 * The registry values depend on the product key, so SetRegistryAppKey drops those cached under an
 * earlier one.
 */
#include "KOB/crSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <strings.h>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crMain.h"
#include "KOB/crReg.h"
#include "platform/plProcess.h"
#include "platform/plSystem.h"

namespace KOB {

namespace {

Debug::Category g_CatSystem("System", true, 0);

// Cuts src to N - 1 bytes and terminates it, so the 16-byte vendor field holds at most 15
// characters.
template <std::size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
  std::size_t n = std::min(src.size(), N - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  // Without the npos test a string of blanks alone would make substr throw.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

int GetWindowsVersion() { return 10; }
bool IsWin9x() {
  int v = GetWindowsVersion();
  return v >= 1 && v <= 4;
}
bool IsWinNT() {
  int v = GetWindowsVersion();
  return v >= 5 && v <= 10;
}
u64 GetAvailablePhysicalMemory() { return Platform::GetMemoryStatus().available; }
u64 GetTotalPhysicalMemory() { return Platform::GetMemoryStatus().total; }

// ---- processor record ----

CPUInfo::CPUInfo() : CPUInfo(std::string()) {
  std::string text;
  // The delegated constructor has already cleared each field, so a failed read leaves an empty
  // record and not random bytes.
  if (Platform::ReadSystemFile("/proc/cpuinfo", text)) Parse(text);
}

CPUInfo::CPUInfo(const std::string& cpuinfo) {
  std::memset(m_Vendor, 0, sizeof m_Vendor);
  m_Signature = 0;
  m_Features = 0;
  std::memset(m_Name, 0, sizeof m_Name);
  m_Clock = 0;
  std::memset(m_Buffer, 0, sizeof m_Buffer);
  // Parse sets only the fields whose lines it finds, which is why all of them are cleared first.
  Parse(cpuinfo);
}

void CPUInfo::Parse(const std::string& cpuinfo) {
  // The first processor's block is enough: every core reports the same model.
  std::istringstream in(cpuinfo);
  std::string line;
  while (std::getline(in, line)) {
    if (Trim(line).empty()) {
      // A blank line ends the block only once a vendor or a name has been read; blank lines ahead
      // of the first block are passed over.
      if (m_Vendor[0] || m_Name[0]) break;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    // Lines with other keys are ignored. The clock is rounded by adding 0.5 before the cut to an
    // integer: "2399.998" gives 2400.
    if (key == "vendor_id") CopyText(m_Vendor, value);
    else if (key == "model name") CopyText(m_Name, value);
    else if (key == "cpu MHz") m_Clock = u32(std::strtod(value.c_str(), nullptr) + 0.5);
  }
}

bool CPUInfo::IsAMD() const { return strcasecmp(m_Vendor, "AuthenticAMD") == 0; }
bool CPUInfo::IsCyrix() const { return strcasecmp(m_Vendor, "CyrixInstead") == 0; }
bool CPUInfo::IsIntel() const { return strcasecmp(m_Vendor, "GenuineIntel") == 0; }

const char* CPUInfo::GetVendorName() const {
  if (IsAMD()) return "AMD";
  if (IsCyrix()) return "Cyrix";
  if (IsIntel()) return "Intel";
  return "Unknown processor";
}

// The lookup key is family and model side by side: signature 0x589 gives key 0x58, family 5 and
// model 8, which the AMD table calls K6-2. The zero signature left by the constructors matches no
// entry. The result is either a literal or m_Buffer, whose text lasts until the buffer is next
// filled.
const char* CPUInfo::GetModelName() {
  const unsigned key = (m_Signature >> 4) & 0xFF;
  const unsigned family = (m_Signature >> 8) & 0xF, model = (m_Signature >> 4) & 0xF;
  struct Entry {
    unsigned key;
    const char* text;
  };
  static const Entry amd[] = {{0x40, "486 or 5X86"},        {0x50, "K5 (Model 0)"},
                              {0x51, "K5 (Model 1)"},       {0x52, "K5 (Model 2)"},
                              {0x53, "K5 (Model 3)"},       {0x56, "K6 (Model 6)"},
                              {0x57, "K6 (Model 7)"},       {0x58, "K6-2 (Model 8)"},
                              {0x59, "K6-3 (Model 9)"},     {0x60, "K7 (Model 0) Engineering sample"},
                              {0x61, "K7 (Model 1)"}};
  static const Entry cyrix[] = {{0x44, "MediaGX (Model 4)"},
                                {0x52, "6x86 (L) (Model 5)"},
                                {0x54, "MediaGX MMX Enhaced (Model 4)"},
                                {0x60, "M II (Model 0)"}};
  auto lookup = [&](const Entry* table, std::size_t n) -> const char* {
    for (std::size_t i = 0; i < n; ++i)
      if (table[i].key == key) return table[i].text;
    return "unknown family and model";
  };
  if (IsAMD()) return lookup(amd, std::size(amd));
  if (IsCyrix()) return lookup(cyrix, std::size(cyrix));
  if (IsIntel()) {
    if (family == 6 && model == 1) return "Pentium Pro";
    // The feature bit is tested before the family, so it decides the name even for family 5 or 6;
    // a null format means the family has no name here.
    const char* format = (m_Features & (1u << 25)) ? "Pentium III (Model %d)"
                         : family == 5            ? "Pentium (Model %d)"
                         : family == 6            ? "Pentium II (Model %d)"
                                                  : nullptr;
    if (!format) return "unknown family and model";
    std::snprintf(m_Buffer, sizeof m_Buffer, format, int(model));
    return m_Buffer;
  }
  return "";
}

const char* CPUInfo::GetName() {
  if (m_Name[0]) return m_Name;
  // Both parts are copied into strings first, because GetModelName may return m_Buffer and
  // snprintf must not read from the buffer it is writing.
  std::string vendor = GetVendorName();
  std::string model = GetModelName();  // may fill m_Buffer
  std::snprintf(m_Buffer, sizeof m_Buffer, "%s %s", vendor.c_str(), model.c_str());
  return m_Buffer;
}

// ---- messages ----

void MessageBoxF(const char* caption, const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The debug line is written only when there is a display. The text has already been cut to 4095
  // characters.
  if (Platform::HasDisplay()) {
    std::string line = std::string(caption ? caption : "") + ": " + text + "\n";
    Platform::DebugOutput(line.c_str());
  }
  Platform::ShowMessageBox(caption ? caption : "", text);
}

// ---- processes and temporary files ----

namespace {

// in, out and err become the child's standard streams; RunProcess passes -1 for all three to ask
// for no redirection. A negative code means the child could not be run, which is logged and
// thrown, so callers get only exit codes of zero or more.
int Run(const char* application, const char* workingFolder, const char* commandLine,
        int normalPriority, int in, int out, int err) {
  std::vector<std::string> argv = SplitCommandLine(commandLine);
  std::string error;
  int code = Platform::RunProcess(application, argv, workingFolder, normalPriority != 0, in, out,
                                  err, error);
  if (code < 0) {
    KOB_ERROR(g_CatSystem, "Failed to run process %s %s: %s\n", application,
              commandLine ? commandLine : "", error.c_str());
    KOB_THROW(ExRunProcessFailed);
  }
  return code;
}

// Closes its descriptors however the call ends.
struct TempFiles {
  // If creating a later file throws, the destructor finds -1 in the slots not yet filled, not an
  // undefined number.
  int fd[3] = {-1, -1, -1};
  ~TempFiles() {
    for (int f : fd) Platform::CloseFile(f);
  }
};

}  // namespace

int RunProcess(const char* application, const char* workingFolder, const char* commandLine,
               int normalPriority) {
  return Run(application, workingFolder, commandLine, normalPriority, -1, -1, -1);
}

// Files take the place of pipes, so a child that writes much output before reading its input
// cannot block against the parent. Null output or error drops that stream's text.
int RunProcessRedirected(const char* application, const char* workingFolder,
                         const char* commandLine, int normalPriority, RCPtr<IBlock> input,
                         RCPtr<IBlock> output, RCPtr<IBlock> error) {
  TempFiles files;
  for (int& f : files.fd) f = CreateTempFile();
  // With null or empty input the file stays empty and the child meets end of file at once.
  if (input && input->GetSize()) {
    std::vector<u8> bytes(input->GetSize());
    input->Read(0, bytes.data(), u32(bytes.size()));
    // Writing leaves the file position at the end; without the rewind the child would start
    // reading there and find nothing.
    if (!Platform::WriteAll(files.fd[0], bytes.data(), bytes.size()) ||
        !Platform::Rewind(files.fd[0]))
      KOB_THROW(ExCantCreateTempFile);
  }
  int code = Run(application, workingFolder, commandLine, normalPriority, files.fd[0],
                 files.fd[1], files.fd[2]);
  if (output) ReadTempFile(output, files.fd[1]);
  if (error) ReadTempFile(error, files.fd[2]);
  return code;
}

// Failure is logged and thrown, so the returned handle is not negative. The caller owns it and
// closes it with CloseTempFile.
FileHandle CreateTempFile() {
  std::string error;
  int fd = Platform::CreateTempFile(error);
  if (fd < 0) {
    KOB_ERROR(g_CatSystem, "Failed to create temp file chTempFilename: %s", error.c_str());
    KOB_THROW(ExCantCreateTempFile);
  }
  return fd;
}

void ReadTempFile(RCPtr<IBlock> block, FileHandle file) {
  std::vector<u8> bytes;
  // The block's size is set as a u32, so a file of 4 GiB or more is refused with the same
  // exception as a failed read.
  if (!Platform::ReadAllFrom0(file, bytes) || bytes.size() > 0xFFFFFFFFu)
    KOB_THROW(ExCantCreateTempFile);
  block->SetSize(u32(bytes.size()));
  if (!bytes.empty()) block->Write(0, bytes.data(), u32(bytes.size()));
}

void CloseTempFile(FileHandle file) { Platform::CloseFile(file); }

// ---- folders and names ----

namespace {
// "/opt/game/run" splits into "/opt/game/" and "run"; a path without a slash gives "./" and the
// whole path as the name.
struct ExecPaths {
  std::string directory, filename;
  ExecPaths() {
    std::string path = Platform::GetExecutablePath();
    auto slash = path.rfind('/');
    directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    filename = slash == std::string::npos ? path : path.substr(slash + 1);
  }
};
const ExecPaths& Exec() {
  static const ExecPaths paths;
  return paths;
}
}  // namespace

const char* GetExecDirectory() { return Exec().directory.c_str(); }
const char* GetExecFilename() { return Exec().filename.c_str(); }

int ConvertBackslashes(char* path) {
  int i = 0;
  for (; path[i]; ++i) {
    if (path[i] != '\\') continue;
    // Stepping over both characters keeps the second from being taken for a single backslash:
    // a\b\\c becomes a/b\\c, and the length returned is 6.
    if (path[i + 1] == '\\') {
      ++i;  // a pair stays as it is
      continue;
    }
    path[i] = '/';
  }
  return i;
}

std::string GetUserName() {
  std::string name = Platform::GetLoginName();
  return name.empty() ? "UNKNOWN" : name;
}

std::string GetSpecialFolder(int folderId) {
  switch (folderId) {
    case FOLDER_PERSONAL: return Platform::GetDocumentsFolder();
    case FOLDER_APPDATA: return Platform::GetDataHomeFolder();
    case FOLDER_MYPICTURES: return Platform::GetPicturesFolder();
    default: return {};
  }
}
std::string GetMyDocumentsFolder() { return GetSpecialFolder(FOLDER_PERSONAL); }
std::string GetAppDataFolder() { return GetSpecialFolder(FOLDER_APPDATA); }
std::string GetMyPicturesFolder() { return GetSpecialFolder(FOLDER_MYPICTURES); }

// ---- registry values ----

namespace {

// An empty string means that the value has not been looked up yet.
struct RegistryCache {
  std::string appKey, language, appName;
};
RegistryCache& Cache() {
  static RegistryCache cache;
  return cache;
}

// The value under Software\Brosklen Games\<product> of one root; empty on any failure.
std::string ReadProductValue(RegKey::Root root, const char* name) {
  try {
    RegKey software(root), company(root), product(root);
    software.Open(RegKey(root), "Software");
    company.Open(software, "Brosklen Games");
    product.Open(company, GetRegistryAppKey());
    // Only RegKey::Exception is turned into an empty result; other exceptions pass through to the
    // caller.
    return product.GetValue(name);
  } catch (const RegKey::Exception&) {
    return {};
  }
}

}  // namespace

// Values read under the old key no longer apply, so both are cleared and read again on next use.
// Pointers obtained earlier from the three registry getters must not be used after this call.
void SetRegistryAppKey(const char* name) {
  Cache().appKey = name ? name : GetExecFilename();
  Cache().language.clear();
  Cache().appName.clear();
}

const char* GetRegistryAppKey() {
  // A key set to "" counts as not set and is replaced here by the executable's file name.
  if (Cache().appKey.empty()) SetRegistryAppKey(nullptr);
  return Cache().appKey.c_str();
}

const char* GetLanguage() {
  std::string& lang = Cache().language;
  if (lang.empty()) lang = ReadProductValue(RegKey::CURRENT_USER, "Language");
  if (lang.empty()) lang = ReadProductValue(RegKey::LOCAL_MACHINE, "Language");
  // The default is cached like a found value, so a later change in the registry goes unseen until
  // SetRegistryAppKey clears the cache. GetAppName works the same way.
  if (lang.empty()) lang = "English";
  return lang.c_str();
}

const char* GetAppName() {
  std::string& name = Cache().appName;
  if (name.empty()) name = ReadProductValue(RegKey::CURRENT_USER, "AppName");
  if (name.empty()) name = ReadProductValue(RegKey::LOCAL_MACHINE, "AppName");
  if (name.empty()) name = GetRegistryAppKey();
  return name.c_str();
}

}  // namespace KOB
