/*
 * Exercises the default resource loader against a file system held in memory, so no resource is
 * read from a real folder by name. The fixture writes small pictures and fonts with the library's
 * own writers, adds damaged samples, and installs the result as the global root that the loader
 * opens files through. The tests then load, save and release by type and name, turn file system
 * exceptions into results, and follow calls along a chain of recording loaders. Root and resource
 * loader are shared global state, so whoever sets them has to reset them before the test ends.
 */
#include "DOKA/uiResLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFont.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiSFont.h"
#include "DokaFiles.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

// Building from iterators keeps zero bytes, which binary files contain and a C string would cut
// off.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes that a writer puts into a fresh stream.
template <class Write>
Bytes Written(Write write) {
  CFileStream out = StreamOf({});
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(write(&out), nullptr);
  return BytesOf(out);
}

// The caller owns the returned bitmap and has to delete it.
CBitmap* Picture(s16 format, s32 width, s32 height) {
  CPalette* palette = nullptr;
  if (format == Indexed8) {
    palette = new CPalette;
    palette->SetCount(4);
  }
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(width, height, format, palette, -1, 0), nullptr);
  // The pixels run 0, 1, 2, 3 along the diagonals. The mask keeps each value within the 4 palette
  // entries that an indexed picture gets.
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) b->SetPixel(x, y, u32(x + y) & 3);
  return b;
}

// A file system holding one file of each kind, and installed as the root for the test.
class ResourceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    CBitmap* bmp = Picture(R8G8B8, 3, 2);
    const Bytes bmpFile = Written([&](CFileStream* s) { return WriteBMP(s, bmp, 0); });
    delete bmp;
    CBitmap* tga = Picture(A8R8G8B8, 4, 1);
    const Bytes tgaFile = Written([&](CFileStream* s) { return WriteTGA(s, tga); });
    delete tga;
    CBitmap* glyphs = Picture(Indexed8, 4, 4);
    // A bitmap font here is a zeroed header followed directly by a complete BMP file with the
    // glyphs.
    Bytes bmpFont(kFontHeaderSize, 0);
    const Bytes glyphFile = Written([&](CFileStream* s) { return WriteBMP(s, glyphs, 0); });
    delete glyphs;
    bmpFont.insert(bmpFont.end(), glyphFile.begin(), glyphFile.end());
    // Tag, header, offsets, a data size of 0.
    Bytes sfnt = {'S', 'F', 'N', 'T'};
    sfnt.resize(4 + kFontHeaderSize + 512 + 4, 0);

    mem->Put("pic.bmp", Text(bmpFile));
    mem->Put("pic", Text(bmpFile));
    mem->Put("art/PIC.TGA", Text(tgaFile));
    // The name says TGA while the bytes are BMP, which shows that the loader goes by the name.
    mem->Put("bmp-named.tga", Text(bmpFile));
    mem->Put("layout.ini", "[Frame]\r\nImage=pic.bmp\r\n");
    mem->Put("font.bmf", Text(bmpFont));
    mem->Put("font.sfn", Text(sfnt));
    mem->Put("fonts/good.apf", Text(Fixture("apf-good.apf")));
    mem->Put("fonts/bad.apf", Text(Fixture("apf-bad-magic.apf")));
    mem->Put("runs-past-end.tga", Text(Fixture("doka-tga-run-past-end.tga")));
    mem->Put("rows-past-data.sfn", Text(Fixture("doka-sfnt-glyph-offset-past-data.sfnt")));
    mem->Put("short.bmf", std::string(100, 'x'));
    KOB::FS::SetRoot(mem);
  }
  // The root is global, so leaving it set would let later tests see these files.
  void TearDown() override { KOB::FS::ClearRoot(); }

  // The fixture keeps its own reference so that tests can reach the files after the root has been
  // set.
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  CDefRL loader;
};

// What each type makes of each name.
TEST_F(ResourceFiles, LoadsEachTypeAndReleasesIt) {
  struct Case {
    u32 type;
    const char* name;
    s32 width;  // of a bitmap; -1 for other objects
    s16 format;
  };
  const Case cases[] = {
      {RES_IMAGE, "pic.bmp", 3, R8G8B8},
      {RES_IMAGE, "pic", 3, R8G8B8},                  // no extension: BMP
      {RES_IMAGE, "art/PIC.TGA", 4, A8R8G8B8},        // extension without case: TGA
      {RES_IMAGE_OPTIONS, "pic.bmp,3,4", 3, R8G8B8},  // the options after the comma are not read
      {RES_IMAGE_OPTIONS, "art/PIC.TGA;x", 4, A8R8G8B8},
      {RES_IMAGE_OPTIONS, "pic.bmp", 3, R8G8B8},
      {RES_INI, "layout.ini", -1, 0},
      {RES_INI, "font.bmf", -1, 0},  // a document without sections is still a document
      {RES_FONT, "font.bmf", -1, 0},
      {RES_FONT, "font.sfn", -1, 0},
      {RES_PAGE_FONT, "fonts/good.apf", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = nullptr;
    ASSERT_EQ(loader.Load(c.type, c.name, &object, -1), nullptr);
    ASSERT_NE(object, nullptr);
    if (c.width >= 0) {
      // The loader hands out an untyped pointer, so the cast must name the type that belongs to
      // the resource type.
      auto* bitmap = static_cast<CBitmap*>(object);
      EXPECT_EQ(bitmap->GetWidth(), c.width);
      EXPECT_EQ(bitmap->GetFormat(), c.format);
    }
    if (c.type == RES_INI && std::string(c.name) == "layout.ini") {
      EXPECT_STREQ(static_cast<CHashIni*>(object)->GetString("Frame", "Image"), "pic.bmp");
    }
    if (c.type == RES_FONT) {
      CFont* font = static_cast<CFont*>(object);
      const bool tagged = std::string(c.name) == "font.sfn";
      // The font that begins with the SFNT tag must come back as CSFont, the untagged one as
      // CBMPFont.
      EXPECT_EQ(QueryClass<CSFont>(font) != nullptr, tagged);
      EXPECT_EQ(QueryClass<CBMPFont>(font) != nullptr, !tagged);
    }
    if (c.type == RES_PAGE_FONT) {
      // The cast goes through CAbcFont because a void pointer may only be cast back to the type it
      // was stored as; the step down to CPageFont comes after that.
      EXPECT_GT(static_cast<CPageFont*>(static_cast<CAbcFont*>(object))->GetSizeCount(), 0u);
    }
    // Release takes the address of the pointer so that it can clear it, which makes a second
    // release harmless.
    EXPECT_EQ(loader.Release(c.type, &object), nullptr);
    EXPECT_EQ(object, nullptr);
    // Giving back nothing succeeds and changes nothing.
    EXPECT_EQ(loader.Release(c.type, &object), nullptr);
    EXPECT_EQ(object, nullptr);
  }
  void* other = &loader;
  // For an unknown type the pointer stays as it was, since nothing has been released.
  EXPECT_EQ(loader.Release(99, &other), BADPARAMS);
  EXPECT_EQ(other, &loader);
}

// Failures are result texts with nothing stored; no exception leaves the loader.
TEST_F(ResourceFiles, ReportsMissingBadAndCorruptResources) {
  // The part before the comma is one character above the limit. The string must outlive the table,
  // which keeps only its c_str pointer.
  const std::string longName = std::string(kMaxResourcePath + 1, 'a') + ",1";
  struct Case {
    u32 type;
    const char* name;
    Result expected;
  };
  const Case cases[] = {
      {RES_INI, "missing.ini", NOTFOUND},
      {RES_INI, "no/such/folder.ini", NOTFOUND},
      {RES_IMAGE, "missing.bmp", NOTFOUND},
      {RES_IMAGE, "missing.tga", NOTFOUND},
      {RES_IMAGE_OPTIONS, "missing.bmp,1,2", NOTFOUND},
      {RES_FONT, "missing.bmf", NOTFOUND},
      {RES_PAGE_FONT, "missing.apf", NOTFOUND},
      {RES_IMAGE, "runs-past-end.tga", INVALIDFORMAT},
      {RES_IMAGE, "bmp-named.tga", BADPARAMS},  // read as TGA by its name
      {RES_IMAGE, "layout.ini", BMP_BADFILEFORMAT},
      {RES_FONT, "rows-past-data.sfn", INVALIDFORMAT},
      {RES_FONT, "short.bmf", OUTOFRANGE},
      {RES_PAGE_FONT, "fonts/bad.apf", UNKNOWNERROR},
      {RES_IMAGE_OPTIONS, longName.c_str(), BADPARAMS},
      {RES_IMAGE, "../escape.bmp", UNKNOWNERROR},
      {RES_INI, "../escape.ini", UNKNOWNERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null pointer, so finding nullptr afterwards proves that a failed Load clears
    // it.
    void* object = &loader;
    Result r = nullptr;
    EXPECT_NO_THROW(r = loader.Load(c.type, c.name, &object, -1));
    // Compares the text of the result, not its address.
    EXPECT_STREQ(r, c.expected);
    EXPECT_EQ(object, nullptr);
    // A null name or out pointer is refused before the file system is asked.
    EXPECT_EQ(loader.Load(c.type, nullptr, &object, -1), BADPARAMS);
    EXPECT_EQ(loader.Load(c.type, c.name, nullptr, -1), BADPARAMS);
  }
}

// Every open throws; reading an opened file throws.
class ThrowingFS : public KOBTest::MemFS {
 public:
  // Kinds 0 to 2 fail while opening, each with a different exception; any other kind opens a block
  // that fails on reading.
  explicit ThrowingFS(int kind) : m_Kind(kind) {}
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32 flags) override {
    switch (m_Kind) {
      case 0: KOB_THROW(KOB::FS::ExAccessDenied);
      case 1: KOB_THROW(KOB::FS::ExSharingViolation);
      case 2: KOB_THROW(KOB::Exception);
      default: out = new FailingBlock; return;
    }
  }

 private:
  class FailingBlock : public KOB::IBlock, public KOB::CRefCounted {
   public:
    void Read(KOB::u32, void*, KOB::u32) override { KOB_THROW(KOB::FS::ExNotReady); }
    void Write(KOB::u32, const void*, KOB::u32) override { KOB_THROW(KOB::FS::ExNotReady); }
    // A plausible size other than zero, so that a reader has a reason to go on to Read.
    KOB::u32 GetSize() override { return 4096; }
    void SetSize(KOB::u32) override { KOB_THROW(KOB::FS::ExNotReady); }
    void Flush() override {}
  };
  int m_Kind;
};

TEST(ResourceLoader, FileSystemExceptionsBecomeResults) {
  CDefRL loader;
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    KOB::FS::SetRoot(new ThrowingFS(kind));
    for (u32 type : {RES_INI, RES_IMAGE, RES_IMAGE_OPTIONS, RES_FONT, RES_PAGE_FONT}) {
      SCOPED_TRACE(type);
      void* object = nullptr;
      Result r = nullptr;
      // One name serves the five types: it has an image extension for RES_IMAGE and options for
      // RES_IMAGE_OPTIONS.
      EXPECT_NO_THROW(r = loader.Load(type, "x.tga,1", &object, -1));
      EXPECT_NE(r, nullptr);
      EXPECT_EQ(object, nullptr);
      if (kind < 3) {
        // Fonts report a failed open as BADPARAMS, the other types as UNKNOWNERROR. For the
        // failing read, kind 3, only some error is required.
        EXPECT_EQ(r, type == RES_FONT ? BADPARAMS : UNKNOWNERROR);
      }
    }
    KOB::FS::ClearRoot();
  }
}

// A loader that notes each call in a shared log and passes it on to its own next link.
class Recorder : public CRL {
 public:
  // The log is held by reference and the next link by plain pointer, so both must outlive the
  // recorder, which owns neither.
  Recorder(std::string& log, char id, CRL* next = nullptr) : m_Log(log), m_Id(id), m_Next(next) {}
  Result Load(u32 type, const char* name, void** object, s32 extra) override {
    m_Log += std::string("L") + m_Id + std::to_string(type) + " ";
    // The last link answers by storing itself, so a test can see how far the call travelled. An
    // entry such as "La99 " reads as operation, link and type.
    if (m_Next) return m_Next->Load(type, name, object, extra);
    *object = this;
    return nullptr;
  }
  Result Save(u32 type, const char* name, void* object, s32 extra) override {
    m_Log += std::string("S") + m_Id + std::to_string(type) + " ";
    return m_Next ? m_Next->Save(type, name, object, extra) : NOTFOUND;
  }
  Result Release(u32 type, void** object) override {
    m_Log += std::string("R") + m_Id + std::to_string(type) + " ";
    // Unlike Load and Save, this one is not passed to the next link.
    return nullptr;
  }
  void* GetInfo() override { return this; }

 private:
  std::string& m_Log;
  char m_Id;
  CRL* m_Next;
};

TEST(ResourceLoader, ChainPassesUnknownTypesInOrder) {
  std::string log;
  // The last link is declared first because the one before it needs its address.
  Recorder last(log, 'b'), middle(log, 'a', &last);
  CDefRL head(&middle);
  EXPECT_EQ(head.GetNext(), &middle);

  void* object = nullptr;
  EXPECT_EQ(head.Load(99, "thing", &object, -1), nullptr);
  EXPECT_EQ(object, &last);
  EXPECT_EQ(log, "La99 Lb99 ");

  // Known types stay with the default loader: a missing image does not reach the chain.
  log.clear();
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(mem);
  EXPECT_EQ(head.Load(RES_IMAGE, "missing.bmp", &object, -1), NOTFOUND);
  EXPECT_EQ(log, "");

  // Page fonts and images with options are not saved here; other types go on.
  int dummy = 0;
  // NOTFOUND comes from the end of the chain, not from the default loader, as the log shows by
  // listing both links for each type.
  EXPECT_EQ(head.Save(RES_PAGE_FONT, "x.apf", &dummy, -1), NOTFOUND);
  EXPECT_EQ(head.Save(RES_IMAGE_OPTIONS, "x.bmp,1", &dummy, -1), NOTFOUND);
  EXPECT_EQ(log, "Sa13 Sb13 Sa25 Sb25 ");

  // Releases of unknown types are refused, not passed on.
  log.clear();
  object = &dummy;
  EXPECT_EQ(head.Release(99, &object), BADPARAMS);
  EXPECT_EQ(log, "");
  KOB::FS::ClearRoot();

  // Without a next link: unknown loads succeed and store nothing; saves are not done.
  CDefRL alone;
  object = &dummy;
  // Success without a stored object: a caller has to set the pointer to null beforehand to notice
  // that nothing was loaded.
  EXPECT_EQ(alone.Load(99, "thing", &object, -1), nullptr);
  EXPECT_EQ(object, &dummy);
  EXPECT_EQ(alone.Save(RES_PAGE_FONT, "x.apf", &dummy, -1), NOTIMPLEMENTED);
  EXPECT_EQ(alone.Save(RES_IMAGE, nullptr, &dummy, -1), BADPARAMS);
  EXPECT_EQ(alone.Save(RES_IMAGE, "x.bmp", nullptr, -1), BADPARAMS);

  // The base answers nothing; its fourth operation asks the loader it was given.
  CRL base, wrapper(&middle);
  EXPECT_EQ(base.Load(RES_IMAGE, "x", &object, -1), NOTIMPLEMENTED);
  EXPECT_EQ(base.Save(RES_IMAGE, "x", &dummy, -1), NOTIMPLEMENTED);
  EXPECT_EQ(base.Release(RES_IMAGE, &object), NOTIMPLEMENTED);
  EXPECT_EQ(base.GetInfo(), nullptr);
  // The wrapper asks middle, and a Recorder answers with itself. A loader without a next link has
  // nobody to ask and gives nullptr.
  EXPECT_EQ(wrapper.GetInfo(), &middle);
  EXPECT_EQ(alone.GetInfo(), nullptr);
  EXPECT_NE(QueryClass<CRL>(static_cast<CObject*>(&alone)), nullptr);

  EXPECT_EQ(GetResourceLoader(), nullptr);
  SetResourceLoader(&head);
  EXPECT_EQ(GetResourceLoader(), &head);
  // The head is a local object, so the global pointer must be cleared before it goes out of scope.
  SetResourceLoader(nullptr);
}

TEST_F(ResourceFiles, SavesUnderTheNamesPath) {
  void* ini = nullptr;
  ASSERT_EQ(loader.Load(RES_INI, "layout.ini", &ini, -1), nullptr);
  void* bitmap = nullptr;
  ASSERT_EQ(loader.Load(RES_IMAGE, "art/PIC.TGA", &bitmap, -1), nullptr);
  void* font = nullptr;
  ASSERT_EQ(loader.Load(RES_FONT, "font.bmf", &font, -1), nullptr);
  // Several of the names below save into this folder, so it is made before the first Save.
  mem->CreateFolder("out");

  struct Case {
    u32 type;
    void* object;
    const char* name;
    // nullptr marks a save that is expected to fail.
    const char* path;  // where the file lands
  };
  const Case cases[] = {
      {RES_INI, ini, "file:out/a.ini", "out/a.ini"},
      {RES_INI, ini, "out/b.ini#frag", "out/b.ini"},
      {RES_IMAGE, bitmap, "file://host/out/c.bmp", nullptr},  // the authority leaves "/out/c.bmp"
      {RES_IMAGE, bitmap, "out/c.bmp", "out/c.bmp"},
      {RES_IMAGE, bitmap, "mem:d.bmp", "mem:d.bmp"},  // another scheme: the whole name
      {RES_FONT, font, "out/e.bmf", "out/e.bmf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = nullptr;
    EXPECT_NO_THROW(r = loader.Save(c.type, c.name, c.object, -1));
    if (!c.path) {
      EXPECT_NE(r, nullptr);
      continue;
    }
    EXPECT_EQ(r, nullptr);
    void* back = nullptr;
    // Loading from the plain path, not from the name that was saved, proves where the file landed.
    ASSERT_EQ(loader.Load(c.type, c.path, &back, -1), nullptr);
    if (c.type == RES_IMAGE) {
      EXPECT_EQ(static_cast<CBitmap*>(back)->GetWidth(), 4);
    }
    if (c.type == RES_INI) {
      EXPECT_STREQ(static_cast<CHashIni*>(back)->GetString("Frame", "Image"), "pic.bmp");
    }
    EXPECT_EQ(loader.Release(c.type, &back), nullptr);
  }
  // The originals are released only after the loop, since several rows of the table share the same
  // object.
  loader.Release(RES_INI, &ini);
  loader.Release(RES_IMAGE, &bitmap);
  loader.Release(RES_FONT, &font);
}

}  // namespace
