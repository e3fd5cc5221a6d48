// The render configuration: defaults, reading rules, ranges, the sun rule, the GPU class and what
// Apply requests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "TAZ/geSceneParams.h"
#include "XJ/xjRenderConfig.h"

using namespace XJ;

namespace {

// Feeds short INI texts to the render configuration and checks the values it ends up with. Ini
// wraps the keys in a [RenderConfig] section, and ReadFrom passes the result to
// RenderConfig::Create and hands back the shared configuration, so most tests are tables of keys
// and expected fields. Apply is tested by changing that configuration and looking at which reload
// flags come up. The last two tests follow the values into TAZ::SceneParams, whose timed values
// ramp between two points in time.
KOB::RCPtr<KOB::IIni> Ini(const std::string& keys) {
  const std::string text = "[RenderConfig]\n" + keys;
  KOB::RCPtr<KOB::IIni> ini;
  // The block is built on the data pointer of text, so text has to stay alive until ReadIni is
  // through.
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  return ini;
}

// The configuration is shared and the next call replaces its values, so read what you need from
// the reference before calling again. Keys that are not given take their defaults rather than the
// values of the call before.
const RenderConfig& ReadFrom(const std::string& keys) {
  KOB::RCPtr<KOB::IIni> ini = Ini(keys);
  RenderConfig::Create(ini.Get());
  return RenderConfig::Get();
}

TEST(RenderConfig, DefaultsOfAnEmptySection) {
  const RenderConfig& c = ReadFrom("");
  // Stored as a hundred times the key: 12000 corresponds to ShadowRange=120, just as a key of 3
  // gives 300.
  EXPECT_EQ(c.ShadowRange, 12000);
  EXPECT_EQ(c.MaxInstanceCap, 8);
  EXPECT_FLOAT_EQ(c.ShadowSpheresMul, 1.0f);
  EXPECT_FLOAT_EQ(c.NearZ, 1.0f);
  EXPECT_FLOAT_EQ(c.FarZ, 1000.0f);
  // The key is in degrees and the field in radians, so the default of 90 becomes pi/2.
  EXPECT_NEAR(c.FovAngle, 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(c.SunHeightAngle, 90.0f);
  // Keys without a rule of their own still get values the renderer can work with.
  EXPECT_FLOAT_EQ(c.SunMinHeightAngle, 10.0f);
  EXPECT_FLOAT_EQ(c.SunMaxHeightAngle, 170.0f);
  // The key is a percentage and the field a factor: 150 would give 1.5, and the default is 1.
  EXPECT_FLOAT_EQ(c.FadeDistanceModifier, 1.0f);
  EXPECT_FLOAT_EQ(c.DistanceModifier, 1.0f);
  EXPECT_EQ(c.ShadowmapSize, 1024);
  EXPECT_GT(c.MaxParticles, 0);
  EXPECT_LT(c.BakedBlendStart, c.BakedBlendEnd);
  EXPECT_LT(c.FogStart, c.FogEnd);
  EXPECT_STREQ(c.Skybox.GetText(), "terrain/sky/mountain/morning");
  EXPECT_STREQ(c.RenderPath.GetText(), "GPU_DX9");
  EXPECT_FALSE(c.ReloadShaders);
  EXPECT_EQ(c.terrainPass, 0);
}

// An out-of-range value is handled in one of three ways. A 0 for ShadowRange or MaxInstanceCap
// counts as not given and yields the default; numbers such as ShadowmapSize are held to the
// nearest bound; a texture-set name with a forbidden character becomes empty instead of being
// trimmed. SkyColorUnits follows SkyColor unless it has a key of its own.
TEST(RenderConfig, ReadingRulesOfSingleKeys) {
  struct Case {
    const char* keys;
    // Pairs such as NearZ and FarZ are checked by their relation, so the exact corrected value is
    // left open.
    std::function<bool(const RenderConfig&)> check;
  } cases[] = {
      {"ShadowRange=3", [](const RenderConfig& c) { return c.ShadowRange == 300; }},
      {"ShadowRange=0", [](const RenderConfig& c) { return c.ShadowRange == 12000; }},
      {"MaxInstanceCap=0", [](const RenderConfig& c) { return c.MaxInstanceCap == 8; }},
      {"MaxInstanceCap=4", [](const RenderConfig& c) { return c.MaxInstanceCap == 4; }},
      {"ShadowSpheresMul=0.5", [](const RenderConfig& c) { return c.ShadowSpheresMul == 1.0f; }},
      {"ShadowSpheresMul=2.5", [](const RenderConfig& c) { return c.ShadowSpheresMul == 2.5f; }},
      {"FovAngle=60", [](const RenderConfig& c) { return std::fabs(c.FovAngle - 1.0471976f) < 1e-5f; }},
      {"FadeDistanceModifier=150", [](const RenderConfig& c) { return c.FadeDistanceModifier == 1.5f; }},
      {"ShadowDarkness=41.9", [](const RenderConfig& c) { return c.ShadowDarkness == 41; }},
      {"ObjectCull=2", [](const RenderConfig& c) { return c.ObjectCull; }},
      {"ObjectCull=0", [](const RenderConfig& c) { return !c.ObjectCull; }},
      {"SkyColor=1,2,3", [](const RenderConfig& c) { return c.SkyColor == 0xFF010203u && c.SkyColorUnits == 0xFF010203u; }},
      {"SkyColor=1,2,3\nSkyColorUnits=4,5,6", [](const RenderConfig& c) { return c.SkyColorUnits == 0xFF040506u; }},
      {"RenderPath=GPU_DX7", [](const RenderConfig& c) { return std::string(c.RenderPath.GetText()) == "GPU_DX7"; }},
      {"TextureSet=High_2-b", [](const RenderConfig& c) { return std::string(c.TextureSet.GetText()) == "High_2-b"; }},
      // A texture-set name becomes a folder name: no separators or dots.
      {"TextureSet=../../etc", [](const RenderConfig& c) { return std::string(c.TextureSet.GetText()).empty(); }},
      {"TextureSet=a/b", [](const RenderConfig& c) { return std::string(c.TextureSet.GetText()).empty(); }},
      // Values from a file are held to sound ranges.
      {"ShadowmapSize=100000", [](const RenderConfig& c) { return c.ShadowmapSize == 4096; }},
      {"MaxParticles=-5", [](const RenderConfig& c) { return c.MaxParticles == 0; }},
      {"NearZ=-3", [](const RenderConfig& c) { return c.NearZ > 0; }},
      {"FarZ=0.5\nNearZ=2", [](const RenderConfig& c) { return c.FarZ > c.NearZ; }},
      {"FogStart=500\nFogEnd=100", [](const RenderConfig& c) { return c.FogEnd >= c.FogStart; }},
      {"BakedBlendStart=90\nBakedBlendEnd=20", [](const RenderConfig& c) { return c.BakedBlendEnd > c.BakedBlendStart; }},
      {"FovAngle=720", [](const RenderConfig& c) { return c.FovAngle < 3.1416f; }},
      {"ShadowDarkness=250", [](const RenderConfig& c) { return c.ShadowDarkness == 100; }},
      {"Anisotropy=9", [](const RenderConfig& c) { return c.Anisotropy == 2; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(ReadFrom(c.keys))) << c.keys;
}

// The limits are put in order and held to 10..170, and then the height is held between them. With
// 120 and 30 the range becomes 30..120, so a height of 20 rises to 30. With 20 and 60 the default
// height of 90 drops to 60.
TEST(RenderConfig, SunHeightRule) {
  struct Case {
    const char* keys;
    float lo, hi, height;
  } cases[] = {
      {"SunMinHeightAngle=120\nSunMaxHeightAngle=30\nSunHeightAngle=20", 30, 120, 30},
      {"", 10, 170, 90},  // neither limit given: the full range, not 10..0
      {"SunHeightAngle=5", 10, 170, 10},
      {"SunHeightAngle=175", 10, 170, 170},
      {"SunMinHeightAngle=5\nSunMaxHeightAngle=175\nSunHeightAngle=60", 10, 170, 60},
      {"SunMinHeightAngle=20\nSunMaxHeightAngle=60", 20, 60, 60},
  };
  for (const Case& c : cases) {
    const RenderConfig& r = ReadFrom(c.keys);
    EXPECT_FLOAT_EQ(r.SunMinHeightAngle, c.lo) << c.keys;
    EXPECT_FLOAT_EQ(r.SunMaxHeightAngle, c.hi) << c.keys;
    EXPECT_FLOAT_EQ(r.SunHeightAngle, c.height) << c.keys;
  }
  // The width is clamped to 0..360 and not wrapped: 400 gives 360 rather than 40, and -1 gives 0
  // rather than 359.
  EXPECT_FLOAT_EQ(ReadFrom("SunWidthAngle=400").SunWidthAngle, 360);
  EXPECT_FLOAT_EQ(ReadFrom("SunWidthAngle=-1").SunWidthAngle, 0);
}

// The result is the lower of the requested class and the best one the version allows: GPU_DX9 at
// 0x104 comes down to GPU_DX81, while GPU_DX7 at 0x300 stays. An empty or unknown request counts
// as the best allowed.
TEST(RenderConfig, GpuClassCanOnlyBeLowered) {
  struct Case {
    const char* requested;
    int version;
    const char* expect;
  } cases[] = {
      {"GPU_DX9", 0x104, "GPU_DX81"}, {"", 0x200, "GPU_DX9"},      {"GPU_DX7", 0x300, "GPU_DX7"},
      {"GPU_DX81", 0x300, "GPU_DX81"}, {"junk", 0x300, "GPU_DX9"}, {"GPU_DX9", 0, "GPU_DX7"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(RenderConfig::ResolveGpuClass(c.requested, c.version).GetText(), c.expect)
        << c.requested << " " << c.version;
}

TEST(RenderConfig, LimitedInstancingAdapters) {
  // Both parts must match: the vendor number and a model number found anywhere in the name. A null
  // name is accepted and gives false.
  EXPECT_TRUE(IsLimitedInstancingAdapter(0x1002, "RADEON 9200 Series"));
  EXPECT_TRUE(IsLimitedInstancingAdapter(0x1002, "9000 PRO"));
  EXPECT_FALSE(IsLimitedInstancingAdapter(0x1002, "RADEON 9600"));
  EXPECT_FALSE(IsLimitedInstancingAdapter(0x10DE, "9200"));
  EXPECT_FALSE(IsLimitedInstancingAdapter(0x1002, nullptr));
}

TEST(RenderConfig, ApplyRequestsReloadsForWhatChanged) {
  ReadFrom("TextureSet=High\nPostprocess=Bloom");
  struct Case {
    const char* name;
    std::function<void(RenderConfig&)> change;
    bool shaders, textures, postprocess;
  } cases[] = {
      {"nothing", [](RenderConfig&) {}, false, false, false},
      {"texture set", [](RenderConfig& c) { c.TextureSet = KOB::Atom("Low"); }, false, true, false},
      {"render path", [](RenderConfig& c) { c.RenderPath = KOB::Atom("GPU_DX81"); }, true, false, true},
      {"postprocess", [](RenderConfig& c) { c.Postprocess = KOB::Atom("None"); }, false, false, true},
  };
  // The cases build on each other, since a change made in one stays in the configuration for the
  // next. The first also shows that a freshly created configuration has nothing pending.
  for (const Case& c : cases) {
    RenderConfig& cfg = RenderConfig::Get();
    // The flags are cleared by hand so that those seen below come from this Apply alone.
    cfg.ReloadShaders = cfg.ReloadTextures = cfg.ReloadPostprocess = false;
    c.change(cfg);
    RenderConfig::Apply();
    EXPECT_EQ(cfg.ReloadShaders, c.shaders) << c.name;
    EXPECT_EQ(cfg.ReloadTextures, c.textures) << c.name;
    EXPECT_EQ(cfg.ReloadPostprocess, c.postprocess) << c.name;
    // Applied once, the same copy requests nothing more.
    cfg.ReloadShaders = cfg.ReloadTextures = cfg.ReloadPostprocess = false;
    // The first Apply also took the current values as the new basis for comparison, so a second
    // one finds no difference.
    RenderConfig::Apply();
    EXPECT_FALSE(cfg.ReloadShaders || cfg.ReloadTextures || cfg.ReloadPostprocess) << c.name;
  }
  // A texture set set by a script is held to a plain name too.
  RenderConfig::Get().TextureSet = KOB::Atom("x/../y");
  // Apply writes the corrected name back into the configuration, so the current value itself is
  // empty afterwards.
  RenderConfig::Apply();
  EXPECT_STREQ(RenderConfig::Get().TextureSet.GetText(), "");
}

TEST(RenderConfig, NamedSwitches) {
  // The switches are global, so they are emptied first. A name that was never set reads as false,
  // and toggling it therefore gives true.
  RenderConfig::ClearBools();
  EXPECT_FALSE(RenderConfig::GetBool("Shadow_NoTerrain"));
  RenderConfig::ToggleBool("ForceFPSMap");
  EXPECT_TRUE(RenderConfig::GetBool("ForceFPSMap"));
  EXPECT_FALSE(RenderConfig::GetBool("forcefpsmap"));  // case-sensitive
  RenderConfig::SetBool("ForceFPSMap", false);
  EXPECT_FALSE(RenderConfig::GetBool("ForceFPSMap"));
  RenderConfig::ToggleBool("ForceFPSMap");
  RenderConfig::ToggleBool("ForceFPSMap");
  EXPECT_FALSE(RenderConfig::GetBool("ForceFPSMap"));
}

TEST(RenderConfig, FillSceneParamsSetsConstantRamps) {
  const RenderConfig& c = ReadFrom(
      "FogStart=12.7\nFogEnd=400\nFarZ=900\nShadowDarkness=30\nFogColor=10,20,30\nSunColor=200,100,0\n"
      "SkyColor=1,2,3\nSunWidthAngle=45.5\nSunHeightAngle=60\nSkybox=sky/a");
  TAZ::SceneParams p;
  p.sunBackColor.SetConstant(0xFF0A0B0C);
  c.FillSceneParams(p);
  for (int t : {0, 5000, -100}) {
    // The distance is cut to a whole number before it is multiplied by 100: 12.7 becomes 12 and
    // then 1200, not 1270.
    EXPECT_EQ(p.fogStart.ValueAt(t), 1200);
    EXPECT_EQ(p.fogEnd.ValueAt(t), 40000);
    EXPECT_EQ(p.farPlane.ValueAt(t), 90000);
    EXPECT_EQ(p.shadowDarkness.ValueAt(t), 30);
    // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with full alpha added.
    EXPECT_EQ(p.fogColor.ValueAt(t), 0xFF0A141Eu);
    EXPECT_EQ(p.sunColor.ValueAt(t), 0xFFC86400u);
    EXPECT_EQ(p.skyColorUnits.ValueAt(t), 0xFF010203u);
    // Angles are in thousandths of a degree, again after the fraction is cut: 45.5 gives 45000,
    // not 45500.
    EXPECT_EQ(p.sunWidthAngle.ValueAt(t), 45000);
    EXPECT_EQ(p.sunHeightAngle.ValueAt(t), 60000);
  }
  EXPECT_EQ(p.sunBackColor.ValueAt(0), 0xFF0A0B0Cu);  // left as it was
  EXPECT_EQ(p.skyName, "sky/a");
  EXPECT_TRUE(p.set);
}

TEST(SceneParams, TimedValuesRampLinearlyAndClamp) {
  // The fields are start value, end value, start time and end time. At 1500 half of the ramp has
  // passed, so 100 + 200 x 500 / 1000 = 200; outside the two times the nearer end value holds.
  TAZ::TimedInt v{100, 300, 1000, 2000};
  struct Case {
    int t, expect;
  } cases[] = {{0, 100}, {1000, 100}, {1500, 200}, {2000, 300}, {99999, 300}};
  for (const Case& c : cases) EXPECT_EQ(v.ValueAt(c.t), c.expect) << c.t;
  // Large spans and values do not overflow 32 bits on the way.
  TAZ::TimedInt big{0, 2000000000, 0, 2000000000};
  // Here the product of value span and elapsed time is 2000000000 x 1000000000 = 2 x 10^18, which
  // needs 64 bits although the result fits in 32.
  EXPECT_EQ(big.ValueAt(1000000000), 1000000000);
  TAZ::TimedColor c;
  c.SetConstant(0x80FF0010);
  EXPECT_EQ(c.ValueAt(123), 0x80FF0010u);
}

}  // namespace
