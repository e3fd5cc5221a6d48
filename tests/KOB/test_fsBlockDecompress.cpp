/*
 * Tests a file system layer that decompresses files as they are opened for reading. The fixture
 * puts the layer over a MemFS and stores bytes directly in that base, so tests decide exactly what
 * the layer finds. On opening, the first four bytes are the tag that picks a codec; files without
 * a known tag come back as stored. Further tests cover damaged data, replaced codecs and the calls
 * handed to the base.
 */
#include <gtest/gtest.h>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkZLIB.h"
#include "KOB/crIni.h"
#include "KOB/crVersion.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "support/CodecData.h"
#include "support/MemFS.h"

using namespace KOB;
using namespace KOBTest;

namespace {

struct DecompressFS : ::testing::Test {
  void SetUp() override {
    mem = new MemFS;
    CreateBlockDecompressFS(fs, mem);
    RegisterStandardCodecs(*fs);
  }
  void PutBytes(const std::string& path, const Bytes& bytes) {
    mem->files[path] = MemBlockOf(bytes);
  }
  Bytes Open(const char* path, u32 flags) {
    RCPtr<IBlock> b;
    fs->OpenFile(b, path, flags);
    return ReadAll(*b);
  }
  RCPtr<MemFS> mem;
  RCPtr<IBlockDecompressFS> fs;
};

// The flush is needed because the storage is read while the compressing block is still alive.
Bytes Compressed(const Bytes& plain) {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  RCPtr<IBlock> block = CreateZlibBlock(storage, 32768, -1);
  block->SetSize(u32(plain.size()));
  block->Write(0, plain.data(), u32(plain.size()));
  block->Flush();
  return ReadAll(*storage);
}

// Text files whose compressed data are cut short: the readers of documents and versions say so and
// go on without them, never passing the decoder's exception to their callers.
TEST_F(DecompressFS, CutCompressedTextFilesAreRefusedNotThrown) {
  const Bytes stored = Compressed(TextBytes(50000, 3));
  const Bytes cut(stored.begin(), stored.begin() + stored.size() / 2);
  PutBytes("cut.ini", cut);
  PutBytes("Version.txt", Bytes(stored.begin(), stored.begin() + 16));  // within the page table
  // LoadIni and LoadVersion take only a path and find the file through the root, so the layer has
  // to be installed there.
  FS::SetRoot(fs);
  RCPtr<IIni> ini;
  EXPECT_NO_THROW(LoadIni(ini, "cut.ini"));
  EXPECT_FALSE(ini);
  RCPtr<IVersion> version;
  EXPECT_NO_THROW(LoadVersion(version, "Version.txt", "1.51.376.18955"));
  ASSERT_TRUE(version);
  // The file can't be read, so the version comes from the text passed in, shown here without its
  // fourth number.
  EXPECT_STREQ(version->GetFullVersionText(), "1.51.376");
  FS::ClearRoot();
}

TEST_F(DecompressFS, DecodesForReadingOnly) {
  const Bytes plain = TextBytes(50000, 1), stored = Compressed(plain);
  PutBytes("a.ini", stored);
  EXPECT_EQ(Open("a.ini", FS::OPEN_READ | FS::OPEN_SHARE_READ), plain);  // 17
  // 81 is 17 plus the raw bit, 64; that bit alone turns decoding off.
  EXPECT_EQ(Open("a.ini", 17 | FS::OPEN_RAW), stored);                   // 81
  // Opening for writing as well gives the compressed bytes, since decoding applies to pure
  // reading.
  EXPECT_EQ(Open("a.ini", 51), stored);                                  // read and write
}

TEST_F(DecompressFS, EveryCodecIsRecognisedByItsTag) {
  const Bytes plain = TextBytes(40000, 2);
  RCPtr<IBlock> (*creators[])(RCPtr<IBlock>) = {
      [](RCPtr<IBlock> s) { return CreateLZISBlock(s, 32768, 2); },
      [](RCPtr<IBlock> s) { return CreateLZSSBlock(s, 32768, 0xC4); },
      [](RCPtr<IBlock> s) { return CreateZlibBlock(s, 32768, -1); },
  };
  for (auto create : creators) {
    RCPtr<IBlock> storage = CreateMemBlock(256);
    {
      // Leaving this scope releases the block, which completes the storage without an explicit
      // flush.
      RCPtr<IBlock> block = create(storage);
      block->SetSize(u32(plain.size()));
      block->Write(0, plain.data(), u32(plain.size()));
    }
    mem->files["f"] = storage;
    EXPECT_EQ(Open("f", FS::OPEN_READ), plain);
  }
}

TEST_F(DecompressFS, ShortAndPlainFilesComeBackAsStored) {
  const std::string data = ZUN_TEST_DATA;
  const Bytes plain = ReadFile(data + "/plain-text-with-tag.txt");
  const Bytes cut = ReadFile(data + "/cut-in-header.lzss");
  PutBytes("plain.txt", plain);
  PutBytes("cut", cut);
  // Three bytes are too few for the four-byte tag, so no codec is looked up.
  PutBytes("three", {'L', 'Z', 'S'});
  PutBytes("empty", {});
  EXPECT_EQ(Open("plain.txt", FS::OPEN_READ), plain);
  EXPECT_EQ(Open("cut", FS::OPEN_READ), cut);
  EXPECT_EQ(Open("three", FS::OPEN_READ), (Bytes{'L', 'Z', 'S'}));
  EXPECT_TRUE(Open("empty", FS::OPEN_READ).empty());
}

TEST_F(DecompressFS, DamageBehindAValidHeaderFails) {
  const std::string data = ZUN_TEST_DATA;
  Bytes stored = Compressed(TextBytes(50000, 3));
  // Losing the last byte leaves the tag and header intact. The codec is therefore chosen, and the
  // damage must throw, not fall back to the stored bytes.
  stored.resize(stored.size() - 1);
  PutBytes("cut.ini", stored);
  PutBytes("bad", ReadFile(data + "/bad-adler.zlib"));
  RCPtr<IBlock> b;
  EXPECT_THROW(Open("cut.ini", FS::OPEN_READ), CPageCompressBlock::ExInvalidFormat);
  EXPECT_THROW(Open("bad", FS::OPEN_READ), CPageCompressBlock::ExInvalidFormat);
  EXPECT_THROW(fs->OpenFile(b, "missing", FS::OPEN_READ), FS::ExNotFound);
}

int g_Opened = 0;
// Returns the stored block undecoded, so a test can tell by size and count that this opener ran.
RCPtr<IBlock> CountingOpener(RCPtr<IBlock> stored) {
  ++g_Opened;
  return stored;
}

TEST_F(DecompressFS, RegisteringATagAgainReplacesItsOpener) {
  PutBytes("z", Compressed({1, 2, 3}));
  fs->RegisterCodec(CZlibBlock::kTag, CountingOpener);
  g_Opened = 0;
  // The opened size equals the compressed size, which shows that the zlib opener was replaced and
  // not called as well.
  EXPECT_EQ(Open("z", FS::OPEN_READ).size(), Compressed({1, 2, 3}).size());
  EXPECT_EQ(g_Opened, 1);
  // Goes through tags 1 to 9 to show that new ones are taken in beside those already registered.
  for (u32 tag = 1; tag <= 9; ++tag) fs->RegisterCodec(tag, CountingOpener);
  // The tag is read as little-endian: 9, 0, 0, 0 is tag 9. All five bytes come back, tag included.
  PutBytes("t9", {9, 0, 0, 0, 'x'});
  EXPECT_EQ(Open("t9", FS::OPEN_READ).size(), 5u);
  EXPECT_EQ(g_Opened, 2);
}

TEST_F(DecompressFS, PassesEverythingElseToItsBase) {
  mem->Put("dir/a.txt", "hello");
  EXPECT_TRUE(fs->Exists("dir/a.txt"));
  EXPECT_EQ(fs->GetAttributes("dir"), FS::ATTR_FOLDER);
  fs->Rename("dir/a.txt", "dir/b.txt");
  EXPECT_TRUE(mem->Exists("dir/b.txt"));
  RCPtr<FS::IEnum> e;
  fs->FindFirst(e, "dir");
  ASSERT_TRUE(e->IsValid());
  EXPECT_STREQ(e->GetPath(), "dir/b.txt");
  fs->Delete("dir/b.txt");
  EXPECT_FALSE(mem->Exists("dir/b.txt"));
  fs->Flush();
  EXPECT_EQ(mem->flushes, 1);
  RCPtr<IFileSystem> base;
  fs->GetBaseFS(base);
  EXPECT_EQ(base.Get(), static_cast<IFileSystem*>(mem.Get()));
}

}  // namespace
