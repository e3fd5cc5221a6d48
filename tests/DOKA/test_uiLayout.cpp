// Layout files: value expansion (parameters, expressions, templates), the typed parsers, style
// words, and dialogs built through type tables with test-only readers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DOKA/uiControl.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiSDialog.h"
#include "KOB/blkMemBlock.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

using namespace DokaTest;

namespace {

// A failed ASSERT leaves just this function: the test is marked as failed, but the caller carries
// on with whatever the document holds.
void LoadText(CHashIni& doc, const std::string& text) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
  ASSERT_EQ(doc.Load(block.Get()), nullptr);
}

// Success is a null Result, which std::string cannot be built from, so it is spelled out.
// Comparing text also makes a failure readable.
std::string Str(Result r) { return r ? r : "null"; }

// The value of key V of the section, or the error text.
std::string ValueOf(UIControlLoader& loader, const char* key = "V", u32 capacity = 512) {
  // A capacity of 0 still gets a one-byte buffer, so the loader receives a valid pointer together
  // with the size 0 that is being tested.
  std::vector<char> buffer(capacity ? capacity : 1);
  Result r = loader.GetValue(key, buffer.data(), capacity);
  // Values and errors share one string, which lets a table hold a single expected column.
  return r ? std::string("error ") + r : std::string(buffer.data());
}

// ---- Expansion

const char kExpansionDoc[] =
    "[Dlg Params]\n"
    "Template=Base Params\n"
    "P=7\n"
    "Nested=%P%+1\n"
    "Self=a%Self%\n"
    "Loop=%Loop%\n"
    "A=%B%\n"
    "B=x%A%\n"
    "Pct=%\n"
    "Twice=%P%%P%\n"
    "[Base Params]\n"
    "TP=from template\n"
    "P=not this\n"
    "[Title]\n"
    "Rect=10,20,109,39\n"
    "[Wide]\n"
    "RectWH=5,6,10,4\n"
    "[Ok]\n"
    "Id=0x20\n"
    "[Neg]\n"
    "id= -3 \n"
    "[Junk]\n"
    "Id=12px\n"
    "Rect=%P%,0,1,1\n"
    "[Cfg]\n"
    "V=\n";

// Parameters are expanded before an expression is worked out: #%Nested%# becomes #%P%+1#, then
// #7+1#, then 8. For the same reason the remainder operator is written %%, which expands to a
// single sign. Inserted text is scanned again together with what follows it, so 5%Pct%P% turns
// into 5%P% and then 57.
TEST(LayoutValues, ExpandParametersAndExpressions) {
  // Arithmetic is 32-bit and has no precedence: 2+3*4 is 5*4 = 20, 17%%5*2 is 2*2 = 4, and
  // 4294967295+2 wraps to 1. Division and remainder by zero give 0.
  struct Case {
    // Rectangles include their last pixel. Title spans 10 to 109 and 20 to 39, so it is 100 wide
    // and 20 high; Wide starts at 5,6 with size 10,4, so its right is 5+10-1 = 14 and its bottom
    // 6+4-1 = 9.
    const char* raw;
    const char* expected;  // "error X" for a result
  } cases[] = {
      {"plain", "plain"},
      {"#2+3*4#", "20"},  // strictly left to right
      {"#7/0#", "0"},
      {"#7%%0#", "0"},
      {"#7%0#", "#7%0#"},  // the lone percent sign ends the expansion
      {"#0-1#", "-1"},
      {"#-1#", "error INVALIDFORMAT"},  // no unary minus
      {"#(1)#", "error INVALIDFORMAT"},
      {"#1 2#", "error INVALIDFORMAT"},
      {"#1+#", "error INVALIDFORMAT"},
      {"# #", "error INVALIDFORMAT"},
      {"#0x10|1#", "17"},
      {"#0X1f & 12#", "12"},
      {"#17%%5*2#", "4"},
      {"#0x80000000/0xFFFFFFFF#", "-2147483648"},  // wraps instead of trapping
      {"#0x80000000%%0xFFFFFFFF#", "0"},
      {"#4294967295+2#", "1"},
      {"a##b", "a#b"},
      {"#5", "#5"},                      // lone mark: the rest stays
      {"x=#1+1#, y=#2*3#", "x=2, y=6"},
      {"50%", "50%"},                    // lone percent sign
      {"#1+1# 50% #2#", "#1+1# 50% #2#"},  // ends the whole expansion
      {"%P% 50% #1+1#", "7 50% #1+1#"},
      {"100%%", "100%"},
      {"%%P%%", "%P%"},
      {"%Missing%x", "x"},
      {"%p%", "7"},                      // names without case
      {"%TP%", "from template"},
      {"%Nested%", "7+1"},
      {"#%Nested%#", "8"},
      {"%Twice%", "77"},
      {"5%Pct%P%", "57"},                // the inserted sign pairs with what follows
      {"#right(Title)+5#", "114"},
      {"#LEFT (Title)#,#top( Title)#", "10,20"},
      {"#width(Title)#x#height(Title)#", "100x20"},
      {"#right(Wide)#,#bottom(Wide)#", "14,9"},  // from RectWH
      {"#right(Title )#", "error INVALIDFORMAT"},  // blanks belong to the name
      {"#right(Nowhere)#", "error INVALIDFORMAT"},
      {"#right(Junk)#", "error INVALIDFORMAT"},  // raw keys are plain numbers
      {"#id(Ok)+1#", "33"},
      {"#id(Neg)#", "-3"},
      {"#id(Junk)#", "error INVALIDFORMAT"},  // text after the number
      {"#id()#", "error INVALIDFORMAT"},
      {"#id(Ok#", "error INVALIDFORMAT"},
      {"#idx(Ok)#", "error INVALIDFORMAT"},
      {"%Self%", "error INVALIDFORMAT"},  // a parameter inside its own value
      {"%Loop%", "error INVALIDFORMAT"},  // would never end
      {"%A%", "error INVALIDFORMAT"},     // through another one
  };
  for (const Case& c : cases) {
    // Document and loader are new for each case, so nothing one case stores can reach the next.
    CHashIni doc(100, 1000);
    LoadText(doc, kExpansionDoc);
    // The raw value is set directly instead of being written into the text, which keeps the
    // document parser out of the test.
    ASSERT_EQ(doc.SetString("Cfg", "V", c.raw), nullptr);
    UIControlLoader loader;
    // The second argument names the section that parameters come from, the third the section whose
    // keys are read.
    loader.Init(&doc, "Dlg Params", "Cfg");
    EXPECT_EQ(ValueOf(loader), c.expected) << c.raw;
  }
}

// A name with a number: "P" and 3 is "P3".
std::string Numbered(const char* prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

// A chain of parameters each naming the next; the deepest one is "end".
std::string Chain(int length) {
  // Chain(2) writes P0=%P1%, P1=%P2%, P2=end and V=%P0%, so a length of n opens n + 1 parameters
  // inside each other.
  std::string text = "[Params]\n";
  for (int i = 0; i < length; ++i) text += Numbered("P", i) + "=%" + Numbered("P", i + 1) + "%\n";
  text += Numbered("P", length) + "=end\n[S]\nV=%P0%\n";
  return text;
}

// kMaxParamDepth parameters may be open at once: the first case nests exactly that many and the
// second one more. The third limits the total work.
TEST(LayoutValues, ParameterNestingAndWorkAreBounded) {
  struct Case {
    std::string doc;
    const char* expected;
  } cases[] = {
      {Chain(int(UIControlLoader::kMaxParamDepth) - 1), "end"},
      {Chain(int(UIControlLoader::kMaxParamDepth)), "error INVALIDFORMAT"},
      // Eight levels of four references each that end in nothing: 4^8 substitutions.
      {[] {
         // Q0 to Q8 are just nine names and the final text would be empty, yet expanding it takes
         // 65536 references to Q8. The expected error is INVALIDFORMAT, not BUFFERTOOSMALL, so the
         // refusal is not about length.
         std::string t = "[Params]\n";
         for (int i = 0; i < 8; ++i) {
           // Adds the closing percent sign, so that the row for 0 reads Q0=%Q1%%Q1%%Q1%%Q1%.
           const std::string next = Numbered("%Q", i + 1) + "%";
           t += Numbered("Q", i) + "=" + next + next + next + next + "\n";
         }
         return t + "Q8=\n[S]\nV=%Q0%\n";
       }(),
       "error INVALIDFORMAT"},
  };
  for (const Case& c : cases) {
    CHashIni doc(100, 1000);
    LoadText(doc, c.doc);
    UIControlLoader loader;
    loader.Init(&doc, "Params", "S");
    EXPECT_EQ(ValueOf(loader), c.expected);
  }
}

// Two limits apply to a value: 511 characters inside the loader, and the caller's buffer, which
// must also have room for the terminator.
TEST(LayoutValues, BufferLimits) {
  CHashIni doc(100, 1000);
  LoadText(doc, "[P]\nLong=" + std::string(300, 'y') + "\n[S]\nV=x\n");
  UIControlLoader loader;
  loader.Init(&doc, "P", "S");
  const std::string raw511(511, 'r');
  ASSERT_EQ(doc.SetString("S", "V", raw511.c_str()), nullptr);
  EXPECT_EQ(ValueOf(loader), raw511);
  ASSERT_EQ(doc.SetString("S", "V", (raw511 + "r").c_str()), nullptr);
  EXPECT_EQ(ValueOf(loader), "error BUFFERTOOSMALL");
  // The raw text is short, but it expands to 600 characters, so the limit also applies to the
  // grown text.
  ASSERT_EQ(doc.SetString("S", "V", "%Long%%Long%"), nullptr);
  EXPECT_EQ(ValueOf(loader), "error BUFFERTOOSMALL");
  ASSERT_EQ(doc.SetString("S", "V", "%Long%"), nullptr);
  // 301 is the 300 characters plus the terminator; with 300 the value is refused, not cut.
  EXPECT_EQ(ValueOf(loader, "V", 301), std::string(300, 'y'));
  EXPECT_EQ(ValueOf(loader, "V", 300), "error BUFFERTOOSMALL");
  ASSERT_EQ(doc.SetString("S", "V", "#0x7FFFFFFF#"), nullptr);
  // 13 bytes are what the raw text #0x7FFFFFFF# needs with its terminator; the number that
  // replaces it is shorter.
  EXPECT_EQ(ValueOf(loader, "V", 13), "2147483647");
  EXPECT_EQ(ValueOf(loader, "V", 0), "error BADPARAMS");
  EXPECT_EQ(ValueOf(loader, "Missing"), "error NOTFOUND");
  // A loader without Init has no document to read, and reports that as an error. The quotation
  // marks are part of the result's text.
  UIControlLoader empty;
  EXPECT_EQ(ValueOf(empty), "error \"Unknown error\"");
}

// The limit is 511 characters whichever way a value reaches it: raw, grown by parameters or
// from a template section; 512 is refused.
TEST(LayoutValues, FiveHundredElevenCharactersFitEveryWay) {
  // Leaves room for exactly 11 more characters, which the parameter cases fill with one value of
  // 11 or with two of 5 and 6.
  const std::string x500(500, 'x');
  struct Case {
    const char* how;
    std::string doc;
    std::size_t length;  // of the value; 0: refused
  } cases[] = {
      {"raw", "[P]\n[S]\nV=" + std::string(511, 'r') + "\n", 511},
      {"raw, one more", "[P]\n[S]\nV=" + std::string(512, 'r') + "\n", 0},
      {"parameter", "[P]\nA=" + std::string(11, 'a') + "\n[S]\nV=" + x500 + "%A%\n", 511},
      {"parameter, one more", "[P]\nA=" + std::string(12, 'a') + "\n[S]\nV=" + x500 + "%A%\n", 0},
      {"two parameters", "[P]\nA=" + std::string(5, 'a') + "\nB=bbbbbb\n[S]\nV=" + x500 + "%A%%B%\n", 511},
      {"template", "[P]\n[T]\nV=" + std::string(511, 't') + "\n[S]\nTemplate=T\n", 511},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CHashIni doc(100, 1000);
    LoadText(doc, c.doc);
    UIControlLoader loader;
    loader.Init(&doc, "P", "S");
    const std::string v = ValueOf(loader);
    if (c.length)
      EXPECT_EQ(v.size(), c.length) << v.substr(0, 40);
    else
      EXPECT_EQ(v, "error BUFFERTOOSMALL");
  }
}

// ---- Parsers

TEST(LayoutParsers, Numbers) {
  // Parsing stops at the first character that is not part of the number, so "  12px" is 12, but at
  // least one digit is needed. A hexadecimal value may fill the whole bit pattern: 0xFFFF is -1 as
  // an s16, while decimal 40000 is out of range for it.
  struct Case {
    const char* text;
    bool u32ok;
    u32 u;
    bool s16ok;
    s16 s;
    bool u8ok;
  } cases[] = {
      {"12", true, 12, true, 12, true},
      {"  12px", true, 12, true, 12, true},
      {"0x10", true, 16, true, 16, true},
      {"0xFFFF", true, 0xFFFF, true, -1, false},
      {"-5", false, 0, true, -5, false},
      {"256", true, 256, true, 256, false},
      {"40000", true, 40000, false, 0, false},
      {"4294967296", false, 0, false, 0, false},
      {"", false, 0, false, 0, false},
      {"x1", false, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    // 99 occurs in none of the texts, so finding it afterwards proves that a failed parse left the
    // output alone.
    u32 u = 99;
    s16 s = 99;
    u8 b = 99;
    EXPECT_EQ(ParseUInt32(c.text, u), c.u32ok) << c.text;
    EXPECT_EQ(u, c.u32ok ? c.u : 99u) << c.text;
    EXPECT_EQ(ParseInt16(c.text, s), c.s16ok) << c.text;
    EXPECT_EQ(s, c.s16ok ? c.s : 99) << c.text;
    EXPECT_EQ(ParseByte(c.text, b), c.u8ok) << c.text;
  }
  s32 v = 0;
  // The same rule at 32 bits: 0xFFFFFFFF is taken as the pattern of -1, while decimal 2147483648
  // is refused.
  EXPECT_TRUE(ParseInt32("0xFFFFFFFF", v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(ParseInt32("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_FALSE(ParseInt32("2147483648", v));
}

TEST(LayoutParsers, ListsAndColors) {
  const char* text = "  a b ,c;  d";
  char item[8];
  std::vector<std::string> items;
  // NextToken moves the pointer past the item and its separator, so the loop ends at the
  // terminator. Blanks before an item are dropped; blanks after it stay, as in "a b ".
  while (*text) {
    NextToken(text, item, sizeof item);
    items.push_back(item);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"a b ", "c", "d"}));
  text = "abcdefghij,k";
  // Four bytes hold three characters and the terminator. The item is cut and false returned, but
  // the pointer still moves past the whole item, so the next call starts at k.
  EXPECT_FALSE(NextToken(text, item, 4));
  EXPECT_STREQ(item, "abc");
  EXPECT_STREQ(text, "k");

  Rect r{1, 2, 3, 4};
  EXPECT_TRUE(ParseRect("10, 20, 30, 40", r));
  EXPECT_EQ(r, (Rect{10, 20, 30, 40}));
  EXPECT_FALSE(ParseRect("5, 6, x, 8", r));  // stored up to the first that fails
  EXPECT_EQ(r, (Rect{5, 6, 30, 40}));
  // The missing second number leaves y at its old value, just as a failed item does in the
  // rectangle above.
  Point p{1, 1};
  EXPECT_FALSE(ParsePoint("3", p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 1);

  // The result has alpha in the top byte, which becomes 255 when the fourth number is missing or
  // out of range. ParseColor returns true even when one of the first three is unusable: "1,2" and
  // "1,256,3" both give 0x01000000.
  struct Case {
    const char* text;
    u32 color;
  } colors[] = {
      {"1, 2, 3", 0xFF010203u},     {"0x10,0x20,0x30,0x40", 0x40102030u},
      {"255,255,255,0", 0x00FFFFFFu}, {"1,2", 0x01000000u},
      {"1,256,3", 0x01000000u},     {"1,2,3,999", 0xFF010203u},
  };
  for (const Case& c : colors) {
    u32 color = 0;
    EXPECT_TRUE(ParseColor(c.text, color));
    EXPECT_EQ(color, c.color) << c.text;
  }
}

TEST(LayoutParsers, StyleWords) {
  // Words are applied from left to right to the style already there. A plain word or number sets
  // its bits and a leading ! clears them, so 0x3 with "!0x3,TRANSPARENT" drops to 0 and ends at
  // 0x1. Case does not matter and empty items are skipped.
  struct Case {
    const UIStyleName* table;
    u32 before;
    const char* text;
    u32 after;
    const char* logged;  // the unknown item, or null
  } cases[] = {
      {UIWindowStyles, 0x1, "HIDDEN, !TRANSPARENT", 0x2, nullptr},
      {UIWindowStyles, 0, "hidden", 0x2, nullptr},
      {UIWindowStyles, 0, "0x2", 0x2, nullptr},
      {UIWindowStyles, 0x3, "!0x3,TRANSPARENT", 0x1, nullptr},
      {UIScrollStyles, 0x10, "HSCROLL", 0x10, nullptr},
      {UIScrollStyles, 0, "VSCROLL,,AUTOHIDE", 0x180000, nullptr},
      {UIWindowStyles, 0x1, "BOGUS,!TRANSPARENT", 0, "BOGUS"},
      {UIWindowStyles, 0, "!BOGUS", 0, "!BOGUS"},
      {UIDialogStyles, 0, "MODAL", 0x400, nullptr},
      {UITextWStyles, 0x80000, "!EDIT,ALIGN_CENTER", 0x3000000, nullptr},
      {UIWindowStyles, 0, "TABSTOP", 0, "TABSTOP"},  // not a window style
  };
  for (const Case& c : cases) {
    u32 style = c.before;
    // An unknown word is logged and skipped while the call still succeeds, so standard error is
    // the one place where it shows. Known words must leave the log empty.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ParseStyle(c.text, c.table, style));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(style, c.after) << c.text;
    if (c.logged)
      EXPECT_NE(log.find(std::string("Unknown style: ") + c.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log, "") << c.text;
  }
}

// ---- Building dialogs

int g_Released = 0;
void CountRelease(CUIControl*) { ++g_Released; }

// Creates its control like Control, then gives up: the control is taken away again.
Result ReadFailing(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  // Has to be noted before ReadControl runs, because that call fills *object. An object that
  // already existed is left alone, and one made here is deleted and its pointer cleared.
  const bool created = !*object;
  Result r = UIControlLoader::ReadControl(object, parent, loader);
  if (!r && created) {
    delete *object;
    *object = nullptr;
  }
  return INVALIDFORMAT;
}

// Each row holds a type name, its reader, an optional release function and the table for its style
// words; a null name ends the list. Several types share ReadControl, so style tables can be tested
// without the real control classes. Probe is the one row that counts releases.
const UITypeEntry kTestTypes[] = {
    {"Dialog", UIControlLoader::ReadDialog, nullptr, UIDialogStyles},
    {"Window", UIControlLoader::ReadWindow, nullptr, UIWindowStyles},
    {"Probe", UIControlLoader::ReadControl, CountRelease, UIControlStyles},
    {"Button", UIControlLoader::ReadControl, nullptr, UIButtonStyles},
    {"Failing", ReadFailing, nullptr, UIControlStyles},
    {"Scroll", UIControlLoader::ReadControl, nullptr, UIScrollStyles},
    {nullptr, nullptr, nullptr, nullptr},
};

// Builds a dialog from text in its constructor and keeps what the tests look at. The dialog's own
// section is [Dlg], its parameters are in [Dlg Params] and its children are listed in [Dlg
// Objects].
struct Built {
  MemDesktop md{320, 240};
  CHashIni doc{100, 1000};
  // Must be declared after md, whose desktop it uses, since members are constructed in declaration
  // order. There is no delete here: the dialog and its controls go when the members of Built are
  // destroyed, which the release count in a later test depends on.
  CUIDialog* dialog = new CUIDialog(md.desktop, nullptr, kStyleVisible);
  Result result = nullptr;
  std::vector<std::string> missing;

  explicit Built(const std::string& text, const UITypeEntry* types = kTestTypes) {
    LoadText(doc, text);
    UIControlLoader loader;
    loader.Init(&doc, "Dlg Params", "Dlg");
    result = UIControlLoader::CreateDialogObjects(dialog, loader, types);
    // The loader ends with this constructor, so the names it collected are copied out first.
    missing = loader.GetMissingObjects();
  }
  // The children in creation order.
  std::vector<CUIControl*> Controls() const {
    // The walk starts at the last child and goes backwards, which yields the oldest first. Plain
    // windows are left out because they are not a CUIControl.
    std::vector<CUIControl*> out;
    for (CWindow* w = dialog->GetLastChild(); w; w = w->GetPrevSibling())
      if (CUIControl* c = QueryClass<CUIControl>(w)) out.push_back(c);
    return out;
  }
  CUIControl* Find(s32 id) const { return QueryClass<CUIControl>(dialog->FindChild(id)); }
  // Values changed by expansion are kept in the document under the key's name with ; in front. The
  // keys are returned in the order in which they were stored.
  std::vector<std::string> StoredKeys(const char* section) const {
    std::vector<std::string> out;
    for (IniKey* k = doc.FirstKey(section); k; k = CHashIni::NextKey(k))
      if (k->id.name[0] == ';') out.push_back(std::string(k->id.name) + "=" + k->value);
    return out;
  }
};

TEST(LayoutBuild, RectanglesRelativeToTheParent) {
  // Later is not listed as an object, so its Rect is never expanded and #right(Later)+5# cannot be
  // worked out. That costs D its RectWH but does not fail the build.
  Built b(
      "[Dlg]\nType=Dialog\nRect=100,50,299,199\nMinSize=20,10\nMaxSize=300,200\n"
      "Focus=B\nEsc=C\nEnter=0x3\n"
      "[Dlg Objects]\nA=\nB=\nC=\nD=\n"
      "[A]\nType=Probe\nId=1\nRect=10,10,19,19\n"
      "[B]\nType=Probe\nId=2\nRectWH=10,10,10,10\n"
      "[C]\nType=Probe\nId=3\nRect=0,0,1,1\nRectWH=#right(A)+5#,10,10,10\n"
      "[D]\nType=Probe\nId=4\nRect=1,2,3,4\nRectWH=#right(Later)+5#,10,10,10\n"
      "[Later]\nType=Probe\nRect=%X%,0,0,0\n");
  ASSERT_EQ(Str(b.result), "null");
  EXPECT_EQ(b.dialog->Bounds(), R(100, 50, 299, 199));
  // Children are placed relative to the dialog's corner at 100,50, so 10,10,19,19 becomes
  // 110,60,119,69. B reaches the same place with a size of 10, as 10+10-1 = 19.
  EXPECT_EQ(b.Find(1)->Bounds(), R(110, 60, 119, 69));
  EXPECT_EQ(b.Find(2)->Bounds(), R(110, 60, 119, 69));
  // The right edge of A is 19 in its own section, so C starts at 19+5 = 24, and at 124 on the
  // desktop. The expression works with layout numbers, before the dialog's offset is added.
  EXPECT_EQ(b.Find(3)->Bounds(), R(124, 60, 133, 69));  // RectWH wins over Rect
  EXPECT_EQ(b.Find(4)->Bounds(), R(101, 52, 103, 54));  // bad expression: Rect is used
  EXPECT_EQ(b.dialog->GetMinSize().x, 20);
  EXPECT_EQ(b.dialog->GetMaxSize().y, 200);
  // The id keys accept an object's name or a number: B is looked up and gives its Id of 2, C gives
  // 3, and 0x3 is used directly.
  EXPECT_EQ(b.dialog->GetFocusId(), 2);
  EXPECT_EQ(b.dialog->GetEscId(), 3);
  EXPECT_EQ(b.dialog->GetEnterId(), 3);
}

TEST(LayoutBuild, StylesOfCreatedAndExistingObjects) {
  Built b(
      "[Dlg]\nType=Dialog\nStyle=!HIDDEN,MODAL\n"
      "[Dlg Objects]\nA=\nB=\nC=\nD=\n"
      "[A]\nType=Window\nStyle=HIDDEN,!TRANSPARENT,BOGUS\n"
      "[B]\nType=Probe\nId=2\nStyle=0x2\n"
      "[C]\nType=Scroll\nId=3\nStyle=HSCROLL,,VSCROLL\n"
      "[D]\nType=Probe\nId=4\nStyle=TABSTOP\n");
  ASSERT_EQ(Str(b.result), "null");
  // The dialog existed before the build, so its words are applied to the visible style it already
  // had, and MODAL is added to it.
  EXPECT_EQ(b.dialog->GetStyle(), kStyleVisible | kStyleModal);
  // A is a plain window, which Find would not return, so it is taken as the first child created.
  CWindow* a = b.dialog->GetLastChild();
  // HIDDEN sets a bit while the words are parsed, but a finished window shows it by lacking the
  // visible bit, so nothing is left here. Style=0x2 on B has the same effect.
  EXPECT_EQ(a->GetStyle(), 0u);  // hidden, not transparent
  EXPECT_EQ(b.Find(2)->GetStyle(), 0u);
  EXPECT_EQ(b.Find(3)->GetStyle(), kStyleVisible | 0x80000u);
  // TABSTOP is known here because Probe uses the control style table; the window table does not
  // have it.
  EXPECT_EQ(b.Find(4)->GetStyle(), kStyleVisible | kStyleTabStop);
}

TEST(LayoutBuild, ControlKeysAndReferences) {
  // The counter is shared by the whole program, so it starts from 0 here. The block below ends the
  // life of the dialog before the count is read.
  g_Released = 0;
  {
    Built b(
        "[Dlg Params]\nOK=OkButton\n"
        "[Dlg]\nType=Dialog\n"
        "[Dlg Objects]\n;a comment line\nOkButton=\nNoSuchSection=\nT1=\nT2=\nT3=\n"
        "[Base]\nType=Probe\nId=0x30\nTemplate=Ignored\n"
        "[Ignored]\nUserData=5\n"
        "[OkButton]\nTemplate=Base\nHAlign=0,0,0\nVAlign=2,x,7\n"
        "[T1]\nType=probe\nId=1\nTargetId=OkButton\nHelpText=two\\nlines\nUserData=0x11\n"
        "[T2]\nType=PROBE\nId=2\nTargetId=0x10\nHAlign=1,1\n"
        "[T3]\nType=Probe\nId=3\nTargetId=%OK%\n");
    ASSERT_EQ(Str(b.result), "null");  // the listed name without a section is skipped
    ASSERT_EQ(b.Controls().size(), 4u);
    CUIControl* ok = b.Find(0x30);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetUserData(), 0u);  // the template's own template is not followed
    // The three alignment numbers are adjusted as they are read: a first value of 0 becomes 1, the
    // unreadable x counts as 0, and 7 in third place becomes 1. With just two numbers given, as in
    // T2, the third is 1.
    EXPECT_EQ(std::vector<s16>(ok->GetHAlign(), ok->GetHAlign() + 3), (std::vector<s16>{1, 0, 0}));
    EXPECT_EQ(std::vector<s16>(ok->GetVAlign(), ok->GetVAlign() + 3), (std::vector<s16>{2, 0, 1}));
    // OkButton has no Id of its own, so the lookup by name has to go through its template Base to
    // find 0x30. T3 gets there too, with the name coming from a parameter.
    EXPECT_EQ(b.Find(1)->GetTargetId(), 0x30);
    // The layout text holds a backslash and the letter n, which the reader turns into a real line
    // break.
    EXPECT_EQ(std::string(b.Find(1)->GetHelpText(Point{})), "two\nlines");
    EXPECT_EQ(b.Find(1)->GetUserData(), 0x11u);
    EXPECT_EQ(b.Find(2)->GetTargetId(), 16);
    EXPECT_EQ(std::vector<s16>(b.Find(2)->GetHAlign(), b.Find(2)->GetHAlign() + 3),
              (std::vector<s16>{1, 1, 1}));
    EXPECT_EQ(b.Find(3)->GetTargetId(), 0x30);
  }
  EXPECT_EQ(g_Released, 4);  // the row's release function went with every control
}

TEST(LayoutBuild, ExpandedValuesAreStoredInReadingOrder) {
  // Second can refer to First although First's RectWH is written with parameters: First is built
  // earlier, and its stored copy holds plain numbers. Its right edge is 10+10-1 = 19, so Second
  // runs from 20 to 29.
  Built b(
      "[Dlg Params]\nW=10\n"
      "[Dlg]\nType=Dialog\nRectWH=0,0,#100+%W%#,100\n"
      "[Dlg Objects]\nFirst=\nSecond=\n"
      "[Shared]\nId=#40+2#\n"
      "[First]\nTemplate=%Tpl%Shared\nType=%Kind%Probe\nUserData=#1#\nTargetId=#id(First)#\n"
      "Style=%None%\nRectWH=%W%,0,%W%,%W%\nHelpText=plain\n"
      "[Second]\nType=Probe\nId=7\nRect=#right(First)+1#,0,#right(First)+%W%#,9\n");
  ASSERT_EQ(Str(b.result), "null");
  // Template and Type first, then in the order the readers read.
  EXPECT_EQ(b.StoredKeys("First"),
            (std::vector<std::string>{";Template=Shared", ";Type=Probe", ";Style=",
                                      ";RectWH=10,0,10,10", ";Id=42", ";TargetId=42",
                                      ";UserData=1"}));
  EXPECT_EQ(b.StoredKeys("Second"), (std::vector<std::string>{";Rect=20,0,29,9"}));
  EXPECT_EQ(b.StoredKeys("Dlg"), (std::vector<std::string>{";RectWH=0,0,110,100"}));
  EXPECT_EQ(b.Find(42)->GetTargetId(), 42);
  EXPECT_EQ(b.Find(7)->Bounds(), R(20, 0, 29, 9));
}

TEST(LayoutBuild, TypesAndFailingReaders) {
  // One bad object does not stop the build: the others are still made, and the result reports the
  // last failure. A value that cannot be worked out is milder: Id=#1/# leaves the id at 0 and the
  // result null.
  struct Case {
    const char* objects;
    const char* result;
    std::vector<s32> ids;  // the controls that exist, in creation order
  } cases[] = {
      {"[A]\nType=Probe\nId=1\n[B]\nType=Failing\nId=2\n[C]\nType=Probe\nId=3\n", "INVALIDFORMAT",
       {1, 3}},
      {"[A]\nType=button\nId=1\n[B]\nType=Unknown\nId=2\n[C]\nType=Probe\nId=3\n", "NOTFOUND",
       {1, 3}},
      {"[A]\nId=1\n[B]\nType=Probe\nId=2\n[C]\nType=Probe\nId=3\n", "NOTFOUND", {2, 3}},
      // The last failure is the result.
      {"[A]\nType=Failing\nId=1\n[B]\nType=What\nId=2\n[C]\nType=Probe\nId=3\n", "NOTFOUND", {3}},
      {"[A]\nType=Probe\nId=1\n[B]\nType=Probe\nId=#1/#\n[C]\nType=Probe\nId=3\n", "null",
       {1, 0, 3}},
  };
  for (const Case& c : cases) {
    Built b(std::string("[Dlg]\nType=Dialog\n[Dlg Objects]\nA=\nB=\nC=\n") + c.objects);
    EXPECT_EQ(Str(b.result), c.result) << c.objects;
    std::vector<s32> ids;
    for (CUIControl* control : b.Controls()) ids.push_back(control->GetId());
    EXPECT_EQ(ids, c.ids) << c.objects;
  }

  // The standard table knows every standard type; a List without its Font is refused.
  Built standard("[Dlg]\nType=dialog\n[Dlg Objects]\nA=\nB=\n[A]\nType=List\n[B]\nType=Control\n",
                 UIControlTypes);
  // The List is refused, yet the Control after it is still created, which leaves exactly one
  // child.
  EXPECT_EQ(standard.result, INVALIDFORMAT);
  EXPECT_EQ(standard.Controls().size(), 1u);

  // The dialog's own section decides the result when it fails; no child is made.
  Built own("[Dlg]\nType=Nothing\n[Dlg Objects]\nA=\n[A]\nType=Probe\n");
  EXPECT_EQ(Str(own.result), "NOTFOUND");
  EXPECT_TRUE(own.Controls().empty());
}

// The default loader, counting the documents it gives out and takes back.
class CountingRL : public CDefRL {
 public:
  Result Load(u32 type, const char* name, void** object, s32 extra) override {
    Result r = CDefRL::Load(type, name, object, extra);
    // Counted after the real load, so a missing file does not appear in the map.
    if (type == RES_INI && !r) ++loads[name];
    return r;
  }
  Result Release(u32 type, void** object) override {
    // Tested before the base class is called, while *object is still what the caller handed in.
    if (type == RES_INI && *object) ++releases;
    return CDefRL::Release(type, object);
  }
  std::map<std::string, int> loads;
  int releases = 0;
};

// A layout cut short lists objects whose sections it lost: they are skipped, the dialog is built
// with the objects that are there, and the loader keeps the lost names; loaded from a file, one
// log line names the file and them.
TEST(LayoutBuild, ListedObjectsWithoutSectionsAreSkippedAndNamed) {
  const std::string cut =
      "[Dlg]\nType=Dialog\n[Dlg Objects]\nA=\nB=\nC=\nD=\n[A]\nType=Probe\nId=1\n"
      "[C]\nType=Probe\nId=3\n";
  Built b(cut);
  EXPECT_EQ(Str(b.result), "null");
  EXPECT_EQ(b.Controls().size(), 2u);
  // The names are kept in the order in which the dialog lists them.
  EXPECT_EQ(b.missing, (std::vector<std::string>{"B", "D"}));

  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("doka/Dlg.ini", cut);
  fs->Put("doka/Whole.ini", "[Whole]\nType=Dialog\n[Whole Objects]\nA=\n[A]\nType=Probe\n");
  KOB::FS::SetRoot(fs);
  MemDesktop md{320, 240};
  CUISDialog dialog(md.desktop);
  testing::internal::CaptureStderr();
  // Both files name their main section after the file itself, [Dlg] in Dlg.ini and [Whole] in
  // Whole.ini, as the null arguments leave that choice to Load.
  EXPECT_EQ(Str(dialog.Load("doka/Dlg.ini", nullptr, nullptr, kTestTypes)), "null");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dialog.GetMissingObjectCount(), 2u);
  EXPECT_NE(dialog.FindChild(3), nullptr);
  const std::string line =
      "doka/Dlg.ini: objects listed in the file have no section of their own (is it cut short?): "
      "B, D\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and the last occurrence are at the same place, so the file is named exactly once.
  EXPECT_EQ(log.find("doka/Dlg.ini"), log.rfind("doka/Dlg.ini")) << log;  // one line
  // The next load starts its count afresh.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Str(dialog.Load("doka/Whole.ini", nullptr, nullptr, kTestTypes)), "null");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dialog.GetMissingObjectCount(), 0u);
  KOB::FS::ClearRoot();
}

TEST(LayoutBuild, TemplatesInOtherFiles) {
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  // Deeper is there to show that a template's own Template key is not followed, in another file as
  // little as in the same one. Btn supplies Id 9 to A, which has no id of its own.
  fs->Put("doka/common.ini",
          "[Btn]\nType=Probe\nId=9\nUserData=4\nTemplate=Deeper\n[Deeper]\nHelpText=no\n"
          "[Shared Params]\nW=30\n");
  fs->Put("doka/other.ini", "[Btn]\nType=Probe\nUserData=5\n");
  KOB::FS::SetRoot(fs);
  CountingRL resources;
  // The loader system now refers to a local object, so it has to be reset before the test ends.
  SetResourceLoader(&resources);
  {
    Built b(
        "[Dlg Params]\nTemplate=doka/common.ini, Shared Params\n"
        "[Dlg]\nType=Dialog\n"
        "[Dlg Objects]\nA=\nB=\nC=\nD=\nE=\n"
        "[A]\nTemplate=doka/common.ini,Btn\nUserData=6\nRectWH=0,0,%W%,10\n"
        "[B]\nTemplate=doka/missing.ini,Btn\nType=Probe\nId=2\n"
        "[C]\nTemplate=doka/common.ini,NoSection\nType=Probe\nId=3\n"
        "[D]\nTemplate=doka/other.ini,Btn\nId=4\nTargetId=A\n"
        "[E]\nTemplate=doka/common.ini,Btn\nId=5\nTargetId=D\n");
    // Own Type and Id keys do not rescue B and C: an object whose named template cannot be found
    // is not created, which leaves A, D and E.
    EXPECT_EQ(Str(b.result), "NOTFOUND");  // B and C: their templates are missing
    ASSERT_EQ(b.Controls().size(), 3u);
    CUIControl* a = b.Find(9);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetUserData(), 6u);  // the object's own key wins
    EXPECT_STREQ(a->GetHelpText(Point{}), "");
    // W is found through the template of the parameter section, which is in the other file too.
    EXPECT_EQ(a->Bounds().Width(), 30);
    // Targets named through other objects' template files, which hold their ids.
    CUIControl* d = b.Find(4);
    CUIControl* e = b.Find(5);
    ASSERT_TRUE(d && e);
    // D names A, whose id 9 exists only in common.ini. E names D, whose own Id of 4 is used, as
    // the Btn in other.ini has none.
    EXPECT_EQ(d->GetTargetId(), 9);
    EXPECT_EQ(d->GetUserData(), 5u);
    EXPECT_EQ(e->GetTargetId(), 4);
    // Each file is loaded once in a build, and every document is given back after it.
    EXPECT_EQ(resources.loads, (std::map<std::string, int>{{"doka/common.ini", 1},
                                                           {"doka/other.ini", 1}}));
    // Checked while the dialog is still alive, so the documents go back when the build ends, not
    // when the dialog does.
    EXPECT_EQ(resources.releases, 2);
  }
  UIControlLoader loader;
  CHashIni doc(10, 10);
  LoadText(doc, "[S]\nTemplate=doka/missing.ini,X\n[P]\nTemplate=nofile.ini,Y\n");
  // Init accepts null section names; the sections are then chosen one at a time, and each call
  // reports a missing template itself.
  loader.Init(&doc, nullptr, nullptr);
  EXPECT_EQ(Str(loader.SetSection("S")), "NOTFOUND");
  EXPECT_EQ(Str(loader.SetParamsSection("P")), "NOTFOUND");
  SetResourceLoader(nullptr);
  EXPECT_EQ(Str(loader.SetSection("S")), "NOTFOUND");  // no resource loader at all
  KOB::FS::ClearRoot();
}

TEST(LayoutBuild, DebugSwitchLogsAndIsRestored) {
  // The switch is static and outlives any one loader, so the test starts from a known state.
  UIControlLoader::SetDebug(false);
  testing::internal::CaptureStderr();
  Built b(
      "[Dlg]\nType=Dialog\nDebug=1\n"
      "[Dlg Objects]\nA=\n"
      "[A]\nType=Probe\nId=#2*3#\nRectWH=#left(Gone)#,0,1,1\nRect=#id(Gone)#,0,1,1\n");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Str(b.result), "null");
  // Debug=1 in the dialog's section applies to that build alone. The old state is back afterwards,
  // and the second build below stays silent.
  EXPECT_FALSE(UIControlLoader::IsDebug());
  EXPECT_NE(log.find("[A]"), std::string::npos) << log;
  EXPECT_NE(log.find("Id = 6"), std::string::npos) << log;
  // Both rectangle keys of A refer to a section that does not exist. The build still succeeds, so
  // the log is where such a mistake can be seen.
  EXPECT_NE(log.find("Constant rect not found in section [Gone]"), std::string::npos) << log;
  EXPECT_NE(log.find("Id not fount in section [Gone]"), std::string::npos) << log;

  testing::internal::CaptureStderr();
  Built quiet("[Dlg]\nType=Dialog\n[Dlg Objects]\nA=\n[A]\nType=Probe\nId=#2*3#\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LayoutTypes, RegisterReaders) {
  UITypeEntry table[kControlTypesCapacity];
  // Works on a copy, so the standard table used by other tests is not changed.
  std::copy(UIControlTypes, UIControlTypes + kControlTypesCapacity, table);
  auto reader = UIControlLoader::ReadControl;
  // The name is matched without regard to case, so this replaces the reader and release function
  // of the existing Button row instead of adding a row.
  EXPECT_EQ(RegisterControlReader(table, kControlTypesCapacity, "button", reader, CountRelease),
            nullptr);
  // 5 is Button's place in the standard table; reordering that table means changing the index
  // here.
  EXPECT_EQ(table[5].reader, reader);  // the row keeps its place and style table
  EXPECT_EQ(table[5].release, CountRelease);
  EXPECT_EQ(table[5].styles, UIButtonStyles);
  // Ends up as the index of the closing row, which is where a new type has to go.
  u32 rows = 0;
  while (table[rows].name) ++rows;
  EXPECT_EQ(RegisterControlReader(table, kControlTypesCapacity, "Gauge", reader, nullptr), nullptr);
  EXPECT_STREQ(table[rows].name, "Gauge");
  // A new name has no style table yet and is given the general one for controls.
  EXPECT_EQ(table[rows].styles, UIControlStyles);
  EXPECT_EQ(table[rows + 1].name, nullptr);
  // After Gauge the rows in use plus the closing one come to rows + 2. Another type would need one
  // more row to keep the table terminated, so it is refused.
  EXPECT_EQ(RegisterControlReader(table, rows + 2, "Dial", reader, nullptr), BUFFERTOOSMALL);
  EXPECT_EQ(RegisterControlReader(table, kControlTypesCapacity, "Dial", nullptr, nullptr),
            BADPARAMS);
}

}  // namespace
