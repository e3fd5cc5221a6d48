// Every effect, mesh, animation, texture, material, shader effect, entity, sound, class and script
// that the sample data names (class files, entity files, materials, particle systems, sound
// definitions, layouts, missions, challenges and scripts) is in the built sample folder, or is a
// file the game folder's build writes with its tools; so is every particle effect the game's code
// creates by name. Names are matched without regard to ASCII case, as the game's file system
// matches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geRandom.h"
#include "XJ/xjParticles.h"
#include "support/GameFolderPath.h"

namespace ZUNTest::SampleDataNamesTest {
namespace {

namespace fsys = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Read(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts between double quotes; for an INI file the values after '=' split at ','.
std::vector<std::string> Strings(const std::string& text, bool ini) {
  std::vector<std::string> out;
  if (ini) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      const std::size_t eq = line.find('=');
      if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      std::size_t from = 0;
      while (from <= value.size()) {
        std::size_t comma = value.find(',', from);
        if (comma == std::string::npos) comma = value.size();
        std::string item = value.substr(from, comma - from);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
        from = comma + 1;
      }
    }
    return out;
  }
  for (std::size_t at = text.find('"'); at != std::string::npos;) {
    const std::size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('"', end + 1);
  }
  return out;
}

// The values of the named attribute or static in a class or entity file: id="KEY" value="V".
std::vector<std::string> Statics(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  const std::string id = "id=\"" + key + "\" value=\"";
  for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1)) {
    const std::size_t from = at + id.size();
    out.push_back(text.substr(from, text.find('"', from) - from));
  }
  return out;
}

// The first argument of each call of the function in a script text, where it is a text.
std::vector<std::string> FirstTexts(const std::string& text, const std::string& function) {
  std::vector<std::string> out;
  const std::string call = function + "(\"";
  for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    const std::size_t from = at + call.size();
    out.push_back(text.substr(from, text.find('"', from) - from));
  }
  return out;
}

// File name endings that name a file of one of the kinds checked here. Interface pictures and
// fonts are left out: most of them are drawn into the game folder by build steps whose files are
// not listed one by one.
const char* const kFileKinds[] = {".vqs",     ".smsh",    ".skmsh",   ".skanm", ".vanm",
                                  ".mtl.xml", ".ent.xml", ".par.xml", ".fx",    ".dds",
                                  ".wav",     ".ogg",     ".ogv"};

// The particle effects the game's code creates by name: the construction tool's work radius and
// prestige rings, the road tools' markers and the sound listener's marker.
const char* const kCodeEffects[] = {"particles/selectionbuildingworkradius2",
                                    "particles/prestigestatic", "particles/buildroad",
                                    "particles/clearroad", "particles/prestige"};

// The interface sounds the game's code plays by name (a notification's own sound,
// "UI_Notification_" and its class, is optional).
const char* const kCodeSounds[] = {"UI_Button_Click",    "UI_PieMenu_Show",
                                   "UI_PieMenu_Hide",    "UI_PieMenu_Button_RollOver",
                                   "UI_MainMenuOpen",    "UI_MainMenuClose",
                                   "UI_NewNotification", "UI_Advisor",
                                   "UI_TakeScreenshot",  "UI_InfoPanel_HyperLink_Click"};

// Where the script functions' first argument is a class name.
const char* const kClassFunctions[] = {"PlaceObject", "CountObjects", "FindNearest",
                                       "GetObjects",  "IsKindOf",     "SetConstructionCursor"};

struct SampleFolder {
  SampleFolder() : root(ZUNTest::BuiltGameFolder()) {
    for (const auto& e : fsys::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fsys::relative(e.path(), root).generic_string();
      if (rel.rfind(".stamps/", 0) == 0) continue;
      files.insert(Lower(rel));
      const std::string name = Lower(e.path().filename().string());
      for (const char* kind : {".ent.xml", ".sc.xml"})
        if (EndsWith(name, kind))
          stems[kind].insert(name.substr(0, name.size() - std::string(kind).size()));
      if (rel.rfind("Data/Sounds/", 0) == 0 && EndsWith(name, ".xml"))
        stems["sound"].insert(name.substr(0, name.size() - 4));
      paths.push_back(rel);
    }
    // The files the game folder's steps write with the tools (voices, converted pictures).
    std::ifstream made(ZUN_GAME_TOOL_FILES);
    for (std::string line; std::getline(made, line);)
      if (!line.empty()) files.insert(Lower(line));
  }
  bool Has(const fsys::path& rel) const {
    return files.count(Lower(rel.lexically_normal().generic_string())) > 0;
  }

  fsys::path root;
  std::set<std::string> files;
  std::map<std::string, std::set<std::string>> stems;
  std::vector<std::string> paths;  // every file, relative to the root
};

const SampleFolder& Folder() {
  static const SampleFolder folder;
  return folder;
}

struct Missing {
  std::vector<std::string> lines;
  void Add(const std::string& where, const std::string& kind, const std::string& name) {
    lines.push_back(where + ": " + kind + " \"" + name + "\"");
  }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
};

TEST(SampleDataNames, TheFolderHoldsTheSampleData) {
  const SampleFolder& f = Folder();
  EXPECT_TRUE(f.Has("config.ini"));
  EXPECT_GT(f.stems.at(".sc.xml").size(), 20u);
  EXPECT_GT(f.stems.at(".ent.xml").size(), 5u);
  EXPECT_GT(f.stems.at("sound").size(), 3u);
}

// Each file name of the kinds above is found beside the file that names it, in the folder of its
// entity ("path"), among the shader effects (materials name "Static.fx|DIFFUSEMAP"), or from the
// top of the folder.
TEST(SampleDataNames, EveryFileNamedExists) {
  const SampleFolder& f = Folder();
  Missing missing;
  std::size_t checked = 0;
  for (const std::string& rel : f.paths) {
    const std::string lower = Lower(rel);
    const bool ini = EndsWith(lower, ".ini");
    if (!ini && !EndsWith(lower, ".xml") && !EndsWith(lower, ".vqs")) continue;
    const std::string text = Read(f.root / rel);
    const fsys::path dir = fsys::path(rel).parent_path();
    std::vector<fsys::path> bases = {dir, ""};
    if (EndsWith(lower, ".ent.xml")) {
      const std::size_t at = text.find("path=\"");
      if (at != std::string::npos)
        bases.insert(bases.begin(), text.substr(at + 6, text.find('"', at + 6) - at - 6));
    }
    for (std::string s : Strings(text, ini)) {
      if (const std::size_t bar = s.find('|'); bar != std::string::npos) s.resize(bar);
      const std::string name = Lower(s);
      const bool named = std::any_of(std::begin(kFileKinds), std::end(kFileKinds),
                                     [&name](const char* k) { return EndsWith(name, k); });
      if (!named || name.find_first_of("<>*?:;") != std::string::npos) continue;
      ++checked;
      bool found = false;
      for (const fsys::path& base : bases) found = found || f.Has(base / s);
      if (EndsWith(name, ".fx")) found = found || f.Has(fsys::path("shaders") / s);
      if (!found) missing.Add(rel, "file", s);
    }
  }
  EXPECT_GT(checked, 50u);
  EXPECT_TRUE(missing.lines.empty()) << missing.Text();
}

// Particle effects are named without their folder's letter case and extension:
// "particles/smoke" is Particles/smoke.par.xml. The data names them in scripts and class statics,
// the code in the table above.
TEST(SampleDataNames, EveryEffectNamedExists) {
  const SampleFolder& f = Folder();
  Missing missing;
  std::size_t checked = 0;
  auto check = [&](const std::string& where, const std::string& name) {
    ++checked;
    if (!f.Has(name + ".par.xml")) missing.Add(where, "particle effect", name);
  };
  for (const char* effect : kCodeEffects) check("the game's code", effect);
  for (const std::string& rel : f.paths) {
    const std::string lower = Lower(rel);
    if (!EndsWith(lower, ".xml") && !EndsWith(lower, ".vqs")) continue;
    for (const std::string& s : Strings(Read(f.root / rel), false)) {
      const std::string name = Lower(s);
      if (name.rfind("particles/", 0) == 0 && name.find_first_of(". \"") == std::string::npos)
        check(rel, name);
    }
  }
  EXPECT_GE(checked, std::size(kCodeEffects) + 2);
  EXPECT_TRUE(missing.lines.empty()) << missing.Text();
}

// Classes name their entity, parent and sounds; layouts name their buttons' sounds; scripts name
// the classes they place, count and look for; the code names the interface's sounds.
TEST(SampleDataNames, EveryEntityClassAndSoundNamedExists) {
  const SampleFolder& f = Folder();
  Missing missing;
  std::size_t checked = 0;
  auto check = [&](const std::string& where, const char* kind, const std::string& stemKind,
                   const std::string& name) {
    if (name.empty()) return;
    ++checked;
    if (!f.stems.at(stemKind).count(Lower(name))) missing.Add(where, kind, name);
  };
  for (const char* sound : kCodeSounds) check("the game's code", "sound", "sound", sound);
  for (const std::string& rel : f.paths) {
    const std::string lower = Lower(rel);
    const std::string text = Read(f.root / rel);
    if (EndsWith(lower, ".sc.xml")) {
      for (const std::string& e : Statics(text, "entity")) check(rel, "entity", ".ent.xml", e);
      for (const std::string& v : Statics(text, "voiceover")) check(rel, "sound", "sound", v);
      for (const char* key : {"segment_base_class", "water_class"})
        for (const std::string& c : Statics(text, key)) check(rel, "class", ".sc.xml", c);
      const std::string parent = "<parent id=\"";
      if (const std::size_t at = text.find(parent); at != std::string::npos)
        check(rel, "class", ".sc.xml",
              text.substr(at + parent.size(),
                          text.find('"', at + parent.size()) - at - parent.size()));
    }
    if (EndsWith(lower, ".ini") && lower.rfind("data/doka/", 0) == 0) {
      for (std::size_t at = text.find("\nSound="); at != std::string::npos;
           at = text.find("\nSound=", at + 1)) {
        std::string v = text.substr(at + 7, text.find_first_of("\r\n", at + 7) - at - 7);
        check(rel, "sound", "sound", v);
      }
    }
    if (EndsWith(lower, ".vqs") || EndsWith(lower, ".sc.xml")) {
      std::string code = text;
      // Class statics hold script text with its quotes as entities.
      for (std::size_t at = code.find("&quot;"); at != std::string::npos;
           at = code.find("&quot;", at))
        code.replace(at, 6, "\"");
      for (const char* function : kClassFunctions)
        for (const std::string& c : FirstTexts(code, function)) check(rel, "class", ".sc.xml", c);
    }
  }
  EXPECT_GT(checked, 60u);
  EXPECT_TRUE(missing.lines.empty()) << missing.Text();
}

std::vector<std::string> g_Logged;
void Log(const char* line) { g_Logged.emplace_back(line); }

// Each particle system of the sample reads whole, as the particle system reads it in the game:
// behaviours it knows, values it takes, no error logged.
TEST(SampleDataNames, EverySampleEffectReadsWhole) {
  const SampleFolder& f = Folder();
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, f.root.string().c_str());
  KOB::FS::SetRoot(fs);
  TAZ::InitAsyncRandom();
  g_Logged.clear();
  // The particle system reports on the debug category.
  const int saved = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(Log, Log);
  std::size_t read = 0;
  for (const std::string& rel : f.paths) {
    if (!EndsWith(Lower(rel), ".par.xml")) continue;
    SCOPED_TRACE(rel);
    std::unique_ptr<XJ::Particles::IRenderObj> system(XJ::Particles::LoadSystem(rel.c_str()));
    ASSERT_TRUE(system);
    EXPECT_GT(system->GetBehaviorCount(), 0);
    for (const std::string& line : g_Logged) ADD_FAILURE() << line;
    g_Logged.clear();
    ++read;
  }
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = saved;
  TAZ::DoneAsyncRandom();
  KOB::FS::ClearRoot();
  EXPECT_GE(read, std::size(kCodeEffects));
}

}  // namespace
}  // namespace ZUNTest::SampleDataNamesTest
