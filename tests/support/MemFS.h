// A memory-backed file system for tests: files are memory blocks, folders a set of paths.
#pragma once
#include <map>
#include <set>
#include <string>

#include "KOB/fs.h"

namespace KOBTest {

// Interface methods accept trailing slashes, but the maps below hold paths without them, and tests
// that reach into the maps directly must use that form. The reserved calls and SetMetadata do
// nothing and return false.
class MemFS : public KOB::IFileSystem, public KOB::CRefCounted {
 public:
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32 flags) override;
  void FindFirst(KOB::RCPtr<KOB::FS::IEnum>& out, const char* folder) override;
  bool Exists(const char* path) override;
  void Delete(const char* path) override;
  void Rename(const char* oldPath, const char* newPath) override;
  void Replace(const char* from, const char* to) override;
  KOB::u32 GetAttributes(const char* path) override;
  void SetAttributes(const char* path, KOB::u32 set, KOB::u32 clear) override;
  void CreateFolder(const char* path) override;
  bool Reserved8(const char*, KOB::u32, KOB::u32) override { return false; }
  void GetMetadata(KOB::RCPtr<KOB::IBlock>& out, const char* path, const KOB::Atom& key) override;
  bool Reserved10(const char*, KOB::u32, KOB::u32) override { return false; }
  bool SetMetadata(const char*, const KOB::Atom&, KOB::RCPtr<KOB::IBlock>) override { return false; }
  void Flush() override { ++flushes; }
  void GetBaseFS(KOB::RCPtr<KOB::IFileSystem>& out) override { out = nullptr; }

  // Adds a file with the given text, creating its folders.
  void Put(const std::string& path, const std::string& text);
  // The whole contents of the file; throws std::out_of_range when the path is not in files.
  std::string Text(const std::string& path);

  // Blocks are shared with whoever opened the file, not copied.
  std::map<std::string, KOB::RCPtr<KOB::IBlock>> files;
  // Entries appear on first use; a file without one counts as 0.
  std::map<std::string, KOB::u32> attributes;
  // Starts with the root, the empty path, so files can be created there at once.
  std::set<std::string> folders{""};
  int flushes = 0;
};

}  // namespace KOBTest
