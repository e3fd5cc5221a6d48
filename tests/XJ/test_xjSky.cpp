/*
 * Checks the sky without a device: which images a set ends up with, when a fade starts and stops,
 * the blend colour over time, and the vertices of the band. The sky asks for images through two
 * callbacks, one that may find nothing and one that supplies the error image, and a fake cache
 * answers both. Time is passed in as plain numbers, so a test can step to the exact moment a fade
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "XJ/xjSky.h"

using namespace XJ;

namespace {

// A texture cache stand-in: names in `present` resolve, others are missing; the error image is
// one shared texture.
struct FakeCache {
  std::set<std::string> present;
  std::map<std::string, KOB::RCPtr<Texture>> made;
  // The first request for a name creates the texture and later ones return the same object, as a
  // real cache would.
  KOB::RCPtr<Texture> Make(const std::string& name) {
    auto& t = made[name];
    if (!t) {
      t = KOB::RCPtr<Texture>(new Texture);
      t->name = name;
    }
    return t;
  }
  // Both callbacks keep a pointer to this cache, so it must outlive the sky. The tests declare the
  // cache first for that reason.
  SkyCylinder MakeSky() {
    return SkyCylinder([this](const std::string& n) { return present.count(n) ? Make(n) : nullptr; },
                       [this](const std::string& n) { return Make(n); });
  }
};

// A dash stands for no texture, so the tables can expect an empty slot.
std::string Name(const KOB::RCPtr<Texture>& t) { return t ? t->name : "-"; }

}  // namespace

TEST(Sky, SetSkyReturnsWhetherAnythingChanged) {
  struct Step {
    const char* name;
    int fade, now;
    bool changed, fading;
  };
  // The steps run in order on one sky, and each result depends on the state the step before it
  // left.
  const Step steps[] = {
      {"skies/day", 0, 100, true, false},
      {"SKIES/DAY", 0, 200, false, false},  // same name, no fade: nothing
      {"skies/day", 1000, 300, true, true}, // same name with a time: a fade of identical sets
      {"skies/day", 0, 400, true, false},   // the running fade stops
      {"skies/dusk", 0, 500, true, false},
      {"skies/night", 2000, 600, true, true},
  };
  FakeCache cache;
  SkyCylinder sky = cache.MakeSky();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(sky.SetSky(s.name, s.fade, s.now), s.changed);
    EXPECT_EQ(sky.IsFading(), s.fading);
  }
  EXPECT_EQ(sky.FadeStart(), 600);
  // The end is the time of the call plus the duration: 600 + 2000.
  EXPECT_EQ(sky.FadeEnd(), 2600);
  EXPECT_EQ(sky.GetName(), "skies/night");
}

TEST(Sky, MissingImagesFallBack) {
  struct Case {
    std::set<std::string> present;
    const char *left, *right, *front, *back, *top;
  };
  const char* err = "ui/system/error.dds";
  const Case cases[] = {
      {{"s.right.tga"}, "s.right.tga", "s.right.tga", err, err, "-"},
      {{"s.left.tga", "s.back.tga", "s.top.tga"}, "s.left.tga", "s.left.tga", "s.back.tga", "s.back.tga", "s.top.tga"},
      {{"s.front.tga", "s.right.tga", "s.left.tga"}, "s.left.tga", "s.right.tga", "s.front.tga", "s.front.tga", "-"},
      {{}, err, err, err, err, "-"},
  };
  // A missing side borrows from its opposite, and the error image appears only if both are
  // missing. With the right image alone, left takes right, while front and back get the error
  // image. The caps have no partner and stay empty.
  for (const Case& c : cases) {
    FakeCache cache;
    cache.present = c.present;
    SkyCylinder sky = cache.MakeSky();
    ASSERT_TRUE(sky.SetSky("s", 0, 0));
    const auto& set = sky.Current();
    EXPECT_EQ(Name(set.left), c.left);
    EXPECT_EQ(Name(set.right), c.right);
    EXPECT_EQ(Name(set.front), c.front);
    EXPECT_EQ(Name(set.back), c.back);
    EXPECT_EQ(Name(set.top), c.top);
    EXPECT_EQ(Name(set.bottom), "-");
  }
}

TEST(Sky, FadeKeepsThePreviousSetUntilItEnds) {
  FakeCache cache;
  cache.present = {"a.left.tga", "b.left.tga"};
  SkyCylinder sky = cache.MakeSky();
  sky.SetSky("a", 0, 0);
  EXPECT_FALSE(sky.Previous().left);
  sky.SetSky("b", 1000, 5000);
  EXPECT_EQ(Name(sky.Previous().left), "a.left.tga");
  EXPECT_EQ(Name(sky.Current().left), "b.left.tga");
  // Halfway through, 500 * 255 / 1000 = 127.5, cut to 127, or 0x7F in each channel.
  EXPECT_EQ(sky.AdvanceFade(5500), 0x7F7F7Fu);
  EXPECT_EQ(sky.AdvanceFade(6000), 0xFFFFFFu);  // the end itself still fades
  EXPECT_TRUE(sky.Previous().left);
  // One step past the end, the call itself ends the fade and lets go of the previous set.
  EXPECT_EQ(sky.AdvanceFade(6001), 0u);
  EXPECT_FALSE(sky.IsFading());
  EXPECT_FALSE(sky.Previous().left);
  // A change without a fade drops both sets' old images at once.
  sky.SetSky("a", 1000, 7000);
  sky.SetSky("b", 0, 7100);
  EXPECT_FALSE(sky.Previous().left);
  EXPECT_EQ(Name(sky.Current().left), "b.left.tga");
}

TEST(Sky, BlendColours) {
  struct Case {
    int now, start, end;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {1000, 1000, 2000, 0x000000},
      {1500, 1000, 2000, 0x7F7F7F},
      {1999, 1000, 2000, 0xFEFEFE},
      {2000, 1000, 2000, 0xFFFFFF},
      {0, 0, 0, 0},  // no fade
      // A fade of almost three hours: the product exceeds 32 bits and must not wrap.
      {9000000, 0, 10000000, 0xE5E5E5},
  };
  // The long fade gives 9000000 * 255 = 2295000000, more than a signed 32-bit number can hold.
  // Divided by 10000000 it is 229, or 0xE5.
  for (const Case& c : cases) EXPECT_EQ(SkyBlendColor(c.now, c.start, c.end), c.colour) << c.now;
}

TEST(Sky, BandGeometry) {
  const auto g = SkyCylinder::BuildGeometry(80, -60);  // swapped and clamped to -45..45
  EXPECT_NEAR(g.lowAngle, -0.785398f, 1e-5f);
  EXPECT_NEAR(g.highAngle, 0.785398f, 1e-5f);
  // The band has a radius of 20 and starts at 45 degrees, so x and y are 20 * cos 45 = 14.14. Its
  // height is 20 * tan of the angle, here 20. Even vertices are on the upper edge, odd ones on the
  // lower.
  EXPECT_NEAR(g.vertices[0].x, 14.1421f, 1e-3f);
  EXPECT_NEAR(g.vertices[0].y, 14.1421f, 1e-3f);
  EXPECT_NEAR(g.vertices[0].z, 20.0f, 1e-3f);
  EXPECT_NEAR(g.vertices[1].z, -20.0f, 1e-3f);
  // Eleven columns span 90 degrees in steps of 9, so column 5 is at 45 + 45 = 90 degrees and u is
  // 5 / 10.
  EXPECT_NEAR(g.vertices[10].x, 0.0f, 1e-3f);  // k = 5: straight along +y
  EXPECT_NEAR(g.vertices[10].y, 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(g.vertices[10].u, 0.5f);
  EXPECT_NEAR(g.vertices[21].x, -14.1421f, 1e-3f);
  EXPECT_FLOAT_EQ(g.vertices[21].v, 1.0f);
  const std::uint16_t first[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.indices[i], first[i]);
  // Ten quads of six indices make 60, and the last one names the last of the 22 vertices.
  EXPECT_EQ(g.indices[59], 21);
  const auto e = SkyCylinder::BuildGeometry(-10, 35);
  EXPECT_NEAR(e.vertices[0].z, 20.0f * std::tan(35.0f * 0.0174533f), 1e-3f);
  EXPECT_NEAR(e.vertices[1].z, 20.0f * std::tan(-10.0f * 0.0174533f), 1e-3f);
}
