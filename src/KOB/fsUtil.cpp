/*
 * Builds common file chores on top of the FS calls: recursive listing, text reads, atomic writes
 * with recovery, tree copy and delete, path splitting and wildcard searches. CFolderEnum walks a
 * tree with a stack of enumerators, and its subclass only changes where folders are opened. Atomic
 * writers fill a temporary file and then replace the target with it; RecoverInterruptedWrites
 * tidies what an interrupted write leaves behind.
 */
#include "KOB/fsUtil.h"

#include <algorithm>
#include <cstring>

#include "KOB/crRegex.h"

namespace KOB {

CFolderEnum::CFolderEnum(const char* folder) { Start(folder); }

void CFolderEnum::Start(const char* folder) {
  RCPtr<FS::IEnum> first;
  Open(first, folder);
  m_Stack.push_back(std::move(first));
  Descend();
}

void CFolderEnum::Open(RCPtr<FS::IEnum>& out, const char* folder) { FS::FindFirst(out, folder); }

// Settles on the next entry to report, contents before their folder. A folder on top opens a
// further level, and an exhausted level is popped, exposing the folder it came from. For a folder
// a holding x, followed by a file b, the order is a/x, a, b. One pop is enough, because the entry
// below is that still valid folder; popping the first level ends the listing.
void CFolderEnum::Descend() {
  while (!m_Stack.empty() && m_Stack.back()->IsValid() &&
         (m_Stack.back()->GetAttributes() & FS::ATTR_FOLDER)) {
    RCPtr<FS::IEnum> inner;
    Open(inner, m_Stack.back()->GetPath());
    m_Stack.push_back(std::move(inner));
  }
  // The finished level gives way to its folder's own entry, which is listed next.
  if (!m_Stack.empty() && !m_Stack.back()->IsValid()) m_Stack.pop_back();
}

bool CFolderEnum::IsValid() { return !m_Stack.empty() && m_Stack.back()->IsValid(); }

void CFolderEnum::Next() {
  if (!IsValid()) KOB_THROW(FS::Exception);
  m_Stack.back()->Next();
  Descend();
}

const char* CFolderEnum::GetName() {
  if (!IsValid()) KOB_THROW(FS::Exception);
  return m_Stack.back()->GetName();
}

const char* CFolderEnum::GetPath() {
  if (!IsValid()) KOB_THROW(FS::Exception);
  return m_Stack.back()->GetPath();
}

u32 CFolderEnum::GetAttributes() { return IsValid() ? m_Stack.back()->GetAttributes() : 0; }

// Start is called here and not from the base constructor, since a virtual call there would reach
// CFolderEnum::Open. m_FS is set first because Open uses it.
CSpecificFSFolderEnum::CSpecificFSFolderEnum(RCPtr<IFileSystem> fs, const char* folder)
    : m_FS(std::move(fs)) {
  Start(folder);
}

void CSpecificFSFolderEnum::Open(RCPtr<FS::IEnum>& out, const char* folder) {
  m_FS->FindFirst(out, folder);
}

namespace FS {

namespace {

struct Entry {
  std::string path, name;
  bool folder;
};

// A snapshot of a folder's entries, so that changing the folder cannot disturb the listing.
std::vector<Entry> ListEntries(const char* folder) {
  std::vector<Entry> entries;
  RCPtr<IEnum> e;
  FindFirst(e, folder);
  for (; e->IsValid(); e->Next())
    entries.push_back({e->GetPath(), e->GetName(), (e->GetAttributes() & ATTR_FOLDER) != 0});
  return entries;
}

// Reads eight little-endian 16-bit words: bytes E8 07 give 0x07E8, which is 2024. The third word
// is passed to DateTime last. A missing value or one of another size leaves out untouched.
bool ReadTime(const char* path, const Atom& key, DateTime& out) {
  RCPtr<IBlock> value;
  GetMetadata(value, path, key);
  if (!value || value->GetSize() != 16) return false;
  u8 bytes[16];
  value->Read(0, bytes, 16);
  u16 f[8];
  for (int i = 0; i < 8; ++i) f[i] = u16(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  out = DateTime(f[0], f[1], f[3], f[4], f[5], f[6], f[7], f[2]);
  return true;
}

// False for an entry listed as a file that is a folder when reached (a symbolic link to a folder)
// or that leads outside its file system (a link out of a native root): neither is followed.
bool IsPlainFile(const std::string& path) {
  try {
    return !(GetAttributes(path.c_str()) & ATTR_FOLDER);
  } catch (const ExBadPath&) {
    return false;
  }
}

void TryDelete(const std::string& path) {
  try {
    Delete(path.c_str());
  } catch (const KOB::Exception&) {
  }
}

}  // namespace

bool ReadTextFile(const char* path, std::string& out) {
  try {
    RCPtr<IBlock> b;
    OpenFile(b, path, OPEN_READ | OPEN_SHARE_READ);
    const u32 n = b->GetSize();
    std::string text(n, '\0');
    if (n) b->Read(0, text.data(), n);
    // Cuts the text at its first zero byte: the 7 bytes abc, 0, def give "abc".
    text.resize(std::strlen(text.c_str()));
    out = std::move(text);
    return true;
  } catch (const KOB::Exception&) {
    return false;
  }
}

std::string TempFilePath(const char* path) { return std::string(path ? path : "") + kTempSuffix; }

void ReplaceFileAtomically(const char* temp, const char* path) {
  try {
    Replace(temp, path);
  } catch (const KOB::Exception&) {
    TryDelete(temp);
    // TryDelete has finished with any exception of its own, so this rethrows the one from Replace.
    throw;
  }
}

// Returns false with the target left alone when it is a folder or read-only. Otherwise write fills
// the temporary file, which is flushed and released before it takes the target's name. An
// exception of this library becomes false after an attempt to delete the temporary file; other
// types thrown by write pass to the caller.
bool WriteFileAtomically(const char* path, const std::function<void(RCPtr<IBlock>)>& write) {
  if (!path || !*path) return false;
  const std::string fresh = TempFilePath(path);
  try {
    if (Exists(path) && (GetAttributes(path) & (ATTR_FOLDER | ATTR_READONLY))) return false;
    {
      RCPtr<IBlock> b;
      // Readable too: a layered writer (a compressed block) reads back what it has stored.
      OpenFile(b, fresh.c_str(), OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNCATE);
      write(b);
      b->Flush();
    }
    ReplaceFileAtomically(fresh.c_str(), path);
  } catch (const KOB::Exception&) {
    TryDelete(fresh);
    return false;
  }
  return true;
}

std::vector<std::string> RecoverInterruptedWrites(const char* folder) {
  std::vector<std::string> done;
  std::vector<std::string> files;
  try {
    for (const Entry& e : ListEntries(folder))
      if (!e.folder) files.push_back(e.path);
  } catch (const KOB::Exception&) {
    return done;
  }
  const auto endsWith = [](const std::string& path, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The strict comparison skips a path that is nothing but the suffix, so the target cut out
    // below is never empty.
    return path.size() > n && path.compare(path.size() - n, n, suffix) == 0;
  };
  for (const std::string& path : files) {
    // Each file has its own try, so one that cannot be tidied is noted and the rest are still
    // handled.
    try {
      if (endsWith(path, kTempSuffix)) {
        // A temporary file is whole only once renamed; without its rename it is never trusted.
        Delete(path.c_str());
        done.push_back("removed the unfinished " + path);
      } else if (endsWith(path, kAsideSuffix)) {
        // An old file moved aside: it is the file when no new one took its place.
        const std::string target = path.substr(0, path.size() - std::strlen(kAsideSuffix));
        if (Exists(target.c_str())) {
          Delete(path.c_str());
          done.push_back("removed the replaced " + path);
        } else {
          Rename(path.c_str(), target.c_str());
          done.push_back("recovered " + target + " from " + path);
        }
      }
    } catch (const KOB::Exception&) {
      done.push_back("could not tidy " + path);
    }
  }
  return done;
}

bool WriteTextFile(const char* path, const std::string& text) {
  return WriteFileAtomically(path, [&](RCPtr<IBlock> b) {
    b->SetSize(u32(text.size()));
    if (!text.empty()) b->Write(0, text.data(), u32(text.size()));
  });
}

void CopyFile(const char* source, const char* target, bool raw) {
  RCPtr<IBlock> from, to;
  OpenFile(from, source,
           OPEN_READ | OPEN_SHARE_READ | OPEN_SHARE_WRITE | (raw ? u32(OPEN_RAW) : 0u));
  OpenFile(to, target, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNCATE);
  CopyBlock(from, to);
}

// target itself is not created here, only the folders below it, each before its contents.
void CopyFolderTree(const char* source, const char* target, bool recursive, bool raw) {
  for (const Entry& e : ListEntries(source)) {
    const std::string to = std::string(target) + '/' + e.name;
    if (!e.folder) {
      if (!IsPlainFile(e.path)) continue;
      CopyFile(e.path.c_str(), to.c_str(), raw);
    } else if (recursive) {
      CreateFolder(to.c_str());
      CopyFolderTree(e.path.c_str(), to.c_str(), true, raw);
    }
  }
}

void DeleteFolderTree(const char* folder) {
  DeleteFolderContents(folder);
  Delete(folder);
}

// Works depth first, so a folder's entries are deleted before the folder itself.
void DeleteFolderContents(const char* folder) {
  for (const Entry& e : ListEntries(folder)) {
    if (e.folder) DeleteFolderContents(e.path.c_str());
    Delete(e.path.c_str());
  }
}

// An earlier .bad file is deleted, so only the latest is kept. Handlers are tried in order, so
// ExCritical must be caught first to pass on to the caller; other library errors give false.
bool KeepAsBad(const char* path) {
  const std::string bad = std::string(path) + ".bad";
  try {
    if (Exists(bad.c_str())) Delete(bad.c_str());
    Rename(path, bad.c_str());
    return true;
  } catch (const ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return false;
  }
}

void GetCreationTime(const char* path, DateTime& out) { ReadTime(path, KeyCreationTime(), out); }
void GetModificationTime(const char* path, DateTime& out) {
  ReadTime(path, KeyModificationTime(), out);
}

// "a/b/c.txt" splits into "a/b" and "c.txt". A path ending in '/' gives an empty name, and one
// without '/' an empty folder.
void SplitPath(const char* path, std::string& folder, std::string& name) {
  folder.clear();
  name.clear();
  if (!path || !*path) return;
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    name = path;
    return;
  }
  folder.assign(path, slash);
  name = slash + 1;
}

// The dot is sought in the name alone, so a dot in a folder name does not count. "b.tar.gz" gives
// "b.tar" and "gz"; ".cfg" gives an empty base and "cfg".
void SplitPathExt(const char* path, std::string& folder, std::string& base, std::string& ext) {
  std::string name;
  SplitPath(path, folder, name);
  base.clear();
  ext.clear();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    base = std::move(name);
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

const char* SplitLastComponent(const char* path, u32* folderLength, u32* nameLength) {
  const std::size_t n = std::strlen(path);
  std::size_t slash = n;  // none
  // The last character is never tested, so a trailing slash stays with the name: for "a/b/" (n =
  // 4) the search starts at index 2, finds the slash at 1 and answers "b/" with lengths 1 and 2.
  // For an empty path the loop does not run.
  for (std::size_t i = n >= 1 ? n - 1 : 0; i-- > 0;)
    if (path[i] == '/') {
      slash = i;
      break;
    }
  const std::size_t start = slash == n ? 0 : slash + 1;
  if (folderLength) *folderLength = slash == n ? 0 : u32(slash);
  if (nameLength) *nameLength = u32(n - start);
  return path + start;
}

void CreateRecursiveEnum(RCPtr<IEnum>& out, const char* folder) { out = new CFolderEnum(folder); }

void CreateSpecificFSFolderEnum(RCPtr<IEnum>& out, RCPtr<IFileSystem> fs, const char* folder) {
  out = new CSpecificFSFolderEnum(std::move(fs), folder);
}

// Patterns are matched against names, ignoring case, but paths are collected, those of folders
// included. The enumerator is shared with the caller and stands at its end afterwards.
void CollectMatching(std::vector<std::string>& out, RCPtr<IEnum> e, const char* pattern) {
  RCPtr<Regex> regex;
  Regex::Create(regex, WildcardToRegex(pattern).c_str(), Regex::CASELESS);
  out.clear();
  for (; e->IsValid(); e->Next())
    if (regex->Matches(e->GetName())) out.emplace_back(e->GetPath());
}

void FindFiles(std::vector<std::string>& out, const char* folder, const char* pattern) {
  RCPtr<IEnum> e;
  FindFirst(e, folder);
  CollectMatching(out, e, pattern);
}

void FindFilesRecursive(std::vector<std::string>& out, const char* folder, const char* pattern) {
  RCPtr<IEnum> e;
  CreateRecursiveEnum(e, folder);
  CollectMatching(out, e, pattern);
}

}  // namespace FS
}  // namespace KOB
