// The help viewer laying out a topic of about ten pages (30 paragraphs, every fifth with the
// sample map picture) in the sample layout (data/Data/doka/help.ini): loading the topic's
// pictures, measuring every entry in its font and placing the page; against parsing the same
// document alone. The pictures and fonts come from the build's game folder (the target
// game_folder).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "KOB/fsMulti.h"
#include "KOB/fsWin.h"
#include "support/GameFolderPath.h"

namespace {

using namespace DOKA;

const std::string kSource = ZUN_SOURCE_DIR;

// Two topics of ten pages each, so that every layout loads a topic anew.
std::string TenPageDocument() {
  const std::string paragraph =
      "The river brings water to the fields, and the fields feed the town. A road joins every "
      "building to the market; goods travel along it from dawn to dusk. Bridges need stone from "
      "the quarry, and the quarry needs workers who live close by.";
  std::string xml = "<help language='English' vspacing='8'>";
  for (const char* id : {"first", "second"}) {
    xml += std::string("<topic id='") + id + "'><entry font='large'>A long page</entry>";
    for (int i = 0; i < 30; ++i) {
      xml += "<entry vspacing='6'";
      if (i % 5 == 0) xml += " image='doka/Images/help_map.bmp' image_padding='4'";
      xml += '>';
      xml += std::to_string(i + 1);
      xml += ". ";
      xml += paragraph;
      xml += "</entry>";
    }
    xml += "</topic>";
  }
  return xml + "</help>";
}

// The source's data folder, the game folder and a folder with the generated document.
struct Mounted {
  CDefRL resources;
  std::string folder = (std::filesystem::temp_directory_path() / "bench_help").string();
  CDesktopMsgHeap queue{1024, 10};
  CMemTerminal* terminal;
  CDesktop* desktop;

  Mounted() {
    std::filesystem::create_directories(folder + "/Data/doka/Images");
    std::ofstream(folder + "/Data/bench.xml") << TenPageDocument();
    std::filesystem::copy_file(ZUNTest::BuiltGameFolder() / "Data/doka/Images/help_map.bmp",
                               folder + "/Data/doka/Images/help_map.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    KOB::RCPtr<KOB::IMultiFS> root;
    KOB::CreateMultiFS(root);
    for (const std::string& path : {kSource + "/data", ZUNTest::BuiltGameFolder().string(), folder}) {
      KOB::RCPtr<KOB::IFileSystem> fs;
      KOB::CreateNativeFS(fs, path.c_str());
      root->Add(fs);
    }
    KOB::FS::SetRoot(root);
    SetResourceLoader(&resources);
    InitGlyphCache();
    terminal = new CMemTerminal(&queue, 640, 480, X8R8G8B8);
    desktop = new CDesktop(terminal->CreateOSWindow());
  }
  ~Mounted() {
    CloseHelp();
    delete terminal;
    DoneGlyphCache();
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(folder);
  }
};

void BM_HelpLayoutTenPages(benchmark::State& state) {
  Mounted m;
  if (ShowHelpFile(m.desktop, "first", nullptr, "Data/bench.xml")) {
    state.SkipWithError("the help does not open (build game_folder)");
    return;
  }
  CKqHelpDlg* dialog = GetHelpDialog();
  const u32 topics[2] = {dialog->GetHelp().FindTopic(0, "first"),
                         dialog->GetHelp().FindTopic(0, "second")};
  int next = 1;
  for (auto _ : state) {
    dialog->LoadTopic(topics[next], 0);
    dialog->Refresh();
    next ^= 1;
  }
  state.counters["entries"] = double(dialog->GetPageList()->GetCount());
}
BENCHMARK(BM_HelpLayoutTenPages)->Unit(benchmark::kMicrosecond);

// The peer: parsing the whole document (both topics) with expat into the help's records.
void BM_HelpParseOnly(benchmark::State& state) {
  const std::string xml = TenPageDocument();
  CKqHelp help;
  for (auto _ : state) {
    help.LoadFromMemory(xml.data(), xml.size());
    benchmark::DoNotOptimize(help.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_HelpParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
