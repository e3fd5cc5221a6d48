// Building a dialog of 60 controls from its layout document (parameters, expressions, a
// template, references by name) against reading the same document into a CHashIni alone.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiMemTerminal.h"
#include "KOB/blkMemBlock.h"

namespace {

using namespace DOKA;

// A dialog with 60 controls in rows of 6; every control uses parameters, expressions and a
// template, and names its row's first control as target.
const std::string& Layout() {
  static const std::string text = [] {
    std::string t =
        "[Bench Params]\nCellW=60\nCellH=20\nGap=4\nTip=[[12][Help text][]]\n"
        "[Bench]\nType=Dialog\nRectWH=10,10,#%CellW%+%Gap%*6#,#%CellH%+%Gap%*10#\n"
        "Style=!HIDDEN\nMinSize=100,100\n"
        "[Cell]\nType=Control\nStyle=TABSTOP,COLORAWARE\nHAlign=0,1,0\nVAlign=0,0,1\n"
        "[Bench Objects]\n";
    // Pieces appended one by one.
    auto add = [&t](std::initializer_list<std::string_view> parts) {
      for (std::string_view part : parts) t += part;
    };
    for (int i = 0; i < 60; ++i) add({"C", std::to_string(i), "=\n"});
    for (int i = 0; i < 60; ++i) {
      const std::string n = std::to_string(i), row = std::to_string(i / 6),
                        column = std::to_string(i % 6), head = std::to_string(i / 6 * 6);
      add({"[C", n, "]\nTemplate=Cell\nId=#0x100+", n, "#\n"});
      add({"RectWH=#", column, "*%CellW%+", column, "*%Gap%#,#", row, "*%CellH%+", row,
           "*%Gap%#,%CellW%,%CellH%\n"});
      add({"TargetId=C", head, "\nHelpText=%Tip%\nUserData=", n, "\n"});
    }
    return t;
  }();
  return text;
}

void Read(CHashIni& doc) {
  const std::string& text = Layout();
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
  doc.Load(block.Get());
}

void BM_UiLayoutBuild(benchmark::State& state) {
  CDesktopMsgHeap queue(1024, 10);
  CMemTerminal terminal(&queue, 800, 600, X8R8G8B8);
  CDesktop* desktop = new CDesktop(terminal.CreateOSWindow());
  for (auto _ : state) {
    CHashIni doc(100, 1000);
    Read(doc);
    CUIDialog* dialog = new CUIDialog(desktop, nullptr, kStyleVisible);
    UIControlLoader loader;
    loader.Init(&doc, "Bench Params", "Bench");
    if (UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes))
      state.SkipWithError("build failed");
    benchmark::DoNotOptimize(dialog->GetFirstChild());
    delete dialog;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_UiLayoutBuild)->Unit(benchmark::kMicrosecond);

// The peer: the same document read, nothing built.
void BM_UiLayoutReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    CHashIni doc(100, 1000);
    Read(doc);
    benchmark::DoNotOptimize(doc.FirstSection());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_UiLayoutReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
