// Camera controllers: the strategy camera (an eye and a look-at point above the terrain, steered
// by keys, screen edges, mouse and scripts) and the free-flying camera, both moving the engine's
// camera frame once a pass. Positions and lengths are renderer units (100 world units).
#pragma once
#include "KOB/crGeometry.h"
#include "KOB/crTerminal.h"
#include "XJ/xjSceneMath.h"

namespace KOB {
class IIni;
}
namespace TAZ {
class Terrain;
class Realm;
}

namespace XJ {

class FrameController {
 public:
  virtual ~FrameController() = default;
  virtual void Activate() {}
  virtual void Deactivate() {}
  virtual void Update(float seconds) = 0;
  virtual bool IsLocked() const { return m_Locked; }
  virtual void Lock() { m_Locked = true; }
  virtual void Unlock() { m_Locked = false; }
  // Deactivates on null with a current frame; activates with a frame.
  void SetActive(Frame* frame);
  Frame* GetFrame() const { return m_Frame; }

 protected:
  Frame* m_Frame = nullptr;
  bool m_Locked = false;
};

// What the cameras ask of the game around them; the default answers suit a bare renderer.
class CameraHost {
 public:
  virtual ~CameraHost() = default;
  virtual bool IsFlyingCameraCurrent() { return false; }
  // The interface holds the keys: the movement keys, Page Up and Page Down and the wheel then move
  // no camera.
  virtual bool IsUIInputActive() { return false; }
  virtual bool IsEditorActive() { return false; }
  // Bound keys up, down, left, right (virtual-key codes; -1 unbound).
  virtual void GetCameraKeys(int keys[4]) { keys[0] = keys[1] = keys[2] = keys[3] = -1; }
  // An integer script constant, 0 when missing.
  virtual int LookupConstInt(const char* name) { return 0; }
};
void SetCameraHost(CameraHost* host);
CameraHost& GetCameraHost();

class FlyingCam : public FrameController {
 public:
  void Activate() override;
  void Deactivate() override;
  void Update(float seconds) override;
  // Negative becomes 1.
  void SetFlySpeed(float speed) { m_FastSpeed = speed < 0 ? 1.0f : speed; }
  // 0 or negative becomes 1.
  void SetScrollSpeed(float speed) { m_NormalSpeed = speed <= 0 ? 1.0f : speed; }
  float GetPitch() const { return m_Pitch; }
  float GetYaw() const { return m_Yaw; }
  float GetFastSpeed() const { return m_FastSpeed; }
  float GetNormalSpeed() const { return m_NormalSpeed; }

 private:
  float m_Pitch = 0, m_Yaw = 0, m_FastSpeed = 150, m_NormalSpeed = 80;
};

class RtsCam : public FrameController, public KOB::Terminal::Target {
 public:
  explicit RtsCam(int upDownStep = 0);
  void Activate() override;
  void Update(float seconds) override;
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;

  void SetTerrain(const TAZ::Terrain* terrain) { m_Terrain = terrain; }
  // Heights below 1 become 1 and a maximum not above the minimum becomes minimum + 1: the pan
  // speed divides by the minimum and the rotation radius by their difference.
  void SetHeightLimits(float minHeight, float maxHeight);
  void SetHeightInertia(float inertia) { m_HeightInertia = inertia; }
  void SetMoveSpeeds(float normal, float fast) { m_NormalSpeed = normal; m_FastSpeed = fast; }
  void SetRotateSpeed(float speed) { m_RotateSpeed = speed; }
  void SetLookatDist(float distance);
  void SetSlope(float slope) { m_Slope = slope < 0.5f ? 0.5f : slope; }
  void SetRotationRadii(float low, float high) { m_LowRadius = low; m_HighRadius = high; }
  void SetYawRestore(bool on);
  void SetInvertMouse(bool x, bool y) { m_InvertX = x; m_InvertY = y; }
  // Below -1 becomes -1; 0 and above 1 become 1.
  void SetMouseWheelDir(int dir) { m_WheelDir = dir < 0 ? -1 : 1; }
  int GetMouseWheelDir() const { return m_WheelDir; }
  void SetMouseDrag(bool on) { m_DragMode = on; }
  void SetRotateMode(bool on);
  // While set the camera rotates with the mouse as with the middle button held.
  void SetMouseRotate(bool on) { m_MouseRotate = on; }
  bool GetMouseRotate() const { return m_MouseRotate; }

  // Integer world points, (int)(value x 100 + 0.1) per coordinate.
  void GetPosLookat(KOB::Point& eye, KOB::Point& lookat) const;
  void SetCamera(const KOB::Point& eye, const KOB::Point& lookat, float seconds);
  void ApplyHeightLimits();
  // Places the camera where the realm's point members "InitialCameraPos" and
  // "InitialCameraLookat" say; unlocked, the look-at stands on the surface and the eye 1500 world
  // units above it. A realm without them is seen the same way from the south over the middle of
  // its map.
  void SetInitialPosition(TAZ::Realm* realm);
  float GetCameraBorder() const;

  // State, for the game and its scripts.
  const Vec3& GetEye() const { return m_Eye; }
  const Vec3& GetLookat() const { return m_Lookat; }
  float GetHeight() const { return m_Height; }
  float GetMinHeight() const { return m_MinHeight; }
  float GetMaxHeight() const { return m_MaxHeight; }
  float GetZoom() const { return m_Zoom; }
  float GetSlope() const { return m_Slope; }
  bool GetYawRestore() const { return m_YawRestore; }
  float GetHeightInertia() const { return m_HeightInertia; }
  float GetNormalSpeed() const { return m_NormalSpeed; }
  float GetFastSpeed() const { return m_FastSpeed; }
  float GetRotateSpeed() const { return m_RotateSpeed; }
  float GetLookatDist() const { return m_LookatDist; }
  bool GetInvertX() const { return m_InvertX; }
  bool GetInvertY() const { return m_InvertY; }
  int GetUpDownStep() const { return m_UpDownStep; }

  // The pan distance of one frame at a height above the look-at.
  static float PanDistance(float speed, float seconds, float minHeight, float height);
  // The zoom factor after a frame's wheel total.
  static float ZoomAfterWheel(float zoom, int wheelTotal);
  // Whole degrees of the view's heading (0 along +y, 90 along +x).
  static int YawDegrees(const KOB::Point& eye, const KOB::Point& lookat);

 private:
  float SurfaceHeight(float x, float y) const;
  float MapSize() const;
  void ClampToMap(Vec3& lookat, Vec3& eye) const;
  void SetFrame(bool zoomed);

  const TAZ::Terrain* m_Terrain = nullptr;
  Vec3 m_Eye, m_Lookat;
  float m_LookatDist = 40, m_Height = 0, m_MaxHeight = 75, m_MinHeight = 20, m_HeightInertia = 4;
  float m_PendingHeight = 0, m_NormalSpeed = 40, m_FastSpeed = 160, m_RotateSpeed = 3;
  float m_LowRadius = 10, m_HighRadius = 20, m_Slope = 0.707f, m_Zoom = 1.0f, m_DragSpeed = 25;
  bool m_YawRestore = true, m_InvertX = false, m_InvertY = false;
  bool m_RotateMode = false, m_DragMode = false, m_MouseRotate = false;
  int m_AnchorX = -1, m_AnchorY = -1, m_SavedX = -1, m_SavedY = -1;
  int m_UpDownStep = 0;
  int m_WheelDir = 1;
  Vec3 m_EyeTarget, m_LookatTarget;
  float m_MoveTime = 0;
};

// The game's two cameras: the strategy camera current at start, switched by SetCameraType
// (0 strategy, 1 free-flying) on the engine's camera frame.
class CameraRig {
 public:
  explicit CameraRig(int upDownStep = 0) : rts(upDownStep) {}
  // Deactivates the current controller, carries its lock over to the new one (the strategy
  // camera gets the terrain) and activates that on the frame.
  void SetCameraType(int type);
  int GetCameraType() const { return m_Type; }
  FrameController& Current() { return m_Type == 1 ? static_cast<FrameController&>(flying) : rts; }
  void SetFrame(Frame* frame) { m_Frame = frame; }
  void SetTerrain(const TAZ::Terrain* terrain) { m_Terrain = terrain; }

  RtsCam rts;
  FlyingCam flying;

 private:
  Frame* m_Frame = nullptr;
  const TAZ::Terrain* m_Terrain = nullptr;
  int m_Type = 0;
};

// The cameras the script natives act on (null: none, and the natives give their fall-backs).
void SetScriptCameras(CameraRig* rig);
CameraRig* GetScriptCameras();
// Declares the sixteen camera natives.
void RegisterCameraNatives();

// The "Camera" keys (and "MouseWheelDir" of "Misc") applied through the setters. A key that is
// missing leaves the camera's own value, so a partial configuration never zeroes a speed or a
// height limit.
void ApplyCameraSettings(KOB::IIni* settings, RtsCam* rts, FlyingCam* flying);
// "UpDownSpeed" of "Camera" (0 when missing), for the strategy camera's constructor.
int ReadUpDownStep(KOB::IIni* settings);

}  // namespace XJ
