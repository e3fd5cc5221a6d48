/*
 * Tests the static FS functions, which pass their calls on to one file system installed as the
 * root. RootFixture installs an empty MemFS before a test and clears it afterwards, while the
 * FSRoot tests clear the root themselves to see what is answered without one. The remaining tests
 * cover metadata strings, enumerator paths, the refusal of paths that leave the mount, and
 * lifetimes.
 */
#include <gtest/gtest.h>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

using namespace KOB;
using KOBTest::MemFS;

namespace {

struct RootFixture : ::testing::Test {
  void SetUp() override {
    mem = new MemFS;
    FS::SetRoot(mem);
  }
  // The root is static and would otherwise stay installed for the next test.
  void TearDown() override { FS::ClearRoot(); }
  RCPtr<MemFS> mem;
};

TEST(FSRoot, ExistsWithoutRootOrPathIsFalse) {
  FS::ClearRoot();
  EXPECT_FALSE(FS::Exists("a"));
  EXPECT_FALSE(FS::Exists(""));
  EXPECT_FALSE(FS::Exists(nullptr));
  RCPtr<IBlock> b;
  EXPECT_THROW(FS::OpenFile(b, "a", FS::OPEN_READ), FS::Exception);
}

TEST(FSRoot, OSPathWithoutRootIsThePathItself) {
  FS::ClearRoot();
  std::string text = "old";
  // Without a root only this key is answered, with the path itself; the creation time throws.
  EXPECT_TRUE(FS::GetMetadataString("data/x.ini", FS::KeyOSPath(), text));
  EXPECT_EQ(text, "data/x.ini");
  EXPECT_THROW(FS::GetMetadataString("data/x.ini", FS::KeyCreationTime(), text), FS::Exception);
}

TEST_F(RootFixture, DispatchesToTheRoot) {
  mem->Put("data/a.txt", "hello");
  EXPECT_TRUE(FS::Exists("data/a.txt"));
  EXPECT_FALSE(FS::Exists(""));
  EXPECT_TRUE(FS::Exists("data"));
  RCPtr<IBlock> b;
  FS::OpenFile(b, "data/a.txt", FS::OPEN_READ);
  EXPECT_EQ(b->GetSize(), 5u);
  FS::Rename("data/a.txt", "data/b.txt");
  EXPECT_TRUE(FS::Exists("data/b.txt"));
  // The second argument holds the bits to set, the third those to clear.
  FS::SetAttributes("data/b.txt", FS::ATTR_READONLY, FS::ATTR_READONLY);
  EXPECT_EQ(FS::GetAttributes("data/b.txt"), 0u);  // a bit in both ends up clear
  FS::SetAttributes("data/b.txt", FS::ATTR_HIDDEN, 0);
  EXPECT_EQ(FS::GetAttributes("data/b.txt"), u32(FS::ATTR_HIDDEN));
  EXPECT_THROW(FS::OpenFile(b, "data/none", FS::OPEN_READ), FS::ExNotFound);
  FS::Delete("data/b.txt");
  EXPECT_FALSE(FS::Exists("data/b.txt"));
  FS::Flush();
  EXPECT_EQ(mem->flushes, 1);
}

TEST_F(RootFixture, MetadataStringsRoundTripThroughBlocks) {
  mem->Put("f", "x");
  std::string text;
  EXPECT_TRUE(FS::GetMetadataString("f", FS::KeyOSPath(), text));
  EXPECT_EQ(text, "mem:f");
  // Shows that a key without a value returns false and leaves the string untouched.
  text = "kept";
  EXPECT_FALSE(FS::GetMetadataString("f", FS::KeyCreationTime(), text));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(FS::SetMetadataString("f", FS::KeyOSPath(), "y"));
}

TEST_F(RootFixture, EnumeratorPathsJoinFolderAndName) {
  mem->Put("a/b", "1");
  // A trailing slash on the folder must not give a double slash in the path.
  for (const char* folder : {"a", "a/"}) {
    RCPtr<FS::IEnum> e;
    FS::FindFirst(e, folder);
    ASSERT_TRUE(e->IsValid());
    EXPECT_STREQ(e->GetName(), "b");
    EXPECT_STREQ(e->GetPath(), "a/b");
    e->Next();
    EXPECT_FALSE(e->IsValid());
  }
  RCPtr<FS::IEnum> e;
  FS::FindFirst(e, "");
  ASSERT_TRUE(e->IsValid());
  EXPECT_STREQ(e->GetPath(), "a");
  EXPECT_EQ(e->GetAttributes(), u32(FS::ATTR_FOLDER));
}

TEST_F(RootFixture, PathsThatLeaveTheMountAreRejected) {
  mem->Put("ok/file", "x");
  // Even "a/.." is refused, though it would end at the mount itself. Backslashes count as
  // separators here.
  const char* bad[] = {"/etc/passwd", "../secret", "data/../../x", "a/..", "C:/windows",
                       "c:file", "\\\\server\\share", "\\abs", "data\\..\\x"};
  for (const char* path : bad) {
    SCOPED_TRACE(path);
    RCPtr<IBlock> b;
    EXPECT_THROW(FS::OpenFile(b, path, FS::OPEN_READ), FS::ExBadPath);
    EXPECT_THROW(FS::Delete(path), FS::ExBadPath);
    EXPECT_THROW(FS::CreateFolder(path), FS::ExBadPath);
    EXPECT_THROW(FS::Rename("ok/file", path), FS::ExBadPath);
    // Exists answers false for such a path where the other calls throw.
    EXPECT_FALSE(FS::Exists(path));
  }
  // Two dots matter only as a whole path segment, so "..x", "x.." and "..." pass.
  const char* good[] = {"ok/file", "./ok/file", "ok/..x", "ok/x..", "..."};
  for (const char* path : good) EXPECT_TRUE(FS::IsSafePath(path)) << path;
}

TEST_F(RootFixture, RootHoldsAReferenceAndBlocksOutliveIt) {
  mem->Put("f", "abc");
  RCPtr<IBlock> b;
  FS::OpenFile(b, "f", FS::OPEN_READ);
  // One reference is held by the fixture and one by the root; the open block adds none.
  EXPECT_EQ(mem->GetRefCount(), 2);
  RCPtr<IFileSystem> got;
  FS::GetRoot(got);
  EXPECT_EQ(got.Get(), static_cast<IFileSystem*>(mem.Get()));
  // Must be released too, or the file system would outlive the two resets below and the read would
  // prove nothing.
  got.Reset();
  FS::ClearRoot();
  mem.Reset();
  char c[3];
  b->Read(0, c, 3);
  EXPECT_EQ(std::string(c, 3), "abc");
}

}  // namespace
