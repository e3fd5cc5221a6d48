/*
 * Lets scripts drive the renderer: each native takes its arguments from the interpreter, passes
 * them to the render configuration or the engine, and returns kNativeDone. Arguments come off last
 * first, so the reads run against the order of the declared parameters. Arguments are read before
 * the engine is looked up, so a call made without an engine still consumes what the script pushed
 * and then does nothing. RegisterRenderNatives pairs each function with its script declaration,
 * and the two must be changed together.
 */
#include "XJ/xjNatives.h"

#include <algorithm>

#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// The largest mip-level bias a script may set, in levels.
constexpr float kMaxLodBias = 16.0f;

KOB::s32 GetBoolNative(CInterpreter& in) {
  StrArg id(in);
  in.PushBool(RenderConfig::GetBool(id.Text()));
  return kNativeDone;
}

KOB::s32 SetBoolNative(CInterpreter& in) {
  // The value is the second script parameter, so it is taken before the id.
  const bool value = in.PopBool();
  StrArg id(in);
  RenderConfig::SetBool(id.Text(), value);
  return kNativeDone;
}

KOB::s32 ToggleBoolNative(CInterpreter& in) {
  StrArg id(in);
  RenderConfig::ToggleBool(id.Text());
  return kNativeDone;
}

KOB::s32 SetMipmapLodBias(CInterpreter& in) {
  // The script gives thousandths of a level: -1500 becomes -1.5, while 20000 would be 20 and is
  // held at 16.
  const float bias = std::clamp(float(in.PopInt()) * 0.001f, -kMaxLodBias, kMaxLodBias);
  if (Engine* e = GetEngine())
    if (e->GetDevice()) e->GetDevice()->SetMipLodBias(bias);
  return kNativeDone;
}

KOB::s32 BeginUpsampledScreenshot(CInterpreter& in) {
  const KOB::s32 scale = in.PopInt();
  if (Engine* e = GetEngine()) e->BeginUpsampledScreenshot(scale);
  return kNativeDone;
}

KOB::s32 AddUpsampledScreenshotSample(CInterpreter& in) {
  const KOB::s32 y = in.PopInt();
  const KOB::s32 x = in.PopInt();
  if (Engine* e = GetEngine()) e->AddUpsampledScreenshotSample(x, y);
  return kNativeDone;
}

KOB::s32 EndUpsampledScreenshot(CInterpreter& in) {
  StrArg name(in);
  if (Engine* e = GetEngine()) e->EndUpsampledScreenshot(name.Text());
  return kNativeDone;
}

KOB::s32 ToggleWireframe(CInterpreter&) {
  RenderConfig& c = RenderConfig::Get();
  // The switch flips even without an engine; an existing engine is then told the new value.
  c.Wireframe = !c.Wireframe;
  if (Engine* e = GetEngine()) e->SetWireframe(c.Wireframe);
  return kNativeDone;
}

KOB::s32 LoopTerrainPass(CInterpreter&) {
  // Counted modulo by its reader; kept from running past the int range.
  RenderConfig& c = RenderConfig::Get();
  c.terrainPass = c.terrainPass < 0x7FFFFFFF ? c.terrainPass + 1 : 0;
  return kNativeDone;
}

KOB::s32 IncAngleSunHeight(CInterpreter&) {
  RenderConfig& c = RenderConfig::Get();
  // Steps by one and stops at the maximum: with a maximum of 80, 79.5 goes to 80 and stays there.
  c.SunHeightAngle = std::min(c.SunHeightAngle + 1.0f, c.SunMaxHeightAngle);
  return kNativeDone;
}

KOB::s32 DecAngleSunHeight(CInterpreter&) {
  RenderConfig& c = RenderConfig::Get();
  c.SunHeightAngle = std::max(c.SunHeightAngle - 1.0f, c.SunMinHeightAngle);
  return kNativeDone;
}

KOB::s32 SetMouseCursor(CInterpreter& in) {
  StrArg name(in);
  if (Engine* e = GetEngine()) e->SetCursorImage(name.Text());
  return kNativeDone;
}

KOB::s32 PreloadAtlasses(CInterpreter&) {
  if (Engine* e = GetEngine())
    if (TextureCache* textures = e->GetTextureCache()) textures->PrecacheAll();
  return kNativeDone;
}

}  // namespace

void RegisterRenderNatives() {
  // The parameter types and their order here must mirror the reads in the native, last parameter
  // first.
  TAZSC::RegisterNative(GetBoolNative, "bool GetBool(string id)");
  TAZSC::RegisterNative(SetBoolNative, "void SetBool(string id, bool value)");
  TAZSC::RegisterNative(ToggleBoolNative, "void ToggleBool(string id)");
  TAZSC::RegisterNative(BeginUpsampledScreenshot, "void BeginUpsampledScreenshot(int upsample)");
  TAZSC::RegisterNative(EndUpsampledScreenshot, "void EndUpsampledScreenshot(string filename)");
  TAZSC::RegisterNative(AddUpsampledScreenshotSample,
                        "void AddUpsampledScreenshotSample(int xOffset, int yOffset)");
  TAZSC::RegisterNative(SetMipmapLodBias, "void SetMipmapLodBias(int bias)");
  TAZSC::RegisterNative(ToggleWireframe, "void ToggleWireframe()");
  TAZSC::RegisterNative(LoopTerrainPass, "void LoopTerrainPass()");
  TAZSC::RegisterNative(IncAngleSunHeight, "void IncAngleSunHeight()");
  TAZSC::RegisterNative(DecAngleSunHeight, "void DecAngleSunHeight()");
  TAZSC::RegisterNative(PreloadAtlasses, "void PreloadAtlasses()");
  TAZSC::RegisterNative(SetMouseCursor, "void SetMouseCursor(string filename)");
  RegisterRenderConfigNatives();
}

}  // namespace XJ
