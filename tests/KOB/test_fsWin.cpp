/*
 * Exercises CWinFS, a file system over one native folder that applies Windows-style rules for
 * names, sharing and letter case to the host's disk. The fixture builds one over a fresh folder;
 * tests lay files out directly on disk, act through the file system, and check the outcome through
 * it or on disk again. An open block holds its file under the sharing mode it was opened with, so
 * tests release a block before they reopen, rename or delete the same file. Refusals are checked
 * by exception type, because callers can tell a bad name, a missing file and a missing folder
 * apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "platform/plFile.h"

using namespace KOB;
namespace fsys = std::filesystem;

namespace {

// A fresh folder per test with a native file system rooted in its "root" subfolder.
struct NativeFS : ::testing::Test {
  void SetUp() override {
    base = fsys::temp_directory_path() /
           ("zun-fswin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(base);
    // The folder has to exist before the next line, since the constructor throws ExPathNotFound
    // for a missing root.
    fsys::create_directories(base / "root");
    fs = new CWinFS((base / "root").c_str());
  }
  void TearDown() override {
    // The file system is let go before its folder is deleted.
    fs.Reset();
    fsys::remove_all(base);
  }
  // Creates the file behind the file system's back and with exactly the given spelling. On a disk
  // that tells case apart, "ui" and "UI" therefore become two folders.
  void Make(const std::string& rel, const std::string& text) {
    const fsys::path p = base / "root" / rel;
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The block is released on return, so reading a file this way does not keep it open for the next
  // step of a test.
  std::string Text(const char* path) {
    RCPtr<IBlock> b;
    fs->OpenFile(b, path, FS::OPEN_READ | FS::OPEN_SHARE_READ);
    std::string s(b->GetSize(), '\0');
    if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
    return s;
  }
  std::vector<std::string> Paths(const char* folder) {
    std::vector<std::string> out;
    RCPtr<FS::IEnum> e;
    fs->FindFirst(e, folder);
    for (; e->IsValid(); e->Next()) out.push_back(e->GetPath());
    return out;
  }
  fsys::path base;
  RCPtr<CWinFS> fs;
};

TEST(NativePath, NameRules) {
  struct Case {
    const char* path;
    const char* native;  // null: refused
  };
  // A leading "./" and a trailing slash are dropped and backslashes become slashes. The empty path
  // stays empty and stands for the root. Plain "con" passes, while "con.txt" is refused below.
  const Case ok[] = {
      {"a/b.txt", "a/b.txt"}, {"./a/b.txt", "a/b.txt"}, {"a\\b", "a/b"}, {"a/b/", "a/b"},
      {"config.ini", "config.ini"}, {"nul2.txt", "nul2.txt"}, {"con", "con"}, {"a b", "a b"},
      {"", ""}, {".hidden", ".hidden"},
  };
  for (const Case& c : ok) EXPECT_EQ(CWinFS::ToNativePath(c.path), c.native) << c.path;

  // These would leave the root: parent steps, absolute paths, server shares and drive letters.
  // "c:x" counts as a drive, whereas the colon in "ab:c" further down is an invalid character.
  for (const char* bad : {"../a", "a/../b", "/etc/passwd", "\\\\server\\share\\x", "C:/x", "c:x"})
    EXPECT_THROW(CWinFS::ToNativePath(bad), FS::ExBadPath) << bad;
  // Only a "./" at the very start is dropped, so a "." component elsewhere counts as a name that
  // ends with a dot.
  for (const char* bad : {"a/./b", "a.", "./.", "x/y."})
    EXPECT_THROW(CWinFS::ToNativePath(bad), CWinFS::EndsWithDot) << bad;
  for (const char* bad : {" a", "a ", "x/ y"})
    EXPECT_THROW(CWinFS::ToNativePath(bad), CWinFS::BeginsWithSpace) << bad;
  for (const char* bad : {"con.txt", "x/Aux.ini", "NUL.", "prn.a"})
    EXPECT_THROW(CWinFS::ToNativePath(bad), CWinFS::InvalidFileName) << bad;
  // EXPECT_THROW also accepts classes derived from the named one, so the loop above does not pin
  // the exact type; this check asks for the narrower one.
  EXPECT_THROW(CWinFS::ToNativePath("Aux.ini"), CWinFS::ReservedWinName);
  for (const char* bad : {"a*b", "a?", "ab:c", "a|b", "a<b", "a>b", "a\"b", "a\tb"})
    EXPECT_THROW(CWinFS::ToNativePath(bad), CWinFS::InvalidChar) << bad;
  // Caught by hand because the contents of the exception matter. The empty component is reported
  // as a backslash although the path was written with slashes, while GetPath returns the path as
  // it was given.
  try {
    CWinFS::ToNativePath("a//b");
    ADD_FAILURE();
  } catch (const CWinFS::InvalidChar& e) {
    EXPECT_EQ(e.GetChar(), '\\');
    EXPECT_EQ(e.GetPath(), "a//b");
  }
}

// The file system's own test of a name from outside answers as its operations do: a name it takes
// opens or is missing, a name it refuses throws; the empty name and a path that leaves the mount
// name no file.
TEST_F(NativeFS, IsValidNameAnswersAsTheOperationsDo) {
  Make("Sample/realms.xml", "x");
  // The FS functions below work on the shared root, so the fixture's file system is installed
  // there for this test.
  FS::SetRoot(fs);
  // A valid name need not exist. The 4000-character name is longer than common host file systems
  // allow, yet it must come out as missing and not throw.
  const std::string taken[] = {"Sample", "Sample/realms.xml", "Missing", "a b", "./Sample",
                               "Sample/", "a\\b", std::string(4000, 'a')};
  for (const std::string& name : taken) {
    SCOPED_TRACE(name.size() > 40 ? "4000 characters" : name);
    EXPECT_TRUE(FS::IsValidName(name.c_str()));
    EXPECT_NO_THROW(FS::Exists(name.c_str()));
  }
  const std::string refused[] = {"Sam\tple", "Sam\x01ple", "Sam\x1bple", "Sam:ple", "Sam*ple",
                                 "Sam?ple", "Sam\"ple", "Sam<ple", "Sam>ple", "Sam|ple",
                                 "a//b", "a.", " a", "con.txt"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FS::IsValidName(name.c_str()));
    EXPECT_THROW(FS::Exists(name.c_str()), FS::Exception);
  }
  // Unlike the names above, these make Exists answer false without throwing.
  for (const char* name : {"", "../x", "/etc", "C:/x"}) {
    EXPECT_FALSE(FS::IsValidName(name)) << name;
    EXPECT_FALSE(FS::Exists(name)) << name;
  }
  EXPECT_FALSE(FS::IsValidName(nullptr));
  // The fixture does not clear the shared root, so without this it would still hold a file system
  // whose folder is gone.
  FS::ClearRoot();
}

TEST_F(NativeFS, OpenModes) {
  Make("f.txt", "hello");
  RCPtr<IBlock> b;
  // OPEN_CREATE alone is for new files and refuses an existing one; with OPEN_TRUNCATE the
  // existing file is emptied instead.
  EXPECT_THROW(fs->OpenFile(b, "f.txt", FS::OPEN_WRITE | FS::OPEN_CREATE), FS::Exception);
  fs->OpenFile(b, "f.txt", FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
  EXPECT_EQ(b->GetSize(), 0u);
  b->SetSize(3);
  b->Write(0, "abc", 3);
  // Offset 2 plus 2 bytes ends at 4, past the size of 3. Growing a file takes a SetSize first.
  EXPECT_THROW(b->Write(2, "xy", 2), FS::Exception);  // writes never grow a file
  // Opened without sharing, the block would block the read on the next line if it were still held.
  b.Reset();
  EXPECT_EQ(Text("f.txt"), "abc");
  fs->OpenFile(b, "new.txt", FS::OPEN_WRITE | FS::OPEN_CREATE);
  b.Reset();
  EXPECT_TRUE(fs->Exists("new.txt"));
  // A missing last component is ExFileNotFound; a parent that is missing, or is a file, is
  // ExPathNotFound.
  EXPECT_THROW(fs->OpenFile(b, "missing.txt", FS::OPEN_READ), FS::ExFileNotFound);
  EXPECT_THROW(fs->OpenFile(b, "nodir/x.txt", FS::OPEN_READ), FS::ExPathNotFound);
  EXPECT_THROW(fs->OpenFile(b, "f.txt/x", FS::OPEN_READ), FS::ExPathNotFound);
  // Truncating without write access is refused.
  EXPECT_THROW(fs->OpenFile(b, "f.txt", FS::OPEN_TRUNCATE), FS::Exception);

  fs->OpenFile(b, "f.txt", FS::OPEN_READ | FS::OPEN_SHARE_READ);
  EXPECT_THROW(b->Write(0, "x", 1), FS::ExWriteProtect);
  EXPECT_THROW(b->SetSize(1), FS::ExWriteProtect);
  u8 buf[4];
  // Offset 1 plus 3 bytes ends at 4 in a file of 3. A read past the end throws and is not cut
  // short.
  EXPECT_THROW(b->Read(1, buf, 3), FS::Exception);
  b.Reset();
  fs->OpenFile(b, "f.txt", FS::OPEN_READ | FS::OPEN_SHARE_READ | FS::OPEN_SHARE_WRITE);
  EXPECT_THROW(b->Write(0, "x", 1), FS::ExAccessDenied);  // counts as writable, refused below
  b.Reset();
  fs->CreateFolder("dir");
  EXPECT_THROW(fs->OpenFile(b, "dir", FS::OPEN_READ), FS::ExAccessDenied);
}

// A sync waits for the disk: only a file opened for writing is synced, never one only read,
// whatever the others may do with it.
TEST_F(NativeFS, FlushSyncsOnlyFilesOpenedForWriting) {
  Make("f", "x");
  struct Case {
    u32 flags;
    bool syncs;
  };
  // Granting write access to others does not make this handle a writer, so the second row must not
  // sync.
  const Case cases[] = {{FS::OPEN_READ, false},
                        {FS::OPEN_READ | FS::OPEN_SHARE_READ | FS::OPEN_SHARE_WRITE, false},
                        {FS::OPEN_READ | FS::OPEN_WRITE, true},
                        {FS::OPEN_WRITE | FS::OPEN_SHARE_READ | FS::OPEN_SHARE_WRITE, true}};
  for (const Case& c : cases) {
    RCPtr<IBlock> b;
    fs->OpenFile(b, "f", c.flags);
    // The counter is shared and keeps running, so the test compares the difference around one
    // Flush.
    const std::uint64_t before = PL::GetSyncCount();
    EXPECT_NO_THROW(b->Flush()) << c.flags;
    EXPECT_EQ(PL::GetSyncCount() - before, c.syncs ? 1u : 0u) << c.flags;
  }
}

TEST_F(NativeFS, SharingModesAreKeptInProcess) {
  Make("f", "x");
  struct Case {
    u32 first, second;
    bool allowed;
  };
  const Case cases[] = {{17, 17, true}, {1, 1, false}, {17, 2, false}, {49, 50, true},
                        {3, 1, false},  {51, 51, true}, {17, 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    RCPtr<IBlock> a, b;
    // The first block stays open while the second is tried. Both are released at the end of the
    // round, so one case cannot affect the next.
    fs->OpenFile(a, "f", c.first);
    if (c.allowed) {
      fs->OpenFile(b, "f", c.second);
    } else {
      EXPECT_THROW(fs->OpenFile(b, "f", c.second), FS::ExSharingViolation);
    }
  }
  RCPtr<IBlock> open;
  fs->OpenFile(open, "f", FS::OPEN_READ);
  // Deleting and renaming obey sharing as well: a file held open without sharing can be neither
  // removed nor moved.
  EXPECT_THROW(fs->Delete("f"), FS::ExSharingViolation);
  EXPECT_THROW(fs->Rename("f", "g"), FS::ExSharingViolation);
  // The rule holds across file-system objects: sharing is the file's.
  RCPtr<CWinFS> other = new CWinFS((base / "root").c_str());
  RCPtr<IBlock> b;
  // Another object and another spelling still meet the same open file, so the check goes by the
  // file found and not by the path text.
  EXPECT_THROW(other->OpenFile(b, "F", FS::OPEN_READ), FS::ExSharingViolation);
  open.Reset();
  fs->Delete("f");
  EXPECT_FALSE(fs->Exists("f"));
}

TEST_F(NativeFS, LetterCaseIsIgnoredWhenTheExactNameIsMissing) {
  Make("data/Sub/File.TXT", "one");
  EXPECT_EQ(Text("Data/sub/file.txt"), "one");
  EXPECT_TRUE(fs->Exists("DATA/SUB"));
  EXPECT_EQ(fs->GetAttributes("data/SUB"), u32(FS::ATTR_FOLDER));
  // The folder part is returned as the caller spelt it, the entry's own name as it is stored.
  EXPECT_EQ(Paths("DATA/sub"), std::vector<std::string>{"DATA/sub/File.TXT"});
  // New names land in the folder as stored, and take the spelling of an existing entry.
  RCPtr<IBlock> b;
  fs->OpenFile(b, "Data/new.txt", FS::OPEN_WRITE | FS::OPEN_CREATE);
  b.Reset();
  EXPECT_TRUE(fsys::exists(base / "root/data/new.txt"));
  // Opens the existing File.TXT and empties it, so the listing below still shows one file. The
  // checks at the end of this test rely on it being empty.
  fs->OpenFile(b, "DATA/sub/FILE.txt", FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
  b.Reset();
  EXPECT_EQ(Paths("data/sub"), std::vector<std::string>{"data/sub/File.TXT"});
  fs->CreateFolder("DATA/sub/deeper");
  EXPECT_TRUE(fsys::is_directory(base / "root/data/Sub/deeper"));
  // Renamed after a listing was cached: the change is seen.
  fsys::rename(base / "root/data/Sub", base / "root/data/Other");
  // The folder was renamed on disk after earlier lookups, so a remembered listing must not hide
  // the new name or keep the old one alive.
  EXPECT_TRUE(fs->Exists("data/OTHER/file.txt"));
  EXPECT_FALSE(fs->Exists("data/sub/file.txt"));
  // An exact name wins over a case variant.
  Make("data/Other/file.txt", "two");
  EXPECT_EQ(Text("data/Other/file.txt"), "two");
  // Empty since the truncating open above, which tells it apart from the new file.txt holding
  // "two".
  EXPECT_EQ(Text("data/Other/File.TXT"), "");
  // Neither spelling matches exactly, and "File.TXT" sorts before "file.txt" because capitals have
  // the lower codes.
  EXPECT_EQ(Text("data/Other/FILE.txt"), "");  // of two variants the smallest name serves
}

// Two folders whose names differ only in case: a path is found under whichever spelling holds
// the rest of it, the one spelt as asked first.
TEST_F(NativeFS, FoldersOfOneNameInTwoCasesAreBothSearched) {
  Make("ui/system/mark.dds", "lower");
  Make("UI/Icons/rank.tga", "upper");
  Make("UI/system/both.txt", "upper both");
  Make("ui/system/both.txt", "lower both");
  // UI/system exists but holds no mark.dds, so the lookup has to go back and try the other folder.
  // Settling on the first match for each component would miss the file.
  EXPECT_EQ(Text("UI/System/mark.dds"), "lower");
  EXPECT_EQ(Text("ui/icons/RANK.tga"), "upper");
  // Both folders hold both.txt, so the exactly spelt first component decides: "UI" here, "ui" on
  // the next line.
  EXPECT_EQ(Text("UI/system/both.txt"), "upper both");
  EXPECT_EQ(Text("ui/SYSTEM/both.txt"), "lower both");
  // "Ui" matches neither folder exactly, so both are tried as variants.
  EXPECT_TRUE(fs->Exists("Ui/system/mark.dds"));
  EXPECT_FALSE(fs->Exists("UI/system/none.dds"));
}

TEST_F(NativeFS, RenameNeverReplaces) {
  Make("a.txt", "a");
  Make("b.txt", "b");
  EXPECT_THROW(fs->Rename("a.txt", "b.txt"), FS::ExAccessDenied);
  // A target that differs from an existing file only in case counts as taken too.
  EXPECT_THROW(fs->Rename("a.txt", "B.TXT"), FS::ExAccessDenied);
  EXPECT_EQ(Text("b.txt"), "b");
  // The target name, looked up without regard to case, finds the source itself, which must not
  // count as a conflict.
  fs->Rename("a.txt", "A.txt");  // only the letter case changes
  EXPECT_TRUE(fsys::exists(base / "root/A.txt"));
  EXPECT_FALSE(fsys::exists(base / "root/a.txt"));
  fs->CreateFolder("d/e");
  fs->Rename("A.txt", "d/e/moved.txt");
  EXPECT_EQ(Text("d/e/moved.txt"), "a");
  // A folder cannot be moved into its own subtree.
  EXPECT_THROW(fs->Rename("d", "d/e/d"), FS::ExAccessDenied);
  // A missing source and a missing target folder are reported by different exceptions, as with
  // opening a file.
  EXPECT_THROW(fs->Rename("none", "x"), FS::ExFileNotFound);
  EXPECT_THROW(fs->Rename("b.txt", "none/x"), FS::ExPathNotFound);
}

TEST_F(NativeFS, ReplaceRenamesOverAFileInOneStep) {
  Make("new.txt", "new");
  Make("old.txt", "old");
  fs->Replace("new.txt", "old.txt");
  EXPECT_EQ(Text("old.txt"), "new");
  EXPECT_FALSE(fsys::exists(base / "root/new.txt"));
  // A missing target is made; letter case is ignored as for every other name.
  Make("more.txt", "more");
  fs->Replace("MORE.txt", "fresh.txt");
  EXPECT_EQ(Text("fresh.txt"), "more");
  Make("again.txt", "again");
  // Lands on the existing old.txt and creates no second file beside it; reading the exact name
  // proves it.
  fs->Replace("again.txt", "OLD.TXT");
  EXPECT_EQ(Text("old.txt"), "again");
  // Folders are neither replaced nor moved over a file.
  fs->CreateFolder("dir");
  Make("dir/inside.txt", "inside");
  Make("x.txt", "x");
  // Refused in both directions, and the checks after it make sure that neither side was changed by
  // the attempt.
  EXPECT_THROW(fs->Replace("x.txt", "dir"), FS::ExAccessDenied);
  EXPECT_THROW(fs->Replace("dir", "x.txt"), FS::ExAccessDenied);
  EXPECT_EQ(Text("dir/inside.txt"), "inside");
  EXPECT_EQ(Text("x.txt"), "x");
  EXPECT_THROW(fs->Replace("none", "x.txt"), FS::ExFileNotFound);
  EXPECT_THROW(fs->Replace("x.txt", "none/x"), FS::ExPathNotFound);
  // A replacement that fails, for want of a source or of a target folder, leaves the file whole.
  EXPECT_EQ(Text("x.txt"), "x");
}

TEST_F(NativeFS, FoldersListingsAndAttributes) {
  fs->CreateFolder("a/b/c");
  // Creating a folder that is already there succeeds, but a file of that name is an error.
  fs->CreateFolder("a/b/c");  // again: nothing
  EXPECT_TRUE(fsys::is_directory(base / "root/a/b/c"));
  Make("a/x.txt", "x");
  Make("a/.hidden", "h");
  EXPECT_THROW(fs->CreateFolder("a/x.txt"), FS::ExAccessDenied);
  // Entries come sorted and without the dot file, which can still be reached by its name, as the
  // attribute check below shows.
  EXPECT_EQ(Paths("a"), (std::vector<std::string>{"a/b", "a/x.txt"}));
  EXPECT_EQ(Paths("a/"), (std::vector<std::string>{"a/b", "a/x.txt"}));
  EXPECT_EQ(Paths("a/b/c"), std::vector<std::string>{});
  RCPtr<FS::IEnum> e;
  EXPECT_THROW(fs->FindFirst(e, "none"), FS::ExPathNotFound);
  fs->FindFirst(e, "a");
  EXPECT_EQ(e->GetAttributes(), u32(FS::ATTR_FOLDER));
  // The folder has two entries, so two steps reach the end. Stepping further throws, while the
  // attributes read as 0.
  e->Next();
  e->Next();
  EXPECT_FALSE(e->IsValid());
  EXPECT_THROW(e->Next(), FS::Exception);
  EXPECT_EQ(e->GetAttributes(), 0u);

  // Being a folder is a fact about the entry, not a flag that can be set.
  EXPECT_THROW(fs->SetAttributes("a/x.txt", FS::ATTR_FOLDER, 0), FS::Exception);
  fs->SetAttributes("a/x.txt", FS::ATTR_READONLY, 0);
  EXPECT_EQ(fs->GetAttributes("a/x.txt"), u32(FS::ATTR_READONLY));
  // The second argument sets flags and the third clears them; a flag named in both ends up
  // cleared.
  fs->SetAttributes("a/x.txt", FS::ATTR_READONLY, FS::ATTR_READONLY);
  EXPECT_EQ(fs->GetAttributes("a/x.txt"), 0u);
  // The hidden flag follows from the leading dot in the name; nothing has set it.
  EXPECT_EQ(fs->GetAttributes("a/.hidden"), u32(FS::ATTR_HIDDEN));
  EXPECT_THROW(fs->GetAttributes("a/none"), FS::ExFileNotFound);

  // Only empty folders can be deleted, hence the order from the inside out below.
  EXPECT_THROW(fs->Delete("a/b"), FS::Exception);  // not empty
  fs->Delete("a/b/c");
  fs->Delete("a/b");
  EXPECT_FALSE(fs->Exists("a/b"));
  // The empty path names the root itself, which must not be deleted.
  EXPECT_THROW(fs->Delete(""), FS::ExAccessDenied);
}

TEST_F(NativeFS, Metadata) {
  Make("f.txt", "x");
  RCPtr<IBlock> v;
  fs->GetMetadata(v, "F.TXT", FS::KeyOSPath());
  ASSERT_TRUE(v);
  std::string text(v->GetSize(), '\0');
  v->Read(0, text.data(), v->GetSize());
  // Asked for "F.TXT", the answer gives the name as it is stored on disk.
  EXPECT_EQ(text, fs->GetRootPath() + "/f.txt");
  for (const Atom* key : {&FS::KeyCreationTime(), &FS::KeyModificationTime()}) {
    // The empty path asks for the times of the root folder, which must work like those of a file.
    for (const char* path : {"f.txt", ""}) {
      fs->GetMetadata(v, path, *key);
      ASSERT_TRUE(v);
      ASSERT_EQ(v->GetSize(), 16u);
      u8 t[16];
      v->Read(0, t, 16);
      // The year is stored low byte first in bytes 0 and 1: 232 and 7 give 232 + 7 * 256 = 2024.
      // The month starts at byte 2 and the day at byte 6.
      const int year = t[0] | t[1] << 8, month = t[2], day = t[6];
      EXPECT_GE(year, 2020);
      EXPECT_TRUE(month >= 1 && month <= 12);
      EXPECT_TRUE(day >= 1 && day <= 31);
    }
  }
  EXPECT_THROW(fs->GetMetadata(v, "none", FS::KeyModificationTime()), FS::ExFileNotFound);
  // An unknown key is no error: the result is an empty pointer, not a value from an earlier call.
  fs->GetMetadata(v, "f.txt", Atom("Other"));
  EXPECT_FALSE(v);
  // The native path can be read but not set, and the attempt answers false.
  EXPECT_FALSE(fs->SetMetadata("f.txt", FS::KeyOSPath(), nullptr));
}

TEST_F(NativeFS, NeverLeavesItsRoot) {
  std::ofstream(base / "outside.txt") << "secret";
  // One link leads to a file outside the root, the next to the folder above it. Their names look
  // harmless, so the name rules cannot stop them and the links themselves have to be checked.
  fsys::create_symlink(base / "outside.txt", base / "root/link.txt");
  fsys::create_directory_symlink(base, base / "root/up");
  RCPtr<IBlock> b;
  // Refused from the path text alone, unlike the links below.
  EXPECT_THROW(fs->OpenFile(b, "../outside.txt", FS::OPEN_READ), FS::ExBadPath);
  EXPECT_THROW(fs->OpenFile(b, "link.txt", FS::OPEN_READ), FS::Exception);
  EXPECT_THROW(fs->OpenFile(b, "up/outside.txt", FS::OPEN_READ), FS::Exception);
  EXPECT_THROW(fs->OpenFile(b, "up/new.txt", FS::OPEN_WRITE | FS::OPEN_CREATE), FS::Exception);
  EXPECT_THROW(fs->CreateFolder("up/made"), FS::Exception);
  // Exists answers false for a path through such a link, where opening or creating throws.
  EXPECT_FALSE(fs->Exists("up/outside.txt"));
  // Looks where the refused calls would have written had the link been followed: "up/new.txt"
  // would have landed in base.
  EXPECT_FALSE(fsys::exists(base / "new.txt"));
  EXPECT_FALSE(fsys::exists(base / "made"));
  EXPECT_THROW(new CWinFS((base / "none").c_str()), FS::ExPathNotFound);
}

}  // namespace
