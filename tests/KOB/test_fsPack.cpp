/*
 * Drives the pack file system, which keeps a tree of files and folders in one block pool, over
 * storage held in memory. A test changes the tree through a Pack, then reads it back with Text,
 * Names or Walk, or catches the exception that a bad call must raise. The last tests work from raw
 * bytes instead: they put them in a new memory block, open a pool on it and walk the tree from the
 * root, so nothing cached by the writer can hide a wrong byte.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"

using namespace KOB;

namespace {

std::vector<u8> Bytes(IBlock& b) {
  std::vector<u8> v(b.GetSize());
  if (!v.empty()) b.Read(0, v.data(), u32(v.size()));
  return v;
}

RCPtr<IBlock> MemOf(const std::vector<u8>& bytes) {
  RCPtr<IBlock> b = CreateMemBlock(4096);
  b->SetSize(u32(bytes.size()));
  if (!bytes.empty()) b->Write(0, bytes.data(), u32(bytes.size()));
  return b;
}

std::vector<u8> Fixture(const char* name) {
  std::ifstream f(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  // A missing file is reported here but does not stop the test: the caller gets an empty vector. A
  // test that expects bad data to fail must therefore check for emptiness itself.
  EXPECT_TRUE(f) << name;
  return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

// The block is released on return. That matters to callers, since a file with an open block can't
// be deleted and may refuse a second open.
void Put(IFileSystem& fs, const char* path, const std::string& text) {
  RCPtr<IBlock> b;
  fs.OpenFile(b, path, FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
  b->SetSize(u32(text.size()));
  if (!text.empty()) b->Write(0, text.data(), u32(text.size()));
}

std::string Text(IFileSystem& fs, const char* path) {
  RCPtr<IBlock> b;
  fs.OpenFile(b, path, FS::OPEN_READ | FS::OPEN_SHARE_READ);
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

// Every entry below folder: files with their text, folders as "path/".
void Walk(IFileSystem& fs, const std::string& folder, std::map<std::string, std::string>& out) {
  // Recursion ends at folders without subfolders. Nothing here detects a folder that contains
  // itself, so for such an archive the file system has to throw.
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder.c_str());
  for (; e->IsValid(); e->Next()) {
    const std::string path = e->GetPath();
    if (e->GetAttributes() & FS::ATTR_FOLDER) {
      out[path + "/"] = "";
      Walk(fs, path, out);
    } else {
      out[path] = Text(fs, path.c_str());
    }
  }
}

std::vector<std::string> Names(IFileSystem& fs, const char* folder) {
  std::vector<std::string> names;
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder);
  for (; e->IsValid(); e->Next()) names.push_back(e->GetName());
  return names;
}

// The members are destroyed in reverse order: the file system lets go of the pool first, then the
// pool of the storage. Keep the declarations in this order.
struct Pack {
  explicit Pack(u32 cacheLimit = 512) {
    storage = CreateMemBlock(4096);
    pool = CreateBlockPool(storage, 8);
    fs = new CPackFS(pool);
    fs->SetDirCacheLimit(cacheLimit);
  }
  RCPtr<IBlock> storage;
  RCPtr<IPool> pool;
  RCPtr<CPackFS> fs;
};

}  // namespace

TEST(PackFS, FirstAccessMakesTheRootFolder) {
  Pack p;
  // This must come before any call on the file system, because even the Exists call below, which
  // finds nothing, creates the root. Handle 1 is the first one that a new pool gives out.
  EXPECT_EQ(p.pool->GetRootHandle(), 0u);
  EXPECT_FALSE(p.fs->Exists("a"));
  EXPECT_EQ(p.pool->GetRootHandle(), 1u);
  EXPECT_TRUE(p.fs->Exists(""));
  EXPECT_EQ(p.fs->GetAttributes(""), u32(FS::ATTR_FOLDER));
}

TEST(PackFS, NamesIgnoreLetterCaseAndKeepTheirSpelling) {
  Pack p;
  p.fs->CreateFolder("Data");
  Put(*p.fs, "Data/Foo.txt", "x");
  EXPECT_EQ(Text(*p.fs, "data/foo.TXT"), "x");
  EXPECT_EQ(Names(*p.fs, "DATA"), std::vector<std::string>{"Foo.txt"});
  // The two names differ in letter case alone and so count as the same name. Such a rename is
  // refused, and the stored spelling stays "Foo.txt".
  EXPECT_THROW(p.fs->Rename("Data/Foo.txt", "Data/FOO.txt"), FS::ExAccessDenied);
}

// The exception tells which part of the path failed: a missing parent gives ExPathNotFound, a
// missing last name ExFileNotFound, and a file used as a folder, or a folder as a file,
// ExAccessDenied.
TEST(PackFS, PathErrors) {
  Pack p;
  Put(*p.fs, "a", "file");
  p.fs->CreateFolder("f");
  RCPtr<IBlock> b;
  EXPECT_THROW(p.fs->OpenFile(b, "a/b", FS::OPEN_READ), FS::ExAccessDenied);
  EXPECT_THROW(p.fs->OpenFile(b, "none/b", FS::OPEN_READ), FS::ExPathNotFound);
  EXPECT_THROW(p.fs->OpenFile(b, "none", FS::OPEN_READ), FS::ExFileNotFound);
  EXPECT_THROW(p.fs->OpenFile(b, "f", FS::OPEN_READ), FS::ExAccessDenied);
  EXPECT_THROW(p.fs->OpenFile(b, "a", FS::OPEN_READ | FS::OPEN_TRUNCATE), FS::ExAccessDenied);
  // Exists answers false when a parent is missing, but throws when a file stands where a folder is
  // needed.
  EXPECT_THROW(p.fs->Exists("a/b"), FS::ExAccessDenied);
  EXPECT_FALSE(p.fs->Exists("none/b"));
  EXPECT_THROW(p.fs->CreateFolder("a"), FS::ExAccessDenied);
  EXPECT_THROW(p.fs->GetAttributes("none/x"), FS::ExPathNotFound);
  EXPECT_THROW(p.fs->GetAttributes("x"), FS::ExFileNotFound);
  EXPECT_THROW(p.fs->SetAttributes("f", 0, FS::ATTR_FOLDER), FS::ExAccessDenied);
  RCPtr<FS::IEnum> e;
  EXPECT_THROW(p.fs->FindFirst(e, "f/"), FS::ExPathNotFound);  // a trailing '/' names nothing
  EXPECT_THROW(p.fs->FindFirst(e, "none"), FS::ExPathNotFound);
  EXPECT_THROW(p.fs->OpenFile(b, "f/", FS::OPEN_WRITE | FS::OPEN_CREATE), FS::Exception);
}

// The flags are plain numbers, so renumbering the FS::OPEN_ values would silently change what
// these cases test.
TEST(PackFS, SharingRule) {
  struct Case {
    u32 first, second;
    bool allowed;
  };
  const Case cases[] = {
      {17, 17, true}, {1, 1, false}, {1, 2, false}, {49, 50, true}, {3, 3, false}, {51, 51, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    Pack p;
    Put(*p.fs, "f", "abc");
    RCPtr<IBlock> a, b;
    // The first block stays referenced in a during the second open; without it there would be
    // nothing to conflict with.
    p.fs->OpenFile(a, "f", c.first);
    if (c.allowed) {
      p.fs->OpenFile(b, "f", c.second);
      EXPECT_EQ(a == b, c.first == c.second);  // the same flags give the same block
      EXPECT_EQ(b->GetSize(), 3u);
    } else {
      EXPECT_THROW(p.fs->OpenFile(b, "f", c.second), FS::ExSharingViolation);
    }
  }
}

TEST(PackFS, FoldersMustBeEmptyToGo) {
  Pack p;
  // Missing parents are created along the way, which is why the deletes below must run from the
  // deepest folder up.
  p.fs->CreateFolder("x/y/z");
  EXPECT_EQ(Names(*p.fs, "x/y"), std::vector<std::string>{"z"});
  EXPECT_THROW(p.fs->Delete("x"), FS::ExAccessDenied);
  p.fs->Delete("x/y/z");
  p.fs->Delete("x/y");
  p.fs->Delete("x");
  EXPECT_FALSE(p.fs->Exists("x"));
  Put(*p.fs, "open", "1");
  RCPtr<IBlock> b;
  p.fs->OpenFile(b, "open", FS::OPEN_READ);
  EXPECT_THROW(p.fs->Delete("open"), FS::ExAccessDenied);
  // This drops the last reference to the block, which closes the file and lets the same delete
  // succeed.
  b.Reset();
  p.fs->Delete("open");
  EXPECT_THROW(p.fs->Delete("open"), FS::ExFileNotFound);
}

TEST(PackFS, RenamingAFolderCarriesCachedFoldersAndEnumerators) {
  Pack p;
  p.fs->CreateFolder("x/y");
  Put(*p.fs, "x/y/f.txt", "deep");
  RCPtr<FS::IEnum> e;
  // The enumerator already stands on f.txt when its grandparent is renamed, and must then report
  // the new path, not the one it was found under.
  p.fs->FindFirst(e, "x/y");
  p.fs->Rename("x", "w");
  EXPECT_EQ(Text(*p.fs, "w/y/f.txt"), "deep");
  EXPECT_FALSE(p.fs->Exists("x"));
  ASSERT_TRUE(e->IsValid());
  EXPECT_STREQ(e->GetPath(), "w/y/f.txt");
  e->Next();
  EXPECT_FALSE(e->IsValid());
  EXPECT_THROW(e->GetName(), FS::Exception);
  EXPECT_THROW(e->Next(), FS::Exception);
}

TEST(PackFS, AFolderNeverMovesBelowItself) {
  Pack p;
  p.fs->CreateFolder("a/b");
  EXPECT_THROW(p.fs->Rename("a", "a/b/a"), FS::ExAccessDenied);
  // The different letter case catches a check that compares the paths as plain text.
  EXPECT_THROW(p.fs->Rename("a", "A/c"), FS::ExAccessDenied);
  // The refused renames must leave the tree as it was.
  EXPECT_EQ(Names(*p.fs, ""), std::vector<std::string>{"a"});
  p.fs->Rename("a/b", "b");  // moving up is fine
  EXPECT_TRUE(p.fs->Exists("b"));
}

TEST(PackFS, ChangedAttributesMoveTheEntryLast) {
  Pack p;
  for (const char* n : {"a", "b", "c"}) Put(*p.fs, n, n);
  // ATTR_HIDDEN is in both arguments and ends up cleared: the bits of the third argument win over
  // those of the second.
  p.fs->SetAttributes("a", FS::ATTR_READONLY | FS::ATTR_HIDDEN, FS::ATTR_HIDDEN);
  EXPECT_EQ(Names(*p.fs, ""), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(p.fs->GetAttributes("a"), u32(FS::ATTR_READONLY));
  p.fs->SetAttributes("b", 0, 0);  // unchanged: stays
  EXPECT_EQ(Names(*p.fs, ""), (std::vector<std::string>{"b", "c", "a"}));
}

// The same work under every cache limit gives the same tree: folders dropped from the cache are
// written back, and those never cached are written at once. Reopened and flushed unchanged, an
// archive keeps its bytes.
TEST(PackFS, RoundTripUnderEveryCacheLimit) {
  // The tree has four folders at its largest, counting the root: 512 holds them all, 2 and 1 force
  // some out, and 0 caches none.
  for (u32 limit : {512u, 2u, 1u, 0u}) {
    SCOPED_TRACE(limit);
    Pack p(limit);
    Put(*p.fs, "a.txt", "A");
    p.fs->CreateFolder("d/e/f");
    Put(*p.fs, "d/e/f/g.bin", std::string(5000, 'g'));
    Put(*p.fs, "d/x.txt", "X");
    Put(*p.fs, "d/e/gone.txt", "gone");
    p.fs->Delete("d/e/gone.txt");
    p.fs->Rename("d/x.txt", "d/e/y.txt");
    // The folder moves to the root with its content, so g.bin is expected as "moved/g.bin" and d/e
    // keeps just y.txt.
    p.fs->Rename("d/e/f", "moved");
    p.fs->Flush();
    // The bytes are taken after the flush, since changes still held in memory would be missing
    // from the storage.
    const std::vector<u8> bytes = Bytes(*p.storage);

    RCPtr<IBlock> copy = MemOf(bytes);
    RCPtr<IFileSystem> again = CreatePackFS(OpenBlockPool(copy));
    std::map<std::string, std::string> tree;
    Walk(*again, "", tree);
    const std::map<std::string, std::string> expected = {
        {"a.txt", "A"}, {"d/", ""}, {"d/e/", ""}, {"d/e/y.txt", "X"},
        {"moved/", ""}, {"moved/g.bin", std::string(5000, 'g')}};
    EXPECT_EQ(tree, expected);
    again->Flush();  // nothing changed: the bytes stay
    EXPECT_EQ(Bytes(*copy), bytes);
  }
}

TEST(PackFS, ValidFixtureLists) {
  RCPtr<IFileSystem> fs = CreatePackFS(OpenBlockPool(MemOf(Fixture("valid.dqk"))));
  std::map<std::string, std::string> tree;
  Walk(*fs, "", tree);
  EXPECT_EQ(tree, (std::map<std::string, std::string>{{"d/", ""}, {"d/a.txt", "hello"}}));
}

// Every corrupt fixture fails with the file-system exception while it is opened or walked.
TEST(PackFS, CorruptFixturesFailCleanly) {
  for (const char* name : {"bad-magic.dqk", "span-past-end.dqk", "looping-folder.dqk",
                           "truncated-table.dqk", "entry-past-folder-end.dqk"}) {
    SCOPED_TRACE(name);
    const std::vector<u8> bytes = Fixture(name);
    // Without this, an absent fixture would count as a corrupt one and the test would pass for the
    // wrong reason.
    ASSERT_FALSE(bytes.empty());
    auto walk = [&] {
      RCPtr<IFileSystem> fs = CreatePackFS(OpenBlockPool(MemOf(bytes)));
      std::map<std::string, std::string> tree;
      Walk(*fs, "", tree);
    };
    EXPECT_THROW(walk(), FS::Exception);
  }
}
