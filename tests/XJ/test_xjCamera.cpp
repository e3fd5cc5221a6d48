// Camera maths and settings: wheel zoom, pan distance, heading, the "Camera" keys with their
// clamps and missing keys, timed and immediate placement inside the map, and the yaw restore.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/crTerminal.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjCamera.h"

using namespace XJ;

namespace {

// Drives the cameras with settings, placements, input and time steps, and checks the resulting
// eye, look-at and zoom. A camera writes its view into the Frame given to SetActive, and Update
// carries timed moves, the yaw restore and gathered zoom input forward. Points passed in are world
// units, a hundred to one renderer unit, while the getters and the frame use renderer units. The
// camera host, the window's active flag and the script cameras are shared state, so tests set them
// first and put them back at the end.
struct BorderHost : CameraHost {
  int LookupConstInt(const char* name) override { return std::string(name) == "GameCameraBorder" ? 5 : 0; }
};

// Builds a configuration in memory with just the given keys, so a key that is left out tests its
// default.
KOB::RCPtr<KOB::IIni> Ini(std::initializer_list<std::pair<const char*, const char*>> keys,
                          const char* section = "Camera") {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  for (auto& [k, v] : keys) ini->SetString(section, k, v);
  return ini;
}

}  // namespace

TEST(CameraMaths, WheelZoomStaysInItsRange) {
  // Zoom is multiplied by 1 + wheel x 0.0003 and held between 0.7 and 1.5: 0.8 x (1 - 0.036) =
  // 0.7712, while 1 - 0.36 = 0.64 is raised to 0.7 and 1.4 x 1.36 is cut to 1.5.
  struct Case {
    float zoom;
    int wheel;
    float expected;
  } cases[] = {{1.0f, 1200, 1.36f}, {1.0f, -1200, 0.7f}, {1.4f, 1200, 1.5f}, {1.0f, 0, 1.0f}, {0.8f, -120, 0.77120f}};
  for (const Case& c : cases) EXPECT_NEAR(RtsCam::ZoomAfterWheel(c.zoom, c.wheel), c.expected, 1e-5f) << c.wheel;
}

TEST(CameraMaths, PanGrowsWithHeight) {
  // At the minimum height speed x dt; at twice the minimum 4/3 as far.
  EXPECT_FLOAT_EQ(RtsCam::PanDistance(40, 1, 20, 20), 40);
  EXPECT_FLOAT_EQ(RtsCam::PanDistance(40, 1, 20, 40), 40 * 4.0f / 3.0f);
  // Speed is per second: 160 for half a second is 80.
  EXPECT_FLOAT_EQ(RtsCam::PanDistance(160, 0.5f, 20, 20), 80);
}

TEST(CameraMaths, HeadingInWholeDegrees) {
  // Degrees count from +y towards +x. Straight back along -y is 180 and not -180, and the last
  // case has an eye away from the origin to show that just the difference counts.
  struct Case {
    KOB::Point eye, lookat;
    int degrees;
  } cases[] = {{{0, 0, 0}, {0, 100, 0}, 0},     {{0, 0, 0}, {100, 0, 0}, 90}, {{0, 0, 0}, {-100, 0, 0}, -90},
               {{0, 0, 0}, {100, 100, 0}, 45}, {{50, 50, 0}, {50, -50, 0}, 180}};
  for (const Case& c : cases) EXPECT_EQ(RtsCam::YawDegrees(c.eye, c.lookat), c.degrees);
}

TEST(CameraSettings, KeysAreClampedAndMissingKeysKeepDefaults) {
  RtsCam rts;
  FlyingCam fly;
  // An empty configuration must leave the built-in values of both cameras alone.
  ApplyCameraSettings(Ini({}).Get(), &rts, &fly);
  EXPECT_EQ(rts.GetMinHeight(), 20);
  EXPECT_EQ(rts.GetMaxHeight(), 75);
  EXPECT_EQ(rts.GetNormalSpeed(), 40);
  EXPECT_EQ(rts.GetFastSpeed(), 160);
  EXPECT_EQ(rts.GetHeightInertia(), 4);
  EXPECT_EQ(fly.GetFastSpeed(), 150);
  EXPECT_EQ(fly.GetNormalSpeed(), 80);
  EXPECT_TRUE(rts.GetYawRestore());

  // One call with values below their limits mixed with valid ones, so that a held key is seen not
  // to disturb its neighbours.
  ApplyCameraSettings(Ini({{"Slope", "0.2"}, {"MinHeight", "0"}, {"MaxHeight", "0"}, {"FlySpeed", "-3"},
                           {"ScrollSpeed", "0"}, {"MoveSpeedNormal", "55"}, {"InvertY", "2"}, {"CameraYawRestore", "0"}})
                          .Get(),
                      &rts, &fly);
  EXPECT_FLOAT_EQ(rts.GetSlope(), 0.5f);
  // Zero limits would divide by zero in the pan and rotation formulas.
  EXPECT_GE(rts.GetMinHeight(), 1);
  EXPECT_GT(rts.GetMaxHeight(), rts.GetMinHeight());
  // Speeds of zero or below end at 1, so the flying camera can still move.
  EXPECT_EQ(fly.GetFastSpeed(), 1);
  EXPECT_EQ(fly.GetNormalSpeed(), 1);
  EXPECT_EQ(rts.GetNormalSpeed(), 55);
  // MoveSpeedNormal changes the normal speed alone; the fast one keeps its default.
  EXPECT_EQ(rts.GetFastSpeed(), 160);
  // Any nonzero number, here 2, switches the flag on; the horizontal key is absent, so that flag
  // stays off.
  EXPECT_TRUE(rts.GetInvertY());
  EXPECT_FALSE(rts.GetInvertX());
  EXPECT_FALSE(rts.GetYawRestore());

  // Just the sign of the setting matters, and zero counts as forwards: 5 gives 1, -3 gives -1, 0
  // gives 1.
  struct Case {
    const char* dir;
    int expected;
  } wheel[] = {{"0", 1}, {"5", 1}, {"1", 1}, {"-1", -1}, {"-3", -1}};
  for (const Case& c : wheel) {
    // The flying camera may be null when just the other one is to be set.
    ApplyCameraSettings(Ini({{"MouseWheelDir", c.dir}}, "Misc").Get(), &rts, nullptr);
    EXPECT_EQ(rts.GetMouseWheelDir(), c.expected) << c.dir;
  }
  auto ud = Ini({{"UpDownSpeed", "240"}});
  EXPECT_EQ(ReadUpDownStep(ud.Get()), 240);
  // A step of zero given to the constructor leaves the lowest height at its default of 20.
  EXPECT_EQ(int(RtsCam(0).GetMinHeight() * 100), 2000);
}

TEST(CameraPlacement, SetCameraKeepsTheLookatInsideTheMap) {
  TAZ::Terrain terrain;
  terrain.Allocate(17);  // 6400 world units, 64 renderer units a side
  BorderHost host;
  SetCameraHost(&host);
  RtsCam rts;
  rts.SetTerrain(&terrain);
  Frame frame;
  rts.SetActive(&frame);
  // Look-at on the edge: both points move inwards by the same amount to the border of 5 units.
  rts.SetCamera({100, -1000, 3000}, {100, 0, 0}, 0);
  // The look-at (1, 0) moves by (4, 5) to (5, 5), and the eye (1, -10) by the same amount to (5,
  // -5). Both keep their offset, so the view direction is unchanged, and the eye may stay outside
  // the map.
  EXPECT_FLOAT_EQ(rts.GetLookat().x, 5);
  EXPECT_FLOAT_EQ(rts.GetLookat().y, 5);
  EXPECT_FLOAT_EQ(rts.GetEye().x, 5);
  EXPECT_FLOAT_EQ(rts.GetEye().y, -5);
  EXPECT_FLOAT_EQ(rts.GetHeight(), 30);
  // The view moves at once, without the lock and with the window inactive.
  ASSERT_FALSE(rts.IsLocked());
  ASSERT_FALSE(KOB::Terminal::IsActive());
  EXPECT_NEAR(frame.position.x, 5, 1e-4f);
  EXPECT_NEAR(frame.position.y, -5, 1e-4f);
  EXPECT_NEAR(frame.position.z, 30, 1e-4f);
  // Row 2 of the rotation is the view direction. Eye to look-at is (0, 10, -30), so its y is 10
  // divided by the length.
  EXPECT_NEAR(frame.rotation[2].y, 10 / std::hypot(10.0f, 30.0f), 1e-4f);
  // A timed move waits for the lock and then arrives after its time.
  rts.SetCamera({3000, 2000, 4000}, {3000, 3000, 0}, 2.0f);
  rts.Update(1.0f);
  // Without the lock the step neither moves the camera nor uses up the move's time; the next one,
  // with the lock, therefore lands exactly halfway.
  EXPECT_FLOAT_EQ(rts.GetLookat().x, 5);
  rts.Lock();
  rts.Update(1.0f);
  // One of two seconds: halfway from 5 to 30 is 17.5.
  EXPECT_NEAR(rts.GetLookat().x, 17.5f, 1e-4f);
  // 2.5 seconds in total is past the end of the move, which must stop at its target and not run
  // on.
  rts.Update(1.5f);
  EXPECT_NEAR(rts.GetLookat().x, 30, 1e-4f);
  EXPECT_NEAR(rts.GetEye().z - rts.GetLookat().z, 40, 1e-4f);
  KOB::Point eye, lookat;
  // Converts back to world units, so the points given to SetCamera come out again.
  rts.GetPosLookat(eye, lookat);
  EXPECT_EQ(lookat.x, 3000);
  EXPECT_EQ(eye.y, 2000);
  // The host is a local of this test, so the pointer is cleared before it goes.
  SetCameraHost(nullptr);
}

TEST(CameraPlacement, ARealmWithoutAStartingViewIsSeenFromTheSouthOfItsMiddle) {
  TAZ::Realm realm("Data/Worlds/Test/");
  auto terrain = std::make_unique<TAZ::Terrain>();
  terrain->Allocate(17);  // 64 renderer units a side
  // A height of 1000 is 10 renderer units. The heights are filled in before ownership of the
  // terrain passes to the realm.
  for (std::size_t i = 0; i < 17 * 17; ++i) terrain->GetHeights()[i] = 1000;
  realm.SetTerrain(std::move(terrain));
  BorderHost host;
  SetCameraHost(&host);
  RtsCam rts;
  // The local pointer is empty after the move, so the camera gets the terrain from the realm,
  // which has to outlive its use here.
  rts.SetTerrain(realm.GetTerrain());
  Frame frame;
  rts.SetActive(&frame);
  rts.SetInitialPosition(&realm);
  // The look-at on the ground at the middle; the eye the look-at distance (40) south of it,
  // 15 units above the ground and so raised to the lowest height (20).
  EXPECT_FLOAT_EQ(rts.GetLookat().x, 32);
  EXPECT_FLOAT_EQ(rts.GetLookat().y, 32);
  EXPECT_FLOAT_EQ(rts.GetLookat().z, 10);
  EXPECT_FLOAT_EQ(rts.GetEye().x, 32);
  EXPECT_FLOAT_EQ(rts.GetEye().y, -8);
  EXPECT_FLOAT_EQ(rts.GetEye().z, 30);
  EXPECT_FLOAT_EQ(frame.position.z, 30);
  // A null realm is accepted and leaves the earlier placement as it was.
  rts.SetInitialPosition(nullptr);  // nothing to place by
  EXPECT_FLOAT_EQ(rts.GetLookat().x, 32);
  SetCameraHost(nullptr);
}

// The sample configuration: a world is first seen from the south, from above at about 50 degrees
// down, and Page Down and Page Up move the eye visibly nearer and farther within the zoom's range.
TEST(CameraPlacement, SampleConfigurationSeesTheWorldFromAboveAndItsPageKeysZoom) {
  KOB::RCPtr<KOB::IFileSystem> root;
  KOB::CreateNativeFS(root, (std::string(ZUN_TEST_DATA) + "/../../data").c_str());
  KOB::FS::SetRoot(root);
  KOB::RCPtr<KOB::IIni> config;
  KOB::LoadIni(config, "config.ini");
  // The root is needed just for loading; the settings are read from the loaded object afterwards.
  KOB::FS::ClearRoot();
  ASSERT_TRUE(config);
  TAZ::Realm realm("Data/Worlds/Test/");
  auto terrain = std::make_unique<TAZ::Terrain>();
  terrain->Allocate(65);  // 256 renderer units a side
  for (std::size_t i = 0; i < 65 * 65; ++i) terrain->GetHeights()[i] = 1000;
  realm.SetTerrain(std::move(terrain));
  // The flag outlives the test, so it is switched off again at the end.
  KOB::Terminal::SetActive(true);
  // The Page key step goes in through the constructor, separately from the settings applied on the
  // next line, which do not carry it.
  RtsCam rts(ReadUpDownStep(config.Get()));
  ApplyCameraSettings(config.Get(), &rts, nullptr);
  rts.SetTerrain(realm.GetTerrain());
  Frame frame;
  rts.SetActive(&frame);
  rts.SetInitialPosition(&realm);
  // Copies, because the frame changes with the key presses below.
  const Vec3 eye = frame.position, at = rts.GetLookat();
  EXPECT_FLOAT_EQ(eye.x, at.x);
  EXPECT_LT(eye.y, at.y) << "not seen from the south";
  // Height over southward distance, turned from radians into degrees; 45 would mean as far up as
  // south.
  const float degrees = std::atan2(eye.z - at.z, at.y - eye.y) * 57.29578f;
  EXPECT_GE(degrees, 40) << "too flat for a view of a town";
  EXPECT_LE(degrees, 65);
  EXPECT_GE(eye.z - at.z, rts.GetMinHeight());
  EXPECT_LE(eye.z - at.z, rts.GetMaxHeight());
  // Reads the frame and look-at afresh on each call, so it measures the view after the latest
  // update.
  const auto distance = [&] {
    const Vec3 d = frame.position - rts.GetLookat();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  };
  const float start = distance();
  // Five key presses, with an update after each to apply the zoom. OnKey returns 0 for a key the
  // camera takes.
  auto press = [&](int vk) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(rts.OnKey({KOB::Terminal::KEY_DOWN, vk, 0}), 0);
      rts.Update(0.01f);
    }
  };
  press(34);  // Page Down
  EXPECT_LT(distance(), start * 0.8f);
  EXPECT_GE(rts.GetZoom(), 0.7f);
  // The first round makes up for the Page Down presses and the second takes the eye beyond the
  // starting distance.
  press(33);  // Page Up
  press(33);
  EXPECT_GT(distance(), start * 1.2f);
  EXPECT_LE(rts.GetZoom(), 1.5f);
  KOB::Terminal::SetActive(false);
}

TEST(CameraPlacement, YawRestoreTurnsBackToPlusY) {
  KOB::Terminal::SetActive(true);
  RtsCam rts;
  Frame frame;
  rts.SetActive(&frame);
  // Turned a quarter: the eye west (+x) of the look-at, looking east along -x.
  rts.SetCamera({4000, 3000, 4000}, {3000, 3000, 0}, 0);
  // The time for a quarter turn, pi / 2, at the four times rotate speed at which the yaw is
  // restored.
  const float seconds = (3.14159265f / 2) / (4 * rts.GetRotateSpeed());
  // The division is cut down to a whole number, so two more steps make sure the turn is complete.
  const int frames = int(seconds / 0.01f) + 2;
  for (int i = 0; i < frames; ++i) rts.Update(0.01f);
  EXPECT_NEAR(rts.GetEye().x, rts.GetLookat().x, 1e-3f);
  EXPECT_LT(rts.GetEye().y, rts.GetLookat().y);
  // The turn must keep the horizontal distance, 40 - 30 = 10, and change just the direction.
  EXPECT_NEAR(rts.GetLookat().y - rts.GetEye().y, 10, 1e-3f);
  KOB::Terminal::SetActive(false);
}

TEST(CameraInput, WheelAndPageKeysFeedTheZoom) {
  KOB::Terminal::SetActive(true);
  RtsCam rts(120);
  Frame frame;
  rts.SetActive(&frame);
  rts.SetCamera({3000, 2000, 4000}, {3000, 3000, 0}, 0);
  // Ten wheel messages are added up and applied once by Update: 1 + 1200 x 0.0003 = 1.36. Applied
  // one at a time they would compound to about 1.42. A result of 0 means the message was taken, 1
  // that it was left to others.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rts.OnMouse({KOB::Terminal::MOUSE_WHEEL, 0, 0, 120}), 0);
  EXPECT_EQ(rts.OnMouse({KOB::Terminal::MOUSE_MOVE, 0, 0, 0}), 1);
  rts.Update(0.01f);
  EXPECT_NEAR(rts.GetZoom(), 1.36f, 1e-5f);
  EXPECT_EQ(rts.OnKey({KOB::Terminal::KEY_DOWN, 34, 0}), 0);
  EXPECT_EQ(rts.OnKey({KOB::Terminal::KEY_DOWN, 65, 0}), 1);
  rts.Update(0.01f);
  // The step of 120 from the constructor acts like a wheel turn of -120 on the zoom reached above.
  EXPECT_NEAR(rts.GetZoom(), 1.36f * (1 - 120 * 0.0003f), 1e-5f);
  KOB::Terminal::SetActive(false);
}

// ---- the camera natives from scripts ----
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"

namespace {

using namespace TAZSC;
using namespace TAZSC::Test;

// Compiles and runs small scripts that call the camera natives. What one script sets is seen by
// the next through the camera rig, as each run has its own scope.
struct CameraNativesTest : ScriptFixture {
  void SetUp() override {
    // Filled in before the base class sets up, so that the natives are registered when scripts are
    // compiled.
    registrars = {XJ::RegisterCameraNatives};
    ScriptFixture::SetUp();
  }
  void TearDown() override {
    // A rig used by the test was a local of its body and is already gone, so the pointer is
    // dropped before the rest is taken down.
    XJ::SetScriptCameras(nullptr);
    ScriptFixture::TearDown();
  }
  s32 Run(const char* source) {
    std::vector<u8> block = CompileScriptSource("test.vqs", source, nullptr);
    EXPECT_FALSE(block.empty()) << source;
    // Stops after the failed check above, since there is no block to run; the -1 is just a filler.
    if (block.empty()) return -1;
    RunScope run(block);
    EXPECT_EQ(run.error, nullptr);
    // The limit ends a script that would loop for ever, and the run state check then reports it as
    // not finished.
    run.in->Execute(100000);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    return run.IntResult();
  }
};

TEST_F(CameraNativesTest, FallBacksWithoutCameras) {
  // With no cameras set the height natives answer -1, a value no held height can have.
  EXPECT_EQ(Run("int f() { return GetCameraMinHeight(); }"), -1);
  EXPECT_EQ(Run("int f() { return GetCameraMaxHeight(); }"), -1);
  EXPECT_EQ(Run("int f() { point p; p = GetCameraPosition(); return p.z(); }"), 0x7FFFFFFF);
  // Returns 1 if either flag is on, otherwise the sum of three values, so 0 shows that all of them
  // fall back to zero or false.
  EXPECT_EQ(Run("int f() { if (IsCameraLocked() || GetCameraYawRestore()) return 1; return GetCameraType() + GetCameraYaw() + GetCameraHeight(); }"), 0);
}

TEST_F(CameraNativesTest, ScriptsPlaceLockAndSwitch) {
  XJ::CameraRig rig;
  XJ::Frame frame;
  rig.SetFrame(&frame);
  rig.SetCameraType(0);
  XJ::SetScriptCameras(&rig);
  // Scripts see world units: the default lowest height of 20 becomes 2000.
  EXPECT_EQ(Run("int f() { return GetCameraMinHeight(); }"), 2000);
  // Eye to look-at runs along +x, which is a heading of 90 degrees.
  EXPECT_EQ(Run("int f() { point e, l; e.Set(1000, 0, 3000); l.Set(2000, 0, 0); SetCamera(e, l); return GetCameraYaw(); }"), 90);
  EXPECT_EQ(Run("int f() { return GetCameraHeight(); }"), 3000);
  EXPECT_EQ(Run("int f() { point p; p = GetCameraLookat(); return p.x(); }"), 2000);
  // The lock is taken on one camera and must still hold after the switch to the other, which the
  // line below checks on the flying camera itself.
  EXPECT_EQ(Run("int f() { LockCamera(); SetCameraType(1); if (IsCameraLocked()) return GetCameraType(); return -1; }"), 1);
  EXPECT_TRUE(rig.flying.IsLocked());
  // The same in the other direction: unlocking while the flying camera is current must leave the
  // first one unlocked after switching back.
  EXPECT_EQ(Run("int f() { UnlockCamera(); SetCameraType(0); InvertMouse(true, false); if (IsCameraLocked()) return -1; return GetCameraType(); }"), 0);
  EXPECT_TRUE(rig.rts.GetInvertX());
  EXPECT_EQ(Run("int f() { SetCameraYawRestore(false); if (GetCameraYawRestore()) return 1; return 0; }"), 0);
}

}  // namespace
