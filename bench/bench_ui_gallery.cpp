// The control gallery (data/Data/doka/ControlGallery.ini, 55 controls of every reader type): loading
// and building it, pictures, fonts and the template file included, against reading the same INI
// document alone; and painting it whole on a 1024 x 768 desktop. The pictures and fonts come
// from the build's game folder (the target game_folder).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fsMulti.h"
#include "KOB/fsWin.h"
#include "support/GameFolderPath.h"

namespace {

using namespace DOKA;

const std::string kSource = ZUN_SOURCE_DIR;

const std::string& GalleryText() {
  static const std::string text = [] {
    std::ifstream in(kSource + "/data/Data/doka/ControlGallery.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

// The source's data folder and the game folder, mounted as the game's program folder is.
struct Mounted {
  CDefRL resources;
  Mounted() {
    KOB::RCPtr<KOB::IMultiFS> root;
    KOB::CreateMultiFS(root);
    for (const std::string& folder : {kSource + "/data", ZUNTest::BuiltGameFolder().string()}) {
      KOB::RCPtr<KOB::IFileSystem> fs;
      KOB::CreateNativeFS(fs, folder.c_str());
      root->Add(fs);
    }
    KOB::FS::SetRoot(root);
    SetResourceLoader(&resources);
    InitGlyphCache();
  }
  ~Mounted() {
    DoneGlyphCache();
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
};

void Read(CHashIni& doc) {
  const std::string& text = GalleryText();
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
  doc.Load(block.Get());
}

Result Build(CDesktop* desktop, CHashIni& doc, CUIDialog*& dialog) {
  dialog = new CUIDialog(desktop, nullptr, kStyleVisible);
  UIControlLoader loader;
  loader.Init(&doc, "ControlGallery Params", "ControlGallery");
  return UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes);
}

void BM_UiGalleryBuild(benchmark::State& state) {
  Mounted mounted;
  CDesktopMsgHeap queue(1024, 10);
  CMemTerminal terminal(&queue, 640, 480, X8R8G8B8);
  CDesktop* desktop = new CDesktop(terminal.CreateOSWindow());
  for (auto _ : state) {
    CHashIni doc(100, 1000);
    Read(doc);
    CUIDialog* dialog;
    if (Result r = Build(desktop, doc, dialog)) {
      state.SkipWithError((std::string("gallery failed (run scripts/run.sh first): ") + r).c_str());
      delete dialog;
      break;
    }
    benchmark::DoNotOptimize(dialog->GetFirstChild());
    delete dialog;
  }
}
BENCHMARK(BM_UiGalleryBuild)->Unit(benchmark::kMicrosecond);

// The peer: the same document read, nothing built.
void BM_UiGalleryReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    CHashIni doc(100, 1000);
    Read(doc);
    benchmark::DoNotOptimize(doc.FirstSection());
  }
}
BENCHMARK(BM_UiGalleryReadOnly)->Unit(benchmark::kMicrosecond);

// The whole 1024 x 768 desktop repainted with the gallery on it.
void BM_UiGalleryPaint1024(benchmark::State& state) {
  Mounted mounted;
  CDesktopMsgHeap queue(1024, 10);
  CMemTerminal terminal(&queue, 1024, 768, X8R8G8B8);
  CDesktop* desktop = new CDesktop(terminal.CreateOSWindow());
  CHashIni doc(100, 1000);
  Read(doc);
  CUIDialog* dialog;
  if (Result r = Build(desktop, doc, dialog)) {
    state.SkipWithError((std::string("gallery failed (run scripts/run.sh first): ") + r).c_str());
    return;
  }
  terminal.ProcessMessages();
  for (auto _ : state) {
    desktop->AddDirtyRect(desktop->Bounds(), nullptr, false);
    terminal.ProcessMessages();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 768);
}
BENCHMARK(BM_UiGalleryPaint1024)->Unit(benchmark::kMicrosecond);

}  // namespace
