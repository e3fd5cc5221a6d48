// The file natives at their edges: null descriptors, file systems that fail, no file system at
// all, and files too large for a string array.
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "ScriptFixture.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncOps.h"
#include "support/MemFS.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// The hooks are plain function pointers with no context argument, so what they catch has to go
// into globals. SetUp empties both, which keeps one test from seeing the lines of another.
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.emplace_back(line); }
std::string g_Output;
void CaptureOutput(const char* text, std::size_t length) { g_Output.append(text, length); }

// A block of newlines of any size that holds no memory.
class NewlineBlock : public KOB::IBlock, public KOB::CRefCounted {
 public:
  explicit NewlineBlock(KOB::u32 size) : m_Size(size) {}
  void Read(KOB::u32 offset, void* buffer, KOB::u32 count) override {
    // Every byte reads the same, so this check is the only place where the offset matters and
    // where a read past the end differs from one inside.
    KOB::CheckBlockRange(offset, count, m_Size);
    std::memset(buffer, '\n', count);
  }
  void Write(KOB::u32, const void*, KOB::u32) override { KOB_THROW(KOB::FS::ExWriteProtect); }
  KOB::u32 GetSize() override { return m_Size; }
  // A block of size 0 therefore stays at 0: a writer that tries to grow it meets ExWriteProtect,
  // which is how kFullDisk makes writes fail after a successful open.
  void SetSize(KOB::u32) override { KOB_THROW(KOB::FS::ExWriteProtect); }
  void Flush() override {}

 private:
  KOB::u32 m_Size;
};

// A memory file system whose files can be made to fail.
class FailingFS : public KOBTest::MemFS {
 public:
  // The modes reach past OpenFile: kRefuseOpen also makes FindFirst throw, and kHugeFile and
  // kManyLines make Exists say yes to any path.
  enum Mode { kWorks, kRefuseOpen, kFullDisk, kHugeFile, kManyLines };
  Mode mode = kWorks;

  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32 flags) override {
    switch (mode) {
      case kRefuseOpen:
        KOB_THROW(KOB::FS::ExSharingViolation);
      case kFullDisk:
        // Only opening for writing is affected; a read leaves the switch and is served from memory
        // as usual.
        if (flags & KOB::FS::OPEN_WRITE) {
          out = new NewlineBlock(0);  // refuses to grow
          return;
        }
        break;
      case kHugeFile:
        // The largest size a u32 can hold. NewlineBlock keeps only the number, so nothing of that
        // size is allocated here.
        out = new NewlineBlock(0xFFFFFFFFu);
        return;
      case kManyLines:
        // Each byte is a line end, so the block has one line more than kMaxArrayIndex while its
        // byte size stays far below that of kHugeFile. That gets it past the size check and on to
        // the line count.
        out = new NewlineBlock(KOB::u32(kMaxArrayIndex) + 1);
        return;
      case kWorks:
        break;
    }
    MemFS::OpenFile(out, path, flags);
  }
  bool Exists(const char* path) override {
    // The invented files are never stored in MemFS, so without this a caller that asks before
    // opening would take them for missing.
    return mode == kHugeFile || mode == kManyLines || MemFS::Exists(path);
  }
  void FindFirst(KOB::RCPtr<KOB::FS::IEnum>& out, const char* folder) override {
    if (mode == kRefuseOpen) KOB_THROW(KOB::FS::ExNotReady);
    MemFS::FindFirst(out, folder);
  }
};

struct FileNatives : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    g_Errors.clear();
    g_Output.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
    SetConsoleWriter(CaptureOutput);
    // The fixture keeps its own reference beside the root's, so a test can switch the mode or
    // inspect the files while the natives use the same object.
    fs = new FailingFS();
    KOB::FS::SetRoot(fs);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, so the hooks and the root are gone before the base fixture
    // takes down the script system.
    KOB::FS::ClearRoot();
    SetConsoleWriter(nullptr);
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }

  // Compiles and runs a script that must finish; its printed output.
  std::string Run(const char* source) {
    std::vector<u8> block = CompileScriptSource("test.vqs", source, nullptr);
    EXPECT_FALSE(block.empty()) << source;
    // The ASSERT macros return void and cannot be used in a function with a result, so the early
    // exit is written out.
    if (block.empty()) return "";
    RunScope run(block);
    EXPECT_EQ(run.error, nullptr);
    // A script that does not end within this budget is left in another state and fails the next
    // check instead of hanging the test.
    run.in->Execute(kNestedBudget);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    // This is everything printed since g_Output was last cleared, not just by this run; a test
    // that calls Run repeatedly must clear it in between.
    return g_Output;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& e : g_Errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  KOB::RCPtr<FailingFS> fs;
};

TEST_F(FileNatives, NullDescriptorReportsReleasesTheNameAndKeepsTheStackBalanced) {
  const u16 SA = kTypeStrArray | kTypePointer, S = kTypeString;
  struct Case {
    const char* method;
    const char* shown;
  } cases[] = {{"stringarray::ReadFile", "StrArrReadFile"},
               {"stringarray::WriteFile", "StrArrWriteFile"},
               {"stringarray::AppendFile", "StrArrAppendFile"}};
  fs->Put("file.txt", "kept\r\n");
  for (const Case& c : cases) {
    g_Errors.clear();
    // The block holds nothing but an end and is never executed. It only supplies an interpreter
    // with a stack on which the handlers can be called directly.
    CodeBuilder b;
    b.End();
    RunScope run(b.Build(Header(0, {}, 32)));
    ASSERT_EQ(run.error, nullptr);
    CInterpreter& in = *run.in;
    // Taken before the two pushes: the native must pop both the descriptor and the string and push
    // nothing, which brings the top back here.
    u8* top = in.Top();
    in.PushDescriptor(Descriptor{});
    in.PushString(ScriptString::New("file.txt"));
    NativeHandler h = GetNativeRegistry().GetNativeTable()[Native(c.method, {SA, S})];
    ASSERT_NE(h, nullptr) << c.method;
    EXPECT_EQ(h(in), kNativeDone);
    EXPECT_EQ(in.Top(), top) << c.method;
    // Exactly one error means the native stopped at the descriptor and did not go on to report a
    // file problem as well.
    ASSERT_EQ(g_Errors.size(), 1u) << c.method;
    EXPECT_NE(g_Errors[0].find(std::string("Invalid descriptor in ") + c.shown), std::string::npos)
        << g_Errors[0];
  }
  // The text shows that neither write native touched the file, the count that none created
  // another.
  EXPECT_EQ(fs->Text("file.txt"), "kept\r\n");
  EXPECT_EQ(fs->files.size(), 1u);
}

// Each failure becomes a script error, the native gives its neutral result and the script runs
// on to its end.
TEST_F(FileNatives, FileSystemFailuresNeverUnwindThroughTheInterpreter) {
  fs->Put("a.txt", "one\r\n");
  fs->mode = FailingFS::kRefuseOpen;
  EXPECT_EQ(Run(R"(void main() {
      stringarray s;
      s[0] = "x";
      s.ReadFile("a.txt");
      WriteLn(s[0] == "");
      s.WriteFile("a.txt");
      s.AppendFile("a.txt");
      WriteLn(ListFiles("") == "");
      WriteLn(ListFiles("", "a") == "");
      WriteLn(ListFilesRec("", "a") == "");
      WriteLn("end");
    })"),
            "1\n1\n1\n1\nend\n");
  // A sharing violation has a wording of its own, while the ExNotReady thrown by FindFirst comes
  // out below as the general "file system error".
  EXPECT_TRUE(Reported("StrArrReadFile: cannot read \"a.txt\": the file is in use"));
  EXPECT_TRUE(Reported("StrArrWriteFile: cannot write \"a.txt\": the file is in use"));
  EXPECT_TRUE(Reported("StrArrAppendFile: cannot append to \"a.txt\": the file is in use"));
  // Both forms of ListFiles report under this one name, so the check is met by either; the printed
  // 1s show that each gave an empty string.
  EXPECT_TRUE(Reported("ListFiles: cannot list \"\": file system error"));
  EXPECT_TRUE(Reported("ListFilesRec: cannot list \"\": file system error"));
  EXPECT_EQ(fs->Text("a.txt"), "one\r\n");
}

TEST_F(FileNatives, AWriteThatCannotGrowTheFileIsReported) {
  // Opening succeeds in this mode, so the exception comes later, in the middle of the write, and
  // not from OpenFile as in the test above.
  fs->mode = FailingFS::kFullDisk;
  Run(R"(void main() {
      stringarray s;
      s[0] = "x";
      s.WriteFile("out.txt");
      s.AppendFile("out.txt");
    })");
  EXPECT_TRUE(Reported("StrArrWriteFile: cannot write \"out.txt\": write-protected"));
  EXPECT_TRUE(Reported("StrArrAppendFile: cannot append to \"out.txt\": write-protected"));
}

TEST_F(FileNatives, WithoutAFileSystemReadingFindsNothingAndWritingIsReported) {
  KOB::FS::ClearRoot();
  EXPECT_EQ(Run(R"(void main() {
      stringarray s;
      s[0] = "x";
      s.ReadFile("a.txt");
      WriteLn(s[0] == "");
      s.WriteFile("a.txt");
      WriteLn(ListFiles("") == "");
    })"),
            "1\n1\n");
  EXPECT_TRUE(Reported("StrArrWriteFile: cannot write \"a.txt\": not found"));
  EXPECT_TRUE(Reported("ListFiles: cannot list \"\": not found"));
}

// The size is checked before anything is read or allocated, the line count before any element
// is made; both leave the array empty.
TEST_F(FileNatives, FilesTooLargeForAnArrayAreRefusedWhole) {
  struct Case {
    FailingFS::Mode mode;
    // The first text stops before the limit, so only the line limit is pinned to a number.
    const char* message;
  } cases[] = {
      {FailingFS::kHugeFile, "StrArrReadFile: cannot read \"big.txt\": the file is larger than"},
      {FailingFS::kManyLines, "StrArrReadFile: cannot read \"big.txt\": more than 16777215 lines"},
  };
  for (const Case& c : cases) {
    fs->mode = c.mode;
    g_Errors.clear();
    g_Output.clear();
    EXPECT_EQ(Run(R"(void main() {
        stringarray s;
        s[0] = "x";
        s.ReadFile("big.txt");
        WriteLn(s[0] == "");
      })"),
              "1\n");
    EXPECT_TRUE(Reported(c.message)) << c.message;
  }
}

TEST_F(FileNatives, EveryNativeIsRegisteredWithItsPrototype) {
  const u16 S = kTypeString, I = kTypeInt, SA = kTypeStrArray | kTypePointer;
  struct Case {
    const char* name;
    std::vector<u16> params;
  } cases[] = {
      {"stringarray::ReadFile", {SA, S}},
      {"stringarray::WriteFile", {SA, S}},
      {"stringarray::AppendFile", {SA, S}},
      {"ListFiles", {S}},
      {"ListFiles", {S, S}},
      {"ListFilesRec", {S, S}},
      {"GetProcessorDescription", {}},
      {"GetLanguage", {}},
      {"Translate", {S}},
      {"Translatef", {S, S}},
      {"Translatef", {S, S, S}},
      {"Translatef", {S, S, S, S}},
      {"Translatef", {S, S, S, S, S}},
      {"Translatef", {S, S, S, S, S, S}},
      {"DumpCode", {I}},
  };
  for (const Case& c : cases) {
    bool found = false;
    // The loop variable c hides the fixture's compiler of the same name, hence this->c. Overloads
    // share a name, so the whole list is searched; comparing the counts first keeps std::equal
    // within e.params.
    for (const FunctionEntry& e : this->c->m_Functions)
      found |= !e.isScript && e.name == c.name && e.paramCount == c.params.size() &&
               std::equal(c.params.begin(), c.params.end(), e.params);
    EXPECT_TRUE(found) << c.name << " with " << c.params.size() << " parameters";
  }
}

}  // namespace

namespace {

// Type ids from 64 up have no callback slots: slot 5 * id + 2 is then an ordinary native (a
// listing, which would push a string into the frame being released). Resetting a run whose
// chain holds such an id, as a corrupt saved record can, must call none of them.
TEST_F(FileNatives, ReleasingAValueOfAnUnknownTypeIdCallsNoNative) {
  fs->Put("a.txt", "1");
  for (u32 id = kMaxTypeIds; id <= kTypeIdMask; ++id) {
    CodeBuilder b;
    b.End();
    RunScope run(b.Build(Header(0, {}, 64)));
    ASSERT_EQ(run.error, nullptr);
    for (int i = 0; i < 4; ++i) run.in->PushInt(0);
    // Links a cell with the unknown id into the chain that Reset then walks. For id 64 the slot
    // would be 5 * 64 + 2 = 322.
    run.in->PushManaged(0, u16(id));
    run.in->Reset();
  }
  EXPECT_TRUE(g_Errors.empty());
}

}  // namespace
