// Script constants: reading "Data/const.ini" and the configuration's section, int and hex forms,
// override keys, the natives, reset, and the saved overrides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"

namespace TAZ {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// Feeds ini text from memory to the script constants and checks the results through direct lookups
// and small compiled scripts. LoadAll sets the order the tests depend on: the constants file, then
// the configuration's section over it, then registration so that scripts can see the names. The
// constants are global, so the fixture clears them on both sides of a test. Echoed messages are
// gathered in one list, which tests search for the reports that misuse should give. The last tests
// compare saved overrides byte for byte and feed in damaged records.
std::vector<std::string> g_Echo;
void Capture(const char* line) { g_Echo.push_back(line); }

KOB::Atom A(const char* text) { return KOB::Atom(text); }

KOB::RCPtr<KOB::IIni> Ini(const std::string& text) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  return ini;
}

// The saved form of a string: a 32-bit length and then the characters, with no terminator. "Label"
// takes 4 + 5 = 9 bytes.
Bytes Text(const std::string& s) { return Cat({Le32(KOB::s32(s.size())), Bytes(s.begin(), s.end())}); }

// Nine keys in the first section and four in the second give the 13 that LoadAll expects.
// Constants are looked up by key alone; the section name plays no part.
const char* kConstIni =
    "[Units]\n"
    "MaxUnits = 50\n"
    "Cold = -7\n"
    "Mask = 0x1F\n"
    "MaskUpper = 0X1f\n"
    "NegHex = -0x10\n"
    "Wrapped = 0xFFFFFFFF\n"
    "Letters = 12a\n"
    "Fraction = 1.5\n"
    "Title = Rome\n"
    "[Tuning]\n"
    "override Speed = 10\n"
    "OVERRIDE\tLabel = plain\n"
    "overrideGlued = 3\n"
    "override Shared = 1\n";

struct ConstTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // Set ahead of the base SetUp so that the list is already filled when that runs.
    registrars = {RegisterConstantNatives};
    ScriptFixture::SetUp();
    ClearConstants();
    mem = new KOBTest::MemFS;
    mem->Put("Data/const.ini", kConstIni);
    KOB::FS::SetRoot(mem);
    g_Echo.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::FS::ClearRoot();
    ClearConstants();
    // Compiled code carries the values of plain constants inside it, so cached scripts must not
    // outlive the constants they were built with.
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  // The default section repeats two names from the file with other values: Shared goes from 1 to 2
  // and Title from Rome to Latium. The count of 13 is for the file alone.
  void LoadAll(const char* config = "[ScriptConfig]\nShared = 2\nTitle = Latium\n") {
    EXPECT_EQ(LoadConstants(), 13);
    KOB::RCPtr<KOB::IIni> cfg = Ini(config);
    ReadConstantsSection(cfg.Get(), "ScriptConfig");
    RegisterConstants();
  }
  s32 RunInt(const std::string& body) {
    const u8* block = TAZSC::ScriptCache::GetByString((":int main() { " + body + " }").c_str(), false);
    EXPECT_NE(block, nullptr) << body;
    // Stops before running a null block; no test expects this value, so the caller's comparison
    // fails as well.
    if (!block) return -99999;
    TAZSC::ScriptCall call;
    EXPECT_EQ(call.Run(block), nullptr) << body;
    return call.GetIntResult();
  }
  std::string RunStr(const std::string& body) {
    const u8* block =
        TAZSC::ScriptCache::GetByString((":string main() { " + body + " }").c_str(), false);
    EXPECT_NE(block, nullptr) << body;
    if (!block) return "<no code>";
    TAZSC::ScriptCall call;
    EXPECT_EQ(call.Run(block), nullptr) << body;
    return call.GetStringResult();
  }
  // Matches part of a line, so expected messages can leave out whatever surrounds them.
  bool Echoed(const std::string& part) const {
    for (const std::string& l : g_Echo)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

TEST_F(ConstTest, ValuesTakeTheirTypeFromTheirForm) {
  LoadAll();
  struct IntCase {
    const char* name;
    // 0xFFFFFFFF fills all 32 bits and so reads as -1 when signed, and a minus sign is accepted
    // before hex: -0x10 is -16.
    s32 value;
  } ints[] = {{"MaxUnits", 50},  {"Cold", -7},     {"Mask", 31},  {"MaskUpper", 31},
              {"NegHex", -16},   {"Wrapped", -1},  {"Speed", 10}, {"overrideGlued", 3},
              {"Shared", 2}};
  for (const IntCase& c : ints) {
    s32 v = 0;
    EXPECT_TRUE(LookupConstInt(A(c.name), v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
    std::string s;
    // A name has one kind: what is found as an int must not be found as a string too.
    EXPECT_FALSE(LookupConstStr(A(c.name), s)) << c.name;
  }
  struct StrCase {
    const char* name;
    // Text that is a number only in part is kept whole as a string, so 12a does not become 12 and
    // 1.5 does not become 1.
    const char* value;
  } strs[] = {{"Letters", "12a"}, {"Fraction", "1.5"}, {"Title", "Latium"}, {"Label", "plain"}};
  for (const StrCase& c : strs) {
    std::string v;
    EXPECT_TRUE(LookupConstStr(A(c.name), v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  // Starts at 5 to show that a failed lookup writes 0 to the output and does not leave it
  // untouched.
  s32 missing = 5;
  EXPECT_FALSE(LookupConstInt(A("Nope"), missing));
  EXPECT_EQ(missing, 0);
  // Plain constants reach the compiler as constants, overridable ones as natives.
  EXPECT_EQ(RunInt("return MaxUnits + Mask + Cold;"), 74);
  // Joins both kinds in one expression: Speed is overridable and overrideGlued is plain, giving 10
  // + 3 = 13.
  EXPECT_EQ(RunInt("return Speed + overrideGlued;"), 13);
  EXPECT_EQ(RunStr("return Title + Label;"), "Latiumplain");
}

TEST_F(ConstTest, OverrideKeysNeedTheWordAndOneWhiteSpace) {
  LoadAll();
  // The prefix is cut off the key, so the constant is known as Speed alone.
  EXPECT_TRUE(IsOverridableInt(A("Speed")));
  EXPECT_TRUE(IsOverridableStr(A("Label")));      // "OVERRIDE" and a tab
  EXPECT_FALSE(IsOverridableInt(A("overrideGlued")));  // no white space: the whole key
  EXPECT_FALSE(IsOverridableInt(A("MaxUnits")));
  // The configuration's value of a name read twice wins, and the name stays overridable.
  EXPECT_TRUE(IsOverridableInt(A("Shared")));
  EXPECT_EQ(RunInt("return Shared;"), 2);
}

TEST_F(ConstTest, OverridesThroughTheNatives) {
  LoadAll();
  // The new value shows within the same run, because an overridable name is read when the script
  // reaches it and is not fixed at compile time.
  EXPECT_EQ(RunInt("OverrideConst(\"Speed\", 25); return Speed;"), 25);
  EXPECT_TRUE(IsOverridden(A("Speed")));
  EXPECT_EQ(RunInt("if (IsOverridden(\"Speed\")) return GetConstInt(\"Speed\"); return 0;"), 25);
  EXPECT_EQ(RunInt("RemoveOverride(\"Speed\"); return Speed;"), 10);
  EXPECT_FALSE(IsOverridden(A("Speed")));
  // Overriding back to the file value is no override.
  RunInt("OverrideConst(\"Speed\", 10); return 0;");
  EXPECT_FALSE(IsOverridden(A("Speed")));
  EXPECT_EQ(RunStr("OverrideConst(\"Label\", \"new\"); return Label + GetConstStr(\"Label\");"),
            "newnew");
  EXPECT_TRUE(IsOverridden(A("Label")));
  // Label is still overridden from the run before, so the one call has to drop an int and a string
  // override together.
  RunInt("OverrideConst(\"Speed\", 1); RemoveOverrides(); return 0;");
  EXPECT_FALSE(IsOverridden(A("Speed")));
  EXPECT_FALSE(IsOverridden(A("Label")));
}

TEST_F(ConstTest, ClassFilesFindTheFileValues) {
  // Null until constants are loaded, and null again once they are cleared at the end.
  EXPECT_EQ(GetClassConstants(), nullptr);
  LoadAll();
  IClassConstants* c = GetClassConstants();
  ASSERT_NE(c, nullptr);
  // An override in force must not leak into class files: the lookup of Speed below still gives 10,
  // not 99.
  OverrideConstInt(A("Speed"), 99);
  s32 v = 0;
  bool overridable = true;
  EXPECT_TRUE(c->FindInt(A("MaxUnits"), v, overridable));
  EXPECT_EQ(v, 50);
  EXPECT_FALSE(overridable);
  EXPECT_TRUE(c->FindInt(A("Speed"), v, overridable));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(overridable);
  std::string text;
  EXPECT_TRUE(c->FindStr(A("Title"), text, overridable));
  EXPECT_EQ(text, "Latium");
  // Asking for a string constant as an int fails, just like an unknown name.
  EXPECT_FALSE(c->FindInt(A("Title"), v, overridable));
  EXPECT_FALSE(c->FindStr(A("Nope"), text, overridable));
  ClearConstants();
  EXPECT_EQ(GetClassConstants(), nullptr);
}

TEST_F(ConstTest, MisusesAreReportedAndChangeNothing) {
  LoadAll();
  // The refused override does not stop the script; it goes on and returns the old 50.
  EXPECT_EQ(RunInt("OverrideConst(\"MaxUnits\", 1); return MaxUnits;"), 50);
  EXPECT_TRUE(Echoed(
      "Trying to override int constant which does not have the override property: MaxUnits"));
  EXPECT_EQ(RunInt("OverrideConst(\"Title\", \"x\"); return 0;"), 0);
  EXPECT_TRUE(Echoed(
      "Trying to override string constant which does not have the override property: Title"));
  s32 v = 0;
  EXPECT_TRUE(LookupConstInt(A("MaxUnits"), v));
  EXPECT_EQ(v, 50);
  // The same message is expected twice below, so the list is emptied before each run to keep one
  // report from standing in for the other.
  g_Echo.clear();
  EXPECT_EQ(RunInt("return GetConstInt(\"Title\");"), 0);  // only a string constant
  EXPECT_TRUE(Echoed("Error reading constant from script"));
  g_Echo.clear();
  EXPECT_EQ(RunStr("return GetConstStr(\"Nope\");"), "");
  EXPECT_TRUE(Echoed("Error reading constant from script"));
}

TEST_F(ConstTest, AMissingFileLeavesTheConfigurationSection) {
  mem->files.clear();
  // A file that cannot be found counts as no constants and is not an error; the section read next
  // still works by itself.
  EXPECT_EQ(LoadConstants(), 0);
  KOB::RCPtr<KOB::IIni> cfg = Ini("[ScriptConfig]\nOnly = 0x20\n");
  EXPECT_EQ(ReadConstantsSection(cfg.Get(), "ScriptConfig"), 1);
  EXPECT_EQ(ReadConstantsSection(cfg.Get(), "Missing"), 0);
  RegisterConstants();
  s32 v = 0;
  EXPECT_TRUE(LookupConstInt(A("Only"), v));
  EXPECT_EQ(v, 32);
  EXPECT_FALSE(LookupConstInt(A("MaxUnits"), v));
}

TEST_F(ConstTest, SavedOverridesByteForByteAndRestored) {
  // Nothing but Speed is overridden here, yet the record below also holds Shared and Label:
  // overridable constants are saved whether changed or not.
  LoadAll();
  // Four different bytes, so a wrong byte order would show in the saved record.
  OverrideConstInt(A("Speed"), 0x01020304);
  // Name order: ints Shared, Speed; strings Label.
  Bytes expected = Cat({Le32(2), Text("Shared"), Le32(2), Text("Speed"), Le32(0x01020304),
                        Le32(1), Text("Label"), Text("plain")});
  Bytes saved = KOBTest::Save(PersistOverrides);
  EXPECT_EQ(saved, expected);
  // The session ends: every constant back to its file value; the load restores all, unchanged
  // ones included.
  ResetOverrides();
  // Moves Label away from its saved value, while the reset has put Speed back to 10, so the load
  // has to change both.
  OverrideConstStr(A("Label"), "changed");
  ASSERT_TRUE(KOBTest::Load(saved, PersistOverrides));
  EXPECT_EQ(RunInt("return Speed;"), 0x01020304);
  EXPECT_EQ(RunStr("return Label;"), "plain");
  EXPECT_EQ(KOBTest::Save(PersistOverrides), saved);
}

TEST_F(ConstTest, CorruptOverrideRecordsChangeNothing) {
  LoadAll();
  // The good save holds 77 and each round sets 5 before loading, so a value applied from a refused
  // record would show up as 77.
  OverrideConstInt(A("Speed"), 77);
  Bytes good = KOBTest::Save(PersistOverrides);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"truncated in the strings", Bytes(good.begin(), good.end() - 2)},
      {"negative int count", Cat({Le32(-1), Le32(0)})},
      {"huge int count", Cat({Le32(0x7FFFFFFF), Le32(0)})},
      {"name longer than the record", Cat({Le32(1), Le32(1000), Le32(5), Le32(0)})},
      {"huge string count", Cat({Le32(0), Le32(0x10000000)})},
  };
  for (const Case& c : cases) {
    OverrideConstInt(A("Speed"), 5);
    // In the truncated case the ints are complete and the fault comes only in the last string, so
    // nothing may be applied until the whole record has been read.
    EXPECT_THROW(KOBTest::Load(c.bytes, PersistOverrides), KOB::Persist::Exception) << c.what;
    s32 v = 0;
    LookupConstInt(A("Speed"), v);
    EXPECT_EQ(v, 5) << c.what;
  }
}

}  // namespace
}  // namespace TAZ
