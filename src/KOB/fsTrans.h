// The folder-alias file system: a file system rooted in a folder of another one. Every path is
// prefixed with a fixed folder path and handed to the file system beneath.
#pragma once
#include <string>

#include "KOB/fs.h"

namespace KOB {

class ITransFS : public IFileSystem {};

class CTransFS : public ITransFS, public CRefCounted {
 public:
  class Enum;

  // The prefix is joined without a separator, so a prefix naming a folder ends with '/'.
  CTransFS(const char* prefix, RCPtr<IFileSystem> base);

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
  void Flush() override { m_Base->Flush(); }
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = m_Base; }

  const std::string& GetPrefix() const { return m_Prefix; }

 private:
  std::string Full(const char* path) const { return m_Prefix + (path ? path : ""); }

  std::string m_Prefix;
  RCPtr<IFileSystem> m_Base;
};

void CreateTransFS(RCPtr<IFileSystem>& out, const char* prefix, RCPtr<IFileSystem> base);

// The user's folders (settings, profiles, saves, pictures) lie outside the program folder, and a
// native file system never reaches outside its own root, so the "write" mount cannot serve them
// through an absolute prefix. Each such folder gets a native file system rooted at it instead,
// mounted under its short name ("AppData", "MyDocuments"); aliases of folders inside it
// ("AppData/CurrentUser") are folder aliases over the dispatcher with a relative prefix such as
// "AppData/Players/Name/". This makes that native file system, creating the folder and the
// folders above it when they are missing; nativeFolder is a path of the machine (UTF-8).
// Throws FS::ExPathNotFound or FS::ExAccessDenied when the folder cannot be made or opened.
void CreateUserFolderFS(RCPtr<IFileSystem>& out, const char* nativeFolder);

}  // namespace KOB
