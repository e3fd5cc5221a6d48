// XML parsing through the reader (elements, interned names, attributes, text) against expat alone
// with empty callbacks on the same document; the ratio of the two is the reader's overhead.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/dtXMLParser.h"

using namespace KOB;

namespace {

// About 1 MB shaped like the class files: many elements, a few attributes each, short texts.
const std::string& Document() {
  static const std::string doc = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<classes>\n";
    for (int c = 0; s.size() < (1u << 20); ++c) {
      s += "\t<class name=\"Building" + std::to_string(c) + "\" parent=\"Base\" flags=\"" +
           std::to_string(c * 7 % 256) + "\" scale=\"1,5\">\n";
      for (int m = 0; m < 8; ++m)
        s += "\t\t<member type=\"int\" name=\"m" + std::to_string(m) + "\" value=\"" +
             std::to_string(c * m) + "\">text &amp; more " + std::to_string(m) + "</member>\n";
      s += "\t\t<script>on_create() { x = 1; }</script>\n\t</class>\n";
    }
    return s + "</classes>\n";
  }();
  return doc;
}

struct Reader : IXmlReader {
  void OnElementStart(IXmlElement* e) override {
    Atom name;
    e->GetName(name);
    if (name == member) sum += e->GetAttributeInt(value);
  }
  void OnElementEnd(IXmlElement* e) override { sum += e->GetTextLength(); }
  Atom member{"member"}, value{"value"};
  long sum = 0;
};

void BM_XmlReader(benchmark::State& state) {
  const std::string& doc = Document();
  RCPtr<IBlock> block = CreateStaticMemBlock(doc.data(), u32(doc.size()));
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  Reader reader;
  for (auto _ : state) {
    parser->Parse(block, &reader);
    benchmark::DoNotOptimize(reader.sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_XmlReader)->Unit(benchmark::kMillisecond);

void XMLCALL Start(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); }
void XMLCALL End(void* data, const XML_Char*) { ++*static_cast<long*>(data); }
void XMLCALL Text(void* data, const XML_Char*, int n) { *static_cast<long*>(data) += n; }

// The same document and the same kind of parse call, with callbacks that only count.
void BM_ExpatAlone(benchmark::State& state) {
  const std::string& doc = Document();
  XML_Parser p = XML_ParserCreate(nullptr);
  long count = 0;
  for (auto _ : state) {
    XML_ParserReset(p, nullptr);
    XML_SetUserData(p, &count);
    XML_SetElementHandler(p, Start, End);
    XML_SetCharacterDataHandler(p, Text);
    if (XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) != XML_STATUS_OK)
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(count);
  }
  XML_ParserFree(p);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);

// Writing the same shape of document through the writer into memory.
void BM_XmlWriter(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    RCPtr<IBlock> out = CreateMemBlock(1 << 16);
    RCPtr<IXmlWriter> w;
    CreateXmlWriter(w, out);
    w->WriteHeader();
    w->StartElement("classes");
    for (int c = 0; c < 2000; ++c) {
      w->StartElement("class");
      w->AddAttribute("name", "Building");
      w->AddAttribute("flags", c);
      for (int m = 0; m < 8; ++m) {
        w->StartElement("member");
        w->AddAttribute("name", "m");
        w->WriteText("text & more");
        w->EndElement();
      }
      w->EndElement();
    }
    w->EndElement();
    w->Close();
    bytes += out->GetSize();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmlWriter)->Unit(benchmark::kMillisecond);

}  // namespace
