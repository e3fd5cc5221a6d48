/*
 * Reads terrain, road and cloud shadow settings from an XML file into one static table and serves
 * them through plain getters. Load hands the table to the parser, which calls it back for each
 * element, and each record is stored at the index its own attribute names. The record getters do
 * not check their index, so callers must stay below the matching count. Returned text points into
 * the table and holds only until Clear or another Load changes it.
 */
#include "TAZ/geTerrainTextures.h"

#include <cstring>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"

namespace TAZ::TerrainTextures {

namespace {

// Defaults matter here: an index the data skips still has a record, with empty names and vertical
// false.
struct TerrainRecord {
  std::string name, texture, diffuse, bump, icon;
  bool vertical = false;
};

struct RoadRecord {
  std::string name, texture, diffuse, bump, icon, border, borderDiffuse, borderBump;
  float tiles = 0, borderTiles = 0;
};

struct CloudsShadow {
  float tiles = 0, speedX = 0, speedY = 0;
  std::string texture;
};

// Indices come from data; a record beyond this many is refused (the grids store bytes).
constexpr int kMaxRecords = 256;

// Both the parser's callback and the store it fills, so parsed values go straight into the records
// the getters read.
class TexturesTable : public KOB::IXmlReader {
 public:
  // Acts on the element name alone, whatever its parent, and ignores names it does not know. A
  // repeated index writes over the earlier record.
  void OnElementStart(KOB::IXmlElement* e) override {
    KOB::Atom name;
    e->GetName(name);
    if (name == Atoms().terrain) {
      const int i = e->GetAttributeInt(Atoms().idx);
      if (i < 0 || i >= kMaxRecords) return;
      // Grows just enough to reach the index: idx 5 in an empty table makes six records, with 0 to
      // 4 left at their defaults. Growth can move the records, so r is taken after it.
      if (size_t(i) >= terrains.size()) terrains.resize(size_t(i) + 1);
      TerrainRecord& r = terrains[size_t(i)];
      e->GetAttributeString(r.name, Atoms().name);
      e->GetAttributeString(r.texture, Atoms().texture);
      e->GetAttributeString(r.diffuse, Atoms().diffuse);
      e->GetAttributeString(r.bump, Atoms().bump);
      // Built from the texture name, which must therefore be read first: "grass" gives
      // "UI/editor/grass".
      r.icon = "UI/editor/" + r.texture;
      const char* v = e->GetAttribute(Atoms().vertical);
      // Only the first character counts. A missing or empty value and anything starting with '0'
      // mean false; other text, even "false", means true.
      r.vertical = v && *v && *v != '0';
    } else if (name == Atoms().road) {
      // Roads are numbered separately from terrains, so the same idx may appear in both.
      const int i = e->GetAttributeInt(Atoms().idx);
      if (i < 0 || i >= kMaxRecords) return;
      if (size_t(i) >= roads.size()) roads.resize(size_t(i) + 1);
      RoadRecord& r = roads[size_t(i)];
      e->GetAttributeString(r.name, Atoms().name);
      r.tiles = e->GetAttributeFloat(Atoms().tiles);
      e->GetAttributeString(r.texture, Atoms().texture);
      e->GetAttributeString(r.diffuse, Atoms().diffuse);
      e->GetAttributeString(r.bump, Atoms().bump);
      r.icon = "UI/editor/" + r.texture;
      e->GetAttributeString(r.border, Atoms().border);
      e->GetAttributeString(r.borderDiffuse, Atoms().borderDiffuse);
      e->GetAttributeString(r.borderBump, Atoms().borderBump);
      r.borderTiles = e->GetAttributeFloat(Atoms().borderTiles);
    } else if (name == Atoms().cloudsShadow) {
      // There is a single cloud record, so a later element replaces the values of an earlier one.
      clouds.tiles = e->GetAttributeFloat(Atoms().tiles);
      e->GetAttributeString(clouds.texture, Atoms().texture);
      clouds.speedX = e->GetAttributeFloat(Atoms().speedX);
      clouds.speedY = e->GetAttributeFloat(Atoms().speedY);
    }
  }
  // Every value comes from attributes, so a record is complete at its start tag.
  void OnElementEnd(KOB::IXmlElement*) override {}

  std::vector<TerrainRecord> terrains;
  std::vector<RoadRecord> roads;
  CloudsShadow clouds;

 private:
  struct Names {
    KOB::Atom terrain{"terrain"}, road{"road"}, cloudsShadow{"cloudsshadow"}, idx{"idx"},
        name{"name"}, texture{"texture"}, diffuse{"diffuse"}, bump{"bump"}, vertical{"vertical"},
        tiles{"tiles"}, border{"border"}, borderDiffuse{"borderdiffuse"},
        borderBump{"borderbump"}, borderTiles{"border-tiles"}, speedX{"speedX"},
        speedY{"speedY"}, envmap{"envmap"}, normalmap{"normalmap"};
  };
  // Built on the first call, which avoids depending on the order in which static objects are set
  // up.
  static const Names& Atoms() {
    static const Names names;
    return names;
  }
};

TexturesTable& Table() {
  static TexturesTable table;
  return table;
}

// No range check: i must be at least 0 and below the count, and an empty table has no valid index.
const TerrainRecord& Terrain(int i) { return Table().terrains[size_t(i)]; }
const RoadRecord& Road(int i) { return Table().roads[size_t(i)]; }

}  // namespace

// Adds to what the table already holds; call Clear first for a fresh set. If parsing fails midway,
// the records read so far stay.
void Load(const char* path) {
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  // The parser is created outside the try block so that the handler can still ask it for the error
  // text and position.
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    parser->Parse(block, &Table());
  } catch (const KOB::ExCritical&) {
    // Handlers are tried in order, so this one stands first to pass critical errors on to the
    // caller. Other KOB exceptions end in the next handler, and Load then returns normally.
    throw;
  } catch (const KOB::Exception&) {
    if (KOB::Debug::g_CatDebug.enabled) {
      KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
      const char* text = parser->GetErrorString();
      // The error text may be null, which %s must not be given.
      KOB::Debug::CriticalShown(KOB::Debug::g_CatDebug, "Error parsing '%s:%u:%u': %s!", path,
                                unsigned(parser->GetErrorLine()),
                                unsigned(parser->GetErrorColumn()), text ? text : "");
    }
  }
}

void Clear() {
  Table().terrains.clear();
  Table().roads.clear();
  Table().clouds = {};
}

// One more than the highest index loaded, so it also counts the gaps.
int GetTerrainCount() { return int(Table().terrains.size()); }
const char* GetTerrainName(int i) { return Terrain(i).name.c_str(); }
const char* GetTerrainTexture(int i) { return Terrain(i).texture.c_str(); }
const char* GetTerrainDiffuse(int i) { return Terrain(i).diffuse.c_str(); }
const char* GetTerrainBump(int i) { return Terrain(i).bump.c_str(); }
const char* GetTerrainIcon(int i) { return Terrain(i).icon.c_str(); }
bool IsTerrainVertical(int i) { return Terrain(i).vertical; }

int GetRoadCount() { return int(Table().roads.size()); }
const char* GetRoadName(int i) { return Road(i).name.c_str(); }
float GetRoadTiles(int i) { return Road(i).tiles; }
const char* GetRoadTexture(int i) { return Road(i).texture.c_str(); }
const char* GetRoadDiffuse(int i) { return Road(i).diffuse.c_str(); }
const char* GetRoadBump(int i) { return Road(i).bump.c_str(); }
const char* GetRoadIcon(int i) { return Road(i).icon.c_str(); }
const char* GetRoadBorder(int i) { return Road(i).border.c_str(); }
const char* GetRoadBorderDiffuse(int i) { return Road(i).borderDiffuse.c_str(); }
const char* GetRoadBorderBump(int i) { return Road(i).borderBump.c_str(); }
float GetRoadBorderTiles(int i) { return Road(i).borderTiles; }

float GetCloudsShadowTiles() { return Table().clouds.tiles; }
const char* GetCloudsShadowTexture() { return Table().clouds.texture.c_str(); }
float GetCloudsShadowSpeedX() { return Table().clouds.speedX; }
float GetCloudsShadowSpeedY() { return Table().clouds.speedY; }

// Returns the first match. An unknown or null name gives 0, which looks the same as a match on
// record 0, and on an empty table that 0 is not a valid index for the getters.
int FindTerrainIndex(const char* name) {
  const auto& t = Table().terrains;
  for (size_t i = 0; i < t.size(); ++i)
    if (name && t[i].name == name) return int(i);
  return 0;
}

// Follows the same rule as FindTerrainIndex, with 0 for no match.
int FindRoadIndex(const char* name) {
  const auto& r = Table().roads;
  for (size_t i = 0; i < r.size(); ++i)
    if (name && r[i].name == name) return int(i);
  return 0;
}

}  // namespace TAZ::TerrainTextures
