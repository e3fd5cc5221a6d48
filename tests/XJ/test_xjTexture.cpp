// Texture names: the resolution order, the atlas table, the error image and reloading.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DdsFile.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "support/MemFS.h"
#include "XJ/xjImage.h"
#include "XJ/xjLog.h"
#include "XJ/xjTexture.h"

using namespace XJ;

namespace {

// Checks TextureCache by asking it for names and comparing the returned object and the captured
// error lines with what is expected. The TextureTest cases fill an in-memory file system first,
// then query the cache; the last test reads sample data from disk instead. The file system root,
// the log flags, the echo functions and the list of captured lines are global, so the fixture
// installs them before a case and puts them back or unhooks them after it.
std::vector<std::string> g_Errors;
void Capture(const char* line) { g_Errors.push_back(line); }

// A DDS file of one pixel of the colour (BGRA).
std::string Pixel(std::uint8_t b, std::uint8_t g, std::uint8_t r, bool cube = false) {
  // The fourth byte is alpha, so the pixel is opaque whatever colour is asked for.
  return XJTest::DdsFile(1, 1, {b, g, r, 255}, cube);
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    // The list outlives a test, so lines left by an earlier one would spoil the counts.
    g_Errors.clear();
    // Saved before the bit is added, so that TearDown restores the exact earlier value.
    savedFlags = g_CatXJ.flags;
    g_CatXJ.flags |= 1;
    KOB::Debug::SetEchoFunctions(nullptr, Capture);
    cache.SetTextureSet("High");
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatXJ.flags = savedFlags;
    KOB::FS::ClearRoot();
  }
  // Counts lines, not occurrences: the comparison adds 0 or 1, so a line holding the text twice
  // still counts once.
  int Count(const std::string& text) {
    int n = 0;
    for (auto& l : g_Errors) n += l.find(text) != std::string::npos;
    return n;
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
  TextureCache cache;
  KOB::s32 savedFlags = 0;
};

TEST_F(TextureTest, ResolutionOrder) {
  struct Case {
    std::vector<std::string> files;
    const char* name;
    const char* opened;  // null: unresolved
  } cases[] = {
      {{"a/x.tga", "a/x.dds"}, "a/x.tga", "a/x.tga"},
      {{"a/x.dds"}, "a/x.tga", "a/x.dds"},
      {{"a/x.psd", "a/x.dds"}, "a/x.psd", "a/x.dds"},  // never the psd itself
      {{"a/x.psd"}, "a/x.psd", nullptr},
      {{"Textures/High/a/x.tga"}, "a/x.tga", "Textures/High/a/x.tga"},
      {{"Textures/High/a/x.dds"}, "a/x.tga", "Textures/High/a/x.dds"},
      {{"a/x"}, "a/x", "a/x"},
      {{"a/x.dds"}, "a/x", nullptr},  // no extension: no twin
      {{"Textures/Low/a/x.tga"}, "a/x.tga", nullptr},
      {{"a.b/x.tga"}, "a.b/x", nullptr},  // the dot of a folder is no extension
  };
  for (const Case& c : cases) {
    // A new file system and cache for each row: a file or texture left from an earlier row could
    // otherwise satisfy a name that must stay unresolved.
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    TextureCache local;
    local.SetTextureSet("High");
    for (auto& f : c.files) fs->Put(f, Pixel(1, 2, 3));
    KOB::RCPtr<Texture> t = local.FindTexture(c.name);
    if (!c.opened) {
      EXPECT_FALSE(t) << c.name;
      continue;
    }
    ASSERT_TRUE(t) << c.name;
    // The texture is named after the file that was opened, not the name asked for: "a/x.tga" with
    // only the DDS present gives "a/x.dds".
    EXPECT_EQ(t->name, c.opened);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->remap[2], 1.0f);
  }
}

TEST_F(TextureTest, FindRetriesGetLogsOnce) {
  EXPECT_FALSE(cache.FindTexture("gone.tga"));
  // A failed find leaves no entry behind, so a later request starts afresh.
  EXPECT_EQ(cache.GetCount(), 0u);
  KOB::RCPtr<Texture> a = cache.GetTexture("gone.tga");
  KOB::RCPtr<Texture> b = cache.GetTexture("gone.tga");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a->name, "gone.tga");
  // One line for the find and both gets together.
  EXPECT_EQ(Count("Unable to load texture 'gone.tga'"), 1);
  // Magenta when no error image file exists.
  EXPECT_EQ(a->image->image.Level(0, 0).data, (std::vector<std::uint8_t>{255, 0, 255, 255}));
  // A corrupt file is no texture either.
  fs->Put("bad.dds", "DDS garbage");
  EXPECT_FALSE(cache.FindTexture("bad.dds"));
  EXPECT_EQ(Count("Texture 'bad.dds'"), 1);
}

// Bitmaps, colour-mapped and 16-bit TGA and 16-bit DDS are textures, not the error image.
TEST_F(TextureTest, OtherImageFilesLoadByName) {
  for (const char* file : {"bmp-24bit-2x2.bmp", "tga-colour-mapped-2x2.tga", "dds-r5g6b5-2x1.dds"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + file, std::ios::binary);
    // The sample is copied from disk because the cache reads through the in-memory root.
    fs->Put(std::string("t/") + file, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    KOB::RCPtr<Texture> t = cache.GetTexture((std::string("t/") + file).c_str());
    ASSERT_TRUE(t) << file;
    EXPECT_EQ(t->name, std::string("t/") + file);
    // The width is what tells a loaded file from the error image. GetTexture returns an object
    // under the requested name even on failure, and the one-pixel magenta also has 255 at index 2.
    EXPECT_EQ(t->width, 2) << file;
    EXPECT_EQ(t->image->image.Level(0, 0).data[2], 255) << file;  // the first pixel is red
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(g_Errors.empty()) << g_Errors.front();
}

TEST_F(TextureTest, CubeMapsByName) {
  fs->Put("ui/system/specular.cube.dds", Pixel(9, 9, 9, true));
  fs->Put("flat.cube.dds", Pixel(9, 9, 9));
  KOB::RCPtr<Texture> t = cache.FindTexture("ui/system/specular.cube.dds");
  ASSERT_TRUE(t);
  // A cube map reports -1 for both sizes.
  EXPECT_EQ(t->width, -1);
  EXPECT_EQ(t->height, -1);
  EXPECT_TRUE(t->image->image.cube);
  // The same kind of name over a flat image is refused: the content has to be a cube map too.
  EXPECT_FALSE(cache.FindTexture("flat.cube.dds"));
}

TEST_F(TextureTest, AtlasTable) {
  fs->Put("Textures/High/index.xml",
          "<atlases>"
          "<texture name='ui/a.tga'><normal atlas='atlas0.dds' remap='0,0;0.5,0.5'/></texture>"
          "<texture name='ui/b.tga'><low atlas='atlas0.dds' remap='0.5,0.5;1,1'/></texture>"
          "<texture name='ui/c.tga'><normal atlas='none.dds' remap='0,0;1,1'/>"
          "<low atlas='missing.dds' remap='0.25,0;1,1'/></texture>"
          "<texture><normal atlas='x.dds' remap='0,0;1,1'/></texture>"
          "<normal atlas='y.dds' remap='0,0;1,1'/>"
          "<texture name='ui/d.tga'><normal atlas='z.dds' remap='1,2'/></texture>"
          "</atlases>");
  fs->Put("Textures/High/atlas0.dds", Pixel(0, 200, 0));
  cache.LoadAtlasTable();
  // atlas0.dds is shared by two entries and counts once. The texture without a name, the element
  // outside a texture and the remap with one pair add no atlas, so x, y and z are absent.
  EXPECT_EQ(cache.GetAtlasCount(), 3u);  // atlas0, none, missing
  KOB::RCPtr<Texture> a = cache.FindTexture("UI/A.TGA");  // the table ignores case
  KOB::RCPtr<Texture> b = cache.FindTexture("ui/b.tga");
  ASSERT_TRUE(a && b);
  // An atlas texture keeps the name as it was asked for, not the table's spelling.
  EXPECT_EQ(a->name, "UI/A.TGA");
  // Both textures share one atlas image and differ only in their remap rectangle.
  EXPECT_EQ(a->image.Get(), b->image.Get());
  EXPECT_EQ(b->remap[0], 0.5f);
  EXPECT_EQ(b->remap[3], 1.0f);
  KOB::RCPtr<Texture> c = cache.FindTexture("ui/c.tga");  // the last of normal and low wins
  // The entry still yields a texture with its remap although the atlas file is missing; only the
  // error line tells.
  ASSERT_TRUE(c);
  EXPECT_EQ(c->remap[0], 0.25f);
  EXPECT_EQ(Count("Unable to load atlas 'Textures/High/missing.dds'"), 1);
  EXPECT_FALSE(cache.FindTexture("ui/d.tga"));
  cache.PrecacheAll();
  // Precaching reaches none.dds, which no lookup had needed because the later "low" entry replaced
  // it. The line for missing.dds is not repeated.
  EXPECT_EQ(Count("Unable to load atlas 'Textures/High/none.dds'"), 1);
  EXPECT_EQ(Count("Unable to load atlas 'Textures/High/missing.dds'"), 1);
}

TEST_F(TextureTest, BrokenAtlasTableKeepsWhatWasRead) {
  fs->Put("Textures/High/index.xml",
          "<atlases><texture name='k'><normal atlas='a.dds' remap='0,0;1,1'/></texture><oops");
  cache.LoadAtlasTable();
  // The entry completed before the syntax error stays in the table.
  EXPECT_EQ(cache.GetAtlasCount(), 1u);
  EXPECT_EQ(Count("Error parsing xml file: Textures/High/index.xml"), 1);
  TextureCache empty;
  empty.SetTextureSet("Nowhere");
  // A set without an index file leaves the table empty, and precaching it is harmless.
  empty.LoadAtlasTable();
  empty.PrecacheAll();
  EXPECT_EQ(empty.GetAtlasCount(), 0u);
}

TEST_F(TextureTest, ReloadRefillsTheSameObject) {
  fs->Put("t.dds", Pixel(1, 1, 1));
  KOB::RCPtr<Texture> t = cache.FindTexture("t.dds");
  ASSERT_TRUE(t);
  fs->Put("t.dds", Pixel(7, 7, 7));
  cache.ReloadAll();
  // Read through the pointer obtained before the reload, so holders see the new pixels without
  // asking again.
  EXPECT_EQ(t->image->image.Level(0, 0).data[0], 7);
  fs->Delete("t.dds");
  cache.ReloadAll();
  // Once its file is gone, the held texture turns magenta instead of keeping its old pixels.
  EXPECT_EQ(t->image->image.Level(0, 0).data, (std::vector<std::uint8_t>{255, 0, 255, 255}));
  EXPECT_EQ(Count("Unable to load texture 't.dds'"), 1);
}

// The sample textures the texture tool made from the project's PNG sources.
TEST(SampleTextures, LoadThroughTheCache) {
  KOB::RCPtr<KOB::IFileSystem> root;
  const std::string data = std::string(ZUN_TEST_DATA) + "/../../data";
  KOB::CreateNativeFS(root, data.c_str());
  KOB::FS::SetRoot(root);
  {
    // The inner block ends the cache and its textures before the root is cleared.
    TextureCache cache;
    for (const char* name : {"ui/system/white.dds", "ui/system/red.dds", "ui/system/green.dds"}) {
      KOB::RCPtr<Texture> t = cache.FindTexture(name);
      ASSERT_TRUE(t) << name;
      EXPECT_EQ(t->width, 4);
    }
    const auto& red = cache.FindTexture("ui/system/red.dds")->image->image.Level(0, 0).data;
    EXPECT_EQ(std::vector<std::uint8_t>(red.begin(), red.begin() + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    KOB::RCPtr<Texture> checker = cache.FindTexture("ui/system/checker.tga");  // its .dds twin
    ASSERT_TRUE(checker);
    EXPECT_EQ(checker->name, "ui/system/checker.dds");
    EXPECT_EQ(checker->image->image.format, PixelFormat::DXT1);
    // Seven levels make a full chain for a side of 64: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(checker->image->image.levels, 7);
    const auto px = ToBGRA(PixelFormat::DXT1, checker->image->image.Level(0, 0));
    // DXT1 is lossy, hence the tolerance: 112 to 128 passes. Index 2 is red in BGRA order.
    EXPECT_NEAR(px[2], 120, 8);  // the dark square's red at (0, 0)
    KOB::RCPtr<Texture> cube = cache.FindTexture("ui/system/specular.cube.dds");
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->width, -1);
    // Six faces of five levels each, 30 images in one list.
    EXPECT_EQ(cube->image->image.images.size(), 6u * 5);
    // The error image comes from its file when present.
    KOB::RCPtr<Texture> missing = cache.GetTexture("nothing/here.tga");
    // A width of 8 shows that the error image's file was used, as the built-in magenta is one
    // pixel wide.
    EXPECT_EQ(missing->image->image.width, 8);
  }
  KOB::FS::ClearRoot();
}

}  // namespace
