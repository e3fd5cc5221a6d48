// A fresh class manager over a memory or fixture root per test, with the "Classes" log captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "support/MemFS.h"

namespace TAZ::Test {

inline std::vector<std::string> g_ClassLog;
inline void CaptureClassLog(const char* line) { g_ClassLog.push_back(line); }

// Constants the class files of a test may name; "Over..." ones are overridable.
struct FakeConstants : IClassConstants {
  bool FindInt(const KOB::Atom& name, s32& value, bool& overridable) override {
    std::string n = name.GetText();
    overridable = n.rfind("Over", 0) == 0;
    if (n == "Three" || n == "OverThree") {
      value = 3;
      return true;
    }
    return false;
  }
  bool FindStr(const KOB::Atom& name, std::string& value, bool& overridable) override {
    std::string n = name.GetText();
    overridable = n.rfind("Over", 0) == 0;
    if (n == "Greeting" || n == "OverGreeting") {
      value = "salve";
      return true;
    }
    return false;
  }
};

struct ClassFixture : ::testing::Test {
  void SetUp() override {
    ClearClassNameKinds();
    CreateClassManager();
    SetClassConstants(&constants);
    g_ClassLog.clear();
    savedFlags = g_CatClasses.flags;
    g_CatClasses.flags = 1;  // echo, so the test sees the lines
    KOB::Debug::SetEchoFunctions(CaptureClassLog, CaptureClassLog);
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem.Get());
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatClasses.flags = savedFlags;
    SetClassConstants(nullptr);
    DestroyClassManager();
    KOB::FS::ClearRoot();
    ClearClassNameKinds();
  }
  // Makes tests/data/classes/NAME the root and loads its "classes" folder.
  void LoadFixture(const char* name, PostLoadStep step = nullptr) {
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, (std::string(ZUN_TEST_DATA "/classes/") + name).c_str());
    KOB::FS::SetRoot(fs);
    LoadClasses("classes", step);
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : g_ClassLog)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  IClass* Class(const char* name) { return FindClass(KOB::Atom(name)); }

  FakeConstants constants;
  KOB::RCPtr<KOBTest::MemFS> mem;
  s32 savedFlags = 0;
};

}  // namespace TAZ::Test
