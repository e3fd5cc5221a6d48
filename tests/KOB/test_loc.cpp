/*
 * Checks the translation code from the parsing of "[[id][default][context]]" texts up to writing a
 * table and reading it back. The Translations fixture copies table files into a MemFS, makes that
 * the root of FS and loads the tables; lookups then go through T() or Format(), which return the
 * result by value. A test that needs other tables puts more files under CurrentLanguage/ and loads
 * again. Tables, variant flag and file root are global, so TearDown has to reset them:
 * TranslationsUnloaded has no fixture and counts on finding no table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/crDateTime.h"
#include "KOB/dtXMLParser.h"
#include "KOB/loc.h"
#include "support/MemFS.h"

using namespace KOB;
using KOBTest::MemFS;

namespace {

// Opened as binary so that the line ends reach the parser unchanged. A missing file is reported by
// name and yields "", so the test goes on and fails in its own checks as well.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/trans/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The language folder in memory with the fixture tables, loaded as the game loads them.
struct Translations : ::testing::Test {
  // The root has to be set before the load, because LoadTranslationTables takes no path and finds
  // its files through FS.
  void SetUp() override {
    mem = new MemFS;
    for (const char* name : {"game.trans.xml", "ChallengeMaps.trans.xml", "Rome.trans.xml"})
      mem->Put(std::string("CurrentLanguage/") + name, Fixture(name));
    FS::SetRoot(mem);
    LoadTranslationTables();
  }
  // A variant flag left on would make the lookups of the next test return the second texts.
  void TearDown() override {
    SetTranslationVariant(false);
    UnloadTranslationTables();
    FS::ClearRoot();
  }
  // The "?" shows that TranslateString replaces what the output held, also for an empty text,
  // where the result must be "" and not "?".
  static std::string T(const std::string& text) {
    std::string out = "?";
    TranslateString(out, text);
    return out;
  }
  // Kept so that a test can put further files after SetUp and look at the text a writer produced.
  RCPtr<MemFS> mem;
};

// Uses the overload that takes the parameters as a vector; the one that takes them as separate
// arguments is called directly in the tests.
std::string Format(const char* format, const std::vector<std::string>& params) {
  std::string out;
  FormatTranslated(out, format, params);
  return out;
}

TEST(BracketedText, Parts) {
  struct Case {
    const char* text;
    bool bracketed;
    const char *id, *def, *context;
  };
  // The id ends at the first "][" and the context begins after the last one, so extra separators
  // fall to the default: "[[a][b][c][d]]" gives "b][c". Two separators are required, which
  // "[[84][Toggle speed]]" lacks. A text that is not bracketed has an empty id and is its own
  // default and context.
  const Case cases[] = {
      {"[[84][Toggle speed][]]", true, "84", "Toggle speed", ""},
      {"before [[a][b][c]] after", true, "a", "b", "c"},
      {"[[a][b][c][d]]", true, "a", "b][c", "d"},
      {"[[][text][ctx]]", true, "", "text", "ctx"},
      {"[[84][Toggle speed]]", false, "", "[[84][Toggle speed]]", "[[84][Toggle speed]]"},
      {"plain", false, "", "plain", "plain"},
      {"]][[a][b][c", false, "", "]][[a][b][c", "]][[a][b][c"},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBracketedText(c.text), c.bracketed) << c.text;
    EXPECT_EQ(GetBracketedId(c.text), c.id) << c.text;
    EXPECT_EQ(GetBracketedDefault(c.text), c.def) << c.text;
    EXPECT_EQ(GetBracketedContext(c.text), c.context) << c.text;
  }
}

TEST(BracketedText, LettersAndEscapeMarkers) {
  struct Case {
    std::string text;
    bool noLetters;
    std::string stripped;
  };
  // A marker is the byte 7F and exempts the one character after it. Without a marker a tab or a
  // non-ASCII character counts as a letter, while "\r\n" does not. The literals are split after
  // \x7F because a following a or digit would be read as part of the hex escape.
  const Case cases[] = {
      {"", true, ""},
      {"12, 3.5!\r\n", true, "12, 3.5!\r\n"},
      {"\x7F"
       "a1",
       true, "a1"},                          // the letter behind a marker is exempt
      {"\x7F\xC3\xA9!", true, "\xC3\xA9!"},  // one whole UTF-8 character
      {"\x7F\x7F"
       "5",
       true,
       "\x7F"
       "5"},  // a marker behind a marker is kept
      {"a1", false, "a1"},
      {"1\t2", false, "1\t2"},
      {"\xC3\xA9", false, "\xC3\xA9"},
      {"5\x7F", true, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasNoLetters(c.text), c.noLetters) << c.text;
    EXPECT_EQ(StripEscapeMarkers(c.text), c.stripped) << c.text;
  }
}

TEST_F(Translations, LookupsDefaultsAndVariant) {
  EXPECT_EQ(T("[[84][Toggle speed][]]"), "Tempo umschalten");
  EXPECT_EQ(T("[[85][Pause][]]"), "Pause");
  EXPECT_EQ(T("[[nested][x][]]"), "verschachtelt");  // entries anywhere in the document
  EXPECT_EQ(T("[[dup][x][]]"), "second");            // the last entry of an id wins
  EXPECT_EQ(T(""), "");
  // A text without the three parts is not passed through silently: it comes back whole inside a
  // NOT_IN_BRACKETS wrapper, so it can be spotted on screen.
  EXPECT_EQ(T("[[84][Toggle speed]]"), "[[NOT_IN_BRACKETS][[[84][Toggle speed]]][]]");
  std::string out;
  Translate(out, "[[word][w][]]");
  EXPECT_EQ(out, "Wort");

  // The variant reads an entry's second text: for 84 this is the translation between asterisks,
  // for v a text of its own.
  SetTranslationVariant(true);
  EXPECT_TRUE(GetTranslationVariant());
  EXPECT_EQ(T("[[84][Toggle speed][]]"), "*Tempo umschalten*");
  EXPECT_EQ(T("[[v][x][]]"), "alternative");
  EXPECT_EQ(T("[[85][Pause][]]"), "Pause");
}

// The path shows why once matters: decoding "C:\dir\new" a second time would turn the "\n" of
// "\new" into a line break. In the last text an escaped backslash before an n likewise stays a
// backslash and an n.
TEST_F(Translations, EachValueIsUnescapedOnce) {
  EXPECT_EQ(T("[[path][x][]]"), "C:\\dir\\new \\\\server");
  EXPECT_EQ(T("[[quote][x][]]"), "say \"hi\"\nnext line");
  EXPECT_EQ(T("[[amp][x][]]"), "salt & pepper <b>");
  EXPECT_EQ(T("[[breaks][x][]]"), "one\ntwo\\nthree\r\nend\\");
}

// Between files the first text of an id stays, the reverse of the rule within one file, where the
// last entry wins.
TEST_F(Translations, MergedFileAddsOnlyNewIds) {
  EXPECT_EQ(T("[[shared][x][]]"), "from game");
  EXPECT_EQ(T("[[challenge][x][]]"), "Herausforderung");
}

TEST_F(Translations, SecondaryTableIsTheFallBack) {
  // The last folder of the path names the table, here CurrentLanguage/Rome.trans.xml.
  LoadSecondaryTranslationTable("Data/Worlds/Rome/");
  EXPECT_EQ(T("[[rome][Rome][]]"), "Rom");
  EXPECT_EQ(T("[[word][w][]]"), "Wort");  // the current table has it
  EXPECT_EQ(T("[[neither][default][]]"), "default");
  SetTranslationVariant(true);
  EXPECT_EQ(T("[[rome][Rome][]]"), "*Rom*");
  // A world without a table of its own: an empty secondary table.
  SetTranslationVariant(false);
  // The load succeeds although there is no such file, and it replaces the Rome table, so the id
  // that gave "Rom" now falls back to its default.
  LoadSecondaryTranslationTable("Data/Worlds/Carthage/");
  EXPECT_EQ(T("[[rome][Rome][]]"), "Rome");
}

TEST_F(Translations, FailedLoadsKeepTheTablesThereWere) {
  LoadSecondaryTranslationTable("Data/Worlds/Rome/");
  mem->Put("CurrentLanguage/Broken.trans.xml", Fixture("unclosed-entry.trans.xml"));
  // A malformed secondary table throws, unlike the main one below, but in both cases the old table
  // is replaced only after a complete parse.
  EXPECT_THROW(LoadSecondaryTranslationTable("Worlds/Broken/"), XML::ExXmlException);
  EXPECT_EQ(T("[[rome][Rome][]]"), "Rom");

  mem->Put("CurrentLanguage/game.trans.xml", Fixture("unclosed-entry.trans.xml"));
  LoadTranslationTables();  // dropped without a message
  EXPECT_EQ(T("[[84][Toggle speed][]]"), "Tempo umschalten");

  // A malformed merged file adds nothing; the main file still loads.
  mem->Put("CurrentLanguage/game.trans.xml", Fixture("game.trans.xml"));
  mem->Put("CurrentLanguage/ChallengeMaps.trans.xml", Fixture("unclosed-entry.trans.xml"));
  LoadTranslationTables();
  EXPECT_EQ(T("[[challenge][Challenge][]]"), "Challenge");
  EXPECT_EQ(T("[[word][w][]]"), "Wort");
}

TEST(TranslationsUnloaded, DefaultsWithoutAnyTable) {
  std::string out;
  TranslateString(out, "[[84][Toggle speed][]]");
  EXPECT_EQ(out, "Toggle speed");
  // The letter decides how a parameter is used: %d1 inserts 7 as it is, %s2 translates its text
  // first, which without a table gives the default "word".
  FormatTranslated(out, "[[fmt][%d1 and %s2][]]", 7, "[[x][word][]]");
  EXPECT_EQ(out, "7 and word");
  // A composite carries its format and parameters in one string, separated by "@@@".
  TranslateComposite(out, "[[c][%s1!][]]@@@[[y][hello][]]");
  EXPECT_EQ(out, "hello!");
  const DateTime d(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(d.FormatDate(), "05-Mar-2024");
  EXPECT_EQ(d.FormatTime(), "14:07:09 pm");
}

TEST_F(Translations, Parameters) {
  struct Case {
    const char* format;
    std::vector<std::string> params;
    const char* result;
  };
  // An error message replaces the whole result, including parameters already filled in. The
  // position counts characters from 1 to the last one read: q is the second of "%q1", the lone '%'
  // the eighth of "%r1 100%".
  const Case cases[] = {
      // The translation reorders: parameter 2 translated, then parameter 1 as it is.
      {"[[fmt][%d1 %s2][]]", {"7", "[[word][w][]]"}, "Wort 7"},
      {"[[nofmt][%d1 of %s2][]]", {"7", "[[word][w][]]"}, "7 of Wort"},
      {"[[percent][%d1][]]", {"5"}, "100% of 5"},
      {"[[badletter][%r1][]]", {"5"}, "Bad parameter at pos 2"},
      {"[[nonumber][%s1][]]", {"x"}, "Bad parameter at pos 5"},
      {"[[zero][%s1][]]", {"x"}, "Bad parameter at pos 5"},
      {"[[marker][%d1][]]", {"42"}, "[42]"},
      // Escape markers between '%' and the letter and before digits of the caller's format.
      {"[[none][a %\x7Fr\x7F"
       "1 b][]]",
       {"x"},
       "a x b"},
      // A parameter number the caller did not give reads as "".
      {"[[beyond][%r1][]]", {"A"}, "A and "},
      // A bad sequence in the caller's format takes no parameter at all.
      {"[[none][%q1 %r1][]]", {"A"}, "Bad parameter at pos 2"},
      {"[[none][%r1 100%][]]", {"A"}, "Bad parameter at pos 8"},
      {"[[none][just text][]]", {"unused"}, "just text"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.params), c.result) << c.format;

  std::string out;
  FormatTranslated(out, "[[fmt][%d1 %s2][]]", 7, std::string("[[84][x][]]"));
  EXPECT_EQ(out, "Tempo umschalten 7");
  FormatTranslated(out, "not bracketed %d1", 7);
  EXPECT_EQ(out, "[[NOT_IN_BRACKETS][not bracketed %d1][]]");
}

TEST_F(Translations, CompositeTexts) {
  struct Case {
    const char* composite;
    const char* result;
  };
  // At most six parameters are used: the row with eight values still reads %r7 as "".
  const Case cases[] = {
      {"[[gold][%r1 gold for %s2][]]@@@12@@@[[word][w][]]", "Wort: 12 Gold"},
      // "%d" reads as "%r", so a stored number is never taken for anything but text.
      {"[[x][%d1 and %D2 and %s3][]]@@@5@@@six@@@[[84][t][]]", "5 and six and Tempo umschalten"},
      // Parameters the stored format names but the message lacks read as "".
      {"[[x][%r1<%r2>%r9][]]@@@a", "a<>"},
      {"[[x][%r1%r2%r3%r4%r5%r6%r7][]]@@@1@@@2@@@3@@@4@@@5@@@6@@@7@@@8", "123456"},
      {"[[84][Toggle speed][]]", "Tempo umschalten"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "?";
    TranslateComposite(out, c.composite);
    EXPECT_EQ(out, c.result) << c.composite;
  }
}

TEST_F(Translations, WrittenTableReadsBackTheSame) {
  TranslationMap map;
  // The fields are original, trans, context, file, line and trans2, with the line number held as
  // text. An empty trans2 is filled in by the writer, so the map is changed by the call.
  map["1"] = {"orig", "with \"quotes\", a \\ backslash\nand <markup> & more", "ctx", "f.cpp", "3",
              ""};
  map["2"] = {"o", "t", "", "", "", "own"};
  map["\\odd id\""] = {"", "x", "", "", "", ""};
  WriteTranslationTable("CurrentLanguage/written.trans.xml", map);
  EXPECT_EQ(map["1"].trans2, "*" + map["1"].trans + "*");  // filled in the map itself
  const std::string text = mem->Text("CurrentLanguage/written.trans.xml");
  // A double quote is stored as \' and a line break as \n, on top of the XML escapes. Comparing
  // rfind from position 0 with 0 tests that the text starts with this prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<?xml-stylesheet type=\"text/xsl\" href=\"\"?>\n<table>\n\t<entry id=\"1\" "
                       "original=\"orig\" trans=\"with \\'quotes\\', a \\\\ backslash\\nand "
                       "&lt;markup&gt; &amp; more\" trans2=",
                       0),
            0u)
      << text;

  TranslationMap back;
  LoadTranslationMap(back, "CurrentLanguage/written.trans.xml");
  ASSERT_EQ(back.size(), map.size());
  for (const auto& [id, e] : map) {
    ASSERT_TRUE(back.count(id)) << id;
    const TranslationEntry& b = back[id];
    EXPECT_EQ(b.original, e.original);
    EXPECT_EQ(b.trans, e.trans);
    EXPECT_EQ(b.trans2, e.trans2);
    EXPECT_EQ(b.context, e.context);
    EXPECT_EQ(b.file, e.file);
    EXPECT_EQ(b.line, e.line);
  }
  // Written again, the bytes are the same.
  WriteTranslationTable("CurrentLanguage/again.trans.xml", back);
  EXPECT_EQ(mem->Text("CurrentLanguage/again.trans.xml"), text);
}

TEST_F(Translations, AnyTextSurvivesWritingAndReading) {
  // Each text goes into every field and the id; the reader decodes each value once.
  const char* texts[] = {
      "two\nlines\r\n",      "back\\slash \\n not a break",   "\"double\" and 'single'",
      "R&D <b> x > y",       "&lt; &gt; &amp; &apos; &quot;", "&amp;apos; &&lt;",
      "tab\there",           "trailing backslash \\",         "\\'",
      "caf\xC3\xA9 \x7F%d1", " leading and trailing ",
  };
  TranslationMap map;
  int n = 0;
  // The running number makes the ids distinct whatever the texts are. No field is empty, so the
  // writer has no trans2 to fill in and the six fields must come back equal.
  for (const char* t : texts) map[std::string(t) + "#" + std::to_string(n++)] = {t, t, t, t, t, t};
  WriteTranslationTable("CurrentLanguage/any.trans.xml", map);
  // A tab goes as a character reference; an '&' that starts an entity's text is followed by a
  // backslash pair the reader drops.
  const std::string text = mem->Text("CurrentLanguage/any.trans.xml");
  // A literal tab in an attribute would be turned into a space by XML's normalization of attribute
  // values.
  EXPECT_NE(text.find(" trans=\"tab&#9;here\""), std::string::npos) << text;
  EXPECT_NE(text.find(" trans=\"&amp;\\-amp;apos; &amp;&amp;\\-lt;\""), std::string::npos) << text;
  TranslationMap back;
  LoadTranslationMap(back, "CurrentLanguage/any.trans.xml");
  EXPECT_EQ(back.size(), map.size());
  for (const auto& [id, e] : map) {
    // Checked first because back[id] would insert an empty entry; going on after the failure
    // reports each lost id in one run.
    if (!back.count(id)) {
      ADD_FAILURE() << "id lost: " << id;
      continue;
    }
    const TranslationEntry& b = back[id];
    for (const std::string* f : {&b.original, &b.trans, &b.trans2, &b.context, &b.file, &b.line})
      EXPECT_EQ(*f, e.original) << id;
  }
}

}  // namespace
