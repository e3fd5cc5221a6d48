// The needs table: reading a needs file through the rule reader against expat alone with empty
// callbacks on the same bytes (the ratio is the reader's cost over parsing), and ranking the
// needs of one citizen.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "ZUN/rules/subaiNeeds.h"

namespace {

// Together these make 16 * 8 * 90 = 11,520 need elements, the bulk of the document.
constexpr int kLevels = 16, kTypes = 8, kNeeds = 90;

// Every level and type lists every need; building records for a few classes; texts per need.
std::string NeedsDocument() {
  std::string s = "<?xml version=\"1.0\"?>\n<needs max-city-levels=\"" + std::to_string(kLevels) +
                  "\" max-unit-types=\"" + std::to_string(kTypes) + "\">\n";
  // Weights repeat every seven needs, from 0.25 to 6.25, so the ranking meets many equal weights.
  for (int l = 0; l < kLevels; ++l)
    for (int t = 0; t < kTypes; ++t)
      for (int n = 0; n < kNeeds; ++n)
        s += "\t<need city-level=\"" + std::to_string(l) + "\" unit-type=\"ut" +
             std::to_string(t) + "\" name=\"n" + std::to_string(n) + "\" weight=\"" +
             std::to_string(0.25 + n % 7) + "\"/>\n";
  // Adds three building records and one text record per need, 360 elements. With the root the
  // document has 11,881.
  for (int n = 0; n < kNeeds; ++n) {
    for (const char* b : {"Forum", "Temple", "Baths"})
      s += std::string("\t<building-need building=\"") + b + "\" need=\"n" + std::to_string(n) +
           "\" resource=\"r" + std::to_string(n % 5) + "\" amount=\"2\" wait-time=\"300\"/>\n";
    // The &amp; makes the parser resolve an entity inside an attribute value.
    s += "\t<need-texts need=\"n" + std::to_string(n) +
         "\" display-text=\"Need\" unhappy-text=\"Unhappy &amp; sad\" protest-text=\"No!\" "
         "people-need-text=\"People\" resolver-text=\"Build\"/>\n";
  }
  return s + "</needs>\n";
}

// Sets up what the rule reader looks things up in. The files are written before the file system is
// rooted at the folder, and the constants are registered before the classes load.
struct World {
  World() {
    // Keeps the output of this category out of the timings.
    KOB::Debug::SetCategory("Rules", false);
    folder = std::filesystem::temp_directory_path() / "bench_rule_data";
    std::filesystem::create_directories(folder / "classes");
    std::ofstream(folder / "Needs.xml") << NeedsDocument();
    for (const char* c : {"Forum", "Temple", "Baths"})
      std::ofstream(folder / "classes" / (std::string(c) + ".sc.xml")) << "<class/>";
    std::ofstream(folder / "classes" / "Unit.sc.xml")
        << "<class><static_int id=\"type\" value=\"3\"/><member_intarr id=\"needs\" size=\"8\"/>"
           "<member_intarr id=\"need_fulfill_time\" size=\"100\"/></class>";
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, folder.c_str());
    KOB::FS::SetRoot(fs);
    TAZ::CreateHandleManager(4096, 2048);
    TAZSC::InitScriptSystem(nullptr, 0);
    // The needs file refers to needs and unit types by name, and these constants give the names
    // their numbers: n12 is 12 and ut3 is 3.
    std::string ini = "[N]\nNeedsTick = 1000\nMaxNeedWeight = 60\nNeedOverflow = 1000\nNoNeed = -1\n";
    for (int n = 0; n < kNeeds; ++n)
      ini.append("n")
          .append(std::to_string(n))
          .append(" = ")
          .append(std::to_string(n))
          .append("\n");
    for (int t = 0; t < kTypes; ++t)
      ini.append("ut")
          .append(std::to_string(t))
          .append(" = ")
          .append(std::to_string(t))
          .append("\n");
    // The file writes a resource as r3, while its constant is named resr3.
    for (int r = 0; r < 5; ++r) ini += "resr" + std::to_string(r) + " = " + std::to_string(r) + "\n";
    constants = ini;
    KOB::RCPtr<KOB::IIni> config;
    KOB::ReadIni(config, KOB::CreateStaticMemBlock(constants.data(), KOB::u32(constants.size())));
    TAZ::ReadConstantsSection(config.Get(), "N");
    TAZ::RegisterConstants();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    TAZ::CreateThreadManagers();
    realm = std::make_unique<TAZ::Realm>("w/");
    // The same text as in Needs.xml, kept in memory for the expat run and for the byte counts.
    document = NeedsDocument();
  }
  std::filesystem::path folder;
  std::unique_ptr<TAZ::Realm> realm;
  std::string document;
  std::string constants;  // the static block above reads from it
};

// Built on the first call and shared by the benchmarks here, since the managers it creates are
// global. It is never deleted.
World& GetWorld() {
  static World* world = new World;
  return *world;
}

void BM_ReadNeedsFile(benchmark::State& state) {
  World& w = GetWorld();
  for (auto _ : state) {
    // A new table each pass, so Init always fills an empty one. Opening and reading the file is
    // part of the time.
    ZUN::Needs needs;
    needs.Init("Needs.xml");
    benchmark::DoNotOptimize(needs.GetLevelCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.document.size()));
}
BENCHMARK(BM_ReadNeedsFile)->Unit(benchmark::kMillisecond);

// Start and End only count, which gives the parse a visible result at almost no cost. One pass
// adds 2 * 11,881 = 23,762.
void XMLCALL Start(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); }
void XMLCALL End(void* data, const XML_Char*) { ++*static_cast<long*>(data); }

void BM_ExpatAloneSameBytes(benchmark::State& state) {
  const std::string& doc = GetWorld().document;
  long count = 0;
  for (auto _ : state) {
    // A parser that has been given its final buffer takes no more input without a reset, so each
    // pass makes its own.
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &count);
    XML_SetElementHandler(p, Start, End);
    // The closing 1 says that this buffer is the whole document.
    XML_Parse(p, doc.data(), int(doc.size()), 1);
    XML_ParserFree(p);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ExpatAloneSameBytes)->Unit(benchmark::kMillisecond);

// Ninety needs of one level and type ranked into the unit's eight slots.
void BM_PickNeed(benchmark::State& state) {
  World& w = GetWorld();
  ZUN::Needs needs;
  needs.Init("Needs.xml");
  // The Unit class has type 3, so the needs listed under ut3 are the ones that fit it, 90 for each
  // city level.
  TAZ::GameObject* unit = TAZ::GameObject::FromHandle(TAZ::CreateObject(w.realm.get(), "Unit"));
  const KOB::Atom times("need_fulfill_time");
  // Gives each need its own time, from 0 down to -88,733 for n = 89. The class declares 100
  // entries, enough for the 90 written here.
  for (int n = 0; n < kNeeds; ++n) unit->GetClassInstance().SetMemberIntArr(times, n, -n * 997);
  for (auto _ : state) needs.PickNeed(unit, 0);
  state.SetItemsProcessed(int64_t(state.iterations()) * kNeeds);
}
BENCHMARK(BM_PickNeed);

}  // namespace
