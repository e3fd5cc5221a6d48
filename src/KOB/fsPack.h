// The pack archive: a file system stored in a block pool, one pooled block per file and folder.
// Data packs (".dqk") and saved-game slots are packs.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsPool.h"

namespace KOB {

// A folder's block holds its entries back to back: u32 handle, u32 attributes, u16 name length
// (1 to 65535), the name bytes (no '/', no terminator). Names compare ignoring ASCII case.
//
// Folders read from the pool are validated as they load: entries inside the block, no loops,
// bounded depth; a corrupt pack throws FS::Exception.
class CPackFS : public IFileSystem, public CRefCounted {
 public:
  class CDir;
  class CBlock;
  class CEnum;

  explicit CPackFS(RCPtr<IPool> pool);
  // Writes back every dirty folder; a failure is logged, never thrown: callers that must know
  // call Flush first.
  ~CPackFS() override;

  // Drops (writing back) the least recently used folders beyond count.
  virtual void SetDirCacheLimit(u32 count);

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override;
  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override;
  bool Exists(const char* path) override;
  void Delete(const char* path) override;
  void Rename(const char* oldPath, const char* newPath) override;
  void Replace(const char* from, const char* to) override;
  u32 GetAttributes(const char* path) override;
  void SetAttributes(const char* path, u32 set, u32 clear) override;
  void CreateFolder(const char* path) override;
  bool Reserved8(const char*, u32, u32) override { return false; }
  void GetMetadata(RCPtr<IBlock>& out, const char*, const Atom&) override { out = nullptr; }
  bool Reserved10(const char*, u32, u32) override { return false; }
  bool SetMetadata(const char*, const Atom&, RCPtr<IBlock>) override { return false; }
  void Flush() override;
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = nullptr; }

 private:
  friend class CBlock;
  friend class CEnum;

  RCPtr<CDir> LoadRoot();
  RCPtr<CDir> LookupFolder(const std::string& path, bool create);
  void CacheFolder(const RCPtr<CDir>& dir);
  void DropFolder(CDir* dir);
  void WriteBackIfUncached(CDir& dir);

  RCPtr<IPool> m_Pool;
  std::vector<CBlock*> m_OpenFiles;
  std::vector<RCPtr<CDir>> m_Cache;  // most recently used first
  u32 m_CacheLimit = 512;
  std::vector<CEnum*> m_Enums;
  std::map<u32, CDir*> m_Live;  // every folder object by handle, cached or held by an operation
};

RCPtr<IFileSystem> CreatePackFS(RCPtr<IPool> pool);

}  // namespace KOB
