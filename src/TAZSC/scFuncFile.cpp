#include "TAZSC/scFuncFile.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KOB/crRegex.h"
#include "KOB/crString.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "KOB/fsBlockStream.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "KOB/loc.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

const char* FileErrorReason(const KOB::Exception& e) {
  namespace FS = KOB::FS;
  if (dynamic_cast<const FS::ExBadPath*>(&e)) return "the path leaves its mount";
  if (dynamic_cast<const FS::ExAccessDenied*>(&e)) return "access denied";
  if (dynamic_cast<const FS::ExSharingViolation*>(&e)) return "the file is in use";
  if (dynamic_cast<const FS::ExNotFound*>(&e)) return "not found";
  if (dynamic_cast<const FS::ExDiskFull*>(&e)) return "disk full";
  if (dynamic_cast<const FS::ExWriteProtect*>(&e)) return "write-protected";
  if (dynamic_cast<const KOB::CWinFS::InvalidFileName*>(&e)) return "invalid file name";
  if (dynamic_cast<const KOB::Regex::ExInvalidSyntax*>(&e)) return "invalid pattern";
  if (dynamic_cast<const FS::Exception*>(&e)) return "file system error";
  return "system error";
}

namespace {

using KOB::RCPtr;

// ReadFile holds the whole file and the strings made of it at once; larger files are refused
// rather than risking the game's memory on a script's say-so.
constexpr u32 kMaxReadFileSize = 256u << 20;
// WriteFile and AppendFile gather lines into writes of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Open flags of the file natives.
constexpr u32 kOpenRead = KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ;  // 17
constexpr u32 kOpenRewrite = KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE |
                             KOB::FS::OPEN_SHARE_WRITE;                       // 46
constexpr u32 kOpenAppend = KOB::FS::OPEN_WRITE | KOB::FS::OPEN_SHARE_WRITE;  // 34
constexpr u32 kOpenCreate =
    KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_SHARE_WRITE;  // 38

// Regex flag of the listing patterns: letter case ignored, as in the file names themselves.
constexpr int kListPatternFlags = KOB::Regex::CASELESS;

void PushText(CInterpreter& in, const char* text, std::size_t length) {
  ScriptString* s = ScriptString::New(text, length);
  if (!s) ReportScriptError(in, "A text of %zu bytes does not fit a string", length);
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}
void PushText(CInterpreter& in, const std::string& text) { PushText(in, text.data(), text.size()); }

// A popped string argument, released with the scope.
class StringArg {
 public:
  explicit StringArg(CInterpreter& in) : m_String(in.PopString()) {}
  ~StringArg() { ScriptString::Release(m_String); }
  StringArg(const StringArg&) = delete;
  StringArg& operator=(const StringArg&) = delete;
  const char* Text() const { return ScriptString::TextOf(m_String); }

 private:
  ScriptString* m_String;
};

// Runs body; an exception it throws becomes a script error "<native>: <what>: <reason>" and
// false, so nothing unwinds through the interpreter. Only ExCritical, which ends the program,
// passes.
template <class Body>
bool Guarded(CInterpreter& in, const char* native, const std::string& what, Body&& body) {
  const char* reason;
  try {
    body();
    return true;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    reason = FileErrorReason(e);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::length_error&) {
    reason = "out of memory";
  } catch (const std::exception&) {
    reason = "system error";
  }
  ReportScriptError(in, "%s: %s: %s", native, what.c_str(), reason);
  return false;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// The string array behind a "stringarray *" operand; null after the message for the null
// descriptor or one that names no array.
CKQSCArrayStr* ArrayAt(CInterpreter& in, Descriptor d, const char* native) {
  void* at = d.IsNull() ? nullptr : d.Resolve(sizeof(CellRef));
  CKQSCArrayStr* a = nullptr;
  if (at) {
    CellRef r;
    std::memcpy(&r, at, 4);
    a = CKQSCArrayStr::FromRef(r);
  }
  if (!a) ReportScriptError(in, "Invalid descriptor in %s", native);
  return a;
}

void SetCell(StringCell& cell, ScriptString* s) {
  cell.Clear();
  cell.Own(s);
}

// Calls line(start, length) for each line of the text. Lines end at CR LF, a lone LF or a lone
// CR; a last line without terminator counts, a terminator at the very end adds no empty line.
template <class LineFn>
void ForEachLine(const char* text, std::size_t size, LineFn&& line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < size;) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    line(start, i - start);
    i += c == '\r' && i + 1 < size && text[i + 1] == '\n' ? 2 : 1;
    start = i;
  }
  if (start < size) line(start, size - start);
}

// --- string array files ---

s32 StrArrReadFile(CInterpreter& in) {
  const char* native = "StrArrReadFile";
  StringArg name(in);
  CKQSCArrayStr* a = ArrayAt(in, in.PopDescriptor(), native);
  if (!a) return kNativeDone;
  // Emptied whether or not the file can be read, so a failure never leaves a partial result.
  a->Resize(0);
  SetCell(a->Storage()[0], ScriptString::AddRef(GetCellEmptyString()));

  const char* path = name.Text();
  Guarded(in, native, "cannot read " + Quoted(path), [&] {
    if (!KOB::FS::IsSafePath(path)) KOB_THROW(KOB::FS::ExBadPath);
    if (!KOB::FS::Exists(path)) return;
    RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, kOpenRead);
    const u32 size = block->GetSize();
    if (size > kMaxReadFileSize) {
      ReportScriptError(in, "%s: cannot read %s: the file is larger than %u bytes", native,
                        Quoted(path).c_str(), unsigned(kMaxReadFileSize));
      return;
    }
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);  // not zeroed: read over at once
    if (size) block->Read(0, bytes.get(), size);
    block.Reset();
    const char* data = bytes.get();

    std::size_t count = 0;
    ForEachLine(data, size, [&](std::size_t, std::size_t) { ++count; });
    if (count > std::size_t(kMaxArrayIndex)) {
      ReportScriptError(in, "%s: cannot read %s: more than %d lines", native, Quoted(path).c_str(),
                        int(kMaxArrayIndex));
      return;
    }
    a->Resize(s32(count));
    std::vector<StringCell>& cells = a->Storage();
    std::size_t i = 0;
    bool allocated = true;
    ForEachLine(data, size, [&](std::size_t start, std::size_t length) {
      ScriptString* s = allocated ? ScriptString::New(data + start, length) : nullptr;
      allocated = s != nullptr;
      if (s) SetCell(cells[++i], s);
    });
    if (!allocated) {
      a->Resize(0);
      throw std::bad_alloc();
    }
  });
  return kNativeDone;
}

// Writes every element followed by CR LF.
void WriteLines(KOB::IWriteStream& stream, CKQSCArrayStr& a) {
  std::string chunk;
  std::vector<StringCell>& cells = a.Storage();
  for (std::size_t i = 1; i < cells.size(); ++i) {
    chunk += ScriptString::TextOf(cells[i].Get());
    chunk += "\r\n";
    if (chunk.size() >= kWriteChunk) {
      stream.Write(chunk.data(), u32(chunk.size()));
      chunk.clear();
    }
  }
  if (!chunk.empty()) stream.Write(chunk.data(), u32(chunk.size()));
  stream.Close();
}

s32 StrArrWriteFile(CInterpreter& in) {
  const char* native = "StrArrWriteFile";
  StringArg name(in);
  CKQSCArrayStr* a = ArrayAt(in, in.PopDescriptor(), native);
  if (!a) return kNativeDone;
  const char* path = name.Text();
  Guarded(in, native, "cannot write " + Quoted(path), [&] {
    RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, kOpenRewrite);
    RCPtr<KOB::IWriteStream> stream;
    KOB::CreateWriteBlockStream(stream, block);
    WriteLines(*stream, *a);
  });
  return kNativeDone;
}

s32 StrArrAppendFile(CInterpreter& in) {
  const char* native = "StrArrAppendFile";
  StringArg name(in);
  CKQSCArrayStr* a = ArrayAt(in, in.PopDescriptor(), native);
  if (!a) return kNativeDone;
  const char* path = name.Text();
  Guarded(in, native, "cannot append to " + Quoted(path), [&] {
    RCPtr<KOB::IBlock> block;
    RCPtr<KOB::IWriteStream> stream;
    if (KOB::FS::Exists(path)) {
      KOB::FS::OpenFile(block, path, kOpenAppend);
      KOB::CreateAppendBlockStream(stream, block);
    } else {
      KOB::FS::OpenFile(block, path, kOpenCreate);
      KOB::CreateWriteBlockStream(stream, block);
    }
    WriteLines(*stream, *a);
  });
  return kNativeDone;
}

// --- folder listings ---

// What the pattern extracts from a name: group 1 of the first match when the pattern has
// groups, else the whole first match; false when it does not match.
bool Extract(KOB::Regex& re, const char* name, std::string& out) {
  RCPtr<KOB::Regex::MatchResults> results;
  re.Match(results, name);
  if (!results || results->GetMatchCount() == 0) return false;
  RCPtr<KOB::Regex::MatchGroups> match;
  results->GetMatch(match, 0);
  KOB::Regex::Range range;
  match->GetGroup(range, match->GetGroupCount() > 1 ? 1 : 0);
  out = range.ToString();
  return true;
}

// Joins what each entry that is not a folder contributes; re null: its whole name.
std::string Collect(KOB::FS::IEnum& e, KOB::Regex* re) {
  std::vector<std::string> items;
  std::string item;
  for (; e.IsValid(); e.Next()) {
    if (e.GetAttributes() & KOB::FS::ATTR_FOLDER) continue;
    if (!re)
      items.emplace_back(e.GetName());
    else if (Extract(*re, e.GetName(), item))
      items.push_back(item);
  }
  std::string joined;
  KOB::Join(joined, ", ", items);
  return joined;
}

s32 ListFiles(CInterpreter& in) {
  StringArg folder(in);
  std::string result;
  Guarded(in, "ListFiles", "cannot list " + Quoted(folder.Text()), [&] {
    RCPtr<KOB::FS::IEnum> e;
    KOB::FS::FindFirst(e, folder.Text());
    result = Collect(*e, nullptr);
  });
  PushText(in, result);
  return kNativeDone;
}

template <bool Recursive>
s32 ListFilesMatching(CInterpreter& in) {
  const char* native = Recursive ? "ListFilesRec" : "ListFiles";
  StringArg pattern(in);
  StringArg folder(in);
  std::string result;
  RCPtr<KOB::Regex> re;
  if (Guarded(in, native, "bad pattern " + Quoted(pattern.Text()),
              [&] { KOB::Regex::Create(re, pattern.Text(), kListPatternFlags); })) {
    Guarded(in, native, "cannot list " + Quoted(folder.Text()), [&] {
      RCPtr<KOB::FS::IEnum> e;
      if (Recursive)
        KOB::FS::CreateRecursiveEnum(e, folder.Text());
      else
        KOB::FS::FindFirst(e, folder.Text());
      result = Collect(*e, re.Get());
    });
  }
  PushText(in, result);
  return kNativeDone;
}

// --- text services and diagnostics ---

s32 GetProcessorDescription(CInterpreter& in) {
  static std::string description;
  static bool known = false;
  if (!known)
    known = Guarded(in, "GetProcessorDescription", "no processor record",
                    [&] { description = KOB::CPUInfo().GetName(); });
  PushText(in, description);
  return kNativeDone;
}

s32 GetLanguage(CInterpreter& in) {
  const char* language = KOB::GetLanguage();
  PushText(in, language, std::strlen(language));
  return kNativeDone;
}

s32 Translate(CInterpreter& in) {
  StringArg text(in);
  std::string out;
  Guarded(in, "Translate", "cannot translate " + Quoted(text.Text()),
          [&] { KOB::Translate(out, text.Text()); });
  PushText(in, out);
  return kNativeDone;
}

template <u32 N>
s32 Translatef(CInterpreter& in) {
  std::vector<std::string> params(N);
  for (u32 i = N; i-- > 0;) params[i] = StringArg(in).Text();
  StringArg format(in);
  std::string out;
  Guarded(in, "Translatef", "cannot translate " + Quoted(format.Text()),
          [&] { KOB::FormatTranslatedStrings(out, format.Text(), params); });
  PushText(in, out);
  return kNativeDone;
}

s32 DumpRunningCode(CInterpreter& in) {
  const s32 count = in.PopInt();
  const u8* code = in.GetCode();
  const u32 at = in.GetInstructionOffset();
  if (!code || at >= in.GetCodeSize()) return kNativeDone;
  // The listing stops at END or at the end of the code, so any count is bounded by the code.
  DumpCode(code + at, code + in.GetCodeSize(), count < 0 ? 0u : u32(count));
  return kNativeDone;
}

}  // namespace

void RegisterFileNatives(NativeRegistry& r) {
  r.AddNative(StrArrReadFile, "void stringarray::ReadFile(stringarray *this, string filename)",
              true);
  r.AddNative(StrArrWriteFile, "void stringarray::WriteFile(stringarray *this, string filename)",
              true);
  r.AddNative(StrArrAppendFile, "void stringarray::AppendFile(stringarray *this, string filename)",
              true);
  r.AddNative(ListFiles, "string ListFiles(string folder)", true);
  r.AddNative(ListFilesMatching<false>, "string ListFiles(string folder, string regexp)", true);
  r.AddNative(ListFilesMatching<true>, "string ListFilesRec(string folder, string regexp)", true);
  r.AddNative(GetProcessorDescription, "string GetProcessorDescription()", true);
  r.AddNative(GetLanguage, "string GetLanguage()", true);
  r.AddNative(Translate, "string Translate(string str)", true);
  r.AddNative(Translatef<1>, "string Translatef(string format, string str1)", true);
  r.AddNative(Translatef<2>, "string Translatef(string format, string str1, string str2)", true);
  r.AddNative(Translatef<3>,
              "string Translatef(string format, string str1, string str2, string str3)", true);
  r.AddNative(Translatef<4>,
              "string Translatef(string format, string str1, string str2, string str3, "
              "string str4)",
              true);
  r.AddNative(Translatef<5>,
              "string Translatef(string format, string str1, string str2, string str3, "
              "string str4, string str5)",
              true);
  r.AddNative(DumpRunningCode, "void DumpCode(int nInstrCnt)", true);
}

}  // namespace TAZSC
