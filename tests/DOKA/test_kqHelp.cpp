// The help document: topics, entries and colours read from XML, text cleaning, link paths,
// which links and picture names are refused, and malformed files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/kqHelp.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

// Loads small XML strings into the help document and checks the numbered topics and entries that
// come out, then feeds names to the two functions that judge links and picture names. Topics and
// entries refer to each other by number, with 0 for none, so most checks compare numbers or look
// up text through them. The log lines captured here serve the malformed-file test, which needs the
// last message of each failed load.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

// A failed load is recorded with the XML but does not stop the test; the checks that follow then
// run on an unloaded document.
CKqHelp& Doc(CKqHelp& help, const std::string& xml) {
  EXPECT_TRUE(help.LoadFromMemory(xml.data(), xml.size())) << xml;
  return help;
}

// Turns a topic number into its id for comparison. A number without a topic, such as the 0 of a
// failed search, becomes "(none)", so hits and misses fit in one table.
const char* Id(const CKqHelp& h, u32 topic) {
  const HelpTopic* t = h.GetTopic(topic);
  return t ? h.GetText(t->id) : "(none)";
}

// Numbers follow the order of the opening tags, from 1: intro 1, ab 2, x 3, abc 4, deep 5, the
// topic without id 6, rules 7, moves 8 and the second ab 9. The tests below use these numbers, so
// adding a topic shifts them.
const char kTree[] =
    "<help language='English' vspacing='4'>"
    " <topic id='intro'><entry>Hello</entry>"
    "  <topic id='ab'><topic id='x'/></topic>"
    "  <topic id='abc'><topic id='deep'/></topic>"
    "  <topic><entry>no id</entry></topic>"
    " </topic>"
    " <topic id='rules'><topic id='moves'/><topic id='ab'/></topic>"
    "</help>";

TEST(KqHelp, ReadsTheTopicTreeInDocumentOrder) {
  CKqHelp h;
  Doc(h, kTree);
  EXPECT_STREQ(h.GetLanguage(), "English");
  EXPECT_EQ(h.GetPageMargin(), 4);
  ASSERT_EQ(h.GetTopicCount(), 9u);
  const HelpTopic* intro = h.GetTopic(1);
  EXPECT_EQ(intro->parent, 0u);
  // A topic's next is its sibling, not the next number: topics 2 to 6 lie inside intro, so it
  // links to rules at 7.
  EXPECT_EQ(intro->next, 7u);
  EXPECT_EQ(intro->firstChild, 2u);
  EXPECT_EQ(h.GetTopic(2)->next, 4u);
  EXPECT_EQ(h.GetTopic(4)->next, 6u);
  EXPECT_EQ(h.GetTopic(6)->id, 0u);  // no id
  EXPECT_EQ(h.GetTopic(3)->parent, 2u);
  EXPECT_STREQ(h.GetText(h.GetEntry(intro->firstEntry)->text), "Hello");
  // Numbers start at 1, so both 0 and 10, one past the nine topics, have to give null.
  EXPECT_EQ(h.GetTopic(0), nullptr);
  EXPECT_EQ(h.GetTopic(10), nullptr);
  EXPECT_EQ(h.GetText(0), nullptr);
}

TEST(KqHelp, FindTopicResolvesLinkPaths) {
  CKqHelp h;
  Doc(h, kTree);
  // The start topic matters only for paths without a leading slash. From rules (7), "ab" finds
  // topic 9 while "/intro/ab" finds topic 2; both have the same id, so this table cannot tell them
  // apart.
  struct Case {
    u32 start;
    const char* path;
    const char* found;
  } cases[] = {
      {0, "intro", "intro"},
      {0, "/intro/abc", "abc"},
      {0, "intro/abc/deep", "deep"},
      {7, "/intro/ab", "ab"},         // a leading slash searches from the top
      {7, "ab", "ab"},                // without it, among the start topic's children
      {7, "moves", "moves"},
      {1, "abc", "abc"},              // "ab" is not a prefix match for "abc"
      {1, "ab/x", "x"},
      {0, "intro/", "ab"},           // a trailing slash: the first child
      {0, "", "intro"},
      {0, "/", "intro"},
      {7, "", "moves"},              // empty: the first topic of the level
      {0, "nothing", "(none)"},
      {0, "intro/ab/x/more", "(none)"},
      {0, "intr", "(none)"},
      {1, "intro", "(none)"},        // not a child of intro
      {0, "intro//ab", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(c.start));
    EXPECT_STREQ(Id(h, h.FindTopic(c.start, c.path)), c.found);
  }
  EXPECT_EQ(h.FindTopic(0, nullptr), 0u);
}

TEST(KqHelp, CleansEntryTexts) {
  struct Case {
    const char* name;
    std::string raw;
    std::string clean;
  } cases[] = {
      {"trimmed", "  \t\r\n a b \n ", "a b"},
      {"blank runs become one space", "a  \t b", "a \t b"},  // a tab is part of a word
      {"two blank lines with CR LF", "One.\r\n\r\n\r\nTwo.", "One.\n\n\nTwo."},
      {"two blank lines with LF", "One.\n\n\nTwo.", "One.\n\n\nTwo."},
      // Character references keep CR, which the parser otherwise turns into LF.
      {"LF CR counts once", "a&#10;&#13;&#10;&#13;b", "a\n\nb"},
      {"CR LF counts once", "a&#13;&#10;&#13;b", "a\n\nb"},
      {"ideographic spaces", "\xE3\x80\x80" "a\xE3\x80\x80\xE3\x80\x80" "b\xE3\x80\x80", "a b"},
      {"all blank", " \r\n ", ""},
      {"spaces around a break", "a  \n  b", "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKqHelp h;
    // The raw text passes through the XML parser first, so the character references are already
    // real CR and LF when the cleaning sees them.
    Doc(h, "<help><topic id='t'><entry>" + c.raw + "</entry></topic></help>");
    // The all-blank text must still make an entry, and its text must be empty rather than null,
    // since a std::string cannot be built from null.
    ASSERT_EQ(h.GetEntryCount(), 1u);
    EXPECT_EQ(std::string(h.GetText(h.GetEntry(1)->text)), c.clean);
  }
}

TEST(KqHelp, ReadsEntryAttributesAndInheritsFromTheTopic) {
  CKqHelp h;
  Doc(h,
      "<help><color name='gold' red='255' green='200' blue='0'/>"
      "<color name='gold' red='1' green='1' blue='1'/>"
      "<color name='default' red='9' green='999' blue='-5'/>"
      "<topic id='t' vcenter='1' image_rows='3' image_columns='2' image_row='9' image_column='0'>"
      " <entry image='pic.bmp' link='t' color='gold' font='LARGE' vspacing='6'"
      "  image_padding='3' image_align='right' hcenter='1'>a</entry>"
      " <entry vcenter='0' image_rows='2' font='Medium' color='none'>b</entry>"
      " <entry image_row='2' image_column='5' font='small'>c</entry>"
      " <topic id='u'><entry>d</entry></topic>"
      "</topic>"
      "<entry>outside</entry></help>");
  // Four, not five: the entry outside any topic is dropped.
  ASSERT_EQ(h.GetEntryCount(), 4u);
  const HelpEntry& a = *h.GetEntry(1);
  // The vertical centring comes from the topic, the other three flags from the entry's own
  // attributes.
  EXPECT_EQ(a.flags, kHelpVCenter | kHelpHCenter | kHelpImageRight | kHelpLargeFont);
  EXPECT_EQ(a.colour, 0xFFC800u);  // the first definition stays
  EXPECT_STREQ(h.GetText(a.image), "pic.bmp");
  EXPECT_STREQ(h.GetText(a.link), "t");
  EXPECT_EQ(a.spaceAbove, 6);
  EXPECT_EQ(a.indent, 3);
  EXPECT_EQ(a.imageRows, 3);
  EXPECT_EQ(a.imageColumns, 2);
  EXPECT_EQ(a.imageRow, 2);  // 9 limited to the three rows, from 0
  EXPECT_EQ(a.imageColumn, 0);
  EXPECT_EQ(a.next, 2u);
  const HelpEntry& b = *h.GetEntry(2);
  // The entry's vcenter='0' clears the flag it would inherit from the topic.
  EXPECT_EQ(b.flags, kHelpMediumFlag);
  EXPECT_EQ(b.colour, kHelpDefaultColour);  // undefined name
  EXPECT_EQ(b.imageRows, 2);
  EXPECT_EQ(b.imageRow, 1);  // the topic's row 2, limited to the entry's rows
  const HelpEntry& c = *h.GetEntry(3);
  EXPECT_EQ(c.flags, kHelpVCenter);
  EXPECT_EQ(c.colour, 0x09FF00u);  // "default", components limited to 0 .. 255
  // Rows and columns count from 1 in the XML and from 0 here: row 2 becomes 1, and column 5 is
  // first limited to the topic's two columns and then becomes 1.
  EXPECT_EQ(c.imageRow, 1);
  EXPECT_EQ(c.imageColumn, 1);
  // The chain ends here although entry 4 exists, because that one belongs to the child topic u.
  EXPECT_EQ(c.next, 0u);
  EXPECT_EQ(h.GetTopic(2)->flags, kHelpVCenter);  // inherited by the child topic
  EXPECT_EQ(h.GetPageMargin(), 0);  // the root element without vspacing
}

TEST(KqHelp, LanguageKeepsItsFirst127Characters) {
  CKqHelp h;
  Doc(h, "<help language='" + std::string(200, 'x') + "'/>");
  EXPECT_EQ(std::string(h.GetLanguage()), std::string(127, 'x'));
}

TEST(KqHelp, MalformedFilesLeaveTheDocumentUnloaded) {
  // The flag and the echo functions are global, so both are put back at the end for the tests that
  // follow.
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(Capture, Capture);
  const char* cases[] = {
      "",
      "<help><topic id='a'><entry>x</topic></help>",
      "<help><topic id='a'>",
      "<help>&undefined;</help>",
      "\xFF\xFE<",
      "<help></help><help/>",
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    // Emptied for each case, so the message checked below cannot come from an earlier one.
    g_Lines.clear();
    CKqHelp h;
    EXPECT_FALSE(h.LoadFromMemory(xml, std::string(xml).size()));
    EXPECT_FALSE(h.IsLoaded());
    EXPECT_EQ(h.GetTopicCount(), 0u);
    EXPECT_EQ(h.FindTopic(0, "a"), 0u);
    // Stops before back() is called on an empty vector.
    ASSERT_FALSE(g_Lines.empty());
    EXPECT_NE(g_Lines.back().find("Help xml parsing error"), std::string::npos) << g_Lines.back();
  }
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags &= ~1;
}

TEST(KqHelp, LoadReadsThroughTheFileSystem) {
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("Data/help.xml", "<help><topic id='a'/></help>");
  KOB::FS::SetRoot(fs);
  CKqHelp h;
  EXPECT_TRUE(h.Load("Data/help.xml"));
  EXPECT_EQ(h.GetTopicCount(), 1u);
  EXPECT_FALSE(h.Load("Data/missing.xml"));
  // The failed load also drops the document that the first load had read, instead of keeping the
  // old one.
  EXPECT_FALSE(h.IsLoaded());
  EXPECT_FALSE(h.Load("../outside.xml"));
  EXPECT_FALSE(h.Load(nullptr));
  KOB::FS::ClearRoot();
}

TEST(KqHelp, LinksAreTopicPathsOrWebAddresses) {
  // Text without a scheme is a topic path. The schemes http and https are matched in either case
  // but need a host, and a blank, quote or line break in the address refuses it. The other schemes
  // here are refused, as is a drive letter, rather than looked up as topics.
  struct Case {
    const char* link;
    HelpLink kind;
  } cases[] = {
      {nullptr, HelpLink::None},
      {"", HelpLink::None},
      {"intro/abc", HelpLink::Topic},
      {"/intro", HelpLink::Topic},
      {"http://example.org/a?b=1", HelpLink::Web},
      {"HTTPS://example.org", HelpLink::Web},
      {"http://", HelpLink::Refused},
      {"https:///etc/passwd", HelpLink::Refused},
      {"http://a b", HelpLink::Refused},
      {"http://a\"b", HelpLink::Refused},
      {"http://a\nb", HelpLink::Refused},
      {"file:///etc/passwd", HelpLink::Refused},
      {"javascript:alert(1)", HelpLink::Refused},
      {"mailto:a@b", HelpLink::Refused},
      {"C:\\Windows", HelpLink::Refused},
      {"ftp://host", HelpLink::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link ? c.link : "(null)");
    EXPECT_EQ(ClassifyHelpLink(c.link), c.kind);
  }
}

TEST(KqHelp, PictureNamesStayInsideThePictureFolder) {
  // Dots count only as a whole path segment, so "a..b.bmp" passes and "pics/.." does not. In the
  // same way "write" is refused as a folder but allowed as the start of a file name, and "AppData"
  // is refused in either case.
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"pic.bmp", true},
      {"pictures/help-map.tga", true},
      {"write.bmp", true},
      {"a..b.bmp", true},
      {nullptr, false},
      {"", false},
      {"../config.ini", false},
      {"pics/../../x.bmp", false},
      {"pics/..", false},
      {"./pic.bmp", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x.bmp", false},
      {"pics\\x.bmp", false},
      {"C:/x.bmp", false},
      {"write/x.bmp", false},
      {"AppData/options.ini", false},
      {"appdata/Users/current.ini", false},
      {"pics//x.bmp", false},
      {"pics/", false},
      {"a\nb.bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(IsHelpPictureName(c.name), c.allowed);
  }
}

}  // namespace
