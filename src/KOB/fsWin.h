// The native file system: the folders of the machine below one root folder, with the name rules
// and errors of the system's home platform (letter case ignored, sharing modes, reserved names).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/crCriticalSection.h"
#include "KOB/fs.h"

namespace KOB {

class CWinFS : public IFileSystem, public CRefCounted {
 public:
  class Exception : public FS::Exception {};
  class InvalidFileName : public Exception {
   public:
    explicit InvalidFileName(std::string path) : m_Path(std::move(path)) {}
    const std::string& GetPath() const { return m_Path; }

   private:
    std::string m_Path;  // the whole path under test
  };
  class InvalidChar : public InvalidFileName {
   public:
    InvalidChar(std::string path, char c) : InvalidFileName(std::move(path)), m_Char(c) {}
    char GetChar() const { return m_Char; }

   private:
    char m_Char;
  };
  class EndsWithDot : public InvalidFileName {
    using InvalidFileName::InvalidFileName;
  };
  class BeginsWithSpace : public InvalidFileName {
    using InvalidFileName::InvalidFileName;
  };
  class ReservedWinName : public InvalidFileName {
    using InvalidFileName::InvalidFileName;
  };

  class Block;
  class Enum;

  // Throws FS::ExPathNotFound when root is not a folder.
  explicit CWinFS(const char* root);
  ~CWinFS() override;

  // Checks a program path and gives its form below the root: '/' separated ('\' separates too),
  // one leading "./" dropped, no trailing separator. Paths that would leave the root throw
  // FS::ExBadPath; names the home platform refuses throw the InvalidFileName types.
  static std::string ToNativePath(const char* path);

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
  void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) override;
  bool Reserved10(const char*, u32, u32) override { return false; }
  bool SetMetadata(const char*, const Atom&, RCPtr<IBlock>) override { return false; }
  void Flush() override {}
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = nullptr; }

  const std::string& GetRootPath() const { return m_RootPath; }

 private:
  // The stored spelling of a native path: where a component is missing as spelt, a name of the
  // same folder equal to it ignoring ASCII case takes its place; components that match nothing
  // stay as given.
  std::string FoldCase(const std::string& path);
  // Resolves path from start below the resolved folder into out; true when every name was found.
  bool FoldFrom(const std::string& resolved, const std::string& path, std::size_t start,
                std::string& out);
  void ForgetCase();
  // Answers the native error of calling op with path, retried with the folded path when the
  // path as spelt is missing; path becomes the spelling that was used last.
  template <class Op>
  int WithFolding(std::string& path, Op op);
  [[noreturn]] void ThrowMissing(const std::string& path);

  struct FolderNames {
    s64 stamp;  // the folder's modification time when listed
    std::map<std::string, std::vector<std::string>> byLower;  // lower case -> stored names
  };

  int m_Root = -1;
  std::string m_RootPath;
  CriticalSection m_CaseLock;
  std::map<std::string, FolderNames> m_CaseCache;  // by native folder path
};

// Makes a native file system over root, or over the working folder when root is null.
void CreateNativeFS(RCPtr<IFileSystem>& out, const char* root = nullptr);

}  // namespace KOB
