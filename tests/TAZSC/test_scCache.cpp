// The script cache and synchronous script runs.
#include <gtest/gtest.h>

#include <cstring>

#include "KOB/fs.h"
#include "ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "support/MemFS.h"

namespace TAZSC::Test {
namespace {

struct CacheTest : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
  }
  void TearDown() override {
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
};

TEST_F(CacheTest, InlineTextCompilesOnceAndReloadRecompiles) {
  const char* name = ":int main() { return 6 * 7; }";
  u32 before = ScriptCache::GetCompileCount();
  const u8* a = ScriptCache::GetByString(name, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ScriptCache::GetByString(name, false), a);
  EXPECT_EQ(ScriptCache::GetCompileCount(), before + 1);
  EXPECT_STREQ(ScriptCache::FindPath(a), name);

  // A reload compiles anew; the replaced code stays readable for whoever still runs it.
  CodeHeader oldHeader = CodeHeader::Read(a);
  const u8* b = ScriptCache::GetByString(name, true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ScriptCache::GetCompileCount(), before + 2);
  EXPECT_EQ(std::memcmp(&oldHeader, a, kCodeHeaderSize), 0);
  ScriptCall call;
  EXPECT_EQ(call.Run(a), nullptr);
  EXPECT_EQ(call.GetIntResult(), 42);
}

TEST_F(CacheTest, ReinitialisingTheScriptSystemDropsCachedCode) {
  // Cached code numbers its natives after the table it was compiled against; a rebuilt table
  // (here with one more native) must not run it: the cache compiles it again.
  const char* name = ":int main() { return 6 * 7; }";
  ASSERT_NE(ScriptCache::GetByString(name, false), nullptr);
  u32 before = ScriptCache::GetCompileCount();
  static const Registrar kExtra[] = {
      [] { RegisterNative([](CInterpreter&) { return s32(kNativeDone); }, "void Extra()"); }};
  ASSERT_EQ(InitScriptSystem(kExtra, 1), nullptr);
  const u8* fresh = ScriptCache::GetByString(name, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(ScriptCache::GetCompileCount(), before + 1);
  ScriptCall call;
  EXPECT_EQ(call.Run(fresh), nullptr);
  EXPECT_EQ(call.GetIntResult(), 42);
}

TEST_F(CacheTest, ReloadLeavesSuspendedCodeRunning) {
  fs->Put("Data/Scripts/s.vqs", "void main() { Sleep(10); WriteLn(\"resumed\"); }");
  const u8* block = ScriptCache::GetByString("Data/Scripts/s.vqs", false);
  ASSERT_NE(block, nullptr);
  CInterpreter* in = CInterpreter::Create();
  ASSERT_EQ(in->Call(block), nullptr);
  in->Execute(1000);
  ASSERT_EQ(in->GetRunState(), kRunSuspended);
  fs->Put("Data/Scripts/s.vqs", "void main() { Sleep(20); }");
  const u8* fresh = ScriptCache::GetByString("Data/Scripts/s.vqs", true);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, block);
  // The suspended run goes on in the code it started with, and is still named after its file.
  for (int i = 0; i < 3 && in->GetRunState() == kRunSuspended; ++i) in->Execute(1000);
  EXPECT_EQ(in->GetRunState(), kRunFinished);
  EXPECT_STREQ(ScriptCache::FindPath(block), "Data/Scripts/s.vqs");
  in->Destroy();
}

TEST_F(CacheTest, NamesWithoutCodeAreRememberedUntilReload) {
  struct Case {
    const char* name;
    const char* file;  // null: no such file
  } cases[] = {
      {":no brace here", nullptr},
      {":int main( { return 1; }", nullptr},       // header does not parse
      {":int main() { return \"x\"; }", nullptr},  // body does not compile
      {"Data/Scripts/missing.vqs", nullptr},
      {"Data/Scripts/nobrace.vqs", "int main()"},
      {"../escape.vqs", nullptr},  // refused by the file system's path check
  };
  for (const Case& c : cases) {
    if (c.file) fs->Put(c.name, c.file);
    u32 before = ScriptCache::GetCompileCount();
    EXPECT_EQ(ScriptCache::GetByString(c.name, false), nullptr) << c.name;
    EXPECT_EQ(ScriptCache::GetByString(c.name, false), nullptr) << c.name;
    EXPECT_EQ(ScriptCache::GetCompileCount(), before + 1) << c.name;
  }
  // Fixing the file takes effect with a reload, not before.
  fs->Put("Data/Scripts/nobrace.vqs", "int main() { return 5; }");
  EXPECT_EQ(ScriptCache::GetByString("Data/Scripts/nobrace.vqs", false), nullptr);
  EXPECT_NE(ScriptCache::GetByString("Data/Scripts/nobrace.vqs", true), nullptr);
}

TEST_F(CacheTest, FileScriptKeepsItsSourceLines) {
  fs->Put("Data/Scripts/f.vqs", "\n\nint main(int a)\n{\n  return a + 1;\n}\n");
  const u8* block = ScriptCache::GetByString("Data/Scripts/f.vqs", false);
  ASSERT_NE(block, nullptr);
  const Declaration* d = ScriptCache::GetDeclaration(KOB::Atom("Data/Scripts/f.vqs"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "main");
  EXPECT_EQ(d->paramCount, 1u);
  ScriptCall call;
  ASSERT_EQ(call.Run(block, ArgPacker().Int(9)), nullptr);
  EXPECT_EQ(call.GetIntResult(), 10);
}

TEST_F(CacheTest, RunScriptReportsEveryFailure) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {":void main() { WriteLn(\"ok\"); }", nullptr},
      {":void main() { Sleep(10); }", kErrNonLatent},
      {":void main() { KillScript(); }", kErrScriptKilled},
  };
  for (const Case& c : cases) {
    const u8* block = ScriptCache::GetByString(c.source, false);
    ASSERT_NE(block, nullptr) << c.source;
    EXPECT_EQ(RunScript(block), c.error == nullptr) << c.source;
    EXPECT_EQ(GetLastRunError(), c.error) << c.source;
    ScriptCall call;
    EXPECT_EQ(call.Run(block), c.error) << c.source;
    EXPECT_EQ(call.HasRun(), c.error == nullptr) << c.source;
  }
  EXPECT_FALSE(RunScriptFile("Data/Scripts/none.vqs"));
  EXPECT_EQ(GetLastRunError(), kErrPathNotFound);
  fs->Put("Data/Scripts/ok.vqs", "void main(int a) { WriteLn(\"\" + a); }");
  EXPECT_TRUE(RunScriptFile("Data/Scripts/ok.vqs", ArgPacker().Int(3)));
  EXPECT_EQ(GetLastRunError(), nullptr);
  // Arguments that do not match the parameters are refused before running.
  EXPECT_FALSE(RunScriptFile("Data/Scripts/ok.vqs"));
  EXPECT_EQ(GetLastRunError(), kErrBadParams);
}

TEST_F(CacheTest, ScriptCallResults) {
  ScriptCall call;
  EXPECT_EQ(call.GetIntResult(), 0);
  EXPECT_EQ(call.GetStringResult(), "");
  ASSERT_EQ(call.Run(ScriptCache::GetByString(":string main() { return \"\"; }", false)), nullptr);
  EXPECT_EQ(call.GetStringResult(), "");
  ASSERT_EQ(
      call.Run(ScriptCache::GetByString(":string main(string s) { return s + \"!\"; }", false),
               ArgPacker().String(ScriptString::New("hi"))),
      nullptr);
  EXPECT_EQ(call.GetStringResult(), "hi!");
  // An int result is not read as a string.
  ASSERT_EQ(call.Run(ScriptCache::GetByString(":int main() { return 77; }", false)), nullptr);
  EXPECT_EQ(call.GetStringResult(), "");
  s32 v = 0;
  EXPECT_EQ(call.GetResult(&v), nullptr);
  EXPECT_EQ(v, 77);
  call.GetIntResultTo(v);
  EXPECT_EQ(v, 77);
}

TEST_F(CacheTest, SynchronousRunsNest) {
  // A native inside a synchronous run may run further scripts, each on its own interpreter.
  static const u8* inner = nullptr;
  static s32 seen = 0;
  inner = ScriptCache::GetByString(":int main(int a) { return a * 2; }", false);
  ASSERT_NE(inner, nullptr);
  ScriptCall outer;
  ASSERT_EQ(outer.Run(ScriptCache::GetByString(":int main() { return 20; }", false)), nullptr);
  ScriptCall nested;
  ASSERT_EQ(nested.Run(inner, ArgPacker().Int(outer.GetIntResult())), nullptr);
  seen = nested.GetIntResult();
  EXPECT_EQ(seen, 40);
  EXPECT_EQ(outer.GetIntResult(), 20);
}

}  // namespace
}  // namespace TAZSC::Test
