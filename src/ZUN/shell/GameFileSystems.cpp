/*
 * Stacks the file systems the game reads through, fills the overlay from the pack folders and
 * mounts the user folders as aliases. MountFileSystems sets the global root, from which
 * FindDispatchLayer later walks down to the layer that takes the aliases, so it has to run before
 * MountUserFolders. It reads ExtraPackFolders once, so AddExtraPackFolders comes earlier still. It
 * also records the program folder, from which MountUserFolders derives the pictures path.
 * RecoverUserFiles works on "AppData" paths and needs that alias in place.
 */
#include "ZUN/shell/GameFileSystems.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crSystem.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsTrans.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "ZUN/shell/GameRequests.h"

namespace ZUN {

std::vector<std::string> ExtraPackFolders;
std::vector<KOB::RCPtr<KOB::IBlock>> PackMemoryBlocks;

namespace {

using KOB::Debug::g_CatDebug;

std::string g_ProgramFolder;
std::string g_PicturesFolder;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The first layer below the root that routes by mount name.
KOB::IDispatchFS* FindDispatchLayer() {
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::FS::GetRoot(fs);
  // In the stack built below, the root is the decompressing layer and the cast succeeds one step
  // down. fs drops its reference on return, so the raw pointer is good only while the mounted
  // stack holds the layer.
  while (fs) {
    if (auto* dispatch = dynamic_cast<KOB::IDispatchFS*>(fs.Get())) return dispatch;
    KOB::RCPtr<KOB::IFileSystem> base;
    fs->GetBaseFS(base);
    fs = base;
  }
  return nullptr;
}

void MountPackFile(KOB::IMultiFS& overlay, const std::string& path) {
  KOB::RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path.c_str(),
                    KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE);
  KOB::RCPtr<KOB::IBlock> storage = file;
  const KOB::u32 size = file->GetSize();
  // The limit is inclusive: a pack of 4194304 bytes is copied to memory, one of 4194305 is read
  // from the open file.
  if (size <= kPackMemoryLimit) {
    KOB::RCPtr<KOB::IBlock> memory = KOB::CreateMemBlock(256);
    memory->SetSize(size);
    if (size) file->Read(0, static_cast<KOB::CMemBlock*>(memory.Get())->GetData(), size);
    storage = memory;
  }
  overlay.Add(KOB::CreatePackFS(KOB::OpenBlockPool(storage)));
  // Only a memory copy differs from file here. It is recorded after the mount succeeded, so a pack
  // that throws adds nothing to the list.
  if (storage != file) PackMemoryBlocks.push_back(storage);
}

}  // namespace

void AddExtraPackFolders(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (StartsWithNoCase(word, "-packs:")) ExtraPackFolders.push_back(word.substr(7));
}

void MountPackFolder(KOB::IMultiFS& overlay, const char* folder, const char* namePrefix) {
  std::vector<std::string> paths;
  // A folder that is not there holds no packs; one that is there but cannot be listed is an error.
  try {
    if (!KOB::FS::Exists(folder)) return;
    KOB::FS::FindFiles(paths, folder, (std::string(namePrefix) + "*.dqk").c_str());
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatDebug, "error enumerating packfiles in %s", folder);
    return;
  }
  // Overlay members added later win, so the sort fixes which pack overrides which, whatever order
  // the listing has. By bytes "p10.dqk" comes before "p2.dqk", so p2 wins over p10.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    try {
      MountPackFile(overlay, path);
    } catch (const KOB::Exception&) {
      KOB_ERROR(g_CatDebug, "could not mount pack file: %s", path.c_str());
    }
  }
}

void MountFileSystems(KOB::RCPtr<KOB::IFileSystem> native) {
  KOB::RCPtr<KOB::IDispatchFS> dispatch;
  KOB::CreateDispatchFS(dispatch);
  KOB::RCPtr<KOB::IMultiFS> overlay;
  KOB::CreateMultiFS(overlay);
  if (!native) KOB::CreateNativeFS(native);
  if (auto* win = dynamic_cast<KOB::CWinFS*>(native.Get())) {
    g_ProgramFolder = win->GetRootPath();
    if (g_ProgramFolder.empty() || g_ProgramFolder.back() != '/') g_ProgramFolder += '/';
  }

  KOB::RCPtr<KOB::IBlockDecompressFS> root;
  KOB::CreateBlockDecompressFS(root, dispatch);
  KOB::RegisterStandardCodecs(*root);

  // The pack folders are listed and opened through the root while the native folder stands alone.
  dispatch->Mount(native, "");
  KOB::FS::SetRoot(root);
  MountPackFolder(*overlay, "Packs/", "");
  MountPackFolder(*overlay, "Local/", KOB::GetLanguage());
  MountPackFolder(*overlay, "Patches/", "");
  for (const std::string& folder : ExtraPackFolders) MountPackFolder(*overlay, folder.c_str(), "");

  // The empty name passes from the native folder to the overlay only now that the packs are in.
  // Adding native last puts loose files above them. After this "a.txt" is looked up in the
  // overlay, while "write/a.txt" goes to the native folder alone.
  dispatch->Unmount("");
  overlay->Add(native);
  dispatch->Mount(overlay, "");
  dispatch->Mount(native, "write");
}

void RecoverUserFiles() {
  std::vector<std::string> players;
  try {
    if (KOB::FS::Exists("AppData/Users")) {
      KOB::RCPtr<KOB::FS::IEnum> e;
      KOB::FS::FindFirst(e, "AppData/Users");
      for (; e && e->IsValid(); e->Next())
        if (e->GetAttributes() & KOB::FS::ATTR_FOLDER) players.push_back(e->GetPath());
    }
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatDebug, "The players' folders cannot be listed");
  }
  std::vector<std::string> folders = {"AppData", "AppData/Users"};
  folders.insert(folders.end(), players.begin(), players.end());
  for (const std::string& folder : folders)
    for (const std::string& line : KOB::FS::RecoverInterruptedWrites(folder.c_str()))
      KOB_LOG(g_CatDebug, "Interrupted write: %s", line.c_str());
  // A running game kept while a save loaded is of no use once the game has ended.
  for (const std::string& player : players) {
    const std::string kept = player + "/" + GameRun::kKeptGameName;
    try {
      // A folder of that name is left alone. The try sits inside the loop so that one player's
      // failure does not keep the others from being tidied.
      if (!KOB::FS::Exists(kept.c_str()) || (KOB::FS::GetAttributes(kept.c_str()) & KOB::FS::ATTR_FOLDER))
        continue;
      KOB::FS::Delete(kept.c_str());
      KOB_LOG(g_CatDebug, "Interrupted load: removed the kept game %s", kept.c_str());
    } catch (const KOB::Exception&) {
      KOB_ERROR(g_CatDebug, "Interrupted load: could not remove the kept game %s", kept.c_str());
    }
  }
}

bool MountFolderAlias(const char* path, const char* mountName) {
  try {
    if (!KOB::FS::Exists(path)) KOB::FS::CreateFolder(path);
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(g_CatDebug, "Can't create path: %s", path);
    return false;
  }
  KOB::IDispatchFS* dispatch = FindDispatchLayer();
  if (!dispatch) {
    KOB_ERROR(g_CatDebug, "Can't create path: %s", path);
    return false;
  }
  KOB::RCPtr<KOB::IFileSystem> alias;
  // The alias goes back through the same dispatch layer: with path "write/", "AppData/a.txt"
  // becomes "write/a.txt", which the "write" mount serves. That mount must therefore exist
  // already.
  KOB::CreateTransFS(alias, path, KOB::RCPtr<KOB::IFileSystem>(dispatch));
  dispatch->Mount(alias, mountName);
  return true;
}

// The program folder is the root of the native file system, which "write" reaches; so the aliases
// take "write/" with the folders inside it.
bool MountUserFolders() {
  g_PicturesFolder = g_ProgramFolder + "Pictures/";
  if (!MountFolderAlias("write/", "AppData")) return false;
  try {
    // "AppData" was just mounted over "write/", so this is the same folder as "write/Pictures/"
    // below. If it cannot be made here, the call below tries once more and logs the failure.
    if (!KOB::FS::Exists("AppData/Pictures/")) KOB::FS::CreateFolder("AppData/Pictures/");
  } catch (const KOB::FS::Exception&) {
    // MountFolderAlias says so below.
  }
  return MountFolderAlias("write/Pictures/", "MyDocuments");
}

void UnmountUserFolders() {
  KOB::IDispatchFS* dispatch = FindDispatchLayer();
  if (!dispatch) return;
  // A throw on "AppData" leaves the other two names mounted, since the handler returns.
  try {
    dispatch->Unmount("AppData");
    dispatch->Unmount("MyDocuments");
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(g_CatDebug, "Can't unregister TransFS. Maybe not properly mounted");
    return;
  }
  // The current player's folder is mounted only once a player is chosen.
  try {
    dispatch->Unmount("AppData/CurrentUser");
  } catch (const KOB::FS::ExPathNotFound&) {
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(g_CatDebug, "Can't unregister TransFS. Maybe not properly mounted");
  }
}

// Empty until MountUserFolders has run; set there even if a mount then fails.
const std::string& GetPicturesFolder() { return g_PicturesFolder; }

}  // namespace ZUN
