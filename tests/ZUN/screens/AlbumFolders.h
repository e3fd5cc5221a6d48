// The fixture of the album and gallery tests: a temporary program folder with the sample gallery
// layouts and stand-in fonts, the player's folder as "AppData" (whose writes can be made to fail
// as on a full disk) and a pictures folder as "MyDocuments", all native, under a decompressing
// root; album folders are made with their files and modification times.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "KOB/fsWin.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/OptionsFile.h"

namespace ZUNTest {

namespace afs = std::filesystem;

// A block whose writes fail as on a full disk.
class AlbumFullBlock : public KOB::IBlock, public KOB::CRefCounted {
 public:
  explicit AlbumFullBlock(KOB::RCPtr<KOB::IBlock> inner) : m_Inner(std::move(inner)) {}
  void Read(KOB::u32 offset, void* buffer, KOB::u32 count) override { m_Inner->Read(offset, buffer, count); }
  void Write(KOB::u32, const void*, KOB::u32) override { KOB_THROW(KOB::FS::ExDiskFull); }
  KOB::u32 GetSize() override { return m_Inner->GetSize(); }
  void SetSize(KOB::u32 size) override { m_Inner->SetSize(size); }
  void Flush() override { m_Inner->Flush(); }

 private:
  KOB::RCPtr<KOB::IBlock> m_Inner;
};

// The player's folder; while full, every file opened for writing fails to take bytes.
class AlbumUserLayer : public KOB::CTransFS {
 public:
  explicit AlbumUserLayer(KOB::RCPtr<KOB::IFileSystem> native) : CTransFS("", std::move(native)) {}
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32 flags) override {
    CTransFS::OpenFile(out, path, flags);
    if (full && (flags & KOB::FS::OPEN_WRITE)) out = new AlbumFullBlock(out);
  }
  bool full = false;
};

inline std::string ReadNativeFile(const afs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AlbumFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    base = afs::temp_directory_path() /
           ("zun-albums-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    afs::remove_all(base);
    game = base / "game";
    user = base / "user";
    pictures = base / "pictures";
    for (const afs::path& p : {game / "data/doka", game / "ui/doka/Fonts", user, pictures})
      afs::create_directories(p);
    for (const char* layout : {"Gallery.ini", "GalleryStyles.ini", "AlbumChoose.ini",
                               "ConfirmDelete.ini", "ErrorMessage.ini", "mainmenu_zv.ini",
                               "RollOverTextDlg.ini", "ingamemainmenu.ini",
                               "ingamemainmenu_freebuild.ini"})
      afs::copy_file(afs::path(ZUN_SAMPLE_DATA) / "Data/doka" / layout, game / "data/doka" / layout);
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      afs::copy_file(afs::path(ZUN_TEST_DATA) / "apf-good.apf", game / "ui/doka/Fonts" / font);

    KOB::RCPtr<KOB::IFileSystem> gameFS, userFS, picturesFS;
    KOB::CreateNativeFS(gameFS, game.c_str());
    KOB::CreateNativeFS(userFS, user.c_str());
    KOB::CreateNativeFS(picturesFS, pictures.c_str());
    layer = new AlbumUserLayer(userFS);
    KOB::RCPtr<KOB::CDispatchFS> dispatch = new KOB::CDispatchFS;
    dispatch->Mount(gameFS, "");
    dispatch->Mount(KOB::RCPtr<KOB::IFileSystem>(layer.Get()), "AppData");
    dispatch->Mount(picturesFS, "MyDocuments");
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    KOB::CreateBlockDecompressFS(root, KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(root.Get()));
    ZUN::SetDeveloperMode(false);
  }
  void TearDown() override {
    KOB::FS::ClearRoot();
    layer.Reset();
    afs::remove_all(base);
  }

  // An album folder with files (a trailing '/' makes a folder), modified `age` seconds ago.
  void Album(const std::string& name, const std::vector<std::string>& files, int age = 100) {
    const afs::path folder = pictures / name;
    afs::create_directories(folder);
    for (const std::string& f : files) {
      if (!f.empty() && f.back() == '/')
        afs::create_directories(folder / f);
      else
        std::ofstream(folder / f, std::ios::binary) << "shot " << f;
    }
    Age(folder, age);
  }
  static void Age(const afs::path& path, int seconds) {
    afs::last_write_time(path, afs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }
  // The options file written as the settings store writes it (compressed).
  void PutOptions(const std::string& text) {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::CreateIni(ini);
    KOB::RCPtr<KOB::IBlock> block = new KOB::CMemBlock(256);
    block->SetSize(KOB::u32(text.size()));
    if (!text.empty()) block->Write(0, text.data(), KOB::u32(text.size()));
    ini->Read(block);
    ASSERT_TRUE(ZUN::OptionsFile::Write(*ini));
  }
  std::string OptionsKey(const char* section, const char* key) {
    KOB::RCPtr<KOB::IIni> ini = ZUN::OptionsFile::Read();
    const char* v = ini ? ini->GetString(section, key) : nullptr;
    return v ? v : "(none)";
  }
  std::string OptionsBytes() { return ReadNativeFile(user / "options.ini"); }

  afs::path base, game, user, pictures;
  KOB::RCPtr<AlbumUserLayer> layer;
};

}  // namespace ZUNTest
