// The natives that start the interactive construction tools: buildings, aqueducts, trees and
// decorations, and whether one is active.
#include <string>

#include "TAZ/geObject.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/GameSc.h"

namespace ZUN {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

s32 SetConstructionCursor(CInterpreter& in) {
  TAZSC::ScriptString* s = in.PopString();
  const std::string cls = TAZSC::ScriptString::TextOf(s);
  TAZSC::ScriptString::Release(s);
  if (ConstructionCursor* tool = GetConstructionTool()) tool->SetClass(cls.c_str());
  return kNativeDone;
}

// An invalid handle is passed on as no object, which the tool refuses.
s32 PlaceAqueductStart(CInterpreter& in) {
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  if (ConstructionCursor* tool = GetConstructionTool())
    tool->StartAqueduct(TAZ::GameObject::FromHandle(v[0]));
  return kNativeDone;
}

s32 PlantTreesStart(CInterpreter&) {
  if (ConstructionCursor* tool = GetConstructionTool()) tool->StartPlantTrees();
  return kNativeDone;
}

s32 PlaceDecorationsStart(CInterpreter&) {
  if (ConstructionCursor* tool = GetConstructionTool()) tool->StartPlaceDecorations();
  return kNativeDone;
}

s32 IsConstructionActive(CInterpreter& in) {
  ConstructionCursor* tool = GetConstructionTool();
  in.PushBool(tool && tool->IsArmed());
  return kNativeDone;
}

}  // namespace

void RegisterPlacementToolNatives() {
  TAZSC::RegisterNative(SetConstructionCursor, "void SetConstructionCursor(string class)");
  TAZSC::RegisterNative(PlaceAqueductStart, "void PlaceAqueductStart(object hAqueductWell)");
  TAZSC::RegisterNative(PlantTreesStart, "void PlantTreesStart()");
  TAZSC::RegisterNative(PlaceDecorationsStart, "void PlaceDecorationsStart()");
  TAZSC::RegisterNative(IsConstructionActive, "bool IsConstructionActive()");
}

}  // namespace ZUN
