// Parses the input as an XML document with a reader that reads every name, attribute and text it
// is given; a document that parses is written out again and must parse once more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/dtXMLParser.h"

using namespace KOB;

namespace {

// Copies the document into a writer while reading it, so the writer sees every name and text.
struct Reader : IXmlReader {
  explicit Reader(IXmlWriter* out) : writer(out) {}
  void OnElementStart(IXmlElement* e) override {
    Atom name;
    e->GetName(name);
    std::string s;
    if (writer) writer->StartElement(e->GetNameString());
    for (unsigned i = 0; i <= e->GetAttributeCount(); ++i) {
      Atom a;
      e->GetAttributeName(a, i);
      (void)e->GetAttributeInt(a);
      (void)e->GetAttributeFloat(a);
      e->GetAttributeString(s, a);
      const char* n = e->GetAttributeNameString(i);
      const char* v = e->GetAttributeValue(i);
      if (n && v && writer) writer->AddAttribute(n, XmlUnescape(v).c_str());
    }
    for (IXmlElement* p = e->GetParent(); p; p = p->GetParent()) (void)p->GetNameString();
  }
  void OnElementEnd(IXmlElement* e) override {
    std::string text(e->GetText(), e->GetTextLength());
    std::vector<char> trimmed(text.begin(), text.end());
    trimmed.push_back(0);
    TrimInPlace(trimmed.data());
    if (writer) {
      // Text only in leaves: the writer's layout adds white space between children.
      if (trimmed[0]) writer->WriteText(trimmed.data());
      writer->EndElement();
    }
  }
  IXmlWriter* writer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  RCPtr<IBlock> out = CreateMemBlock(4096);
  RCPtr<IXmlWriter> writer;
  CreateXmlWriter(writer, out);
  Reader reader(writer.Get());
  try {
    parser->Parse(CreateStaticMemBlock(data, u32(size)), &reader);
  } catch (const XML::ExXmlException&) {
    (void)parser->GetErrorString();
    return 0;
  }
  writer->Close();
  // What the writer made of an accepted document is well-formed.
  Reader again(nullptr);
  parser->Parse(out, &again);
  return 0;
}
