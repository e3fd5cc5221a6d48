/*
 * Serves a file system from a folder tree of the host, reached through PL calls relative to an
 * opened root. ToNativePath checks a path and brings it to '/' form; WithFolding then tries it as
 * spelt and, if a name is missing, once more with the letter case found on disk, which FoldFrom
 * reads from cached folder listings. Open files are recorded in one process-wide table by device
 * and inode: OpenFile adds a record, the block's destructor takes it out, and Delete, Rename and
 * Replace refuse files found there. System failures travel as errno values until CheckError turns
 * them into exceptions.
 */
#include "KOB/fsWin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "KOB/blkMemBlock.h"
#include "platform/plFile.h"

namespace KOB {

namespace {

// Folds ASCII letters only; bytes of multi-byte characters pass unchanged, so names that differ in
// the case of an accented letter stay different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string LowerText(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

// "a/b/c" gives "a/b"; a path without '/' gives the empty string, which stands for the root folder
// throughout this class.
std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder adds no '/', so paths stay relative to the root instead of becoming absolute.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + '/' + name;
}

// ENOTDIR counts as missing because a file may hold one spelling of a middle component while a
// folder holds another; folding can still find the folder.
bool IsMissing(int e) { return e == ENOENT || e == ENOTDIR; }

// An exception of the table below that carries the system's error number.
template <class Ex>
Ex SystemError(int e) {
  Ex x;
  x.SetSystemError(e);
  return x;
}

// The error table: errno values to the file-system exceptions. 0 and EEXIST report nothing; the
// caller decides what an existing name means.
void CheckError(int e) {
  switch (e) {
    case 0:
    case EEXIST:
      return;
    case ENOENT:
      KOB_THROW(SystemError<FS::ExFileNotFound>, e);
    case ENOTDIR:
      KOB_THROW(SystemError<FS::ExPathNotFound>, e);
    case EMFILE:
    case ENFILE:
      KOB_THROW(SystemError<FS::ExTooManyOpenFiles>, e);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EBADF:
      KOB_THROW(SystemError<FS::ExAccessDenied>, e);
    case EXDEV:
      KOB_THROW(SystemError<FS::ExBadPath>, e);
    case ENODEV:
    case ENXIO:
      KOB_THROW(SystemError<FS::ExVolumeNotFound>, e);
    case EROFS:
      KOB_THROW(SystemError<FS::ExWriteProtect>, e);
    case ENOMEDIUM:
      KOB_THROW(SystemError<FS::ExNotReady>, e);
    case EBUSY:
    case ETXTBSY:
      KOB_THROW(SystemError<FS::ExSharingViolation>, e);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      KOB_THROW(SystemError<FS::ExDiskFull>, e);
    case EILSEQ:
      KOB_THROW(SystemError<FS::ExNoUnicodeTranslation>, e);
    // Whatever is not listed still throws, as the base type, so code after a CheckError call can
    // rely on the value having been 0 or EEXIST.
    default:
      KOB_THROW(SystemError<FS::Exception>, e);
  }
}

// Sharing modes are kept in-process, over every native file system object, by file identity.
struct OpenFiles {
  // Guards byFile. The list holds one element per open block, duplicates included, and a key is
  // erased with its last element, because IsOpen looks only for the key.
  CriticalSection lock;
  std::map<std::pair<u64, u64>, std::vector<u32>> byFile;  // (device, inode) -> open flags
};

OpenFiles& Opened() {
  static OpenFiles* files = new OpenFiles;  // outlives every static that may close a file
  return *files;
}

// Truncating counts as writing even when OPEN_WRITE is not given, so it conflicts with an open
// file that does not share writes.
u32 Access(u32 flags) {
  u32 a = flags & (FS::OPEN_READ | FS::OPEN_WRITE);
  if (flags & FS::OPEN_TRUNCATE) a |= FS::OPEN_WRITE;
  return a;
}

// A new open with flags is refused if it asks for an access that an open file does not share, or
// if it does not share an access that an open file holds.
bool Admits(const std::vector<u32>& open, u32 flags) {
  // The test runs both ways. With a file open as READ + SHARE_READ, a new READ + SHARE_READ is
  // admitted, while a new READ + WRITE + SHARE_READ fails because the holder does not share
  // writes. An empty list admits everything.
  const u32 want = Access(flags);
  for (u32 f : open) {
    const u32 held = Access(f);
    if ((want & FS::OPEN_READ) && !(f & FS::OPEN_SHARE_READ)) return false;
    if ((want & FS::OPEN_WRITE) && !(f & FS::OPEN_SHARE_WRITE)) return false;
    if ((held & FS::OPEN_READ) && !(flags & FS::OPEN_SHARE_READ)) return false;
    if ((held & FS::OPEN_WRITE) && !(flags & FS::OPEN_SHARE_WRITE)) return false;
  }
  return true;
}

// Works by identity and not by name, so a file opened under another spelling or through a hard
// link is found too. Files held by other processes are not seen.
bool IsOpen(const PL::FileInfo& info) {
  OpenFiles& files = Opened();
  CriticalSectionLock lock(files.lock);
  return files.byFile.count({info.device, info.inode}) != 0;
}

// Packs eight 16-bit fields, low byte first whatever the host's byte order: the year 2024 (0x07E8)
// is stored as E8 07. The day of the week comes before the day of the month.
RCPtr<IBlock> TimeBlock(const PL::LocalTime& t) {
  const u16 fields[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second,
                         t.milliseconds};
  u8 bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = u8(fields[i]);
    bytes[2 * i + 1] = u8(fields[i] >> 8);
  }
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(16);
  b->Write(0, bytes, 16);
  return b;
}

// Folder listings remembered for letter-case lookups; more are dropped all at once.
constexpr std::size_t kCaseCacheFolders = 256;

}  // namespace

// A native file held open; reads and writes are positional, so blocks need no shared lock.
class CWinFS::Block : public IBlock, public CRefCounted {
 public:
  // Takes over fd and the record already pushed to Opened(). The flags must be the very value that
  // was pushed, since the destructor finds the record by it.
  Block(int fd, u32 flags, std::pair<u64, u64> id) : m_Fd(fd), m_Flags(flags), m_Id(id) {}
  ~Block() override {
    OpenFiles& files = Opened();
    {
      CriticalSectionLock lock(files.lock);
      auto it = files.byFile.find(m_Id);
      if (it != files.byFile.end()) {
        auto& v = it->second;
        // Two blocks on one file with equal flags have interchangeable records, so removing the
        // first equal one is enough.
        auto f = std::find(v.begin(), v.end(), m_Flags);
        if (f != v.end()) v.erase(f);
        if (v.empty()) files.byFile.erase(it);
      }
    }
    // Closed after the record is gone: while fd is open the inode number cannot pass to a new
    // file, which would otherwise seem to be held open.
    PL::CloseFile(m_Fd);
  }

  // The range is checked before the empty case, so a zero-byte read beyond the end still throws,
  // while one within the file succeeds even without read access.
  void Read(u32 offset, void* buffer, u32 count) override {
    CheckRange(offset, count);
    if (count == 0) return;
    if (!(m_Flags & FS::OPEN_READ)) KOB_THROW(FS::ExAccessDenied);
    Transfer(PL::ReadAt(m_Fd, offset, buffer, count));
  }
  // Writing never extends the file; the caller grows it with SetSize first. Unlike Read, even a
  // zero-byte write needs write access.
  void Write(u32 offset, const void* data, u32 count) override {
    CheckRange(offset, count);
    CheckWritable();
    if (count == 0) return;
    Transfer(PL::WriteAt(m_Fd, offset, data, count));
  }
  u32 GetSize() override {
    PL::FileInfo info;
    CheckError(PL::StatFile(m_Fd, info));
    if (info.size > 0xFFFFFFFFu) KOB_THROW(FS::Exception);  // a block addresses 4 GiB - 1
    return u32(info.size);
  }
  void SetSize(u32 size) override {
    CheckWritable();
    CheckError(PL::SetFileSize(m_Fd, size));
  }
  // Only a file opened for writing is synced: nothing was written through any other, and a sync
  // waits for the disk (a save listing flushed every slot it read).
  void Flush() override {
    if (m_Flags & FS::OPEN_WRITE) CheckError(PL::SyncFile(m_Fd));
  }

 private:
  void CheckRange(u32 offset, u32 count) {
    const u32 n = GetSize();
    // Subtracting avoids 32-bit overflow: offset 16 with count 0xFFFFFFF8 would add up to 8 and
    // pass. With n = 100 and offset 90, a count of 20 exceeds the 10 bytes left and throws. The
    // size is asked anew each time, so a resize through another block is noticed.
    if (offset > n || count > n - offset) KOB_THROW(FS::Exception);
  }
  // Writable means opened for writing or sharing writes; the latter alone reaches the system,
  // which refuses the write.
  void CheckWritable() {
    if (!(m_Flags & (FS::OPEN_WRITE | FS::OPEN_SHARE_WRITE))) KOB_THROW(FS::ExWriteProtect);
    if (!(m_Flags & FS::OPEN_WRITE)) KOB_THROW(FS::ExAccessDenied);
  }
  // A short transfer throws the plain exception without a system error number; other results go
  // through the error table.
  static void Transfer(int e) {
    if (e == PL::kShortTransfer) KOB_THROW(FS::Exception);
    CheckError(e);
  }

  int m_Fd;
  u32 m_Flags;
  std::pair<u64, u64> m_Id;
};

// A snapshot of one folder's listing, sorted by name; names beginning with '.' are left out.
class CWinFS::Enum : public FS::IEnum, public CRefCounted {
 public:
  // Keeps two prefixes: native, in the spelling found on disk, for StatPath, and folder, as the
  // caller wrote it, for the paths handed out. The reference to the owner keeps the root open for
  // as long as the enumerator lives.
  Enum(RCPtr<CWinFS> owner, std::string native, const char* folder,
       std::vector<PL::FolderEntry> entries)
      : m_Owner(std::move(owner)), m_Native(std::move(native)), m_Entries(std::move(entries)) {
    m_Path = folder;
    if (!m_Path.empty() && m_Path.back() != '/') m_Path += '/';
    m_PrefixLength = m_Path.size();
  }

  bool IsValid() override { return m_Index < m_Entries.size(); }
  void Next() override {
    Require();
    ++m_Index;
    m_AttributesKnown = false;
  }
  const char* GetName() override {
    Require();
    return m_Entries[m_Index].name.c_str();
  }
  const char* GetPath() override {
    Require();
    // Cuts off the previous entry's name and reuses the buffer, so a pointer returned earlier is
    // not valid after the next GetPath call.
    m_Path.resize(m_PrefixLength);
    m_Path += m_Entries[m_Index].name;
    return m_Path.c_str();
  }
  u32 GetAttributes() override {
    // Past the end this returns 0, where GetName, GetPath and Next throw.
    if (!IsValid()) return 0;
    // Looked up on first request and kept until Next, so a listing that never asks for attributes
    // costs no stat per entry. The folder mark comes from the listing; the stat adds only the
    // read-only mark, and if it fails the entry counts as writable.
    if (!m_AttributesKnown) {
      const auto& e = m_Entries[m_Index];
      m_Attributes = e.folder ? u32(FS::ATTR_FOLDER) : 0u;
      PL::FileInfo info;
      if (PL::StatPath(m_Owner->m_Root, Join(m_Native, e.name).c_str(), info) == 0 &&
          !info.writable)
        m_Attributes |= FS::ATTR_READONLY;
      m_AttributesKnown = true;
    }
    return m_Attributes;
  }

 private:
  void Require() {
    if (!IsValid()) KOB_THROW(FS::Exception);
  }

  RCPtr<CWinFS> m_Owner;
  std::string m_Native;
  std::vector<PL::FolderEntry> m_Entries;
  std::size_t m_Index = 0;
  std::string m_Path;
  std::size_t m_PrefixLength = 0;
  u32 m_Attributes = 0;
  bool m_AttributesKnown = false;
};

CWinFS::CWinFS(const char* root) {
  PL::FileInfo info;
  int e = PL::OpenRoot(root, m_Root, m_RootPath);
  if (e == 0 && (PL::StatPath(m_Root, "", info) != 0 || !info.folder)) e = ENOTDIR;
  // The destructor does not run when a constructor throws, so the root is closed here. Whatever
  // went wrong, the caller sees ExPathNotFound.
  if (e) {
    PL::CloseRoot(m_Root);
    m_Root = -1;
    KOB_THROW(FS::ExPathNotFound);
  }
}

CWinFS::~CWinFS() { PL::CloseRoot(m_Root); }

// Returns the path relative to the root, with '/' separators and neither a leading "./" nor a
// trailing '/'; null and "" give the root. For example ".\Data\maps\" becomes "Data/maps". Letter
// case is left alone; a component that breaks a naming rule throws.
std::string CWinFS::ToNativePath(const char* path) {
  if (!path || !*path) return std::string();
  if (!FS::IsSafePath(path)) KOB_THROW(FS::ExBadPath);
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() >= 2 && p[0] == '.' && p[1] == '/') p.erase(0, 2);
  // A trailing separator is allowed and dropped; every other empty component is a doubled one.
  if (!p.empty() && p.back() == '/') p.pop_back();
  std::size_t start = 0;
  // Visits one component per round. For "a/b" start is 0, then 2, then 4, which is past the size
  // of 3 and ends the loop. For "a//b" the second round has start = end = 2, an empty component,
  // and throws.
  while (start <= p.size() && !p.empty()) {
    std::size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (end == start) KOB_THROW(InvalidChar, path, '\\');
    for (std::size_t i = start; i < end; ++i) {
      // Unsigned, so that bytes of 128 and above are not negative and mistaken for control
      // characters.
      const unsigned char c = u8(p[i]);
      if (c < 32 || std::strchr("\"*:<>?|", c)) KOB_THROW(InvalidChar, path, char(c));
    }
    // Besides names like "a." this refuses the components "." and "..".
    if (p[end - 1] == '.') KOB_THROW(EndsWithDot, path);
    if (p[start] == ' ' || p[end - 1] == ' ') KOB_THROW(BeginsWithSpace, path);
    // Looks at a name only if its fourth character is a dot: "Nul.txt" is refused, "null.txt"
    // passes.
    if (end - start >= 4 && p[start + 3] == '.') {
      const std::string head = LowerText(p.substr(start, 3));
      if (head == "con" || head == "prn" || head == "aux" || head == "nul")
        KOB_THROW(ReservedWinName, path);
    }
    start = end + 1;
  }
  return p;
}

// Holds the lock for the whole recursion, as FoldFrom uses the cache without locking. The result
// of FoldFrom is not needed: when the path does not exist in full, out still holds the best
// spelling found, which is what a caller about to create the last name wants.
std::string CWinFS::FoldCase(const std::string& path) {
  CriticalSectionLock lock(m_CaseLock);
  std::string out;
  FoldFrom(std::string(), path, 0, out);
  return out;
}

// Resolves path from start on, below the already resolved folder; true when every component
// exists. With "Data/Maps" on disk, "data/maps/new.txt" goes through start 0, 5 and 10; "new.txt"
// is not listed, so the result is false with out = "Data/Maps/new.txt". Call with m_CaseLock held.
bool CWinFS::FoldFrom(const std::string& resolved, const std::string& path, std::size_t start,
                      std::string& out) {
  if (start >= path.size()) {
    out = resolved;
    return true;
  }
  // Set before any failing return, so out always has the resolved part followed by the rest as
  // given.
  out = Join(resolved, path.substr(start));
  std::size_t end = path.find('/', start);
  if (end == std::string::npos) end = path.size();
  const std::string comp = path.substr(start, end - start);
  PL::FileInfo info;
  if (PL::StatPath(m_Root, resolved.c_str(), info) != 0 || !info.folder) return false;
  auto it = m_CaseCache.find(resolved);
  // Adding or removing an entry changes the folder's modification time, so a listing changed from
  // outside the class is read again.
  if (it == m_CaseCache.end() || it->second.stamp != info.modifiedNs) {
    std::vector<PL::FolderEntry> entries;
    if (PL::ListFolder(m_Root, resolved.c_str(), entries) != 0) return false;
    if (m_CaseCache.size() >= kCaseCacheFolders) m_CaseCache.clear();
    FolderNames& names = m_CaseCache[resolved];
    names.stamp = info.modifiedNs;
    names.byLower.clear();
    for (const auto& e : entries) names.byLower[LowerText(e.name)].push_back(e.name);
    // Where several names differ only in case, the smallest one is taken.
    for (auto& [lower, spellings] : names.byLower) std::sort(spellings.begin(), spellings.end());
    // Looked up again because the old iterator was end() or may have been invalidated by the
    // clear.
    it = m_CaseCache.find(resolved);
  }
  auto hit = it->second.byLower.find(LowerText(comp));
  if (hit == it->second.byLower.end()) return false;
  // A copy: resolving deeper folders may clear the cache. The name as spelt comes first; a
  // spelling under which the rest of the path is missing gives way to the next one.
  std::vector<std::string> spellings = hit->second;
  const auto exact = std::find(spellings.begin(), spellings.end(), comp);
  // Moves the exact spelling to the front and keeps the others in order: DATA, Data, data becomes
  // data, DATA, Data when "data" was asked for.
  if (exact != spellings.end()) std::rotate(spellings.begin(), exact, exact + 1);
  std::string attempt;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    if (FoldFrom(Join(resolved, spellings[i]), path, end + 1, attempt)) {
      out = attempt;
      return true;
    }
    // If every spelling fails, the attempt with the preferred one is the answer; later failures do
    // not overwrite it.
    if (i == 0) out = attempt;
  }
  return false;
}

// Called before names are created, moved or removed, so that lookups do not depend on the folder's
// time stamp alone. It takes m_CaseLock itself.
void CWinFS::ForgetCase() {
  CriticalSectionLock lock(m_CaseLock);
  m_CaseCache.clear();
}

// Leaves in path the spelling of the last try, which callers go on to use for the actual change.
// op returns an errno value and may run twice, so what it captures must stand being filled again.
// Errors other than a missing name are returned at once.
template <class Op>
int CWinFS::WithFolding(std::string& path, Op op) {
  int e = op(path);
  if (!IsMissing(e)) return e;
  std::string folded = FoldCase(path);
  if (folded == path) return e;
  path = std::move(folded);
  return op(path);
}

// Tells a missing name from a missing folder: for "a/b.txt" it throws ExFileNotFound when "a" is a
// folder and ExPathNotFound otherwise. A name without '/' has the root as its parent.
void CWinFS::ThrowMissing(const std::string& path) {
  const std::string parent = FoldCase(ParentOf(path));
  PL::FileInfo info;
  if (PL::StatPath(m_Root, parent.c_str(), info) == 0 && info.folder)
    KOB_THROW(SystemError<FS::ExFileNotFound>, ENOENT);
  KOB_THROW(SystemError<FS::ExPathNotFound>, ENOENT);
}

void CWinFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  std::string p = ToNativePath(path);
  if (p.empty()) KOB_THROW(FS::ExAccessDenied);  // the root folder is no file
  const bool create = flags & FS::OPEN_CREATE, truncate = flags & FS::OPEN_TRUNCATE;
  // Truncating an existing file needs OPEN_WRITE; only together with OPEN_CREATE may it be left
  // out.
  if (truncate && !create && !(flags & FS::OPEN_WRITE)) KOB_THROW(FS::Exception);
  unsigned how = 0;
  if (flags & FS::OPEN_READ) how |= PL::FILE_READ;
  if ((flags & FS::OPEN_WRITE) || truncate) how |= PL::FILE_WRITE;
  // Create alone insists on a new file and fails if the name exists; create with truncate also
  // accepts an existing file and empties it.
  if (create) how |= PL::FILE_CREATE | (truncate ? 0u : unsigned(PL::FILE_EXCLUSIVE));
  // Folding after a failure would be too late here: creating "save.dat" succeeds at once and would
  // leave it beside an existing "Save.dat".
  if (create) {
    // A new file lands on the name the folder already holds in another letter case.
    p = FoldCase(p);
    ForgetCase();
  }
  int fd = -1;
  int e = WithFolding(p, [&](const std::string& q) { return PL::OpenFile(m_Root, q.c_str(), how, fd); });
  if (e == ENOENT) ThrowMissing(p);
  if (e == EEXIST) KOB_THROW(FS::Exception);  // a new file was asked for
  CheckError(e);
  PL::FileInfo info;
  // Asked of the descriptor and not the path, so the identity is that of the file really opened.
  // Until a Block owns fd, each failing route has to close it.
  if (int se = PL::StatFile(fd, info)) {
    PL::CloseFile(fd);
    CheckError(se);
  }
  if (!info.regular) {
    PL::CloseFile(fd);
    KOB_THROW(SystemError<FS::ExAccessDenied>, info.folder ? EISDIR : 0);
  }
  const std::pair<u64, u64> id(info.device, info.inode);
  {
    OpenFiles& files = Opened();
    CriticalSectionLock lock(files.lock);
    auto& open = files.byFile[id];
    // Checking and recording happen under one lock; otherwise two threads could both be admitted
    // with conflicting flags.
    if (!Admits(open, flags)) {
      if (open.empty()) files.byFile.erase(id);
      PL::CloseFile(fd);
      KOB_THROW(FS::ExSharingViolation);
    }
    open.push_back(flags);
  }
  RCPtr<IBlock> block = new Block(fd, flags, id);  // owns fd and the sharing record from here
  // Done only after the sharing check, so a refused open leaves the content whole. If it fails,
  // releasing block closes fd and removes the record, and out is not touched.
  if (truncate) CheckError(PL::SetFileSize(fd, 0));
  out = std::move(block);
}

void CWinFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  std::string p = ToNativePath(folder);
  std::vector<PL::FolderEntry> entries;
  int e = WithFolding(p, [&](const std::string& q) { return PL::ListFolder(m_Root, q.c_str(), entries); });
  if (IsMissing(e)) KOB_THROW(FS::ExPathNotFound);
  CheckError(e);
  std::erase_if(entries, [](const PL::FolderEntry& x) { return x.name.empty() || x.name[0] == '.'; });
  // Compares bytes, so "B" comes before "a"; the order does not depend on how the system lists the
  // folder.
  std::sort(entries.begin(), entries.end(),
            [](const PL::FolderEntry& a, const PL::FolderEntry& b) { return a.name < b.name; });
  out = new Enum(this, p, folder ? folder : "", std::move(entries));
}

// Any system error, denied access included, gives false, but a malformed path still throws from
// ToNativePath. An empty path asks about the root.
bool CWinFS::Exists(const char* path) {
  std::string p = ToNativePath(path);
  PL::FileInfo info;
  return WithFolding(p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); }) == 0;
}

void CWinFS::Delete(const char* path) {
  std::string p = ToNativePath(path);
  if (p.empty()) KOB_THROW(FS::ExAccessDenied);
  PL::FileInfo info;
  // A symbolic link is removed itself, never what it points to.
  int e = WithFolding(
      p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info, false); });
  if (e == ENOENT) ThrowMissing(p);
  CheckError(e);
  // For a link, info describes the link itself, so it can be removed while the file it leads to is
  // open.
  if (!info.folder && IsOpen(info)) KOB_THROW(FS::ExSharingViolation);
  ForgetCase();
  CheckError(PL::RemovePath(m_Root, p.c_str(), info.folder));
}

void CWinFS::Rename(const char* oldPath, const char* newPath) {
  std::string from = ToNativePath(oldPath), to = ToNativePath(newPath);
  if (from.empty() || to.empty()) KOB_THROW(FS::ExAccessDenied);
  PL::FileInfo info;
  int e = WithFolding(from, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
  if (e == ENOENT) ThrowMissing(from);
  CheckError(e);
  if (!info.folder && IsOpen(info)) KOB_THROW(FS::ExSharingViolation);
  // A folder never moves into itself or below itself.
  if (info.folder && LowerText(to).starts_with(LowerText(from) + '/')) KOB_THROW(FS::ExAccessDenied);
  std::string target = FoldCase(to);
  PL::FileInfo there;
  if (PL::StatPath(m_Root, target.c_str(), there) == 0) {
    // Only a change of letter case may rename onto the entry itself; any other name taken fails.
    if (there.device != info.device || there.inode != info.inode) KOB_THROW(FS::ExAccessDenied);
    // Renaming "Save.dat" to "save.dat" folds the target back to "Save.dat", the entry itself, so
    // the wanted spelling of the last name is restored here. If that equals the source, there is
    // nothing to do.
    target = Join(ParentOf(target), LeafOf(to));
    if (target == from) return;
  }
  ForgetCase();
  e = PL::RenamePath(m_Root, from.c_str(), target.c_str());
  // EEXIST must be caught here, as CheckError lets it pass and the failed rename would look like a
  // success.
  if (e == EEXIST || e == EINVAL) KOB_THROW(FS::ExAccessDenied);
  // The source was found above, so a missing name now is put down to the target's folder.
  if (e == ENOENT) KOB_THROW(FS::ExPathNotFound);
  CheckError(e);
}

// Unlike Rename, this may land on an existing file, in the spelling it has on disk. Both files
// must be closed in this process, so a writer has to release its block on the source first. A
// target that does not exist is accepted.
void CWinFS::Replace(const char* from, const char* to) {
  std::string source = ToNativePath(from), target = ToNativePath(to);
  if (source.empty() || target.empty()) KOB_THROW(FS::ExAccessDenied);
  PL::FileInfo info;
  int e = WithFolding(source, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
  if (e == ENOENT) ThrowMissing(source);
  CheckError(e);
  if (info.folder) KOB_THROW(SystemError<FS::ExAccessDenied>, EISDIR);
  if (IsOpen(info)) KOB_THROW(FS::ExSharingViolation);
  target = FoldCase(target);
  PL::FileInfo there;
  if (PL::StatPath(m_Root, target.c_str(), there) == 0) {
    if (there.folder) KOB_THROW(SystemError<FS::ExAccessDenied>, EISDIR);
    if (IsOpen(there)) KOB_THROW(FS::ExSharingViolation);
  }
  ForgetCase();
  e = PL::ReplacePath(m_Root, source.c_str(), target.c_str());
  if (e == ENOENT) KOB_THROW(FS::ExPathNotFound);
  CheckError(e);
}

u32 CWinFS::GetAttributes(const char* path) {
  std::string p = ToNativePath(path);
  PL::FileInfo info;
  int e = WithFolding(p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
  if (e == ENOENT) ThrowMissing(p);
  CheckError(e);
  u32 a = 0;
  if (info.folder) a |= FS::ATTR_FOLDER;
  if (!info.writable) a |= FS::ATTR_READONLY;
  // Uses the spelling found on disk; the root has an empty leaf and is never hidden. FindFirst
  // leaves such names out of its listings.
  if (LeafOf(p).starts_with('.')) a |= FS::ATTR_HIDDEN;
  return a;
}

void CWinFS::SetAttributes(const char* path, u32 set, u32 clear) {
  if ((set | clear) & ~u32(FS::ATTR_READONLY | FS::ATTR_HIDDEN)) KOB_THROW(FS::Exception);
  std::string p = ToNativePath(path);
  PL::FileInfo info;
  int e = WithFolding(p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
  if (e == ENOENT) ThrowMissing(p);
  CheckError(e);
  // Only the read-only bit has a native form; hidden follows the name (a leading '.').
  bool readOnly = !info.writable;
  if (set & FS::ATTR_READONLY) readOnly = true;
  // Comes second, so clear wins when both masks name the read-only bit. The system is called only
  // if the state really changes.
  if (clear & FS::ATTR_READONLY) readOnly = false;
  if (readOnly != !info.writable) CheckError(PL::SetWritable(m_Root, p.c_str(), !readOnly));
}

// Makes missing parents as well: with only "a" present, "a/b/c" first fails with ENOENT, the
// recursion makes "a/b", and the second try succeeds. Folding first puts new folders inside
// existing ones of another letter case.
void CWinFS::CreateFolder(const char* path) {
  std::string p = FoldCase(ToNativePath(path));
  if (p.empty()) return;
  ForgetCase();
  int e = PL::MakeFolder(m_Root, p.c_str());
  if (e == ENOENT) {
    const std::string parent = ParentOf(p);
    if (!parent.empty()) CreateFolder(parent.c_str());
    e = PL::MakeFolder(m_Root, p.c_str());
  }
  // A folder already there counts as success, even if someone else made it between the two tries.
  if (e == EEXIST) {
    PL::FileInfo info;
    if (PL::StatPath(m_Root, p.c_str(), info) == 0 && info.folder) return;
    KOB_THROW(FS::ExAccessDenied);  // a file holds the name
  }
  if (e == ENOENT) KOB_THROW(FS::ExPathNotFound);
  CheckError(e);
}

void CWinFS::GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  out = nullptr;
  if (key == FS::KeyOSPath()) {
    std::string p = ToNativePath(path);
    PL::FileInfo info;
    // Called for its effect on p, which takes the spelling on disk; the error is ignored, so a
    // path that does not exist yet still gets its host path.
    WithFolding(p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
    const std::string full = p.empty() ? m_RootPath : m_RootPath + '/' + p;
    RCPtr<IBlock> b = CreateMemBlock(256);
    b->SetSize(u32(full.size()));
    b->Write(0, full.data(), u32(full.size()));
    out = std::move(b);
    return;
  }
  const bool creation = key == FS::KeyCreationTime();
  // An unknown key is no error: out stays null, and the path is not even looked at.
  if (!creation && key != FS::KeyModificationTime()) return;
  std::string p = ToNativePath(path);
  PL::FileInfo info;
  int e = WithFolding(p, [&](const std::string& q) { return PL::StatPath(m_Root, q.c_str(), info); });
  if (e == ENOENT) ThrowMissing(p);
  CheckError(e);
  out = TimeBlock(creation ? info.created : info.modified);
}

// A null root means the current directory. If the root cannot be opened as a folder, the
// constructor throws and out keeps its value.
void CreateNativeFS(RCPtr<IFileSystem>& out, const char* root) {
  out = new CWinFS(root ? root : ".");
}

}  // namespace KOB
