// Reading a 1 MB interface INI document against a plain line parser that fills a
// std::unordered_map of "section/key" to value from the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "DOKA/uiHashIni.h"
#include "KOB/blkMemBlock.h"

namespace {

// Layout-like sections of 40 keys, some with comments, up to about 1 MB.
const std::string& Document() {
  static const std::string text = [] {
    std::string t;
    for (int s = 0; t.size() < (1u << 20); ++s) {
      t += "[Control" + std::to_string(s) + "] ;control " + std::to_string(s) + "\r\n";
      for (int k = 0; k < 40; ++k) {
        t += "Key" + std::to_string(k) + " = " + std::to_string(s * 40 + k) + ", 10, 20, 30";
        t += k % 8 == 0 ? " ; a comment\r\n" : "\r\n";
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

// The argument is the key table's bucket count: 1000 as for layout files, 65536 to match the
// document. Reading never looks keys up; the large table's 512 KB bucket array changes how the C
// library heap trims and regrows between runs, which costs page faults.
void BM_UiIniRead(benchmark::State& state) {
  const std::string& text = Document();
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
  for (auto _ : state) {
    DOKA::CHashIni ini(1024, KOB::u32(state.range(0)));
    if (ini.Load(block.Get())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ini.FirstSection());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UiIniRead)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The peer: lines split at CR/LF, comments cut at ';', "[name]" headers, key=value pairs.
void BM_PlainLinesToUnorderedMap(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> values;
    std::string section;
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t end = rest.find_first_of("\r\n");
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      line = line.substr(0, line.find(';'));
      std::size_t eq = line.find('=');
      std::string_view name = Trim(line.substr(0, eq));
      if (name.empty()) continue;
      if (name.front() == '[' && name.back() == ']') {
        section = name.substr(1, name.size() - 2);
        continue;
      }
      std::string_view value = eq == std::string_view::npos ? "" : Trim(line.substr(eq + 1));
      std::string key = section;
      key += '/';
      key += name;
      values[std::move(key)] = value;
    }
    benchmark::DoNotOptimize(values.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainLinesToUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
