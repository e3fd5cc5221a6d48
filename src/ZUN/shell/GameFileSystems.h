// The game's file-system stack and the user folders mounted in it.
//
// root: a decompressing layer ("LZSS", "LZIS", "ZLIB" files decode as they open) over a dispatch
// layer. The dispatch layer mounts the overlay under the empty name, the native file system under
// "write", and the folder aliases "AppData" and "MyDocuments". The overlay serves each path from
// its newest member: the native folder (loose files win), then the packs of the "-packs:" folders,
// "Patches/", "Local/" (the current language's only) and "Packs/", a later pack before an earlier.
#pragma once
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/fs.h"
#include "KOB/fsMulti.h"

namespace ZUN {

// The folders of the command line's "-packs:" words, in command-line order.
extern std::vector<std::string> ExtraPackFolders;
// Memory copies of the small pack files; kept until shutdown.
extern std::vector<KOB::RCPtr<KOB::IBlock>> PackMemoryBlocks;

// Pack files of at most this many bytes are read into memory; larger ones are used in place.
constexpr KOB::u32 kPackMemoryLimit = 4194304;

// Appends the rest of every word that begins with "-packs:" (any letter case) to ExtraPackFolders.
void AddExtraPackFolders(const std::vector<std::string>& words);

// Builds the stack and makes it the global root. native is the native file system at the bottom;
// null: one over the working folder, which is the program folder.
void MountFileSystems(KOB::RCPtr<KOB::IFileSystem> native = nullptr);
// Adds every pack file of folder whose name matches namePrefix + "*.dqk" to the overlay, in
// ascending byte order of their paths. A folder that cannot be listed or a pack that cannot be
// mounted is logged and skipped.
void MountPackFolder(KOB::IMultiFS& overlay, const char* folder, const char* namePrefix);

// Creates path (with its parents) when it is missing and mounts a folder alias over it in the
// dispatch layer under mountName; false, logged, when the folder cannot be made.
bool MountFolderAlias(const char* path, const char* mountName);
// "AppData": the program folder; "MyDocuments": its "Pictures" folder. False when one cannot be
// made (the second is then not mounted).
bool MountUserFolders();
// Removes "AppData", "MyDocuments" and "AppData/CurrentUser"; a failure stops the sequence and is
// logged.
void UnmountUserFolders();
// Tidies the leftovers of replacing writes that a crash cut off (KOB::FS::RecoverInterruptedWrites)
// in the folders of the player's files: "AppData" (options, user.ini), "AppData/Users" (high
// scores) and each player's folder (user.ini, saves), where a running game kept while a save
// loaded (GameRun::kKeptGameName) is removed too. Each change is logged.
void RecoverUserFiles();

// The program folder (the native file system's root, '/'-ended) + "Pictures/", a native path.
const std::string& GetPicturesFolder();

}  // namespace ZUN
