// The script natives over game objects (a registrar of the script system) and the checks and
// helpers they share.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace TAZSC {
class CInterpreter;
}

namespace TAZ {

using KOB::s32;
using KOB::u8;
class GameObject;

// The type "object" with its operators, "objlist", the surface-mask constants and every object
// native, in declaration order.
void RegisterObjectNatives();
// The type "object" alone, for groups that run without the object natives; idempotent.
void RegisterObjectType();

// Logs the object's description and script call stack after an error about it.
void ReportObjectScriptError(GameObject* object);
// Reports a spot index passed where a spot type (0x100000 and above) belongs; goes on.
void CheckSpotTypeArg(TAZSC::CInterpreter& in, s32 value, const char* name);
// Reports a spot type passed where a spot index belongs; goes on.
void CheckSpotIndexArg(TAZSC::CInterpreter& in, s32 value, const char* name);
// Reports an object without command queue given to a command native; goes on.
void CheckCommandObject(TAZSC::CInterpreter& in, GameObject* object, const char* name);

// The inline script texts of ForEachClass and GetClassList: "c" is the class name. A test text
// that mentions "return" anywhere is taken as it stands.
std::string MakeEvalScript(const char* script);
std::string MakeTestScript(const char* test);
// Runs a compiled test with c = the class name; false when it fails to run.
bool RunClassTest(const u8* code, const char* className);

// A point near pt with no object within rad on the current realm's map, on the terrain and off
// blocked cells, searched ring by ring; (0, 0, kNoHeight) when there is none.
KOB::Point FindPlace(const KOB::Point& pt, s32 rad);

}  // namespace TAZ
