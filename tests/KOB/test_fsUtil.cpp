/*
 * Exercises the FS helpers that act on one shared root file system: whole-file text reads and
 * replacing writes, recovery of leftovers, recursive walks, copies and deletes, file times, path
 * splitting and wildcard searches. The fixture puts a fresh native folder under the root before a
 * test and clears it afterwards, so files can be laid out and checked directly on disk, past the
 * helpers being tested. Failures come from substitute roots: one throws at a chosen step of a
 * write, the other refuses to let a newly created file grow. The path-splitting tests work on
 * strings alone and set no root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crRegex.h"
#include "KOB/fsTrans.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "support/MemFS.h"

using namespace KOB;
using KOBTest::MemFS;
namespace fsys = std::filesystem;

namespace {

// A fresh native folder made the root of the file system for each test.
struct FSUtil : ::testing::Test {
  // GoogleTest's random seed is 0 unless the tests are shuffled, so the test's name is what keeps
  // the folders of one run apart, and a later run usually meets the same folder name again.
  void SetUp() override {
    base = fsys::temp_directory_path() /
           ("zun-fsutil-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an aborted earlier run may have left under the same name; the tests that count
    // directory entries would otherwise fail.
    fsys::remove_all(base);
    fsys::create_directories(base / "root");
    // A sibling of the root folder, used as the target of a link that leads out of the root.
    fsys::create_directories(base / "outside");
    RCPtr<IFileSystem> native;
    CreateNativeFS(native, (base / "root").c_str());
    FS::SetRoot(native);
  }
  void TearDown() override {
    // The root is dropped before its folder is deleted. This also drops a substitute root that a
    // test has set in place of the native one.
    FS::ClearRoot();
    fsys::remove_all(base);
  }
  // Writes straight to the disk, creating parent folders and overwriting an existing file. Because
  // it does not go through the root, preparing a file adds no step to a CrashFS count.
  void Make(const std::string& rel, const std::string& text) {
    const fsys::path p = base / "root" / rel;
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, just like an empty one, so a test for absence needs
  // Has instead.
  std::string Native(const std::string& rel) {
    std::ifstream in(base / "root" / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // symlink_status looks at the link itself and not at its target, so a dangling link still counts
  // as present.
  bool Has(const std::string& rel) {
    return fsys::exists(fsys::symlink_status(base / "root" / rel));
  }
  fsys::path base;
};

// The pointer is copied but the enumerator is shared, so the caller's enumerator is at its end
// afterwards.
std::vector<std::string> Walk(RCPtr<FS::IEnum> e) {
  std::vector<std::string> out;
  for (; e->IsValid(); e->Next()) out.push_back(e->GetPath());
  return out;
}

TEST_F(FSUtil, ReadTextFileStopsAtTheFirstNul) {
  // The explicit length keeps the byte after the NUL; built from the literal alone the string
  // would be just "a", and the test would show nothing.
  Make("t.txt", std::string("a\0b", 3));
  std::string text = "unchanged";
  EXPECT_TRUE(FS::ReadTextFile("t.txt", text));
  EXPECT_EQ(text, "a");
  text = "unchanged";
  EXPECT_FALSE(FS::ReadTextFile("missing.txt", text));
  // A path that climbs out of the root is reported like a missing file, by false and not by an
  // exception, and the output string keeps its value.
  EXPECT_FALSE(FS::ReadTextFile("../escape.txt", text));
  EXPECT_EQ(text, "unchanged");
}

// The texts shrink from 21 characters to 6 to 0, so a write that reused the old file without
// cutting it would leave a tail behind.
TEST_F(FSUtil, WriteTextFileReplacesWholeAndLeavesNoTemporaryFile) {
  EXPECT_TRUE(FS::WriteTextFile("a.ini", "first version, longer"));
  EXPECT_EQ(Native("a.ini"), "first version, longer");
  EXPECT_TRUE(FS::WriteTextFile("a.ini", "second"));
  EXPECT_EQ(Native("a.ini"), "second");
  EXPECT_TRUE(FS::WriteTextFile("a.ini", ""));
  EXPECT_EQ(Native("a.ini"), "");
  // One entry means a.ini alone; a temporary file left by one of the three writes would raise the
  // count.
  EXPECT_EQ(std::distance(fsys::directory_iterator(base / "root"), {}), 1);

  // Failure is an ordinary return value here: the missing parent folders are not created, and an
  // empty name is refused.
  EXPECT_FALSE(FS::WriteTextFile("no/such/folder.ini", "x"));
  EXPECT_FALSE(FS::WriteTextFile("", "x"));
  // On POSIX systems a rename over a file asks for no write permission on that file, so a
  // replacing write has to respect the read-only flag separately.
  FS::SetAttributes("a.ini", FS::ATTR_READONLY, 0);
  EXPECT_FALSE(FS::WriteTextFile("a.ini", "over a read-only file"));
  EXPECT_EQ(Native("a.ini"), "");
}

TEST_F(FSUtil, WriteFileAtomicallyKeepsTheOldFileWhenTheWriterFails) {
  EXPECT_TRUE(FS::WriteTextFile("u.ini", "old"));
  // The writer throws after four bytes are already stored, so a partly filled file exists at that
  // moment. The call must turn the exception into false, keep the old text and remove the partial
  // file.
  EXPECT_FALSE(FS::WriteFileAtomically("u.ini", [](RCPtr<IBlock> b) {
    b->SetSize(4);
    b->Write(0, "half", 4);
    KOB_THROW(FS::ExDiskFull);
  }));
  EXPECT_EQ(Native("u.ini"), "old");
  EXPECT_EQ(std::distance(fsys::directory_iterator(base / "root"), {}), 1);
  EXPECT_TRUE(FS::WriteFileAtomically("u.ini", [](RCPtr<IBlock> b) {
    b->SetSize(3);
    b->Write(0, "new", 3);
  }));
  EXPECT_EQ(Native("u.ini"), "new");
}

// A compressed block over the temporary file reads back its own header while it is made.
TEST_F(FSUtil, WriteFileAtomicallyTakesACompressedBlockOverTheFile) {
  const std::string text = "[user]\nname=Compressed\n";
  EXPECT_TRUE(FS::WriteFileAtomically("c.ini", [&](RCPtr<IBlock> b) {
    RCPtr<IBlock> packed = CreateLZSSBlock(b, 32768, LZSS::kDefaultParameter);
    packed->SetSize(u32(text.size()));
    packed->Write(0, text.data(), u32(text.size()));
    // Flushed inside the callback so that the packed data has reached b before the file is put
    // under its final name.
    packed->Flush();
  }));
  // The raw bytes start with the packed header, which shows that the compressed form was stored;
  // the plain text comes back only through OpenLZSSBlock.
  EXPECT_EQ(Native("c.ini").substr(0, 4), "LZSS");
  RCPtr<IBlock> stored;
  FS::OpenFile(stored, "c.ini", FS::OPEN_READ);
  RCPtr<IBlock> plain = OpenLZSSBlock(stored);
  std::string back(plain->GetSize(), '\0');
  plain->Read(0, back.data(), u32(back.size()));
  EXPECT_EQ(back, text);
}

// A crash of the program: no handler of the system library catches it.
struct Crash {};

// Counts the steps of a write through the facade and crashes at the chosen one: before opening,
// sizing, writing, flushing or replacing a file, and once more right after a replace is done.
class CrashFS : public CTransFS {
 public:
  // Wraps a block opened for writing so that its changes are counted too; reads and size queries
  // pass through uncounted. It refers to the CrashFS by plain reference, so that object must
  // outlive its blocks.
  class Block : public IBlock, public CRefCounted {
   public:
    Block(CrashFS& fs, RCPtr<IBlock> base) : m_FS(fs), m_Base(std::move(base)) {}
    void Read(u32 offset, void* buffer, u32 count) override { m_Base->Read(offset, buffer, count); }
    void Write(u32 offset, const void* data, u32 count) override {
      m_FS.Step("write");
      m_Base->Write(offset, data, count);
    }
    u32 GetSize() override { return m_Base->GetSize(); }
    void SetSize(u32 size) override {
      m_FS.Step("size");
      m_Base->SetSize(size);
    }
    void Flush() override {
      m_FS.Step("flush");
      m_Base->Flush();
    }

   private:
    CrashFS& m_FS;
    RCPtr<IBlock> m_Base;
  };
  // The empty prefix leaves paths as they are, so only the counting differs from the base file
  // system.
  explicit CrashFS(RCPtr<IFileSystem> base) : CTransFS("", std::move(base)) {}
  // The step is logged before the base is called, so a crash at "open" happens before a new file
  // exists. Opens without the write flag are neither counted nor wrapped.
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    if (flags & FS::OPEN_WRITE) Step("open");
    CTransFS::OpenFile(out, path, flags);
    if (flags & FS::OPEN_WRITE) out = new Block(*this, out);
  }
  // Two steps bracket the replacement: a crash at the first leaves the old file under the name, a
  // crash at the second finds the new one there.
  void Replace(const char* from, const char* to) override {
    Step("replace");
    CTransFS::Replace(from, to);
    Step("replaced");
  }
  // The step is recorded before the test, so its own index is size minus one. With crashAt = 3 the
  // fourth step, "flush", is logged and then throws.
  void Step(const char* what) {
    steps.push_back(what);
    if (crashAt >= 0 && int(steps.size()) - 1 == crashAt) throw Crash{};
  }
  // A negative value means count only, without crashing.
  int crashAt = -1;
  std::vector<std::string> steps;
};

// A crash at any step of a replacing write leaves the old or the new file whole under its name;
// the tidying at the next start removes what the write left beside it.
TEST_F(FSUtil, ACrashAtAnyStepOfAReplacingWriteLeavesTheOldOrTheNewFileWhole) {
  RCPtr<IFileSystem> native;
  FS::GetRoot(native);
  RCPtr<CrashFS> crash = new CrashFS(native);
  FS::SetRoot(RCPtr<IFileSystem>(crash.Get()));
  const std::string oldText = "old settings", newText = "the new settings, longer";
  const auto write = [&] {
    return FS::WriteFileAtomically("options.ini", [&](RCPtr<IBlock> b) {
      b->SetSize(u32(newText.size()));
      b->Write(0, newText.data(), u32(newText.size()));
    });
  };
  Make("options.ini", oldText);
  // A run without a crash records the steps, and the loop below then crashes once at each of them.
  ASSERT_TRUE(write());
  const std::vector<std::string> steps = crash->steps;
  // The order matters: the data is flushed before the replacement, otherwise a crash could leave
  // the final name on a file whose contents never reached the disk.
  EXPECT_EQ(steps, (std::vector<std::string>{"open", "size", "write", "flush", "replace", "replaced"}));
  for (std::size_t at = 0; at < steps.size(); ++at) {
    SCOPED_TRACE(steps[at]);
    Make("options.ini", oldText);
    crash->steps.clear();
    crash->crashAt = int(at);
    // Crash passes through WriteFileAtomically, unlike the library exception that becomes false,
    // so no cleanup hides the leftovers.
    EXPECT_THROW(write(), Crash);
    // Crashing is switched off before recovery, which works through the same root.
    crash->crashAt = -1;
    const std::string after = Native("options.ini");
    // Index 5 is "replaced". At 0 to 4 the replacement has not happened and the old text must
    // stand; at 5 it is complete.
    EXPECT_EQ(after, at < 5 ? oldText : newText);
    FS::RecoverInterruptedWrites("");
    // Recovery may tidy up beside the file but must not change a file that is whole.
    EXPECT_EQ(Native("options.ini"), after);
    EXPECT_EQ(std::distance(fsys::directory_iterator(base / "root"), {}), 1);
  }
}

// What earlier writers left when a crash cut them off: the temporary file goes, and an old file
// moved aside comes back when no file took its place.
TEST_F(FSUtil, LeftoversOfInterruptedWritesAreRecoveredOrRemoved) {
  // Each row is a folder state and the state expected after recovery. In the third row the .old
  // file is renamed back and the .new file removed, giving two log lines; in the fourth only the
  // .old file goes, giving one. A .new file on its own is deleted, not promoted, since nothing
  // tells whether it was finished.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    const char* slot;  // the file's text afterwards; null: no file
    std::size_t changes;  // lines for the log
  } cases[] = {
      {"a temporary file beside the file", {{"keep.sav", "old"}, {"keep.sav.new", "half"}}, "old", 1},
      {"a temporary file alone", {{"keep.sav.new", "whole or not"}}, nullptr, 1},
      {"cut between the two renames", {{"keep.sav.old", "old"}, {"keep.sav.new", "new"}}, "old", 2},
      {"cut before the old file was removed", {{"keep.sav", "new"}, {"keep.sav.old", "old"}}, "new", 1},
      {"nothing left over", {{"keep.sav", "whole"}}, "whole", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for each row, so files from the previous case cannot count as leftovers.
    fsys::remove_all(base / "root" / "saves");
    fsys::create_directories(base / "root" / "saves");
    for (const auto& [name, text] : c.files) Make(std::string("saves/") + name, text);
    const std::vector<std::string> log = FS::RecoverInterruptedWrites("saves");
    EXPECT_EQ(log.size(), c.changes);
    EXPECT_EQ(Has("saves/keep.sav"), c.slot != nullptr);
    if (c.slot) {
      EXPECT_EQ(Native("saves/keep.sav"), c.slot);
    }
    EXPECT_FALSE(Has("saves/keep.sav.new"));
    EXPECT_FALSE(Has("saves/keep.sav.old"));
  }
  // A folder that does not exist gives an empty log, not an exception.
  EXPECT_TRUE(FS::RecoverInterruptedWrites("no/such/folder").empty());
}

// A memory file system whose disk is full for new files.
struct FullDisk : MemFS {
  // Accepts sizes up to 4, so "fits" goes in while the 28 characters of the longer text raise
  // ExDiskFull.
  struct Block : CMemBlock {
    Block() : CMemBlock(256) {}
    void SetSize(u32 size) override {
      if (size > 4) KOB_THROW(FS::ExDiskFull);
      CMemBlock::SetSize(size);
    }
  };
  // The base call comes first so that its own handling of the flags applies. The entry it stored
  // is then swapped for a limited block, which out and the map share. Files opened without
  // OPEN_CREATE keep their usual block.
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    MemFS::OpenFile(out, path, flags);
    if (flags & FS::OPEN_CREATE) out = files[path] = new Block;
  }
};

TEST(FSUtilFailure, FailedWriteLeavesTheOldFileIntact) {
  RCPtr<FullDisk> mem = new FullDisk;
  mem->Put("s.ini", "old settings");
  FS::SetRoot(mem);
  EXPECT_FALSE(FS::WriteTextFile("s.ini", "new settings that do not fit"));
  EXPECT_EQ(mem->Text("s.ini"), "old settings");
  EXPECT_EQ(mem->files.size(), 1u);  // the temporary file is gone
  // A second write through the same root shows that the failed one left nothing in the way.
  EXPECT_TRUE(FS::WriteTextFile("s.ini", "fits"));
  EXPECT_EQ(mem->Text("s.ini"), "fits");
  EXPECT_EQ(mem->files.size(), 1u);
  // There is no fixture here to clear the root, so the test does it itself.
  FS::ClearRoot();
}

// Children before parents is the order deletion needs, since a folder can be removed only once it
// is empty. The starting folder itself is not listed.
TEST_F(FSUtil, RecursiveEnumListsContentsBeforeTheirFolder) {
  Make("d/e/x.txt", "x");
  Make("d/y.txt", "y");
  fsys::create_directories(base / "root/d/empty");
  RCPtr<FS::IEnum> e;
  FS::CreateRecursiveEnum(e, "d");
  EXPECT_EQ(Walk(e), (std::vector<std::string>{"d/e/x.txt", "d/e", "d/empty", "d/y.txt"}));

  RCPtr<IFileSystem> root;
  FS::GetRoot(root);
  // The same walk with the file system passed in; the trailing slash must not show up doubled in
  // the paths.
  FS::CreateSpecificFSFolderEnum(e, root, "d/");
  EXPECT_EQ(Walk(e), (std::vector<std::string>{"d/e/x.txt", "d/e", "d/empty", "d/y.txt"}));
  fsys::create_directories(base / "root/none");
  FS::CreateRecursiveEnum(e, "none");
  // An empty folder gives an enumerator that is invalid from the start, whereas a missing folder
  // throws on creation.
  EXPECT_FALSE(e->IsValid());
  EXPECT_THROW(e->GetPath(), FS::Exception);
  EXPECT_THROW(FS::CreateRecursiveEnum(e, "missing"), FS::ExNotFound);
}

TEST_F(FSUtil, CopyFolderTree) {
  Make("src/a.txt", "A");
  Make("src/sub/b.txt", "B");
  Make("src/sub/deeper/c.txt", "C");
  FS::CreateFolder("flat");
  // With the third argument false only the files directly in src are copied, and no subfolder is
  // made. The target folder must exist already, as the last check of this test shows.
  FS::CopyFolderTree("src", "flat", false, false);
  EXPECT_EQ(Native("flat/a.txt"), "A");
  EXPECT_FALSE(Has("flat/sub"));

  FS::CreateFolder("deep");
  FS::CopyFolderTree("src", "deep", true, false);
  EXPECT_EQ(Native("deep/a.txt"), "A");
  EXPECT_EQ(Native("deep/sub/b.txt"), "B");
  EXPECT_EQ(Native("deep/sub/deeper/c.txt"), "C");

  EXPECT_THROW(FS::CopyFolderTree("src", "missing", true, false), FS::ExNotFound);
}

// Symbolic links are never followed: deleting a tree removes the links and leaves what they point
// to; copying a tree does not descend through a link to a folder.
TEST_F(FSUtil, TreesNeverFollowSymbolicLinks) {
  Make("keep/precious.txt", "keep me");
  Make("tree/file.txt", "f");
  Make("tree/sub/inner.txt", "i");
  std::ofstream(base / "outside/far.txt") << "far";
  // Relative links stay inside the root; the absolute one leads out of it.
  fsys::create_directory_symlink("../../keep", base / "root/tree/sub/to-keep");
  fsys::create_symlink("../keep/precious.txt", base / "root/tree/to-file.txt");
  fsys::create_directory_symlink(base / "outside", base / "root/tree/to-outside");
  // Points from tree/sub back to tree, so a walk that followed it would not come to a natural end.
  fsys::create_directory_symlink("..", base / "root/tree/sub/loop");

  FS::CreateFolder("copy");
  FS::CopyFolderTree("tree", "copy", true, false);
  EXPECT_EQ(Native("copy/sub/inner.txt"), "i");
  EXPECT_EQ(Native("copy/to-file.txt"), "keep me");  // a link to a file is read as that file
  EXPECT_FALSE(Has("copy/sub/to-keep"));
  EXPECT_FALSE(Has("copy/sub/loop"));
  EXPECT_FALSE(Has("copy/to-outside"));

  RCPtr<FS::IEnum> e;
  FS::CreateRecursiveEnum(e, "tree");
  const std::vector<std::string> listed = Walk(e);
  // The link is listed once as an entry of its own, which lets a deletion remove it, and nothing
  // is listed beneath it.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "tree/sub/loop"), 1);
  for (const std::string& p : listed) EXPECT_EQ(p.find("loop/"), std::string::npos) << p;

  FS::DeleteFolderTree("tree");
  EXPECT_FALSE(Has("tree"));
  // Both targets must survive, the one inside the root and the one outside it.
  EXPECT_EQ(Native("keep/precious.txt"), "keep me");
  EXPECT_TRUE(fsys::exists(base / "outside/far.txt"));
}

TEST_F(FSUtil, DeleteFolderContentsKeepsTheFolder) {
  Make("d/a.txt", "a");
  Make("d/s/b.txt", "b");
  // An empty folder nested below the top has to go as well, although it holds no file that would
  // lead to it.
  fsys::create_directories(base / "root/d/s/empty");
  FS::DeleteFolderContents("d");
  EXPECT_TRUE(Has("d"));
  EXPECT_TRUE(fsys::is_empty(base / "root/d"));
  EXPECT_THROW(FS::DeleteFolderTree("missing"), FS::ExNotFound);
}

TEST_F(FSUtil, FileTimes) {
  Make("t.txt", "t");
  // Year 1 is a start value that no real file has, so a time that was not filled in fails the year
  // check.
  DateTime created(1, 1, 1, 0, 0, 0), modified(1, 1, 1, 0, 0, 0);
  FS::GetCreationTime("t.txt", created);
  FS::GetModificationTime("t.txt", modified);
  const DateTime now;
  EXPECT_EQ(modified.year, now.year);
  EXPECT_GE(created.month, 1);
  EXPECT_LE(created.month, 12);

  // A file system that keeps no times leaves the value as it was.
  RCPtr<MemFS> mem = new MemFS;
  mem->Put("p.txt", "p");
  FS::SetRoot(mem);
  DateTime untouched(1999, 2, 3, 4, 5, 6);
  FS::GetCreationTime("p.txt", untouched);
  EXPECT_EQ(untouched.year, 1999);
  EXPECT_EQ(untouched.second, 6);
}

// The last slash ends the folder and the last dot of the name starts the extension: "x.tar.gz"
// gives "x.tar" and "gz". A dot in a folder name does not count, and ".hidden" is all extension
// with an empty base.
TEST(FSSplit, PathPieces) {
  struct Case {
    const char *path, *folder, *name, *base, *ext;
  };
  const Case cases[] = {
      {"a/b.c/d", "a/b.c", "d", "d", ""},
      {"x.tar.gz", "", "x.tar.gz", "x.tar", "gz"},
      {"dir/file.txt", "dir", "file.txt", "file", "txt"},
      {"dir/", "dir", "", "", ""},
      {"", "", "", "", ""},
      {"/x", "", "x", "x", ""},
      {"a/.hidden", "a", ".hidden", "", "hidden"},
  };
  for (const Case& c : cases) {
    // Preset to a value no row expects, so an output left unwritten is noticed.
    std::string folder = "?", name = "?", base = "?", ext = "?";
    FS::SplitPath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    FS::SplitPathExt(c.path, folder, base, ext);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

// The two numbers are lengths, and the result points at the last component. "a/b/c" gives 3 for
// "a/b" and 1 for "c". A trailing slash stays with the component: "a/b/" gives 1 and 2, with the
// rest "b/".
TEST(FSSplit, LastComponent) {
  struct Case {
    const char* path;
    u32 folder, name;
    const char* rest;
  };
  const Case cases[] = {
      {"a/b/c", 3, 1, "c"}, {"a/b/", 1, 2, "b/"}, {"/x", 0, 1, "x"},
      {"x", 0, 1, "x"},     {"", 0, 0, ""},       {"/", 0, 1, "/"},
  };
  for (const Case& c : cases) {
    u32 folder = 99, name = 99;
    EXPECT_STREQ(FS::SplitLastComponent(c.path, &folder, &name), c.rest) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
  // Either length may be left out by passing null.
  EXPECT_STREQ(FS::SplitLastComponent("a/b", nullptr, nullptr), "b");
}

TEST_F(FSUtil, WildcardListingsIgnoreLetterCase) {
  // The names probe the edges of the patterns: "axml" has no dot, "a.xml.bak" goes on after the
  // match, and "abcd" is one character too long for "a?c". Having both "abc" and "ABC" needs a
  // disk that tells letter case apart.
  for (const char* name : {"a.xml", "B.XML", "a.xml.bak", "abc", "ABC", "abcd", "axml"})
    Make(std::string("w/") + name, "x");
  Make("w/sub/deep.xml", "x");
  struct Case {
    const char* pattern;
    std::vector<std::string> flat;
  };
  const Case cases[] = {
      {"*.xml", {"w/B.XML", "w/a.xml"}},
      {"a?c", {"w/ABC", "w/abc"}},
      {"*", {"w/ABC", "w/B.XML", "w/a.xml", "w/a.xml.bak", "w/abc", "w/abcd", "w/axml", "w/sub"}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) {
    // The stale entry shows that the result list is replaced, not appended to. Results come sorted
    // by character code, capitals first.
    std::vector<std::string> got = {"stale"};
    FS::FindFiles(got, "w", c.pattern);
    EXPECT_EQ(got, c.flat) << c.pattern;
  }
  std::vector<std::string> deep;
  FS::FindFilesRecursive(deep, "w", "*.XML");
  EXPECT_EQ(deep, (std::vector<std::string>{"w/B.XML", "w/a.xml", "w/sub/deep.xml"}));
  // A parenthesis in the wildcard reaches the regular expression unescaped, so a bad pattern
  // surfaces as a syntax error.
  EXPECT_THROW(FS::FindFiles(deep, "w", "(unbalanced"), Regex::ExInvalidSyntax);
}

}  // namespace
