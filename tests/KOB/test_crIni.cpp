/*
 * Checks the INI document by passing text through Parse, querying or editing the result, and
 * comparing the bytes that Written gives back. Names match without regard to case, and where a
 * name occurs twice the last one answers, so many tests turn on which duplicate is read, replaced
 * or removed. Written output has a fixed shape: CRLF line ends, no blanks around the equals sign,
 * and a blank line after each section. The last tests load and save through the global FS root,
 * which must be set before a file is opened and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// Callers often pass a temporary string that is gone by the time they query the result, so what
// the document returns must not point into that text.
RCPtr<IIni> Parse(const std::string& text) {
  RCPtr<IIni> ini;
  ReadIni(ini, CreateStaticMemBlock(text.data(), u32(text.size())));
  return ini;
}

// Relies on Write leaving the block sized to the document, so the 256 given here never shows in
// the result.
std::string Written(RCPtr<IIni> ini) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  EXPECT_TRUE(ini->Write(block));
  std::string text(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), u32(text.size()));
  return text;
}

// Binary mode keeps the fixture's line ends as stored. A fixture that can't be opened gives an
// empty string, so it shows up as a mismatch in the caller.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Next must succeed before GetName is called, the first entry included. One further call after the
// end checks that an exhausted enumerator stays exhausted.
std::vector<std::string> Names(RCPtr<IIni::IEnum> e) {
  std::vector<std::string> out;
  while (e->Next()) out.push_back(e->GetName());
  EXPECT_FALSE(e->Next());
  return out;
}

TEST(Ini, FixtureReadsAndWritesBackByteForByte) {
  RCPtr<IIni> ini = Parse(Fixture("ini-mixed-line-ends.ini"));
  EXPECT_EQ(Written(ini),
            "[Video] ;display settings\r\n"
            "Width=1024 ;pixels\r\n"
            "Height=768\r\n"
            ";  a comment line  \r\n"
            "Flag=\r\n"
            "\r\n"
            "[video]\r\n"
            "width=800\r\n"
            "\r\n"
            "[ Spaced ] ;c\r\n"
            "k=v v ;x;y\r\n"
            "\r\n"
            "[Last]\r\n"
            "no newline at the end=1\r\n"
            "\r\n");
  // The last of two sections of a name answers; the earlier one is still written.
  EXPECT_STREQ(ini->GetString("VIDEO", "Width"), "800");
  // Lookup does not fall back to an earlier section of the same name: Height stands in the first
  // [Video], and the second one hides it.
  EXPECT_EQ(ini->GetString("video", "Height"), nullptr);
  // Blanks inside the brackets belong to the section's name, so the lookup needs them too.
  EXPECT_STREQ(ini->GetString(" spaced ", "K"), "v v");
  EXPECT_EQ(ini->GetString("Spaced", "k"), nullptr);
  EXPECT_STREQ(ini->GetString("last", "No Newline At The End"), "1");
  EXPECT_FALSE(ini->HasKey("Video", "stray"));
  // A document written and read again writes the same bytes.
  EXPECT_EQ(Written(Parse(Written(ini))), Written(ini));
}

// The first semicolon ends the value and the first equals sign ends the key, so "a=b=c" gives
// "b=c". A bracketed name followed by other text is an ordinary key, not a section header.
TEST(Ini, LineSplittingTable) {
  struct Case {
    const char* line;  // inside "[S]"
    const char* key;
    const char* value;  // null: no such key
  } cases[] = {
      {"a = 1 ;x", "a", "1"},
      {"a=b=c", "a", "b=c"},
      {"\t a \t=\t", "a", ""},
      {"name only", "name only", ""},
      {"v=x;y=z", "v", "x"},
      {"=value", "", nullptr},
      {"[S] x", "[S] x", ""},
  };
  for (const Case& c : cases) {
    RCPtr<IIni> ini = Parse(std::string("[S]\n") + c.line);
    const char* got = ini->GetString("S", c.key);
    if (!c.value)
      EXPECT_EQ(got, nullptr) << c.line;
    else
      EXPECT_STREQ(got, c.value) << c.line;
  }
  EXPECT_EQ(Written(Parse("[S]\na = 1 ;x")), "[S]\r\na=1 ;x\r\n\r\n");
  // [U] x stays in section T as a key with an empty value, so no blank line is written before it.
  EXPECT_EQ(Written(Parse("[S];c\n[T] ;c\n[U] x")), "[S] ;c\r\n\r\n[T] ;c\r\n[U] x=\r\n\r\n");
  // Entries without a key are dropped along with their value, but a non-empty comment behind one
  // survives as a comment line.
  EXPECT_EQ(Written(Parse("[S]\n=value\n;\n=v;kept\n")), "[S]\r\n;kept\r\n\r\n");
}

TEST(Ini, ZeroByteEndsTheLinesText) {
  // The explicit length carries the text past the embedded zero. It counts 21 characters plus the
  // literal's own terminator, so the text also ends in a zero byte, which must add no entry.
  std::string text("[S]\na=1\0hidden;c\nb=2\n", 22);
  RCPtr<IIni> ini = Parse(text);
  EXPECT_STREQ(ini->GetString("S", "a"), "1");
  EXPECT_STREQ(ini->GetString("S", "b"), "2");
  EXPECT_EQ(Written(ini), "[S]\r\na=1\r\nb=2\r\n\r\n");
}

TEST(Ini, LongLinesStayWhole) {
  std::string longValue(5000, 'v');
  std::string longName(3000, 'n');
  RCPtr<IIni> ini = Parse("[S]\r\n" + longName + "=" + longValue + " ;" + std::string(2000, 'c') +
                          "\r\nnext=1\r\n");
  // An assertion, because the next line would compare a std::string with a null pointer if the key
  // were missing.
  ASSERT_NE(ini->GetString("S", longName.c_str()), nullptr);
  EXPECT_EQ(ini->GetString("S", longName.c_str()), longValue);
  EXPECT_STREQ(ini->GetString("S", "next"), "1");
  ini->SetString("S", "written", longValue.c_str());
  RCPtr<IIni> again = Parse(Written(ini));
  EXPECT_EQ(again->GetString("S", "written"), longValue);
  EXPECT_EQ(Written(again), Written(ini));
}

TEST(Ini, ChunkBoundariesDoNotSplitLines) {
  // Lines that straddle the reader's chunks at every offset near a boundary.
  std::string text = "[S]\n";
  // Value lengths cycle through 0 to 12, so line starts drift against a fixed chunk size over
  // nearly 27,000 bytes.
  for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + "=" + std::string(i % 13, 'x') + "\r\n";
  RCPtr<IIni> ini = Parse(text);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(ini->GetString("S", ("K" + std::to_string(i)).c_str()), std::string(i % 13, 'x'));
}

// Malformed text yields a document with fewer entries, never an error. Of these inputs just "[]"
// opens a section, and its name is empty.
TEST(Ini, ContentNeverFails) {
  for (const char* text : {"", "\r\n\n\r", "no section=1\n;c", "[", "]", "[]", "=\n=\n;"}) {
    RCPtr<IIni> ini = Parse(text);
    RCPtr<IIni::IEnum> e;
    ini->CreateSectionEnum(e);
    std::vector<std::string> names = Names(e);
    if (std::string(text) == "[]")
      EXPECT_EQ(names, std::vector<std::string>{""});
    else
      EXPECT_TRUE(names.empty()) << text;
  }
}

TEST(Ini, Numbers) {
  RCPtr<IIni> ini = Parse("[N]\nk=12 \n");
  EXPECT_EQ(ini->GetInt("N", "k"), 12);  // the blank went with the line
  // Leading blanks are accepted, but anything after the digits makes the result 0, even the blank
  // in "12 ", which SetString stores untrimmed. Large values keep their low 32 bits: 4294967297 is
  // 2^32 + 1 and reads as 1.
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"0x1F", 31},    {"0X1F", 31}, {"-0x10", -16},      {"+7", 7},      {"  42", 42},
               {"12abc", 0},    {"12 ", 0},   {"", 0},             {"-", 0},       {"0x", 0},
               {"0xfFfFfFfF", -1}, {"4294967297", 1}, {"-2147483648", int(0x80000000u)}, {"1.5", 0}};
  for (const Case& c : cases) {
    ini->SetString("N", "v", c.text);
    EXPECT_EQ(ini->GetInt("N", "v"), c.value) << c.text;
  }
  EXPECT_EQ(ini->GetInt("N", "missing"), 0);
  ini->SetInt("N", "neg", -123);
  EXPECT_STREQ(ini->GetString("N", "neg"), "-123");

  int v[3] = {7, 7, 7};
  ini->SetString("N", "list", "1,2");
  // A list that is too short returns false but still stores the numbers it had; the remaining
  // elements keep the caller's values.
  EXPECT_FALSE(ini->GetInts("N", "list", v, 3));
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 7);
  // List elements are read more leniently than GetInt reads a value: "-5x" counts as -5, and the
  // surplus 99 is ignored.
  ini->SetString("N", "list", " 4, -5x,6,99");
  EXPECT_TRUE(ini->GetInts("N", "list", v, 3));
  EXPECT_EQ(v[1], -5);
  EXPECT_EQ(v[2], 6);
  EXPECT_FALSE(ini->GetInts("N", "none", v, 3));

  float f[2] = {9, 9};
  ini->SetString("N", "fl", "1.5, -2.25e1");
  EXPECT_TRUE(ini->GetFloats("N", "fl", f, 2));
  EXPECT_FLOAT_EQ(f[1], -22.5f);
  EXPECT_FLOAT_EQ(ini->GetFloat("N", "fl"), 1.5f);
  EXPECT_FLOAT_EQ(ini->GetFloat("N", "none"), 0.0f);
  float one = 0;
  // GetFloat returns 0 for a missing key, so TryGetFloat is the way to tell that from a stored 0.
  EXPECT_TRUE(ini->TryGetFloat("N", "fl", one));
  EXPECT_FALSE(ini->TryGetFloat("N", "none", one));

  // Fixed-point from 0.0001 up, exponent form below; exact digits of the widened value.
  const float values[] = {2.0f, 0.5f, -0.0001f, 0.000125f, 0.1f};
  // -0.0001f takes the exponent form because the nearest float is slightly smaller in magnitude
  // than 0.0001. The digits are long so that reading them back gives exactly the same floats, as
  // the loop below checks.
  ini->SetFloats("N", "out", values, 5);
  EXPECT_STREQ(ini->GetString("N", "out"),
               "2., 0.5, -9.99999974737875163555145263671875e-05, 0.000125000005937181413173675537109375, "
               "0.100000001490116119384765625");
  float back[5];
  EXPECT_TRUE(ini->GetFloats("N", "out", back, 5));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], values[i]);
}

TEST(Ini, Colors) {
  // Missing channels count as 0, a fourth is ignored, and each keeps its low byte: 256,257,-1
  // becomes 00 01 FF. A missing key gives 0 with no alpha, which differs from opaque black. In
  // HSV, 50 percent of 255 is 127.5 and truncates to 7F.
  RCPtr<IIni> ini = Parse("[C]\na=10,20\nb=255\nc=1,2,3,4\nd=256,257,-1\nh=0,0,100\nr=0,100,100\n"
                          "g=120,100,100\nm=300,100,50\n");
  EXPECT_EQ(ini->GetColor("C", "a"), 0xFF0A1400u);
  EXPECT_EQ(ini->GetColor("C", "b"), 0xFFFF0000u);
  EXPECT_EQ(ini->GetColor("C", "c"), 0xFF010203u);
  EXPECT_EQ(ini->GetColor("C", "d"), 0xFF0001FFu);
  EXPECT_EQ(ini->GetColor("C", "none"), 0u);
  EXPECT_EQ(ini->GetColorHSV("C", "h"), 0xFFFFFFFFu);
  EXPECT_EQ(ini->GetColorHSV("C", "r"), 0xFFFF0000u);
  EXPECT_EQ(ini->GetColorHSV("C", "g"), 0xFF00FF00u);
  EXPECT_EQ(ini->GetColorHSV("C", "m"), 0xFF7F007Fu);
  EXPECT_EQ(ini->GetColorHSV("C", "none"), 0u);
}

// Unlike GetColor, which keeps the low byte of a channel, the HSV path holds out-of-range results
// at 0 or 255.
TEST(Ini, HsvOutOfRangeClampsChannels) {
  RCPtr<IIni> ini = Parse(Fixture("ini-hsv-out-of-range.ini"));
  EXPECT_EQ(ini->GetColorHSV("Colors", "huge"), 0xFFFFFFFFu);  // the saturation wrapped negative
  EXPECT_EQ(ini->GetColorHSV("Colors", "negative"), 0xFF000000u);
  EXPECT_EQ(ini->GetColorHSV("Colors", "wide"), 0xFFFF0000u);
}

TEST(Ini, SetStringKeepsPlaceAndCommentRemoveAndEnumerate) {
  RCPtr<IIni> ini = Parse("[A]\nx=1 ;keep\ny=2\n[B]\nz=3\n");
  // Replacing a value also takes over the caller's spelling of the key, so x becomes X, while the
  // section keeps its own.
  ini->SetString("a", "X", "10");
  ini->SetString("A", "new", "n");
  ini->SetString("Fresh", "k", "v");
  EXPECT_EQ(Written(ini),
            "[A]\r\nX=10 ;keep\r\ny=2\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n\r\n[Fresh]\r\nk=v\r\n\r\n");
  RCPtr<IIni::IEnum> e;
  ini->CreateKeyEnum(e, "a");
  EXPECT_EQ(Names(e), (std::vector<std::string>{"X", "y", "new"}));
  // A missing section still gives a usable enumerator, one that is empty rather than null.
  ini->CreateKeyEnum(e, "missing");
  EXPECT_TRUE(Names(e).empty());
  ini->RemoveKey("A", "y");
  ini->RemoveKey("A", "missing");
  ini->RemoveSection("b");
  ini->RemoveSection("missing");
  EXPECT_FALSE(ini->HasSection("B"));
  EXPECT_TRUE(ini->HasSection("fresh"));
  EXPECT_FALSE(ini->HasKey("A", "y"));
  ini->CreateSectionEnum(e);
  EXPECT_EQ(Names(e), (std::vector<std::string>{"A", "Fresh"}));
}

// Removal takes the last match, which uncovers the one before it: the answer for k goes from 4 to
// 3 to 2, and after the last key is removed, to 1.
TEST(Ini, DuplicatesStaySeparate) {
  RCPtr<IIni> ini = Parse("[S]\nk=1\nk=2\n[s]\nk=3\n[S]\nk=4\n");
  EXPECT_STREQ(ini->GetString("S", "k"), "4");
  RCPtr<IIni::IEnum> e;
  ini->CreateSectionEnum(e);
  EXPECT_EQ(Names(e), (std::vector<std::string>{"S", "s", "S"}));
  ini->RemoveSection("S");  // the last one
  EXPECT_STREQ(ini->GetString("S", "k"), "3");
  ini->RemoveSection("S");
  EXPECT_STREQ(ini->GetString("S", "k"), "2");
  ini->SetString("S", "K", "20");  // replaces the last key of the name
  ini->RemoveKey("S", "k");
  EXPECT_STREQ(ini->GetString("S", "k"), "1");
  EXPECT_EQ(Written(ini), "[S]\r\nk=1\r\n\r\n");
}

TEST(Ini, ReadReplacesTheDocument) {
  RCPtr<IIni> ini = Parse("[Old]\na=1\n");
  std::string text = "[New]\nb=2\n";
  ini->Read(CreateStaticMemBlock(text.data(), u32(text.size())));
  EXPECT_FALSE(ini->HasSection("Old"));
  EXPECT_STREQ(ini->GetString("new", "B"), "2");
}

TEST(Ini, WriteSetsTheBlockToTheDocumentsSize) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  block->SetSize(1000);
  Parse("[S]\na=1\n")->Write(block);
  // The block shrinks from 1000, so no stale tail follows the text: 5 bytes for "[S]", 5 for "a=1"
  // and 2 for the blank line, line ends included.
  EXPECT_EQ(block->GetSize(), 12u);
}

TEST(Ini, MergeAndCompare) {
  RCPtr<IIni> base = Parse("[A]\nx=1 ;c\ny=2\n[B]\nz=3\n");
  RCPtr<IIni> user = Parse("[a]\nX=10\nw=4\n[C]\nq=5\n[Empty]\n");
  // User values win, but the base keeps its order, section spelling and comments. [Empty] has no
  // keys to carry over, so it isn't created.
  MergeIni(base, user);
  EXPECT_EQ(Written(base),
            "[A]\r\nX=10 ;c\r\ny=2\r\nw=4\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nq=5\r\n\r\n");

  RCPtr<IIni> a = Parse("[S]\nsame=1\ndiff=2\n");
  RCPtr<IIni> b = Parse("[S]\nsame=1\ndiff=3\nextra=4\n");
  RCPtr<IIni> matching, differing;
  // With true, values must agree to match; a key that differs is reported with the first
  // document's value, and keys found just in the second are added. With false, having the key in
  // both is enough. Either output may be null.
  CompareIni(a, b, true, &matching, &differing);
  EXPECT_EQ(Written(matching), "[S]\r\nsame=1\r\n\r\n");
  EXPECT_EQ(Written(differing), "[S]\r\ndiff=2\r\nextra=4\r\n\r\n");
  CompareIni(a, b, false, &matching, nullptr);
  EXPECT_EQ(Written(matching), "[S]\r\nsame=1\r\ndiff=2\r\n\r\n");
}

// The FS root is global, so TearDown clears it to keep one test's files out of the next.
struct IniFiles : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    FS::SetRoot(mem);
  }
  void TearDown() override { FS::ClearRoot(); }
  RCPtr<KOBTest::MemFS> mem;
};

// A block whose writes fail: the disk filled up during a save.
class FullBlock : public IBlock, public CRefCounted {
 public:
  void Read(u32, void*, u32) override {}
  void Write(u32, const void*, u32) override { KOB_THROW(FS::ExDiskFull); }
  u32 GetSize() override { return 0; }
  void SetSize(u32) override {}
  void Flush() override {}
};

// Reads work as usual while writes fail, so a save gets past opening its file and breaks while
// writing the data.
class FullFS : public KOBTest::MemFS {
 public:
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    if (flags & FS::OPEN_WRITE) {
      KOBTest::MemFS::OpenFile(out, path, flags);  // the file appears, as on a real disk
      out = new FullBlock;
      return;
    }
    KOBTest::MemFS::OpenFile(out, path, flags);
  }
};

TEST_F(IniFiles, LoadAndSaveThroughTheFileSystem) {
  mem->Put("cfg/config.ini", "[S]\na=1\n");
  RCPtr<IIni> ini;
  LoadIni(ini, "cfg/config.ini");
  ASSERT_TRUE(ini);
  EXPECT_STREQ(ini->GetString("s", "A"), "1");
  ini->SetString("S", "b", "2");
  EXPECT_TRUE(ini->SaveFile("cfg/config.ini"));
  EXPECT_EQ(mem->Text("cfg/config.ini"), "[S]\r\na=1\r\nb=2\r\n\r\n");
  EXPECT_FALSE(mem->Exists("cfg/config.ini.tmp"));
  EXPECT_FALSE(mem->Exists("cfg/config.ini.new"));
  EXPECT_FALSE(mem->Exists("cfg/config.ini.old"));
  EXPECT_TRUE(ini->SaveFile("cfg/new.ini"));
  EXPECT_EQ(mem->Text("cfg/new.ini"), mem->Text("cfg/config.ini"));

  // LoadIni reports a missing file by leaving the pointer null, whereas LoadFile throws. CreateIni
  // is needed in between to have an object to call.
  LoadIni(ini, "cfg/missing.ini");
  EXPECT_FALSE(ini);
  CreateIni(ini);
  EXPECT_THROW(ini->LoadFile("cfg/missing.ini"), FS::ExNotFound);
  EXPECT_THROW(ini->SaveFile("nofolder/x.ini"), FS::ExNotFound);
}

TEST(IniSave, AFailedSaveKeepsTheOldFile) {
  RCPtr<FullFS> fs = new FullFS;
  FS::SetRoot(fs);
  fs->Put("config.ini", "[S]\nold=1\n");
  // The old file has bare LF line ends, so even rewriting the same content would show in the
  // comparison.
  RCPtr<IIni> ini = Parse("[S]\nnew=1\n");
  // Expectations rather than assertions, so a failure still reaches ClearRoot at the end.
  EXPECT_THROW(ini->SaveFile("config.ini"), FS::ExDiskFull);
  EXPECT_EQ(fs->Text("config.ini"), "[S]\nold=1\n");
  EXPECT_FALSE(fs->Exists("config.ini.tmp"));
  EXPECT_FALSE(fs->Exists("config.ini.new"));
  FS::ClearRoot();
}

}  // namespace
