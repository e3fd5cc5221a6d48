#include "layoutshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiLayoutDamage.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "KOB/crString.h"
#include "KOB/crTerminal.h"
#include "KOB/fsMulti.h"
#include "KOB/fsWin.h"
#include "ZUN/screens/RequiredControls.h"
#include "toolInput.h"

namespace DokaShot {

using namespace DOKA;

const char kDefaultDataFolder[] = "build/game";

namespace {

// ---- The type table: the standard rows, each reader wrapped to record what it built.

struct Built {
  CWindow* window;
  const char* type;
  std::string text;
};

std::vector<Built>* g_Built = nullptr;
UITypeEntry g_Types[kControlTypesCapacity];
UIReaderFunc g_Readers[kControlTypesCapacity];

Result RecordingReader(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  const UITypeEntry* row = loader.GetTypeRow();
  Result r = g_Readers[row - g_Types](object, parent, loader);
  if (*object && g_Built) {
    char text[UIControlLoader::kValueSize];
    g_Built->push_back({*object, row->name,
                        loader.GetValue("Text", text, sizeof text) ? std::string() : text});
  }
  return r;
}

void MakeTypes() {
  for (u32 i = 0; i < kControlTypesCapacity; ++i) {
    g_Types[i] = UIControlTypes[i];
    g_Readers[i] = UIControlTypes[i].reader;
    if (g_Types[i].reader) g_Types[i].reader = RecordingReader;
  }
}

// ---- The layout's file: the working folder, the layout's own folder and the data folders are
// mounted, each later one over the earlier ones, as case-blind native folders like the game's
// program folder (so "data/doka/X.ini" finds Data/doka/X.ini in a data folder). A relative path
// that stays inside the working folder is opened as it is, any other by its name in its folder.

bool Mount(const LayoutOptions& options, std::string& path) {
  namespace fs = std::filesystem;
  const char* layout = options.layout;
  try {
    KOB::RCPtr<KOB::IMultiFS> root;
    KOB::CreateMultiFS(root);
    KOB::RCPtr<KOB::IFileSystem> work, folder;
    KOB::CreateNativeFS(work, ".");
    root->Add(work);
    const fs::path absolute = fs::absolute(layout).lexically_normal();
    KOB::CreateNativeFS(folder, absolute.parent_path().string().c_str());
    root->Add(folder);
    std::vector<std::string> data = options.data;
    std::error_code error;
    if (data.empty() && fs::is_directory(kDefaultDataFolder, error))
      data.push_back(kDefaultDataFolder);
    for (const std::string& dir : data) {
      if (!fs::is_directory(dir, error)) {
        std::fprintf(stderr, "dokashot: no data folder %s\n", dir.c_str());
        return false;
      }
      KOB::RCPtr<KOB::IFileSystem> mounted;
      KOB::CreateNativeFS(mounted, dir.c_str());
      root->Add(mounted);
    }
    KOB::FS::SetRoot(root);
    const fs::path given(layout);
    path = given.is_relative() && KOB::FS::IsSafePath(layout) ? given.generic_string()
                                                                : absolute.filename().string();
    return true;
  } catch (...) {
    return false;
  }
}

// Reads the layout document; false with what is wrong with the file in fault: missing, a
// folder, unreadable or empty.
bool LoadDocument(CHashIni& doc, const char* path, std::string& fault) {
  try {
    if (KOB::FS::Exists(path) && (KOB::FS::GetAttributes(path) & KOB::FS::ATTR_FOLDER)) {
      fault = "is a folder, not a layout file";
      return false;
    }
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ);
    if (block->GetSize() == 0) {
      fault = "is empty, not a layout file";
      return false;
    }
    if (Result r = doc.Load(block.Get())) {
      fault = std::string("cannot be read as a layout file (") + r + ")";
      return false;
    }
    return true;
  } catch (const KOB::FS::ExNotFound&) {
    fault = "no such file";
  } catch (const KOB::FS::Exception& e) {
    fault = std::string("cannot be read: ") +
            (e.GetSystemError() ? std::strerror(e.GetSystemError()) : "refused by the file system");
  } catch (...) {
    fault = "cannot be read";
  }
  return false;
}

// What a failed build of the layout's objects means, after its result text.
std::string BuildFault(Result r) {
  std::string why;
  if (r == NOTFOUND)
    why = "a section, template file or control type that the layout names is missing";
  else if (r == INVALIDFORMAT)
    why = "a value does not parse";
  else if (r == LAYOUTOBJECTMISSING)
    return r;
  else if (r == BUFFERTOOSMALL)
    why = "a value is too long";
  else
    why = "the layout cannot be built";
  return why + " (" + r + ")";
}

// The dialog's section: the file name up to its first '.', at most 39 characters; its
// parameters: that name cut to 32 characters and " Params".
void SectionNames(const std::string& path, std::string& section, std::string& params) {
  const std::size_t slash = path.rfind('/');
  section = path.substr(slash == std::string::npos ? 0 : slash + 1, 39);
  section = section.substr(0, section.find('.'));
  params = section.substr(0, 32) + " Params";
}

// ---- Input

// The UTF-16 units of a UTF-8 text; bytes that start no character stand for themselves.
std::vector<u16> Units(const std::string& text) {
  std::vector<u16> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    u32 code = extra ? c & (0x3F >> extra) : c;
    std::size_t j = i + 1;
    for (int k = 0; k < extra && j < text.size(); ++k, ++j) code = code << 6 | (text[j] & 0x3F);
    i = j;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(u16(0xD800 + (code >> 10)));
      out.push_back(u16(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(u16(code));
    }
  }
  return out;
}

bool KeyOf(const std::string& name, u32& key, u32& character) {
  if (name.size() == 1) {
    const char c = name[0];
    key = u32(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    character = u32(static_cast<unsigned char>(c));
    return true;
  }
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 0);
  int code = *end || name.empty() ? KOB::Terminal::GetKeyCode(name.c_str()) : int(number);
  if (code < 0 || code > 255) return false;
  key = u32(code);
  character = code == 8 || code == 9 || code == 13 || code == 27 || code == 32 ? key : 0;
  return true;
}

// Replays the events file; false with a message on a bad line.
bool Replay(const char* file, CMemTerminal* terminal, CMemOSWindow* os) {
  // An empty events file replays nothing, as one of comments does.
  if (!ToolInput::Check("dokashot", file, "an events file", ToolInput::Want::File)) return false;
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "dokashot: %s: cannot be read\n", file);
    return false;
  }
  Point pointer{0, 0};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    bool ok = true;
    if (verb == "move") {
      int x, y;
      ok = bool(words >> x >> y) && x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767;
      if (ok) {
        pointer = Point{s16(x), s16(y)};
        os->FeedMouse(kMsgMouseMove, pointer.x, pointer.y);
      }
    } else if (verb == "down" || verb == "up") {
      std::string button = "left";
      words >> button;
      const u32 base = button == "left" ? kMsgLeftDown : button == "right" ? kMsgRightDown
                       : button == "middle"                               ? kMsgMiddleDown
                                                                          : 0;
      ok = base != 0;
      if (ok) os->FeedMouse(verb == "down" ? base : base + 1, pointer.x, pointer.y);
    } else if (verb == "key") {
      std::string name;
      u32 key = 0, character = 0;
      ok = bool(words >> name) && KeyOf(name, key, character);
      if (ok) {
        os->FeedKey(kMsgKeyDown, key, character);
        os->FeedKey(kMsgKeyUp, key, character);
      }
    } else if (verb == "text") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      int fed = 0;
      for (u16 unit : Units(rest)) {
        os->FeedKey(kMsgChar, 0, unit);
        if (++fed % 128 == 0) terminal->ProcessMessages();
      }
    } else if (verb == "wait") {
      long ms;
      ok = bool(words >> ms) && ms >= 0 && ms <= 3600000;
      if (ok) terminal->AdvanceTime(u32(ms));
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "dokashot: %s: line %d is no event: \"%s\"\n", file, number,
                   line.c_str());
      return false;
    }
    terminal->ProcessMessages();
  }
  return true;
}

// ---- Output

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void Collect(CWindow* window, std::set<CWindow*>& out) {
  out.insert(window);
  for (CWindow* c = window->GetFirstChild(); c; c = c->GetNextSibling()) Collect(c, out);
}

// The objects still in the window tree, one line each; their number.
std::size_t Dump(CDesktop* desktop, const std::vector<Built>& built) {
  std::set<CWindow*> live;
  Collect(desktop, live);
  std::size_t count = 0;
  for (const Built& b : built) {
    if (!live.count(b.window)) continue;
    ++count;
    const Rect& r = b.window->Bounds();
    Point origin{0, 0};
    if (CWindow* parent = b.window->GetParent()) origin = Point{parent->Bounds().left, parent->Bounds().top};
    std::printf("%s %u %d %d %d %d 0x%08X %s\n", b.type, u32(b.window->GetId()),
                int(r.left) - origin.x, int(r.top) - origin.y, int(r.Width()), int(r.Height()),
                unsigned(b.window->GetStyle()), Quoted(b.text).c_str());
  }
  return count;
}

std::vector<std::uint8_t> ScreenBGRA(CMemOSWindow* os, int width, int height) {
  std::vector<std::uint8_t> out;
  CBitmap* screen = os->GetScreen();
  if (!screen) return out;
  CMemoryDC dc(screen);
  out.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const u32 v = screen->GetPixel(x, y);
      Color c;
      dc.PixelToColor(&v, c);
      out.insert(out.end(), {c.blue, c.green, c.red, 255});
    }
  return out;
}

}  // namespace

bool ParseSize(const char* text, int& width, int& height) {
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2) return false;
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return false;
  width = w;
  height = h;
  return true;
}

int RunLayout(const LayoutOptions& options, std::vector<std::uint8_t>& bgra) {
  // Every error names the layout file as given and says what is wrong with it.
  auto failWith = [&options](const std::string& fault) {
    if (options.dump) std::printf("error: %s: %s\n", options.layout, fault.c_str());
    else std::fprintf(stderr, "dokashot: %s: %s\n", options.layout, fault.c_str());
    return 1;
  };
  auto fail = [&failWith](Result r) { return failWith(BuildFault(r)); };
  // A file the tool cannot open as a plain file (unreadable, a FIFO) is named before the mount
  // tries it; a name not found here may still be found through the data folders.
  std::error_code exists;
  if (std::filesystem::exists(options.layout, exists)) {
    const std::string given = ToolInput::Fault(options.layout, "a layout file");
    if (!given.empty()) return failWith(given);
  }
  std::string path;
  if (!Mount(options, path)) return failWith("cannot mount the layout's folders");
  CHashIni doc(100, 1000);
  std::string fault;
  if (!LoadDocument(doc, path.c_str(), fault)) {
    KOB::FS::ClearRoot();
    return failWith(fault);
  }
  std::string section, params;
  SectionNames(path, section, params);
  if (!doc.FindSection(section.c_str())) {
    KOB::FS::ClearRoot();
    return failWith("has no section [" + section +
                    "], the dialog's own (the file name up to its first '.'): not a layout file, "
                    "or one cut short");
  }

  CRL* previousLoader = GetResourceLoader();
  CDefRL resources;
  SetResourceLoader(&resources);
  // Page fonts blend through the glyph cache, which the game's interface host makes at start.
  const bool ownCache = !GetGlyphCache();
  if (ownCache) InitGlyphCache();
  CDesktopMsgHeap queue(1024, 10);
  CMemTerminal* terminal = new CMemTerminal(&queue, options.width, options.height, X8R8G8B8);
  CMemOSWindow* os = terminal ? static_cast<CMemOSWindow*>(terminal->CreateOSWindow()) : nullptr;
  CDesktop* desktop = os ? new CDesktop(os) : nullptr;
  CUIDialog* dialog = desktop ? new CUIDialog(desktop, nullptr, kStyleVisible) : nullptr;
  int status = 0;
  if (!dialog) {
    status = fail(NOTENOUGHMEM);
  } else {
    MakeTypes();
    std::vector<Built> built;
    g_Built = &built;
    UIControlLoader loader;
    loader.Init(&doc, params.c_str(), section.c_str());
    Result r = UIControlLoader::CreateDialogObjects(dialog, loader, g_Types);
    // The loader leaves out listed objects without a section, and the game opens the dialog
    // with the others, but for the layouts it cannot do without.
    std::string lost;
    if (!r && !loader.GetMissingObjects().empty()) {
      if (ZUN::RequiredControls::NeedsEveryObject(options.layout)) {
        r = LAYOUTOBJECTMISSING;
      } else {
        KOB::JoinItems(lost, ", ", loader.GetMissingObjects());
        lost = std::string("warning: ") + LAYOUTOBJECTMISSING + ": " + lost;
      }
    }
    g_Built = nullptr;
    dialog->Show();
    terminal->ProcessMessages();
    // The controls the game expects of a layout of this name, as the game checks them.
    const std::vector<s32> missing =
        r ? std::vector<s32>() : ZUN::RequiredControls::Missing(options.layout, [dialog](s32 id) {
              return dialog->FindChild(id) != nullptr;
            });
    const std::string lacking = ZUN::RequiredControls::Describe(options.layout, missing);
    if (options.dump) {
      const std::size_t count = Dump(desktop, built);
      if (r) {
        status = fail(r);
      } else {
        if (!lost.empty()) std::printf("%s\n", lost.c_str());
        if (!missing.empty()) std::printf("%s\n", lacking.c_str());
        std::printf("%zu objects\n", count);
        if (!missing.empty()) status = 1;
      }
    } else if (r) {
      status = fail(r);
    } else {
      // The picture is still drawn: it shows what the game would show.
      if (!lost.empty()) std::fprintf(stderr, "dokashot: %s: %s\n", options.layout, lost.c_str());
      if (!missing.empty()) std::fprintf(stderr, "dokashot: %s\n", lacking.c_str());
      if (options.events && !Replay(options.events, terminal, os)) {
        status = 1;
      } else {
        desktop->AddDirtyRect(desktop->Bounds(), nullptr, false);
        terminal->ProcessMessages();
        bgra = ScreenBGRA(os, options.width, options.height);
        if (bgra.empty()) status = fail(UNKNOWNERROR);
      }
    }
  }
  delete terminal;  // the OS window takes the desktop and the dialog with it
  if (ownCache) DoneGlyphCache();
  SetResourceLoader(previousLoader);
  KOB::FS::ClearRoot();
  return status;
}

}  // namespace DokaShot
