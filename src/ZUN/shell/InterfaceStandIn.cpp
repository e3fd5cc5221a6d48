/*
 * Runs a small interface stack of its own on a render device and shows dialogs built straight from
 * layout files. Start assembles everything in one Interface object and puts it in g_UI only when
 * it is complete, so the other functions need to test just that pointer. Update and Draw serve the
 * terminal each pass, and Stop undoes what Start did, giving the framework back its earlier
 * resource loader.
 */
#include "ZUN/shell/InterfaceStandIn.h"

#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTerminal.h"

namespace ZUN::InterfaceStandIn {

namespace {

KOB::Debug::Category g_CatInterface("Interface", true, 0);

struct Interface {
  DOKA::CDefRL resources;
  DOKA::CRL* previousLoader = nullptr;
  // True only when Start found no glyph cache and made one; a cache that was already there is left
  // to its owner.
  bool ownGlyphCache = false;
  // The terminal works on this member's address, so it has to be deleted before the struct.
  DOKA::CDesktopMsgHeap queue{1024, 10};
  DOKA::XJTerminal* terminal = nullptr;
  DOKA::XJOSWindow* os = nullptr;
  DOKA::XJDesktop* desktop = nullptr;
  // Layout documents stay loaded while their dialogs may live.
  std::vector<std::unique_ptr<DOKA::CHashIni>> layouts;
};

Interface* g_UI = nullptr;

}  // namespace

bool Start(XJ::RenderDevice* device) {
  if (g_UI || !device) return false;
  auto ui = std::make_unique<Interface>();
  ui->previousLoader = DOKA::GetResourceLoader();
  DOKA::SetResourceLoader(&ui->resources);
  ui->ownGlyphCache = !DOKA::GetGlyphCache();
  if (ui->ownGlyphCache) DOKA::InitGlyphCache();
  ui->terminal = new DOKA::XJTerminal(&ui->queue, device);
  ui->os = ui->terminal ? static_cast<DOKA::XJOSWindow*>(ui->terminal->CreateOSWindow()) : nullptr;
  // A null result means success. A missing window is given an error here, so the desktop is built
  // only on a window whose depth was set.
  DOKA::Result depth = ui->os ? ui->os->SetDepth(DOKA::A8R8G8B8) : DOKA::NOTENOUGHMEM;
  if (!depth) ui->desktop = new DOKA::XJDesktop(ui->os);
  if (!ui->desktop) {
    KOB_ERROR(g_CatInterface, "The interface could not be built (%s)", depth ? depth : DOKA::NOTENOUGHMEM);
    // The loader is restored before ui goes out of scope, since the loader in force until then is
    // a member of it.
    delete ui->terminal;
    if (ui->ownGlyphCache) DOKA::DoneGlyphCache();
    DOKA::SetResourceLoader(ui->previousLoader);
    return false;
  }
  KOB::Terminal::AddTarget(ui->os);
  g_UI = ui.release();
  return true;
}

void Stop() {
  if (!g_UI) return;
  // The OS window leaves the listener list as it goes; the desktop and its dialogs go with it.
  delete g_UI->terminal;
  if (g_UI->ownGlyphCache) DOKA::DoneGlyphCache();
  DOKA::SetResourceLoader(g_UI->previousLoader);
  delete g_UI;
  g_UI = nullptr;
}

void Update() {
  if (g_UI) g_UI->terminal->ProcessMessages();
}

void Draw() {
  if (g_UI) g_UI->terminal->DrawTexture();
}

DOKA::CDesktop* GetDesktop() { return g_UI ? g_UI->desktop : nullptr; }

DOKA::CUIDialog* ShowLayoutDialog(const char* path) {
  if (!g_UI || !path) return nullptr;
  auto doc = std::make_unique<DOKA::CHashIni>(100, 1000);
  DOKA::Result r = nullptr;
  try {
    r = doc->LoadFile(path);
  } catch (const KOB::Exception&) {
    r = DOKA::NOTFOUND;
  }
  if (r) {
    KOB_ERROR(g_CatInterface, "Layout %s not read: %s", path, r);
    return nullptr;
  }
  const std::string full(path);
  // "Data/UI/Shop.ini" gives the section "Shop" and the parameters "Shop Params". The cuts keep
  // both names within 39 characters: 32 plus the 7 of " Params".
  const std::size_t slash = full.rfind('/');
  std::string section = full.substr(slash == std::string::npos ? 0 : slash + 1, 39);
  section = section.substr(0, section.find('.'));
  const std::string params = section.substr(0, 32) + " Params";
  DOKA::CUIDialog* dialog = new DOKA::CUIDialog(g_UI->desktop, nullptr, DOKA::kStyleVisible);
  if (!dialog) return nullptr;
  DOKA::UIControlLoader loader;
  loader.Init(doc.get(), params.c_str(), section.c_str());
  r = DOKA::UIControlLoader::CreateDialogObjects(dialog, loader, DOKA::UIControlTypes);
  if (r) {
    KOB_ERROR(g_CatInterface, "Layout %s not built: %s", path, r);
    delete dialog;
    return nullptr;
  }
  // Kept until Stop, even if the dialog closes earlier. On the failure paths above the document is
  // freed on return.
  g_UI->layouts.push_back(std::move(doc));
  dialog->Show();
  return dialog;
}

}  // namespace ZUN::InterfaceStandIn
