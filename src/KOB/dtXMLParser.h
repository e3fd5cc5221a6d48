// The XML reader over expat, which hands every element with its attributes and text to the
// caller's callbacks, the XML writer, and the text codecs both share.
#pragma once
#include <deque>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crAtom.h"
#include "KOB/crTextCache.h"
#include "KOB/fsBlockStream.h"

namespace KOB {

class IXmlParser;
class IXmlElement;

// Implemented by every loader of XML data; it keeps its own state between the calls.
class IXmlReader {
 public:
  // Right after the start tag: attributes complete, text still empty.
  virtual void OnElementStart(IXmlElement* element) = 0;
  // At the end tag, text complete, right before the element is destroyed.
  virtual void OnElementEnd(IXmlElement* element) = 0;

 protected:
  ~IXmlReader() = default;
};

// Lives from its start tag until OnElementEnd returns; readers copy what they keep.
class IXmlElement {
 public:
  virtual ~IXmlElement() = default;
  virtual IXmlParser* GetParser() = 0;
  virtual const char* GetNameString() = 0;
  virtual void GetName(Atom& out) = 0;
  virtual IXmlElement* GetParent() = 0;  // null for the document element
  // Atom::Null() when index is not below the count.
  virtual void GetAttributeName(Atom& out, unsigned index) = 0;
  // By interned name, the first such attribute. A missing attribute is no error: null, 0, 0.0f
  // or an empty text.
  virtual const char* GetAttribute(const Atom& name) = 0;
  // Decimal with optional blanks and sign in front; stops at the first other character.
  virtual int GetAttributeInt(const Atom& name) = 0;
  // A comma stands for the decimal point (its first occurrence).
  virtual float GetAttributeFloat(const Atom& name) = 0;
  virtual void GetAttributeString(std::string& out, const Atom& name) = 0;
  virtual unsigned GetAttributeCount() = 0;
  virtual const char* GetAttributeNameString(unsigned index) = 0;  // null when out of range
  virtual const char* GetAttributeValue(unsigned index) = 0;       // null when out of range
  // The character data directly inside the element, white space between children included.
  virtual const char* GetText() = 0;
  virtual unsigned GetTextLength() = 0;
};

struct XmlAttribute {
  Atom name;  // its text is the attribute's name
  std::string value;
};

class CXmlParser;

class CXmlElement : public IXmlElement {
 public:
  CXmlElement(CXmlParser* parser, CXmlElement* parent, const char* name, const char** attributes);

  IXmlParser* GetParser() override;
  const char* GetNameString() override { return m_Atom.GetText(); }
  void GetName(Atom& out) override { out = m_Atom; }
  IXmlElement* GetParent() override { return m_Parent; }
  void GetAttributeName(Atom& out, unsigned index) override;
  const char* GetAttribute(const Atom& name) override;
  int GetAttributeInt(const Atom& name) override;
  float GetAttributeFloat(const Atom& name) override;
  void GetAttributeString(std::string& out, const Atom& name) override;
  unsigned GetAttributeCount() override { return m_AttributeCount; }
  const char* GetAttributeNameString(unsigned index) override;
  const char* GetAttributeValue(unsigned index) override;
  const char* GetText() override { return m_Text.c_str(); }
  unsigned GetTextLength() override { return unsigned(m_Text.size()); }

  void AppendText(const char* data, int length) { m_Text.append(data, std::size_t(length)); }
  // Makes this element a fresh one, keeping the storage of its strings.
  void Assign(CXmlElement* parent, const char* name, const char** attributes);

 private:
  Atom m_Atom;  // its text is the element's name
  std::string m_Text;
  CXmlElement* m_Parent;  // borrowed: it stays on the parser's stack longer than this element
  CXmlParser* m_Parser;   // borrowed
  std::vector<XmlAttribute> m_Attributes;  // document order; the first m_AttributeCount are live
  unsigned m_AttributeCount = 0;
};

namespace XML {
// One class per expat error code, and two of the parser's own.
class ExXmlException : public Exception {};
class ExXmlNoMemory : public ExXmlException {};
class ExXmlSyntax : public ExXmlException {};
class ExXmlNoElements : public ExXmlException {};
class ExXmlInvalidToken : public ExXmlException {};
class ExXmlUnclosedToken : public ExXmlException {};
class ExXmlPartialChar : public ExXmlException {};
class ExXmlTagMismatch : public ExXmlException {};
class ExXmlDuplicateAttribute : public ExXmlException {};
class ExXmlJunkAfterDocElement : public ExXmlException {};
class ExXmlParamEntityRef : public ExXmlException {};
class ExXmlUndefinedEntity : public ExXmlException {};
class ExXmlRecursiveEntityRef : public ExXmlException {};
class ExXmlAsyncEntity : public ExXmlException {};
class ExXmlBadCharRef : public ExXmlException {};
class ExXmlBinaryEntityRef : public ExXmlException {};
class ExXmlAttrExtrnEntityRef : public ExXmlException {};
class ExXmlMisplacedXmlPi : public ExXmlException {};
class ExXmlUnknownEncoding : public ExXmlException {};
class ExXmlIncorectEncoding : public ExXmlException {};
class ExXmlUnclosedCDataSection : public ExXmlException {};
class ExXmlExternalEntityHandling : public ExXmlException {};
class ExXmlNotStandalone : public ExXmlException {};
class ExXmlUnexpectedState : public ExXmlException {};
class ExXmlEntityDeclaredInPe : public ExXmlException {};
class ExXmlFeatureRequestedInDtd : public ExXmlException {};
class ExXmlCantChangeFeatureOnceParsing : public ExXmlException {};
class ExXmlUnboundPrefix : public ExXmlException {};
class ExXmlInvalidPointer : public ExXmlException {};  // null document or reader
class ExXmlStackError : public ExXmlException {};      // an end tag with no open element
}  // namespace XML

class IXmlParser : public virtual IRefCounted {
 public:
  // Parses the whole block, calling the reader; throws the XML exception of the first error.
  virtual void Parse(RCPtr<IBlock> document, IXmlReader* reader) = 0;
  // expat's text for the last error; null when there is none.
  virtual const char* GetErrorString() = 0;
  // Of the last failed parse; -1 before any parse and after a successful one.
  virtual int GetErrorLine() = 0;
  virtual int GetErrorColumn() = 0;
};

// One parser per document; not re-entrant (a reader must not parse with it from a callback).
// External entities and external DTDs are never loaded.
class CXmlParser : public IXmlParser, public CRefCounted {
 public:
  CXmlParser();
  ~CXmlParser() override;

  void Parse(RCPtr<IBlock> document, IXmlReader* reader) override;
  const char* GetErrorString() override;
  int GetErrorLine() override { return m_ErrorLine; }
  int GetErrorColumn() override { return m_ErrorColumn; }

  struct Handlers;  // expat's callbacks

 private:
  void Begin();
  [[noreturn]] void ThrowError(int code);

  int m_Result = 0;
  int m_ErrorCode = 0;
  int m_ErrorLine = -1;
  int m_ErrorColumn = -1;
  void* m_Expat = nullptr;  // XML_Parser
  IXmlReader* m_Reader = nullptr;
  std::vector<std::unique_ptr<CXmlElement>> m_Stack;  // the open elements, innermost last
  std::vector<std::unique_ptr<CXmlElement>> m_Spare;  // closed elements for reuse within a parse

 public:
  // The atom of a name, from a small cache that lives for one parse.
  const Atom& AtomOf(const char* text);

 private:
  void ReleaseCaches();
  TextCache<Atom> m_AtomCache;
  std::exception_ptr m_CallbackError;  // thrown inside a callback, rethrown after expat returns
};

// Writes indented XML: one tab per depth level, elements without text close on their own line.
class IXmlWriter : public virtual IRefCounted {
 public:
  // "<?xml version="1.0" encoding="UTF-8"?>" and a line feed; never written by itself.
  virtual void WriteHeader() = 0;
  virtual void Reserved1() = 0;
  virtual void WriteRaw(const char* text) = 0;  // unchanged
  virtual void StartElement(const std::string& name) = 0;
  virtual void StartElement(const Atom& name) = 0;
  virtual void StartElement(const char* name) = 0;
  virtual void EndElement() = 0;
  // Attributes follow StartElement, before any child or text of that element.
  virtual void AddAttribute(const Atom& name, float value) = 0;
  virtual void AddAttribute(const Atom& name, int value) = 0;
  virtual void AddAttribute(const Atom& name, const std::string& value) = 0;
  virtual void AddAttribute(const Atom& name, const Atom& value) = 0;
  virtual void AddAttribute(const Atom& name, const char* value) = 0;
  virtual void AddAttribute(const char* name, float value) = 0;  // "%f": six decimals, a point
  virtual void AddAttribute(const char* name, int value) = 0;
  virtual void AddAttribute(const char* name, const char* value) = 0;
  // Character data; '&', '<' and '>' are written as entities.
  virtual void WriteText(const std::string& text) = 0;
  virtual void WriteText(const char* text) = 0;
  // A whole element holding the value as its text.
  virtual void WriteElement(const Atom& name, int value) = 0;
  virtual void WriteElement(const Atom& name, const std::string& value) = 0;
  virtual void WriteElement(const Atom& name, const Atom& value) = 0;
  virtual void WriteElement(const Atom& name, const char* value) = 0;
  virtual void WriteElement(const char* name, int value) = 0;
  virtual void WriteElement(const char* name, const char* value) = 0;
  // Ends the output stream, reporting a failure to finish it; later writes throw. Releasing the
  // writer ends it too, but cannot report.
  virtual void Close() = 0;
};

// The atom and std::string forms go through the C-string forms, so a derived writer that
// overrides those changes all of them.
class CXmlWriter : public IXmlWriter, public CRefCounted {
 public:
  explicit CXmlWriter(RCPtr<IWriteStream> output) : m_Output(std::move(output)) {}

  void WriteHeader() override;
  void Reserved1() override {}
  void WriteRaw(const char* text) override;
  void StartElement(const std::string& name) override { StartElement(name.c_str()); }
  void StartElement(const Atom& name) override { StartElement(name.GetText()); }
  void StartElement(const char* name) override;
  void EndElement() override;
  void AddAttribute(const Atom& name, float value) override { AddAttribute(name.GetText(), value); }
  void AddAttribute(const Atom& name, int value) override { AddAttribute(name.GetText(), value); }
  void AddAttribute(const Atom& name, const std::string& value) override {
    AddAttribute(name.GetText(), value.c_str());
  }
  void AddAttribute(const Atom& name, const Atom& value) override {
    AddAttribute(name.GetText(), value.GetText());
  }
  void AddAttribute(const Atom& name, const char* value) override {
    AddAttribute(name.GetText(), value);
  }
  void AddAttribute(const char* name, float value) override;
  void AddAttribute(const char* name, int value) override;
  void AddAttribute(const char* name, const char* value) override;
  void WriteText(const std::string& text) override { WriteText(text.c_str()); }
  void WriteText(const char* text) override;
  void WriteElement(const Atom& name, int value) override { WriteElement(name.GetText(), value); }
  void WriteElement(const Atom& name, const std::string& value) override {
    WriteElement(name.GetText(), value.c_str());
  }
  void WriteElement(const Atom& name, const Atom& value) override {
    WriteElement(name.GetText(), value.GetText());
  }
  void WriteElement(const Atom& name, const char* value) override {
    WriteElement(name.GetText(), value);
  }
  void WriteElement(const char* name, int value) override;
  void WriteElement(const char* name, const char* value) override;
  void Close() override { m_Output->Close(); }

 private:
  struct Open {
    std::string name;
    bool closed = false;   // the start tag's ">" is written
    bool hasText = false;  // the end tag follows the text directly
  };
  // One write of the pieces joined.
  void Put(std::initializer_list<std::string_view> pieces);
  // Closes the parent's start tag and starts a new line at the depth of a new child.
  void OpenChild();

  RCPtr<IWriteStream> m_Output;
  std::deque<Open> m_Open;  // innermost last
};

void CreateXmlParser(RCPtr<IXmlParser>& out);
// Opens the path through the file-system facade with write, create and truncate.
void CreateXmlWriterFile(RCPtr<IXmlWriter>& out, const char* path);
void CreateXmlWriter(RCPtr<IXmlWriter>& out, RCPtr<IBlock> block);

// For names and attribute values: line feed "\n", carriage return "\r", double quote "\'",
// backslash "\\", and the entities of '&', '<' and '>'. The value is safe inside double quotes.
std::string XmlEscape(const char* text);
// The reverse for data written that way, after expat has decoded the entities: the backslash
// sequences (any other backslash pair is dropped) and "&lt;", "&gt;", "&amp;apos;", "&amp;",
// "&apos;", "&quot;".
std::string XmlUnescape(const char* text);
// Removes leading and trailing tabs, line breaks and blanks in place.
void TrimInPlace(char* text);

}  // namespace KOB
