// Reading a saved game's members in tests: the slot file's block pool, its pack, a member's bytes.
#pragma once
#include <filesystem>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsWin.h"

namespace ZUNTest {

inline std::string SaveMember(const std::filesystem::path& folder, const char* slot, const char* member) {
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, folder.string().c_str());
  KOB::RCPtr<KOB::IBlock> file;
  native->OpenFile(file, slot, KOB::FS::OPEN_READ);
  KOB::RCPtr<KOB::IFileSystem> pack = KOB::CreatePackFS(KOB::OpenBlockPool(file));
  KOB::RCPtr<KOB::IBlock> block;
  pack->OpenFile(block, member, KOB::FS::OPEN_READ);
  std::string bytes(block->GetSize(), '\0');
  if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

}  // namespace ZUNTest
