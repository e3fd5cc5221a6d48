/*
 * Checks file streams and whole-file reads against file systems installed as the process root:
 * first one held in memory, then ones whose open or blocks throw on request. In the first fixture
 * byte i of the 100-byte test file has the value i, so data read back shows which offset it came
 * from. A null Result stands for success, and failures are compared with the result constants. The
 * root and the allocation hook are global state, so a test that sets them must clear them again
 * before the next one runs.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "DOKA/uiFileStream.h"
#include "DOKA/uiMem.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using KOB::RCPtr;

// The values stop at 99, below the 0x7E (126) that the read test uses as filler, so file data and
// untouched buffer can't be confused.
std::string Bytes100() {
  std::string s(100, '\0');
  for (int i = 0; i < 100; ++i) s[i] = char(i);
  return s;
}

struct FileStreams : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    mem->Put("data/file.bin", Bytes100());
    KOB::FS::SetRoot(mem);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }
  CFileStream* Open(const char* path, u8 mode) {
    // Starts as a non-null text, so the check passes only if a successful open sets the error to
    // null itself. The caller deletes the stream.
    Result error = "unset";
    CFileStream* stream = OpenFileStream(path, mode, &error);
    EXPECT_EQ(error, nullptr) << path;
    return stream;
  }
  RCPtr<KOBTest::MemFS> mem;
};

TEST_F(FileStreams, ReadsAreCutAtTheEndAndReportOutOfRange) {
  struct Case {
    // Each row names its own start, so the rows don't depend on one another. A start at or past
    // the end reads nothing, fails even for a count of 0, and still moves the position there: 250
    // stays 250.
    u32 position, count;
    Result result;
    u32 read, positionAfter;
  } cases[] = {
      {0, 10, nullptr, 10, 10},
      {95, 10, OUTOFRANGE, 5, 100},
      {99, 1, nullptr, 1, 100},
      {100, 1, OUTOFRANGE, 0, 100},
      {100, 0, OUTOFRANGE, 0, 100},
      {250, 4, OUTOFRANGE, 0, 250},
      {50, 0xFFFFFFFFu, OUTOFRANGE, 50, 100},  // position + count wraps past 2^32
      {0xFFFFFFF0u, 0x20, OUTOFRANGE, 0, 0xFFFFFFF0u},
  };
  CFileStream* stream = Open("data/file.bin", STREAM_READ);
  ASSERT_NE(stream, nullptr);
  for (const Case& c : cases) {
    std::vector<char> buffer(100, char(0x7E));
    u32 read = 12345;
    EXPECT_EQ(stream->ReadAt(buffer.data(), c.position, c.count, &read), c.result)
        << c.position << "+" << c.count;
    EXPECT_EQ(read, c.read) << c.position;
    EXPECT_EQ(stream->GetPosition(), c.positionAfter) << c.position;
    for (u32 i = 0; i < c.read; ++i) EXPECT_EQ(buffer[i], char(c.position + i));
    if (c.read < buffer.size()) {
      EXPECT_EQ(buffer[c.read], char(0x7E));
    }
  }
  // Read goes on from the position.
  char two[2];
  // Ends at 10 + 2 = 12, so the next Read returns bytes 12 and 13.
  ASSERT_EQ(stream->ReadAt(two, 10, 2), nullptr);
  ASSERT_EQ(stream->Read(two, 2), nullptr);
  EXPECT_EQ(two[0], 12);
  EXPECT_EQ(stream->Read(nullptr, 1), BADPARAMS);
  delete stream;
}

TEST_F(FileStreams, SeekOrigins) {
  struct Case {
    // These rows build on each other and must keep their order: 10 - 4 gives 6, 100 - 4 gives 96,
    // and 100 + 10 gives 110, past the end, which is allowed. A refused seek leaves the position
    // at 110.
    s32 offset;
    int origin;
    Result result;
    u32 position;
  } cases[] = {
      {10, SEEK_FROM_START, nullptr, 10},   {-4, SEEK_FROM_CURRENT, nullptr, 6},
      {-4, SEEK_FROM_END, nullptr, 96},     {10, SEEK_FROM_END, nullptr, 110},
      {5, 3, UNKNOWNERROR, 110},            {-1, SEEK_FROM_START, OUTOFRANGE, 110},
      {-200, SEEK_FROM_END, OUTOFRANGE, 110}, {0, SEEK_FROM_START, nullptr, 0},
  };
  CFileStream* stream = Open("data/file.bin", STREAM_READ);
  ASSERT_NE(stream, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(stream->Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
    EXPECT_EQ(stream->GetPosition(), c.position) << c.offset << "/" << c.origin;
  }
  delete stream;
}

TEST_F(FileStreams, WritesGrowTheFileAndTruncateCutsAtThePosition) {
  CFileStream* stream = Open("data/file.bin", STREAM_READ | STREAM_WRITE);
  ASSERT_NE(stream, nullptr);
  u32 written = 0;
  EXPECT_EQ(stream->WriteAt("ABCDEFGHIJ", 95, 10, &written), nullptr);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(stream->GetPosition(), 105u);
  EXPECT_EQ(stream->GetSize(), 105u);
  EXPECT_EQ(stream->Write("xy", 2), nullptr);
  EXPECT_EQ(mem->Text("data/file.bin"), Bytes100().substr(0, 95) + "ABCDEFGHIJxy");
  // A range past 4 GiB - 1 bytes is refused before the file grows.
  EXPECT_EQ(stream->WriteAt("z", 0xFFFFFFFFu, 1, &written), OUTOFRANGE);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(stream->GetSize(), 107u);
  EXPECT_EQ(stream->Write(nullptr, 3), BADPARAMS);
  // Truncate takes no length and cuts at the position, so this seek decides the new size.
  ASSERT_EQ(stream->Seek(40, SEEK_FROM_START), nullptr);
  EXPECT_EQ(stream->Truncate(), nullptr);
  EXPECT_EQ(stream->GetSize(), 40u);
  delete stream;
}

TEST_F(FileStreams, OpenAndWholeFileFailuresAreResultTexts) {
  Result error = nullptr;
  EXPECT_EQ(OpenFileStream("data/missing.bin", STREAM_READ, &error), nullptr);
  EXPECT_EQ(error, UNKNOWNERROR);
  EXPECT_EQ(OpenFileStream("../outside.bin", STREAM_READ, &error), nullptr);
  EXPECT_EQ(error, UNKNOWNERROR);
  EXPECT_EQ(OpenFileStream(nullptr, STREAM_READ, &error), nullptr);
  EXPECT_EQ(error, BADPARAMS);
  u32 size = 7;
  EXPECT_EQ(ReadWholeFile("data/missing.bin", &error, &size), nullptr);
  EXPECT_EQ(error, UNKNOWNERROR);
  EXPECT_EQ(size, 0u);
  KOB::FS::ClearRoot();  // no file system at all
  EXPECT_EQ(OpenFileStream("data/file.bin", STREAM_READ, &error), nullptr);
  EXPECT_EQ(error, UNKNOWNERROR);
  EXPECT_EQ(ReadWholeFile("data/file.bin", &error), nullptr);
  EXPECT_EQ(error, UNKNOWNERROR);
}

TEST_F(FileStreams, CreateMakesAFileAndReadWholeFileAddsAZero) {
  CFileStream* stream = Open("data/new.txt", STREAM_WRITE | STREAM_CREATE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Write("hello", 5), nullptr);
  delete stream;
  Result error = "unset";
  u32 size = 0;
  // The buffer belongs to the caller and goes back through MemFree. The reported size leaves out
  // the added zero.
  char* text = ReadWholeFile("data/new.txt", &error, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(text, "hello");
  MemFree(text);
  mem->Put("data/empty.txt", "");
  // An empty file still gives a buffer, holding just the zero, so null is left to mean failure.
  text = ReadWholeFile("data/empty.txt", &error, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(text[0], 0);
  MemFree(text);
}

TEST_F(FileStreams, OutOfMemoryIsReported) {
  // Returning true makes the allocation fail. The hook stays in force until it is set to null, so
  // it must be removed before the test ends.
  SetAllocFailHook([](std::size_t) { return true; });
  Result error = nullptr;
  EXPECT_EQ(OpenFileStream("data/file.bin", STREAM_READ, &error), nullptr);
  Result openError = error;
  EXPECT_EQ(ReadWholeFile("data/file.bin", &error), nullptr);
  SetAllocFailHook(nullptr);
  EXPECT_EQ(openError, NOTENOUGHMEM);
  EXPECT_EQ(error, NOTENOUGHMEM);
}

// ---- A file system that records the open flags and hands out blocks that fail on demand.

enum Fail { kNone = 0, kRead = 1, kWrite = 2, kGetSize = 4, kSetSize = 8 };

// Fails with a file-system exception, or with a standard one when told so.
class FailingBlock : public KOB::CMemBlock {
 public:
  FailingBlock(int fail, bool standard) : KOB::CMemBlock(16), m_Fail(fail), m_Standard(standard) {
    // The call is qualified because the override already applies inside this constructor body and
    // would throw here when kSetSize is set.
    KOB::CMemBlock::SetSize(100);
  }
  void Read(u32 offset, void* buffer, u32 count) override {
    // The check comes before the base call, so a failing operation leaves the block's data as it
    // was.
    Check(kRead);
    KOB::CMemBlock::Read(offset, buffer, count);
  }
  void Write(u32 offset, const void* data, u32 count) override {
    Check(kWrite);
    KOB::CMemBlock::Write(offset, data, count);
  }
  u32 GetSize() override {
    Check(kGetSize);
    return KOB::CMemBlock::GetSize();
  }
  void SetSize(u32 size) override {
    Check(kSetSize);
    KOB::CMemBlock::SetSize(size);
  }

 private:
  // The bits of m_Fail select which operations throw. The two exception types let the tests show
  // that a stream turns both into a Result rather than letting them escape.
  void Check(int what) {
    if (!(m_Fail & what)) return;
    if (m_Standard) throw std::runtime_error("device gone");
    KOB_THROW(KOB::FS::ExNotReady);
  }
  int m_Fail;
  bool m_Standard;
};

class FlakyFS : public KOBTest::MemFS {
 public:
  void OpenFile(RCPtr<KOB::IBlock>& out, const char* path, u32 flags) override {
    // Stored before the throws, so the flags are known even when the open fails. The path isn't
    // looked up: each successful open gets a new block of its own.
    lastFlags = flags;
    if (throwOnOpen == 1) KOB_THROW(KOB::FS::ExAccessDenied);
    if (throwOnOpen == 2) throw std::bad_alloc();
    out = new FailingBlock(fail, standard);
    (void)path;
  }
  u32 lastFlags = 0;
  // 1 throws a file-system exception, 2 a std::bad_alloc, and 0 lets the open succeed.
  int throwOnOpen = 0;
  int fail = kNone;
  bool standard = false;
};

struct FailingFiles : ::testing::Test {
  void SetUp() override {
    fs = new FlakyFS;
    KOB::FS::SetRoot(fs);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }
  RCPtr<FlakyFS> fs;
};

TEST_F(FailingFiles, ModesBecomeFileSystemFlags) {
  using namespace KOB::FS;
  struct Case {
    u8 mode;
    u32 flags;
  } cases[] = {
      {STREAM_READ, OPEN_READ},
      {STREAM_WRITE, OPEN_WRITE},
      {STREAM_CREATE, OPEN_CREATE | OPEN_TRUNCATE},
      {STREAM_TRUNCATE, OPEN_TRUNCATE},
      {STREAM_SHARE_READ, OPEN_SHARE_READ},
      {STREAM_SHARE_WRITE, OPEN_SHARE_WRITE},
      {0x30, 0},  // other bits are ignored; never raw
      {0xFF, OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNCATE | OPEN_SHARE_READ |
                 OPEN_SHARE_WRITE},
  };
  for (const Case& c : cases) {
    Result error = "unset";
    delete OpenFileStream("f", c.mode, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(fs->lastFlags, c.flags) << int(c.mode);
  }
  MemFree(ReadWholeFile("f", nullptr));
  EXPECT_EQ(fs->lastFlags, OPEN_READ | OPEN_SHARE_READ);
}

// A block that claims the largest size a block can have.
class HugeBlock : public KOB::CMemBlock {
 public:
  HugeBlock() : KOB::CMemBlock(16) {}
  u32 GetSize() override { return 0xFFFFFFFFu; }
};

std::size_t g_AskedFor = 0;

TEST(WholeFile, TheZeroByteOfA4GiBFileDoesNotWrapTheSize) {
  class HugeFS : public KOBTest::MemFS {
   public:
    void OpenFile(RCPtr<KOB::IBlock>& out, const char*, u32) override { out = new HugeBlock; }
  };
  KOB::FS::SetRoot(RCPtr<KOB::IFileSystem>(new HugeFS));
  SetAllocFailHook([](std::size_t size) {
    g_AskedFor = size;
    return true;
  });
  Result error = nullptr;
  char* text = ReadWholeFile("huge.bin", &error);
  SetAllocFailHook(nullptr);
  KOB::FS::ClearRoot();
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(error, NOTENOUGHMEM);
  // 0xFFFFFFFF bytes plus the zero byte make 0x100000000. In 32 bits the sum would wrap to 0 and
  // ask for far too small a buffer.
  EXPECT_EQ(g_AskedFor, std::size_t(0x100000000ull));
}

TEST_F(FailingFiles, AThrowingFileSystemBecomesUnknownError) {
  // Even a std::bad_alloc from the file system gives UNKNOWNERROR; NOTENOUGHMEM is expected when
  // the allocation hook refuses memory.
  for (int how : {1, 2}) {
    fs->throwOnOpen = how;
    Result error = nullptr;
    EXPECT_EQ(OpenFileStream("f", STREAM_READ, &error), nullptr);
    EXPECT_EQ(error, UNKNOWNERROR);
    error = nullptr;
    EXPECT_EQ(ReadWholeFile("f", &error), nullptr);
    EXPECT_EQ(error, UNKNOWNERROR);
  }
}

TEST_F(FailingFiles, AFailingBlockBecomesUnknownErrorWithNothingDone) {
  for (bool standard : {false, true}) {
    fs->standard = standard;
    struct Case {
      int fail;
      const char* operation;
    } cases[] = {{kRead, "read"},     {kGetSize, "read"},  {kWrite, "write"},
                 {kSetSize, "grow"},  {kGetSize, "seek"},  {kSetSize, "truncate"},
                 {kGetSize, "size"},  {kRead, "whole"},    {kGetSize, "whole"}};
    for (const Case& c : cases) {
      // Must be set before the open, which copies it into the block. The open itself has to
      // succeed for every row, so it may not depend on a size query working.
      fs->fail = c.fail;
      Result error = nullptr;
      CFileStream* stream = OpenFileStream("f", STREAM_READ | STREAM_WRITE, &error);
      ASSERT_NE(stream, nullptr);
      std::string op = c.operation;
      char buffer[8] = {};
      u32 count = 99;
      Result result = nullptr;
      if (op == "read") result = stream->ReadAt(buffer, 0, 8, &count);
      if (op == "write") result = stream->WriteAt("12345678", 0, 8, &count);
      // 98 + 8 = 106 exceeds the block's 100 bytes, so this write must grow the block first and
      // reaches the failing SetSize.
      if (op == "grow") result = stream->WriteAt("12345678", 98, 8, &count);
      if (op == "seek") result = stream->Seek(-1, SEEK_FROM_END);
      if (op == "truncate") result = stream->Truncate();
      if (op == "size") {
        // GetSize has no Result to return, so failure shows as 0. The result is filled in by hand
        // to satisfy the shared check below.
        EXPECT_EQ(stream->GetSize(), 0u);
        result = UNKNOWNERROR;
      }
      if (op == "whole") {
        // Opens the file again by itself and gets a second block with the same failure; the stream
        // above plays no part.
        EXPECT_EQ(ReadWholeFile("f", &result), nullptr);
      }
      EXPECT_EQ(result, UNKNOWNERROR) << op << " fail " << c.fail << " standard " << standard;
      if (op == "read" || op == "write" || op == "grow") {
        EXPECT_EQ(count, 0u) << op;
      }
      delete stream;
    }
  }
}

}  // namespace
