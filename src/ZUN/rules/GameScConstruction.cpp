// The construction natives: the placement test, and clearing terrain and roads for a placement.
#include <cstring>
#include <string>

#include "TAZ/geObject.h"
#include "TAZ/geObjList.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/Constructor.h"
#include "ZUN/rules/GameSc.h"

namespace ZUN {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PopText;

// The request of the class, position, orientation and scale arguments.
PlacementRequest PopPlacement(CInterpreter& in) {
  // The arguments come off the stack in the reverse of the declared order, so scale, the last of
  // the four, is popped first and the class last. Callers first pop whatever their prototype
  // declares after scale, and then what it declares before the class.
  const s32 scale = in.PopInt();
  const s32 orientation = in.PopInt();
  const KOB::Point pos = TAZSC::Args::PopPoint(in);
  const std::string cls = PopText(in);
  return PlacementRequest(KOB::Atom(cls.c_str()), pos, orientation, scale);
}

// An invalid realm handle is passed on as no realm, which fails the test with an empty reason.
bool SetRealm(PlacementRequest& r, s32 handle) {
  // The cast gives null both for a handle without an object and for an object that is not a realm,
  // so the two cases end alike.
  r.realm = dynamic_cast<TAZ::Realm*>(TAZ::GameObject::FromHandle(handle));
  return r.realm != nullptr;
}

// Runs the placement test and hands back three things: the verdict as the result, the reason
// through the string pointer and the conflicting objects through the list.
s32 PlaceObjectTest(CInterpreter& in) {
  TAZ::ObjList* conflicts = TAZ::ObjList::FromRef(in.PopManaged());
  const TAZSC::Descriptor reasonAt = in.PopDescriptor();
  PlacementRequest r = PopPlacement(in);
  const s32 checkTerrain = in.PopInt();
  const bool valid = SetRealm(r, PopHandle(in));
  // With an invalid realm the test is not run, yet the code below still writes the reason and the
  // list, so the script never reads leftovers of an earlier call.
  const bool ok = valid && TestPlacement(r, -1, checkTerrain);
  if (KOB::u8* at = TAZSC::Desc::StringTarget(in, reasonAt, "PlaceObjectTest")) {
    // The script's string variable is a four-byte reference. The new reference is stored before
    // the old one is released, so the variable at no moment refers to a released string.
    TAZSC::CellRef old = 0;
    std::memcpy(&old, at, 4);
    const TAZSC::CellRef now = TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New(r.reason.c_str()));
    std::memcpy(at, &now, 4);
    TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(old));
  }
  // The list is optional. Popping it left a reference with this native, which is given back once
  // the conflicts are copied.
  if (conflicts) {
    CopyObjList(r.conflicts, *conflicts);
    TAZ::ObjList::Release(conflicts);
  }
  in.PushBool(ok);
  return kNativeDone;
}

// Gives false for an invalid realm, otherwise what the clearing reports.
s32 PlaceObjectTerrainClear(CInterpreter& in) {
  PlacementRequest r = PopPlacement(in);
  const bool valid = SetRealm(r, PopHandle(in));
  in.PushBool(valid && ClearTerrainForPlacement(r));
  return kNativeDone;
}

// Unlike the terrain form, this gives true in every case, so the result does not tell a script
// whether a road was cleared.
s32 PlaceObjectRoadClear(CInterpreter& in) {
  PlacementRequest r = PopPlacement(in);
  if (SetRealm(r, PopHandle(in))) ClearRoadsForPlacement(r);
  in.PushBool(true);
  return kNativeDone;
}

}  // namespace

void RegisterConstructionNatives() {
  // The prototype of PlaceObjectTest names the type objlist, so that type is registered before it.
  TAZ::RegisterObjListType();
  TAZSC::RegisterNative(PlaceObjectTest,
                        "bool PlaceObjectTest(object realm, int check_terrain, string class, "
                        "point pos, int orientation, int scale, string *reason, objlist conflicts)");
  TAZSC::RegisterNative(PlaceObjectTerrainClear,
                        "bool PlaceObjectTerrainClear(object realm, string class, point pos, "
                        "int orientation, int scale)");
  TAZSC::RegisterNative(PlaceObjectRoadClear,
                        "bool PlaceObjectRoadClear(object realm, string class, point pos, "
                        "int orientation, int scale)");
}

}  // namespace ZUN
