/*
 * Checks the table of key functions: how a key file fills it, how a pressed key finds its
 * function, and how a binding is turned into text. Loading puts four camera functions at indices 0
 * to 3, so the file's first function is at index 4, and the tests count on these places. The
 * functions come out of these loads unbound; a test binds them by taking a copy with CopyTable,
 * setting keys in it and handing it back with SetTable. Key lookups also depend on the keys held
 * at that moment, so the fixture opens a window that injected key presses can reach.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "ZUN/screens/SetupKeys.h"
#include "platform/plEventInject.h"
#include "support/MemFS.h"

namespace {

using DOKA::CSetupKeys;
using DOKA::KeyFunction;
namespace Term = KOB::Terminal;
namespace Inject = Platform::Inject;

constexpr char kPath[] = "data/UserKeyFunctions.xml";

// A memory file system as the root, and the main window on SDL's off-screen driver so held keys
// can be pressed.
class SetupKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    // A "dummy" driver chosen from outside is kept; any other value, or none, is replaced by the
    // off-screen one.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // If the window can't be opened, this fatal failure keeps the test's body from running;
    // TearDown is still called.
    ASSERT_TRUE(KOB::RenderWindow::Init("test", 64, 64, 0, 0));
    // Handles what opening the window has queued, so that none of it comes after the window is set
    // active.
    Term::PumpMessages();
    Term::SetActive(true);
  }
  void TearDown() override {
    Term::Done();
    KOB::FS::SetRoot(nullptr);
    // Restored here rather than in the tests, so that a test ended early by a failed ASSERT can't
    // leave the category changed for the next.
    KOB::Debug::g_CatDebug.enabled = debugWas;
  }

  // The injected key has to be pumped through the message queue before a lookup sees it as held. A
  // key stays down until it is released with false, so each press needs its counterpart.
  void Hold(const char* sdlKey, bool down) {
    ASSERT_TRUE(Inject::Key(sdlKey, down));
    Term::PumpMessages();
  }

  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const KeyFunction& f : table.GetEntries()) ids.push_back(f.id);
    return ids;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  CSetupKeys table;
  bool debugWas = KOB::Debug::g_CatDebug.enabled;
};

TEST_F(SetupKeysTest, LoadPutsCameraFunctionsFirstAndNamesSections) {
  // The file puts several cases together: a section declared twice, a function inside a group, a
  // section never declared and an id used twice.
  mem->Put(
      kPath,
      "<any><section name='view' cname='[[1][Old][]]'/>\n"
      "<group><function id='Zoom' description='[[2][Zoom][]]' section='view'>Zoom(1);</function>"
      "</group>\n"
      "<function id='Odd' section='nowhere'>a();</function>\n"
      "<function id='Zoom' description='second'/>\n"
      "<section name='view' cname='[[3][View][]]'/></any>");
  table.Load(kPath);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"CamForward", "CamBack", "CamLeft", "CamRight", "Zoom",
                                             "Odd", "Zoom"}));
  const std::vector<KeyFunction>& e = table.GetEntries();
  EXPECT_EQ(e[0].description, "[[224][Move Camera Forward][]]");
  EXPECT_EQ(e[3].description, "[[227][Move Camera Right][]]");
  for (const KeyFunction& f : e) {
    // A key of -1 means that the function is not bound.
    EXPECT_EQ(f.key, -1) << f.id;
    EXPECT_EQ(f.modifiers, 0) << f.id;
  }
  // A nested function counts; a section declared again gives its later display name.
  EXPECT_EQ(e[4].script, "Zoom(1);");
  // The declaration that gives this name comes after the function in the file, so section names
  // can only be filled in once the whole file is read.
  EXPECT_EQ(e[4].section, "[[3][View][]]");
  // Undeclared sections (the cameras' "game" here) end up empty and are remembered without a name.
  EXPECT_EQ(e[0].section, "");
  EXPECT_EQ(e[5].section, "");
  // Looking up with at() throws for an absent key, so this checks that the section is remembered
  // as well as that its name is empty.
  EXPECT_EQ(table.GetSections().at("nowhere"), "");
  EXPECT_EQ(table.GetSections().at("game"), "");
  // Missing attributes are empty; the first of two equal ids is found.
  EXPECT_EQ(e[6].section, "");
  EXPECT_EQ(e[6].script, "");
  ASSERT_NE(table.FindByName("Zoom"), nullptr);
  EXPECT_EQ(table.FindByName("Zoom")->description, "[[2][Zoom][]]");
  // Ids are compared with regard to case.
  EXPECT_EQ(table.FindByName("zoom"), nullptr);
  // The result points into the table's own entries, so it should not be kept across a Load or
  // SetTable.
  EXPECT_EQ(table.FindByName("CamLeft"), &table.GetEntries()[2]);

  // A second load starts again from the cameras; the section map stays.
  mem->Put(kPath, "<k><function id='Solo' section='game'/></k>");
  table.Load(kPath);
  EXPECT_EQ(Ids(),
            (std::vector<std::string>{"CamForward", "CamBack", "CamLeft", "CamRight", "Solo"}));
  // The second file says nothing of "view", so its name can only come from the first load.
  EXPECT_EQ(table.GetSections().at("view"), "[[3][View][]]");
}

// Unlike a malformed file, a missing one throws. The cameras are in the table even then, so it is
// never left without its first four entries.
TEST_F(SetupKeysTest, MissingFileThrowsAndLeavesTheCameras) {
  EXPECT_THROW(table.Load("data/None.xml"), KOB::Exception);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"CamForward", "CamBack", "CamLeft", "CamRight"}));
}

std::vector<std::string> g_Echoed;
void Echo(const char* line) { g_Echoed.push_back(line); }

// A broken file is an error in the log, with or without the "Debug" category's critical errors:
// the camera functions and the functions before the error stay, and loading returns.
TEST_F(SetupKeysTest, MalformedFileIsLoggedAndKeepsWhatWasRead) {
  mem->Put(kPath, "<k><function id='A'>a();</function>\n<function id='B'></k>");
  // Kept to put the category's flags back after the loop.
  const KOB::s32 flags = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(Echo, Echo);
  for (const bool debug : {true, false}) {
    SCOPED_TRACE(debug);
    KOB::Debug::g_CatDebug.enabled = debug;
    g_Echoed.clear();
    EXPECT_NO_THROW(table.Load(kPath));
    EXPECT_EQ(Ids(),
              (std::vector<std::string>{"CamForward", "CamBack", "CamLeft", "CamRight", "A"}));
    EXPECT_EQ(table.GetEntries()[4].script, "a();");
    if (debug) {
      ASSERT_EQ(g_Echoed.size(), 1u);
      EXPECT_NE(g_Echoed[0].find("Error parsing 'data/UserKeyFunctions.xml:2:"), std::string::npos)
          << g_Echoed[0];
    }
  }
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = flags;
  // A truncated file and one that is not XML at all keep the cameras.
  for (const char* text : {"<k><function id='A'>a();</func", "\x01\x02 not xml", ""}) {
    mem->Put(kPath, text);
    EXPECT_NO_THROW(table.Load(kPath));
    // Only a lower bound, which leaves open whether the cut-off function is kept.
    EXPECT_GE(table.GetEntries().size(), 4u);
    EXPECT_EQ(table.GetEntries()[0].id, "CamForward");
  }
}

TEST_F(SetupKeysTest, FindByKeyNeedsTheExactModifiers) {
  mem->Put(kPath,
           "<k><function id='Plain'/><function id='Shifted'/><function id='Both'/>"
           "<function id='Again'/></k>");
  table.Load(kPath);
  std::vector<KeyFunction> copy;
  table.CopyTable(copy);
  // Four cameras and the file's four functions, so index 4 is Plain and index 7 is Again.
  ASSERT_EQ(copy.size(), 8u);
  copy[4].key = 'A';
  copy[5].key = 'A';
  copy[5].modifiers = DOKA::kBindShift;
  copy[6].key = 'A';
  copy[6].modifiers = DOKA::kBindCtrl | DOKA::kBindShift;
  copy[7].key = 'A';  // later in the table than Plain: never found
  // The keys set above are only in the copy until this call.
  table.SetTable(copy);
  EXPECT_EQ(table.FindByName("Shifted")->modifiers, DOKA::kBindShift);

  // Each case holds up to two keys. Left and right count as the same modifier, so Right Shift with
  // Left Ctrl finds Both. Ctrl alone has no function of its own and finds nothing; it does not
  // fall back to Plain.
  struct Case {
    const char* held[2];
    const char* found;
  } cases[] = {
      {{nullptr, nullptr}, "Plain"},
      {{"Left Shift", nullptr}, "Shifted"},
      {{"Right Shift", "Left Ctrl"}, "Both"},
      {{"Left Ctrl", nullptr}, nullptr},
  };
  for (const Case& c : cases) {
    for (const char* k : c.held)
      if (k) Hold(k, true);
    const KeyFunction* f = table.FindByKey('A');
    EXPECT_EQ(f ? f->id : "(none)", c.found ? c.found : "(none)") << (c.held[0] ? c.held[0] : "-");
    // Released before the next case, which would otherwise be looked up with these modifiers too.
    for (const char* k : c.held)
      if (k) Hold(k, false);
  }
  EXPECT_EQ(table.FindByKey('B'), nullptr);
  // The cameras still have key -1 and no modifiers, so a plain comparison would return CamForward
  // here.
  EXPECT_EQ(table.FindByKey(-1), nullptr) << "unbound functions are no match for -1";
}

TEST_F(SetupKeysTest, CameraKeysIgnoreModifiers) {
  // Starting from 9 shows that the call writes zeros to all four, even while the table has no
  // entries.
  int f = 9, b = 9, l = 9, r = 9;
  table.GetCameraKeys(f, b, l, r);  // before any load
  EXPECT_EQ(f + b + l + r, 0);

  mem->Put(kPath, "<k/>");
  table.Load(kPath);
  std::vector<KeyFunction> copy;
  table.CopyTable(copy);
  copy[0].key = 'W';
  // Only W is pressed below, without Ctrl, and the camera must still move forward.
  copy[0].modifiers = DOKA::kBindCtrl;
  copy[2].key = 'A';  // CamBack (1) and CamRight (3) stay unbound
  table.SetTable(copy);
  int codes[4] = {0, 0, 0, 0};
  table.GetCameraKeyCodes(codes);
  // The order is forward, back, left, right, with -1 for the unbound two.
  EXPECT_EQ(std::vector<int>(codes, codes + 4), std::vector<int>({'W', -1, 'A', -1}));
  Hold("W", true);
  Hold("A", true);
  table.GetCameraKeys(f, b, l, r);
  EXPECT_EQ(std::vector<int>({f, b, l, r}), std::vector<int>({1, 0, 1, 0}));
  Hold("W", false);
  table.GetCameraKeys(f, b, l, r);
  EXPECT_EQ(std::vector<int>({f, b, l, r}), std::vector<int>({0, 0, 1, 0}));
  Hold("A", false);
}

TEST(SetupKeysText, DisplayPartsOfBindings) {
  // Key 116 with modifiers 3 gives all three parts: Ctrl+, Shift+ and F5. Keys 16 and 17 are Shift
  // and Ctrl themselves, so they show only their prefix and no name. For 37 and 300, which can't
  // be bound, even the prefixes are dropped.
  struct Case {
    int key, modifiers;
    const char *ctrl, *shift, *name;
  } cases[] = {
      {-1, 0, "", "", "[[223][key not set][]]"},
      {'A', DOKA::kBindCtrl, "[[228][Ctrl+][]]", "", "[[149][A][]]"},
      {16, DOKA::kBindShift, "", "[[229][Shift+][]]", ""},
      {17, DOKA::kBindCtrl, "[[228][Ctrl+][]]", "", ""},
      {116, 3, "[[228][Ctrl+][]]", "[[229][Shift+][]]", "[[195][F5][]]"},
      {221, 0, "", "", "[[][]][]]"},
      {220, 0, "", "", "[[221][\\][]]"},
      {37, 3, "", "", ""},  // the Left arrow cannot be bound
      {300, 1, "", "", ""},
  };
  for (const Case& c : cases) {
    KeyFunction f;
    f.key = c.key;
    f.modifiers = c.modifiers;
    // Filled beforehand, so that an expected empty part proves the function cleared it.
    std::string ctrl = "x", shift = "x", name = "x";
    CSetupKeys::GetKeyText(f, ctrl, shift, name);
    EXPECT_EQ(ctrl, c.ctrl) << c.key;
    EXPECT_EQ(shift, c.shift) << c.key;
    EXPECT_EQ(name, c.name) << c.key;
  }
}

TEST(SetupKeysText, KeyNameTableRows) {
  int rows = 0, previous = -2;
  bool ascending = true;
  for (const DOKA::KeyNameRow* r = DOKA::KeyNameTable; r->name; ++r) {
    ++rows;
    // Codes must rise strictly, so a repeated code fails too. A row with -1 is exempt, wherever it
    // stands.
    if (r->vk != -1 && r->vk <= previous) ascending = false;
    previous = r->vk;
  }
  EXPECT_EQ(rows, 98);
  EXPECT_TRUE(ascending);
  // The codes mostly sit on the edges of allowed ranges, such as 90 and 91, 127 and 128, 165 and
  // 166, or 222 and 223.
  struct Case {
    int vk;
    bool allowed;
  } cases[] = {{8, true},   {12, false},  {13, true},   {20, false}, {32, true},   {37, false},
               {40, false}, {45, true},   {47, false},  {48, true},  {90, true},   {91, false},
               {111, true}, {127, true},  {128, false}, {160, true}, {165, true},  {166, false},
               {186, true}, {192, false}, {219, true},  {222, true}, {223, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(CSetupKeys::IsKeyAllowed(c.vk), c.allowed) << c.vk;
}

TEST_F(SetupKeysTest, CopyAndSetTableAreDeepCopies) {
  mem->Put(kPath, "<k><function id='One'>x();</function></k>");
  table.Load(kPath);
  std::vector<KeyFunction> copy(3);  // replaced, not appended to
  table.CopyTable(copy);
  ASSERT_EQ(copy.size(), 5u);
  copy[4].key = 'Q';
  // The copy was changed, but the table is still unbound until SetTable.
  EXPECT_EQ(table.FindByName("One")->key, -1);
  table.SetTable(copy);
  copy[4].key = 'R';
  EXPECT_EQ(table.FindByName("One")->key, 'Q');
  // An empty table is accepted and takes the cameras away as well.
  table.SetTable({});
  EXPECT_EQ(table.FindByName("One"), nullptr);
  int f = 9, b = 9, l = 9, r = 9;
  table.GetCameraKeys(f, b, l, r);  // indices beyond an emptied table
  EXPECT_EQ(f + b + l + r, 0);
}

// The sample data's key functions load without a parse error.
TEST_F(SetupKeysTest, SampleFileLoads) {
  std::ifstream in(std::filesystem::path(ZUN_SAMPLE_DATA) / "Data/UserKeyFunctions.xml");
  ASSERT_TRUE(in);
  // The sample is read from disk and put in memory, as the root holds only what the test puts
  // there.
  mem->Put(kPath, std::string(std::istreambuf_iterator<char>(in), {}));
  KOB::Debug::g_CatDebug.enabled = true;
  table.Load(kPath);
  // More than the four cameras, so at least one function came from the file.
  EXPECT_GT(table.GetEntries().size(), 4u);
  EXPECT_EQ(table.GetEntries()[0].section, table.GetSections().at("game"));
  // A section that is not declared ends up empty, so this also shows that each section used in the
  // sample has a display name.
  for (const KeyFunction& f : table.GetEntries()) EXPECT_FALSE(f.section.empty()) << f.id;
}

}  // namespace
