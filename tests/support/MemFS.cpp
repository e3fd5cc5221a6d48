/*
 * Implements the file system over maps keyed by path. Each path argument of the interface methods
 * is trimmed of trailing slashes and looked up; a missing or conflicting entry raises one of the
 * FS exceptions. The tree is not stored as such: Parent derives it from the path text, and listing
 * and deleting scan the keys for direct children. OpenFile hands out the stored block itself, so
 * what a caller writes to it is what Text and later opens see.
 */
#include "support/MemFS.h"

#include <vector>

#include "KOB/blkMemBlock.h"

using namespace KOB;

namespace KOBTest {

namespace {

// "a/b/c" gives "a/b" and "a" gives "", the root. The root is its own parent, so scans for
// children have to leave out the folder itself.
std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Null counts as the root, and "a/b//" becomes "a/b", the form the map keys have.
std::string Trim(const char* path) {
  std::string p = path ? path : "";
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// Walks a list taken when FindFirst ran, so later changes to the file system do not disturb it.
// GetName, GetPath and GetAttributes may be called only while IsValid is true.
class MemEnum : public FS::IEnum, public CRefCounted {
 public:
  MemEnum(std::string folder, std::vector<std::pair<std::string, u32>> entries)
      : m_Folder(std::move(folder)), m_Entries(std::move(entries)) {}
  bool IsValid() override { return m_Index < m_Entries.size(); }
  void Next() override { ++m_Index; }
  const char* GetName() override { return m_Entries[m_Index].first.c_str(); }
  // The pointer refers to m_Path and holds until the next GetPath or the end of the enumerator.
  // The folder is kept as the caller wrote it, so a slash is added only where it lacks one.
  const char* GetPath() override {
    m_Path = m_Folder;
    if (!m_Path.empty() && m_Path.back() != '/') m_Path += '/';
    m_Path += m_Entries[m_Index].first;
    return m_Path.c_str();
  }
  u32 GetAttributes() override { return m_Entries[m_Index].second; }

 private:
  std::string m_Folder, m_Path;
  std::vector<std::pair<std::string, u32>> m_Entries;
  std::size_t m_Index = 0;
};

}  // namespace

void MemFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  std::string p = Trim(path);
  auto it = files.find(p);
  if (flags & FS::OPEN_CREATE) {
    // An existing file may be created again only with OPEN_TRUNCATE. It then gets a new block, and
    // holders of the old one keep the old contents.
    if (it != files.end() && !(flags & FS::OPEN_TRUNCATE)) KOB_THROW(FS::ExAccessDenied);
    if (!folders.count(Parent(p))) KOB_THROW(FS::ExPathNotFound);
    files[p] = CreateMemBlock(256);
    out = files[p];
    return;
  }
  if (it == files.end()) KOB_THROW(FS::ExFileNotFound);
  // Empties the shared block in place, so anyone who already has the file open sees it empty too.
  if (flags & FS::OPEN_TRUNCATE) it->second->SetSize(0);
  out = it->second;
}

void MemFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  std::string f = Trim(folder);
  if (!folders.count(f)) KOB_THROW(FS::ExPathNotFound);
  std::vector<std::pair<std::string, u32>> entries;
  auto childOf = [&](const std::string& p) { return p != f && Parent(p) == f; };
  for (auto& d : folders)
    if (childOf(d)) entries.emplace_back(d.substr(f.empty() ? 0 : f.size() + 1), FS::ATTR_FOLDER);
  // Indexing attributes gives 0 for a file that never had them set.
  for (auto& [p, b] : files)
    if (childOf(p)) entries.emplace_back(p.substr(f.empty() ? 0 : f.size() + 1), attributes[p]);
  out = new MemEnum(folder ? folder : "", std::move(entries));
}

bool MemFS::Exists(const char* path) {
  std::string p = Trim(path);
  return files.count(p) || folders.count(p);
}

void MemFS::Delete(const char* path) {
  std::string p = Trim(path);
  // Files go first; a folder goes only when no file or folder has it as parent.
  if (files.erase(p)) return;
  if (!folders.count(p)) KOB_THROW(FS::ExFileNotFound);
  for (auto& d : folders)
    if (Parent(d) == p && d != p) KOB_THROW(FS::ExAccessDenied);
  for (auto& [f, b] : files)
    if (Parent(f) == p) KOB_THROW(FS::ExAccessDenied);
  folders.erase(p);
}

void MemFS::Rename(const char* oldPath, const char* newPath) {
  auto it = files.find(Trim(oldPath));
  if (it == files.end()) KOB_THROW(FS::ExFileNotFound);
  if (files.count(Trim(newPath))) KOB_THROW(FS::ExAccessDenied);
  // Holds a reference before the erase, which destroys the map entry and ends the iterator.
  auto block = it->second;
  files.erase(it);
  files[Trim(newPath)] = block;
}

// Unlike Rename, overwrites an existing target file; only a folder of that name stops it.
void MemFS::Replace(const char* from, const char* to) {
  auto it = files.find(Trim(from));
  if (it == files.end()) KOB_THROW(FS::ExFileNotFound);
  if (folders.count(Trim(to))) KOB_THROW(FS::ExAccessDenied);
  auto block = it->second;
  files.erase(it);
  files[Trim(to)] = block;
}

u32 MemFS::GetAttributes(const char* path) {
  std::string p = Trim(path);
  if (folders.count(p)) return FS::ATTR_FOLDER;
  if (!files.count(p)) KOB_THROW(FS::ExFileNotFound);
  return attributes[p];
}

void MemFS::SetAttributes(const char* path, u32 set, u32 clear) {
  std::string p = Trim(path);
  if (!files.count(p)) KOB_THROW(FS::ExFileNotFound);
  // Only the bits of 6 can change, and clearing wins over setting: set 7 with clear 2 on
  // attributes 0 leaves 4.
  attributes[p] = (attributes[p] | (set & 6)) & ~(clear & 6);
}

void MemFS::CreateFolder(const char* path) {
  // Walks upwards, so "a/b/c" adds "a/b/c", "a/b" and "a". An empty path adds nothing.
  for (std::string p = Trim(path); !p.empty(); p = Parent(p)) folders.insert(p);
}

void MemFS::GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  // Any other key, or a path that does not exist, leaves the result null instead of throwing.
  out = nullptr;
  if (key == FS::KeyOSPath() && Exists(path)) {
    std::string text = std::string("mem:") + path;
    out = CreateMemBlock(256);
    out->SetSize(u32(text.size()));
    out->Write(0, text.data(), u32(text.size()));
  }
}

void MemFS::Put(const std::string& path, const std::string& text) {
  CreateFolder(Parent(path).c_str());
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(u32(text.size()));
  if (!text.empty()) b->Write(0, text.data(), u32(text.size()));
  // Replaces the block of an existing file. The path is the key as given, so it must have no
  // trailing slash.
  files[path] = b;
}

std::string MemFS::Text(const std::string& path) {
  auto& b = files.at(path);
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

}  // namespace KOBTest
