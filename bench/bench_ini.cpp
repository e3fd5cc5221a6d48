// INI documents: parse speed and key lookups.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"

using namespace KOB;

namespace {

// 200 sections of 50 keys with values and a few comments, about 1 MB.
const std::string& Document() {
  // The text is built on the first call and kept until the program ends, so the pointers given to
  // CreateStaticMemBlock stay valid in every benchmark.
  static const std::string text = [] {
    std::string t;
    for (int s = 0; s < 200; ++s) {
      t += "[Section" + std::to_string(s) + "] ;section comment\r\n";
      for (int k = 0; k < 50; ++k) {
        // The number runs on across sections: key 7 of section 3 gets 3 * 50 + 7 = 157.
        t += "Key" + std::to_string(k) + " = value " + std::to_string(s * 50 + k) +
             ", 1.25, 0x1F";
        t += k % 10 == 0 ? " ;a comment on the key\r\n" : "\r\n";
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

void BM_IniParse(benchmark::State& state) {
  const std::string& text = Document();
  RCPtr<IBlock> block = CreateStaticMemBlock(text.data(), u32(text.size()));
  for (auto _ : state) {
    // Declared inside the loop, so each iteration parses into an empty pointer and the time
    // includes releasing the document.
    RCPtr<IIni> ini;
    ReadIni(ini, block);
    benchmark::DoNotOptimize(ini.Get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniParse)->Unit(benchmark::kMillisecond);

void BM_IniLookup(benchmark::State& state) {
  const std::string& text = Document();
  RCPtr<IIni> ini;
  ReadIni(ini, CreateStaticMemBlock(text.data(), u32(text.size())));
  std::vector<std::pair<std::string, std::string>> names;
  // 7 and 200 share no factor, so neighbouring lookups jump between sections: i = 30 gives
  // section10 and KEY30. The letter case differs from the document's on purpose of the lookup: a
  // hit needs names compared without case.
  for (int i = 0; i < 1024; ++i)
    names.emplace_back("section" + std::to_string(i * 7 % 200), "KEY" + std::to_string(i % 50));
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index at 1024, which works because the number of names is a power of two.
    auto& [s, k] = names[i++ & 1023];
    benchmark::DoNotOptimize(ini->GetString(s.c_str(), k.c_str()));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IniLookup);

void BM_IniWrite(benchmark::State& state) {
  const std::string& text = Document();
  RCPtr<IIni> ini;
  ReadIni(ini, CreateStaticMemBlock(text.data(), u32(text.size())));
  RCPtr<IBlock> out = CreateMemBlock(65536);
  for (auto _ : state) ini->Write(out);
  // The size after the last write stands for every iteration's output.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out->GetSize()));
}
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMillisecond);

}  // namespace
