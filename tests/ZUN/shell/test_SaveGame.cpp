// The saved game's building blocks over a memory file system: the slot file and its temporary
// sibling, the thumbnail, and the message box record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsUtil.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/SaveGame.h"
#include "support/MemFS.h"

namespace {

using namespace KOB;
namespace SG = ZUN::SaveGame;

u32 Get32(const std::string& s, std::size_t at) {
  u32 v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// The program folder in memory under the dispatch layer, as start-up mounts it.
class SaveGameFS : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    CreateDispatchFS(dispatch);
    mem->folders.insert("Users");
    dispatch->Mount(mem, "");
    FS::SetRoot(dispatch);
  }
  void TearDown() override {
    SG::CloseSlot();
    FS::ClearRoot();
  }
  std::string File(const std::string& path) { return mem->Text(path); }

  RCPtr<KOBTest::MemFS> mem;
  RCPtr<IDispatchFS> dispatch;
};

TEST_F(SaveGameFS, SlotIsWrittenBesideAndRenamedOverTheOldOneOnlyWhenCommitted) {
  ASSERT_TRUE(SG::OpenSlot("Users/save0000.sav", true));
  EXPECT_TRUE(FS::WriteTextFile("AppData/CurrentUser/Save/a.txt", "first"));
  ASSERT_TRUE(SG::CloseSlot());
  EXPECT_FALSE(FS::Exists("AppData/CurrentUser/Save/a.txt")) << "the mount is closed";
  EXPECT_FALSE(FS::Exists("Users/save0000.sav"));
  ASSERT_TRUE(SG::CommitSlot("Users/save0000.sav"));
  EXPECT_FALSE(FS::Exists("Users/save0000.sav.new"));

  // A second save that is abandoned leaves the first whole.
  ASSERT_TRUE(SG::OpenSlot("Users/save0000.sav", true));
  EXPECT_TRUE(FS::WriteTextFile("AppData/CurrentUser/Save/a.txt", "second"));
  ASSERT_TRUE(SG::CloseSlot());
  SG::DiscardSlot("Users/save0000.sav");
  EXPECT_FALSE(FS::Exists("Users/save0000.sav.new"));

  ASSERT_TRUE(SG::OpenSlot("Users/save0000.sav", false));
  std::string text;
  EXPECT_TRUE(FS::ReadTextFile("AppData/CurrentUser/Save/a.txt", text));
  EXPECT_EQ(text, "first");
  ASSERT_TRUE(SG::CloseSlot());

  // A committed second save replaces it, and no sibling stays behind.
  ASSERT_TRUE(SG::OpenSlot("Users/save0000.sav", true));
  EXPECT_TRUE(FS::WriteTextFile("AppData/CurrentUser/Save/a.txt", "third"));
  ASSERT_TRUE(SG::CloseSlot());
  ASSERT_TRUE(SG::CommitSlot("Users/save0000.sav"));
  EXPECT_FALSE(FS::Exists("Users/save0000.sav.old"));
  ASSERT_TRUE(SG::OpenSlot("Users/save0000.sav", false));
  EXPECT_TRUE(FS::ReadTextFile("AppData/CurrentUser/Save/a.txt", text));
  EXPECT_EQ(text, "third");
  EXPECT_TRUE(SG::IsSlotOpen());
  ASSERT_TRUE(SG::CloseSlot());
  EXPECT_FALSE(SG::IsSlotOpen());
}

TEST_F(SaveGameFS, SlotsThatAreNoPackAreNotOpened) {
  mem->Put("Users/text.sav", "just some text, no pool header at all");
  mem->Put("Users/empty.sav", "");
  const std::string pool = "BPUL" + std::string(24, '\xFF');
  mem->Put("Users/huge.sav", pool);
  for (const char* path : {"Users/missing.sav", "Users/text.sav", "Users/empty.sav",
                           "Users/huge.sav", ""}) {
    EXPECT_FALSE(SG::OpenSlot(path, false)) << path;
    EXPECT_FALSE(SG::IsSlotOpen()) << path;
    EXPECT_FALSE(FS::Exists("AppData/CurrentUser/Save/savegame.ini")) << path;
  }
}

TEST(SaveGameThumbnail, FittedRectangles) {
  struct Case {
    int width, height;
    DOKA::Rect fitted;
  };
  const Case cases[] = {
      {1280, 720, {0, 30, 319, 209}},   // bands of 30 rows above and below
      {1920, 1080, {0, 30, 319, 209}},
      {1024, 768, {0, 0, 319, 239}},    // fills the box
      {640, 480, {0, 0, 319, 239}},
      {720, 1280, {92, 0, 226, 239}},   // a tall screen: bands left and right
      {1280, 1024, {10, 0, 309, 239}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SG::FitRect(c.width, c.height, 320, 240), c.fitted) << c.width << "x" << c.height;
}

// A 1280 x 720 screen of one colour gives 30 black rows, 180 of that colour, 30 black again;
// the file's 54 header bytes are as laid out by hand.
TEST_F(SaveGameFS, ThumbnailOfAWideScreenIsLetterboxedInA32BitBottomUpBMP) {
  std::vector<u8> screen(std::size_t(1280) * 720 * 4);
  for (std::size_t i = 0; i < screen.size(); i += 4) {
    screen[i] = 0x30;      // blue
    screen[i + 1] = 0x60;  // green
    screen[i + 2] = 0x90;  // red
    screen[i + 3] = 0xFF;
  }
  std::unique_ptr<DOKA::CBitmap> thumb(SG::FitPicture(screen.data(), 1280, 720, 320, 240));
  ASSERT_TRUE(thumb);
  ASSERT_TRUE(SG::WriteThumbnail("thumb.bmp", thumb.get()));
  const std::string file = File("thumb.bmp");
  ASSERT_EQ(file.size(), 307254u);
  const u8 header[54] = {'B', 'M', 0x36, 0xB0, 0x04, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                         40, 0, 0, 0, 0x40, 1, 0, 0, 240, 0, 0, 0, 1, 0, 32, 0,  // info header
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(file.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));
  // Rows are stored bottom-up: file row r is picture row 239 - r.
  for (int row = 0; row < 240; ++row) {
    const bool band = row < 30 || row >= 210;
    for (int x : {0, 160, 319}) {
      const std::size_t at = 54 + (std::size_t(239 - row) * 320 + x) * 4;
      const std::string pixel = file.substr(at, 3);
      EXPECT_EQ(pixel, band ? std::string(3, '\0') : std::string("\x30\x60\x90"))
          << "row " << row << " x " << x;
    }
  }
  std::unique_ptr<DOKA::CBitmap> back(SG::ReadThumbnail("thumb.bmp"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetPixel(160, 30) & 0xFFFFFF, 0x906030u);
  EXPECT_EQ(back->GetPixel(160, 29) & 0xFFFFFF, 0u);
}

// Area averaging: a screen of alternating black and white columns, four source columns to a
// thumbnail column, averages to mid grey everywhere.
TEST(SaveGameThumbnail, ColumnsAreAreaAveraged) {
  std::vector<u8> screen(std::size_t(1280) * 960 * 4);
  for (std::size_t p = 0; p < screen.size() / 4; ++p)
    std::memset(&screen[p * 4], (p % 1280) % 2 ? 0xFF : 0x00, 4);
  std::unique_ptr<DOKA::CBitmap> thumb(SG::FitPicture(screen.data(), 1280, 960, 320, 240));
  ASSERT_TRUE(thumb);
  for (int y : {0, 120, 239})
    for (int x : {0, 200, 319}) {
      const u32 grey = thumb->GetPixel(x, y) & 0xFF;
      EXPECT_GE(grey, 0x7Fu) << x << "," << y;
      EXPECT_LE(grey, 0x80u) << x << "," << y;
    }
}

TEST(SaveGameThumbnail, NoPictureForEmptyOrOversizedScreens) {
  std::vector<u8> pixel(4, 0xFF);
  EXPECT_FALSE(SG::FitPicture(nullptr, 4, 4, 320, 240));
  EXPECT_FALSE(SG::FitPicture(pixel.data(), 0, 1, 320, 240));
  EXPECT_FALSE(SG::FitPicture(pixel.data(), 1, -1, 320, 240));
  EXPECT_FALSE(SG::FitPicture(pixel.data(), 1, 1, 0, 240));
  EXPECT_FALSE(SG::FitPicture(pixel.data(), 40000, 1, 320, 240));
  // A one-pixel line squeezed below a row still gives a (black) thumbnail.
  std::vector<u8> line(std::size_t(4000) * 4, 0xFF);
  std::unique_ptr<DOKA::CBitmap> thumb(SG::FitPicture(line.data(), 4000, 1, 320, 240));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->GetPixel(0, 120) & 0xFFFFFF, 0u);
}

TEST(SaveGameThumbnail, StretchingIgnoresTheAspectAndKeepsAPictureOfTheRightSize) {
  auto picture = std::make_unique<DOKA::CBitmap>();
  ASSERT_EQ(picture->Create(640, 120, DOKA::X8R8G8B8, nullptr, 1, 0), nullptr);
  std::memset(picture->Lock(), 0x40, std::size_t(picture->GetSize()));
  std::unique_ptr<DOKA::CBitmap> stretched(SG::StretchPicture(picture.get(), 320, 240));
  ASSERT_TRUE(stretched);
  ASSERT_NE(stretched.get(), picture.get());
  for (int y : {0, 239}) EXPECT_EQ(stretched->GetPixel(0, y) & 0xFFFFFF, 0x404040u) << y;
  auto exact = std::make_unique<DOKA::CBitmap>();
  ASSERT_EQ(exact->Create(320, 240, DOKA::R5G6B5, nullptr, 1, 0), nullptr);
  EXPECT_EQ(SG::StretchPicture(exact.get(), 320, 240), exact.get());
}

TEST_F(SaveGameFS, ThumbnailReaderTakesOnlyThePicturesTheWriterMakes) {
  struct Case {
    const char* name;
    int width, height;
    s16 format;
    bool taken;
  };
  const Case cases[] = {
      {"32-bit", 320, 240, DOKA::X8R8G8B8, true},
      {"24-bit", 320, 240, DOKA::R8G8B8, true},
      {"16-bit", 320, 240, DOKA::R5G6B5, true},
      {"8-bit", 320, 240, DOKA::Indexed8, false},
      {"too wide", 321, 240, DOKA::X8R8G8B8, false},
      {"too low", 320, 239, DOKA::X8R8G8B8, false},
      {"huge", 4096, 4096, DOKA::X8R8G8B8, false},
  };
  for (const Case& c : cases) {
    DOKA::CBitmap picture;
    DOKA::CPalette* palette = nullptr;
    if (c.format == DOKA::Indexed8) {
      palette = new DOKA::CPalette;
      ASSERT_EQ(palette->SetCount(256), nullptr);
      std::fill_n(const_cast<DOKA::Color*>(palette->GetEntries()), 256, DOKA::Color{});
    }
    ASSERT_EQ(picture.Create(c.width, c.height, c.format, palette, 1, 0), nullptr) << c.name;
    std::memset(picture.Lock(), 0, std::size_t(picture.GetSize()));
    ASSERT_TRUE(SG::WriteThumbnail("t.bmp", &picture)) << c.name;
    std::unique_ptr<DOKA::CBitmap> back(SG::ReadThumbnail("t.bmp"));
    EXPECT_EQ(bool(back), c.taken) << c.name;
  }
  mem->Put("bad.bmp", "BM not a picture");
  EXPECT_FALSE(SG::ReadThumbnail("bad.bmp"));
  EXPECT_FALSE(SG::ReadThumbnail("missing.bmp"));
}

// The message box record over a live handle table.
class MessageRecord : public SaveGameFS {
 protected:
  void SetUp() override {
    SaveGameFS::SetUp();
    TAZ::CreateHandleManager(16, 8);
  }
  void TearDown() override {
    TAZ::DestroyHandleManager();
    SaveGameFS::TearDown();
  }
};

TEST_F(MessageRecord, ReopensTheSameBoxWhenItsAnswerLiesInALiveBlock) {
  s32 answer[2] = {0, 0};
  TAZSC::HandleValue live = TAZSC::NewAsyncHandle(answer, sizeof answer);
  ASSERT_NE(live, 0);
  struct Case {
    const char* name;
    TAZSC::HandleValue handle;
    s32 offset;
    bool reopens;
  };
  const Case cases[] = {
      {"first cell", live, 0, true},
      {"last cell", live, 4, true},
      {"past the block", live, 8, false},
      {"straddling the end", live, 6, false},
      {"negative position", live, -4, false},
      {"null handle", 0, 0, false},
      {"stale handle", live + 0x100, 0, false},
  };
  for (const Case& c : cases) {
    ZUN::MessageBoxRequest box;
    box.kind = 3;
    box.text = std::string("Won\0after all", 13);
    box.title = "";
    box.result = TAZSC::Descriptor{c.handle, c.offset};
    SG::WriteMessageRecord("message.pst", box);
    ZUN::MessageBoxRequest back;
    EXPECT_EQ(SG::ReadMessageRecord("message.pst", back), c.reopens) << c.name;
    EXPECT_EQ(back.kind, 3) << c.name;
    EXPECT_EQ(back.text, box.text) << c.name;
    EXPECT_EQ(back.title, "") << c.name;
    if (c.reopens) {
      EXPECT_EQ(back.result.handle, live) << c.name;
      EXPECT_EQ(back.result.offset, c.offset) << c.name;
    }
  }
  // The layout: kind, handle, position, then each text as length and bytes.
  ZUN::MessageBoxRequest box;
  box.kind = 1;
  box.text = "Hi";
  box.title = "T";
  box.result = TAZSC::Descriptor{live, 4};
  SG::WriteMessageRecord("message.pst", box);
  const std::string file = File("message.pst");
  ASSERT_EQ(file.size(), 4u + 4 + 4 + 4 + 2 + 4 + 1);
  EXPECT_EQ(Get32(file, 0), 1u);
  EXPECT_EQ(Get32(file, 8), 4u);
  EXPECT_EQ(Get32(file, 12), 2u);
  EXPECT_EQ(file.substr(16, 2), "Hi");
  EXPECT_EQ(Get32(file, 18), 1u);
  EXPECT_EQ(file.substr(22, 1), "T");
  TAZSC::ReleaseHandle(live);
}

TEST_F(MessageRecord, UnreadableRecordsThrow) {
  auto record = [](s32 kind, s32 textLength, const std::string& rest) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &kind, 4);
    std::memcpy(s.data() + 12, &textLength, 4);
    return s + rest;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut in the header", std::string(7, '\0')},
      {"negative text length", record(1, -1, std::string(4, '\0'))},
      {"text past the end", record(1, 1000, "abc")},
      {"no title", record(1, 2, "ab")},
      {"bytes after the title", record(1, 0, std::string(4, '\0') + "x")},
  };
  for (const Case& c : cases) {
    mem->Put("bad.pst", c.bytes);
    ZUN::MessageBoxRequest out;
    EXPECT_THROW(SG::ReadMessageRecord("bad.pst", out), KOB::Exception) << c.name;
  }
  ZUN::MessageBoxRequest out;
  EXPECT_THROW(SG::ReadMessageRecord("missing.pst", out), KOB::FS::Exception);
  const std::string good = record(2, 0, std::string(4, '\0'));
  EXPECT_FALSE(SG::ReadMessageRecordBytes(reinterpret_cast<const u8*>(good.data()),
                                          u32(good.size()), out));
  EXPECT_EQ(out.kind, 2);
}

}  // namespace

namespace {

TEST_F(SaveGameFS, OnlyListedWorldFoldersUnderMissionsAreTaken) {
  mem->Put("missions/Sample/realms.xml", "<realms/>");
  mem->Put("missions/Second/realms.xml", "<realms/>");
  mem->Put("missions/notes.txt", "a file, not a world");
  mem->Put("Data/Worlds/Sample/realms.xml", "<realms/>");
  mem->Put("missions/Bare/readme.txt", "a folder without a realm list");
  struct Case {
    const char* world;
    bool taken;
  };
  const Case cases[] = {
      {"missions/Sample/", true},
      {"Missions/sample/", true},  // the file system ignores letter case
      {"missions/Second/", true},
      {"", false},
      {"missions/", false},
      {"missions//", false},
      {"missions/Sample", false},
      {"missions/Nowhere/", false},
      {"missions/notes.txt/", false},
      {"missions/Bare/", false},
      {"missions/../", false},
      {"missions/./", false},
      {"missions/Sample/../Second/", false},
      {"missions/Sample/sub/", false},
      {"missions\\Sample/", false},
      {"/missions/Sample/", false},
      {"write/missions/Sample/", false},
      {"AppData/missions/Sample/", false},
      {"Data/Worlds/Sample/", false},
      {"c:missions/Sample/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SG::IsListedWorldFolder(c.world), c.taken) << c.world;
  FS::ClearRoot();
  EXPECT_FALSE(SG::IsListedWorldFolder("missions/Sample/")) << "no file system";
}

}  // namespace

namespace {

namespace GS = ZUN::GameState;

GS::SaveInfo CampaignAutosave() {
  GS::SaveInfo info;
  info.Clear();
  info.game = Atom("ZUN");
  info.version = "0.47.1";
  info.sg_version = 8;
  info.type = Atom("campaign");
  info.mission = Atom("A");
  info.world = "missions/Camp/";
  info.camera = GS::Point{100, -200, 0x7FFFFFFF};
  info.lookat = GS::Point{-4, 5, 6};
  info.autosave = true;
  return info;
}

std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA "/saves/") + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The description as a hand-written document, byte for byte, and read back equal.
TEST_F(SaveGameFS, DescriptionIsWrittenInItsOrderAndReadBackEqual) {
  const GS::SaveInfo info = CampaignAutosave();
  ASSERT_TRUE(SG::WriteDescription("savegame.ini", info));
  const std::string expected = Fixture("savegame-campaign-autosave.ini");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(File("savegame.ini"), expected);
  GS::SaveInfo back;
  ASSERT_TRUE(SG::ReadDescription("savegame.ini", back));
  EXPECT_EQ(back.game, info.game);
  EXPECT_EQ(back.version, info.version);
  EXPECT_EQ(back.sg_version, 8);
  EXPECT_EQ(back.type, info.type);
  EXPECT_EQ(back.mission, info.mission);
  EXPECT_EQ(back.world, info.world);
  EXPECT_EQ(back.camera, info.camera);
  EXPECT_EQ(back.lookat, info.lookat);
  EXPECT_EQ(back.challenge_score, 0);
  EXPECT_EQ(back.current_challenge, 0);
  EXPECT_EQ(back.gtime, 0);
  EXPECT_EQ(back.user, "");
  EXPECT_TRUE(back.autosave);
  EXPECT_TRUE(GS::CheckSaveVersion(back));
  GS::SaveInfo none;
  EXPECT_FALSE(SG::ReadDescription("missing.ini", none));
}

TEST_F(SaveGameFS, MissingKeysReadAsEmptyAndPointsOnlyWhenTheyParse) {
  mem->Put("partial.ini",
           "[Control]\r\ngame=ZUN\r\n[Game]\r\ncamera= 1 , -2,3 \r\nlookat=1,2\r\nautosave=x\r\n");
  GS::SaveInfo info = CampaignAutosave();
  ASSERT_TRUE(SG::ReadDescription("partial.ini", info));
  EXPECT_EQ(info.game, Atom("ZUN"));
  EXPECT_EQ(info.version, "");
  EXPECT_EQ(info.sg_version, 0);
  EXPECT_EQ(info.world, "");
  EXPECT_EQ(info.camera, (GS::Point{1, -2, 3}));
  EXPECT_FALSE(info.lookat.IsSet());
  EXPECT_FALSE(info.autosave);
  EXPECT_FALSE(GS::CheckSaveVersion(info));
}

// A description lacking a written key or holding a malformed one is named as damaged.
TEST_F(SaveGameFS, TheFirstMissingOrMalformedKeyOfADescriptionIsNamed) {
  ASSERT_TRUE(SG::WriteDescription("whole.ini", CampaignAutosave()));
  const std::string whole = File("whole.ini");
  const auto without = [&](const std::string& line) {
    std::string text = whole;
    const std::size_t at = text.find(line);
    return at == std::string::npos ? std::string("<no line>") : text.erase(at, line.size());
  };
  const auto replaced = [&](const std::string& key, const std::string& value) {
    std::string text = whole;
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos) return std::string("<no key>");
    const std::size_t end = text.find("\r\n", at);
    return text.replace(at, end - at, key + "=" + value);
  };
  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } cases[] = {
      {"whole", whole, ""},
      {"cut after the camera", whole.substr(0, whole.find("lookat=")), "[Game] lookat is missing"},
      {"no world", without("world=missions/Camp/\r\n"), "[Game] world is missing"},
      {"a malformed camera", replaced("camera", "1,2"), "[Game] camera is malformed"},
      {"a malformed save version", replaced("sg_version", "8x"), "[Control] sg_version is malformed"},
      {"a malformed game time", replaced("gtime", ""), "[Info] gtime is malformed"},
      {"no text at all", std::string("\x01\x7f garbage \xfe"), "[Control] game is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem->Put("savegame.ini", c.text);
    GS::SaveInfo info;
    std::string fault = "<unset>";
    EXPECT_TRUE(SG::ReadDescription("savegame.ini", info, &fault));
    EXPECT_EQ(fault, c.fault);
  }
  GS::SaveInfo none;
  std::string fault;
  EXPECT_FALSE(SG::ReadDescription("missing.ini", none, &fault));
  EXPECT_EQ(fault, "it cannot be read");
}

TEST(SaveGamePoints, OnlyThreeDecimalIntegersParse) {
  struct Case {
    const char* text;
    bool parses;
    GS::Point point;
  };
  const Case cases[] = {
      {"1,2,3", true, {1, 2, 3}},
      {" -1 ,+2,\t3 ", true, {-1, 2, 3}},
      {"2147483647,-2147483648,0", true, {2147483647, -2147483647 - 1, 0}},
      {"2147483648,0,0", false, {}},
      {"1,2", false, {}},
      {"1,2,3,4", false, {}},
      {"1,,3", false, {}},
      {"0x10,2,3", false, {}},
      {"1.5,2,3", false, {}},
      {"a,b,c", false, {}},
      {"", false, {}},
      {"99999999999999999999,1,1", false, {}},
  };
  for (const Case& c : cases) {
    GS::Point p{7, 7, 7};
    EXPECT_EQ(SG::ParsePoint(c.text, p), c.parses) << c.text;
    EXPECT_EQ(p, c.parses ? c.point : (GS::Point{7, 7, 7})) << c.text;
  }
  GS::Point p;
  EXPECT_FALSE(SG::ParsePoint(nullptr, p));
}

}  // namespace
