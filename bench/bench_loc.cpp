// Translation lookups, parameter formatting and composite texts through the global tables, and
// loading a table of 10,000 entries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/loc.h"

using namespace KOB;

namespace {

constexpr int kEntries = 10000;

// A language folder in a memory pack with a table of kEntries entries, loaded once.
struct Tables {
  // The pack lives in a memory block, so no disk access enters the times. The root must be in
  // place before the folder is created and the table written, and the table written before it is
  // loaded.
  Tables() {
    FS::SetRoot(CreatePackFS(CreateBlockPool(CreateMemBlock(1 << 16), 8)));
    FS::CreateFolder("CurrentLanguage");
    TranslationMap map;
    for (int i = 0; i < kEntries; ++i) {
      const std::string n = std::to_string(i);
      map["id" + n] = {"text " + n, "Übersetzung " + n + " mit %s1 und %d2", "ctx", "file.cpp", n,
                       ""};
    }
    WriteTranslationTable("CurrentLanguage/game.trans.xml", map);
    LoadTranslationTables();
    for (int i = 0; i < 1024; ++i) {
      // 7919 shares no factor with 10000, so the 1024 ids are all different and scattered over the
      // table: i = 2 gives 15838 % 10000 = 5838.
      const std::string n = std::to_string((i * 7919) % kEntries);
      texts.push_back("[[id" + n + "][default text " + n + "][context]]");
    }
  }
  std::vector<std::string> texts;
};

// Built by whichever benchmark runs first and shared by the rest, so each calls this before its
// timed loop.
Tables& Get() {
  static Tables tables;
  return tables;
}

void BM_TranslateLookup(benchmark::State& state) {
  Tables& t = Get();
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    TranslateString(out, t.texts[i++ & 1023]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TranslateLookup);

void BM_TranslateMissingId(benchmark::State& state) {
  // Called only to have the tables loaded, so that the id is missed in a full table and not in an
  // empty one.
  Get();
  const std::string text = "[[not-there][the default text][context]]";
  std::string out;
  for (auto _ : state) {
    TranslateString(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TranslateMissingId);

void BM_FormatTranslated(benchmark::State& state) {
  Tables& t = Get();
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    // The argument for %s1 is itself a text with an id, a default and a context, and it changes
    // with each iteration; %d2 gets 17.
    FormatTranslated(out, "[[id42][%s1 and %d2][]]", t.texts[i++ & 1023], 17);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FormatTranslated);

void BM_TranslateComposite(benchmark::State& state) {
  Tables& t = Get();
  // The parts are joined by "@@@": the format text first, then its parameters. texts[3] holds
  // id3757, from 3 * 7919 = 23757, and 42 goes to %d2.
  const std::string composite = "[[id7][%s1 and %d2][]]@@@" + t.texts[3] + "@@@42";
  std::string out;
  for (auto _ : state) {
    TranslateComposite(out, composite);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TranslateComposite);

void BM_LoadTable(benchmark::State& state) {
  Get();
  // Opened only to learn the table's size, and released before the timed loads open the file
  // themselves.
  RCPtr<IBlock> file;
  FS::OpenFile(file, "CurrentLanguage/game.trans.xml", FS::OPEN_READ);
  const int64_t size = file->GetSize();
  file.Reset();
  // Get has already loaded the table once, so each iteration times a repeated load.
  for (auto _ : state) LoadTranslationTables();
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

}  // namespace
