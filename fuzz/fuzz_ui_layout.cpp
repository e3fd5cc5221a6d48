// Reads the input as a layout file: every key of every section is expanded through the loader,
// then the first section is built as a dialog with its objects on a memory desktop. The input is
// also the file "t.ini", so templates may name it. Every result is a known result text, every
// expanded value fits its buffer, every object reported missing has no section, and nothing
// runs without bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiResLoader.h"
#include "KOB/blkMemBlock.h"
#include "support/MemFS.h"

using namespace DOKA;

namespace {

// A listed object without a section is skipped, not a result of the loader.
bool Known(Result r) {
  static const Result kKnown[] = {nullptr,  UNKNOWNERROR,  NOTIMPLEMENTED, BUFFERTOOSMALL,
                                  BADPARAMS, NOTFOUND,     INVALIDFORMAT,  NOTENOUGHMEM};
  for (Result k : kKnown)
    if (r == k) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("t.ini", text);
  KOB::FS::SetRoot(fs);
  CDefRL resources;
  SetResourceLoader(&resources);

  CHashIni doc(100, 1000);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(data, KOB::u32(size));
  if (doc.Load(block.Get())) std::abort();

  // Every key of the first 50 sections, with the first section's parameters.
  const IniSection* first = doc.FirstSection();
  const char* params = first && first->next ? first->next->name : nullptr;
  int sections = 0;
  for (const IniSection* s = first; s && sections < 50; s = s->next, ++sections) {
    UIControlLoader loader;
    loader.Init(&doc, params, s->name);
    for (const IniKey* k = s->firstKey; k; k = k->next) {
      if (!*k->id.name || k->id.name[0] == ';') continue;
      char value[UIControlLoader::kValueSize];
      Result r = loader.GetValue(k->id.name, value, sizeof value);
      if (!Known(r)) std::abort();
      if (!r && std::strlen(value) >= sizeof value) std::abort();
      s32 n;
      loader.EvalExpression(value, n);
      u32 style = 0;
      loader.ReadStyle(k->id.name, style);
      loader.ReadIdRef(k->id.name, n);
    }
  }

  if (first) {
    CDesktopMsgHeap queue(64, 4);
    CMemTerminal* terminal = new CMemTerminal(&queue, 64, 48, X8R8G8B8);
    CMemOSWindow* os = static_cast<CMemOSWindow*>(terminal->CreateOSWindow());
    CDesktop* desktop = new CDesktop(os);
    CUIDialog* dialog = new CUIDialog(desktop, nullptr, kStyleVisible);
    UIControlLoader loader;
    loader.Init(&doc, params, first->name);
    if (!Known(UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes))) std::abort();
    for (const std::string& name : loader.GetMissingObjects())
      if (name.empty() || doc.FindSection(name.c_str())) std::abort();
    if (UIControlLoader::IsDebug()) std::abort();  // restored after the build
    dialog->Show();
    terminal->ProcessMessages();
    delete terminal;
  }
  SetResourceLoader(nullptr);
  KOB::FS::ClearRoot();
  return 0;
}
