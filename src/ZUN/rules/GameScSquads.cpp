// The script natives on squad objects: forming up, placing the units and the squad's path. An
// object argument that names no live object is reported and gives the neutral result.
#include "KOB/crDebug.h"
#include "TAZ/geObject.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/Squad.h"

namespace ZUN {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Scripts command squads through these handlers, each of which resolves the squad object with
// Squad() and passes it to the matching Squad function. The object is the first parameter and so
// the last one popped; other arguments must be taken off before Squad() is called. A handler whose
// prototype returns a value pushes one even when the object is gone, so the script's stack stays
// balanced. For points that value has this constant, -2147483647, in all three coordinates.
constexpr s32 kNeutral = s32(0x80000001);
const Point kNeutralPoint{kNeutral, kNeutral, kNeutral};

// The squad argument "this", popped last; reported under the message name when it names no live
// object.
TAZ::GameObject* Squad(CInterpreter& in, const char* name) {
  // An object argument fills two integers on the stack. Both are popped, but only the first, the
  // handle, is used.
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(v[0]);
  if (!o) TAZSC::ReportScriptError(in, "Invalid object in function object::%s", name);
  return o;
}

// flip is popped first, and also when the squad turns out to be gone.
s32 BuildForm(CInterpreter& in) {
  const bool flip = in.PopBool();
  if (TAZ::GameObject* o = Squad(in, "SquadBuildForm")) SquadBuildForm(o, flip);
  return kNativeDone;
}

s32 GetNewFormPos(CInterpreter& in) {
  TAZ::GameObject* o = Squad(in, "SquadGetNewFormPos");
  TAZSC::Args::PushPoint(in, o ? SquadGetNewFormPos(o) : kNeutralPoint);
  return kNativeDone;
}

s32 PlaceSample(CInterpreter& in) {
  if (TAZ::GameObject* o = Squad(in, "SquadPlaceSample")) SquadPlaceSample(o);
  return kNativeDone;
}

// The destination lies above the object on the stack. A missing object gives false, the same
// answer as a SquadBuildPath call that returns false; only the reported error tells them apart.
s32 BuildPath(CInterpreter& in) {
  const Point dst = TAZSC::Args::PopPoint(in);
  TAZ::GameObject* o = Squad(in, "SquadBuildPath");
  in.PushBool(o ? SquadBuildPath(o, dst) : false);
  return kNativeDone;
}

s32 GetNextPoint(CInterpreter& in) {
  TAZ::GameObject* o = Squad(in, "SquadGetNextPoint");
  TAZSC::Args::PushPoint(in, o ? SquadGetNextPoint(o) : kNeutralPoint);
  return kNativeDone;
}

s32 GetPathStatus(CInterpreter& in) {
  TAZ::GameObject* o = Squad(in, "SquadPathFinished");
  // A missing object gives status 1 here, not the neutral coordinate.
  in.PushInt(o ? SquadGetPathStatus(o) : 1);
  return kNativeDone;
}

s32 GetDestination(CInterpreter& in) {
  TAZ::GameObject* o = Squad(in, "SquadGetDestination");
  TAZSC::Args::PushPoint(in, o ? SquadGetDestination(o) : kNeutralPoint);
  return kNativeDone;
}

}  // namespace

void RegisterSquadNatives() {
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } kNatives[] = {
      {BuildForm, "void object::SquadBuildForm(object this, bool flip)"},
      {GetNewFormPos, "point object::SquadGetNewFormPos(object this)"},
      {PlaceSample, "void object::SquadPlaceSample(object this)"},
      {BuildPath, "bool object::SquadBuildPath(object this, point dst)"},
      {GetNextPoint, "point object::SquadGetNextPoint(object this)"},
      {GetPathStatus, "int object::SquadGetPathStatus(object this)"},
      {GetDestination, "point object::SquadGetDestination(object this)"},
  };
  // A prototype that is refused is logged with the reason, and the loop goes on with the next
  // entry.
  for (const auto& n : kNatives)
    if (const char* error = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Cannot declare the script native %s (%s)", n.prototype,
                error);
}

}  // namespace ZUN
