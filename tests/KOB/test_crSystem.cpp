/*
 * Checks the system layer: paths, processor details, child processes, temporary files, a registry
 * kept in ini files, and version texts. Two helpers convert between strings and memory blocks,
 * which is how child processes receive input and return output. The registry tests work in a fresh
 * folder each time and point the library at files inside it. The file root, registry paths and
 * application key are process-wide, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "KOB/blkMemBlock.h"
#include "KOB/crReg.h"
#include "KOB/crSystem.h"
#include "KOB/crVersion.h"
#include "KOB/fs.h"
#include "platform/plFile.h"
#include "support/MemFS.h"

using namespace KOB;
namespace fsys = std::filesystem;

namespace {

// Copies the whole block. The read is skipped for an empty block, where there is nothing to fetch.
std::string Text(RCPtr<IBlock> b) {
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

// The size is set before writing, since the block is created without content.
RCPtr<IBlock> Block(const std::string& s) {
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(u32(s.size()));
  if (!s.empty()) b->Write(0, s.data(), u32(s.size()));
  return b;
}

// Returns a new empty folder under the system's temporary folder.
fsys::path TempDir(const char* name) {
  // Tests run in parallel processes: the process id keeps their folders apart.
  static int serial = 0;
  // The serial number separates calls within one process. Removing the path first clears anything
  // a past run with the same process id left behind.
  fsys::path dir = fsys::temp_directory_path() /
                   (std::string(name) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  fsys::remove_all(dir);
  fsys::create_directories(dir);
  return dir;
}

}  // namespace

TEST(System, ConvertBackslashesKeepsPairs) {
  // A pair of backslashes is kept and a single one becomes a slash. Three in a row are read as a
  // pair and a single, so only the third changes.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a\\b\\c", "a/b/c"}, {"\\\\server\\share", "\\\\server/share"}, {"", ""},
               {"end\\", "end/"}, {"x\\\\\\y", "x\\\\/y"}};
  for (const Case& c : cases) {
    // The conversion works in place, so the literal is copied first. The length never changes, and
    // it is also the return value.
    std::string s = c.in;
    EXPECT_EQ(ConvertBackslashes(s.data()), int(s.size()));
    EXPECT_STREQ(s.c_str(), c.out) << c.in;
  }
}

TEST(System, PlatformVersionTakesTheModernPaths) {
  EXPECT_EQ(GetWindowsVersion(), 10);
  EXPECT_TRUE(IsWinNT());
  EXPECT_FALSE(IsWin9x());
  EXPECT_GT(GetTotalPhysicalMemory(), 0u);
  // Both values come from the running machine, so only their relation can be tested.
  EXPECT_LE(GetAvailablePhysicalMemory(), GetTotalPhysicalMemory());
}

TEST(System, ExecutableFolderEndsWithSlash) {
  std::string dir = GetExecDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // The expected name is that of the test program itself, so renaming the executable breaks this
  // line.
  EXPECT_STREQ(GetExecFilename(), "KOB_tests");
  EXPECT_FALSE(GetUserName().empty());
}

TEST(CPUInfo, ReadsTheFirstProcessorBlock) {
  // The second block names a different vendor and speed. Reading past the first block would
  // therefore show up in the checks below.
  const char* text =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
      "model name\t: Example CPU @ 2.40GHz\ncpu MHz\t\t: 2399.6\n\n"
      "processor\t: 1\nvendor_id\t: AuthenticAMD\nmodel name\t: Other\ncpu MHz\t: 1.0\n";
  CPUInfo info{std::string(text)};
  EXPECT_TRUE(info.IsIntel());
  EXPECT_FALSE(info.IsAMD());
  EXPECT_STREQ(info.GetVendorName(), "Intel");
  // The speed is rounded, not cut: 2399.6 becomes 2400.
  EXPECT_EQ(info.GetMHz(), 2400u);
  EXPECT_STREQ(info.GetName(), "Example CPU @ 2.40GHz");
}

TEST(CPUInfo, NameFallsBackToVendorAndModel) {
  // With no model name in the text, the name is built from vendor, signature and features. In
  // 0x580 the 5 is the family and the 8 the model, giving "AMD K6-2 (Model 8)". The lower-case
  // vendor shows that case is ignored, and an unknown vendor gets a general name.
  struct Case {
    const char* vendor;
    u16 signature;
    u32 features;
    const char* name;
  } cases[] = {
      {"authenticamd", 0x580, 0, "AMD K6-2 (Model 8)"},
      {"CyrixInstead", 0x440, 0, "Cyrix MediaGX (Model 4)"},
      {"GenuineIntel", 0x610, 0, "Intel Pentium Pro"},
      {"GenuineIntel", 0x670, 1u << 25, "Intel Pentium III (Model 7)"},
      {"GenuineIntel", 0x520, 0, "Intel Pentium (Model 2)"},
      {"GenuineIntel", 0x000, 0, "Intel unknown family and model"},
      {"SomethingElse", 0x000, 0, "Unknown processor "},
  };
  for (const Case& c : cases) {
    CPUInfo info{std::string("vendor_id : ") + c.vendor + "\n"};
    // These must be set before GetName, which derives the name from them.
    info.m_Signature = c.signature;
    info.m_Features = c.features;
    EXPECT_STREQ(info.GetName(), c.name) << c.vendor;
  }
  // Nothing on this platform fills the signature, so the real record names its model directly.
  CPUInfo real;
  EXPECT_NE(std::string(real.GetName()), "");
}

TEST(Process, RunsWithoutAShellAndReturnsTheExitCode) {
  // The first word of the command line becomes the program's own name, and the quoted words stay
  // together as one argument.
  EXPECT_EQ(RunProcess("/bin/sh", nullptr, "sh -c \"exit 3\"", 1), 3);
  // Words with shell syntax reach the program literally.
  RCPtr<IBlock> out = CreateMemBlock(256), err = CreateMemBlock(256);
  EXPECT_EQ(RunProcessRedirected("/bin/echo", nullptr, "echo $HOME;rm \"a b\"", 0, nullptr, out, err), 0);
  // The dollar sign and semicolon come out unchanged. The quotes are used to group "a b" and are
  // then dropped.
  EXPECT_EQ(Text(out), "$HOME;rm a b\n");
  EXPECT_EQ(Text(err), "");
}

TEST(Process, RedirectsInputOutputAndErrors) {
  RCPtr<IBlock> out = CreateMemBlock(256), err = CreateMemBlock(256);
  // At 100003 bytes the input exceeds a default Linux pipe buffer of 65536 bytes, so it cannot be
  // handed over in a single buffer's worth.
  std::string input(100000, 'q');
  input += "end";
  EXPECT_EQ(RunProcessRedirected("/bin/sh", nullptr, "sh -c \"cat; echo oops >&2\"", 1,
                                 Block(input), out, err),
            0);
  EXPECT_EQ(Text(out), input);
  EXPECT_EQ(Text(err), "oops\n");
  // An empty input block gives the child an empty standard input.
  EXPECT_EQ(RunProcessRedirected("/bin/cat", nullptr, "cat", 1, CreateMemBlock(256), out, err), 0);
  // The block still held the previous output, so it has to be emptied even when the child writes
  // nothing.
  EXPECT_EQ(Text(out), "");
}

TEST(Process, RunsInTheWorkingFolder) {
  fsys::path dir = TempDir("kob-workdir");
  RCPtr<IBlock> out = CreateMemBlock(256);
  EXPECT_EQ(RunProcessRedirected("/bin/pwd", dir.c_str(), "pwd", 1, nullptr, out, nullptr), 0);
  // The path is resolved first because pwd prints the real folder, while the temporary folder may
  // be reached through a symbolic link.
  EXPECT_EQ(Text(out), fsys::canonical(dir).string() + "\n");
  fsys::remove_all(dir);
}

TEST(Process, MissingProgramThrows) {
  // A failed start is told apart from an exit code by throwing.
  EXPECT_THROW(RunProcess("/nonexistent/program", nullptr, "program", 1), ExRunProcessFailed);
}

TEST(TempFile, IsAnonymousAndReadBackWhole) {
  FileHandle f = CreateTempFile();
  ASSERT_GE(f, 0);
  RCPtr<IBlock> b = CreateMemBlock(256);
  ReadTempFile(b, f);
  // Nothing was written to the file, so reading it back gives an empty block.
  EXPECT_EQ(b->GetSize(), 0u);
  CloseTempFile(f);
}

// Gives each test its own pair of user and machine files and a known application key. Neither file
// exists at first, so every test begins with an empty registry.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir("kob-registry");
    SetRegistryFiles((dir / "user.ini").c_str(), (dir / "machine.ini").c_str());
    SetRegistryAppKey("zun-test");
  }
  void TearDown() override {
    // The library is sent back to its defaults before the folder goes, so that no later test uses
    // files that no longer exist.
    SetRegistryFiles(nullptr, nullptr);
    SetRegistryAppKey(nullptr);
    fsys::remove_all(dir);
  }
  // The stream is a temporary, so the text is flushed and the file closed when the statement ends.
  void WriteMachine(const std::string& text) { std::ofstream(dir / "machine.ini") << text; }
  void SetUser(const char* name, const char* value) {
    // Keys are opened one level at a time, each from its parent, down to the application's key.
    RegKey software(RegKey::CURRENT_USER), company(RegKey::CURRENT_USER), product(RegKey::CURRENT_USER);
    software.Open(RegKey(RegKey::CURRENT_USER), "Software");
    company.Open(software, "Brosklen Games");
    product.Open(company, "zun-test");
    product.SetValue(name, value);
  }
  fsys::path dir;
};

TEST_F(RegistryTest, LanguageDefaultsToEnglishAndCreatesUserKeys) {
  // With no stored value the default is returned. The lookup also creates the key path in the user
  // file, as the check on the section header shows.
  EXPECT_STREQ(GetLanguage(), "English");
  EXPECT_STREQ(GetAppName(), "zun-test");
  std::ifstream in(dir / "user.ini");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("[Software\\Brosklen Games\\zun-test]"), std::string::npos);
}

TEST_F(RegistryTest, UserValueWinsOverMachineValue) {
  WriteMachine("[SOFTWARE\\Brosklen Games\\ZUN-TEST]\nLanguage=Deutsch\nAppName=Machine Name\n");
  // Only the machine file has the value at this point, so the user file is no obstacle when it
  // lacks one.
  EXPECT_STREQ(GetLanguage(), "Deutsch");  // key names ignore case
  SetUser("Language", "Italiano");
  SetRegistryAppKey("zun-test");  // empties the cache
  EXPECT_STREQ(GetLanguage(), "Italiano");
  // The user file has a language but no name, so the fallback is decided for each value
  // separately.
  EXPECT_STREQ(GetAppName(), "Machine Name");
}

TEST_F(RegistryTest, ValuesKeepLineBreaksAndMachineRootIsReadOnly) {
  // The value holds a line break, a backslash and an equals sign, all of which could be misread in
  // a line-based file. It has to come back unchanged.
  SetUser("Odd", "two\nlines\\and = sign");
  RegKey software(RegKey::CURRENT_USER), company(RegKey::CURRENT_USER), product(RegKey::CURRENT_USER);
  software.Open(RegKey(RegKey::CURRENT_USER), "Software");
  company.Open(software, "Brosklen Games");
  product.Open(company, "zun-test");
  EXPECT_EQ(product.GetValue("Odd"), "two\nlines\\and = sign");
  EXPECT_EQ(product.GetValue("odd"), "");  // value names compare exactly
  RegKey machine(RegKey::LOCAL_MACHINE);
  EXPECT_THROW(machine.Open(RegKey(RegKey::LOCAL_MACHINE), "Software"), RegKey::Exception);
  // A closing bracket would end the section header early in the file, so such a key name is
  // refused.
  EXPECT_THROW(product.Open(company, "bad]name"), RegKey::Exception);
}

// The user's file reaches the disk before it replaces the old one, so that a crash in between
// cannot leave an empty registry.
TEST_F(RegistryTest, AWrittenValueIsSyncedBeforeItReplacesTheFile) {
  // The counter covers the whole process, so only its growth during the write means anything.
  const std::uint64_t before = PL::GetSyncCount();
  SetUser("Synced", "yes");
  EXPECT_GT(PL::GetSyncCount(), before);
  // The new contents are first written under this name, which must be gone once it has replaced
  // the real file.
  EXPECT_FALSE(fsys::exists(dir / "user.ini.new"));
  std::ifstream in(dir / "user.ini");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("Synced=yes"), std::string::npos) << all;
}

TEST(Version, ParsesFourNumbersAndDerivesTexts) {
  RCPtr<IVersion> v;
  // With no root the file cannot be found, so the built-in text is used.
  FS::ClearRoot();
  LoadVersion(v, "Version.txt", "1.51.376.18955");
  // The number is major * 100 + minor, here 1 * 100 + 51 = 151.
  EXPECT_EQ(v->GetNumber(), 151);
  EXPECT_STREQ(v->GetVersionText(), "1.51");
  EXPECT_STREQ(v->GetFullVersionText(), "1.51.376");
  EXPECT_STREQ(v->GetBuildText(), "Build 376 (1.51)");
  EXPECT_EQ(v->GetRevision(), 18955);

  // Two numbers set only major and minor. The derived number stays 0 and the texts stay empty.
  LoadVersion(v, nullptr, "2.1");
  EXPECT_EQ(v->GetMajor(), 2);
  EXPECT_EQ(v->GetMinor(), 1);
  EXPECT_EQ(v->GetNumber(), 0);
  EXPECT_STREQ(v->GetVersionText(), "");
}

TEST(Version, FileOverridesTheBuiltInText) {
  RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
  // The line ending must not disturb the last number, and the minor part keeps its two digits, as
  // in "2.05".
  mem->Put("Version.txt", "2.05.17.9\r\n");
  FS::SetRoot(mem);
  RCPtr<IVersion> v;
  LoadVersion(v, "Version.txt", "1.51.376.18955");
  EXPECT_STREQ(v->GetBuildText(), "Build 17 (2.05)");
  // A file with fewer numbers keeps the derived texts of the built-in version.
  mem->Put("Version.txt", "3.2");
  LoadVersion(v, "Version.txt", "1.51.376.18955");
  // Major comes from the file while the text still shows 1.51, so the two can disagree after a
  // short file.
  EXPECT_EQ(v->GetMajor(), 3);
  EXPECT_STREQ(v->GetVersionText(), "1.51");
  FS::ClearRoot();
}
