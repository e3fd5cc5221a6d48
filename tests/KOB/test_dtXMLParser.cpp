/*
 * Tests the XML reader, the XML writer and the escaping helpers, on documents built in memory or
 * read from the test data folder. The reading tests put a text into a memory block, parse it with
 * a Recorder as the reader and compare the event strings it collected. Checks that need a live
 * element run inside the Recorder's hooks, during the parse. The writer tests close the writer
 * before they read its block, and the round trip feeds that output back to the parser.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/dtXMLParser.h"

using namespace KOB;

namespace {

// The length comes from text.size(), not from a terminator, so the zero bytes in the UTF-16 test's
// document are copied too. An empty text gives a block of size 0 and no write.
RCPtr<IBlock> BlockOf(const std::string& text) {
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(u32(text.size()));
  if (!text.empty()) b->Write(0, text.data(), u32(text.size()));
  return b;
}

// Binary mode keeps line ends and invalid bytes as stored, which the expected error positions
// depend on. A file that can't be opened marks the test as failed but still returns, with an empty
// string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/xml/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream s;
  // For an empty file this sets the fail bit on s, as no character was inserted; str() still
  // returns the empty string.
  s << in.rdbuf();
  return s.str();
}

std::string TextOf(RCPtr<IBlock> b) {
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

// Records every call as "+name", "-name[text]" and keeps copies of what it reads.
struct Recorder : IXmlReader {
  // The event is stored before the hook runs, so a hook that throws still leaves its own event in
  // the list. The tests with Stop rely on this order.
  void OnElementStart(IXmlElement* e) override {
    events.push_back(std::string("+") + e->GetNameString());
    if (onStart) onStart(e);
  }
  void OnElementEnd(IXmlElement* e) override {
    events.push_back(std::string("-") + e->GetNameString() + "[" +
                     std::string(e->GetText(), e->GetTextLength()) + "]");
    if (onEnd) onEnd(e);
  }
  std::vector<std::string> events;
  // Both hooks are optional: an empty std::function tests false and is skipped. What a hook throws
  // passes out through the callback into the parser.
  std::function<void(IXmlElement*)> onStart, onEnd;
};

// Makes a new parser for each call, so no error state carries over. Tests that ask the parser
// about errors or use it twice create their own.
void Parse(const std::string& text, IXmlReader& reader) {
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  parser->Parse(BlockOf(text), &reader);
}

}  // namespace

TEST(XmlReader, NestedElementsAttributesAndText) {
  const Atom name("name"), size("size"), scale("scale"), ratio("ratio"), flag("flag"), note("note"),
      missing("missing"), member("member");
  Recorder r;
  // Counts the hook branches that ran to their end: one class and two members make 3. Without it,
  // a hook that never matched would let the test pass.
  int checked = 0;
  r.onStart = [&](IXmlElement* e) {
    Atom n;
    e->GetName(n);
    // The class is matched by its string and the members by their Atom, so both ways of asking for
    // a name are covered.
    if (std::strcmp(e->GetNameString(), "class") == 0) {
      EXPECT_EQ(e->GetParent(), nullptr);
      EXPECT_EQ(e->GetAttributeCount(), 6u);
      EXPECT_STREQ(e->GetAttribute(name), "Villa");
      EXPECT_EQ(e->GetAttributeInt(size), 3);
      EXPECT_FLOAT_EQ(e->GetAttributeFloat(scale), 1.25f);
      EXPECT_FLOAT_EQ(e->GetAttributeFloat(ratio), 0.5f);
      EXPECT_EQ(e->GetAttributeInt(flag), -7);
      // A value without a leading number, here "Villa", reads as 0 and raises no error.
      EXPECT_FLOAT_EQ(e->GetAttributeFloat(name), 0.0f);
      // Starts non-empty to show that the call replaces old content; the later call for the
      // missing attribute has to clear it again.
      std::string s = "x";
      e->GetAttributeString(s, note);
      EXPECT_EQ(s, "a <b> & \"c\"");
      // A missing attribute is no error.
      EXPECT_EQ(e->GetAttribute(missing), nullptr);
      EXPECT_EQ(e->GetAttributeInt(missing), 0);
      EXPECT_EQ(e->GetAttributeFloat(missing), 0.0f);
      e->GetAttributeString(s, missing);
      EXPECT_EQ(s, "");
      Atom a;
      e->GetAttributeName(a, 1);
      EXPECT_TRUE(a == size);
      EXPECT_STREQ(e->GetAttributeNameString(5), "note");
      // Six attributes have the indices 0 to 5, so 6 is the first one out of range. It yields the
      // null Atom or a null pointer instead of an exception.
      e->GetAttributeName(a, 6);
      EXPECT_TRUE(a == Atom::Null());
      EXPECT_EQ(e->GetAttributeNameString(6), nullptr);
      EXPECT_EQ(e->GetAttributeValue(6), nullptr);
      EXPECT_EQ(e->GetTextLength(), 0u);  // text comes later
      ++checked;
    } else if (n == member) {
      // A failed ASSERT returns from this lambda only; the count then stays short, and the check
      // after the parse fails as well.
      ASSERT_NE(e->GetParent(), nullptr);
      EXPECT_STREQ(e->GetParent()->GetNameString(), "class");
      EXPECT_NE(e->GetParser(), nullptr);
      ++checked;
    }
  };
  Parse(Fixture("nested.xml"), r);
  EXPECT_EQ(checked, 3);
  // An element's text joins its own character data and leaves out its children's. The class has
  // three children, so its text is four pieces of white space: three times a line feed and a tab,
  // then a last line feed.
  const std::vector<std::string> expected = {"+class",
                                             "+member",
                                             "-member[120]",
                                             "+member",
                                             "-member[]",
                                             "+text",
                                             "-text[Caf\xC3\xA9 <raw> & text \xC3\x86]",
                                             "-class[\n\t\n\t\n\t\n]"};
  EXPECT_EQ(r.events, expected);
}

TEST(XmlReader, TextBetweenChildrenAndEventOrder) {
  Recorder r;
  r.onStart = [](IXmlElement* e) {
    if (std::strcmp(e->GetNameString(), "b") == 0) {
      EXPECT_STREQ(e->GetParent()->GetNameString(), "a");
    }
  };
  Parse("<a>\n\t<b/>\r\n</a>", r);
  // The text of a is the line feed and tab before b plus the line break after it, where the parser
  // turned the carriage return and line feed into one line feed.
  EXPECT_EQ(r.events, (std::vector<std::string>{"+a", "+b", "-b[]", "-a[\n\t\n]"}));
}

TEST(XmlReader, TypedAttributeReads) {
  // Each value is read as both types. Leading white space and a sign are accepted, reading stops
  // at the first character that doesn't fit, and a value with no number gives 0.
  struct Case {
    const char* value;
    int i;
    float f;
  };
  // The first comma counts as a decimal point for floats but ends an integer: "1,5,3" gives 1.5
  // and 1. An exponent works the same way, so "1e3" gives 1000 and 1. Integers out of range stop
  // at the limits of int and don't wrap.
  const Case cases[] = {
      {"2,5", 2, 2.5f},
      {"1,5,3", 1, 1.5f},
      {"letters", 0, 0.0f},
      {"  -42xyz", -42, -42.0f},
      {"+7", 7, 7.0f},
      {"", 0, 0.0f},
      {"99999999999", 2147483647, 99999999999.0f},
      {"-99999999999", -2147483647 - 1, -99999999999.0f},
      {"1e3", 1, 1000.0f},
  };
  const Atom v("v");
  for (const Case& c : cases) {
    Recorder r;
    r.onStart = [&](IXmlElement* e) {
      EXPECT_EQ(e->GetAttributeInt(v), c.i) << c.value;
      EXPECT_FLOAT_EQ(e->GetAttributeFloat(v), c.f) << c.value;
    };
    // The value is pasted in unescaped, so a new case must not contain a double quote, an
    // ampersand or a less-than sign.
    Parse(std::string("<e v=\"") + c.value + "\"/>", r);
  }
}

TEST(XmlReader, UTF16DocumentReachesTheReaderAsUTF8) {
  // A hex escape runs on to the first character that is no hex digit. Here t, quotes and angle
  // brackets end them; a letter from a to f in their place would be swallowed.
  const char16_t text[] = u"\xFEFF<\x00E9t\x00E9 a=\"\x00C6\">\x20AC</\x00E9t\x00E9>";
  std::string bytes;
  // Copying into a u16string drops the terminating zero, which a loop over the array would
  // include. Writing the low byte first makes the data little-endian on every host: the leading
  // FEFF becomes the bytes FF FE.
  for (char16_t c : std::u16string(text)) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  Recorder r;
  r.onStart = [](IXmlElement* e) { EXPECT_STREQ(e->GetAttributeValue(0), "\xC3\x86"); };
  Parse(bytes, r);
  // The expected strings are UTF-8: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"+\xC3\xA9t\xC3\xA9", "-\xC3\xA9t\xC3\xA9[\xE2\x82\xAC]"}));
}

namespace {
// Returns true only if the parse throws E or a class derived from it. No exception, or another XML
// exception, gives false and leaves line and column unwritten; exceptions of other kinds pass
// through.
template <class E>
bool FailsWith(const std::string& text, int* line = nullptr, int* column = nullptr) {
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  Recorder r;
  try {
    parser->Parse(BlockOf(text), &r);
  } catch (const XML::ExXmlException& e) {
    // With the base class as E, whatever this handler catches already matches, so no cast is
    // needed.
    if constexpr (!std::is_same_v<E, XML::ExXmlException>) {
      if (!dynamic_cast<const E*>(&e)) return false;
    }
    EXPECT_NE(parser->GetErrorString(), nullptr);
    if (line) *line = parser->GetErrorLine();
    if (column) *column = parser->GetErrorColumn();
    return true;
  }
  return false;
}
// Default arguments aren't part of a function's type, so FailsWith itself can't be stored in a
// std::function that takes one string. This wrapper can.
template <class E>
bool Fails(const std::string& text) {
  return FailsWith<E>(text);
}
}  // namespace

TEST(XmlReader, BrokenDocumentsThrowTheExceptionOfTheirFault) {
  struct Case {
    const char* file;
    std::function<bool(const std::string&)> fails;
  };
  // A document cut off inside an element is reported with the same class as an empty one,
  // ExXmlNoElements.
  const Case cases[] = {
      {"empty-file.xml", Fails<XML::ExXmlNoElements>},
      {"duplicate-attribute.xml", Fails<XML::ExXmlDuplicateAttribute>},
      {"undefined-entity.xml", Fails<XML::ExXmlUndefinedEntity>},
      {"mismatched-end-tag.xml", Fails<XML::ExXmlTagMismatch>},
      {"junk-after-document-element.xml", Fails<XML::ExXmlJunkAfterDocElement>},
      {"truncated-inside-element.xml", Fails<XML::ExXmlNoElements>},
      {"bad-character-reference.xml", Fails<XML::ExXmlBadCharRef>},
      {"unquoted-attribute.xml", Fails<XML::ExXmlInvalidToken>},
      {"invalid-utf8.xml", Fails<XML::ExXmlInvalidToken>},
      // expat's amplification limit, a code without a class of its own.
      {"entity-expansion-bomb.xml", Fails<XML::ExXmlException>},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.fails(Fixture(c.file))) << c.file;
}

TEST(XmlReader, ErrorPositionAndStateAfterFailureAndSuccess) {
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  // Before the first parse the parser already reports "no error": -1 for the position and a null
  // string.
  EXPECT_EQ(parser->GetErrorLine(), -1);
  EXPECT_EQ(parser->GetErrorString(), nullptr);
  Recorder r;
  EXPECT_THROW(parser->Parse(BlockOf(Fixture("mismatched-end-tag.xml")), &r),
               XML::ExXmlTagMismatch);
  EXPECT_EQ(parser->GetErrorLine(), 3);
  EXPECT_EQ(parser->GetErrorColumn(), 4);
  EXPECT_STREQ(parser->GetErrorString(), "mismatched tag");
  // The elements open at the error got no end call.
  EXPECT_EQ(r.events, (std::vector<std::string>{"+a", "+b"}));

  // The same parser reads the next document, and success clears the error.
  Recorder ok;
  parser->Parse(BlockOf("<z/>"), &ok);
  EXPECT_EQ(ok.events, (std::vector<std::string>{"+z", "-z[]"}));
  EXPECT_EQ(parser->GetErrorLine(), -1);
  EXPECT_EQ(parser->GetErrorColumn(), -1);
  EXPECT_EQ(parser->GetErrorString(), nullptr);

  // A null block or a null reader is refused with an exception of its own, not dereferenced.
  EXPECT_THROW(parser->Parse(nullptr, &ok), XML::ExXmlInvalidPointer);
  EXPECT_THROW(parser->Parse(BlockOf("<z/>"), nullptr), XML::ExXmlInvalidPointer);
}

TEST(XmlReader, ExternalEntitiesAreNeverLoaded) {
  Recorder r;
  Parse(Fixture("external-entity.xml"), r);
  // An entity that isn't loaded adds no text and raises no error, so the words on both sides of it
  // join.
  EXPECT_EQ(r.events, (std::vector<std::string>{"+a", "-a[beforeafter]"}));
}

TEST(XmlReader, ReaderExceptionLeavesParseAndParserStaysUsable) {
  struct Stop {};
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  Recorder r;
  r.onEnd = [](IXmlElement* e) {
    if (std::strcmp(e->GetNameString(), "b") == 0) throw Stop();
  };
  // Stop is unrelated to the XML exceptions and must leave Parse with its own type. Neither c nor
  // the end of a is reported after it.
  EXPECT_THROW(parser->Parse(BlockOf("<a><b/><c/></a>"), &r), Stop);
  EXPECT_EQ(r.events, (std::vector<std::string>{"+a", "+b", "-b[]"}));
  Recorder again;
  parser->Parse(BlockOf("<a><b/></a>"), &again);
  // Two starts and two ends: nothing of the stopped document is left in the parser.
  EXPECT_EQ(again.events.size(), 4u);
}

TEST(XmlReader, NoCallbackReachesTheReaderAfterItThrew) {
  // expat still reports the end of an empty element, and the text in a buffer, after a stop.
  struct Stop {};
  const struct Case {
    const char* document;
    bool throwAtStart;
    // The list ends with the event whose hook threw; one entry more would mean that the parser
    // went on calling the reader.
    std::vector<std::string> events;
  } cases[] = {
      {"<a><b/><c/></a>", true, {"+a", "+b"}},
      {"<a><b>text</b></a>", true, {"+a", "+b"}},
      {"<a><b/>tail<c/></a>", false, {"+a", "+b", "-b[]"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    // As onStart this throws once "+b" is recorded, as onEnd once "-b[]" is.
    auto throwAtB = [](IXmlElement* e) {
      if (std::strcmp(e->GetNameString(), "b") == 0) throw Stop();
    };
    (c.throwAtStart ? r.onStart : r.onEnd) = throwAtB;
    EXPECT_THROW(Parse(c.document, r), Stop) << c.document;
    EXPECT_EQ(r.events, c.events) << c.document;
  }
}

// Writer.

namespace {
struct Output {
  Output() {
    block = CreateMemBlock(256);
    CreateXmlWriter(writer, block);
  }
  // Closes the writer before reading, so call it after the last EndElement.
  std::string Text() {
    writer->Close();
    return TextOf(block);
  }
  // Declared before the writer and therefore destroyed after it.
  RCPtr<IBlock> block;
  RCPtr<IXmlWriter> writer;
};
}  // namespace

TEST(XmlWriter, LayoutByteByByte) {
  Output o;
  o.writer->WriteHeader();
  o.writer->StartElement("table");
  o.writer->StartElement(Atom("entry"));
  // Attributes go into the start tag, so they must be added before the element gets text or a
  // child. This entry gets neither and closes as an empty tag.
  o.writer->AddAttribute("id", "<");
  o.writer->EndElement();
  o.writer->StartElement(std::string("entry"));
  o.writer->AddAttribute(Atom("n"), 5);
  o.writer->AddAttribute("f", 1.5f);
  o.writer->WriteElement("v", 5);
  // An empty value still writes a start and an end tag, not the short form.
  o.writer->WriteElement(Atom("w"), "");
  o.writer->EndElement();
  o.writer->StartElement("p");
  // Once p holds text, its child and its end tag stay on the same line, since added line breaks
  // and tabs would read back as part of the text.
  o.writer->WriteText("a & b");
  o.writer->WriteElement("q", "x");
  o.writer->EndElement();
  o.writer->EndElement();
  EXPECT_EQ(o.Text(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<table>\n"
            "\t<entry id=\"&lt;\"/>\n"
            "\t<entry n=\"5\" f=\"1.500000\">\n"
            "\t\t<v>5</v>\n"
            "\t\t<w></w>\n"
            "\t</entry>\n"
            "\t<p>a &amp; b<q>x</q></p>\n"
            "</table>");
}

TEST(XmlWriter, RoundTripOfMarkupCharactersInTextsAndAttributes) {
  const std::vector<std::string> values = {"plain",
                                           "a < b > c & d",
                                           "\"quoted\" and 'single'",
                                           "back\\slash \\n not a break",
                                           "line\nbreak\r\nand more",
                                           "&amp; already &lt;escaped&gt;",
                                           "]]> end of CDATA",
                                           "caf\xC3\xA9 \x7F marker",
                                           ""};
  Output o;
  o.writer->WriteHeader();
  o.writer->StartElement("root");
  // Writes each value three ways: as an attribute, as text and through WriteElement.
  for (const std::string& v : values) {
    o.writer->StartElement("item");
    o.writer->AddAttribute("value", v.c_str());
    o.writer->WriteText(v);
    o.writer->EndElement();
    o.writer->WriteElement("element", v.c_str());
  }
  o.writer->EndElement();
  const std::string xml = o.Text();

  std::vector<std::string> attributes, texts, elements;
  Recorder r;
  const Atom value("value");
  // Uses the end event because the text isn't there yet when an element starts.
  r.onEnd = [&](IXmlElement* e) {
    if (std::strcmp(e->GetNameString(), "item") == 0) {
      attributes.push_back(XmlUnescape(e->GetAttribute(value)));
      texts.push_back(e->GetText());
    } else if (std::strcmp(e->GetNameString(), "element") == 0) {
      elements.push_back(e->GetText());
    }
  };
  Parse(xml, r);
  // Unescaping decodes entity texts once more after expat, so an attribute that held entity
  // texts literally comes back decoded: a property of the stored format.
  std::vector<std::string> decoded = values;
  // Index 5 is the value that already holds entities; keep the two in step when adding values.
  // Expat restores the original text, and XmlUnescape then decodes its entities a second time.
  decoded[5] = "& already <escaped>";
  EXPECT_EQ(attributes, decoded);
  // Character data keeps everything but carriage returns, which XML turns into line feeds.
  std::vector<std::string> expected = values;
  // Erasing fits because the one carriage return in the samples stands before a line feed. A lone
  // one would come back as a line feed and need another expectation.
  for (std::string& v : expected) v.erase(std::remove(v.begin(), v.end(), '\r'), v.end());
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(elements, expected);
}

TEST(XmlCodecs, EscapeAndUnescape) {
  // A double quote is stored as a backslash and a single quote, while a single quote itself stays
  // as it is.
  EXPECT_EQ(XmlEscape("a\nb\rc\"d\\e&f<g>h'i"), "a\\nb\\rc\\'d\\\\e&amp;f&lt;g&gt;h'i");
  struct Case {
    const char *in, *out;
  };
  // An unknown backslash pair and a backslash at the end are dropped, but an unknown entity stays
  // as written. The literal ending in 8E is split because the b after it would count as another
  // hex digit.
  const Case cases[] = {
      {"\\'", "\""},
      {"\\\\", "\\"},
      {"\\n\\r", "\n\r"},
      {"a\\qb", "ab"},
      // A dropped pair takes the whole character after the backslash, never half of it.
      {"a\\\xDA\x8E" "b", "ab"},
      {"\\\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"end\\", "end"},
      {"&lt;&gt;", "<>"},
      {"&amp;apos;", "'"},
      {"&amp;", "&"},
      {"&apos;&quot;", "'\""},
      {"& alone &x;", "& alone &x;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
  // The last sample holds an escaped ampersand, which is escaped once more and must come back only
  // one level.
  for (const char* s : {"x\"y\\z\n\r<&>", "\\\\'", "'&amp;'"})
    EXPECT_EQ(XmlUnescape(XmlEscape(s).c_str()), s) << s;
}

TEST(XmlCodecs, TrimInPlace) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {{" \t\r\nabc d\n ", "abc d"}, {"   ", ""}, {"", ""}, {"x", "x"}};
  for (const Case& c : cases) {
    std::string buffer = c.in;
    TrimInPlace(buffer.data());
    // Compared as a C string because the trim moves the terminator only; the std::string keeps its
    // old size.
    EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
  }
}
