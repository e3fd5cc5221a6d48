// The dispatch file system: routes each path to the mount whose name is its longest '/'-bounded
// prefix (names compare ignoring ASCII case); the empty name catches every path.
#pragma once
#include <string>
#include <vector>

#include "KOB/fs.h"

namespace KOB {

class IDispatchFS : public IFileSystem {
 public:
  class Exception : public FS::Exception {};
  class ExRenameCrossFSs : public Exception {};

  // The same name may be mounted twice (the first mounted serves) and one file system under
  // several names.
  virtual void Mount(RCPtr<IFileSystem> fs, const char* name) = 0;
  // Removes the first mount of that name; FS::ExPathNotFound when there is none.
  virtual void Unmount(const char* name) = 0;
};

class CDispatchFS : public IDispatchFS, public CRefCounted {
 public:
  class CEnum;

  void Mount(RCPtr<IFileSystem> fs, const char* name) override;
  void Unmount(const char* name) override;

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override;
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
  // Flushes every mount once; a folder alias that wraps this dispatcher does not flush it twice.
  void Flush() override;
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = nullptr; }

 private:
  struct MountRecord {
    std::string name;
    RCPtr<IFileSystem> fs;
  };
  struct Resolved {
    RCPtr<IFileSystem> fs;  // null: no mount matches
    const char* rest;       // null: the path names the mount point itself
    std::size_t nameLength;
  };
  Resolved Resolve(const char* path) const;
  // The mount of a path that must name something inside a mount.
  Resolved ResolveInside(const char* path) const;

  std::vector<MountRecord> m_Mounts;
  bool m_Flushing = false;
};

void CreateDispatchFS(RCPtr<IDispatchFS>& out);

}  // namespace KOB
