/*
 * Tests two file systems that combine others. DispatchFS picks a mount by the start of the path
 * and hands it the rest; MultiFS lays its members over each other and lets the one added last
 * serve a file. The members are MemFS objects or small packs built by NewPack, and the same name
 * often holds different text in each, so the text read back tells which member answered. The last
 * test stacks both kinds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsMulti.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "support/MemFS.h"

using namespace KOB;
using KOBTest::MemFS;

namespace {

std::string Text(IFileSystem& fs, const char* path) {
  RCPtr<IBlock> b;
  fs.OpenFile(b, path, FS::OPEN_READ | FS::OPEN_SHARE_READ);
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

std::vector<std::string> List(IFileSystem& fs, const char* folder) {
  std::vector<std::string> out;
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder);
  for (; e->IsValid(); e->Next()) out.push_back(e->GetPath());
  return out;
}

// Creates the parent folder before each file, so CreateFolder is called again for a folder that
// exists when two files share one. Only the part before the last slash is created, in a single
// call.
RCPtr<IFileSystem> NewPack(std::vector<std::pair<std::string, std::string>> files) {
  RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(CreateMemBlock(4096), 8));
  for (auto& [path, text] : files) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) pack->CreateFolder(path.substr(0, slash).c_str());
    RCPtr<IBlock> b;
    pack->OpenFile(b, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
    b->SetSize(u32(text.size()));
    b->Write(0, text.data(), u32(text.size()));
  }
  return pack;
}

// A file system that counts its flushes and flushes another one (as a folder alias does).
struct Echo : MemFS {
  // Counts before passing the call on, so a flush that comes back here would show as a second
  // count.
  void Flush() override {
    ++flushes;
    if (target) target->Flush();
  }
  // A plain pointer holds no reference, so an Echo mounted in its own target makes no ownership
  // cycle through it.
  IFileSystem* target = nullptr;
};

}  // namespace

TEST(DispatchFS, LongestBoundedPrefixWins) {
  RCPtr<IDispatchFS> d;
  CreateDispatchFS(d);
  RCPtr<MemFS> a = new MemFS, b = new MemFS, app = new MemFS, user = new MemFS;
  d->Mount(a, "");
  d->Mount(b, "write");
  d->Mount(app, "AppData");
  d->Mount(user, "AppData/CurrentUser");
  // This file lies in the mount with the empty name. "writer" merely begins like "write", and a
  // mount name has to end at a slash or at the end of the path.
  a->Put("writer/x.ini", "A1");
  a->Put("x.ini", "A2");
  b->Put("x.ini", "B");
  app->Put("CurrentUserX", "AX");
  user->Put("user.ini", "U");
  EXPECT_EQ(Text(*d, "write/x.ini"), "B");
  // Mount names are matched without regard to case.
  EXPECT_EQ(Text(*d, "WRITE/x.ini"), "B");
  EXPECT_EQ(Text(*d, "writer/x.ini"), "A1");
  EXPECT_EQ(Text(*d, "x.ini"), "A2");
  EXPECT_EQ(Text(*d, "AppData/CurrentUser/user.ini"), "U");
  EXPECT_EQ(Text(*d, "AppData/CurrentUserX"), "AX");
}

TEST(DispatchFS, AMountNameItself) {
  RCPtr<IDispatchFS> d;
  CreateDispatchFS(d);
  RCPtr<MemFS> b = new MemFS;
  b->Put("x.ini", "B");
  d->Mount(b, "write");
  RCPtr<IBlock> blk;
  // The mount name alone doesn't count as existing, yet its attributes are those of a folder and
  // it can be listed.
  EXPECT_FALSE(d->Exists("write"));
  EXPECT_EQ(d->GetAttributes("write"), u32(FS::ATTR_FOLDER));
  EXPECT_THROW(d->OpenFile(blk, "write", FS::OPEN_READ), FS::ExFileNotFound);
  EXPECT_THROW(d->CreateFolder("write"), FS::ExAccessDenied);
  EXPECT_THROW(d->SetAttributes("write", FS::ATTR_READONLY, 0), FS::ExAccessDenied);
  // Setting and clearing nothing is accepted, while a real change just above is denied.
  d->SetAttributes("write", 0, 0);
  // Listed paths keep the caller's spelling of the mount name.
  EXPECT_EQ(List(*d, "Write"), std::vector<std::string>{"Write/x.ini"});
  EXPECT_EQ(List(*d, "write/"), std::vector<std::string>{"write/x.ini"});
  // No mount under the empty name: other paths match nothing.
  EXPECT_FALSE(d->Exists("x.ini"));
  EXPECT_THROW(d->OpenFile(blk, "x.ini", FS::OPEN_READ), FS::ExPathNotFound);
  EXPECT_THROW(d->GetAttributes("x.ini"), FS::ExPathNotFound);
  RCPtr<FS::IEnum> e;
  EXPECT_THROW(d->FindFirst(e, "other"), FS::ExPathNotFound);
}

TEST(DispatchFS, MountsUnmountsRenamesAndFlushes) {
  RCPtr<IDispatchFS> d;
  CreateDispatchFS(d);
  RCPtr<MemFS> first = new MemFS, second = new MemFS;
  first->Put("f", "1");
  second->Put("f", "2");
  d->Mount(first, "m");
  // "M" is the same name as "m". The earlier mount goes on serving, and Unmount removes that one
  // first, which uncovers the second.
  d->Mount(second, "M");
  EXPECT_EQ(Text(*d, "m/f"), "1");
  d->Unmount("M");
  EXPECT_EQ(Text(*d, "m/f"), "2");
  EXPECT_THROW(d->Unmount("never"), FS::ExPathNotFound);
  d->Mount(first, "other");
  // At this point "m" is served by second and "other" by first, so the rename would cross file
  // systems. The next one stays within first.
  EXPECT_THROW(d->Rename("m/f", "other/g"), IDispatchFS::ExRenameCrossFSs);
  d->Rename("other/f", "other/g");
  EXPECT_TRUE(first->files.count("g"));

  RCPtr<Echo> alias = new Echo;
  // The alias flushes the dispatcher that is flushing it. Without a guard in the dispatcher this
  // would recurse without end; each member must be flushed just once.
  alias->target = d.Get();
  d->Mount(alias, "alias");
  d->Flush();
  EXPECT_EQ(alias->flushes, 1);
  EXPECT_EQ(first->flushes, 1);
}

TEST(MultiFS, NewestMemberServes) {
  RCPtr<IMultiFS> m;
  CreateMultiFS(m);
  RCPtr<IFileSystem> p1 = NewPack({{"a.txt", "P1"}, {"only1.txt", "1"}});
  RCPtr<IFileSystem> p2 = NewPack({{"a.txt", "P2"}});
  RCPtr<MemFS> n = new MemFS;
  n->Put("a.txt", "N");
  m->Add(p1);
  m->Add(p2);
  m->Add(n);
  EXPECT_EQ(Text(*m, "a.txt"), "N");
  // Only the oldest member has this file, and it is found in spite of the different case.
  EXPECT_EQ(Text(*m, "ONLY1.txt"), "1");
  m->Remove(n);
  EXPECT_EQ(Text(*m, "a.txt"), "P2");
  EXPECT_THROW(m->Remove(n), FS::ExPathNotFound);
  m->Add(p1);  // twice: removing once leaves the later copy, the newest
  // The members are now p1, p2, p1. Removing the oldest copy leaves p2, p1 and so "P1"; removing
  // the newest would give "P2".
  m->Remove(p1);
  EXPECT_EQ(Text(*m, "a.txt"), "P1");
  RCPtr<IFileSystem> found;
  m->FindFS(found, "only1.txt");
  EXPECT_EQ(found, p1);
  // A failed search clears the pointer left from the search before.
  m->FindFS(found, "none");
  EXPECT_FALSE(found);
}

TEST(MultiFS, ReadMostly) {
  RCPtr<IMultiFS> m;
  CreateMultiFS(m);
  RCPtr<MemFS> n = new MemFS;
  n->Put("a.txt", "N");
  m->Add(NewPack({{"a.txt", "P"}}));
  m->Add(n);
  RCPtr<IBlock> b;
  // Flag value 14 is refused for a new name and an existing one alike, while OPEN_WRITE alone
  // passes.
  EXPECT_THROW(m->OpenFile(b, "new.txt", 14), FS::ExAccessDenied);
  EXPECT_THROW(m->OpenFile(b, "a.txt", 14), FS::ExAccessDenied);
  m->OpenFile(b, "a.txt", FS::OPEN_WRITE);  // reaches the newest member that has it
  b->Write(0, "W", 1);
  EXPECT_EQ(n->Text("a.txt"), "W");
  EXPECT_THROW(m->Delete("a.txt"), FS::ExAccessDenied);
  EXPECT_THROW(m->Rename("a.txt", "b.txt"), FS::ExAccessDenied);
  EXPECT_THROW(m->CreateFolder("d"), FS::ExAccessDenied);
  EXPECT_FALSE(m->Exists("none"));
  EXPECT_THROW(m->GetAttributes("none"), FS::ExPathNotFound);
  EXPECT_THROW(m->OpenFile(b, "none", FS::OPEN_READ), FS::ExPathNotFound);
  // Set back to 0 so that only the flush below is counted.
  n->flushes = 0;
  m->Flush();
  EXPECT_EQ(n->flushes, 1);
}

TEST(MultiFS, FoldersListTheUnionOnce) {
  RCPtr<IMultiFS> m;
  CreateMultiFS(m);
  RCPtr<MemFS> n = new MemFS;
  n->Put("d/y", "Ny");
  n->Put("d/z", "Nz");
  // Differs from the pack's README.TXT in case only, so the two are listed as one entry. With y, z
  // and the pack's x that makes four.
  n->Put("d/Readme.txt", "N");
  n->attributes["d/y"] = FS::ATTR_READONLY;
  m->Add(NewPack({{"d/x", "Px"}, {"d/y", "Py"}, {"d/README.TXT", "P"}, {"e/f", ""}}));
  m->Add(NewPack({{"e/keep", ""}}));
  m->Add(n);
  std::vector<std::string> names;
  std::vector<u32> attributes;
  RCPtr<FS::IEnum> e;
  m->FindFirst(e, "d");
  for (; e->IsValid(); e->Next()) {
    names.push_back(e->GetName());
    attributes.push_back(e->GetAttributes());
  }
  // Takes the expected order from the member itself, so the test assumes nothing about how MemFS
  // sorts. Its three names come first, then what older members add.
  const std::vector<std::string> nFirst = List(*n, "d");
  ASSERT_EQ(names.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ("d/" + names[i], nFirst[i]);
  EXPECT_EQ(names[3], "x");
  for (std::size_t i = 0; i < 3; ++i)
    if (names[i] == "y") {
      // The file y is in both members; the attributes must come from the newer one.
      EXPECT_EQ(attributes[i], u32(FS::ATTR_READONLY));
    }
  EXPECT_EQ(List(*m, "e"), (std::vector<std::string>{"e/keep", "e/f"}));
  // A folder that no member has gives an empty list, where DispatchFS throws for a path without a
  // mount.
  EXPECT_EQ(List(*m, "none"), std::vector<std::string>{});
  // The root of the view lists every member's top level.
  EXPECT_EQ(List(*m, "").size(), 2u);
}

// The data view the shell builds: a dispatcher whose empty name is an overlay of packs with the
// native folder added last.
TEST(MultiFS, LooseFilesAddedLastOverridePackedOnes) {
  RCPtr<IMultiFS> view;
  CreateMultiFS(view);
  view->Add(NewPack({{"Data/a.xml", "packed"}, {"Data/b.xml", "packed b"}}));
  RCPtr<MemFS> loose = new MemFS;
  loose->Put("Data/a.xml", "loose");
  // Has to be added after the pack, as the order of adding decides which copy is served.
  view->Add(loose);
  RCPtr<IDispatchFS> root;
  CreateDispatchFS(root);
  root->Mount(view, "");
  EXPECT_EQ(Text(*root, "Data/a.xml"), "loose");
  // The loose folder lacks this file, so the search goes on to the pack, again ignoring case.
  EXPECT_EQ(Text(*root, "data/B.xml"), "packed b");
}
