/*
 * Reads XML through expat and writes it to a stream. Parse loads a whole block and feeds it to
 * expat, whose callbacks keep a stack of open elements and hand each one to the reader at its
 * start and its end; ended elements go to a spare list and are filled again for later tags.
 * Failures inside callbacks are stored and rethrown after expat returns, while expat's own errors
 * become exceptions by code. The writer has a stack of its own, which decides when a start tag is
 * closed and where line breaks go. Escaping and trimming helpers complete it.
 */
#include "KOB/dtXMLParser.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <cstring>

#include "KOB/crAllocator.h"
#include "KOB/fs.h"

namespace KOB {

namespace {

// expat's memory comes from the system allocator. Each block carries its size in a header that
// keeps the data aligned like malloc's, so reallocation knows how much to copy.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* XmlMalloc(std::size_t size) {
  if (size == 0) return nullptr;
  // Adding the header to a size this large would wrap round and allocate a tiny block.
  if (size > SIZE_MAX - kHeader) return nullptr;
  InitAllocator();
  auto* p = static_cast<unsigned char*>(GetCurrentAllocator()->Alloc(size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  // The caller sees the address after the header; XmlFree and XmlRealloc step back by the same
  // amount.
  return p + kHeader;
}

void XmlFree(void* p) {
  if (p) GetCurrentAllocator()->Free(static_cast<unsigned char*>(p) - kHeader);
}

void* XmlRealloc(void* p, std::size_t size) {
  if (!p) return XmlMalloc(size);
  if (size == 0) {
    XmlFree(p);
    return nullptr;
  }
  std::size_t old;
  std::memcpy(&old, static_cast<unsigned char*>(p) - kHeader, sizeof old);
  void* q = XmlMalloc(size);
  if (!q) return nullptr;  // the old block stays valid, as realloc leaves it
  // The smaller of the two sizes, so that neither block is overrun when growing or shrinking.
  std::memcpy(q, p, old < size ? old : size);
  XmlFree(p);
  return q;
}

const XML_Memory_Handling_Suite kMemory = {XmlMalloc, XmlRealloc, XmlFree};

// The C library's atoi, without its undefined overflow: out-of-range values saturate.
int ReadInt(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    // The cap is one above INT_MAX so that "-2147483648" still reaches INT_MIN; without a minus
    // the last line lowers it to INT_MAX. Capping at every digit keeps v far from overflow however
    // long the number is.
    if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
  }
  if (negative) return int(-v);
  return v > INT_MAX ? INT_MAX : int(v);
}

// atof's rules, independent of the C locale: blanks, sign, then the longest number. A comma is
// read as a point, in a copy of the text.
float ReadFloat(const char* s) {
  // Measured before the copy is made; swapping one character leaves the length unchanged, so it
  // marks the end of either text.
  const std::size_t length = std::strlen(s);
  std::string copy;
  if (const char* comma = std::strchr(s, ',')) {
    copy.assign(s, length);
    // The first comma alone is replaced: "1,5" reads as 1.5, and "1,2,3" as 1.2 because the number
    // ends at the second comma.
    copy[std::size_t(comma - s)] = '.';
    s = copy.c_str();
  }
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // from_chars takes a minus but no plus, so the plus is skipped here. In "+-5" it stays, which
  // makes the conversion fail rather than give -5.
  if (*p == '+' && p[1] != '-') ++p;
  // Stays 0 when from_chars finds no number.
  double v = 0;
  std::from_chars(p, s + length, v);
  return float(v);
}

}  // namespace

CXmlElement::CXmlElement(CXmlParser* parser, CXmlElement* parent, const char* name,
                         const char** attributes)
    : m_Parent(parent), m_Parser(parser) {
  Assign(parent, name, attributes);
}

// Fills a new or a reused element. The attributes come as name and value pointers in turn, ended
// by a null name, and are copied, since expat's strings last only for the callback.
void CXmlElement::Assign(CXmlElement* parent, const char* name, const char** attributes) {
  m_Parent = parent;
  // A reused element mostly meets the names it had before.
  if (std::strcmp(m_Atom.GetText(), name) != 0) m_Atom = m_Parser->AtomOf(name);
  m_Text.clear();
  unsigned n = 0;
  for (const char** a = attributes; a && a[0]; a += 2, ++n) {
    // Slots are added but not removed, so their strings can be reused. After an element with three
    // attributes is refilled with one, slots 1 and 2 still hold old data; m_AttributeCount is what
    // marks the valid ones, and lookups must stop there.
    if (n == m_Attributes.size()) m_Attributes.emplace_back();
    XmlAttribute& slot = m_Attributes[n];
    if (std::strcmp(slot.name.GetText(), a[0]) != 0) slot.name = m_Parser->AtomOf(a[0]);
    slot.value.assign(a[1] ? a[1] : "");
  }
  m_AttributeCount = n;
}

IXmlParser* CXmlElement::GetParser() { return m_Parser; }

void CXmlElement::GetAttributeName(Atom& out, unsigned index) {
  out = index < m_AttributeCount ? m_Attributes[index].name : Atom::Null();
}

// The pointer leads into the element's own slot: it holds until the element is refilled for a
// later tag or dropped at the end of the parse. Null means the attribute is absent, as an empty
// value gives "".
const char* CXmlElement::GetAttribute(const Atom& name) {
  for (unsigned i = 0; i < m_AttributeCount; ++i)
    if (m_Attributes[i].name == name) return m_Attributes[i].value.c_str();
  return nullptr;
}

// An absent attribute and one without digits both give 0; use GetAttribute to tell them apart.
int CXmlElement::GetAttributeInt(const Atom& name) {
  const char* v = GetAttribute(name);
  return v ? ReadInt(v) : 0;
}

float CXmlElement::GetAttributeFloat(const Atom& name) {
  const char* v = GetAttribute(name);
  return v ? ReadFloat(v) : 0.0f;
}

void CXmlElement::GetAttributeString(std::string& out, const Atom& name) {
  const char* v = GetAttribute(name);
  out = v ? v : "";
}

const char* CXmlElement::GetAttributeNameString(unsigned index) {
  return index < m_AttributeCount ? m_Attributes[index].name.GetText() : nullptr;
}

const char* CXmlElement::GetAttributeValue(unsigned index) {
  return index < m_AttributeCount ? m_Attributes[index].value.c_str() : nullptr;
}

// An exception must not unwind through expat: a callback stores it and stops the parser, and
// Parse rethrows it once expat has returned. A stopped parser still reports the end of an empty
// element: once an error is stored, every handler returns at once.
struct CXmlParser::Handlers {
  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<CXmlParser*>(data);
    if (self->m_CallbackError) return;
    try {
      // Taken before the push, while the top of the stack is still the enclosing element. The
      // stack holds pointers, so the parent's address survives when the vector grows.
      CXmlElement* parent = self->m_Stack.empty() ? nullptr : self->m_Stack.back().get();
      if (self->m_Spare.empty()) {
        self->m_Stack.push_back(std::make_unique<CXmlElement>(self, parent, name, attributes));
      } else {
        // Filled while still in the spare list, so if this throws the element stays owned there
        // and the stack is unchanged.
        self->m_Spare.back()->Assign(parent, name, attributes);
        self->m_Stack.push_back(std::move(self->m_Spare.back()));
        self->m_Spare.pop_back();
      }
      // The attributes are complete at this point, but the text is still empty.
      self->m_Reader->OnElementStart(self->m_Stack.back().get());
    } catch (...) {
      Stop(self);
    }
  }
  static void End(void* data, const XML_Char*) {
    auto* self = static_cast<CXmlParser*>(data);
    if (self->m_CallbackError) return;
    try {
      if (self->m_Stack.empty()) KOB_THROW(XML::ExXmlStackError);
      // Called while the element is still on the stack, with all its text gathered. Once it moves
      // to the spare list the next start tag may overwrite it, so a reader must not keep the
      // pointer.
      self->m_Reader->OnElementEnd(self->m_Stack.back().get());
      self->m_Spare.push_back(std::move(self->m_Stack.back()));
      self->m_Stack.pop_back();
    } catch (...) {
      Stop(self);
    }
  }
  static void Text(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<CXmlParser*>(data);
    if (self->m_CallbackError) return;
    try {
      // expat may deliver one run of text in several pieces, and they are not zero-terminated,
      // hence the append and the length.
      if (!self->m_Stack.empty()) self->m_Stack.back()->AppendText(text, length);
    } catch (...) {
      Stop(self);
    }
  }
  static void Stop(CXmlParser* self) {
    if (!self->m_CallbackError) self->m_CallbackError = std::current_exception();
    // XML_FALSE makes the stop final rather than a pause, so XML_Parse returns an error and the
    // loop in Parse ends.
    XML_StopParser(static_cast<XML_Parser>(self->m_Expat), XML_FALSE);
  }
};

CXmlParser::CXmlParser() {
  m_Stack.reserve(8);
  // No encoding is imposed: expat goes by the document's own declaration or byte order mark.
  m_Expat = XML_ParserCreate_MM(nullptr, &kMemory, nullptr);
  if (!m_Expat) KOB_THROW(XML::ExXmlNoMemory);
}

CXmlParser::~CXmlParser() { XML_ParserFree(static_cast<XML_Parser>(m_Expat)); }

// The reference leads into the cache, which empties itself when it fills up, so callers copy the
// atom at once.
const Atom& CXmlParser::AtomOf(const char* text) {
  return m_AtomCache.Get(text, [](const char* t) { return Atom(t); });
}

// Elements and cached atoms go at the end of a parse, so no name stays interned by the parser.
void CXmlParser::ReleaseCaches() {
  m_Stack.clear();
  m_Spare.clear();
  m_AtomCache.Clear();
}

void CXmlParser::Begin() {
  auto parser = static_cast<XML_Parser>(m_Expat);
  // A parser serves one document; a reset makes it ready for the next (and clears handlers).
  if (!XML_ParserReset(parser, nullptr)) KOB_THROW(XML::ExXmlNoMemory);
  // The reset also clears the user data, so it is set again for each document along with the
  // handlers.
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, Handlers::Start, Handlers::End);
  XML_SetCharacterDataHandler(parser, Handlers::Text);
  // No external DTD or parameter entity is ever read.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  m_CallbackError = nullptr;
}

void CXmlParser::Parse(RCPtr<IBlock> document, IXmlReader* reader) {
  if (!document || !reader) KOB_THROW(XML::ExXmlInvalidPointer);
  m_Reader = reader;
  const u32 size = document->GetSize();
  std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
  if (size) document->Read(0, buffer.get(), size);
  // The buffer now holds everything, so the block is let go before the reader's callbacks run.
  document.Reset();

  Begin();
  auto parser = static_cast<XML_Parser>(m_Expat);
  // One call for the whole document; blocks above expat's int length go in large pieces.
  constexpr u32 kPiece = 1u << 30;
  u32 done = 0;
  // The body runs at least once, so an empty document still gets a final call and expat reports
  // that it has no element. A block of 1.5 GiB goes in as 2^30 and then 2^29 bytes, and only the
  // second call is marked final.
  do {
    const u32 n = size - done < kPiece ? size - done : kPiece;
    m_Result = XML_Parse(parser, buffer.get() + done, int(n), done + n == size);
    done += n;
  } while (m_Result == XML_STATUS_OK && done < size);

  if (m_Result == XML_STATUS_OK) {
    m_ErrorCode = 0;
    m_ErrorLine = -1;
    m_ErrorColumn = -1;
    ReleaseCaches();
    return;
  }
  // The elements still open are dropped without OnElementEnd.
  ReleaseCaches();
  // The reader's own exception goes first: for expat the parse was merely aborted, which says
  // nothing about the cause. The exchange leaves the parser holding no reference to the exception.
  if (m_CallbackError) {
    std::exception_ptr e = std::exchange(m_CallbackError, nullptr);
    std::rethrow_exception(e);
  }
  // Code and position are fetched before throwing, so GetErrorString still works after the caller
  // has caught the exception.
  m_ErrorCode = int(XML_GetErrorCode(parser));
  m_ErrorLine = int(XML_GetCurrentLineNumber(parser));
  m_ErrorColumn = int(XML_GetCurrentColumnNumber(parser));
  ThrowError(m_ErrorCode);
}

const char* CXmlParser::GetErrorString() {
  return m_ErrorCode ? XML_ErrorString(XML_Error(m_ErrorCode)) : nullptr;
}

// The cases are expat's own error numbers. Each one throws, so none runs into the next, and codes
// above 27 end in the general exception.
void CXmlParser::ThrowError(int code) {
  using namespace XML;
  switch (code) {
    case 1:
      KOB_THROW(ExXmlNoMemory);
    case 2:
      KOB_THROW(ExXmlSyntax);
    case 3:
      KOB_THROW(ExXmlNoElements);
    case 4:
      KOB_THROW(ExXmlInvalidToken);
    case 5:
      KOB_THROW(ExXmlUnclosedToken);
    case 6:
      KOB_THROW(ExXmlPartialChar);
    case 7:
      KOB_THROW(ExXmlTagMismatch);
    case 8:
      KOB_THROW(ExXmlDuplicateAttribute);
    case 9:
      KOB_THROW(ExXmlJunkAfterDocElement);
    case 10:
      KOB_THROW(ExXmlParamEntityRef);
    case 11:
      KOB_THROW(ExXmlUndefinedEntity);
    case 12:
      KOB_THROW(ExXmlRecursiveEntityRef);
    case 13:
      KOB_THROW(ExXmlAsyncEntity);
    case 14:
      KOB_THROW(ExXmlBadCharRef);
    case 15:
      KOB_THROW(ExXmlBinaryEntityRef);
    case 16:
      KOB_THROW(ExXmlAttrExtrnEntityRef);
    case 17:
      KOB_THROW(ExXmlMisplacedXmlPi);
    case 18:
      KOB_THROW(ExXmlUnknownEncoding);
    case 19:
      KOB_THROW(ExXmlIncorectEncoding);
    case 20:
      KOB_THROW(ExXmlUnclosedCDataSection);
    case 21:
      KOB_THROW(ExXmlExternalEntityHandling);
    case 22:
      KOB_THROW(ExXmlNotStandalone);
    case 23:
      KOB_THROW(ExXmlUnexpectedState);
    case 24:
      KOB_THROW(ExXmlEntityDeclaredInPe);
    case 25:
      KOB_THROW(ExXmlFeatureRequestedInDtd);
    case 26:
      KOB_THROW(ExXmlCantChangeFeatureOnceParsing);
    case 27:
      KOB_THROW(ExXmlUnboundPrefix);
    default:
      KOB_THROW(ExXmlException);
  }
}

// Writer.

namespace {

// Character data and element values: the three characters that markup reserves.
std::string EscapeText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

}  // namespace

// Joins the pieces first, so that one call makes one write to the stream. Temporary strings among
// the pieces live until the call returns.
void CXmlWriter::Put(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view p : pieces) text += p;
  m_Output->Write(text.data(), u32(text.size()));
}

void CXmlWriter::WriteHeader() { Put({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"}); }

// Bypasses both escaping and the stack: a start tag that is still open is not closed first.
void CXmlWriter::WriteRaw(const char* text) { Put({text ? text : ""}); }

// Prepares the place for a child. StartElement leaves its tag without ">" so that attributes can
// follow; the first child or text supplies it. A child then gets a new line with one tab per open
// element, unless the parent has text, where added blanks would become part of the content.
void CXmlWriter::OpenChild() {
  if (m_Open.empty()) return;
  Open& parent = m_Open.back();
  if (!parent.closed) {
    Put({">"});
    parent.closed = true;
  }
  if (!parent.hasText) Put({"\n", std::string(m_Open.size(), '\t')});
}

void CXmlWriter::StartElement(const char* name) {
  OpenChild();
  const std::string escaped = XmlEscape(name);
  Put({"<", escaped});
  // The escaped name is kept so that the end tag matches the start tag exactly.
  m_Open.push_back({escaped});
}

void CXmlWriter::EndElement() {
  if (m_Open.empty()) return;  // nothing to close
  // A reference into the stack, so the pop must come last. Without content the tag ends in "/>";
  // with child elements alone the end tag gets its own line, one tab fewer than the children;
  // after text it follows directly.
  const Open& e = m_Open.back();
  if (!e.closed)
    Put({"/>"});
  else if (!e.hasText)
    Put({"\n", std::string(m_Open.size() - 1, '\t'), "</", e.name, ">"});
  else
    Put({"</", e.name, ">"});
  m_Open.pop_back();
}

void CXmlWriter::AddAttribute(const char* name, float value) {
  char text[64];
  // Six decimals in any locale: 0.5 becomes "0.500000". The longest float takes 47 characters
  // (sign, 39 digits, point, 6 decimals), and one byte is held back for the terminator.
  auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
  *r.ptr = 0;
  AddAttribute(name, text);
}

void CXmlWriter::AddAttribute(const char* name, int value) {
  AddAttribute(name, std::to_string(value).c_str());
}

// Must follow StartElement before any text or child, while the start tag is still open; this is
// not checked.
void CXmlWriter::AddAttribute(const char* name, const char* value) {
  Put({" ", XmlEscape(name), "=\"", XmlEscape(value), "\""});
}

void CXmlWriter::WriteText(const char* text) {
  if (!m_Open.empty()) {
    Open& e = m_Open.back();
    // Holds for the rest of the element: later children and the end tag no longer get lines of
    // their own.
    e.hasText = true;
    if (!e.closed) {
      Put({">"});
      e.closed = true;
    }
  }
  Put({EscapeText(text)});
}

void CXmlWriter::WriteElement(const char* name, int value) {
  WriteElement(name, std::to_string(value).c_str());
}

// Writes a complete element in one go, so it never enters the stack and needs no EndElement. An
// empty value gives a start and an end tag, not "/>".
void CXmlWriter::WriteElement(const char* name, const char* value) {
  OpenChild();
  const std::string escaped = XmlEscape(name);
  Put({"<", escaped, ">", EscapeText(value), "</", escaped, ">"});
}

void CreateXmlParser(RCPtr<IXmlParser>& out) { out = new CXmlParser; }

void CreateXmlWriterFile(RCPtr<IXmlWriter>& out, const char* path) {
  RCPtr<IBlock> block;
  FS::OpenFile(block, path, FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
  CreateXmlWriter(out, block);
}

// The block is handed over to the stream, and the writer works on the stream alone.
void CreateXmlWriter(RCPtr<IXmlWriter>& out, RCPtr<IBlock> block) {
  RCPtr<IWriteStream> stream;
  CreateWriteBlockStream(stream, std::move(block));
  out = new CXmlWriter(stream);
}

// For names and attribute values. Line breaks become backslash pairs, because an XML parser turns
// a raw one in an attribute into a space. A double quote becomes \' so that it cannot end the
// value: say "hi" is written as say \'hi\'. A parser resolves the entities but leaves the
// backslash pairs, which XmlUnescape turns back.
std::string XmlEscape(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

std::string XmlUnescape(const char* text) {
  // The first match wins, so "&amp;apos;" must stand before "&amp;", which would otherwise match
  // and leave "apos;" behind.
  static const struct {
    const char* sequence;
    char c;
  } kEntities[] = {{"&lt;", '<'},  {"&gt;", '>'},    {"&amp;apos;", '\''},
                   {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  const char* p = text ? text : "";
  while (*p) {
    if (*p == '\\') {
      switch (p[1]) {
        case '\0':
          return out;  // a final backslash ends the text
        case '\'':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        default:
          // An unknown pair is dropped, with the whole character after the backslash, so valid
          // UTF-8 stays valid.
          p += 2;
          if (static_cast<unsigned char>(p[-1]) >= 0xC0)
            while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
          continue;
      }
      p += 2;
      continue;
    }
    if (*p == '&') {
      bool matched = false;
      for (const auto& e : kEntities) {
        const std::size_t n = std::strlen(e.sequence);
        if (std::strncmp(p, e.sequence, n) == 0) {
          out += e.c;
          p += n;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    // Ordinary characters, and an '&' that starts none of the sequences, are copied as they are.
    // Output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
    out += *p++;
  }
  return out;
}

void TrimInPlace(char* text) {
  if (!text) return;
  auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  char* start = text;
  while (blank(*start)) ++start;
  // For a text of blanks alone, start has stopped at the terminator, so n is 0 and the result is
  // empty.
  std::size_t n = std::strlen(start);
  while (n && blank(start[n - 1])) --n;
  // Source and target overlap when leading blanks are removed, which memmove allows.
  std::memmove(text, start, n);
  text[n] = 0;
}

}  // namespace KOB
