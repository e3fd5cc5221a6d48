// The editor state: every setting of the map editor in one record (whether editing is on, the
// mode, the brush and its parameters, the object classes, the status texts and icons, and the
// strategy camera's settings for playing and for editing). Loaded from the configuration at start;
// exchanged with scripts through one game object of the class "EditorState".
#pragma once
#include <string>

#include "KOB/crTypes.h"

namespace KOB {
class IIni;
}
namespace TAZ {
class GameObject;
}
namespace XJ {
class RtsCam;
}

namespace EDIT {

using KOB::s32;

struct CameraSettings {
  float minHeight = 0, maxHeight = 0, heightInertia = 0, moveSpeedNormal = 0, moveSpeedFast = 0,
        rotateSpeed = 0, lookatDist = 0, slope = 0, lowRotationRadius = 0, highRotationRadius = 0;
  bool invertX = false, invertY = false, cameraYawRestore = false;

  // The thirteen keys of a camera section; missing keys read as 0.
  void Load(KOB::IIni& ini, const char* section);
  void ApplyTo(XJ::RtsCam& camera) const;
};

class EditorStateConfig {
 public:
  EditorStateConfig() = default;
  // Deletes the editor-state object.
  ~EditorStateConfig();
  EditorStateConfig(const EditorStateConfig&) = delete;
  EditorStateConfig& operator=(const EditorStateConfig&) = delete;

  // Sections "EditorState", "Camera" and "EditorCamera"; Active starts off.
  void LoadFromIni(KOB::IIni& ini);
  // Nothing for a null object. A missing "Active" member leaves Active as it is.
  void ReadFromObject(TAZ::GameObject* object);
  // Members the object's class lacks are left out; BrushRoadType below -1 becomes -1 first.
  void WriteToObject(TAZ::GameObject* object);
  // Whether the object's status text (which 1 to 3) or class list is set and differs from the
  // record's; false for a null object or a missing or empty member.
  bool StatusTextDiffers(int which, TAZ::GameObject* object) const;
  bool ClassListDiffers(TAZ::GameObject* object) const;
  // The camera blocks given to the game's strategy camera, when there is one.
  void ApplyGameCamera() const;
  void ApplyEditorCamera() const;

  bool Active = false;
  s32 Mode = 0;
  s32 BrushSize = 0;
  s32 BrushType = 0;
  s32 InnerRadius = 0;  // BrushSize / 2
  s32 BrushVerticalTerrainType = 0;
  s32 BrushHorizontalTerrainType = 0;
  s32 BrushRoadType = 0;  // -1: clear roads
  s32 OuterRadius = 0;    // BrushSize
  s32 BrushStrength = 0;
  s32 BrushHeightChange = 0;
  s32 BrushObjectsDensity = 0;
  std::string ObjClassList;
  std::string StatusText1, StatusText2, StatusText3;
  std::string StatusIcon1, StatusIcon2;
  CameraSettings GameCamera;
  CameraSettings EditorCamera;

 private:
  void SetRadii();
};

// The editor-state object: made on first use, off any realm, and kept for the whole program
// (made again after a load, which releases it: TAZ::KeptObject).
TAZ::GameObject* GetEditorStateObject();
// The object when it was made and still lives; null otherwise.
TAZ::GameObject* ExistingEditorStateObject();
// Deletes it when it exists; the next GetEditorStateObject makes a new one.
void DestroyEditorState();

// "GetEditorState", the two transfers, "EditPickRoadTerrain", "EditEnter" and "EditLeave".
void RegisterEditorStateNatives();

}  // namespace EDIT
