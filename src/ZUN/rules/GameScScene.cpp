// The scene natives: the realm's fog, sun, sky, shadow and post-processing ramps with timed
// transitions over game time, light models from the light model file, the colour picker,
// particles, screenshots and a few renderer queries.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjEngine.h"
#include "XJ/xjParticles.h"
#include "XJ/xjTerrain.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/screens/Albums.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {

using KOB::s32;
using KOB::s64;
using KOB::u32;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// The colour picker's access to one scene colour: reads its value at the current game time and
// writes constants, which ends any running transition of it. It names the colour by its place in
// the scene parameters and finds them anew on every access, so a picker left open across a
// change of realm never reaches the parameters of one that is gone.
class CA : public XJ::ColorPicker::ColorAccess {
 public:
  using Member = TAZ::TimedColor TAZ::SceneParams::*;
  // Stores only the member pointer; no colour is read or written until the picker calls Get or
  // Set.
  void Point(Member color) { m_Color = color; }
  void Get(int* red, int* green, int* blue) override;
  void Set(int red, int green, int blue) override;

 private:
  // Null before the first Point and whenever there is no session, realm or scene parameters. Get
  // then reports black and Set does nothing.
  TAZ::TimedColor* Target() const;
  Member m_Color = nullptr;
};

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PushObject;

KOB::Debug::Category g_CatScene("Scene", true, 0);
bool g_DeveloperMode = false;
// GetLightModelDocument fills this and ForgetLightModelDocument empties it. In developer mode it
// is replaced on each request, so it only saves work outside that mode.
KOB::RCPtr<KOB::IIni> g_LightModels;  // the document kept outside developer mode
// PickColor hands out the address of this object, so it has to outlive the native call. There is
// one for all calls: pointing it at another colour redirects whoever still holds the address.
CA g_ColorAccess;

// The longest particle-system name PlaceParticles takes, in bytes.
constexpr std::size_t kMaxParticleName = 2047;
// An array rather than a pointer, so that sizeof gives the length of the text plus its terminator:
// 9, and 8 without it.
constexpr const char kParExtension[] = ".par.xml";

// Zero stands in when there is no session. Scene() is null in that case too, so no ramp is started
// from that zero.
s32 Now() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetGameTime() : 0;
}

TAZ::Realm* CurrentRealm() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetRealm() : nullptr;
}

// Looked up again on each call through session and realm. A null at either step comes back as
// null, which the natives take as "push 0" or "change nothing".
TAZ::SceneParams* Scene() {
  TAZ::Realm* realm = CurrentRealm();
  return realm ? realm->GetSceneParams() : nullptr;
}

// value x scale held to the int range.
s32 Scaled(s64 value, s64 scale) {
  // The product is formed in 64 bits and only then narrowed. A sun height of 3,000,000 times 1000
  // would be 3,000,000,000, and is stored as 2147483647 instead of wrapping to a negative angle.
  return s32(std::clamp<s64>(value * scale, INT32_MIN, INT32_MAX));
}

void PushText(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

// Reporting does not end the native: the caller goes on with null, and one whose prototype returns
// a value must still push it.
TAZ::GameObject* ObjectOrReport(CInterpreter& in, s32 handle, const char* name) {
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(handle);
  if (!o) TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
  return o;
}

// ---- scene values ----

// Getters and setters over one ramp of the scene parameters, chosen by a member pointer.
template <TAZ::TimedInt TAZ::SceneParams::*Ramp, s32 Divisor = 1>
s32 GetRamp(CInterpreter& in) {
  const TAZ::SceneParams* p = Scene();
  // Divisor undoes the scale used when the ramp was set. The sun angles are kept in thousandths,
  // so 45500 in the middle of a transition reads as 45, the fraction being dropped.
  in.PushInt(p ? (p->*Ramp).ValueAt(Now()) / Divisor : 0);
  return kNativeDone;
}

template <TAZ::TimedInt TAZ::SceneParams::*Ramp>
s32 SetRamp(CInterpreter& in) {
  // Arguments come off the stack last first, so time precedes value. They are popped before the
  // scene is looked up, so that the stack is left the same with or without a realm.
  const s32 time = in.PopInt();
  const s32 value = in.PopInt();
  if (TAZ::SceneParams* p = Scene()) (p->*Ramp).Set(value, Now(), time);
  return kNativeDone;
}

template <TAZ::TimedColor TAZ::SceneParams::*Color>
s32 GetColor(CInterpreter& in) {
  const TAZ::SceneParams* p = Scene();
  // The cast keeps the bits, so a colour whose top byte is FF reaches the script as a negative
  // int: 0xFF102030 arrives as -15720400.
  in.PushInt(p ? s32((p->*Color).ValueAt(Now())) : 0);
  return kNativeDone;
}

template <TAZ::TimedColor TAZ::SceneParams::*Color>
s32 SetColor(CInterpreter& in) {
  const s32 time = in.PopInt();
  const u32 rgb = u32(in.PopInt());
  if (TAZ::SceneParams* p = Scene()) (p->*Color).Set(rgb, Now(), time);
  return kNativeDone;
}

s32 SetFogRange(CInterpreter& in) {
  const s32 time = in.PopInt();
  const s32 end = in.PopInt();
  const s32 start = in.PopInt();
  if (TAZ::SceneParams* p = Scene()) {
    // One reading of the clock serves both ramps, so that the two ends of the fog move over the
    // same span of time.
    const s32 now = Now();
    p->fogStart.Set(start, now, time);
    p->fogEnd.Set(end, now, time);
  }
  return kNativeDone;
}

s32 SetSunPos(CInterpreter& in) {
  const s32 time = in.PopInt();
  const s32 height = in.PopInt();
  const s32 width = in.PopInt();
  if (TAZ::SceneParams* p = Scene()) {
    const s32 now = Now();
    // Angles are stored in thousandths, which gives a transition steps finer than one unit.
    // GetSunWidth and GetSunHeight divide by the same 1000, so the two factors must change
    // together: 45 is stored as 45000 and read back as 45.
    p->sunWidthAngle.Set(Scaled(width, 1000), now, time);
    p->sunHeightAngle.Set(Scaled(height, 1000), now, time);
  }
  return kNativeDone;
}

// The post-processing ramp of an index the script gives; reported when outside 0 to 3.
TAZ::TimedInt* PostprocRamp(CInterpreter& in, s32 index, const char* name) {
  // Tested before the scene is looked up, so a bad index is reported even without a realm. Callers
  // get null in both cases and need only one check.
  if (index < 0 || index > 3) {
    TAZSC::ReportScriptError(in, "Post-processing index %d out of range 0 to 3 in function %s",
                             int(index), name);
    return nullptr;
  }
  TAZ::SceneParams* p = Scene();
  return p ? &p->postprocParams[index] : nullptr;
}

s32 GetPostprocParam(CInterpreter& in) {
  const s32 index = in.PopInt();
  const TAZ::TimedInt* ramp = PostprocRamp(in, index, "GetPostprocParam");
  in.PushInt(ramp ? ramp->ValueAt(Now()) : 0);
  return kNativeDone;
}

s32 SetPostprocParam(CInterpreter& in) {
  const s32 time = in.PopInt();
  const s32 value = in.PopInt();
  const s32 index = in.PopInt();
  if (TAZ::TimedInt* ramp = PostprocRamp(in, index, "SetPostprocParam"))
    ramp->Set(value, Now(), time);
  return kNativeDone;
}

// The scene keeps the name; the renderer switches its sky (and the water's reflection).
void SwitchSky(const std::string& name, s32 time) {
  // The two halves are independent. Without a scene only the renderer switches; without a renderer
  // only the name is recorded.
  if (TAZ::SceneParams* p = Scene()) p->skyName = name;
  if (XJ::Engine* e = XJ::GetEngine()) e->SetSkybox(name.c_str(), time);
}

s32 SetSkybox(CInterpreter& in) {
  StrArg name(in);
  const std::string text = name.Text();
  // SwitchSky returns nothing, so the comma expression supplies an int to match the 0 handed to
  // Guard.
  TAZSC::Args::Guard(in, "SetSkybox", 0, [&] { return SwitchSky(text, 0), 0; });
  return kNativeDone;
}

s32 SetSkyboxFaded(CInterpreter& in) {
  const s32 time = in.PopInt();
  StrArg name(in);
  const std::string text = name.Text();
  // Errors carry the script's name for this native, SetSkybox, which it shares with the form that
  // takes no time.
  TAZSC::Args::Guard(in, "SetSkybox", 0, [&] { return SwitchSky(text, time), 0; });
  return kNativeDone;
}

s32 GetSkybox(CInterpreter& in) {
  XJ::Engine* e = XJ::GetEngine();
  // The answer comes from the renderer and not from the skyName that SwitchSky records. Without a
  // renderer the script gets an empty string even when the scene holds a name.
  PushText(in, e ? e->GetSkyboxName() : std::string());
  return kNativeDone;
}

// Picks a section of the light model document and starts all its transitions on the current realm.
// Each failure is reported and leaves the scene as it was, because nothing is applied before both
// the document and the section are found.
s32 SetLightModelEx(CInterpreter& in) {
  const s32 time = in.PopInt();
  StrArg model(in);
  StrArg folder(in);
  // Taken once, ahead of reading the document, and passed on so that the whole model starts from
  // the same moment.
  const s32 now = Now();
  TAZ::Realm* realm = CurrentRealm();
  // Without a scene there is nothing to light, so the native ends quietly and the file is not
  // read.
  if (!realm || !realm->GetSceneParams()) return kNativeDone;
  KOB::RCPtr<KOB::IIni> doc = GetLightModelDocument();
  if (!doc) {
    TAZSC::ReportScriptError(in, "Cannot read %s in function SetLightModelEx", kLightModelFile);
    return kNativeDone;
  }
  const std::string section = ChooseLightModelSection(*doc, folder.Text(), model.Text());
  if (section.empty()) {
    TAZSC::ReportScriptError(in, "No light model \"%s\" and no \"default\" in %s", model.Text(),
                             kLightModelFile);
    return kNativeDone;
  }
  TAZSC::Args::Guard(in, "SetLightModelEx", 0, [&] {
    return ApplyLightModel(*doc, section.c_str(), *realm, now, time), 0;
  });
  return kNativeDone;
}

s32 PickColor(CInterpreter& in) {
  const s32 mul = in.PopInt();
  StrArg name(in);
  TAZ::SceneParams* p = Scene();
  if (!p) return kNativeDone;
  struct Named {
    const char* name;
    TAZ::TimedColor TAZ::SceneParams::*color;
  };
  // The names must be written in lower case, since the script's name is lowered before the
  // comparison.
  static constexpr Named kColors[] = {{"suncolor", &TAZ::SceneParams::sunColor},
                                      {"skycolor", &TAZ::SceneParams::skyColor},
                                      {"fogcolor", &TAZ::SceneParams::fogColor},
                                      {"sunbackcolor", &TAZ::SceneParams::sunBackColor}};
  std::string lower = name.Text();
  // std::tolower is undefined for negative values, which a plain char above 127 can have, hence
  // the cast to unsigned char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& n : kColors) {
    // A name that matches no entry runs off the end of the loop: no picker opens and nothing is
    // reported.
    if (lower != n.name) continue;
    // Pointed before the picker opens, so that its first read already finds the chosen colour.
    g_ColorAccess.Point(n.color);
    XJ::ColorPicker::Open(&g_ColorAccess, mul, name.Text());
    break;
  }
  return kNativeDone;
}

// ---- particles ----

s32 ParticlesReload(CInterpreter&) {
  XJ::Particles::ReloadAll();
  return kNativeDone;
}

s32 ParticlePlace(CInterpreter& in) {
  const KOB::Point pt = TAZSC::Args::PopPoint(in);
  StrArg name(in);
  // Script coordinates are scaled by 0.01 for the renderer: an x of 250 is placed at 2.5.
  if (!XJ::Particles::PlaceSystem(KOB::Atom(name.Text()), float(pt.x) * 0.01f, float(pt.y) * 0.01f,
                                  float(pt.z) * 0.01f))
    TAZSC::ReportScriptError(in, "Attempt to place invalid particle system %s", name.Text());
  return kNativeDone;
}

s32 PlaceParticles(CInterpreter& in) {
  StrArg effect(in);
  const s32 handle = PopHandle(in);
  // The cast of a null pointer is null, so a dead handle and a live object that is not a realm end
  // in the same report.
  auto* realm = dynamic_cast<TAZ::Realm*>(TAZ::GameObject::FromHandle(handle));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function realm::PlaceParticles");
    // The prototype returns an object, so each way out of this native has to push one; 0 is the
    // null object.
    PushObject(in, 0);
    return kNativeDone;
  }
  std::string name = effect.Text();
  if (name.empty()) {
    PushObject(in, 0);
    return kNativeDone;
  }
  if (name.size() > kMaxParticleName) {
    TAZSC::ReportScriptError(in, "Particle system name longer than %d bytes in function "
                             "realm::PlaceParticles", int(kMaxParticleName));
    PushObject(in, 0);
    return kNativeDone;
  }
  // Lowers the letters A to Z only and leaves other bytes alone, so the result does not depend on
  // the locale.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const std::size_t ext = sizeof kParExtension - 1;
  // The length test keeps size minus ext from wrapping below zero and makes sure some name is left
  // after the cut. "a.par.xml" has 9 bytes and becomes "a", while a bare ".par.xml" has 8 and
  // passes unchanged.
  if (name.size() > 8 && name.compare(name.size() - ext, ext, kParExtension) == 0) {
    TAZSC::ReportScriptError(in, "Particle system names must not include the extension "
                             "('particles/selection.par.xml' -> 'particles/selection')!");
    // The extension is reported as a mistake but is not fatal: the effect is still created under
    // the shortened name.
    name.resize(name.size() - ext);
  }
  const s32 created = TAZ::CreateParSystemObject(realm, name.c_str());
  // The handle is resolved instead of being compared with 0, so the script only receives one that
  // names a live object.
  if (!TAZ::GameObject::FromHandle(created)) {
    TAZSC::ReportScriptError(
        in, "Invalid particle parameters - bad effect name or missing ParSystem.cs.xml class!");
    PushObject(in, 0);
    return kNativeDone;
  }
  PushObject(in, created);
  return kNativeDone;
}

s32 GetParticlesName(CInterpreter& in) {
  TAZ::GameObject* o = ObjectOrReport(in, PopHandle(in), "object::GetParSystemName");
  PushText(in, o ? o->GetParticles().GetText() : "");
  return kNativeDone;
}

s32 KillParticles(CInterpreter& in) {
  // Particles are ended by giving the object the empty particle name.
  if (TAZ::GameObject* o = ObjectOrReport(in, PopHandle(in), "object::KillParticles"))
    o->SetParticles(KOB::Atom::Empty());
  return kNativeDone;
}

s32 GetParticleDetail(CInterpreter& in) {
  in.PushInt(XJ::Particles::GetDetail());
  return kNativeDone;
}

s32 SetParticleDetail(CInterpreter& in) {
  XJ::Particles::SetDetail(in.PopInt());
  return kNativeDone;
}

// ---- screen, camera and renderer ----

s32 WriteScreenshot(CInterpreter&) {
  // Developers get a plain numbered picture in MyDocuments, players an album picture with a
  // thumbnail. The sound belongs to the player's branch, and it starts before the shot whether or
  // not the shot succeeds.
  if (IsDeveloperMode()) {
    TakeScreenshot();
  } else {
    KOB::Sound::Play(KOB::Atom("UI_TakeScreenshot"));
    TakeAlbumScreenshot();
  }
  return kNativeDone;
}

s32 WriteScreenshotToFile(CInterpreter& in) {
  StrArg name(in);
  // With a renderer, a bad name becomes a script error here instead of the log entry
  // TakeScreenshotToFile would write. Without one the name is not judged, and TakeScreenshotToFile
  // returns false at once.
  if (XJ::GetEngine() && XJ::ScreenshotPathFromScript(name.Text()).empty())
    TAZSC::ReportScriptError(in, "\"%s\" is not a screenshot file name in function "
                             "WriteScreenshot", name.Text());
  else
    TakeScreenshotToFile(name.Text());
  return kNativeDone;
}

s32 SetCameraOffset(CInterpreter& in) {
  const s32 y = in.PopInt();
  const s32 x = in.PopInt();
  XJ::Engine* e = XJ::GetEngine();
  XJ::Camera* camera = e ? e->GetCamera() : nullptr;
  const int width = KOB::Terminal::GetWidth(), height = KOB::Terminal::GetHeight();
  // A minimised window has no size: the offset stays.
  if (!camera || width <= 0 || height <= 0) return kNativeDone;
  // The 500.0 makes the division a floating one; in integers small offsets would vanish. An x of
  // 100 in a window 1000 wide gives 100 / 500000 = 0.0002. The window size is that of the moment
  // of the call.
  camera->offsetX = float(x / (width * 500.0));
  camera->offsetY = float(y / (height * 500.0));
  return kNativeDone;
}

s32 GetFrameNo(CInterpreter& in) {
  XJ::Engine* e = XJ::GetEngine();
  in.PushInt(e ? s32(e->GetFrameCount()) : 0);
  return kNativeDone;
}

s32 RenderDeviceName(CInterpreter& in) {
  XJ::Engine* e = XJ::GetEngine();
  XJ::RenderDevice* device = e ? e->GetDevice() : nullptr;
  PushText(in, device ? device->GetAdapterDescription() : "");
  return kNativeDone;
}

s32 GenerateBillboards(CInterpreter&) {
  if (XJ::Engine* e = XJ::GetEngine()) e->GenerateBillboards();
  return kNativeDone;
}

// The name follows the screenshot rule: a bare name written into the screenshot folder.
s32 WriteBakedTerrain(CInterpreter& in) {
  StrArg name(in);
  XJ::Engine* e = XJ::GetEngine();
  if (!e) return kNativeDone;
  const std::string path = XJ::ScreenshotPathFromScript(name.Text());
  if (path.empty()) {
    TAZSC::ReportScriptError(in, "\"%s\" is not a picture file name in function WriteBakedTerrain",
                             name.Text());
    return kNativeDone;
  }
  XJ::Terrain* terrain = e->GetTerrain();
  // A missing terrain gives false just like a save that fails, so both end in the log entry below.
  const bool written = TAZSC::Args::Guard(in, "WriteBakedTerrain", false, [&] {
    return terrain && terrain->SaveBakedTerrain(path.c_str());
  });
  if (!written) KOB_ERROR(g_CatScene, "WriteBakedTerrain: no baked terrain image written to %s", path.c_str());
  return kNativeDone;
}

s32 GetNumVertices(CInterpreter& in) {
  TAZ::GameObject* o = ObjectOrReport(in, PopHandle(in), "object::GetNumVertices");
  XJ::Engine* e = XJ::GetEngine();
  in.PushInt(e && o ? e->GetNumVertices(o) : 0);
  return kNativeDone;
}

s32 GetNumTris(CInterpreter& in) {
  TAZ::GameObject* o = ObjectOrReport(in, PopHandle(in), "object::GetNumTris");
  XJ::Engine* e = XJ::GetEngine();
  in.PushInt(e && o ? e->GetNumTris(o) : 0);
  return kNativeDone;
}

// ---- light models ----

// The colour of the RGB key, or of the HSB key when the RGB key is absent.
u32 ReadColor(KOB::IIni& doc, const char* section, const char* rgbKey, const char* hsbKey) {
  // The RGB key wins when a section has both, so an HSB value has no effect until the RGB key is
  // removed.
  return doc.HasKey(section, rgbKey) ? doc.GetColor(section, rgbKey)
                                     : doc.GetColorHSV(section, hsbKey);
}

// Requests the picture when a renderer exists.
bool RequestShot(const std::string& path, const char* secondPath, const KOB::Box* box) {
  XJ::Engine* e = XJ::GetEngine();
  // An empty path is how NextFreeShotName says that it found no free name. True means that the
  // picture was requested, not that a file has been written.
  if (!e || path.empty()) return false;
  e->RequestScreenshot(path.c_str(), secondPath, box);
  return true;
}

// Errs towards "taken", so NextFreeShotName moves on to the next number instead of choosing a file
// that may exist. If no name can be tested, it runs through all of them and returns an empty
// string.
bool Exists(const std::string& path) {
  try {
    return KOB::FS::Exists(path.c_str());
  } catch (const KOB::Exception&) {
    // A name that cannot be tested is taken.
    return true;
  }
}

}  // namespace

TAZ::TimedColor* CA::Target() const {
  TAZ::SceneParams* p = Scene();
  return p && m_Color ? &(p->*m_Color) : nullptr;
}

void CA::Get(int* red, int* green, int* blue) {
  const TAZ::TimedColor* color = Target();
  // The channels are cut out of the packed value by shifting: 0xFF204060 gives red 32, green 64
  // and blue 96. The top byte is ignored.
  const u32 argb = color ? color->ValueAt(Now()) : 0;
  *red = int((argb >> 16) & 0xFF);
  *green = int((argb >> 8) & 0xFF);
  *blue = int(argb & 0xFF);
}

void CA::Set(int red, int green, int blue) {
  TAZ::TimedColor* color = Target();
  if (!color) return;
  // A channel above 255 would spill into its neighbour when shifted: a green of 300 is 0x12C, and
  // its ninth bit would land in red.
  const auto byte = [](int v) { return u32(std::clamp(v, 0, 255)); };
  // The top byte is set to FF in each colour the picker writes. For example, 300, -5 and 128 are
  // held to 255, 0 and 128 and stored as 0xFFFF0080.
  color->SetConstant(0xFF000000u | byte(red) << 16 | byte(green) << 8 | byte(blue));
}

// Goes from the most specific name to the least. For folder "winter" and model "noon" it tries
// "winter:noon", then "noon", then "default". Without a folder the pair is skipped, so ":noon" is
// never looked up. An empty result means that none of them exists.
std::string ChooseLightModelSection(KOB::IIni& doc, const char* folder, const char* model) {
  const std::string name = model ? model : "";
  if (folder && *folder) {
    const std::string pair = std::string(folder) + ":" + name;
    if (doc.HasSection(pair.c_str())) return pair;
  }
  if (doc.HasSection(name.c_str())) return name;
  if (doc.HasSection("default")) return "default";
  return {};
}

// Each ramp gets the same start and duration, so light, fog and shadow change in step. The sky
// picture, rain and weather text are set outside the ramps.
void ApplyLightModel(KOB::IIni& doc, const char* section, TAZ::Realm& realm, s32 now, s32 time) {
  TAZ::SceneParams* p = realm.GetSceneParams();
  if (!p) return;
  const auto integer = [&](const char* key) { return s64(doc.GetInt(section, key)); };
  p->sunColor.Set(ReadColor(doc, section, "SunRGB", "SunHSB"), now, time);
  p->sunHeightAngle.Set(Scaled(integer("SunHeight"), 1000), now, time);
  p->sunWidthAngle.Set(Scaled(integer("SunDir"), 1000), now, time);
  p->skyColor.Set(ReadColor(doc, section, "SkyRGB", "SkyHSB"), now, time);
  p->sunBackColor.Set(ReadColor(doc, section, "BacklightRGB", "BacklightHSB"), now, time);
  p->fogColor.Set(ReadColor(doc, section, "FogRGB", "FogHSB"), now, time);
  // Distances in the file are a hundredth of the stored unit: a FogStart of 50 becomes 5000.
  // SetFogRange stores its arguments unscaled, so a script would have to pass 5000 for the same
  // fog.
  p->fogStart.Set(Scaled(integer("FogStart"), 100), now, time);
  p->fogEnd.Set(Scaled(integer("FogFull"), 100), now, time);
  p->farPlane.Set(Scaled(integer("ViewDistance"), 100), now, time);
  p->shadowDarkness.Set(s32(integer("Shadow")), now, time);
  // Without a sky image the sky stays as it is.
  if (const char* sky = doc.GetString(section, "SkyImage"))
    SwitchSky(std::string("sky/mountain/") + sky, time);
  // This is a member of the realm's script class and not a ramp, so it takes its new value at
  // once, however long the transition lasts.
  realm.GetClassInstance().SetMemberInt(KOB::Atom("rain_intensity"), s32(integer("RainIntensity")));
  // A light model writes entries 1 and 2 only. What SetPostprocParam put into 0 and 3 survives a
  // change of model.
  p->postprocParams[1].Set(s32(integer("Desaturation")), now, time);
  p->postprocParams[2].Set(s32(integer("Blur")), now, time);
  // Without a description current_weather keeps the text of the model applied before.
  if (const char* description = doc.GetString(section, "Description"))
    realm.GetClassInstance().SetMemberString(KOB::Atom("current_weather"), description);
}

KOB::RCPtr<KOB::IIni> GetLightModelDocument() {
  // Developer mode skips the kept document and reads the file on each call, so edits to it show up
  // with the next light model.
  if (g_LightModels && !IsDeveloperMode()) return g_LightModels;
  KOB::RCPtr<KOB::IIni> doc;
  KOB::LoadIni(doc, kLightModelFile);
  if (!doc) KOB_ERROR(g_CatScene, "Cannot read %s", kLightModelFile);
  // A failed read is stored as null as well. That drops the earlier copy and makes the next call
  // try the file again.
  g_LightModels = doc;
  return doc;
}

void ForgetLightModelDocument() { g_LightModels = nullptr; }

// The whole value must match, in any letter case: "YES" and "1" turn the flag on, while "on", "
// yes" with a space, and null do not.
bool IsDeveloperFlag(const char* value) {
  if (!value) return false;
  std::string v = value;
  for (char& c : v) c = char(std::tolower(static_cast<unsigned char>(c)));
  return v == "yes" || v == "1" || v == "true";
}

void SetDeveloperMode(bool on) { g_DeveloperMode = on; }
bool IsDeveloperMode() { return g_DeveloperMode; }

// Tries shot0000.jpg to shot8999.jpg in order and returns the first that is free, so gaps are
// filled: with 0000 and 0002 present it gives 0001. Nothing is reserved; a name counts as taken
// once its file exists. When all 9000 are taken the result is empty.
std::string NextFreeShotName(const std::string& prefix) {
  char name[32];
  for (int i = 0; i <= 8999; ++i) {
    std::snprintf(name, sizeof name, "shot%04d.jpg", i);
    const std::string path = prefix + name;
    if (!Exists(path)) return path;
  }
  return {};
}

bool TakeScreenshot() {
  if (!XJ::GetEngine()) return false;
  return RequestShot(NextFreeShotName("MyDocuments/"), nullptr, nullptr);
}

bool TakeAlbumScreenshot() {
  // Tested first, so that no album folder is created when no picture can be taken.
  if (!XJ::GetEngine()) return false;
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // The realm's description goes into the folder name only while a session runs; otherwise the
  // folder is named from the UTC time alone.
  const RealmEntry* realm = TAZ::GetCurrentSession() ? GameState::GetCurrentRealm() : nullptr;
  const std::string folder = std::string(Albums::kAlbumRoot) +
                             Albums::AlbumFolderName(utc, realm ? realm->description.c_str() : nullptr);
  try {
    if (!KOB::FS::Exists(folder.c_str())) KOB::FS::CreateFolder(folder.c_str());
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatScene, "Cannot make the album folder %s", folder.c_str());
    return false;
  }
  const KOB::Box thumbnail{{0, 0, KOB::kNoHeight}, {200, 160, KOB::kNoHeight}};
  // Numbers are looked for inside the album folder, so each folder counts from shot0000. The
  // second picture has a fixed path, shared by all album shots.
  return RequestShot(NextFreeShotName(folder + "/"), "MyDocuments/LastShot.bmp", &thumbnail);
}

bool TakeScreenshotToFile(const char* name) {
  if (!XJ::GetEngine()) return false;
  const std::string path = XJ::ScreenshotPathFromScript(name);
  if (path.empty()) {
    KOB_ERROR(g_CatScene, "\"%s\" is not a screenshot file name", name ? name : "");
    return false;
  }
  return RequestShot(path, nullptr, nullptr);
}

void RegisterSceneNatives() {
  using P = TAZ::SceneParams;
  // A prototype that is refused is logged and the rest are still registered.
  const auto reg = [](TAZSC::NativeHandler h, const char* prototype) {
    if (const char* err = TAZSC::RegisterNative(h, prototype))
      KOB_ERROR(g_CatScene, "Cannot register %s: %s", prototype, err);
  };
  // Handler and prototype must agree: the handler pops the listed parameters in reverse order and
  // pushes one value when the return type is not void. Changing one side alone would upset the
  // script's stack.
  reg(GetRamp<&P::fogStart>, "int GetFogStart()");
  reg(GetRamp<&P::fogEnd>, "int GetFogEnd()");
  reg(GetColor<&P::fogColor>, "int GetFogColor()");
  reg(SetFogRange, "void SetFogRange(int start,int end,int time)");
  reg(SetColor<&P::fogColor>, "void SetFogColor(int rgb,int time)");
  reg(GetColor<&P::sunColor>, "int GetSunColor()");
  reg(GetColor<&P::sunBackColor>, "int GetSunBackColor()");
  reg(GetColor<&P::skyColor>, "int GetSkyColor()");
  reg(GetColor<&P::skyColorUnits>, "int GetSkyColorUnits()");
  reg(SetColor<&P::sunColor>, "void SetSunColor(int rgb,int time)");
  reg(SetColor<&P::sunBackColor>, "void SetSunBackColor(int rgb,int time)");
  reg(SetColor<&P::skyColor>, "void SetSkyColor(int rgb,int time)");
  reg(SetColor<&P::skyColorUnits>, "void SetSkyColorUnits(int rgb,int time)");
  reg(GetRamp<&P::sunWidthAngle, 1000>, "int GetSunWidth()");
  reg(GetRamp<&P::sunHeightAngle, 1000>, "int GetSunHeight()");
  reg(SetSunPos, "void SetSunPos(int width,int height,int time)");
  reg(GetPostprocParam, "int GetPostprocParam(int idx)");
  reg(SetPostprocParam, "void SetPostprocParam(int idx, int value, int time)");
  reg(SetSkybox, "void SetSkybox(string name)");
  // Same script name as the entry above; the two differ only in their parameters. WriteScreenshot
  // has two forms in the same way.
  reg(SetSkyboxFaded, "void SetSkybox(string name, int time)");
  reg(GetSkybox, "string GetSkybox()");
  reg(GetRamp<&P::shadowDarkness>, "int GetShadowDarkness()");
  reg(SetRamp<&P::shadowDarkness>, "void SetShadowDarkness(int darkness,int time)");
  reg(GetRamp<&P::farPlane>, "int GetFarZ()");
  reg(SetRamp<&P::farPlane>, "void SetFarZ(int farz,int time)");
  reg(SetLightModelEx, "void SetLightModelEx(string folder, string lightmodel, int time)");
  reg(PickColor, "void PickColor(string name, int mul)");

  reg(ParticlesReload, "void ParticlesReload();");
  reg(ParticlePlace, "void ParticlePlace(string filename, point pt)");
  reg(PlaceParticles, "object object::PlaceParticles(object realm, string partsystem)");
  reg(GetParticlesName, "string object::GetParticlesName(object this)");
  reg(KillParticles, "void object::KillParticles(object this)");
  reg(GetParticleDetail, "int GetParticleDetail()");
  reg(SetParticleDetail, "void SetParticleDetail(int detail)");

  // SetMouseCursor and PreloadAtlasses are the renderer's own natives (XJ::RegisterRenderNatives);
  // object::KeepRenderObject and object::KeepRenderObjectAnimated are the view group's
  // (RegisterViewNatives).
  reg(WriteScreenshot, "void WriteScreenshot()");
  reg(WriteScreenshotToFile, "void WriteScreenshot(string fileName)");
  reg(SetCameraOffset, "void SetCameraOffset(int x, int y)");
  reg(GetFrameNo, "int GetFrameNo()");
  reg(RenderDeviceName, "string RenderDeviceName()");
  reg(GenerateBillboards, "void GenerateBillboards()");
  reg(WriteBakedTerrain, "void WriteBakedTerrain(string filename)");
  reg(GetNumVertices, "int object::GetNumVertices(object this)");
  reg(GetNumTris, "int object::GetNumTris(object this)");
}

}  // namespace ZUN
