/*
 * Moves the editor's settings between the configuration, the record in memory, the script-side
 * object and the strategy camera. Tables pair names with pointers to members, and the loaders and
 * transfers loop over them, so a setting with a table row is carried by each loop that uses the
 * table. The radii are in no table and are worked out again whenever BrushSize has been read. The
 * script object is a single file-wide instance, not one per record.
 */
#include "editor/EditorState.h"

#include "KOB/crAtom.h"
#include "KOB/crIni.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geObject.h"
#include "XJ/xjCamera.h"
#include "ZUN/shell/GameView.h"

namespace EDIT {

namespace {

// Goes before a load refills the handle table; made again at its next use.
TAZ::KeptObject g_State;

// The int members of the object and the record fields they carry, in the order they are written.
struct IntMember {
  // Serves both as the configuration key in "EditorState" and as the script object's member name,
  // so renaming it here changes both sides.
  const char* name;
  s32 EditorStateConfig::*field;
};
const IntMember kIntMembers[] = {
    {"Mode", &EditorStateConfig::Mode},
    {"BrushType", &EditorStateConfig::BrushType},
    {"BrushSize", &EditorStateConfig::BrushSize},
    {"BrushVerticalTerrainType", &EditorStateConfig::BrushVerticalTerrainType},
    {"BrushHorizontalTerrainType", &EditorStateConfig::BrushHorizontalTerrainType},
    {"BrushRoadType", &EditorStateConfig::BrushRoadType},
    {"BrushStrength", &EditorStateConfig::BrushStrength},
    {"BrushHeightChange", &EditorStateConfig::BrushHeightChange},
    {"BrushObjectsDensity", &EditorStateConfig::BrushObjectsDensity},
};

// Used for the exchange with the object only. Of these members just ObjClassList is also read from
// the configuration, by its own line in LoadFromIni.
struct TextMember {
  const char* name;
  std::string EditorStateConfig::*field;
};
const TextMember kTextMembers[] = {
    {"ObjClassList", &EditorStateConfig::ObjClassList}, {"StatusText1", &EditorStateConfig::StatusText1},
    {"StatusText2", &EditorStateConfig::StatusText2},   {"StatusText3", &EditorStateConfig::StatusText3},
    {"StatusIcon1", &EditorStateConfig::StatusIcon1},   {"StatusIcon2", &EditorStateConfig::StatusIcon2},
};

struct FloatKey {
  const char* key;
  float CameraSettings::*field;
};
const FloatKey kCameraFloats[] = {
    {"MinHeight", &CameraSettings::minHeight},
    {"MaxHeight", &CameraSettings::maxHeight},
    {"HeightInertia", &CameraSettings::heightInertia},
    {"MoveSpeedNormal", &CameraSettings::moveSpeedNormal},
    {"MoveSpeedFast", &CameraSettings::moveSpeedFast},
    {"RotateSpeed", &CameraSettings::rotateSpeed},
    {"LookatDist", &CameraSettings::lookatDist},
    {"Slope", &CameraSettings::slope},
    {"LowRotationRadius", &CameraSettings::lowRotationRadius},
    {"HighRotationRadius", &CameraSettings::highRotationRadius},
};

struct FlagKey {
  const char* key;
  bool CameraSettings::*field;
};
const FlagKey kCameraFlags[] = {{"InvertX", &CameraSettings::invertX},
                                {"InvertY", &CameraSettings::invertY},
                                {"CameraYawRestore", &CameraSettings::cameraYawRestore}};

// The pointer leads into the current game view, so it is fetched anew for each use and not kept.
XJ::RtsCam* StrategyCamera() {
  ZUN::GameView* view = ZUN::GetGameView();
  return view ? &view->GetCameras().rts : nullptr;
}

}  // namespace

void CameraSettings::Load(KOB::IIni& ini, const char* section) {
  // Every field is overwritten, so nothing of an earlier load survives a section that lacks a key.
  for (const FloatKey& k : kCameraFloats) this->*k.field = ini.GetFloat(section, k.key);
  for (const FlagKey& k : kCameraFlags) this->*k.field = ini.GetInt(section, k.key) != 0;
}

void CameraSettings::ApplyTo(XJ::RtsCam& camera) const {
  camera.SetHeightLimits(minHeight, maxHeight);
  camera.SetHeightInertia(heightInertia);
  camera.SetMoveSpeeds(moveSpeedNormal, moveSpeedFast);
  camera.SetRotateSpeed(rotateSpeed);
  camera.SetLookatDist(lookatDist);
  camera.SetSlope(slope);
  camera.SetRotationRadii(lowRotationRadius, highRotationRadius);
  camera.SetInvertMouse(invertX, invertY);
  camera.SetYawRestore(cameraYawRestore);
}

// The object is shared by the whole file, so the end of any record deletes it, even if another
// record filled it.
EditorStateConfig::~EditorStateConfig() { DestroyEditorState(); }

void EditorStateConfig::SetRadii() {
  // The division drops the fraction: a size of 5 gives an outer radius of 5 and an inner one of 2,
  // and a size of 1 gives an inner radius of 0.
  OuterRadius = BrushSize;
  InnerRadius = BrushSize / 2;
}

void EditorStateConfig::LoadFromIni(KOB::IIni& ini) {
  Active = false;
  for (const IntMember& m : kIntMembers) this->*m.field = ini.GetInt("EditorState", m.name);
  const char* classes = ini.GetString("EditorState", "ObjClassList");
  // Assigning a null pointer to a std::string is undefined, so a null result becomes the empty
  // string first.
  ObjClassList = classes ? classes : "";
  // Has to follow the loop above, which brings in the new BrushSize.
  SetRadii();
  // The status texts and icons have no configuration keys; clearing them keeps a second load from
  // showing the old ones.
  StatusText1.clear(), StatusText2.clear(), StatusText3.clear();
  StatusIcon1.clear(), StatusIcon2.clear();
  GameCamera.Load(ini, "Camera");
  EditorCamera.Load(ini, "EditorCamera");
}

void EditorStateConfig::ReadFromObject(TAZ::GameObject* object) {
  if (!object) return;
  TAZ::ClassInstance& o = object->GetClassInstance();
  // A class without "Active" leaves editing as it was rather than switching it on with the
  // missing-member value.
  if (const s32 active = o.GetMemberInt(KOB::Atom("Active")); active != TAZ::kMissingInt)
    Active = active != 0;
  for (const IntMember& m : kIntMembers) this->*m.field = o.GetMemberInt(KOB::Atom(m.name));
  // Values under -1 fold into -1, the value for clearing roads: -5 becomes -1, while 0 and 3 stay.
  if (BrushRoadType < -1) BrushRoadType = -1;
  for (const TextMember& m : kTextMembers) {
    const char* text = o.GetMemberString(KOB::Atom(m.name));
    // A null text empties the field, so the record does not keep what an earlier read left there.
    this->*m.field = text ? text : "";
  }
  // The object carries no radii, so they follow from the BrushSize just read.
  SetRadii();
}

void EditorStateConfig::WriteToObject(TAZ::GameObject* object) {
  if (!object) return;
  // The bound is applied to the record itself and not just to the value sent, so both sides hold
  // the same number afterwards; this is why the method is not const.
  if (BrushRoadType < -1) BrushRoadType = -1;
  TAZ::ClassInstance& o = object->GetClassInstance();
  o.SetMemberInt(KOB::Atom("Active"), Active ? 1 : 0);
  for (const IntMember& m : kIntMembers) o.SetMemberInt(KOB::Atom(m.name), this->*m.field);
  for (const TextMember& m : kTextMembers) o.SetMemberString(KOB::Atom(m.name), (this->*m.field).c_str());
}

namespace {

bool MemberDiffers(TAZ::GameObject* object, const char* name, const std::string& current) {
  if (!object) return false;
  const char* text = object->GetClassInstance().GetMemberString(KOB::Atom(name));
  // The comparison is by content, as one side is a std::string. An emptied member does not count
  // as a change: with "Ready" in the record, "" gives false and "Done" gives true.
  return text && *text && current != text;
}

}  // namespace

bool EditorStateConfig::StatusTextDiffers(int which, TAZ::GameObject* object) const {
  switch (which) {
    case 1:
      return MemberDiffers(object, "StatusText1", StatusText1);
    case 2:
      return MemberDiffers(object, "StatusText2", StatusText2);
    case 3:
      return MemberDiffers(object, "StatusText3", StatusText3);
    default:
      return false;
  }
}

bool EditorStateConfig::ClassListDiffers(TAZ::GameObject* object) const {
  return MemberDiffers(object, "ObjClassList", ObjClassList);
}

void EditorStateConfig::ApplyGameCamera() const {
  // Both camera blocks go to the same camera, so whichever was applied last is in force; switching
  // between playing and editing means applying the other block.
  if (XJ::RtsCam* camera = StrategyCamera()) GameCamera.ApplyTo(*camera);
}

void EditorStateConfig::ApplyEditorCamera() const {
  if (XJ::RtsCam* camera = StrategyCamera()) EditorCamera.ApplyTo(*camera);
}

TAZ::GameObject* GetEditorStateObject() { return g_State.Make("EditorState"); }

TAZ::GameObject* ExistingEditorStateObject() { return g_State.Get(); }

void DestroyEditorState() { g_State.Destroy(); }

}  // namespace EDIT
