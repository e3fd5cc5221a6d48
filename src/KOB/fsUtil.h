// File-system utilities over the facade: whole-file text, copies, folder trees, wildcard listings,
// file times, path splitting, and the recursive folder enumerator.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "KOB/crDateTime.h"
#include "KOB/fs.h"

namespace KOB {

// Lists every entry below a folder, depth first: a folder's contents come before the folder.
// Entries that the file system does not mark as folders (symbolic links among them) are never
// entered.
class CFolderEnum : public FS::IEnum, public CRefCounted {
 public:
  explicit CFolderEnum(const char* folder);

  bool IsValid() override;
  void Next() override;
  const char* GetName() override;
  const char* GetPath() override;
  u32 GetAttributes() override;

 protected:
  CFolderEnum() = default;
  // Pushes the enumerators of the folders under the top entry, then pops one finished level.
  virtual void Descend();
  virtual void Open(RCPtr<FS::IEnum>& out, const char* folder);
  void Start(const char* folder);

  std::vector<RCPtr<FS::IEnum>> m_Stack;  // from the start folder down to the one being listed
};

// The same over one file system in place of the facade.
class CSpecificFSFolderEnum : public CFolderEnum {
 public:
  CSpecificFSFolderEnum(RCPtr<IFileSystem> fs, const char* folder);

 protected:
  void Open(RCPtr<FS::IEnum>& out, const char* folder) override;

 private:
  RCPtr<IFileSystem> m_FS;
};

namespace FS {

// The text up to the first NUL byte; false (text unchanged) on any failure.
bool ReadTextFile(const char* path, std::string& out);
// Every file the game replaces is written to a temporary file beside it (its path + kTempSuffix),
// flushed to the disk, and renamed over it in one step, so a crash at any moment leaves the old or
// the new file whole under the name. kAsideSuffix marks an old file moved aside by earlier
// versions of the writers.
inline constexpr char kTempSuffix[] = ".new";
inline constexpr char kAsideSuffix[] = ".old";
std::string TempFilePath(const char* path);
// Puts the flushed temporary file in place of path in one step (FS::Replace). On failure the
// temporary file is removed and the exception goes on; the old file is as it was.
void ReplaceFileAtomically(const char* temp, const char* path);
// Lets write fill the temporary file of path, flushes it and replaces path with it
// (ReplaceFileAtomically); a failure (an exception of the system library from write among them)
// leaves the old file as it was and no temporary file; false on any failure.
bool WriteFileAtomically(const char* path, const std::function<void(RCPtr<IBlock>)>& write);
// Tidies a folder's leftovers of interrupted replacing writes, at start-up: a temporary file is
// removed (it never replaced its file), an old file moved aside is removed when its file exists
// and renamed back when it does not. Returns a line for each change, for the log; nothing when
// the folder cannot be listed.
std::vector<std::string> RecoverInterruptedWrites(const char* folder);
// WriteFileAtomically with the text as the whole file.
bool WriteTextFile(const char* path, const std::string& text);
void CopyFile(const char* source, const char* target, bool raw);
// The target folder must exist. Without recursive, only the folder's own files are copied.
void CopyFolderTree(const char* source, const char* target, bool recursive, bool raw);
// Deletes everything below the folder, then the folder. Symbolic links are removed themselves;
// what they point to is never touched.
void DeleteFolderTree(const char* folder);
// The same, keeping the folder itself.
void DeleteFolderContents(const char* folder);
// Moves a damaged file aside to its name with ".bad" appended (an older such file gives way),
// so that a fresh file can take its place while the damaged one stays for inspection; false
// when it cannot be moved.
bool KeepAsBad(const char* path);

// The time when the file system keeps one (a 16-byte value); else out is left unchanged.
void GetCreationTime(const char* path, DateTime& out);
void GetModificationTime(const char* path, DateTime& out);

// folder = before the last '/', name = after it; without '/' all of it is the name.
void SplitPath(const char* path, std::string& folder, std::string& name);
// As SplitPath, and the name split at its last '.' into base name and extension.
void SplitPathExt(const char* path, std::string& folder, std::string& base, std::string& ext);
// The folder ends at the last '/' that is not the path's final character; returns the name's
// start, with a final '/' kept in the name. Either length may be null.
const char* SplitLastComponent(const char* path, u32* folderLength, u32* nameLength);

void CreateRecursiveEnum(RCPtr<IEnum>& out, const char* folder);
void CreateSpecificFSFolderEnum(RCPtr<IEnum>& out, RCPtr<IFileSystem> fs, const char* folder);

// The paths of the entries whose names match the wildcard ('*', '?'; letter case ignored), in
// enumeration order. Throws Regex::ExInvalidSyntax for a pattern that does not compile.
void CollectMatching(std::vector<std::string>& out, RCPtr<IEnum> e, const char* pattern);
void FindFiles(std::vector<std::string>& out, const char* folder, const char* pattern);
void FindFilesRecursive(std::vector<std::string>& out, const char* folder, const char* pattern);

}  // namespace FS
}  // namespace KOB
