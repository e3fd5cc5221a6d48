// Script natives over whole text files. Reads go through the root file system; writes, appends
// and deletions only below the write mount. A refused path or a failure of the file system is a
// script error with the neutral result; nothing unwinds through the interpreter.
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"

namespace ZUN {

namespace {

using KOB::s32;
using KOB::u32;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// ReadFile holds the whole file at once; larger files are refused rather than risking the
// game's memory on a script's say-so.
constexpr u32 kMaxReadFileSize = 256u << 20;

constexpr u32 kOpenRead = KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ;  // 17
constexpr u32 kOpenRewrite = KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE |
                             KOB::FS::OPEN_TRUNCATE | KOB::FS::OPEN_SHARE_WRITE;  // 46
constexpr u32 kOpenAppend = KOB::FS::OPEN_WRITE | KOB::FS::OPEN_SHARE_WRITE;     // 34

// A refusal of the native itself, with its own reason.
struct Refused {
  const char* reason;
};

// Runs body; a refusal or an exception becomes the script error "NAME: cannot VERB "PATH":
// REASON" and false. Only ExCritical, which ends the program, passes.
template <class Body>
bool Guarded(CInterpreter& in, const char* native, const char* verb, const char* path,
             Body&& body) {
  const char* reason;
  try {
    body();
    return true;
  } catch (const Refused& r) {
    reason = r.reason;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    reason = TAZSC::FileErrorReason(e);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception&) {
    reason = "system error";
  }
  TAZSC::ReportScriptError(in, "%s: cannot %s \"%s\": %s", native, verb, path, reason);
  return false;
}

void RequireReadable(const char* path) {
  if (!*path) throw Refused{"empty path"};
  if (!KOB::FS::IsSafePath(path)) throw Refused{"the path leaves its mount"};
}

void RequireWritable(const char* path) {
  if (!*path) throw Refused{"empty path"};
  if (!KOB::FS::IsSafePath(path)) throw Refused{"the path leaves its mount"};
  if (!IsScriptWritePath(path)) throw Refused{"not below the write mount"};
}

// The bytes of the text up to its first zero byte.
u32 TextLength(const StrArg& s) { return u32(std::strlen(s.Text())); }

s32 FileExists(CInterpreter& in) {
  StrArg name(in);
  bool exists = false;
  if (*name.Text())
    Guarded(in, "FileExists", "test", name.Text(), [&] {
      RequireReadable(name.Text());
      exists = KOB::FS::Exists(name.Text());
    });
  in.PushBool(exists);
  return kNativeDone;
}

s32 ReadFile(CInterpreter& in) {
  StrArg name(in);
  const char* path = name.Text();
  std::string text;
  Guarded(in, "ReadFile", "read", path, [&] {
    RequireReadable(path);
    if (!KOB::FS::Exists(path)) return;
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, kOpenRead);
    const u32 size = block->GetSize();
    if (size > kMaxReadFileSize) throw Refused{"the file is larger than 256 MB"};
    text.resize(size);
    if (size) block->Read(0, text.data(), size);
    text.resize(std::strlen(text.c_str()));  // a zero byte ends the text
  });
  TAZSC::Args::PushText(in, text.data(), text.size());
  return kNativeDone;
}

s32 WriteFile(CInterpreter& in) {
  StrArg s(in);
  StrArg name(in);
  const char* path = name.Text();
  Guarded(in, "WriteFile", "write", path, [&] {
    RequireWritable(path);
    const u32 n = TextLength(s);
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, kOpenRewrite);
    block->SetSize(n);
    if (n) block->Write(0, s.Text(), n);
    block->Flush();
  });
  return kNativeDone;
}

s32 AppendFile(CInterpreter& in) {
  StrArg s(in);
  StrArg name(in);
  const char* path = name.Text();
  Guarded(in, "AppendFile", "append to", path, [&] {
    RequireWritable(path);
    const u32 n = TextLength(s);
    KOB::RCPtr<KOB::IBlock> block;
    u32 old = 0;
    if (KOB::FS::Exists(path)) {
      KOB::FS::OpenFile(block, path, kOpenAppend);
      old = block->GetSize();
    } else {
      KOB::FS::OpenFile(block, path, kOpenRewrite);
    }
    if (n > std::numeric_limits<u32>::max() - old) throw Refused{"the file would pass 4 GB"};
    block->SetSize(old + n);
    if (n) block->Write(old, s.Text(), n);
    block->Flush();
  });
  return kNativeDone;
}

s32 DeleteFile(CInterpreter& in) {
  StrArg name(in);
  const char* path = name.Text();
  Guarded(in, "DeleteFile", "delete", path, [&] {
    RequireWritable(path);
    if (KOB::FS::Exists(path)) KOB::FS::Delete(path);
  });
  return kNativeDone;
}

void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

bool IsScriptWritePath(const char* path) {
  static const char kMount[] = "write/";
  if (!path || !KOB::FS::IsSafePath(path) || std::strchr(path, '\\')) return false;
  for (std::size_t k = 0; k + 1 < sizeof kMount; ++k)
    if (std::tolower(static_cast<unsigned char>(path[k])) != kMount[k]) return false;
  const char* rest = path + sizeof kMount - 1;
  return *rest && *rest != '/';
}

void RegisterGameFileNatives() {
  Add(FileExists, "bool FileExists(string filename)");
  Add(ReadFile, "string ReadFile(string filename)");
  Add(WriteFile, "void WriteFile(string filename, string s)");
  Add(AppendFile, "void AppendFile(string filename, string s)");
  Add(DeleteFile, "void DeleteFile(string filename)");
}

}  // namespace ZUN
