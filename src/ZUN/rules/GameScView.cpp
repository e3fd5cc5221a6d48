// Script natives of the game's view: what lies under the cursor, and visuals kept after their
// object goes.
#include "KOB/crGeometry.h"
#include "TAZ/geObject.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scValueNatives.h"
#include "XJ/xjEngine.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameView.h"

namespace ZUN {

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PushObject;

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Scripts read the terrain cursor and keep render objects through these handlers. The cursor
// natives go through this lookup on each call and fall back to neutral values while there is no
// game view. The two keep natives share Keep, which resolves the object and hands it to the
// engine.
XJ::TerrainCursor* Cursor() {
  GameView* view = GetGameView();
  return view ? &view->GetCursor() : nullptr;
}

KOB::s32 GetTerrainCursor(CInterpreter& in) {
  const XJ::TerrainCursor* c = Cursor();
  // Without a view all three coordinates carry the cursor's own "none" value, so a script can use
  // one test for it.
  const TAZ::s32 none = XJ::TerrainCursor::kNone;
  TAZSC::Args::PushPoint(in, c ? c->GetPosition() : KOB::Point(none, none, none));
  return kNativeDone;
}
KOB::s32 GetTerrainCursorObj(CInterpreter& in) {
  const XJ::TerrainCursor* c = Cursor();
  PushObject(in, c ? c->GetObject() : 0);
  return kNativeDone;
}
KOB::s32 GetTerrainCursorObjSel(CInterpreter& in) {
  const XJ::TerrainCursor* c = Cursor();
  PushObject(in, c ? c->GetObjectFlagged() : 0);
  return kNativeDone;
}

// stop is what separates the two natives: KeepRenderObject passes true, KeepRenderObjectAnimated
// false. name serves only the error text.
void Keep(CInterpreter& in, bool stop, const char* name) {
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(PopHandle(in));
  if (!o) {
    TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
    return;
  }
  // A missing engine is passed over without a script error, unlike a missing object.
  if (XJ::Engine* engine = XJ::GetEngine()) engine->KeepRenderObject(o, stop);
}
KOB::s32 KeepRenderObject(CInterpreter& in) {
  Keep(in, true, "object::KeepRenderObj");
  return kNativeDone;
}
KOB::s32 KeepRenderObjectAnimated(CInterpreter& in) {
  Keep(in, false, "object::KeepRenderObjAnimated");
  return kNativeDone;
}

}  // namespace

void RegisterViewNatives() {
  TAZSC::RegisterNative(GetTerrainCursor, "point GetTerrainCursor()");
  TAZSC::RegisterNative(GetTerrainCursorObj, "object GetTerrainCursorObj()");
  TAZSC::RegisterNative(GetTerrainCursorObjSel, "object GetTerrainCursorObjSel()");
  TAZSC::RegisterNative(KeepRenderObject, "void object::KeepRenderObject(object this)");
  TAZSC::RegisterNative(KeepRenderObjectAnimated, "void object::KeepRenderObjectAnimated(object this)");
}

}  // namespace ZUN
