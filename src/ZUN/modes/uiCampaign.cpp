// The campaign maps of a world's "maps.xml".
#include <cstdio>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/modes/ModeFiles.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {

// Both indices point into list, and -1 means none. LoadMaps replaces list and defaultIndex but
// leaves activeIndex alone, which is why GetActiveMap checks the range before it uses either one.
struct Maps {
  std::vector<UICampaign::Map> list;
  bool loaded = false;
  int defaultIndex = -1;
  int activeIndex = -1;
};

Maps& State() {
  static Maps maps;
  return maps;
}

KOB::Debug::Category& Log() { return KOB::Debug::g_CatDebug; }

bool FileExists(const std::string& path) {
  return KOB::FS::IsSafePath(path.c_str()) && KOB::FS::Exists(path.c_str());
}

// Gathers the maps in its own members, so a parse that breaks off halfway leaves the shared state
// untouched. It keeps no nesting: a realm goes to the map that started last, so document order
// matters.
class MapsReader : public KOB::IXmlReader {
 public:
  explicit MapsReader(std::string folder) : m_Folder(std::move(folder)) {}

  void OnElementStart(KOB::IXmlElement* e) override {
    const std::string name = e->GetNameString();
    const auto attr = [&](const char* key) {
      const char* v = e->GetAttribute(KOB::Atom(key));
      return std::string(v ? v : "");
    };
    if (name == "map") {
      UICampaign::Map map;
      map.id = KOB::Atom(attr("id").c_str());
      const std::string image = attr("image");
      map.image = m_Folder + image;
      const std::string title = attr("title");
      // Problems with an id or a picture are only logged; the map is still added.
      if (!*map.id.GetText()) KOB_ERROR(Log(), "Map id not specified!");
      if (image.empty()) {
        // The folder alone names no picture.
        KOB_ERROR(Log(), "Map image not specified!");
        map.image.clear();
      } else if (!FileExists(map.image)) {
        KOB_ERROR(Log(), "Map image does not exist: %s", map.image.c_str());
        map.image.clear();
      }
      if (title.empty())
        KOB::Translate(map.title, UICampaign::kDefaultTitle);
      else
        KOB::TranslateString(map.title, title);
      maps.push_back(std::move(map));
    } else if (name == "realm") {
      UICampaign::MapRealm realm;
      realm.realm = KOB::Atom(attr("id").c_str());
      realm.image = attr("image");
      // Unlike a map's picture, a realm's is not checked for existence.
      if (!realm.image.empty()) realm.image = m_Folder + realm.image;
      if (!UICampaign::ParseMapPos(attr("pos").c_str(), realm.x, realm.y))
        KOB_ERROR(Log(), "Error in coordinates syntax");
      if (!*realm.realm.GetText()) KOB_ERROR(Log(), "Realm id not specified");
      if (maps.empty())
        KOB_ERROR(Log(), "realm specified without map!");
      else
        maps.back().realms.push_back(std::move(realm));
    } else if (name == "default") {
      // Kept as an id because the map it names may come later in the document; LoadMaps looks it
      // up after the parse. With several default elements the last one counts.
      defaultId = KOB::Atom(attr("map").c_str());
    }
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

  std::vector<UICampaign::Map> maps;
  KOB::Atom defaultId;

 private:
  std::string m_Folder;
};

}  // namespace

namespace {
// One "%d": blanks, an optional sign, at least one digit; the value taken modulo 2^32.
bool ScanInt(const char*& p, KOB::u32& out) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  KOB::u32 v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + KOB::u32(*p++ - '0');
  // Negation is done unsigned, so "-5" becomes 2^32 - 5, whose low 16 bits read as -5 in
  // ParseMapPos.
  out = negative ? 0u - v : v;
  return true;
}
}  // namespace

// "120, -45" gives 120 and -45, while "120 ,45" fails because no blank may stand before the comma.
// Text after the second number is ignored. On failure x and y keep their values.
bool UICampaign::ParseMapPos(const char* text, KOB::s16& x, KOB::s16& y) {
  KOB::u32 a = 0, b = 0;
  if (!text || !ScanInt(text, a) || *text++ != ',' || !ScanInt(text, b)) return false;
  // Only the low 16 bits are kept, so 70000 becomes 4464.
  x = KOB::s16(KOB::u16(a));
  y = KOB::s16(KOB::u16(b));
  return true;
}

bool UICampaign::LoadMaps(const std::string& folder) {
  Maps& s = State();
  const std::string path = folder + "maps.xml";
  if (!FileExists(path)) {
    // A world without maps shows none, not those of the world loaded before it.
    s.list.clear();
    s.defaultIndex = -1;
  } else {
    MapsReader reader(folder);
    std::string error;
    if (ParseModeFile(path.c_str(), reader, "can not read the maps.xml file", error) !=
        ModeFileResult::kParsed) {
      KOB_ERROR(Log(), "%s", error.c_str());
      return false;
    }
    s.list = std::move(reader.maps);
    // FindMap searches the shared list, so the new maps must be moved there first.
    s.defaultIndex = FindMap(reader.defaultId);
  }
  // An absent or unknown default falls back to the first map. With an empty list this index is out
  // of range, which GetActiveMap handles.
  if (s.defaultIndex == -1) s.defaultIndex = 0;
  s.loaded = true;
  return true;
}

void UICampaign::Clear() { State() = Maps(); }

const std::vector<UICampaign::Map>& UICampaign::GetMaps() { return State().list; }

// With duplicate ids the first map is found.
int UICampaign::FindMap(const KOB::Atom& id) {
  const std::vector<Map>& list = State().list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return int(i);
  return -1;
}

// Prefers the active map, then the default one. The pointer leads into the shared list, so it must
// not be kept across LoadMaps or Clear.
const UICampaign::Map* UICampaign::GetActiveMap() {
  const Maps& s = State();
  if (!s.loaded || s.list.empty()) return nullptr;
  if (s.activeIndex >= 0 && std::size_t(s.activeIndex) < s.list.size())
    return &s.list[std::size_t(s.activeIndex)];
  if (s.defaultIndex >= 0 && std::size_t(s.defaultIndex) < s.list.size())
    return &s.list[std::size_t(s.defaultIndex)];
  return nullptr;
}

void UICampaign::SetActiveMap(const KOB::Atom& id) {
  // An unknown id stores -1, which makes GetActiveMap fall back to the default map.
  State().activeIndex = FindMap(id);
  InGameUI::UpdateModeButtons();
}

}  // namespace ZUN
