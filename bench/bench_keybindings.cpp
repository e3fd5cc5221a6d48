// One key event dispatched by the game keyboard among 300 key bindings in three modes (the
// current mode's binding found after "_global" misses, the typed history and ten sequences
// checked), against a std::map lookup of the same table by mode, key and variant.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "ZUN/shell/Keybindings.h"

namespace {

// Counts the commands instead of starting threads.
class Counting : public ZUN::CKeybindings {
 public:
  std::size_t ran = 0;

 protected:
  void Run(const std::string& command) override { ran += command.size(); }
};

const char* const kModes[] = {"_global", "build", "view"};
const char* const kVariants[] = {"", "shift-", "ctrl-", "ctrl-shift-"};

// 25 keys with four variants each per mode: F1 to F24 and 0 in "_global", A to Y in the others.
std::string KeyName(int mode, int key) {
  if (mode == 0) return key < 24 ? std::string("F").append(std::to_string(key + 1)) : "0";
  return std::string(1, char('A' + key));
}

std::string MakeFile() {
  std::string xml = "<keybindings>";
  for (int m = 0; m < 3; ++m) {
    xml += std::string("<mode id='") + kModes[m] + "'>";
    for (int k = 0; k < 25; ++k)
      for (const char* v : kVariants)
        xml.append("<bind key='")
            .append(v)
            .append(KeyName(m, k))
            .append("'>Run")
            .append(std::to_string(m))
            .append("_")
            .append(std::to_string(k))
            .append("();</bind>");
    if (m == 2)
      for (int s = 0; s < 10; ++s)
        xml += "<bind sequence='zq" + std::to_string(s) + "x'>Seq();</bind>";
    xml += "</mode>";
  }
  return xml + "</keybindings>";
}

void Mount() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_keybindings";
  std::filesystem::create_directories(folder / "Data");
  std::ofstream(folder / "Data" / "GMKeybindings.xml") << MakeFile();
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, folder.string().c_str());
  KOB::FS::SetRoot(fs);
}

void BM_KeyDispatch(benchmark::State& state) {
  Mount();
  Counting keys;
  keys.Reload();
  keys.SetEnabled(true);
  keys.SetMode("view");
  int bound = 0;
  for (const auto& [name, mode] : keys.GetModes())
    for (const auto& [vk, record] : mode.keys)
      for (const std::string& command : record.command) bound += !command.empty();
  int k = 0;
  for (auto _ : state) {
    const int vk = 'A' + k;
    benchmark::DoNotOptimize(keys.OnKey({KOB::Terminal::KEY_DOWN, vk, KOB::u16(vk + 32)}));
    k = (k + 1) % 25;
  }
  state.counters["bindings"] = bound;
  state.counters["ran"] = double(keys.ran > 0);
  KOB::FS::ClearRoot();
}
BENCHMARK(BM_KeyDispatch)->Unit(benchmark::kNanosecond);

// The peer: the same 300 commands in one std::map keyed by mode, key and variant; one lookup
// for "_global" and one for the current mode per event.
void BM_MapLookup(benchmark::State& state) {
  std::map<std::tuple<std::string, int, int>, std::string> table;
  for (int m = 0; m < 3; ++m)
    for (int k = 0; k < 25; ++k)
      for (int v = 0; v < 4; ++v) {
        const int vk = m == 0 ? (k < 24 ? 0x70 + k : '0') : 'A' + k;
        table[{kModes[m], vk, v}] = "Run" + std::to_string(m) + "_" + std::to_string(k) + "();";
      }
  const std::string global = "_global", current = "view";
  std::size_t found = 0;
  int k = 0;
  for (auto _ : state) {
    const int vk = 'A' + k;
    auto it = table.find({global, vk, 0});
    if (it == table.end()) it = table.find({current, vk, 0});
    if (it != table.end()) found += it->second.size();
    benchmark::DoNotOptimize(found);
    k = (k + 1) % 25;
  }
  state.counters["bindings"] = double(table.size());
}
BENCHMARK(BM_MapLookup)->Unit(benchmark::kNanosecond);

}  // namespace
