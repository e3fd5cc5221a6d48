// The online high-score list: parsing a document of the download's full 128,000 bytes into the
// per-realm entries, against expat alone with element callbacks that only count on the same bytes
// (the ratio is the list reader's cost over parsing).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <vector>

#include "ZUN/modes/HighScore.h"

namespace {

constexpr int kRealms = 25;

// Map elements for every realm, over and over, padded with a comment to exactly the buffer size.
std::string ListDocument() {
  std::string s = "<?xml version=\"1.0\"?>\n<highscores>\n";
  const std::string end = "</highscores>\n";
  for (int i = 0;; ++i) {
    const std::string m = "\t<map id=\"" + std::to_string(i % kRealms + 1) + "\" score=\"" +
                          std::to_string(1000 + i * 7) + "\" name=\"Player " + std::to_string(i) +
                          "\" comment=\"Held the town &amp; its roads\"/>\n";
    if (s.size() + m.size() + end.size() + 8 > ZUN::HighScore::kListBufferSize) break;
    s += m;
  }
  const std::size_t pad = ZUN::HighScore::kListBufferSize - s.size() - end.size();
  s += "<!--" + std::string(pad - 7, ' ') + "-->";
  s += end;
  return s;
}

const std::string& Doc() {
  static const std::string doc = ListDocument();
  return doc;
}

void BM_ParseOnlineList(benchmark::State& state) {
  const std::string& doc = Doc();
  std::vector<ZUN::HighScore::OnlineEntry> list;
  for (auto _ : state) {
    if (!ZUN::HighScore::ParseOnlineList(doc.data(), doc.size(), kRealms, list))
      state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(list.data());
  }
  state.SetBytesProcessed(state.iterations() * long(doc.size()));
}
BENCHMARK(BM_ParseOnlineList)->Unit(benchmark::kMicrosecond);

void XMLCALL Start(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); }
void XMLCALL End(void* data, const XML_Char*) { ++*static_cast<long*>(data); }

void BM_ExpatAloneSameBytes(benchmark::State& state) {
  const std::string& doc = Doc();
  for (auto _ : state) {
    long count = 0;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &count);
    XML_SetElementHandler(p, Start, End);
    if (XML_Parse(p, doc.data(), int(doc.size()), 1) != XML_STATUS_OK)
      state.SkipWithError("expat refused the document");
    XML_ParserFree(p);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * long(doc.size()));
}
BENCHMARK(BM_ExpatAloneSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
