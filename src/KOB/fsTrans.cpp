/*
 * Presents a folder of a base file system as a file system of its own. Each path passed in goes
 * through Full, which puts the prefix in front, and the call is then forwarded; errors from the
 * base pass through unchanged. Listings go the other way: FindFirst wraps the base's enumerator in
 * Enum, which cuts the prefix off again. CreateUserFolderFS stands apart and makes a native file
 * system over a real folder.
 */
#include "KOB/fsTrans.h"

#include <filesystem>
#include <system_error>

#include "KOB/fsWin.h"

namespace KOB {

// Lists base's folder with the prefix cut from every path, so paths are the alias's own again.
class CTransFS::Enum : public FS::IEnum, public CRefCounted {
 public:
  Enum(u32 skip, RCPtr<FS::IEnum> inner) : m_Skip(skip), m_Inner(std::move(inner)) {}
  bool IsValid() override { return m_Inner->IsValid(); }
  void Next() override { m_Inner->Next(); }
  const char* GetName() override { return m_Inner->GetName(); }
  const char* GetPath() override {
    const char* path = m_Inner->GetPath();
    // Base lists prefix + folder + '/' + name; a shorter path cannot hold the prefix.
    for (u32 i = 0; i < m_Skip; ++i)
      if (!path[i]) return path + i;
    // With the 21-character prefix "AppData/Players/Name/", "AppData/Players/Name/x.txt" becomes
    // "x.txt". The result points into the inner enumerator's string and lives no longer than that.
    return path + m_Skip;
  }
  u32 GetAttributes() override { return m_Inner->GetAttributes(); }

 private:
  u32 m_Skip;
  RCPtr<FS::IEnum> m_Inner;
};

// A null prefix becomes an empty one, and non-null paths then reach the base as given.
CTransFS::CTransFS(const char* prefix, RCPtr<IFileSystem> base)
    : m_Prefix(prefix ? prefix : ""), m_Base(std::move(base)) {}

void CTransFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  m_Base->OpenFile(out, Full(path).c_str(), flags);
}

void CTransFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  RCPtr<FS::IEnum> inner;
  m_Base->FindFirst(inner, Full(folder).c_str());
  out = new Enum(u32(m_Prefix.size()), std::move(inner));
}

bool CTransFS::Exists(const char* path) { return m_Base->Exists(Full(path).c_str()); }
void CTransFS::Delete(const char* path) { m_Base->Delete(Full(path).c_str()); }
void CTransFS::Rename(const char* oldPath, const char* newPath) {
  m_Base->Rename(Full(oldPath).c_str(), Full(newPath).c_str());
}
void CTransFS::Replace(const char* from, const char* to) {
  m_Base->Replace(Full(from).c_str(), Full(to).c_str());
}
u32 CTransFS::GetAttributes(const char* path) { return m_Base->GetAttributes(Full(path).c_str()); }
void CTransFS::SetAttributes(const char* path, u32 set, u32 clear) {
  m_Base->SetAttributes(Full(path).c_str(), set, clear);
}
void CTransFS::CreateFolder(const char* path) { m_Base->CreateFolder(Full(path).c_str()); }
bool CTransFS::Reserved8(const char* path, u32 a, u32 b) {
  return m_Base->Reserved8(Full(path).c_str(), a, b);
}
void CTransFS::GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  m_Base->GetMetadata(out, Full(path).c_str(), key);
}
bool CTransFS::Reserved10(const char* path, u32 a, u32 b) {
  return m_Base->Reserved10(Full(path).c_str(), a, b);
}
bool CTransFS::SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) {
  return m_Base->SetMetadata(Full(path).c_str(), key, std::move(value));
}

void CreateTransFS(RCPtr<IFileSystem>& out, const char* prefix, RCPtr<IFileSystem> base) {
  out = new CTransFS(prefix, std::move(base));
}

void CreateUserFolderFS(RCPtr<IFileSystem>& out, const char* nativeFolder) {
  if (!nativeFolder || !*nativeFolder) KOB_THROW(FS::ExPathNotFound);
  std::error_code ec;
  // With an error code passed, a failed creation is reported in ec instead of as a std::filesystem
  // exception, so the caller gets this library's own exception types. A folder that already exists
  // is no error.
  std::filesystem::create_directories(std::filesystem::path(nativeFolder), ec);
  if (ec == std::errc::permission_denied || ec == std::errc::read_only_file_system)
    KOB_THROW(FS::ExAccessDenied);
  // Any other failure shows when the folder is opened.
  CreateNativeFS(out, nativeFolder);
}

}  // namespace KOB
