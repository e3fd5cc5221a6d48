// The camera's script natives: lock, placement, heights, heading and the camera type.
#include <cmath>

#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "XJ/xjCamera.h"

namespace XJ {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::PopPoint;
using TAZSC::Args::PushPoint;

// Not owned. When this is null each native still pops the arguments it has and pushes the result
// it declares, which keeps the interpreter's stack balanced.
CameraRig* g_Rig = nullptr;

// Acts on the current controller, strategy or free-flying, as unlocking and the lock query do. The
// placement, height and heading natives address the strategy camera even while the free-flying one
// is current.
KOB::s32 LockCamera(CInterpreter&) {
  if (g_Rig) g_Rig->Current().Lock();
  return kNativeDone;
}
KOB::s32 UnlockCamera(CInterpreter&) {
  if (g_Rig) g_Rig->Current().Unlock();
  return kNativeDone;
}
KOB::s32 IsCameraLocked(CInterpreter& in) {
  in.PushBool(g_Rig && g_Rig->Current().IsLocked());
  return kNativeDone;
}
KOB::s32 SetCameraYawRestore(CInterpreter& in) {
  // Popped before the rig is tested, or the argument would stay on the stack when there is none.
  const bool on = in.PopBool();
  if (g_Rig) g_Rig->rts.SetYawRestore(on);
  return kNativeDone;
}
KOB::s32 GetCameraYawRestore(CInterpreter& in) {
  in.PushBool(g_Rig && g_Rig->rts.GetYawRestore());
  return kNativeDone;
}
KOB::s32 SetCamera(CInterpreter& in) {
  // Arguments come off the stack last first and the two declarators run left to right, so lookat
  // must stand before pos.
  const KOB::Point lookat = PopPoint(in), pos = PopPoint(in);
  if (g_Rig) g_Rig->rts.SetCamera(pos, lookat, 0);
  return kNativeDone;
}
KOB::s32 SetCameraTimed(CInterpreter& in) {
  const KOB::s32 time = in.PopInt();
  const KOB::Point lookat = PopPoint(in), pos = PopPoint(in);
  // The script's time is in milliseconds, the camera's in seconds: 2500 becomes 2.5.
  if (g_Rig) g_Rig->rts.SetCamera(pos, lookat, float(time) * 0.001f);
  return kNativeDone;
}
KOB::s32 GetCameraPosition(CInterpreter& in) {
  KOB::Point eye(0, 0, KOB::kNoHeight), lookat;
  if (g_Rig) g_Rig->rts.GetPosLookat(eye, lookat);
  PushPoint(in, eye);
  return kNativeDone;
}
KOB::s32 GetCameraLookat(CInterpreter& in) {
  KOB::Point eye, lookat(0, 0, KOB::kNoHeight);
  if (g_Rig) g_Rig->rts.GetPosLookat(eye, lookat);
  PushPoint(in, lookat);
  return kNativeDone;
}
KOB::s32 InvertMouse(CInterpreter& in) {
  const bool y = in.PopBool(), x = in.PopBool();
  if (g_Rig) g_Rig->rts.SetInvertMouse(x, y);
  return kNativeDone;
}
KOB::s32 GetCameraType(CInterpreter& in) {
  in.PushInt(g_Rig ? g_Rig->GetCameraType() : 0);
  return kNativeDone;
}
KOB::s32 SetCameraType(CInterpreter& in) {
  const KOB::s32 type = in.PopInt();
  // Asking for the type already in use does nothing, so the current controller is not deactivated
  // and activated again.
  if (g_Rig && type != g_Rig->GetCameraType()) g_Rig->SetCameraType(type);
  return kNativeDone;
}
KOB::s32 GetCameraMinHeight(CInterpreter& in) {
  // Renderer units to world units, truncated: a minimum of 20 gives 2000. Without a rig the answer
  // is -1.
  in.PushInt(g_Rig ? KOB::s32(g_Rig->rts.GetMinHeight() * 100) : -1);
  return kNativeDone;
}
KOB::s32 GetCameraMaxHeight(CInterpreter& in) {
  in.PushInt(g_Rig ? KOB::s32(g_Rig->rts.GetMaxHeight() * 100) : -1);
  return kNativeDone;
}
KOB::s32 GetCameraHeight(CInterpreter& in) {
  KOB::Point eye(0, 0, 0), lookat(0, 0, 0);
  if (g_Rig) g_Rig->rts.GetPosLookat(eye, lookat);
  // Subtracted in 64 bits, since the difference of two extreme 32-bit heights would overflow. An
  // eye at 3500 over a look-at at 2000 gives 1500.
  in.PushInt(KOB::s32(std::int64_t(eye.z) - lookat.z));
  return kNativeDone;
}
KOB::s32 GetCameraYaw(CInterpreter& in) {
  KOB::Point eye(0, 0, 0), lookat(0, 0, 0);
  if (g_Rig) g_Rig->rts.GetPosLookat(eye, lookat);
  in.PushInt(g_Rig ? RtsCam::YawDegrees(eye, lookat) : 0);
  return kNativeDone;
}

}  // namespace

void SetScriptCameras(CameraRig* rig) { g_Rig = rig; }
CameraRig* GetScriptCameras() { return g_Rig; }

// The parameter order in each signature must match the reverse of the pops in its function.
// SetCamera is declared twice, and only the parameter lists tell the plain and the timed form
// apart.
void RegisterCameraNatives() {
  TAZSC::RegisterNative(LockCamera, "void  LockCamera()");
  TAZSC::RegisterNative(UnlockCamera, "void  UnlockCamera()");
  TAZSC::RegisterNative(IsCameraLocked, "bool  IsCameraLocked()");
  TAZSC::RegisterNative(SetCameraYawRestore, "void  SetCameraYawRestore(bool enable)");
  TAZSC::RegisterNative(GetCameraYawRestore, "bool  GetCameraYawRestore()");
  TAZSC::RegisterNative(SetCamera, "void SetCamera(point pos, point lookat)");
  TAZSC::RegisterNative(SetCameraTimed, "void SetCamera(point pos, point lookat, int time)");
  TAZSC::RegisterNative(GetCameraPosition, "point GetCameraPosition()");
  TAZSC::RegisterNative(GetCameraLookat, "point GetCameraLookat()");
  TAZSC::RegisterNative(InvertMouse, "void InvertMouse(bool inv_x, bool inv_y)");
  TAZSC::RegisterNative(GetCameraType, "int GetCameraType()");
  TAZSC::RegisterNative(SetCameraType, "void SetCameraType(int cameraType)");
  TAZSC::RegisterNative(GetCameraMinHeight, "int GetCameraMinHeight()");
  TAZSC::RegisterNative(GetCameraMaxHeight, "int GetCameraMaxHeight()");
  TAZSC::RegisterNative(GetCameraHeight, "int GetCameraHeight()");
  TAZSC::RegisterNative(GetCameraYaw, "int GetCameraYaw()");
}

}  // namespace XJ
