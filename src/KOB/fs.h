// The virtual file system: the file-system and enumerator interfaces, flags, exceptions, and the
// facade over the one global root.
#pragma once
#include <string>

#include "KOB/blk.h"
#include "KOB/crAtom.h"

namespace KOB {

namespace FS {

enum : u32 {
  OPEN_READ = 1,
  OPEN_WRITE = 2,
  OPEN_CREATE = 4,      // without OPEN_TRUNCATE the file must not exist yet
  OPEN_TRUNCATE = 8,    // without OPEN_CREATE the file must exist
  OPEN_SHARE_READ = 16,
  OPEN_SHARE_WRITE = 32,
  OPEN_RAW = 64,        // the decompressing layer returns the stored bytes
};

enum : u32 {
  ATTR_FOLDER = 1,
  ATTR_READONLY = 2,
  ATTR_HIDDEN = 4,
};

class Exception : public KOB::Exception {
 public:
  // The system's error number (errno) behind the failure; 0 when the file system refused by its
  // own rules or the system gave none.
  int GetSystemError() const { return m_SystemError; }
  void SetSystemError(int error) { m_SystemError = error; }

 private:
  int m_SystemError = 0;
};
class ExNotFound : public Exception {};
class ExFileNotFound : public ExNotFound {};
class ExPathNotFound : public ExNotFound {};
class ExVolumeNotFound : public ExPathNotFound {};
class ExAccessDenied : public Exception {};
class ExSharingViolation : public Exception {};
class ExDiskFull : public Exception {};
class ExWriteProtect : public Exception {};
class ExNotReady : public Exception {};
class ExNoMoreFiles : public Exception {};
class ExTooManyOpenFiles : public Exception {};
class ExNoUnicodeTranslation : public Exception {};
// A path that would leave its mount: absolute, a drive letter, a UNC prefix or a ".." component.
class ExBadPath : public Exception {};

// Stands on one entry of one folder at a time.
class IEnum : public virtual IRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual void Next() = 0;
  virtual const char* GetName() = 0;
  virtual const char* GetPath() = 0;
  virtual u32 GetAttributes() = 0;
};

// Metadata keys, compared by identity.
const Atom& KeyOSPath();
const Atom& KeyCreationTime();
const Atom& KeyModificationTime();

}  // namespace FS

// Paths are relative, '/'-separated; the empty path is the root folder.
class IFileSystem : public virtual IRefCounted {
 public:
  virtual void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) = 0;
  virtual void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) = 0;
  virtual bool Exists(const char* path) = 0;
  virtual void Delete(const char* path) = 0;
  virtual void Rename(const char* oldPath, const char* newPath) = 0;
  virtual u32 GetAttributes(const char* path) = 0;
  virtual void SetAttributes(const char* path, u32 set, u32 clear) = 0;
  virtual void CreateFolder(const char* path) = 0;
  // Kept so the layers stay uniform: leaves answer false, wrappers pass it on.
  virtual bool Reserved8(const char* path, u32 a, u32 b) = 0;
  virtual void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) = 0;
  virtual bool Reserved10(const char* path, u32 a, u32 b) = 0;
  virtual bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) = 0;
  virtual void Flush() = 0;
  virtual void GetBaseFS(RCPtr<IFileSystem>& out) = 0;
  // Renames a file over another in one step: the target, when it exists, is replaced, and a crash
  // at any moment leaves the old or the new file under its name. A folder on either side fails.
  virtual void Replace(const char* from, const char* to) = 0;
};

namespace FS {

// Facade over the global root. Every path given here comes from data, scripts, saves or profiles,
// so paths that would leave their mount throw ExBadPath before the root sees them.
void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags);
bool Exists(const char* path);
// Exists, with a name the file system refuses (a bad character, a doubled '/') taken as a
// missing file.
bool ExistsQuietly(const char* path);
void FindFirst(RCPtr<IEnum>& out, const char* folder);
void Delete(const char* path);
void Rename(const char* oldPath, const char* newPath);
void Replace(const char* from, const char* to);
u32 GetAttributes(const char* path);
void SetAttributes(const char* path, u32 set, u32 clear);
void CreateFolder(const char* path);
bool Reserved8(const char* path, u32 a, u32 b);
void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key);
bool Reserved10(const char* path, u32 a, u32 b);
bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value);
void Flush();
bool GetMetadataString(const char* path, const Atom& key, std::string& out);
bool SetMetadataString(const char* path, const Atom& key, const std::string& text);

void SetRoot(RCPtr<IFileSystem> root);
void ClearRoot();
void GetRoot(RCPtr<IFileSystem>& out);

// True when the path stays inside its mount: relative, no drive letter or UNC prefix, no ".."
// component.
bool IsSafePath(const char* path);
// True when the file system takes the path as the name of a file or folder: it is not empty, stays
// inside its mount (IsSafePath) and the native file system's name rules take every name in it
// (no control character or any of :*?"<>|, no doubled separator, no name ending in '.' or with
// a blank at either end, no device name). Names the system finds too long fail when used.
bool IsValidName(const char* path);

}  // namespace FS
}  // namespace KOB
