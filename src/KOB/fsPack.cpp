/*
 * Stores a folder tree in a block pool: a folder is a block of packed entries, and an entry names
 * the block of a file or subfolder. Path operations split off the last component, let LookupFolder
 * walk to the parent, and search or edit the entries in its CDir. Edited folders in the cache are
 * written back on flush, eviction or release, others at once. m_Live maps a handle to its one
 * loaded folder, while m_OpenFiles and m_Enums hold plain pointers that open files and enumerators
 * add and remove themselves.
 */
#include "KOB/fsPack.h"

#include <algorithm>
#include <cstring>

#include "KOB/crDebug.h"

namespace KOB {

namespace {

Debug::Category g_CatPack("fsPack", true, 0);

// Deeper folders are taken for a loop in a corrupt pack; no data pack comes near it.
constexpr std::size_t kMaxDepth = 256;
// An entry is a 4-byte handle, 4-byte attributes and a 2-byte name length, little-endian, then the
// name without a terminator. An entry for "a.txt" takes 15 bytes.
constexpr std::size_t kEntryHead = 10;
constexpr std::size_t kNpos = std::string::npos;

u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 Get16(const u8* p) { return u16(p[0] | p[1] << 8); }
void Put32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool EqualNoCase(const char* a, std::size_t na, const char* b, std::size_t nb) {
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return EqualNoCase(a.data(), a.size(), b.data(), b.size());
}

// The separator is the last '/' that is not the final character; a final '/' stays in the name,
// which then matches no entry.
void SplitPath(const char* path, std::string& parent, std::string& name) {
  // The search starts at the next-to-last character, so "a/b/c" gives "a/b" and "c", while "a/b/"
  // gives "a" and "b/".
  const std::string p = path ? path : "";
  const std::size_t slash = p.size() >= 2 ? p.rfind('/', p.size() - 2) : kNpos;
  if (slash == kNpos) {
    parent.clear();
    // The one path that arrives here with a leading '/' is "/" itself, and its name becomes empty.
    name = (!p.empty() && p[0] == '/') ? p.substr(1) : p;
  } else {
    parent = p.substr(0, slash);
    name = p.substr(slash + 1);
  }
}

// The length limit comes from the 16-bit length field. A name with '/' or a zero byte would make
// ValidateEntries reject the folder at its next load.
void CheckName(const std::string& name) {
  if (name.empty() || name.size() > 65535 || name.find('/') != kNpos || name.find('\0') != kNpos)
    KOB_THROW(FS::Exception);
}

[[noreturn]] void Corrupt(const char* what) {
  KOB_ERROR(g_CatPack, "corrupt pack: %s", what);
  KOB_THROW(FS::Exception);
}

// A decoded view of one entry. name points into the folder's bytes and is not terminated, so it is
// stale once those bytes are changed.
struct Entry {
  u32 handle;
  u32 attributes;
  std::size_t length;
  const char* name;
};

// Does no bounds checks: the offset must be the start of an entry in bytes that passed
// ValidateEntries or were built by Add.
Entry EntryAt(const std::vector<u8>& bytes, std::size_t offset) {
  const u8* p = bytes.data() + offset;
  return {Get32(p), Get32(p + 4), Get16(p + 8), reinterpret_cast<const char*>(p + kEntryHead)};
}

// Every entry lies inside the bytes, with a handle and a name of 1 to 65535 bytes without '/'.
void ValidateEntries(const std::vector<u8>& bytes) {
  // Comparing with the bytes that remain, not with a summed offset, keeps the arithmetic from
  // wrapping. The walks in Find and CEnum rely on this check having passed.
  for (std::size_t o = 0; o < bytes.size();) {
    if (bytes.size() - o < kEntryHead) Corrupt("folder entry cut short");
    const Entry e = EntryAt(bytes, o);
    if (e.length == 0 || bytes.size() - o - kEntryHead < e.length) Corrupt("folder entry length");
    if (e.handle == 0) Corrupt("folder entry without a block");
    if (std::memchr(e.name, '/', e.length) || std::memchr(e.name, 0, e.length))
      Corrupt("folder entry name");
    o += kEntryHead + e.length;
  }
}

}  // namespace

// A loaded folder. Its chain lists the handles of the folders above it, root first, so that a
// folder entry leading back up is found before it loops.
class CPackFS::CDir : public CRefCounted {
 public:
  CDir(CPackFS* owner, u32 handle, std::string path, std::vector<u32> chain)
      : owner(owner), pool(owner->m_Pool), handle(handle), path(std::move(path)),
        chain(std::move(chain)) {
    owner->m_Live[handle] = this;
  }
  ~CDir() override {
    auto it = owner->m_Live.find(handle);
    // The map may hold another object under this handle by now, or none after DropFolder, so the
    // entry is erased only when it is this one.
    if (it != owner->m_Live.end() && it->second == this) owner->m_Live.erase(it);
    if (!dirty) return;
    try {
      WriteBack();
    } catch (const Exception&) {
      // The failure is logged because an exception must not leave a destructor.
      KOB_ERROR(g_CatPack, "folder %s not written back", path.c_str());
    }
  }

  // If the bytes are rejected, the caller's reference releases this folder, and its destructor
  // takes it out of m_Live. It is not dirty, so nothing is written over the stored block.
  void Load() {
    RCPtr<IBlock> block = pool->OpenBlock(handle);
    bytes.resize(block->GetSize());
    if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
    ValidateEntries(bytes);
  }

  // Returns the byte offset of the entry, or kNpos. Add leaves offsets intact because it appends;
  // Remove shifts those behind the removed entry.
  std::size_t Find(const std::string& name) const {
    for (std::size_t o = 0; o < bytes.size();) {
      const Entry e = EntryAt(bytes, o);
      if (EqualNoCase(e.name, e.length, name.data(), name.size())) return o;
      o += kEntryHead + e.length;
    }
    return kNpos;
  }
  Entry At(std::size_t offset) const { return EntryAt(bytes, offset); }

  // Does not look for a duplicate name, so callers run Find first.
  void Add(u32 h, u32 attributes, const std::string& name) {
    CheckName(name);
    const std::size_t o = bytes.size();
    bytes.resize(o + kEntryHead + name.size());
    Put32(&bytes[o], h);
    Put32(&bytes[o + 4], attributes);
    bytes[o + 8] = u8(name.size());
    bytes[o + 9] = u8(name.size() >> 8);
    std::memcpy(&bytes[o + kEntryHead], name.data(), name.size());
    dirty = true;
  }
  void Remove(std::size_t offset) {
    const std::size_t n = kEntryHead + At(offset).length;
    bytes.erase(bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + n));
    if (bytes.empty()) bytes.shrink_to_fit();
    dirty = true;
  }
  void WriteBack() {
    if (!dirty) return;
    RCPtr<IBlock> block = pool->OpenBlock(handle);
    // The block is cut or grown to the exact length first, since a load takes the block's whole
    // size as entries.
    block->SetSize(u32(bytes.size()));
    if (!bytes.empty()) block->Write(0, bytes.data(), u32(bytes.size()));
    // Cleared last, so a folder whose write threw stays dirty and is tried again.
    dirty = false;
  }

  // A plain pointer that the destructor uses too, so a folder has to be released before its pack
  // is gone.
  CPackFS* owner;
  RCPtr<IPool> pool;
  u32 handle;
  std::string path;  // as spelt by the lookup that loaded it; "" for the root
  std::vector<u32> chain;
  std::vector<u8> bytes;
  bool dirty = false;
  // True while the folder is in m_Cache; it decides whether an edit may wait for a later
  // write-back.
  bool cached = false;
};

// An open file: every block operation goes to the pooled block, which several opens share.
class CPackFS::CBlock : public IBlock, public CRefCounted {
 public:
  // The reference to the pack keeps it alive while a file is open, so the destructor can still
  // remove this object from the list.
  CBlock(RCPtr<CPackFS> pack, u32 handle, RCPtr<IBlock> pooled, u32 flags)
      : m_Pack(std::move(pack)), m_Handle(handle), m_Pooled(std::move(pooled)), m_Flags(flags) {
    m_Pack->m_OpenFiles.push_back(this);
  }
  ~CBlock() override { std::erase(m_Pack->m_OpenFiles, this); }

  void Read(u32 offset, void* buffer, u32 count) override { m_Pooled->Read(offset, buffer, count); }
  void Write(u32 offset, const void* data, u32 count) override {
    m_Pooled->Write(offset, data, count);
  }
  u32 GetSize() override { return m_Pooled->GetSize(); }
  void SetSize(u32 size) override { m_Pooled->SetSize(size); }
  void Flush() override { m_Pooled->Flush(); }
  void Move(u32 to, u32 from, u32 count) override { m_Pooled->Move(to, from, count); }

  RCPtr<CPackFS> m_Pack;
  u32 m_Handle;
  RCPtr<IBlock> m_Pooled;
  // The flags of the open, which OpenFile tests against later opens of the same file.
  u32 m_Flags;
};

// Lists its own copy of a folder's entries, so changes to the folder do not disturb it.
class CPackFS::CEnum : public FS::IEnum, public CRefCounted {
 public:
  CEnum(RCPtr<CPackFS> pack, std::string path, std::vector<u8> bytes)
      : m_Path(std::move(path)), m_Pack(std::move(pack)), m_Bytes(std::move(bytes)) {
    m_Pack->m_Enums.push_back(this);
    Advance();
  }
  ~CEnum() override { std::erase(m_Pack->m_Enums, this); }

  bool IsValid() override { return m_Valid; }
  void Next() override {
    Require();
    Advance();
  }
  const char* GetName() override {
    Require();
    return m_Name.c_str();
  }
  const char* GetPath() override {
    Require();
    // Built anew at each call, so a rename of the listed folder shows up in the next path. The
    // pointer holds until the following call.
    m_Full = m_Path;
    if (!m_Full.empty() && m_Full.back() != '/') m_Full += '/';
    m_Full += m_Name;
    return m_Full.c_str();
  }
  u32 GetAttributes() override {
    Require();
    return m_Attributes;
  }

  // Open to CPackFS because Rename rewrites it when this folder or one above it is renamed.
  std::string m_Path;

 private:
  void Require() {
    if (!m_Valid) KOB_THROW(FS::Exception);
  }
  void Advance() {
    m_Valid = m_Next < m_Bytes.size();
    if (!m_Valid) return;
    const Entry e = EntryAt(m_Bytes, m_Next);
    m_Attributes = e.attributes;
    // Copied because the stored name has no terminator and GetName returns a C string.
    m_Name.assign(e.name, e.length);
    m_Next += kEntryHead + e.length;
  }

  RCPtr<CPackFS> m_Pack;
  std::vector<u8> m_Bytes;
  std::size_t m_Next = 0;
  bool m_Valid = false;
  u32 m_Attributes = 0;
  std::string m_Name, m_Full;
};

CPackFS::CPackFS(RCPtr<IPool> pool) : m_Pool(std::move(pool)) {
  if (!m_Pool) KOB_THROW(Exception);
}

CPackFS::~CPackFS() {
  try {
    // Writes back and drops the cached folders one by one. If one fails, it and the rest are still
    // cached and are released below.
    SetDirCacheLimit(0);
  } catch (const Exception&) {
    KOB_ERROR(g_CatPack, "folders not written back");
  }
  for (auto& d : m_Cache) d->cached = false;
  m_Cache.clear();  // each remaining folder tries once more as it goes
}

void CPackFS::SetDirCacheLimit(u32 count) {
  m_CacheLimit = count;
  while (m_Cache.size() > m_CacheLimit) {
    // The least recently used folder is at the back. It is written before it is removed, so a
    // failed write leaves it cached and dirty.
    m_Cache.back()->WriteBack();
    m_Cache.back()->cached = false;
    m_Cache.pop_back();
  }
}

// The folder must not be in the cache yet. Room is made first, so the size stays within the limit;
// with limit 1, caching a child evicts its parent. With limit 0 a folder lives just as long as
// something holds it.
void CPackFS::CacheFolder(const RCPtr<CDir>& dir) {
  if (m_CacheLimit == 0) return;
  while (m_Cache.size() >= m_CacheLimit) {
    m_Cache.back()->WriteBack();
    m_Cache.back()->cached = false;
    m_Cache.pop_back();
  }
  m_Cache.insert(m_Cache.begin(), dir);
  dir->cached = true;
}

// The folder is about to be deleted: nothing of it is written back.
void CPackFS::DropFolder(CDir* dir) {
  auto it = m_Live.find(dir->handle);
  if (it != m_Live.end() && it->second == dir) m_Live.erase(it);
  // Otherwise the destructor would write the folder into a block that has been deleted.
  dir->dirty = false;
  dir->cached = false;
  std::erase_if(m_Cache, [&](const RCPtr<CDir>& d) { return d.Get() == dir; });
}

// Flush visits cached folders only, so an edit to one outside the cache is written now. A small
// cache can evict a folder while an operation still holds it.
void CPackFS::WriteBackIfUncached(CDir& dir) {
  if (!dir.cached) dir.WriteBack();
}

RCPtr<CPackFS::CDir> CPackFS::LoadRoot() {
  u32 handle = m_Pool->GetRootHandle();
  RCPtr<CDir> root;
  // Handle 0 means that the pool has no root yet. The new block is empty, so there is nothing to
  // load.
  if (handle == 0) {
    handle = m_Pool->CreateBlock();
    m_Pool->SetRootHandle(handle);
    root = new CDir(this, handle, "", {});
  } else if (auto live = m_Live.find(handle); live != m_Live.end()) {
    // The root may have left the cache while an operation still holds it; a second object for the
    // same block could miss its edits.
    root = live->second;
  } else {
    root = new CDir(this, handle, "", {});
    root->Load();
  }
  CacheFolder(root);
  return root;
}

// Returns null when a component is missing and create is false, and throws when a component is a
// file. With "a" cached, a lookup of "a/b/c" starts there and finds "b", then "c", caching both on
// the way. A full match in the cache is moved to the front, which keeps the list in order of use.
RCPtr<CPackFS::CDir> CPackFS::LookupFolder(const std::string& path, bool create) {
  for (std::size_t i = 0; i < m_Cache.size(); ++i) {
    if (!EqualNoCase(m_Cache[i]->path, path)) continue;
    // The extra reference keeps the folder alive while it is out of the list.
    RCPtr<CDir> hit = m_Cache[i];
    m_Cache.erase(m_Cache.begin() + std::ptrdiff_t(i));
    m_Cache.insert(m_Cache.begin(), hit);
    return hit;
  }
  // Start from the deepest cached folder whose path leads to this one.
  RCPtr<CDir> cur;
  for (const auto& d : m_Cache) {
    const std::string& dp = d->path;
    // The longest path wins. The root's empty path leads to everything; for others a '/' must
    // follow, so "ab" is not taken for a parent of "abc".
    if (cur && cur->path.size() >= dp.size()) continue;
    if (dp.empty() || (path.size() > dp.size() && path[dp.size()] == '/' &&
                       EqualNoCase(path.data(), dp.size(), dp.data(), dp.size())))
      cur = d;
  }
  if (!cur) cur = LoadRoot();
  if (path.empty()) return cur;
  // Skips the part already covered and its '/': starting from "a", the next component of "a/b"
  // begins at 2.
  std::size_t pos = cur->path.empty() ? 0 : cur->path.size() + 1;
  bool creating = false;
  while (true) {
    std::size_t end = path.find('/', pos);
    if (end == kNpos) end = path.size();
    const std::string comp = path.substr(pos, end - pos);
    const std::string here = path.substr(0, end);
    // A child's chain is its parent's chain plus the parent's handle. With root handle 1 and "a"
    // as 2, the chain of "a" is {1} and that of "a/b" is {1, 2}.
    std::vector<u32> chain = cur->chain;
    chain.push_back(cur->handle);
    if (chain.size() > kMaxDepth) Corrupt("folders nested too deep");
    RCPtr<CDir> next;
    if (!creating) {
      const std::size_t o = cur->Find(comp);
      if (o != kNpos) {
        const Entry e = cur->At(o);
        if (!(e.attributes & FS::ATTR_FOLDER)) KOB_THROW(FS::ExAccessDenied);
        if (std::find(chain.begin(), chain.end(), e.handle) != chain.end())
          Corrupt("folder contains itself");
        // One object per folder: one that an operation still holds is taken up again.
        if (auto live = m_Live.find(e.handle); live != m_Live.end()) {
          // A loaded folder with this handle but a different path means that two entries name the
          // same block.
          if (!EqualNoCase(live->second->path, here)) Corrupt("folder reached by two paths");
          next = live->second;
          // CacheFolder inserts the folder again below, and it must not be listed twice.
          if (next->cached) {
            std::erase_if(m_Cache, [&](const RCPtr<CDir>& d) { return d == next; });
            next->cached = false;
          }
        } else {
          next = new CDir(this, e.handle, here, std::move(chain));
          next->Load();
        }
      } else if (!create) {
        return nullptr;
      } else {
        creating = true;
      }
    }
    if (creating) {
      // Every further component is new: none is looked up.
      CheckName(comp);
      const u32 handle = m_Pool->CreateBlock();
      cur->Add(handle, FS::ATTR_FOLDER, comp);
      WriteBackIfUncached(*cur);
      // The block was just created, so the folder starts with empty bytes and skips Load.
      next = new CDir(this, handle, here, std::move(chain));
    }
    // This may evict the parent; cur still holds it, and its new entry has been written or is
    // written on eviction.
    CacheFolder(next);
    cur = next;
    if (end == path.size()) return cur;
    pos = end + 1;
  }
}

void CPackFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  // Tested before the lookup, so a refused open changes nothing.
  if ((flags & FS::OPEN_TRUNCATE) && !(flags & FS::OPEN_WRITE)) KOB_THROW(FS::ExAccessDenied);
  std::string parent, name;
  SplitPath(path, parent, name);
  RCPtr<CDir> dir = LookupFolder(parent, false);
  if (!dir) KOB_THROW(FS::ExPathNotFound);
  const std::size_t o = dir->Find(name);
  u32 handle;
  CBlock* same = nullptr;
  RCPtr<IBlock> pooled;
  if (o != kNpos) {
    const Entry e = dir->At(o);
    if (e.attributes & FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
    handle = e.handle;
    for (CBlock* b : m_OpenFiles) {
      if (b->m_Handle != handle) continue;
      const u32 f = b->m_Flags;
      // Sharing has to hold in both directions: what each side opens for, the other must share. A
      // file open with OPEN_READ and OPEN_SHARE_READ refuses a new OPEN_WRITE, and a new open that
      // lacks OPEN_SHARE_READ is refused because the first one reads.
      if (((flags & FS::OPEN_WRITE) && !(f & FS::OPEN_SHARE_WRITE)) ||
          ((flags & FS::OPEN_READ) && !(f & FS::OPEN_SHARE_READ)) ||
          ((f & FS::OPEN_WRITE) && !(flags & FS::OPEN_SHARE_WRITE)) ||
          ((f & FS::OPEN_READ) && !(flags & FS::OPEN_SHARE_READ)))
        KOB_THROW(FS::ExSharingViolation);
      // An open with identical flags gets the existing object back. Other flags get a new CBlock
      // over the same pooled block, so both see the same data.
      if (f == flags) same = b;
      pooled = b->m_Pooled;
    }
  } else {
    if (!(flags & FS::OPEN_CREATE)) KOB_THROW(FS::ExFileNotFound);
    CheckName(name);
    handle = m_Pool->CreateBlock();
    dir->Add(handle, 0, name);
    WriteBackIfUncached(*dir);
  }
  if (!pooled) pooled = m_Pool->OpenBlock(handle);
  // Reached after the sharing tests have passed. The cut applies to the shared pooled block, so
  // other opens of the file see it too.
  if (flags & FS::OPEN_TRUNCATE) pooled->SetSize(0);
  if (same) {
    out = same;
    return;
  }
  out = new CBlock(this, handle, pooled, flags);
}

void CPackFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  const std::string path = folder ? folder : "";
  RCPtr<CDir> dir = LookupFolder(path, false);
  if (!dir) KOB_THROW(FS::ExPathNotFound);
  // Passing bytes by value gives the enumerator its own copy.
  out = new CEnum(this, path, dir->bytes);
}

bool CPackFS::Exists(const char* path) {
  if (!path || !*path) return true;  // the root folder
  std::string parent, name;
  SplitPath(path, parent, name);
  RCPtr<CDir> dir = LookupFolder(parent, false);
  return dir && dir->Find(name) != kNpos;
}

void CPackFS::Delete(const char* path) {
  std::string parent, name;
  SplitPath(path, parent, name);
  RCPtr<CDir> dir = LookupFolder(parent, false);
  if (!dir) KOB_THROW(FS::ExPathNotFound);
  const std::size_t o = dir->Find(name);
  if (o == kNpos) KOB_THROW(FS::ExFileNotFound);
  const Entry e = dir->At(o);
  const u32 handle = e.handle;
  if (!(e.attributes & FS::ATTR_FOLDER)) {
    // A file with an open CBlock cannot be deleted, whatever its sharing flags are.
    for (CBlock* b : m_OpenFiles)
      if (b->m_Handle == handle) KOB_THROW(FS::ExAccessDenied);
  } else {
    auto live = m_Live.find(handle);
    if (live != m_Live.end()) {
      // A loaded folder may hold edits that its block lacks, so its bytes decide whether it is
      // empty; the stored size is asked when no object exists.
      if (!live->second->bytes.empty()) KOB_THROW(FS::ExAccessDenied);
      DropFolder(live->second);
    } else if (m_Pool->OpenBlock(handle)->GetSize() != 0) {
      KOB_THROW(FS::ExAccessDenied);
    }
  }
  // If the pool throws here, the entry is still in the folder and keeps naming the block.
  m_Pool->DeleteBlock(handle);
  dir->Remove(o);
  WriteBackIfUncached(*dir);
}

// The pack's folders reach its pool together when it is flushed, so a delete and a rename are
// one step for the file that holds the pack.
void CPackFS::Replace(const char* from, const char* to) {
  // GetAttributes throws when the source does not exist, so the target is not deleted for a rename
  // that cannot happen.
  if (GetAttributes(from) & FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
  if (Exists(to)) {
    if (GetAttributes(to) & FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
    // Rename refuses a name that is taken, so the old target has to go first.
    Delete(to);
  }
  Rename(from, to);
}

void CPackFS::Rename(const char* oldPath, const char* newPath) {
  std::string oldParent, oldName, newParent, newName;
  SplitPath(oldPath, oldParent, oldName);
  SplitPath(newPath, newParent, newName);
  RCPtr<CDir> from = LookupFolder(oldParent, false);
  if (!from) KOB_THROW(FS::ExPathNotFound);
  const std::size_t o = from->Find(oldName);
  if (o == kNpos) KOB_THROW(FS::ExFileNotFound);
  const Entry e = from->At(o);
  const u32 handle = e.handle, attributes = e.attributes;
  // The destination must already exist; missing folders are not created.
  RCPtr<CDir> to = EqualNoCase(oldParent, newParent) ? from : LookupFolder(newParent, false);
  if (!to) KOB_THROW(FS::ExPathNotFound);
  if (to->Find(newName) != kNpos) KOB_THROW(FS::ExAccessDenied);
  CheckName(newName);
  const bool folder = attributes & FS::ATTR_FOLDER;
  // A folder never moves into itself or below itself.
  if (folder && (to->handle == handle ||
                 std::find(to->chain.begin(), to->chain.end(), handle) != to->chain.end()))
    KOB_THROW(FS::ExAccessDenied);
  from->Remove(from->Find(oldName));
  to->Add(handle, attributes, newName);
  WriteBackIfUncached(*from);
  if (to != from) WriteBackIfUncached(*to);
  // A file has no loaded subfolders and no enumerators below it, so no path or chain has to
  // follow.
  if (!folder) return;
  const std::string oldFull = oldPath, newFull = newPath;
  std::vector<u32> base = to->chain;
  base.push_back(to->handle);
  // Loaded folders at or below the moved one get a new chain and path. Say root is 1, "a" 2, "a/b"
  // 3, "a/b/c" 4 and "d" 5, and "a/b" becomes "d/b". Then base is {1, 5}; folder 3 keeps no tail
  // and gets {1, 5}, while folder 4 has chain {1, 2, 3}, keeps the tail {3} and gets {1, 5, 3}.
  // Its path becomes "d/b/c".
  for (const auto& [h, d] : m_Live) {
    std::size_t at = kNpos;
    if (d->handle == handle) {
      at = d->chain.size();
    } else {
      auto it = std::find(d->chain.begin(), d->chain.end(), handle);
      if (it != d->chain.end()) at = std::size_t(it - d->chain.begin());
    }
    if (at == kNpos) continue;
    std::vector<u32> chain = base;
    chain.insert(chain.end(), d->chain.begin() + std::ptrdiff_t(at), d->chain.end());
    d->chain = std::move(chain);
    if (d->path.size() >= oldFull.size()) d->path = newFull + d->path.substr(oldFull.size());
  }
  // Enumerators have no chain, so they are matched by path. The test for '/' keeps a rename of "a"
  // from changing an enumerator on "ab".
  for (CEnum* en : m_Enums) {
    const std::string& p = en->m_Path;
    if (p.size() >= oldFull.size() && EqualNoCase(p.data(), oldFull.size(), oldFull.data(), oldFull.size()) &&
        (p.size() == oldFull.size() || p[oldFull.size()] == '/'))
      en->m_Path = newFull + p.substr(oldFull.size());
  }
}

u32 CPackFS::GetAttributes(const char* path) {
  // The root has no entry in a parent folder, so its attributes are fixed.
  if (!path || !*path) return FS::ATTR_FOLDER;
  std::string parent, name;
  SplitPath(path, parent, name);
  RCPtr<CDir> dir = LookupFolder(parent, false);
  if (!dir) KOB_THROW(FS::ExPathNotFound);
  const std::size_t o = dir->Find(name);
  if (o == kNpos) KOB_THROW(FS::ExFileNotFound);
  return dir->At(o).attributes;
}

void CPackFS::SetAttributes(const char* path, u32 set, u32 clear) {
  if (!path || !*path) {
    if (((set | FS::ATTR_FOLDER) & ~clear) != FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
    return;
  }
  std::string parent, name;
  SplitPath(path, parent, name);
  RCPtr<CDir> dir = LookupFolder(parent, false);
  if (!dir) KOB_THROW(FS::ExPathNotFound);
  const std::size_t o = dir->Find(name);
  if (o == kNpos) KOB_THROW(FS::ExFileNotFound);
  const Entry e = dir->At(o);
  // A bit named in both set and clear ends up cleared.
  const u32 now = (e.attributes | set) & ~clear;
  if (now == e.attributes) return;
  // The folder bit says whether the block holds entries or file data, so it cannot be switched on
  // an existing entry.
  if ((now ^ e.attributes) & FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
  const u32 handle = e.handle;
  // Copied first, because Remove erases the bytes that e.name points to. The entry moves to the
  // end of the folder's listing.
  const std::string stored(e.name, e.length);
  dir->Remove(o);
  dir->Add(handle, now, stored);
  WriteBackIfUncached(*dir);
}

void CPackFS::CreateFolder(const char* path) {
  if (!path || !*path) return;
  std::string parent, name;
  SplitPath(path, parent, name);
  // Missing parents are created on the way. A folder that already exists under the name counts as
  // success.
  RCPtr<CDir> dir = LookupFolder(parent, true);
  const std::size_t o = dir->Find(name);
  if (o != kNpos) {
    if (!(dir->At(o).attributes & FS::ATTR_FOLDER)) KOB_THROW(FS::ExAccessDenied);
    return;
  }
  CheckName(name);
  // A new block with no bytes is a valid empty folder; its CDir is made when a lookup first
  // reaches it.
  dir->Add(m_Pool->CreateBlock(), FS::ATTR_FOLDER, name);
  WriteBackIfUncached(*dir);
}

void CPackFS::Flush() {
  // Folder edits and open files go to their blocks before the pool is flushed, so the pool's flush
  // covers them. Folders outside the cache were written when they were edited.
  for (const auto& d : m_Cache) d->WriteBack();
  for (CBlock* b : m_OpenFiles) b->Flush();
  m_Pool->Flush();
}

RCPtr<IFileSystem> CreatePackFS(RCPtr<IPool> pool) { return new CPackFS(std::move(pool)); }

}  // namespace KOB
