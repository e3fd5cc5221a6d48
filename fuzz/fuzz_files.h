// A fixed set of in-memory files behind the file-system interface, for fuzz targets that read
// one data file and the files it names.
#pragma once
#include <map>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"

namespace FuzzSupport {

// Just enough of a file system: a fixed set of files.
class Files : public KOB::IFileSystem, public KOB::CRefCounted {
 public:
  std::map<std::string, std::string> files;
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32) override {
    auto it = files.find(path);
    if (it == files.end()) KOB_THROW(KOB::FS::ExFileNotFound);
    out = KOB::CreateStaticMemBlock(it->second.data(), KOB::u32(it->second.size()));
  }
  void FindFirst(KOB::RCPtr<KOB::FS::IEnum>& out, const char*) override { out = nullptr; }
  bool Exists(const char* path) override { return files.count(path) > 0; }
  void Delete(const char*) override {}
  void Rename(const char*, const char*) override {}
  KOB::u32 GetAttributes(const char*) override { return 0; }
  void SetAttributes(const char*, KOB::u32, KOB::u32) override {}
  void CreateFolder(const char*) override {}
  bool Reserved8(const char*, KOB::u32, KOB::u32) override { return false; }
  void GetMetadata(KOB::RCPtr<KOB::IBlock>& out, const char*, const KOB::Atom&) override { out = nullptr; }
  bool Reserved10(const char*, KOB::u32, KOB::u32) override { return false; }
  bool SetMetadata(const char*, const KOB::Atom&, KOB::RCPtr<KOB::IBlock>) override { return false; }
  void Flush() override {}
  void GetBaseFS(KOB::RCPtr<KOB::IFileSystem>& out) override { out = nullptr; }
};

}  // namespace FuzzSupport
