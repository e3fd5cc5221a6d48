/*
 * Forwards file operations to one global root file system, refusing paths that could leave their
 * mount before the root sees them. Most calls go through RequireRoot and Checked, so a missing
 * root or a bad path throws, while Exists answers false to both. SetRoot therefore has to come
 * before the forwarding calls.
 */
#include "KOB/fs.h"

#include <cstring>
#include <memory>

#include "KOB/blkMemBlock.h"
#include "KOB/fsWin.h"

namespace KOB::FS {

namespace {

// The root outlives every static that may still release blocks through it.
RCPtr<IFileSystem>& Root() {
  static RCPtr<IFileSystem> root;
  return root;
}

IFileSystem& RequireRoot() {
  IFileSystem* root = Root().Get();
  if (!root) KOB_THROW(ExPathNotFound);
  return *root;
}

// Hands the path back so the check can sit inside the argument list. The empty path passes, as it
// names the root folder.
const char* Checked(const char* path) {
  if (!IsSafePath(path)) KOB_THROW(ExBadPath);
  return path;
}

}  // namespace

const Atom& KeyOSPath() {
  static const Atom key("OSPath");
  return key;
}
const Atom& KeyCreationTime() {
  static const Atom key("CreationTime");
  return key;
}
const Atom& KeyModificationTime() {
  static const Atom key("ModificationTime");
  return key;
}

namespace {
// Builds the three key atoms during static initialization instead of at their first use.
[[maybe_unused]] const bool g_Keys = (KeyOSPath(), KeyCreationTime(), KeyModificationTime(), true);
}

bool IsSafePath(const char* path) {
  if (!path) return false;
  if (path[0] == '/' || path[0] == '\\') return false;  // absolute, or a UNC prefix
  // Setting bit 0x20 folds ASCII case: 'C' (0x43) becomes 'c' (0x63), so "C:x" and "c:x" are both
  // refused.
  if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') return false;
  // Reject ".." as any component, with either separator.
  const char* p = path;
  // Each pass takes one component: "a/../b" fails on the second, while "a..b" and "..." pass
  // because only a length of exactly 2 is compared.
  while (true) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    if (!*end) return true;
    p = end + 1;
  }
}

bool IsValidName(const char* path) {
  if (!path || !*path || !IsSafePath(path)) return false;
  // The converted path is dropped; only whether the conversion throws matters.
  try {
    CWinFS::ToNativePath(path);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  RequireRoot().OpenFile(out, Checked(path), flags);
}

bool Exists(const char* path) {
  IFileSystem* root = Root().Get();
  // The empty path counts as missing here, although the other calls accept it.
  if (!root || !path || !*path || !IsSafePath(path)) return false;
  return root->Exists(path);
}

bool ExistsQuietly(const char* path) {
  try {
    return Exists(path);
  } catch (const Exception&) {
    return false;
  }
}

void FindFirst(RCPtr<IEnum>& out, const char* folder) {
  RequireRoot().FindFirst(out, Checked(folder));
}
void Delete(const char* path) { RequireRoot().Delete(Checked(path)); }
void Rename(const char* oldPath, const char* newPath) {
  RequireRoot().Rename(Checked(oldPath), Checked(newPath));
}

void Replace(const char* from, const char* to) { RequireRoot().Replace(Checked(from), Checked(to)); }
u32 GetAttributes(const char* path) { return RequireRoot().GetAttributes(Checked(path)); }
void SetAttributes(const char* path, u32 set, u32 clear) {
  RequireRoot().SetAttributes(Checked(path), set, clear);
}
void CreateFolder(const char* path) { RequireRoot().CreateFolder(Checked(path)); }
bool Reserved8(const char* path, u32 a, u32 b) { return RequireRoot().Reserved8(Checked(path), a, b); }
void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  RequireRoot().GetMetadata(out, Checked(path), key);
}
bool Reserved10(const char* path, u32 a, u32 b) {
  return RequireRoot().Reserved10(Checked(path), a, b);
}
bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) {
  return RequireRoot().SetMetadata(Checked(path), key, std::move(value));
}
void Flush() { RequireRoot().Flush(); }

bool GetMetadataString(const char* path, const Atom& key, std::string& out) {
  // With no root set, the OS path is the given path itself, and null becomes empty text. Other
  // keys go on to GetMetadata and throw.
  if (!Root() && key == KeyOSPath()) {
    out = path ? path : "";
    return true;
  }
  RCPtr<IBlock> value;
  GetMetadata(value, path, key);
  // No block means no value and leaves out unchanged; an empty block gives empty text and true.
  if (!value) return false;
  const u32 n = value->GetSize();
  std::string text(n, '\0');
  if (n) value->Read(0, text.data(), n);
  out = std::move(text);
  return true;
}

bool SetMetadataString(const char* path, const Atom& key, const std::string& text) {
  RCPtr<IBlock> value = CreateMemBlock(256);
  // Empty text is still passed on as a block of size 0, not as null.
  value->SetSize(u32(text.size()));
  if (!text.empty()) value->Write(0, text.data(), u32(text.size()));
  return SetMetadata(path, key, value);
}

void SetRoot(RCPtr<IFileSystem> root) { Root() = std::move(root); }
void ClearRoot() { Root().Reset(); }
void GetRoot(RCPtr<IFileSystem>& out) { out = Root(); }

}  // namespace KOB::FS
