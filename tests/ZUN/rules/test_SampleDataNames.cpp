// Every effect, mesh, animation, texture, material, shader effect, entity, sound, class, script
// and picture that the sample data names (class files, entity files, materials, particle systems,
// sound definitions, layouts, missions, campaign maps, challenges, the help and scripts) is in the
// built sample folder, or is a file the game folder's build writes with its tools; so is every
// particle effect the game's code creates by name. Names are matched without regard to ASCII
// case, as the game's file system matches them; the names the code looks up in the game's own
// registries (sound types, sounds, classes, states, spot types, constants) are matched exactly.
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

// File name endings that name a file of one of the kinds checked here. Interface pictures have a
// test of their own below (they are found below further folders); fonts are left out (the font
// step's files are not listed one by one).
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
    // The files the game folder's steps write with the tools (voices, converted and drawn
    // pictures).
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

// ---- pictures ---------------------------------------------------------------------------------

const char* const kPictureKinds[] = {".tga", ".bmp", ".png", ".jpg"};

// The pictures the game's code loads by name: the mouse cursors, the construction and road tools'
// panel icons (below "UI/Icons/"), the campaign screen's default town, the notifications' default
// icon and the information panel's empty button.
const char* const kCodePictures[] = {"UI/cursor.tga",
                                     "UI/waitcursor.tga",
                                     "UI/attack.tga",
                                     "UI/road.tga",
                                     "UI/Icons/Buildings/small/House01.tga",
                                     "UI/Icons/Buildings/small/Tree.tga",
                                     "UI/Icons/Buildings/small/Statue1.tga",
                                     "UI/Icons/buildings/small/AqueductBase.tga",
                                     "UI/Icons/Buildings/small/BuildRoad.tga",
                                     "UI/Icons/Buildings/small/DeleteRoad.tga",
                                     "ui/doka/assets/GMSIconTown.tga",
                                     "ui/doka/assets/notifications/default.tga",
                                     "ui/doka/InfoPanel/EmptyButton.tga"};

bool IsPictureName(const std::string& name) {
  const std::string lower = Lower(name);
  return std::any_of(std::begin(kPictureKinds), std::end(kPictureKinds),
                     [&lower](const char* k) { return EndsWith(lower, k); }) &&
         lower.find_first_of("<>*?:;%$\"") == std::string::npos;
}

// The text without its XML comments.
std::string WithoutComments(std::string text) {
  for (std::size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at)) {
    const std::size_t end = text.find("-->", at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  return text;
}

// The attributes of every element of the tag, in file order (comments left out).
std::vector<std::map<std::string, std::string>> Elements(const std::string& text,
                                                         const std::string& tag) {
  std::vector<std::map<std::string, std::string>> out;
  const std::string xml = WithoutComments(text);
  const std::string open = "<" + tag;
  for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const std::size_t from = at + open.size();
    if (from >= xml.size() || !std::isspace(static_cast<unsigned char>(xml[from]))) continue;
    const std::size_t end = xml.find('>', from);
    const std::string body = xml.substr(from, end - from);
    std::map<std::string, std::string> attributes;
    for (std::size_t eq = body.find("=\""); eq != std::string::npos;
         eq = body.find("=\"", eq + 1)) {
      std::size_t key = eq;
      while (key > 0 && !std::isspace(static_cast<unsigned char>(body[key - 1]))) --key;
      const std::size_t close = body.find('"', eq + 2);
      if (close == std::string::npos) break;
      attributes[body.substr(key, eq - key)] = body.substr(eq + 2, close - eq - 2);
      eq = close;
    }
    out.push_back(std::move(attributes));
  }
  return out;
}

std::string Trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t\r\n\v\f");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t\r\n\v\f") - from + 1);
}

// The pictures of the files the game reads with rules of their own, resolved as the game resolves
// them: the challenges' goals, restrictions and bonuses (image, small_image) and ranks (icon,
// small_icon) from the top of the folder, a challenge realm's picture in "Missions/" + its world;
// a campaign map's picture and its towns' icons (maps.xml) and a mission's intro picture
// (missions.xml, "!" from the top) in the world's folder; a free-build map's preview,
// "screen.bmp" in its folder.
struct NamedPicture {
  std::string where, attribute, name;
  fsys::path path;
};

bool HasOwnPictureRules(const std::string& lower) {
  const bool world = lower.rfind("missions/", 0) == 0;
  return lower == "data/challenges.xml" || lower == "data/freebuild.xml" ||
         (world && (EndsWith(lower, "/maps.xml") || EndsWith(lower, "/missions.xml")));
}

std::vector<NamedPicture> ResolvedPictures(const std::string& rel, const std::string& text) {
  std::vector<NamedPicture> out;
  const std::string lower = Lower(rel);
  const fsys::path dir = fsys::path(rel).parent_path();
  auto add = [&](const std::map<std::string, std::string>& e, const std::string& attribute,
                 const fsys::path& base) {
    const auto it = e.find(attribute);
    if (it == e.end() || it->second.empty()) return;
    out.push_back({rel, attribute, it->second, base / it->second});
  };
  if (lower == "data/challenges.xml") {
    for (const char* kind : {"goal", "restriction", "bonus"})
      for (const auto& e : Elements(text, kind))
        for (const char* attribute : {"image", "small_image"}) add(e, attribute, "");
    for (const auto& e : Elements(text, "rank"))
      for (const char* attribute : {"icon", "small_icon"}) add(e, attribute, "");
    // A realm's pictures follow its "map" attribute, whose world is the text before the colon.
    const std::string xml = WithoutComments(text);
    for (std::size_t at = xml.find("<realm "); at != std::string::npos;
         at = xml.find("<realm ", at + 1)) {
      const auto realm = Elements(xml.substr(at), "realm").front();
      const std::string map = realm.count("map") ? realm.at("map") : std::string();
      const std::string world = Trimmed(map.substr(0, map.find(':')));
      const std::size_t end = xml.find("</realm>", at);
      for (const auto& e : Elements(xml.substr(at, end - at), "picture"))
        add(e, "file", fsys::path("Missions") / world);
    }
  } else if (lower.rfind("missions/", 0) == 0 && EndsWith(lower, "/maps.xml")) {
    for (const char* tag : {"map", "realm"})
      for (const auto& e : Elements(text, tag)) add(e, "image", dir);
  } else if (lower.rfind("missions/", 0) == 0 && EndsWith(lower, "/missions.xml")) {
    for (const auto& e : Elements(text, "screen")) {
      const auto it = e.find("filename");
      if (it == e.end() || it->second.empty()) continue;
      const bool top = it->second[0] == '!';
      out.push_back(
          {rel, "screen", it->second, top ? fsys::path(it->second.substr(1)) : dir / it->second});
    }
  } else if (lower == "data/freebuild.xml") {
    for (const auto& e : Elements(text, "mission"))
      if (e.count("folder"))
        out.push_back({rel, "folder", e.at("folder"), fsys::path(e.at("folder")) / "screen.bmp"});
  }
  return out;
}

TEST(SampleDataNames, EveryPictureOfTheChallengesMapsMissionsAndFreeBuildExists) {
  const SampleFolder& f = Folder();
  Missing missing;
  std::map<std::string, std::size_t> checked;  // by the file naming them
  for (const std::string& rel : f.paths) {
    if (!HasOwnPictureRules(Lower(rel))) continue;
    for (const NamedPicture& p : ResolvedPictures(rel, Read(f.root / rel))) {
      ++checked[Lower(rel)];
      if (!f.Has(p.path))
        missing.lines.push_back(p.where + ": " + p.attribute + " \"" + p.name + "\", the file " +
                                p.path.generic_string());
    }
  }
  // A realm's town button is the icon whose name holds the button's stem and the icon's place,
  // "town_ridge260x230.tga", in the challenge map's folder of the language.
  const std::string icons = "ui/doka/assets/challenge/townicons/english/";
  for (const auto& e : Elements(Read(f.root / "Data/challenges.xml"), "button")) {
    const std::string stem = icons + Lower(e.count("file") ? e.at("file") : "");
    ++checked["data/challenges.xml"];
    const bool found = std::any_of(f.files.begin(), f.files.end(), [&stem](const std::string& p) {
      if (p.rfind(stem, 0) != 0 || !EndsWith(p, ".tga")) return false;
      const std::string place = p.substr(stem.size(), p.size() - stem.size() - 4);
      const std::size_t x = place.find('x');
      return x != std::string::npos && x > 0 && x + 1 < place.size() &&
             place.find_first_not_of("0123456789x") == std::string::npos &&
             place.find('x', x + 1) == std::string::npos;
    });
    if (!found) missing.Add("Data/challenges.xml", "button", e.count("file") ? e.at("file") : "");
  }
  // 11 properties and 2 ranks with two pictures each, and 4 realms with a picture and a button.
  EXPECT_EQ(checked["data/challenges.xml"], 34u);
  EXPECT_EQ(checked["data/freebuild.xml"], 1u);
  EXPECT_GE(checked["missions/campaign/maps.xml"], 3u);
  EXPECT_GE(checked["missions/campaign/missions.xml"], 2u);
  EXPECT_TRUE(missing.lines.empty()) << missing.Text();
}

// Any other picture the data names (layouts' images, the splash sequence, the help's pictures,
// class icons, the information panel's markup and script results) is found beside the file that
// names it, from the top of the folder, or below "ui/" or "UI/Icons/" as the interface looks for
// the pictures data gives. A word of a text counts where it ends in a picture's extension, so that
// markup such as "<icon ui/doka/InfoPanel/Water.tga>" is read too. So is every picture the code
// names, from the top.
TEST(SampleDataNames, EveryOtherPictureNamedExists) {
  const SampleFolder& f = Folder();
  Missing missing;
  std::size_t checked = 0;
  for (const char* picture : kCodePictures) {
    ++checked;
    if (!f.Has(picture)) missing.Add("the game's code", "picture", picture);
  }
  for (const std::string& rel : f.paths) {
    const std::string lower = Lower(rel);
    const bool ini = EndsWith(lower, ".ini");
    const bool xml = EndsWith(lower, ".xml");
    if (!ini && !xml && !EndsWith(lower, ".vqs")) continue;
    if (HasOwnPictureRules(lower)) continue;
    std::string text = Read(f.root / rel);
    if (xml) text = WithoutComments(text);
    const fsys::path dir = fsys::path(rel).parent_path();
    for (const std::string& s : Strings(text, ini)) {
      std::size_t at = 0;
      while (at < s.size()) {
        const std::size_t from = s.find_first_not_of(" \t\r\n<>", at);
        if (from == std::string::npos) break;
        at = std::min(s.find_first_of(" \t\r\n<>", from), s.size());
        std::string name = s.substr(from, at - from);
        if (!IsPictureName(name)) continue;
        if (name[0] == '!') name.erase(0, 1);
        ++checked;
        bool found = false;
        for (const fsys::path& base : {dir, fsys::path(), fsys::path("ui"), fsys::path("UI/Icons")})
          found = found || f.Has(base / name);
        if (!found) missing.Add(rel, "picture", name);
      }
    }
  }
  EXPECT_GT(checked, 100u);
  EXPECT_TRUE(missing.lines.empty()) << missing.Text();
}

// ---- names the code asks for by a fixed spelling -----------------------------------------------

// Where the game looks a name up in the data it compares it exactly (interned names, the
// registries of classes, entities, states, spot types and constants), so the data must spell it as
// the code does, letter case included; a file the code opens is found without regard to case.
enum class Kind {
  kSoundType,  // <type id> of Data/sound.xml
  kSound,      // a sound definition: the name of its file below Data/Sounds/
  kClass,      // a class or menu item: the name of its ".sc.xml" file
  kEntity,     // the name of an ".ent.xml" file
  kState,      // an entity's <state id>, its first letter in lower case
  kSpotType,   // an attach spot's name, in lower case but for its first letter
  kConstant,   // a key of Data/const.ini ("override " left off)
  kFile,       // a layout, script, picture or sound file the code opens
  kWorld,      // a folder of Missions/ with its realms.xml
};

struct CodeName {
  Kind kind;
  const char* name;
  // False where the code does without the name (a kind of class the sample has no example of, a
  // script or state only some worlds give); it is then only checked for its spelling.
  bool required;
};

const CodeName kCodeNames[] = {
    // The volume bars set "Music" and "Voiceover" and every other type; the challenges' scores
    // play on "UI", the information panel's unit voices on "UnitTalk".
    {Kind::kSoundType, "Music", true},
    {Kind::kSoundType, "Voiceover", true},
    {Kind::kSoundType, "UI", true},
    {Kind::kSoundType, "UnitTalk", true},
    // The voice the options play while the voice bar moves.
    {Kind::kSound, "M01-01", true},
    {Kind::kFile, "Sounds/UI/UI_DigitCycleSound.wav", true},
    {Kind::kFile, "Sounds/UI/UI_DigitMaxReached.wav", true},
    // Classes the rules, the construction tools and the screens name.
    {Kind::kClass, "Building", true},
    {Kind::kClass, "House", true},
    {Kind::kClass, "Unit", true},
    {Kind::kClass, "Shapeshifter", true},
    {Kind::kClass, "AqueductElement", true},
    {Kind::kClass, "AqueductSegment", true},
    {Kind::kClass, "AqueductSegment1", true},
    {Kind::kClass, "AqueductSegment2", true},
    {Kind::kClass, "AqueductSegmentBase", true},
    {Kind::kClass, "AqueductWell", true},
    {Kind::kClass, "AqueductWellBase", true},
    {Kind::kClass, "AqueductSegmentWater", false},
    {Kind::kClass, "AqueductOverflow", false},
    {Kind::kClass, "AqueductSpout", false},
    {Kind::kClass, "AqueductWellWater", false},
    {Kind::kClass, "AqueductDecor", false},
    {Kind::kClass, "Scaffolding", false},
    {Kind::kClass, "ScaffoldingObject", false},
    {Kind::kClass, "Selection", false},
    {Kind::kClass, "MediumMonument", false},
    {Kind::kClass, "Coliseum", false},
    {Kind::kClass, "Garden", false},
    {Kind::kClass, "Resource", false},
    {Kind::kClass, "Barracks", false},
    {Kind::kClass, "Child", false},
    {Kind::kClass, "AdvisorNotification", false},
    {Kind::kClass, "Timber", false},
    {Kind::kClass, "Stone", false},
    {Kind::kClass, "Marble", false},
    {Kind::kClass, "Bricks", false},
    // The pie menus' roots.
    {Kind::kClass, "Root.mi", true},
    {Kind::kClass, "Game.mi", true},
    {Kind::kClass, "Editor.mi", true},
    // The entity the interface's missing meshes fall back on is the code's own; the states and
    // spot types the rules ask for.
    {Kind::kState, "idle", true},
    {Kind::kState, "walk", true},
    {Kind::kState, "ruins", false},
    {Kind::kSpotType, "Origin", true},
    {Kind::kSpotType, "Enterexit", true},
    {Kind::kSpotType, "Aqueductwaterfall", true},
    {Kind::kSpotType, "Arrow", false},
    {Kind::kSpotType, "Enterexitinner", false},
    {Kind::kSpotType, "Protest", false},
    {Kind::kSpotType, "Take", false},
    {Kind::kSpotType, "Takeinner", false},
    {Kind::kSpotType, "Selection", false},
    {Kind::kSpotType, "Constructionpiletimber", false},
    {Kind::kSpotType, "Constructionpilestone", false},
    {Kind::kSpotType, "Constructionpilemarble", false},
    {Kind::kSpotType, "Constructionpilebricks", false},
    // Constants the code reads.
    {Kind::kConstant, "HighSpeed", true},
    {Kind::kConstant, "RotationAngle", true},
    {Kind::kConstant, "GameCameraBorder", true},
    {Kind::kConstant, "EditorCameraBorder", true},
    {Kind::kConstant, "MaxPassableTerrainSlope", true},
    {Kind::kConstant, "MaxTerrainSlope", true},
    {Kind::kConstant, "OtherBuildingsLookUpDistance", true},
    {Kind::kConstant, "BuildingBorder", true},
    {Kind::kConstant, "PlantTreesBorder", true},
    {Kind::kConstant, "PlaceDecorationBorder", true},
    {Kind::kConstant, "plrHuman", true},
    {Kind::kConstant, "emBrush", true},
    {Kind::kConstant, "ebtTerrainType", true},
    {Kind::kConstant, "ebtPlaceSingleObject", true},
    {Kind::kConstant, "PickNeedBuildingRadius", false},
    {Kind::kConstant, "plrInvalid", false},
    {Kind::kConstant, "Male", false},
    {Kind::kConstant, "Female", false},
    {Kind::kConstant, "ChallengeScoreDomus", false},
    {Kind::kConstant, "ChallengeScoreVilla", false},
    {Kind::kConstant, "ChallengeScoreMonument", false},
    {Kind::kConstant, "ChallengeScoreColiseum", false},
    {Kind::kConstant, "ChallengeTimeInSeconds", false},
    {Kind::kConstant, "ChallengeTimeScorePercent", false},
    {Kind::kConstant, "ChallengeDestroyedBarbarians", false},
    // Scripts the code runs by name.
    {Kind::kFile, "Data/Scripts/Functions/GetObjectAttaches.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/PlaceScaffoldingObject.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/PlaceBuilding.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/LeftClick.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/SelectionChange.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/Economy.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/RomeApproval.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/SettlementOverview.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/MenuItems/GetInitialKeywords.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/Challenge/GetChallengeScores.vqs", true},
    {Kind::kFile, "Data/Scripts/Functions/Challenge/ReadGoalProgress.vqs", true},
    {Kind::kFile, "Data/Scripts/Challenge/init.vqs", true},
    {Kind::kFile, "Data/Scripts/autorun.vqs", false},
    {Kind::kFile, "Data/Scripts/Functions/SetLightModel.vqs", false},
    {Kind::kFile, "Data/Scripts/Functions/CampaignMissionDestructor.vqs", false},
    {Kind::kFile, "Data/Scripts/Functions/Infopanels/HumanActivityId.vqs", false},
    {Kind::kFile, "Data/Scripts/Objects/object_idle.vqs", false},
    // Layouts of the screens the sample reaches, and the settings' and rules' files.
    {Kind::kFile, "data/doka/mainmenu_zv.ini", true},
    {Kind::kFile, "data/doka/Options.ini", true},
    {Kind::kFile, "data/doka/ResolutionConfirm.ini", true},
    {Kind::kFile, "data/doka/SetupKeys.ini", true},
    {Kind::kFile, "data/doka/InGameInterface.ini", true},
    {Kind::kFile, "data/doka/ingamemainmenu.ini", true},
    {Kind::kFile, "data/doka/loadgame.ini", true},
    {Kind::kFile, "data/doka/ChangePlayer.ini", true},
    {Kind::kFile, "data/doka/InfoPanel.ini", true},
    {Kind::kFile, "data/doka/menuConfig.xml", true},
    {Kind::kFile, "data/doka/ChallengeMapScoreNew.ini", true},
    {Kind::kFile, "Data/sound.xml", true},
    {Kind::kFile, "Data/const.ini", true},
    {Kind::kFile, "data/options.ini", true},
    {Kind::kFile, "data/UserKeyFunctions.xml", true},
    {Kind::kFile, "data/terrain.xml", true},
    {Kind::kFile, "data/challenges.xml", true},
    {Kind::kFile, "data/freebuild.xml", true},
    {Kind::kFile, "data/freebuild-dev.xml", false},
    // The worlds the main menu starts (a start without a world name starts "MainMenu") and the
    // sample world.
    {Kind::kWorld, "MainMenu", true},
    {Kind::kWorld, "Sample", true},
    {Kind::kWorld, "Tutorial", true},
    {Kind::kWorld, "Campaign", true},
    {Kind::kWorld, "CampaignMap", true},
    {Kind::kWorld, "Collection", true},
};

// The names of each kind in the sample folder, spelled as the game reads them.
std::map<Kind, std::set<std::string>> ExactNames(const SampleFolder& f) {
  std::map<Kind, std::set<std::string>> names;
  auto stem = [](const std::string& rel, const std::string& tail) {
    const std::string file = fsys::path(rel).filename().string();
    return file.substr(0, file.size() - tail.size());
  };
  auto attributes = [](const std::string& text, const std::string& tag, const char* attribute) {
    std::vector<std::string> out;
    for (const auto& e : Elements(text, tag))
      if (e.count(attribute)) out.push_back(e.at(attribute));
    return out;
  };
  for (const std::string& rel : f.paths) {
    const std::string lower = Lower(rel);
    if (EndsWith(lower, ".sc.xml")) names[Kind::kClass].insert(stem(rel, ".sc.xml"));
    if (lower.rfind("data/sounds/", 0) == 0 && EndsWith(lower, ".xml"))
      names[Kind::kSound].insert(stem(rel, ".xml"));
    if (lower.rfind("missions/", 0) == 0 && EndsWith(lower, "/realms.xml") &&
        std::count(lower.begin(), lower.end(), '/') == 2)
      names[Kind::kWorld].insert(fsys::path(rel).parent_path().filename().string());
    if (EndsWith(lower, ".ent.xml")) {
      names[Kind::kEntity].insert(stem(rel, ".ent.xml"));
      const std::string text = Read(f.root / rel);
      for (std::string s : attributes(text, "state", "id")) {
        if (!s.empty()) s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
        names[Kind::kState].insert(s);
      }
      for (std::string s : attributes(text, "attach", "name")) {
        s = Lower(s);
        if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
        names[Kind::kSpotType].insert(s);
      }
    }
  }
  for (const std::string& id : attributes(Read(f.root / "Data/sound.xml"), "type", "id"))
    names[Kind::kSoundType].insert(id);
  std::ifstream constants(f.root / "Data/const.ini");
  for (std::string line; std::getline(constants, line);) {
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
    std::string key = Trimmed(line.substr(0, eq));
    if (key.rfind("override ", 0) == 0) key = Trimmed(key.substr(9));
    names[Kind::kConstant].insert(key);
  }
  return names;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kSoundType:
      return "sound type";
    case Kind::kSound:
      return "sound";
    case Kind::kClass:
      return "class";
    case Kind::kEntity:
      return "entity";
    case Kind::kState:
      return "entity state";
    case Kind::kSpotType:
      return "spot type";
    case Kind::kConstant:
      return "constant";
    case Kind::kFile:
      return "file";
    case Kind::kWorld:
      return "world";
  }
  return "?";
}

// Each name of the table is in the sample spelled exactly as the code asks for it, unless the code
// does without it; and no name of the sample differs from one of the table by letter case alone.
// So are the interface sounds the code plays.
TEST(SampleDataNames, EveryNameTheCodeAsksForIsSpelledAsItAsks) {
  const SampleFolder& f = Folder();
  const auto names = ExactNames(f);
  std::vector<CodeName> table(std::begin(kCodeNames), std::end(kCodeNames));
  for (const char* sound : kCodeSounds) table.push_back({Kind::kSound, sound, true});
  Missing missing;
  std::size_t required = 0;
  for (const CodeName& c : table) {
    if (c.kind == Kind::kFile) {
      if (!c.required) continue;
      ++required;
      if (!f.Has(c.name)) missing.Add("the game's code", "file", c.name);
      continue;
    }
    const auto it = names.find(c.kind);
    const std::set<std::string> none;
    const std::set<std::string>& known = it == names.end() ? none : it->second;
    const bool exact = known.count(c.name) > 0;
    if (c.required) {
      ++required;
      if (!exact) missing.Add("the game's code", KindName(c.kind), c.name);
    }
    if (exact) continue;
    for (const std::string& spelled : known)
      if (Lower(spelled) == Lower(c.name))
        missing.lines.push_back(std::string("the sample spells the ") + KindName(c.kind) + " \"" +
                                c.name + "\" as \"" + spelled + "\"");
  }
  EXPECT_GT(required, 60u);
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
