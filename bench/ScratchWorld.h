// The scratch world of the object-level benchmarks: class, entity and script files written into a
// folder below the temporary folder, made the file system's root; the handle manager, the script
// system with the natives given, the thread managers and the class manager made; the folder's
// classes and entities loaded where it has them, and the constants of a [ScriptConfig] text where
// one is given. A benchmark's world derives from it and releases its realm in its own destructor,
// before this one takes the rest down in reverse order and removes the folder.
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"

namespace ZUNBench {

struct ScratchFile {
  const char* path;  // below the folder
  std::string text;
};

struct ScratchWorld {
  std::filesystem::path root;
  bool entities = false, constants = false;

  ScratchWorld(const char* name, std::initializer_list<ScratchFile> files,
               std::initializer_list<TAZSC::Registrar> natives = {},
               const char* constantsText = nullptr)
      : root(std::filesystem::temp_directory_path() / name) {
    KOB::Debug::SetOutputDebugString(false);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    bool classes = false;
    for (const ScratchFile& file : files) {
      const std::filesystem::path path = root / file.path;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << file.text;
      classes |= std::strncmp(file.path, "classes/", 8) == 0;
      entities |= std::strncmp(file.path, "Data/Entities/", 14) == 0;
    }
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, root.c_str());
    KOB::FS::SetRoot(fs);
    TAZ::CreateHandleManager(1 << 16, 1 << 15);
    TAZSC::InitScriptSystem(natives.size() ? natives.begin() : nullptr, KOB::u32(natives.size()));
    TAZ::CreateThreadManagers();
    TAZ::CreateClassManager();
    if (classes) TAZ::LoadClasses("classes", nullptr);
    if (entities) {
      TAZ::EntityFileMap map;
      TAZ::ScanEntityFiles(map, "Data/Entities");
      TAZ::LoadEntities(std::move(map));
    }
    if (constantsText) {
      constants = true;
      KOB::RCPtr<KOB::IIni> ini;
      KOB::ReadIni(ini, KOB::CreateStaticMemBlock(constantsText, KOB::u32(std::strlen(constantsText))));
      TAZ::ReadConstantsSection(ini.Get(), "ScriptConfig");
      TAZ::RegisterConstants();
    }
  }
  ~ScratchWorld() {
    if (entities) TAZ::DestroyEntities();
    TAZ::DestroyClassManager();
    if (constants) TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    TAZSC::ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(root);
  }
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;
};

}  // namespace ZUNBench
