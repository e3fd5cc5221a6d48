/*
 * Turns the XML text of one entity file into an EntityDesc. ReadEntityFile runs the parser with an
 * EntityPersist as its handler: element starts write into the state that is open, or into the
 * default state outside any, and element ends close states and commit surfaces. Attribute text
 * goes through the scan and parse helpers, which mostly leave a field's default standing where
 * text is absent or short. The description is built in a local and moved to the caller only after
 * the whole parse.
 */
#include "TAZ/geEntityPersist.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KOB/blk.h"
#include "KOB/crAtom.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"

namespace TAZ {

namespace {

// Reads up to n numbers separated by ',' the way "%d,%d,..." scans them: values read before the
// first failure are stored, the rest keep what they hold. Values beyond 32 bits saturate.
int ScanInts(const char* text, s32* out, int n) {
  if (!text) return 0;
  int read = 0;
  const char* p = text;
  while (read < n) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) break;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    if (v < -0x80000000LL) v = -0x80000000LL;
    out[read++] = s32(v);
    p = end;
    // Blanks are skipped before a number but not after it: "10, 20 ,30" stores 10 and 20 and
    // stops.
    if (*p != ',') break;
    ++p;
  }
  return read;
}

// Follows the rules of ScanInts, without the clamp: "0,0,1" read into four floats leaves the
// fourth as it was.
int ScanFloats(const char* text, float* out, int n) {
  if (!text) return 0;
  int read = 0;
  const char* p = text;
  while (read < n) {
    char* end = nullptr;
    float v = std::strtof(p, &end);
    if (end == p) break;
    out[read++] = v;
    p = end;
    if (*p != ',') break;
    ++p;
  }
  return read;
}

// The point's present coordinates are the defaults: "10,20" read over (0, 0, kNoHeight) gives (10,
// 20, kNoHeight).
void ScanPoint(const char* text, KOB::Point& p) {
  s32 v[3] = {p.x, p.y, p.z};
  ScanInts(text, v, 3);
  p = KOB::Point(v[0], v[1], v[2]);
}

struct Names {
  KOB::Atom entity{"entity"}, authors{"authors"}, state{"state"}, mesh{"mesh"},
      material{"material"}, anim{"anim"}, flags{"flags"}, step{"step"}, bsphere{"bsphere"},
      box{"box"}, attach{"attach"}, surf{"surf"}, surfHash{"surf_hash"};
  KOB::Atom path{"path"}, value{"value"}, id{"id"}, file{"file"}, duration{"duration"},
      actionMoment{"action_moment"}, noshadow{"noshadow"}, length{"length"}, min{"min"},
      max{"max"}, name{"name"}, bone{"bone"}, spotPos{"spot_pos"}, spotAngle{"spot_angle"},
      spotRot{"spot_rot"}, spotScale{"spot_scale"}, type{"type"}, points{"points"};
};

const Names& N() {
  // Built on the first call, not during static initialisation, and shared by every reader after
  // that.
  static const Names names;
  return names;
}

class EntityPersist final : public KOB::IXmlReader {
 public:
  explicit EntityPersist(EntityDesc& desc) : m_Desc(desc) {}

  void OnElementStart(KOB::IXmlElement* e) override {
    const Names& n = N();
    KOB::Atom tag;
    e->GetName(tag);
    if (tag == n.entity) {
      if (const char* v = e->GetAttribute(n.path)) m_Desc.path = v;
    } else if (tag == n.authors) {
      if (const char* v = e->GetAttribute(n.value)) m_Desc.authors = v;
    } else if (tag == n.state) {
      m_Desc.states.emplace_back();
      std::string name = e->GetAttribute(n.id) ? e->GetAttribute(n.id) : "";
      // Only an ASCII first letter is lowered: "WalkSlow" becomes "walkSlow". State names are
      // compared exactly later, so the rest of the case matters.
      if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = char(name[0] - 'A' + 'a');
      m_Desc.states.back().name = name;
      ++m_StateDepth;
    } else if (tag == n.mesh) {
      if (const char* v = e->GetAttribute(n.file)) Current().mesh = v;
    } else if (tag == n.material) {
      if (const char* v = e->GetAttribute(n.file)) Current().material = v;
    } else if (tag == n.anim) {
      EntityStateDesc& s = Current();
      if (const char* v = e->GetAttribute(n.file)) s.anim = v;
      // Unlike the file name, both numbers are overwritten by any anim element, so the default
      // actionMoment of -1 is left untouched only where there is none.
      s.animDuration = e->GetAttributeInt(n.duration);
      s.actionMoment = e->GetAttributeInt(n.actionMoment);
    } else if (tag == n.flags) {
      if (e->GetAttributeInt(n.noshadow) == 1) Current().noShadow = true;
    } else if (tag == n.step) {
      if (s32 v = e->GetAttributeInt(n.length)) Current().stepLength = v;
    } else if (tag == n.bsphere) {
      ScanInts(e->GetAttribute(n.value), Current().sphere, 4);
    } else if (tag == n.box) {
      ScanPoint(e->GetAttribute(n.min), Current().boxMin);
      ScanPoint(e->GetAttribute(n.max), Current().boxMax);
    } else if (tag == n.attach) {
      EntitySpotDesc spot;
      spot.name = SpotTypeName(e->GetAttribute(n.name));
      if (const char* v = e->GetAttribute(n.bone)) spot.bone = v;
      ScanPoint(e->GetAttribute(n.spotPos), spot.pos);
      ScanInts(e->GetAttribute(n.spotAngle), &spot.angle, 1);
      ScanFloats(e->GetAttribute(n.spotRot), spot.rot, 4);
      spot.scale = ParseSpotScale(e->GetAttribute(n.spotScale));
      Current().spots.push_back(std::move(spot));
    } else if (tag == n.surf) {
      // The surface waits in m_Surface until its end tag, where OnElementEnd decides whether it is
      // kept.
      m_Surface = EntitySurfaceDesc();
      s32 type = ParseSurfaceType(e->GetAttribute(n.type));
      m_Surface.typed = type >= 0;
      m_Surface.type = type < 0 ? 0 : type;
      ParseSurfacePoints(e->GetAttribute(n.points), m_Surface.points);
      if (const char* v = e->GetAttribute(n.name)) m_Surface.name = v;
    } else if (tag == n.surfHash) {
      s32 type = ParseSurfaceType(e->GetAttribute(n.type));
      // ParseSurfaceType yields -1 to 4, so after this test the index fits the five hash slots.
      if (type >= 0) Current().surfaceHash[type] = u32(e->GetAttributeInt(n.value));
    }
  }

  void OnElementEnd(KOB::IXmlElement* e) override {
    KOB::Atom tag;
    e->GetName(tag);
    if (tag == N().state) {
      if (m_StateDepth > 0) --m_StateDepth;
    } else if (tag == N().surf) {
      if (m_Surface.typed) Current().surfaces.push_back(std::move(m_Surface));
      // A moved-from surface has unspecified contents, so it is replaced by a fresh one.
      m_Surface = EntitySurfaceDesc();
    }
  }

 private:
  // The depth only tells whether a state is open; the target is the last one added. The reference
  // is valid until the next state is added, since that may move the vector's elements.
  EntityStateDesc& Current() {
    return m_StateDepth > 0 && !m_Desc.states.empty() ? m_Desc.states.back() : m_Desc.defaultState;
  }

  EntityDesc& m_Desc;
  EntitySurfaceDesc m_Surface;
  int m_StateDepth = 0;
};

}  // namespace

// The position in kNames is the result, so the order must match SurfaceType. Comparison is
// case-sensitive, and text that matches no name counts as 0, like "blockpass".
s32 ParseSurfaceType(const char* text) {
  if (!text || !*text) return -1;
  static const char* const kNames[] = {"blockpass", "terrain", "road", "collision", "clear_road"};
  for (s32 i = 0; i < 5; ++i)
    if (std::strcmp(text, kNames[i]) == 0) return i;
  return 0;
}

// A dot marks a factor, its absence a percentage: "1.5" and "150" both give 150, while "1" gives
// 1. Fractions of a percent are cut, so "0.125" gives 12.
s32 ParseSpotScale(const char* text) {
  if (!text) return 100;
  if (std::strchr(text, '.')) {
    float factor = 0;
    ScanFloats(text, &factor, 1);
    double percent = double(factor) * 100.0;
    if (!(percent > 0)) return 0;  // zero, negative or not a number
    if (percent >= 2147483647.0) return 0x7FFFFFFF;
    // The two checks above keep the value in range; converting a double that does not fit would be
    // undefined.
    return s32(percent);
  }
  s32 v = 0;
  ScanInts(text, &v, 1);
  return v;
}

// Yields one point more than there are semicolons: "1,2;3,4,5" gives (1, 2, kNoHeight) and (3, 4,
// 5), and a trailing ';' adds (0, 0, kNoHeight).
void ParseSurfacePoints(const char* text, std::vector<KOB::Point>& out) {
  out.clear();
  if (!text || !*text) return;
  const char* p = text;
  for (;;) {
    const char* semi = std::strchr(p, ';');
    std::string piece = semi ? std::string(p, std::size_t(semi - p)) : std::string(p);
    KOB::Point point(0, 0, KOB::kNoHeight);
    ScanPoint(piece.c_str(), point);
    out.push_back(point);
    if (!semi) break;
    p = semi + 1;
  }
}

std::string SpotTypeName(const char* text) {
  std::string name = text ? text : "";
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return name;
}

EntityRead ReadEntityFile(const char* path, EntityDesc& out, std::string& error) {
  error.clear();
  if (!path || !*path || !KOB::FS::Exists(path)) return EntityRead::kMissing;
  // Declared outside the try block because the handler below asks the parser for the error text
  // and position.
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  EntityDesc desc;
  EntityPersist reader(desc);
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    parser->Parse(block, &reader);
  } catch (const KOB::XML::ExXmlException&) {
    const char* reason = parser->GetErrorString();
    error = std::to_string(parser->GetErrorLine()) + ":" + std::to_string(parser->GetErrorColumn()) +
            ": " + (reason ? reason : "not well-formed");
    return EntityRead::kMalformed;
  } catch (const KOB::ExCritical&) {
    // Critical errors go on to the caller instead of being reported as a bad file. This handler
    // must stay ahead of the general one, as the first match wins.
    throw;
  } catch (const KOB::Exception& e) {
    error = std::string("cannot be read (") + (e.GetFile() ? e.GetFile() : "") + " line " +
            std::to_string(e.GetLine()) + ")";
    // A file that exists but fails to open or read shares this result with bad XML; only the error
    // text tells them apart.
    return EntityRead::kMalformed;
  }
  out = std::move(desc);
  return EntityRead::kOk;
}

}  // namespace TAZ
