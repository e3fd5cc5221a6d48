/*
 * Checks that a linker map is loaded, searched by address and used to put names into a crash
 * report. The loaded map is global: LoadMapFile fills it, FindSymbol and ResolveCrashReport draw
 * on it, and FreeMap drops it after each test. Input files are written to a temporary folder
 * first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "KOB/crMapFile.h"

using namespace KOB::Debug;
namespace fsys = std::filesystem;

namespace {

// _helper comes last in the text but lies between Run and _main by address, so lookup can't rely
// on file order. The f column marks code symbols; g_Count has none.
const char kMap[] =
    " game\r\n"
    "\r\n"
    " Timestamp is 00000000\r\n"
    "\r\n"
    "  Address         Publics by Value              Rva+Base       Lib:Object\r\n"
    "\r\n"
    " 0001:00000000       ?Run@CGame@@QAEXXZ         00401000 f   game.obj\r\n"
    " 0001:00000100       _main                      00401100 f   main.obj\r\n"
    " 0002:00000010       ?g_Count@@3HA              00402010     data.obj\r\n"
    "\r\n"
    " entry point at        0001:00000100\r\n"
    "\r\n"
    " Static symbols\r\n"
    "\r\n"
    " 0001:00000080       _helper                    00401080 f   util.obj\r\n"
    "\r\n";

struct MapFixture : ::testing::Test {
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir = fsys::temp_directory_path() / ("kob-map-" + std::to_string(::getpid()));
    fsys::create_directories(dir);
  }
  void TearDown() override {
    FreeMap();
    fsys::remove_all(dir);
  }
  std::string Write(const char* name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fsys::path dir;
};

TEST_F(MapFixture, ReadsPublicAndStaticBlocks) {
  ASSERT_TRUE(LoadMapFile(Write("game.map", kMap).c_str()));
  // An address belongs to the nearest symbol at or below it: 0x004010ff is one short of _main and
  // still gives _helper. Addresses before the first symbol or past the last give null.
  struct Case {
    KOB::u32 address;
    const char* symbol;  // short name, or null for none
  } cases[] = {{0x00400fff, nullptr},   {0x00401000, "Run"},     {0x0040107f, "Run"},
               {0x00401080, "_helper"}, {0x004010ff, "_helper"}, {0x00402010, "g_Count"},
               {0x00402011, nullptr}};
  for (const Case& c : cases) {
    const MapSymbol* s = FindSymbol(c.address);
    if (!c.symbol) {
      EXPECT_EQ(s, nullptr) << std::hex << c.address;
      continue;
    }
    ASSERT_NE(s, nullptr) << std::hex << c.address;
    char name[64];
    GetSymbolName(s, name, sizeof name);
    EXPECT_STREQ(name, c.symbol);
  }
}

TEST_F(MapFixture, FormatsCodeSymbolsOnly) {
  ASSERT_TRUE(LoadMapFile(Write("game.map", kMap).c_str()));
  char out[256] = "untouched";
  // The offset is the address less the symbol's start: 0x00401010 - 0x00401000 = 0x10.
  EXPECT_TRUE(FormatSymbol(0x00401010, FindSymbol(0x00401010), out));
  EXPECT_STREQ(out, "00401010 CGame::Run+0x0010 (game.obj)");
  // The first instruction, a data symbol, and no symbol are refused.
  std::strcpy(out, "untouched");
  EXPECT_FALSE(FormatSymbol(0x00401000, FindSymbol(0x00401000), out));
  EXPECT_FALSE(FormatSymbol(0x00402010, FindSymbol(0x00402010), out));
  EXPECT_FALSE(FormatSymbol(0x1234, FindSymbol(0x1234), out));
  EXPECT_STREQ(out, "untouched");
}

TEST_F(MapFixture, MissingOrUnterminatedFiles) {
  EXPECT_FALSE(LoadMapFile((dir / "none.map").c_str()));
  std::string noBreak = kMap;
  noBreak += " trailing text without a line break";
  EXPECT_TRUE(LoadMapFile(Write("a.map", noBreak).c_str()));
  EXPECT_NE(FindSymbol(0x00401001), nullptr);
  // A block cut off by the end of the file keeps what was read.
  std::string cut = std::string(kMap).substr(0, std::string(kMap).find(" 0002"));
  // Removes just the line feed, so the _main line ends in a lone carriage return and must still be
  // read.
  cut.pop_back();  // no line break after the last symbol line
  EXPECT_TRUE(LoadMapFile(Write("b.map", cut).c_str()));
  EXPECT_NE(FindSymbol(0x00401100), nullptr);
}

TEST_F(MapFixture, ResolvesACrashReport) {
  ASSERT_TRUE(LoadMapFile(Write("game.map", kMap).c_str()));
  // Stack bytes are little-endian: 20 10 40 00 is 0x00401020, which is Run+0x20, and 84 10 40 00
  // is 0x00401084, which is _helper+4. On the Address line, the number after the colon is looked
  // up as a full address.
  std::string report =
      "Error: Access violation\r\n"
      "Address:\t0001:00401010\r\n"
      "Stack:\r\n"
      "0012ff00: 20 10 40 00 00 00 00 00 84 10 40 00 ff ff ff ff\r\n"
      "\r\n"
      "End\r\n";
  char fault[64];
  ASSERT_TRUE(ResolveCrashReport(Write("r.txt", report).c_str(), (dir / "out.txt").c_str(), fault,
                                 sizeof fault));
  EXPECT_STREQ(fault, "Run");
  std::string out = Read((dir / "out.txt").string());
  EXPECT_NE(out.find("Address:\t00401010 CGame::Run+0x0010 (game.obj)\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("00401020 CGame::Run+0x0020 (game.obj)\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("00401084 _helper+0x0004 (util.obj)\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("End\r\n"), std::string::npos);

  // An address that can't be parsed gives "Unknown". One that parses but matches no symbol gives
  // its two numbers with leading zeros shortened.
  ASSERT_TRUE(ResolveCrashReport(Write("r2.txt", "Address: nonsense\r\n").c_str(),
                                 (dir / "out2.txt").c_str(), fault, sizeof fault));
  EXPECT_STREQ(fault, "Unknown");
  ASSERT_TRUE(ResolveCrashReport(Write("r3.txt", "Address: 0001:00000005\r\n").c_str(),
                                 (dir / "out3.txt").c_str(), fault, sizeof fault));
  EXPECT_STREQ(fault, "01:5");
}

}  // namespace
