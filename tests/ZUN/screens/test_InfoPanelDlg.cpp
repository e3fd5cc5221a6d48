// The information panel over a desktop in memory with the sample layout, on a small world whose
// classes carry the panel's statics: the tag table of body lines, the caption controls, buttons
// shown and verified by stub scripts and pressed (at once, through target mode, refused), links,
// the unit phrase letter, and the panel inside the in-game interface.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../ConstructionFixture.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "TAZSC/scFuncOps.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InfoPanelDlg.h"
#include "../../DOKA/MemDesktop.h"

namespace ZUNTest {
namespace {

using DOKA::CInfoPanelDlg;
using Panel = CInfoPanelDlg;

// A file that cannot be opened fails the running test through EXPECT_TRUE but does not stop it:
// the caller then goes on with an empty string. Binary mode keeps the bytes of fonts as they are
// on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An uncompressed 32-bit TGA, top row first, of one colour.
std::string Tga(int w, int h, unsigned argb = 0xFF808080u) {
  // The 18-byte header starts as zeros, so the fields not set below say: no image id, no colour
  // map, origin 0,0.
  std::string t(18, '\0');
  // Image type 2 is uncompressed true colour, so the pixels can follow the header as plain bytes.
  t[2] = 2;
  // Width and height are 16-bit, low byte first: 160 is written as A0 00. A size above 65535 would
  // not fit.
  t[12] = char(w & 0xFF), t[13] = char(w >> 8), t[14] = char(h & 0xFF), t[15] = char(h >> 8);
  // 32 bits per pixel; in 0x28, bit 5 puts the first row at the top and the low four bits count 8
  // alpha bits.
  t[16] = 32, t[17] = 0x28;
  // Each pixel goes out lowest byte first, which is the blue, green, red, alpha order of TGA:
  // 0xFF808080 becomes 80 80 80 FF.
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < 4; ++k) t += char((argb >> (8 * k)) & 0xFF);
  return t;
}

// Class statics of the test classes; the verifiers and actions print what they see.
const char* const kClassesWithPanels[][2] = {
    {"Sign", R"(<parent id="Building"/>
       <static_str id="icon" value="sign.tga"/>
       <static_str id="infopanel_caption" value=":return &quot;Sign&quot;;"/>
       <static_str id="infopanel_text" value=":return &quot;first line\nsecond&lt;important&gt;&quot;;"/>
       <static_str id="infopanel_button2_icon" value="ui/b2.tga"/>
       <static_str id="infopanel_button2_script_verify" value=":button_state = 1; description = &quot;two&quot;; return this.mode;"/>
       <static_str id="infopanel_button2_script" value=":this.level = this.level + 1; Write(&quot;pressed &quot;); Write(pos.z); Write(&quot; &quot;); WriteLn(button_state);"/>
       <static_str id="infopanel_button3_script_verify" value=":return 2;"/>
       <member_int id="level"/><member_int id="mode"/>)"},
    {"Marker", R"(<parent id="Building"/>
       <static_str id="infopanel_caption" value=":return &quot;Marker&quot;;"/>
       <static_str id="infopanel_text" value=":return &quot;plain&quot;;"/>
       <static_str id="infopanel_button1_icon" value="ui/b1.tga"/>
       <static_str id="infopanel_button1_script_verify" value=":return 2;"/>
       <static_str id="infopanel_button1_script_verify_target" value=":description = &quot;target &quot; + this.family; return this.level;"/>
       <static_str id="infopanel_button1_script" value=":WriteLn(&quot;acted&quot;);"/>
       <member_int id="level"/><member_str id="family"/>)"},
    {"Mute", R"(<parent id="Building"/>)"},
    {"Barracks", R"(<parent id="Building"/>
       <static_str id="infopanel_text" value=":return &quot;drill&quot;;"/>
       <static_str id="infopanel_button1_icon" value="ui/b1.tga"/>
       <static_str id="infopanel_button1_script_verify" value=":return 2;"/>
       <static_str id="infopanel_button1_script_verify_target" value=":return 1;"/>
       <member_str id="family"/>)"},
    {"BarbarianTownHall", R"(<parent id="Building"/><member_str id="family"/>)"},
    {"Walker", R"(<parent id="Unit"/><static_int id="gender" value="2"/><member_int id="activity"/>)"},
    {"Child", R"(<parent id="Walker"/>)"},
    {"Counter", R"(<parent id="Building"/>
       <static_str id="infopanel_text" value=":return this.family;"/><member_str id="family"/>)"},
    {"Stranger", R"(<parent id="Unit"/><static_int id="gender" value="5"/>)"},
};

// One text for the whole program, because the console writer set in SetUp is a lambda without
// captures and cannot reach the fixture. It outlives each test, hence the clearing in SetUp.
std::string& Console() {
  static std::string text;
  return text;
}

// The fixture owns the panel by a raw pointer. A test opens at most one through it, triggers it
// with Command and reads what the stub scripts printed with Take.
struct InfoPanelTest : ConstructionFixture {
  void PutExtraFiles() override {
    // Each pair becomes one class file: the first string names the file, the second is the body
    // put between the class tags.
    for (const auto& c : kClassesWithPanels)
      mem->Put(std::string("classes/") + c[0] + ".sc.xml", std::string("<class>") + c[1] + "</class>");
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    mem->Put("data/doka/InfoPanel.ini", ReadFile(doka + "InfoPanel.ini"));
    mem->Put("data/doka/GalleryStyles.ini", ReadFile(doka + "GalleryStyles.ini"));
    mem->Put("data/doka/InGameInterface.ini", ReadFile(doka + "InGameInterface.ini"));
    // All three font names get the same test font, so the layout loads without the real fonts and
    // text measures the same for each of them.
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + font, ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    mem->Put("ui/doka/InfoPanel/EmptyButton.tga", Tga(160, 80));
    mem->Put("ui/b1.tga", Tga(160, 80));
    mem->Put("ui/b2.tga", Tga(160, 80));
    // Caption icons live in this folder: a class or a caller gives the bare name, such as
    // sign.tga, and the panel adds the path. The button pictures above are named with their full
    // path instead.
    mem->Put("UI/Icons/sign.tga", Tga(64, 64));
    mem->Put("UI/Icons/given.tga", Tga(64, 64));
    mem->Put("ui/water.tga", Tga(16, 16));
    // The two view scripts print different words and the object's family, so a test can tell which
    // one ran and for which object.
    mem->Put("Data/Scripts/Functions/ViewObject.vqs",
             "void ViewObject(object o)\n{\n  WriteLn(\"view \" + o.family);\n}\n");
    mem->Put("Data/Scripts/Functions/SelectAndViewObject.vqs",
             "void SelectAndViewObject(object o)\n{\n  WriteLn(\"select \" + o.family);\n}\n");
  }
  void SetUp() override {
    // The base comes first, as it prepares the world and files the rest relies on. The console is
    // cleared before the writer is set, so output of an earlier test does not count here.
    ConstructionFixture::SetUp();
    DOKA::SetResourceLoader(&resources);
    Console().clear();
    // The text arrives with its length and is appended, so several writes of one script line up as
    // one string.
    TAZSC::SetConsoleWriter([](const char* text, std::size_t n) { Console().append(text, n); });
  }
  // The panel goes first, while the loader, the desktop and the base fixture's world still exist.
  // Tests that made none leave the pointer null, which delete accepts.
  void TearDown() override {
    delete panel;
    panel = nullptr;
    TAZSC::SetConsoleWriter(nullptr);
    // The loader is a member of this fixture, so the global pointer to it must be dropped before
    // the fixture is destroyed.
    DOKA::SetResourceLoader(nullptr);
    ConstructionFixture::TearDown();
  }
  // Call this once per test: TearDown deletes only the panel stored last. The check is an EXPECT
  // because an ASSERT cannot be used in a function that returns a value.
  Panel* Open() {
    panel = new Panel(screen.desktop, true);
    EXPECT_TRUE(panel->IsReady());
    return panel;
  }
  DOKA::CUIButton* Button(int id) { return panel->GetControl<DOKA::CUIButton>(id); }
  // Reads the control's own visible style. The id must exist in the layout, since the result of
  // the lookup is used without a null check.
  bool Shown(int id) { return panel->GetControl<DOKA::CUIControl>(id)->HasStyle(DOKA::kStyleVisible); }
  bool Enabled(int id) { return !Button(id)->HasStyle(DOKA::kStyleDisabled); }
  // Hands the panel the button command directly, so its effects are done on return. The button
  // itself is bypassed: a command for a disabled button still reaches the panel, which lets tests
  // check that the panel refuses it.
  void Command(int id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    panel->HandleMessage(&m);
  }
  // Empties the console as it reads, so each check sees only what was printed since the previous
  // Take.
  std::string Take() {
    std::string out = Console();
    Console().clear();
    return out;
  }

  DokaTest::MemDesktop screen{640, 480};
  DOKA::CDefRL resources;
  Panel* panel = nullptr;
};

TEST_F(InfoPanelTest, TagTable) {
  Open();
  // Stops here without the patterns, as every row below depends on them.
  ASSERT_TRUE(panel->HasPatterns());
  const struct {
    const char* line;
    const char* text;
    bool important;
    int link;
    const char* icon;
    const char* background;
    int lines;
  } cases[] = {
      {"plain words", "plain words", false, 0, "", "", 0},
      {"abc<link 1234>", "abc", false, 1234, "", "", 0},
      {"< important >x<important>", "x<important>", true, 0, "", "", 0},
      {"<link >no number", "no number", false, 0, "", "", 0},
      {"<link>x", "<link>x", false, 0, "", "", 0},
      // Object handles are negative.
      {"x<link -2560>", "x", false, -2560, "", "", 0},
      // Two tags on a line: each name ends at its own bracket.
      {"<icon a.tga> x <background b.tga>", " x ", false, 0, "a.tga", "b.tga", 0},
      {"<icon a.tga><icon c.tga>y", "<icon c.tga>y", false, 0, "a.tga", "", 0},
      {"<icon   my pic.tga   >z", "z", false, 0, "my pic.tga", "", 0},
      {"<lines 3>t<link 7><important>", "t", true, 7, "", "", 3},
      {"<icon >", "<icon >", false, 0, "", "", 0},
      {"a > b <background x>", "a > b ", false, 0, "", "x", 0},
  };
  for (const auto& c : cases) {
    const Panel::ParsedLine p = panel->ParseLine(c.line);
    EXPECT_EQ(p.text, c.text) << c.line;
    EXPECT_EQ(p.important, c.important) << c.line;
    EXPECT_EQ(p.link, c.link) << c.line;
    EXPECT_EQ(p.icon, c.icon) << c.line;
    EXPECT_EQ(p.background, c.background) << c.line;
    EXPECT_EQ(p.lines, c.lines) << c.line;
  }
}

// The letter is the slot as an unsigned 32-bit number modulo 3. Slot -1 is 4294967295, remainder
// 0, so 'a'; -2 gives remainder 2, so 'c'. A signed remainder would be negative for these and give
// a character before 'a'.
TEST_F(InfoPanelTest, UnitPhraseLetterTakesTheSlotRemainderUnsigned) {
  const struct {
    int slot;
    char letter;
  } cases[] = {{0, 'a'}, {1, 'b'}, {5, 'c'}, {-1, 'a'}, {-2, 'c'}, {-3, 'b'}, {-8388608, 'c'}};
  for (const auto& c : cases) {
    // Gender alternates with the slot's parity, so letters are checked on both male and female
    // names.
    const std::string name = Panel::UnitPhraseName(12, c.slot % 2 == 0, c.slot);
    // The letter stands just before the four characters of ".wav", five from the end. A name that
    // does not end in 'v' compares 0 instead and fails.
    EXPECT_EQ(name.back() == 'v' ? name[name.size() - 5] : 0, c.letter) << c.slot;
  }
  EXPECT_EQ(Panel::UnitPhraseName(3, true, 1), "CurrentLanguage/UnitPhrases/3-male-b.wav");
  EXPECT_EQ(Panel::UnitPhraseName(-4, false, 2), "CurrentLanguage/UnitPhrases/-4-female-c.wav");
}

TEST_F(InfoPanelTest, TextModeCaptionsListAndIcon) {
  Open();
  // Line breaks split the body into three rows. The 0x7F character after "one" must not reach the
  // list, as the first row is expected to read just "one".
  panel->SetText("Short", "one\x7f\ntwo<important>\n<icon ui/water.tga>three", "given.tga");
  EXPECT_FALSE(panel->ShowsObject());
  EXPECT_EQ(panel->GetButtonImageName(Panel::kIdIcon), "UI/Icons/given.tga");
  EXPECT_TRUE(Shown(Panel::kIdCaption));
  EXPECT_FALSE(Shown(Panel::kIdCaptionLong));
  EXPECT_TRUE(Shown(Panel::kIdList));
  // The panel has two lists and shows one: this one belongs to a panel with buttons, and plain
  // text has none.
  EXPECT_FALSE(Shown(Panel::kIdListButtons));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Shown(Panel::kIdButton1 + i)) << i;
  auto* list = panel->GetControl<DOKA::CUISList>(Panel::kIdList);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_STREQ(list->GetItem(0)->text, "one");
  EXPECT_TRUE(panel->GetLine(Panel::kIdList, 1)->important);
  // An icon inside the body keeps its name as written, unlike the caption icon, which gets the
  // icon folder in front.
  EXPECT_EQ(panel->GetLine(Panel::kIdList, 2)->icon, "ui/water.tga");
  // The panel's bottom follows the lines: the list is as high as its lines.
  const DOKA::Rect before = panel->Bounds();
  // Twelve rows against the three before: the panel must grow downwards, with its top edge staying
  // where it was.
  panel->SetText("Short", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", "");
  EXPECT_GT(panel->Bounds().Height(), before.Height());
  EXPECT_EQ(panel->Bounds().top, before.top);
  // A caption of two lines goes to the taller caption (the tests' font is too narrow to wrap).
  panel->SetText("A caption\non two lines", "x", "");
  EXPECT_FALSE(Shown(Panel::kIdCaption));
  EXPECT_TRUE(Shown(Panel::kIdCaptionLong));
  // Names that leave the data folders are not loaded.
  panel->SetText("c", "<icon ../../etc/passwd>x", "../given.tga");
  EXPECT_EQ(panel->GetButtonImageName(Panel::kIdIcon), "");
}

TEST_F(InfoPanelTest, ButtonsFromTheClassAreVerifiedAndPressed) {
  TAZ::GameObject* sign = Place("Sign", Point(4000, 4000));
  // A reference to the object's live members: a value changed through it is what the scripts read
  // when the panel next runs them.
  auto& members = sign->GetClassInstance();
  // Button 2's verifier returns this member, so 2 must be set before the object is shown for the
  // button to start enabled.
  members.SetMemberInt(Atom("mode"), 2);
  Open();
  panel->SetObject(sign->GetHandle());
  EXPECT_EQ(panel->GetCaption(), "Sign");
  EXPECT_EQ(panel->GetBodyText(), "first line\nsecond<important>");
  EXPECT_EQ(panel->GetButtonImageName(Panel::kIdIcon), "UI/Icons/sign.tga");
  // Only button 2 names an icon: all four show, the others with the empty picture.
  ASSERT_TRUE(panel->HasButtons());
  EXPECT_TRUE(Shown(Panel::kIdListButtons));
  EXPECT_FALSE(Shown(Panel::kIdList));
  // Buttons are counted from 0 here but from 1 in the class statics: row 1 is infopanel_button2.
  const struct {
    int button;
    const char* image;
    bool enabled;
  } expected[] = {{0, Panel::kEmptyButton, false},
                  {1, "ui/b2.tga", true},
                  // Verified 2 without an icon: enabled on the empty picture.
                  {2, Panel::kEmptyButton, true},
                  {3, Panel::kEmptyButton, false}};
  for (const auto& e : expected) {
    const int id = Panel::kIdButton1 + e.button;
    EXPECT_TRUE(Shown(id)) << e.button;
    EXPECT_EQ(panel->GetButtonImageName(id), e.image) << e.button;
    EXPECT_EQ(Enabled(id), e.enabled) << e.button;
  }
  // The verifier set button_state to 1, which selects the picture's row, and its description
  // became the help text checked next.
  EXPECT_EQ(Button(Panel::kIdButton1 + 1)->GetRow(), 1);
  EXPECT_STREQ(Button(Panel::kIdButton1 + 1)->GetHelpText({}), "two");
  auto* list = panel->GetControl<DOKA::CUISList>(Panel::kIdListButtons);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_STREQ(list->GetItem(1)->text, "second");

  // A refresh keeps the pictures, so a button under the mouse stays hot.
  Button(Panel::kIdButton1 + 1)->OnMouse(DOKA::kMsgMouseEnter, DOKA::Point{60, 150});
  ASSERT_EQ(Button(Panel::kIdButton1 + 1)->GetState(), DOKA::kButtonHot);
  // Compared by address after the refresh: an equal picture loaded again would not be enough.
  const DOKA::CBitmap* picture = Button(Panel::kIdButton1 + 1)->GetImage();
  panel->Refresh();
  EXPECT_EQ(Button(Panel::kIdButton1 + 1)->GetState(), DOKA::kButtonHot);
  EXPECT_EQ(Button(Panel::kIdButton1 + 1)->GetImage(), picture);
  // A click on an enabled button runs its action with the verifier's state and no position.
  Command(Panel::kIdButton1 + 1);
  EXPECT_EQ(members.GetMemberInt(Atom("level")), 1);
  // The action prints pos.z and then button_state. 2147483647, the largest signed 32-bit value, is
  // what a script sees when there is no position; the 1 comes from the verifier.
  EXPECT_EQ(Take(), "pressed 2147483647 1\n");
  // Verifier results: 3 shows the button enabled but a press does nothing; 1 disables it; 0
  // shows the empty picture, disabled.
  const struct {
    int mode;
    bool enabled;
    const char* image;
  } modes[] = {{3, true, "ui/b2.tga"}, {1, false, "ui/b2.tga"}, {0, false, Panel::kEmptyButton}};
  // The level stays at 1 from the press above through all three modes. Command also delivers
  // presses for the disabled ones, so the panel must decide by the verifier's result.
  for (const auto& m : modes) {
    members.SetMemberInt(Atom("mode"), m.mode);
    panel->Refresh();
    EXPECT_EQ(Enabled(Panel::kIdButton1 + 1), m.enabled) << m.mode;
    EXPECT_EQ(panel->GetButtonImageName(Panel::kIdButton1 + 1), m.image) << m.mode;
    Command(Panel::kIdButton1 + 1);
    EXPECT_EQ(members.GetMemberInt(Atom("level")), 1) << m.mode;
  }
  // A button without an action script does nothing either.
  Command(Panel::kIdButton1 + 2);
  // The console was last emptied before the modes loop, so this also shows that none of its
  // presses ran the action.
  EXPECT_EQ(Take(), "");
}

TEST_F(InfoPanelTest, TargetVerifierActsAtOnceOrWaitsForATarget) {
  TAZ::GameObject* marker = Place("Marker", Point(4000, 4000));
  auto& members = marker->GetClassInstance();
  members.SetMemberString(Atom("family"), "Iulii");
  Open();
  panel->SetObject(marker->GetHandle());
  ASSERT_TRUE(Enabled(Panel::kIdButton1));
  // 3: acts at once, no target mode.
  members.SetMemberInt(Atom("level"), 3);
  // The ordinary verifier keeps returning 2, so the button stays enabled; the press then asks the
  // target verifier, whose answer is the level member.
  Command(Panel::kIdButton1);
  EXPECT_EQ(Take(), "acted\n");
  EXPECT_EQ(panel->GetTargetButton(), -1);
  // 2: target mode with the mouse captured, the description as body, every button disabled.
  members.SetMemberInt(Atom("level"), 2);
  Command(Panel::kIdButton1);
  EXPECT_EQ(Take(), "");
  // The waiting button is counted from 0, and -1 means that none waits.
  EXPECT_EQ(panel->GetTargetButton(), 0);
  EXPECT_EQ(screen.desktop->GetCapture(), panel);
  EXPECT_EQ(panel->GetBodyText(), "target Iulii");
  EXPECT_FALSE(Enabled(Panel::kIdButton1));
  // A left press in the world fires the action at the point (none here: no terrain cursor).
  panel->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{100, 100});
  EXPECT_EQ(Take(), "acted\n");
  EXPECT_EQ(panel->GetTargetButton(), -1);
  // Drops any capture left after the fired action, so the loop below starts without one.
  screen.desktop->SetCapture(nullptr);
  // Escape and a right press leave target mode.
  for (int leave = 0; leave < 2; ++leave) {
    // Runs the verifiers again, so the button is enabled for the next press. The level is still 2,
    // so both passes enter target mode.
    panel->Refresh();
    Command(Panel::kIdButton1);
    ASSERT_EQ(panel->GetTargetButton(), 0) << leave;
    if (leave == 0) {
      // A result of 0 means the panel used the key; 1 would leave it to others.
      EXPECT_EQ(panel->OnTerminalKey(KOB::Terminal::KeyEvent{2, 27, 0}), 0);
    } else {
      panel->OnMouse(DOKA::kMsgRightDown, DOKA::Point{100, 100});
    }
    EXPECT_EQ(panel->GetTargetButton(), -1) << leave;
    EXPECT_EQ(screen.desktop->GetCapture(), nullptr) << leave;
    EXPECT_EQ(panel->GetBodyText(), "plain") << leave;
    EXPECT_TRUE(Enabled(Panel::kIdButton1)) << leave;
  }
  // Leaving by either way must not run the action.
  EXPECT_EQ(Take(), "");
  // While waiting, a verifier turning to 3 fires on the next refresh; 4 ends the mode.
  Command(Panel::kIdButton1);
  // Changing the member alone does nothing: the panel sees it only when the refresh runs the
  // target verifier again.
  members.SetMemberInt(Atom("level"), 3);
  panel->Refresh();
  EXPECT_EQ(Take(), "acted\n");
  members.SetMemberInt(Atom("level"), 2);
  Command(Panel::kIdButton1);
  members.SetMemberInt(Atom("level"), 4);
  panel->Refresh();
  EXPECT_EQ(panel->GetTargetButton(), -1);
  EXPECT_EQ(screen.desktop->GetCapture(), nullptr);
  EXPECT_EQ(Take(), "");
}

TEST_F(InfoPanelTest, LinkedLineSelectsItsObjectAndStaleHandlesClear) {
  TAZ::GameObject* target = Place("Marker", Point(4000, 4000));
  target->GetClassInstance().SetMemberString(Atom("family"), "Cornelii");
  Open();
  const std::string h = std::to_string(target->GetHandle());
  // The first link carries the real handle, written in decimal, and the second a number that
  // belongs to no object.
  panel->SetText("links", ("abc<link " + h + ">\n<link 77>dead").c_str(), "");
  auto* list = panel->GetControl<DOKA::CUISList>(Panel::kIdList);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_STREQ(list->GetItem(0)->text, "abc");
  for (int line : {0, 1}) {
    // Builds the message a list sends for a clicked row: the row in param1, the list as source and
    // the panel as target.
    DOKA::CMessage m;
    m.code = DOKA::kMsgListClick;
    m.param1 = DOKA::MessageParam(line);
    m.sourceKind = DOKA::kSourceWindow;
    m.source = list;
    m.target = panel;
    panel->HandleMessage(&m);
  }
  // Two clicks but one line of output: the dead link runs no script.
  EXPECT_EQ(Take(), "select Cornelii\n");
  // A shown object that goes is cleared at the next refresh.
  panel->SetObject(target->GetHandle());
  EXPECT_EQ(panel->GetBodyText(), "plain");
  // The panel is still showing this object. It keeps a handle, so the refresh can find that the
  // object is gone and fall back to 0, an empty body and no buttons.
  TAZ::DestroyObject(target);
  panel->Refresh();
  EXPECT_EQ(panel->GetObject(), 0);
  EXPECT_EQ(panel->GetBodyText(), "");
  EXPECT_FALSE(panel->HasButtons());
}

TEST_F(InfoPanelTest, SpaceCyclesTheBarbarianTownHallsWhileABarracksButtonWaits) {
  TAZ::GameObject* barracks = Place("Barracks", Point(2000, 2000));
  // The family doubles as a label in the stub's output; the first letter picks the place, so
  // "first" stands at x 6000 and "second" at 8000.
  for (const char* name : {"first", "second"})
    Place("BarbarianTownHall", Point(name[0] == 'f' ? 6000 : 8000, 6000))
        ->GetClassInstance()
        .SetMemberString(Atom("family"), name);
  Open();
  panel->SetObject(barracks->GetHandle());
  const KOB::Terminal::KeyEvent space{2, 32, 32};
  // Without a waiting button Space is not the panel's.
  EXPECT_EQ(panel->OnTerminalKey(space), 1);
  // The target verifier of this class returns 1, which also makes the button wait for a target.
  Command(Panel::kIdButton1);
  ASSERT_EQ(panel->GetTargetButton(), 0);
  // The counter lives as long as the program: the first press of a fresh one views the first.
  std::vector<std::string> viewed;
  // Three presses over two halls: the third must come back to the hall of the first.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(panel->OnTerminalKey(space), 0);
    viewed.push_back(Take());
  }
  // Only the alternation is checked, not which hall comes first, since the counter may have been
  // moved by an earlier test in the same program.
  EXPECT_NE(viewed[0], viewed[1]);
  EXPECT_EQ(viewed[0], viewed[2]);
  for (const std::string& v : viewed) EXPECT_TRUE(v == "view first\n" || v == "view second\n") << v;
  // A click on the icon views the object shown.
  barracks->GetClassInstance().SetMemberString(Atom("family"), "castra");
  Command(Panel::kIdIcon);
  EXPECT_EQ(Take(), "view castra\n");
}

TEST_F(InfoPanelTest, UnitVoiceNamesThePhraseOfActivityGenderAndSlot) {
  // Gender numbers are matched with these constants: the Walker's 2 is Female, while the
  // Stranger's 5 matches neither.
  SetConstants(std::string(kConstants) + "Male = 1\nFemale = 2\n");
  mem->Put("Data/Scripts/Functions/Infopanels/HumanActivityId.vqs",
           "int HumanActivityId(object this)\n{\n  return this.activity;\n}\n");
  TAZ::GameObject* walker = Place("Walker", Point(2000, 2000));
  // The slot depends on how many objects were made before, so the expected name is computed from
  // the handle instead of being written out.
  const std::string name = Panel::UnitPhraseName(7, false, TAZ::Handle{walker->GetHandle()}.Slot());
  walker->GetClassInstance().SetMemberInt(Atom("activity"), 7);
  // The phrase must exist.
  EXPECT_EQ(Panel::GetUnitVoice(walker), "");
  // Only the file's presence counts here, so four bytes are enough.
  mem->Put(name, "RIFF");
  EXPECT_EQ(Panel::GetUnitVoice(walker), name);
  EXPECT_NE(name.find("7-female-"), std::string::npos) << name;
  // No activity, a child, a gender that is no constant, a building: no voice.
  walker->GetClassInstance().SetMemberInt(Atom("activity"), -1);
  EXPECT_EQ(Panel::GetUnitVoice(walker), "");
  // The Child inherits the Walker's gender and activity, so the missing voice comes from its class
  // and not from absent data.
  EXPECT_EQ(Panel::GetUnitVoice(Place("Child", Point(2000, 3000))), "");
  EXPECT_EQ(Panel::GetUnitVoice(Place("Stranger", Point(2000, 4000))), "");
  EXPECT_EQ(Panel::GetUnitVoice(Place("Sign", Point(2000, 5000))), "");
  // Without sounds every class is "silence", kept for the program's life.
  EXPECT_EQ(Panel::GetClassSound(walker->GetClass()), "silence");
}

TEST_F(InfoPanelTest, TheTickRunsTheScriptsAgainEverySecond) {
  // The clock is set before the panel opens, so the ticks count from 1000.
  screen.terminal->SetTime(1000);
  TAZ::GameObject* counter = Place("Counter", Point(2000, 2000));
  auto& members = counter->GetClassInstance();
  members.SetMemberString(Atom("family"), "a");
  Open();
  panel->SetObject(counter->GetHandle());
  EXPECT_EQ(panel->GetBodyText(), "a");
  members.SetMemberString(Atom("family"), "b");
  // Times are milliseconds after the opening. At 999 the tick is not yet due and the old text
  // stands; at 1000 it runs the text script again and picks up "b".
  const struct {
    unsigned at;
    const char* body;
  } steps[] = {{999, "a"}, {1000, "b"}, {1500, "b"}, {2000, "b"}};
  for (const auto& step : steps) {
    screen.terminal->SetTime(1000 + step.at);
    screen.Pass();
    EXPECT_EQ(panel->GetBodyText(), step.body) << step.at;
  }
  // Every tick posts the next one.
  members.SetMemberString(Atom("family"), "c");
  // The last step left the clock at 3000, so the next tick is due by 4000 and one pass must show
  // the new value.
  screen.terminal->SetTime(4000);
  screen.Pass();
  EXPECT_EQ(panel->GetBodyText(), "c");
}

TEST_F(InfoPanelTest, WithoutItsLayoutThereIsNoPanel) {
  // The layout is removed before the panel is made, because the constructor is what reads it.
  mem->files.erase("data/doka/InfoPanel.ini");
  // Made directly, as Open expects a ready panel; stored in the fixture so TearDown deletes it.
  panel = new Panel(screen.desktop, false);
  EXPECT_FALSE(panel->IsReady());
  EXPECT_FALSE(panel->HasPatterns());
  EXPECT_EQ(DOKA::CreateInfoPanel(nullptr), nullptr);
}

TEST_F(InfoPanelTest, TheInterfaceShowsObjectsWithTextAndClosesOnEmptyText) {
  // A second desktop, since the interface is laid out for 1024 x 768 and the fixture's is 640 x
  // 480.
  DokaTest::MemDesktop big{1024, 768};
  auto* ui = new DOKA::CInGameInterfaceDlg(big.desktop);
  // Rectangles include their last pixel, so 0 to 1023 is 1024 wide.
  ui->SetRect(DOKA::Rect{0, 0, 1023, 767}, true, true);
  ASSERT_TRUE(ui->IsReady());
  TAZ::GameObject* sign = Place("Sign", Point(4000, 4000));
  TAZ::GameObject* mute = Place("Mute", Point(6000, 4000));
  ui->ShowObjectInfo(sign->GetHandle(), true);
  ASSERT_TRUE(ui->IsInfoPanelOpen());
  auto* shown = dynamic_cast<CInfoPanelDlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kInfoPanel));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsLargeLayout());
  EXPECT_EQ(shown->GetObject(), sign->GetHandle());
  // An empty control of the layout marks where the large panel goes. Its bottom is not compared,
  // because the panel's height follows its lines.
  const DOKA::Rect place = ui->GetControl<DOKA::CUIControl>(DOKA::CInGameInterfaceDlg::kIdPlaceInfoLarge)->Bounds();
  EXPECT_EQ(shown->Bounds().left, place.left);
  EXPECT_EQ(shown->Bounds().top, place.top);
  EXPECT_EQ(shown->Bounds().right, place.right);
  EXPECT_FALSE(ui->IsMinimapShown());
  // The small layout replaces the large panel.
  ui->ShowInfoText("Caption", "text", "", false);
  // Fetched again, because switching the layout replaces the panel and the earlier pointer must
  // not be used.
  shown = dynamic_cast<CInfoPanelDlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kInfoPanel));
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->IsLargeLayout());
  EXPECT_EQ(shown->GetBodyText(), "text");
  // An object without panel text closes the panel.
  ui->ShowObjectInfo(mute->GetHandle(), false);
  EXPECT_FALSE(ui->IsInfoPanelOpen());
  // The interface must go before the local desktop it was made on, which ends with this scope.
  delete ui;
}

}  // namespace
}  // namespace ZUNTest
