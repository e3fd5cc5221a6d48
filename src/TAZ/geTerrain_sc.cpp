// The terrain natives: height, water and surface queries, area statistics, brush edits, blocking,
// rotation, and the grid files of the current session's realm.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "KOB/blkPageCompress.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

using KOB::Box;
using KOB::Point;
using KOB::s64;
using TAZSC::CInterpreter;
using TAZSC::ScriptString;

namespace {

// Each native here returns this, also after a reported script error; errors go through
// ReportScriptError and not through the return value.
constexpr s32 kDone = 0;

// Script values as they lie on the stack.
struct ScriptPoint {
  // Three 32-bit numbers in the order x, y, z, 12 bytes in all. Values are copied to and from the
  // script stack as raw bytes, and SetTerrainZ writes through a pointer to one, so the order and
  // size of the fields must match the script's point.
  s32 x, y, z;
  Point ToPoint() const { return Point(x, y, z); }
};
// Popped as one 24-byte value, so min must come before max in memory.
struct ScriptBox {
  ScriptPoint min, max;
};
// A realm argument takes two words on the stack. The natives read just the handle, but the second
// word has to be popped with it or the pops that follow would be shifted.
struct ScriptObject {
  s32 handle, zero;
};

// Copies sizeof(T) raw bytes off the stack, so T must be a plain struct of exactly the size the
// script pushed. Arguments come off in reverse: the last parameter of the prototype is popped
// first and the realm last. A wrong type or order here misreads the remaining arguments without
// any error.
template <typename T>
T PopValue(CInterpreter& in) {
  T v{};
  in.Pop(&v, sizeof v);
  return v;
}

// Holds a string argument from its pop to the end of the native and releases it on every way out,
// exceptions included. Copying is disabled because two holders would release the same string
// twice.
class StringArg {
 public:
  explicit StringArg(CInterpreter& in) : m_String(in.PopString()) {}
  ~StringArg() { ScriptString::Release(m_String); }
  StringArg(const StringArg&) = delete;
  StringArg& operator=(const StringArg&) = delete;
  // A string without text reads as "", so FileNative and BelowWriteMount can read characters
  // without a null check. Use the pointer while this object lives, since the destructor releases
  // the string.
  const char* Text() const {
    const char* t = ScriptString::TextOf(m_String);
    return t ? t : "";
  }

 private:
  ScriptString* m_String;
};

// The terrain of the realm argument, or null after "Invalid object in function NAME".
Terrain* TerrainOf(CInterpreter& in, ScriptObject realm, const char* name) {
  // The chain stops at the first null: a handle that names no realm, then a realm without a
  // terrain.
  Realm* r = RealmFromHandle(realm.handle);
  Terrain* t = r ? r->GetTerrain() : nullptr;
  // A terrain without height data counts as missing, so callers that get a pointer can query and
  // edit heights at once. The name serves just for the message. Callers still have to push their
  // result when they get null.
  if (!t || !t->GetHeights()) {
    TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
    return nullptr;
  }
  return t;
}

// Applies the same test for height data as TerrainOf but reports nothing, so natives that work on
// the session's realm do nothing when there is no usable terrain.
Terrain* SessionTerrain() {
  GameSession* session = GetCurrentSession();
  Realm* realm = session ? session->GetRealm() : nullptr;
  Terrain* t = realm ? realm->GetTerrain() : nullptr;
  return t && t->GetHeights() ? t : nullptr;
}

void PushPoint(CInterpreter& in, s32 x, s32 y, s32 z) {
  const ScriptPoint p{x, y, z};
  in.Push(&p, sizeof p);
}

// ---- queries ----------------------------------------------------------------------------------

s32 IsPointUnderWater(CInterpreter& in) {
  // The position is the last parameter and so lies on top of the stack; the realm is popped after
  // it.
  const auto pos = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "IsWaterInRange");
  // A result is pushed even when the realm was invalid, because the prototype promises the script
  // a bool. The short circuit makes it false and keeps the query off a null terrain.
  in.PushBool(t && t->IsPointUnderWater(pos.ToPoint()));
  return kDone;
}

s32 IsWaterInRange(CInterpreter& in) {
  const s32 r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "IsWaterInRange");
  in.PushBool(t && t->IsWaterInRange(pos.ToPoint(), r));
  return kDone;
}

// Shared body of the three height natives. The query is a template argument, so each wrapper
// differs just in the member function and the name used in the error message.
template <u16 (Terrain::*Query)(const Point&) const>
s32 HeightQuery(CInterpreter& in, const char* name) {
  const auto pos = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), name);
  // An invalid realm gives 0, which a script can't tell from a real height of 0 except by the
  // reported error. Valid results are 16-bit and widen to 0 to 65535.
  in.PushInt(t ? s32((t->*Query)(pos.ToPoint())) : 0);
  return kDone;
}
s32 GetHeight(CInterpreter& in) { return HeightQuery<&Terrain::GetHeight>(in, "GetHeight"); }
s32 GetWaterHeight(CInterpreter& in) {
  return HeightQuery<&Terrain::GetWaterHeight>(in, "GetWaterHeight");
}
s32 GetSurfaceHeight(CInterpreter& in) {
  return HeightQuery<&Terrain::GetSurfaceHeight>(in, "GetSurfaceHeight");
}

s32 GetSurfaceNormal(CInterpreter& in) {
  const auto pos = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "GetSurfaceNormal");
  if (!t) {
    // An invalid realm still needs a point as its result; each coordinate is then -2147483647.
    PushPoint(in, s32(0x80000001), s32(0x80000001), s32(0x80000001));
    return kDone;
  }
  const Vec3 n = t->GetSurfaceNormal(pos.ToPoint());
  // Scripts get whole numbers, so the normal is scaled to hundredths: a component of 1.0 becomes
  // 100. The cast cuts off the fraction, and the added 0.1 keeps a product such as 28.99999 from
  // dropping to 28.
  PushPoint(in, s32(n.x * 100 + 0.1f), s32(n.y * 100 + 0.1f), s32(n.z * 100 + 0.1f));
  return kDone;
}

// Changes the caller's point in place through a descriptor and pushes no result. Just z is
// written; x and y choose the spot.
s32 SetTerrainZ(CInterpreter& in) {
  TAZSC::Descriptor d = in.PopDescriptor();
  // The realm is popped before the descriptor is checked, so the error path below also leaves both
  // arguments off the stack.
  const auto realm = PopValue<ScriptObject>(in);
  // Resolve is given the size of a whole point, since x and y are read through the pointer as well
  // as z being written.
  auto* p = d.IsNull() ? nullptr : static_cast<ScriptPoint*>(d.Resolve(sizeof(ScriptPoint)));
  if (!p) {
    TAZSC::ReportScriptError(in, "Invalid descriptor in SetTerrainZ");
    return kDone;
  }
  if (Terrain* t = TerrainOf(in, realm, "object::SetTerrainZ"))
    p->z = t->GetHeight(p->ToPoint());
  return kDone;
}

// Chooses at compile time which figure of the area AreaHeight pushes.
enum class Stat { Average, Range, Min, Max };

// Shared body of the four area natives. One call to GetAreaHeightStats fills the lowest, highest
// and average height, and the template argument picks from them.
template <Stat What>
s32 AreaHeight(CInterpreter& in, const char* name) {
  const s32 r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), name);
  s32 result = 0;
  if (t) {
    u16 lo = 0, hi = 0, avg = 0;
    t->GetAreaHeightStats(pos.ToPoint(), r, &lo, &hi, &avg);
    // For heights from 1200 to 1500 the range is 300. With an invalid realm this step is skipped
    // and the result stays 0.
    result = What == Stat::Average ? avg
             : What == Stat::Range ? s32(u16(hi - lo))
             : What == Stat::Min   ? lo
                                   : hi;
  }
  in.PushInt(result);
  return kDone;
}
s32 GetAreaHeight(CInterpreter& in) { return AreaHeight<Stat::Average>(in, "GetAreaHeight"); }
s32 GetAreaHeightRange(CInterpreter& in) {
  return AreaHeight<Stat::Range>(in, "GetAreaHeightRange");
}
s32 GetAreaHeightMin(CInterpreter& in) { return AreaHeight<Stat::Min>(in, "GetAreaHeightMin"); }
s32 GetAreaHeightMax(CInterpreter& in) { return AreaHeight<Stat::Max>(in, "GetAreaHeightMax"); }

// The size is one side length, in the units of script points; IsPassable uses it as the limit for
// both x and y.
s32 GetMapSize(CInterpreter& in) {
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "GetMapSize");
  in.PushInt(t ? t->GetWorldSize() : 0);
  return kDone;
}

s32 IsPassable(CInterpreter& in) {
  const auto pt = PopValue<ScriptPoint>(in);
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "IsPassable");
  // Stays false for an invalid realm and for a point off the map, so such points count as not
  // passable.
  bool ok = false;
  // The bounds are tested before the passability lookup. The upper limit is exclusive: with a
  // world size of 8192, x = 8191 is on the map and x = 8192 is off it.
  if (t && pt.x >= 0 && pt.y >= 0 && pt.x < t->GetWorldSize() && pt.y < t->GetWorldSize())
    ok = !(t->GetPassability(pt.ToPoint()) & PASS_BLOCKED);
  in.PushBool(ok);
  return kDone;
}

// ---- edits ------------------------------------------------------------------------------------

template <void (Terrain::*Edit)(const Point&, s32, s32, s32)>
s32 CircleEdit(CInterpreter& in, const char* name) {
  // The three pops run from left to right, which is the reverse of the prototype's inner radius,
  // outer radius, value. Reordering these declarators would swap the arguments without any error.
  const s32 value = in.PopInt(), outer = in.PopInt(), inner = in.PopInt();
  const auto c = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), name))
    (t->*Edit)(c.ToPoint(), inner, outer, value);
  return kDone;
}
s32 SetTerrainHeightCircle(CInterpreter& in) {
  return CircleEdit<&Terrain::SetHeightCircle>(in, "SetTerrainHeightCircle");
}
s32 SetTerrainWaterCircle(CInterpreter& in) {
  return CircleEdit<&Terrain::SetWaterCircle>(in, "SetTerrainWaterCircle");
}

// The average over the square of half-size radius / 2, blended in: full at the centre, none at
// the radius.
s32 SmoothTerrainHeightCircle(CInterpreter& in) {
  const s32 r = in.PopInt();
  const auto c = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SmoothTerrainHeightCircle")) {
    // The average is taken before the edit, so it comes from the untouched ground. With r = 600
    // the square reaches 300 to each side while the blend runs out to 600.
    const u16 a = t->GetAreaHeightAverage(c.ToPoint(), r / 2);
    t->SetHeightCircle(c.ToPoint(), 0, r, a);
  }
  return kDone;
}

// Works towards one target height and does not shift each point by the difference: an average of
// 1200 and a difference of -200 give a target of 1000 for the whole brush.
s32 ChangeTerrainHeightCircle(CInterpreter& in) {
  const s32 diff = in.PopInt(), outer = in.PopInt(), inner = in.PopInt();
  const auto c = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "ChangeTerrainHeightCircle")) {
    // The sum is made in 64 bits because an average of up to 65535 plus a large difference can
    // exceed 32 bits.
    const s64 target = s64(t->GetAreaHeightAverage(c.ToPoint(), inner)) + diff;
    // Only the upper end needs a limit: 65535 + 2147483647 is cut to 2147483647, while an average
    // of at least 0 can't pull the sum below the smallest 32-bit number.
    t->SetHeightCircle(c.ToPoint(), inner, outer, s32(std::min<s64>(target, INT32_MAX)));
  }
  return kDone;
}

// Uses the same brush as SetRoadCircle, with -1 in place of a road type.
s32 ClearRoadCircle(CInterpreter& in) {
  const s32 r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "ClearRoadCircle"))
    t->SetRoadCircle(pos.ToPoint(), r, -1);
  return kDone;
}

s32 SetRoadCircle(CInterpreter& in) {
  const s32 type = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetRoadCircle"))
    t->SetRoadCircle(pos.ToPoint(), r, type);
  return kDone;
}

s32 SetRoadSegment(CInterpreter& in) {
  const s32 type = in.PopInt(), r = in.PopInt();
  // The second end point lies on top of the stack, so b is popped before a.
  const auto b = PopValue<ScriptPoint>(in), a = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetRoadSegment"))
    t->SetRoadSegment(a.ToPoint(), b.ToPoint(), r, type);
  return kDone;
}

s32 ReplaceRoadCircle(CInterpreter& in) {
  // Popped in reverse of the prototype: the replacement, the type to find, then the radius.
  const s32 replace = in.PopInt(), find = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetRoadCircle"))
    t->ReplaceRoadCircle(pos.ToPoint(), r, find, replace);
  return kDone;
}

s32 SetPassCircle(CInterpreter& in) {
  const s32 pass = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetPassCircle"))
    t->SetPassCircle(pos.ToPoint(), r, pass);
  return kDone;
}

s32 SetPassBox(CInterpreter& in) {
  const s32 pass = in.PopInt();
  const auto area = PopValue<ScriptBox>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetPassBox"))
    t->SetPassBox(Box(area.min.ToPoint(), area.max.ToPoint()), pass);
  return kDone;
}

// The overload of SetPassBox for a centre and radius; it is registered under the same script name,
// and the prototype tells the two apart. It builds a square reaching r to each side of the
// position.
s32 SetPassBoxRadius(CInterpreter& in) {
  const s32 pass = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetTypeBox")) {
    // Corners are computed in 64 bits and then limited to the 32-bit range: x = 2147483000 with r
    // = 1000 gives 2147484000, which becomes 2147483647. A plain 32-bit sum would overflow.
    const auto lo = [](s64 v) { return s32(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    t->SetPassBox(Box(Point(lo(s64(pos.x) - r), lo(s64(pos.y) - r)),
                      Point(lo(s64(pos.x) + r), lo(s64(pos.y) + r))),
                  pass);
  }
  return kDone;
}

// Corners outside the map are refused: the triangle is not stamped.
s32 SetPassTriangle(CInterpreter& in) {
  Point tri[3];
  // Filled from the last slot down because the last corner is popped first, so tri[0] ends up as
  // pos0.
  for (int k = 2; k >= 0; --k) tri[k] = PopValue<ScriptPoint>(in).ToPoint();
  Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetPassTriangle");
  // The terrain test comes first, so an invalid realm yields just the message from TerrainOf and
  // not a second one about corners.
  if (t && !t->StampPassTriangle(tri, PASS_BLOCKED, false))
    TAZSC::ReportScriptError(in, "SetPassTriangle: a corner lies outside the map");
  return kDone;
}

s32 SetTypeCircle(CInterpreter& in) {
  const s32 type = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetTypeCircle"))
    t->SetTypeCircle(pos.ToPoint(), r, type);
  return kDone;
}

s32 SetSlopeTypeCircle(CInterpreter& in) {
  // typeV is the last parameter and so comes off first; the call below passes the two types in the
  // prototype's order again, typeH before typeV.
  const s32 typeV = in.PopInt(), typeH = in.PopInt(), r = in.PopInt();
  const auto pos = PopValue<ScriptPoint>(in);
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "SetTypeCircle"))
    t->SetSlopeTypeCircle(pos.ToPoint(), r, typeH, typeV);
  return kDone;
}

s32 RotateTerrainBy90Deg(CInterpreter& in) {
  if (Terrain* t = TerrainOf(in, PopValue<ScriptObject>(in), "RotateTerrainBy90Deg"))
    t->RotateBy90Degrees();
  return kDone;
}

// ---- files of the session's realm -------------------------------------------------------------

const char* Reason(const KOB::Exception& e) {
  // The grid format error is tested first because it has its own wording; other exceptions get the
  // general file error text.
  if (dynamic_cast<const KOB::CPageCompressBlock::ExInvalidFormat*>(&e)) return "not a grid file";
  return TAZSC::FileErrorReason(e);
}

// Scripts write files only below the write mount.
bool BelowWriteMount(const char* path) {
  // The mount name is kept in lower case, since the loop lowers just the path's characters before
  // comparing.
  static const char kMount[] = "write/";
  // Compares the six characters of "write/", ignoring case. A shorter path fails at its
  // terminator, so the loop doesn't read past its end. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  for (size_t k = 0; k + 1 < sizeof kMount; ++k)
    if (std::tolower(static_cast<unsigned char>(path[k])) != kMount[k]) return false;
  // Something must follow the mount: "write/" alone is refused, "Write/a.bin" passes.
  return path[sizeof kMount - 1] != 0;
}

// Runs the file operation on the session's terrain; failures become script errors.
template <typename Op>
void FileNative(CInterpreter& in, const char* name, const char* path, bool writes, Op&& op) {
  // Without a session terrain the native returns silently, before the path is even checked.
  Terrain* t = SessionTerrain();
  if (!t) return;
  const char* reason = nullptr;
  try {
    // Checked inside the try so that a refused path goes to the handlers below like a failed file
    // operation. Reading is allowed from any path that IsSafePath accepts; writing must also stay
    // below the mount.
    if (!KOB::FS::IsSafePath(path) || (writes && !BelowWriteMount(path)))
      KOB_THROW(KOB::FS::ExBadPath);
    // A file written into a folder that is not there yet gets its folders.
    if (writes)
      if (const char* slash = std::strrchr(path, '/'); slash && slash - path > 6)
        KOB::FS::CreateFolder(std::string(path, std::size_t(slash - path)).c_str());
    op(*t);
    return;
  } catch (const KOB::ExCritical&) {
    // Critical errors are passed on to the caller and not turned into script errors. The first
    // matching handler wins, so this one has to stay above the general KOB::Exception handler.
    throw;
  } catch (const Terrain::ExImportSize& e) {
    // This exception brings its own complete message, so it skips the common wording below. The
    // "%s" keeps percent signs in the message from being read as formats.
    TAZSC::ReportScriptError(in, "%s", e.GetMessage().c_str());
    return;
  } catch (const KOB::Exception& e) {
    reason = Reason(e);
  } catch (const std::exception&) {
    // Covers standard library failures such as running out of memory, for which there is no file
    // error text.
    reason = "system error";
  }
  // Reached just from the two handlers that set a reason. A typical message is: LoadRoadMap:
  // cannot read "data/a.bin": not a grid file.
  TAZSC::ReportScriptError(in, "%s: cannot %s \"%s\": %s", name, writes ? "write" : "read", path,
                           reason);
}

// Shared body of the grid natives that take just a file name. Writes must agree with what Op does,
// because it turns on the mount check and the folder creation and chooses the wording of the
// error.
template <void (Terrain::*Op)(const char*), bool Writes>
s32 GridFile(CInterpreter& in, const char* name) {
  // Must outlive the FileNative call: the operation and the error message both use its text.
  StringArg path(in);
  FileNative(in, name, path.Text(), Writes, [&](Terrain& t) { (t.*Op)(path.Text()); });
  return kDone;
}

s32 SaveTerrainHeightMap(CInterpreter& in) {
  return GridFile<&Terrain::SaveHeights, true>(in, "SaveTerrainHeightMap");
}
s32 LoadTerrainHeightMap(CInterpreter& in) {
  return GridFile<&Terrain::LoadHeights, false>(in, "LoadTerrainHeightMap");
}
s32 SaveWaterHeightMap(CInterpreter& in) {
  return GridFile<&Terrain::SaveWater, true>(in, "SaveWaterHeightMap");
}
s32 LoadWaterHeightMap(CInterpreter& in) {
  return GridFile<&Terrain::LoadWater, false>(in, "LoadWaterHeightMap");
}
s32 SaveTerrainTypeMap(CInterpreter& in) {
  return GridFile<&Terrain::SaveTypes, true>(in, "SaveTerrainTypeMap");
}
s32 LoadTerrainTypeMap(CInterpreter& in) {
  return GridFile<&Terrain::LoadTypes, false>(in, "LoadTerrainTypeMap");
}
s32 SaveRoadMap(CInterpreter& in) { return GridFile<&Terrain::SaveRoads, true>(in, "SaveRoadMap"); }
s32 LoadRoadMap(CInterpreter& in) {
  return GridFile<&Terrain::LoadRoads, false>(in, "LoadRoadMap");
}
s32 SaveTerrainHeightMapUncompressed(CInterpreter& in) {
  return GridFile<&Terrain::SaveHeightsRaw, true>(in, "SaveTerrainHeightMapUncompressed");
}

s32 ImportTerrainHeightMap(CInterpreter& in) {
  // The limits come off in reverse, maxheight before minheight, and the file name last because it
  // is the first parameter.
  const s32 hi = in.PopInt(), lo = in.PopInt();
  StringArg path(in);
  // The flag is false because the file is read, even though the terrain changes; the path may
  // therefore lie outside the write mount.
  FileNative(in, "ImportTerrainHeightMap", path.Text(), false,
             [&](Terrain& t) { t.ImportHeightMap(path.Text(), lo, hi); });
  return kDone;
}

// Takes no realm argument and edits the session's terrain; without one the arguments are still
// popped and nothing happens.
s32 SetNewRealmTerrain(CInterpreter& in) {
  const s32 type = in.PopInt(), height = in.PopInt();
  if (Terrain* t = SessionTerrain()) t->SetNewRealmTerrain(height, type);
  return kDone;
}

}  // namespace

// The cast gives null both for a null object and for a game object of another class, so callers
// need a single check.
Realm* RealmFromHandle(s32 value) { return dynamic_cast<Realm*>(GameObject::FromHandle(value)); }

void RegisterTerrainNatives() {
  // Each prototype fixes what the script pushes, so its parameters must match, in reverse, the
  // pops of the handler beside it. A changed parameter has to be changed in both places.
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } natives[] = {
      {IsPointUnderWater, "bool object::IsPointUnderWater(object realm, point pos)"},
      {IsWaterInRange, "bool object::IsWaterInRange(object realm, point pos, int radius)"},
      {GetHeight, "int object::GetHeight(object realm, point pos)"},
      {GetWaterHeight, "int object::GetWaterHeight(object realm, point pos)"},
      {GetSurfaceHeight, "int object::GetSurfaceHeight(object realm, point pos)"},
      {GetSurfaceNormal, "point object::GetSurfaceNormal(object realm, point pos)"},
      {SetTerrainZ, "void object::SetTerrainZ(object realm, point *pos)"},
      {GetAreaHeight, "int object::GetAreaHeight(object realm, point pos, int radius)"},
      {GetAreaHeightRange, "int object::GetAreaHeightRange(object realm, point pos, int radius)"},
      {GetAreaHeightMin, "int object::GetAreaHeightMin(object realm, point pos, int radius)"},
      {GetAreaHeightMax, "int object::GetAreaHeightMax(object realm, point pos, int radius)"},
      {GetMapSize, "int object::GetMapSize(object realm)"},
      {IsPassable, "bool object::IsPassable(object realm, point pt)"},
      {SetTerrainHeightCircle,
       "void object::SetTerrainHeightCircle(object realm, point center, int innerRadius, int "
       "outerRadius, int height)"},
      {SetTerrainWaterCircle,
       "void object::SetTerrainWaterCircle(object realm, point center, int innerRadius, int "
       "outerRadius, int height)"},
      {SmoothTerrainHeightCircle,
       "void object::SmoothTerrainHeightCircle(object realm, point center, int radius)"},
      {ChangeTerrainHeightCircle,
       "void object::ChangeTerrainHeightCircle(object realm, point center, int innerRadius, int "
       "outerRadius, int heightdiff)"},
      {ClearRoadCircle, "void object::ClearRoadCircle(object realm, point pos, int radius)"},
      {SetRoadCircle,
       "void object::SetRoadCircle(object realm, point pos, int radius, int roadtype)"},
      {SetRoadSegment,
       "void object::SetRoadSegment(object realm, point pos1, point pos2, int radius, int "
       "roadtype)"},
      {ReplaceRoadCircle,
       "void object::ReplaceRoadCircle(object realm, point pos, int radius, int roadfind, int "
       "roadreplace)"},
      {SetPassCircle, "void object::SetPassCircle(object realm, point pos, int radius, int pass)"},
      {SetPassBox, "void object::SetPassBox(object realm, box area, int pass)"},
      {SetPassBoxRadius, "void object::SetPassBox(object realm, point pos, int radius, int pass)"},
      {SetPassTriangle,
       "void object::SetPassTriangle(object realm, point pos0, point pos1, point pos2)"},
      {SetTypeCircle, "void object::SetTypeCircle(object realm, point pos, int radius, int type)"},
      {SetSlopeTypeCircle,
       "void object::SetTypeCircle(object realm, point pos, int radius, int typeH, int typeV)"},
      {RotateTerrainBy90Deg, "void object::RotateTerrainBy90Deg(object realm)"},
      {SaveTerrainHeightMap, "void SaveTerrainHeightMap(string filename)"},
      {LoadTerrainHeightMap, "void LoadTerrainHeightMap(string filename)"},
      {ImportTerrainHeightMap,
       "void ImportTerrainHeightMap(string filename, int minheight, int maxheight)"},
      {SaveWaterHeightMap, "void SaveWaterHeightMap  (string filename)"},
      {LoadWaterHeightMap, "void LoadWaterHeightMap  (string filename)"},
      {SaveTerrainTypeMap, "void SaveTerrainTypeMap  (string filename)"},
      {LoadTerrainTypeMap, "void LoadTerrainTypeMap  (string filename)"},
      {SaveRoadMap, "void SaveRoadMap         (string filename)"},
      {LoadRoadMap, "void LoadRoadMap         (string filename)"},
      {SaveTerrainHeightMapUncompressed, "void SaveTerrainHeightMapUncompressed(string filename)"},
      {SetNewRealmTerrain, "void SetNewRealmTerrain(int newHeight, int newTerrainType)"},
  };
  // A non-null return is the error text. A failed registration is logged and the loop goes on, so
  // one bad prototype doesn't keep the natives after it from being registered.
  for (const auto& n : natives)
    if (const char* err = TAZSC::RegisterNative(n.handler, n.prototype, true))
      TAZSC::GetNativeRegistry().LogError("Cannot register \"%s\": %s", n.prototype, err);
}

}  // namespace TAZ
