/*
 * Routes file system calls to one of several mounted file systems and passes on the path with the
 * mount name cut off. Resolve makes the choice and tells three cases apart: no mount, the mount
 * point itself, and a path inside a mount. ResolveInside turns the first two into exceptions for
 * operations that need something inside. Listing also works in the other direction, with CEnum
 * putting the mount name back in front of the paths it returns.
 */
#include "KOB/fsDispatch.h"

#include <cstring>

namespace KOB {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Reads name.size() characters of path without looking for its end, so callers compare the lengths
// first.
bool PrefixNoCase(const char* path, const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Lower(path[i]) != Lower(name[i])) return false;
  return true;
}

}  // namespace

// Lists the mounted file system's folder with the mount name before every path.
class CDispatchFS::CEnum : public FS::IEnum, public CRefCounted {
 public:
  CEnum(std::string prefix, RCPtr<FS::IEnum> inner)
      : m_Prefix(std::move(prefix)), m_Inner(std::move(inner)) {}
  bool IsValid() override { return m_Inner->IsValid(); }
  void Next() override { m_Inner->Next(); }
  const char* GetName() override { return m_Inner->GetName(); }
  // The returned pointer refers to m_Path and holds until the next GetPath call on this
  // enumerator.
  const char* GetPath() override {
    m_Path = m_Prefix + m_Inner->GetPath();
    return m_Path.c_str();
  }
  u32 GetAttributes() override { return m_Inner->GetAttributes(); }

 private:
  std::string m_Prefix, m_Path;
  RCPtr<FS::IEnum> m_Inner;
};

void CDispatchFS::Mount(RCPtr<IFileSystem> fs, const char* name) {
  m_Mounts.push_back({name ? name : "", std::move(fs)});
}

void CDispatchFS::Unmount(const char* name) {
  const std::string n = name ? name : "";
  for (auto it = m_Mounts.begin(); it != m_Mounts.end(); ++it) {
    // With equal lengths, a prefix match is a match of the whole name.
    if (it->name.size() == n.size() && PrefixNoCase(n.c_str(), it->name)) {
      m_Mounts.erase(it);
      return;
    }
  }
  KOB_THROW(FS::ExPathNotFound);
}

// With mounts "", "data" and "data/maps", the path "data/maps/a.txt" goes to "data/maps" with rest
// "a.txt", while "database" goes to "" with its full text because no '/' follows "data". The
// result holds a reference to the file system, but rest points into the caller's path, which must
// outlive it.
CDispatchFS::Resolved CDispatchFS::Resolve(const char* path) const {
  if (!path) path = "";
  const std::size_t len = std::strlen(path);
  // Starting below zero lets the empty name, of length 0, count as a match.
  std::ptrdiff_t best = -1;
  const MountRecord* match = nullptr;
  for (const MountRecord& m : m_Mounts) {
    const std::size_t n = m.name.size();
    if (std::ptrdiff_t(n) <= best) continue;  // among equal lengths the first mounted wins
    if (n > 0) {
      if (!(n == len || (n < len && path[n] == '/'))) continue;
      if (!PrefixNoCase(path, m.name)) continue;
    }
    best = std::ptrdiff_t(n);
    match = &m;
  }
  if (!match) return {nullptr, nullptr, 0};
  const std::size_t n = std::size_t(best);
  // A path equal to a non-empty mount name has no rest. Under the empty name the whole path is
  // passed on, even when it is "".
  const char* rest = n == len && n > 0 ? nullptr : (n > 0 ? path + n + 1 : path);
  return {match->fs, rest, n};
}

CDispatchFS::Resolved CDispatchFS::ResolveInside(const char* path) const {
  Resolved r = Resolve(path);
  if (!r.fs) KOB_THROW(FS::ExPathNotFound);
  if (!r.rest) KOB_THROW(FS::ExFileNotFound);
  return r;
}

void CDispatchFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  Resolved r = ResolveInside(path);
  r.fs->OpenFile(out, r.rest, flags);
}

void CDispatchFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  if (!folder) folder = "";
  Resolved r = Resolve(folder);
  if (!r.fs) KOB_THROW(FS::ExPathNotFound);
  RCPtr<FS::IEnum> inner;
  // The mount point itself is listed as the root folder of the mounted file system.
  r.fs->FindFirst(inner, r.rest ? r.rest : "");
  // The prefix keeps the letter case the caller used.
  std::string prefix(folder, r.rest ? r.nameLength : std::strlen(folder));
  // For folder "data/sub" on mount "data" the prefix becomes "data/". The empty mount name adds
  // nothing, so its paths gain no leading '/'.
  if (!prefix.empty()) prefix += '/';
  out = new CEnum(std::move(prefix), std::move(inner));
}

bool CDispatchFS::Exists(const char* path) {
  Resolved r = Resolve(path);
  // An unmatched path and a bare mount name both answer false here instead of throwing.
  return r.fs && r.rest && r.fs->Exists(r.rest);
}

void CDispatchFS::Delete(const char* path) {
  Resolved r = ResolveInside(path);
  r.fs->Delete(r.rest);
}

void CDispatchFS::Rename(const char* oldPath, const char* newPath) {
  Resolved a = Resolve(oldPath), b = Resolve(newPath);
  if (!a.fs || !b.fs) KOB_THROW(FS::ExPathNotFound);
  // The file system objects are compared, not the mount names, so a rename between two names of
  // one file system is passed on.
  if (a.fs != b.fs) KOB_THROW(ExRenameCrossFSs);
  if (!a.rest || !b.rest) KOB_THROW(FS::ExPathNotFound);
  a.fs->Rename(a.rest, b.rest);
}

void CDispatchFS::Replace(const char* from, const char* to) {
  Resolved a = Resolve(from), b = Resolve(to);
  if (!a.fs || !b.fs) KOB_THROW(FS::ExPathNotFound);
  if (a.fs != b.fs) KOB_THROW(ExRenameCrossFSs);
  if (!a.rest || !b.rest) KOB_THROW(FS::ExPathNotFound);
  a.fs->Replace(a.rest, b.rest);
}

u32 CDispatchFS::GetAttributes(const char* path) {
  Resolved r = Resolve(path);
  if (!r.fs) KOB_THROW(FS::ExPathNotFound);
  if (!r.rest) return FS::ATTR_FOLDER;
  return r.fs->GetAttributes(r.rest);
}

void CDispatchFS::SetAttributes(const char* path, u32 set, u32 clear) {
  Resolved r = Resolve(path);
  if (!r.fs) KOB_THROW(FS::ExPathNotFound);
  if (!r.rest) {
    // A mount point's attributes are fixed at ATTR_FOLDER. A request that would leave exactly that
    // value is accepted and does nothing; clearing the folder bit or setting another one is
    // refused.
    if (((set | FS::ATTR_FOLDER) & ~clear) != FS::ATTR_FOLDER) KOB_THROW(FS::ExAccessDenied);
    return;
  }
  r.fs->SetAttributes(r.rest, set, clear);
}

void CDispatchFS::CreateFolder(const char* path) {
  Resolved r = Resolve(path);
  if (!r.fs) KOB_THROW(FS::ExPathNotFound);
  if (!r.rest) KOB_THROW(FS::ExAccessDenied);
  r.fs->CreateFolder(r.rest);
}

bool CDispatchFS::Reserved8(const char* path, u32 a, u32 b) {
  Resolved r = ResolveInside(path);
  return r.fs->Reserved8(r.rest, a, b);
}

void CDispatchFS::GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  Resolved r = ResolveInside(path);
  r.fs->GetMetadata(out, r.rest, key);
}

bool CDispatchFS::Reserved10(const char* path, u32 a, u32 b) {
  Resolved r = ResolveInside(path);
  return r.fs->Reserved10(r.rest, a, b);
}

bool CDispatchFS::SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) {
  Resolved r = ResolveInside(path);
  return r.fs->SetMetadata(r.rest, key, std::move(value));
}

void CDispatchFS::Flush() {
  // A mounted file system that leads back to this dispatcher calls Flush again while the loop
  // runs; the flag ends that inner call.
  if (m_Flushing) return;
  m_Flushing = true;
  try {
    // A copy: a member's flush may mount or unmount.
    const std::vector<MountRecord> mounts = m_Mounts;
    for (const MountRecord& m : mounts) m.fs->Flush();
  } catch (...) {
    // Without this reset, one failed flush would turn later calls into no-ops. The mounts after
    // the failing one are not flushed in this call.
    m_Flushing = false;
    throw;
  }
  m_Flushing = false;
}

void CreateDispatchFS(RCPtr<IDispatchFS>& out) { out = new CDispatchFS; }

}  // namespace KOB
