// The overlay file system: a read-mostly view of an ordered list of file systems. A path is
// served by the newest member that has it; a folder lists the union of its entries.
#pragma once
#include <vector>

#include "KOB/fs.h"

namespace KOB {

class IMultiFS : public IFileSystem {
 public:
  // The new member takes precedence over all earlier ones.
  virtual void Add(RCPtr<IFileSystem> fs) = 0;
  // Removes the first member that is the same object; FS::ExPathNotFound when none is.
  virtual void Remove(RCPtr<IFileSystem> fs) = 0;
  // The newest member that has the path, or null.
  virtual void FindFS(RCPtr<IFileSystem>& out, const char* path) = 0;
};

class CMultiFS : public IMultiFS, public CRefCounted {
 public:
  class Enum;

  void Add(RCPtr<IFileSystem> fs) override;
  void Remove(RCPtr<IFileSystem> fs) override;
  void FindFS(RCPtr<IFileSystem>& out, const char* path) override;

  // Creation (FS::OPEN_CREATE), deletion, renaming and new folders are refused with
  // FS::ExAccessDenied; opening for writing reaches the newest member that has the file.
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override;
  // Never throws for a folder no member has: the enumerator is then at its end.
  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override;
  bool Exists(const char* path) override;
  void Delete(const char* path) override;
  void Rename(const char* oldPath, const char* newPath) override;
  void Replace(const char* from, const char* to) override;
  u32 GetAttributes(const char* path) override;
  void SetAttributes(const char* path, u32 set, u32 clear) override;
  void CreateFolder(const char* path) override;
  bool Reserved8(const char* path, u32 a, u32 b) override;
  void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) override;
  bool Reserved10(const char* path, u32 a, u32 b) override;
  bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) override;
  void Flush() override;
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = nullptr; }

 private:
  IFileSystem& Require(const char* path, RCPtr<IFileSystem>& holder);

  std::vector<RCPtr<IFileSystem>> m_Members;  // the newest last
};

void CreateMultiFS(RCPtr<IMultiFS>& out);

}  // namespace KOB
