// The scene natives run from compiled scripts against a session's realm: ramps and their
// transitions over game time, light models from their file, the colour picker, particles,
// screenshots through the renderer's null device, and the invalid-object reports.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crColor.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjEngine.h"
#include "XJ/xjParticles.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/shell/GameState.h"
#include "platform/plGfx.h"
#include "support/MemFS.h"

using namespace TAZSC;
using namespace TAZSC::Test;
using KOB::s32;
using KOB::u32;

namespace {

// Lines the engine echoes as errors. The fixture empties the list in SetUp, and tests clear it
// again before a step whose reports they check, so that Reported cannot match an older line.
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }

// Reads a whole light model file into a string. If the file cannot be opened the stream is neither
// good nor at its end, so the expectation fails with the file's name and the text is empty.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/lightmodels/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

// Writes a colour as the signed number a script literal needs: 0x80FF7F01 becomes -2130739455.
std::string Int(u32 v) { return std::to_string(s32(v)); }

// A session whose realm is made here: folder "Data/Worlds/valley", class "Realm" with the
// weather members, default scene parameters.
struct Session : TAZ::GameSession {
  // Called when the session starts, so the "Realm" class must be loaded by then: the instance made
  // here takes its weather members from it.
  TAZ::Realm* CreateRealm(const char* folder) override {
    auto* realm = new TAZ::Realm(folder);
    realm->GetClassInstance().Init(KOB::Atom("Realm"));
    auto scene = std::make_unique<TAZ::SceneParams>();
    scene->SetNewRealmDefaults();
    realm->SetSceneParams(std::move(scene));
    return realm;
  }
};

// Runs script bodies against a live session whose files are all in memory. Tests change the realm
// through Run, move the clock with Advance, and check the scene parameters, the realm's members
// and the captured error lines.
struct SceneNatives : ScriptFixture {
  void SetUp() override {
    // The list of native registrars is filled before the base SetUp, so that it is complete when
    // that runs.
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjectNatives, ZUN::RegisterSceneNatives};
    ScriptFixture::SetUp();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
    TAZ::CreateThreadManagers();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    // The class files must be in the memory file system before LoadClasses reads the folder, and
    // the classes must be loaded before the session starts and makes its realm.
    mem->Put("classes/Realm.sc.xml",
             "<class><member_int id=\"rain_intensity\"/><member_str id=\"current_weather\"/></class>");
    mem->Put("classes/ParSystem.sc.xml", "<class/>");
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    session = std::make_unique<Session>();
    ASSERT_TRUE(session->Start("Data/Worlds/valley", 0));
    // The light model document, the developer flag and the placed particles outlive a test, so
    // each test starts by resetting them.
    ZUN::ForgetLightModelDocument();
    ZUN::SetDeveloperMode(false);
    XJ::Particles::Clear();
  }
  // Takes things down roughly in reverse: the session ends while the class and thread managers
  // still exist, and the file system root goes after them. The particle detail returns to 100
  // because one test changes it.
  void TearDown() override {
    XJ::ColorPicker::Destroy();
    XJ::Particles::Done();
    XJ::Particles::SetDetail(100);
    ZUN::ForgetLightModelDocument();
    ZUN::SetDeveloperMode(false);
    session->End();
    session.reset();
    TAZ::DestroyClassManager();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  // Compiles the text as the body of a function without parameters that returns an int, which is
  // why bodies run only for their effect still end in "return 0;".
  s32 Run(const std::string& body) { return RunIntBody("", body, ArgPacker()); }
  TAZ::Realm& R() { return *session->GetRealm(); }
  TAZ::SceneParams& P() { return *R().GetSceneParams(); }
  // Advances game time by ms (real time at normal speed).
  void Advance(s32 ms) {
    // Update takes the total real time, not a step, so the sum is kept here. While the session is
    // paused the sum still grows but game time stands still.
    realTime += ms;
    session->Update(realTime);
  }
  // Looks for the text anywhere in a captured line, so a test can name just the part of the
  // message it cares about.
  bool Reported(const std::string& text) const {
    for (const std::string& l : g_Errors)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // These two read members of the realm's class instance that exist because SetUp's Realm class
  // file declares them.
  std::string Weather() { return R().GetClassInstance().GetMemberString(KOB::Atom("current_weather")); }
  s32 Rain() { return R().GetClassInstance().GetMemberInt(KOB::Atom("rain_intensity")); }

  std::unique_ptr<Session> session;
  KOB::RCPtr<KOBTest::MemFS> mem;
  s32 realTime = 0;
};

TEST_F(SceneNatives, EveryRampReadsBackWhatItsSetterStores) {
  struct Case {
    const char* set;
    const char* get;
    s32 expected;
  } const cases[] = {
      {"SetFogRange(120, 480, 0);", "GetFogStart()", 120},
      {"SetFogRange(120, 480, 0);", "GetFogEnd()", 480},
      {"SetFarZ(9000, 0);", "GetFarZ()", 9000},
      {"SetShadowDarkness(-5, 0);", "GetShadowDarkness()", -5},
      {"SetSunPos(45, 30, 0);", "GetSunWidth()", 45},
      {"SetSunPos(45, 30, 0);", "GetSunHeight()", 30},
      {"SetPostprocParam(3, 77, 0);", "GetPostprocParam(3)", 77},
      {"SetPostprocParam(0, -1, 0);", "GetPostprocParam(0)", -1},
      {"SetFogColor(-8355712, 0);", "GetFogColor()", s32(0xFF808080u)},
      {"SetSunColor(16711680, 0);", "GetSunColor()", 0x00FF0000},  // 0xRRGGBB: alpha 0
      {"SetSunBackColor(-16777216, 0);", "GetSunBackColor()", s32(0xFF000000u)},
      {"SetSkyColor(305419896, 0);", "GetSkyColor()", 0x12345678},
      {"SetSkyColorUnits(-1, 0);", "GetSkyColorUnits()", -1},
      // Angles beyond the int range when scaled are held to it.
      {"SetSunPos(3000000, -3000000, 0);", "GetSunWidth()", INT_MAX / 1000},
      {"SetSunPos(3000000, -3000000, 0);", "GetSunHeight()", INT_MIN / 1000},
  };
  // Duration 0 makes the setter take effect at once, so the getter in the same script already sees
  // the new value.
  for (const Case& c : cases)
    EXPECT_EQ(Run(std::string(c.set) + " return " + c.get + ";"), c.expected) << c.set;
  EXPECT_TRUE(g_Errors.empty()) << g_Errors.front();
  // Angles are stored in thousandths: 3000000 would be 3000000000, past the int range, so INT_MAX
  // is stored and the getter returns 2147483647 / 1000 = 2147483.
  EXPECT_EQ(P().sunWidthAngle.ValueAt(0), INT_MAX);
}

TEST_F(SceneNatives, TransitionsRunOverGameTimeTruncateAndStopWhilePaused) {
  // Fixed starting values, so that the in-between values below can be worked out by hand.
  P().fogColor.SetConstant(0xFF000000);
  P().fogEnd.SetConstant(0);
  // To 0x807F FF01 in red, green, blue, alpha order over 1000 ms.
  Run("SetFogColor(" + Int(0x80FF7F01u) + ", 1000); return 0;");
  Advance(500);
  // alpha 255 + (500 x -127) / 1000 = 255 - 63; red 127; green 63; blue 0.
  EXPECT_EQ(u32(Run("return GetFogColor();")), 0xC07F3F00u);
  // The fog range is set during the pause, so its transition begins at the game time the pause
  // holds. 700 ms of real time then move neither this ramp nor the colour.
  session->SetPaused(true);
  Run("SetFogRange(0, 1000, 1000); return 0;");
  Advance(700);
  EXPECT_EQ(Run("return GetFogEnd();"), 0);
  EXPECT_EQ(u32(Run("return GetFogColor();")), 0xC07F3F00u);
  session->SetPaused(false);
  // These 500 ms bring the fog end half way from 0 to 1000. They also complete the 1000 ms of the
  // colour transition begun before the pause.
  Advance(500);
  EXPECT_EQ(Run("return GetFogEnd();"), 500);
  // A new transition goes on from the value reached: 500 to 0 over 500 ms.
  Run("SetFogRange(0, 0, 500); return 0;");
  Advance(250);
  EXPECT_EQ(Run("return GetFogEnd();"), 250);
  // Going well past the end of a transition leaves the target value in place; nothing overshoots.
  Advance(1000);
  EXPECT_EQ(Run("return GetFogEnd();"), 0);
  EXPECT_EQ(u32(Run("return GetFogColor();")), 0x80FF7F01u);
}

// The setter and the getter each report the bad index under their own name, and the getter answers
// 0. INT_MAX stands for indexes far beyond the array.
TEST_F(SceneNatives, PostprocessingIndexOutsideTheFourIsReportedAndNeutral) {
  for (const char* index : {"-1", "4", "2147483647"}) {
    g_Errors.clear();
    EXPECT_EQ(Run(std::string("SetPostprocParam(") + index + ", 5, 0); return GetPostprocParam(" +
                  index + ");"),
              0);
    EXPECT_TRUE(Reported("out of range 0 to 3 in function SetPostprocParam")) << index;
    EXPECT_TRUE(Reported("out of range 0 to 3 in function GetPostprocParam")) << index;
  }
  // None of the refused writes of 5 may have landed in one of the real ramps.
  for (const TAZ::TimedInt& ramp : P().postprocParams) EXPECT_EQ(ramp.ValueAt(0), 0);
}

TEST_F(SceneNatives, WithoutARealmTheSceneNativesAreNeutral) {
  // After this there is no realm. The natives then return 0 and stay silent, even SetLightModelEx,
  // whose file does not exist here and would be reported if a realm were present. TearDown later
  // ends the same session a second time.
  session->End();
  EXPECT_EQ(Run("SetFogRange(1, 2, 0); SetSunColor(5, 0); PickColor(\"fogcolor\", 1);"
                " SetLightModelEx(\"\", \"noon\", 0); return GetFogEnd() + GetSunColor();"),
            0);
  EXPECT_TRUE(g_Errors.empty());
}

// The section is looked up as "folder:model", then as the model alone, then as "default". For
// example "desert:noon" is not in the file, so "noon" is taken; with no match at all the result is
// empty.
TEST(LightModelSections, PairThenModelThenDefault) {
  KOB::RCPtr<KOB::IIni> good, noDefault;
  const std::string a = Fixture("good.ini"), b = Fixture("no-default-section.ini");
  KOB::ReadIni(good, KOB::CreateStaticMemBlock(a.data(), u32(a.size())));
  KOB::ReadIni(noDefault, KOB::CreateStaticMemBlock(b.data(), u32(b.size())));
  struct Case {
    KOB::IIni* doc;
    const char* folder;
    const char* model;
    const char* section;
  } const cases[] = {
      {good.Get(), "river", "noon", "river:noon"}, {good.Get(), "", "noon", "noon"},
      {good.Get(), "desert", "noon", "noon"},      {good.Get(), "river", "night", "default"},
      {good.Get(), "", "", "default"},             {noDefault.Get(), "", "noon", "noon"},
      {noDefault.Get(), "river", "night", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZUN::ChooseLightModelSection(*c.doc, c.folder, c.model), c.section)
        << c.folder << ":" << c.model;
}

TEST_F(SceneNatives, LightModelSetsEveryRampTheSkyAndTheRealmsWeather) {
  mem->Put(ZUN::kLightModelFile, Fixture("good.ini"));
  Run("SetLightModelEx(\"\", \"noon\", 0); return 0;");
  ASSERT_TRUE(g_Errors.empty()) << g_Errors.front();
  // The RGB key wins over the HSB key; HSB alone is converted.
  EXPECT_EQ(P().sunColor.ValueAt(0), 0xFFFFFFF0u);
  EXPECT_EQ(P().skyColor.ValueAt(0), 0xFF00FF00u);
  // The expected fog colour is computed with the same conversion from hue 0, saturation 0 and
  // brightness 50, so the check does not depend on its rounding.
  EXPECT_EQ(P().fogColor.ValueAt(0), KOB::Color::HSVToARGB(0, 0, 50));
  EXPECT_EQ(P().sunBackColor.ValueAt(0), 0xFF0000FFu);
  EXPECT_EQ(Run("return GetSunWidth();"), 45);
  EXPECT_EQ(Run("return GetSunHeight();"), 80);
  EXPECT_EQ(Run("return GetFogStart();"), 600);
  EXPECT_EQ(Run("return GetFogEnd();"), 3000);
  EXPECT_EQ(Run("return GetFarZ();"), 4000);
  EXPECT_EQ(Run("return GetShadowDarkness();"), 35);
  EXPECT_EQ(P().skyName, "sky/mountain/noon");
  EXPECT_EQ(Weather(), "Noon");
  EXPECT_EQ(Rain(), 0);

  // The pair's section, with a transition of 1000 ms: half way after 500.
  Run("SetLightModelEx(\"river\", \"noon\", 1000); return 0;");
  // Fog start is half way from 600 to 700, and postprocessing value 2 half way from 0 to 3, cut to
  // 1. The description, rain and sky name do not ramp: they already hold the new section's values.
  Advance(500);
  EXPECT_EQ(Run("return GetFogStart();"), 650);
  EXPECT_EQ(Run("return GetPostprocParam(2);"), 1);
  EXPECT_EQ(Weather(), "Noon by the river");
  EXPECT_EQ(Rain(), 12);
  EXPECT_EQ(P().skyName, "sky/mountain/river");
  Advance(500);
  // Packs two values into one result: 2 * 100 + 3 shows both ramps at their targets.
  EXPECT_EQ(Run("return GetPostprocParam(1) * 100 + GetPostprocParam(2);"), 203);
}

TEST_F(SceneNatives, BrokenLightModelFilesAreReportedOrReadAsZero) {
  // No file: reported, nothing changes.
  g_Errors.clear();
  Run("SetLightModelEx(\"\", \"noon\", 0); return 0;");
  EXPECT_TRUE(Reported("Cannot read Data/LightModelOverride.ini"));
  // 50 is the fog start that the realm got from its default scene parameters, as 200 is the
  // default fog end checked below.
  EXPECT_EQ(Run("return GetFogStart();"), 50);

  // Neither the model nor "default": reported, nothing changes.
  mem->Put(ZUN::kLightModelFile, Fixture("no-default-section.ini"));
  // Needed because a document, once read, is kept; without this call the newly put file might not
  // be looked at.
  ZUN::ForgetLightModelDocument();
  g_Errors.clear();
  Run("SetLightModelEx(\"river\", \"night\", 0); return 0;");
  EXPECT_TRUE(Reported("No light model \"night\" and no \"default\""));
  EXPECT_EQ(Run("return GetFogEnd();"), 200);

  // Expected values after applying each file. Keys a file lacks read as 0 and still overwrite the
  // ramps, so a 0 here is a value that was set, not one left from the case before.
  struct Case {
    const char* file;
    s32 fogStart, fogEnd, farZ, sunHeight, sunWidth;
    u32 sunColor;
  } const cases[] = {
      // The reader takes a colour of two parts with blue 0.
      {"colour-with-two-parts.ini", 500, 0, 0, 0, 0, 0xFFFF8000u},
      // Scaled distances and angles are held to the int range.
      {"distance-overflows-int.ini", INT_MAX, INT_MIN, INT_MAX, INT_MAX / 1000, INT_MIN / 1000, 0},
      {"truncated-after-key.ini", 500, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    mem->Put(ZUN::kLightModelFile, Fixture(c.file));
    ZUN::ForgetLightModelDocument();
    g_Errors.clear();
    Run("SetLightModelEx(\"\", \"any\", 0); return 0;");
    // Odd contents are not an error: unlike a missing file or section, they are applied without a
    // report.
    EXPECT_TRUE(g_Errors.empty()) << c.file << ": " << g_Errors.front();
    EXPECT_EQ(Run("return GetFogStart();"), c.fogStart) << c.file;
    EXPECT_EQ(Run("return GetFogEnd();"), c.fogEnd) << c.file;
    EXPECT_EQ(Run("return GetFarZ();"), c.farZ) << c.file;
    // The angle getters divide the stored thousandths by 1000, so a value held at the int limit
    // comes back as the limit / 1000, while the distances above come back as the limit itself.
    EXPECT_EQ(Run("return GetSunHeight();"), c.sunHeight) << c.file;
    EXPECT_EQ(Run("return GetSunWidth();"), c.sunWidth) << c.file;
    EXPECT_EQ(P().sunColor.ValueAt(0), c.sunColor) << c.file;
  }
}

// The second file has a fog end but neither sky image nor description. The fog end of 1000 proves
// that it was applied, so the old sky and weather were kept on purpose and not because nothing
// happened.
TEST_F(SceneNatives, WithoutSkyImageOrDescriptionTheSkyAndWeatherStay) {
  mem->Put(ZUN::kLightModelFile, Fixture("good.ini"));
  Run("SetLightModelEx(\"\", \"noon\", 0); return 0;");
  mem->Put(ZUN::kLightModelFile, Fixture("no-sky-no-description.ini"));
  ZUN::ForgetLightModelDocument();
  Run("SetLightModelEx(\"\", \"noon\", 0); return 0;");
  EXPECT_EQ(P().skyName, "sky/mountain/noon");
  EXPECT_EQ(Weather(), "Noon");
  EXPECT_EQ(Run("return GetFogEnd();"), 1000);
}

// No section is named "x", so "default" is used throughout. The second call still gives 10
// although the file now says 20; in developer mode each call reads the file again and gives 20,
// then 30.
TEST_F(SceneNatives, TheFileIsReadOnceUnlessInDeveloperMode) {
  mem->Put(ZUN::kLightModelFile, "[default]\nShadow=10\n");
  Run("SetLightModelEx(\"\", \"x\", 0); return 0;");
  mem->Put(ZUN::kLightModelFile, "[default]\nShadow=20\n");
  EXPECT_EQ(Run("SetLightModelEx(\"\", \"x\", 0); return GetShadowDarkness();"), 10);
  ZUN::SetDeveloperMode(true);
  EXPECT_EQ(Run("SetLightModelEx(\"\", \"x\", 0); return GetShadowDarkness();"), 20);
  mem->Put(ZUN::kLightModelFile, "[default]\nShadow=30\n");
  EXPECT_EQ(Run("SetLightModelEx(\"\", \"x\", 0); return GetShadowDarkness();"), 30);
}

// The whole value has to match, so "yes please" is off, and so are an empty and a null value.
TEST(DeveloperFlag, YesOneOrTrueInAnyCase) {
  struct Case {
    const char* value;
    bool on;
  } const cases[] = {{"yes", true}, {"1", true}, {"TRUE", true}, {"Yes", true}, {"no", false},
                     {"0", false},  {"", false}, {nullptr, false}, {"yes please", false}};
  for (const Case& c : cases) EXPECT_EQ(ZUN::IsDeveloperFlag(c.value), c.on) << (c.value ? c.value : "null");
}

TEST_F(SceneNatives, PickColorOpensOnTheNamedColourInAnyCase) {
  namespace CP = XJ::ColorPicker;
  Run("PickColor(\"fogcolor\", 2); return 0;");  // no picker: nothing
  EXPECT_FALSE(CP::IsShown());
  CP::Create();
  CP::ColorAccess* access = nullptr;
  int opened = 0;
  // Ties the name used by the script to the scene ramp it should open, through a pointer to
  // member. The mixed letter cases check that the lookup ignores case.
  struct Case {
    const char* name;
    TAZ::TimedColor TAZ::SceneParams::*color;
  } const cases[] = {{"FOGCOLOR", &TAZ::SceneParams::fogColor},
                     {"SunColor", &TAZ::SceneParams::sunColor},
                     {"skycolor", &TAZ::SceneParams::skyColor},
                     {"sunBackColor", &TAZ::SceneParams::sunBackColor}};
  for (const Case& c : cases) {
    // The ramp is emptied and then set to a known colour, so nothing is left of an earlier case.
    // Its red part, 0x10, is what the picker should start with.
    P().*c.color = {};
    (P().*c.color).SetConstant(0xFF102030);
    // -1 cannot be a colour part, so it shows whether PickColor wrote a new start colour. The
    // unknown names further down must leave it at -1.
    CP::GetPicker()->startColor[0] = -1;
    Run(std::string("PickColor(\"") + c.name + "\", 3); return 0;");
    access = CP::GetAccess();
    ASSERT_NE(access, nullptr) << c.name;
    opened += CP::GetPicker()->startColor[0] == 0x10;
    EXPECT_STREQ(CP::GetName(), c.name);
    EXPECT_EQ(CP::GetPicker()->previewPercent, 3);
    int r = 0, g = 0, b = 0;
    // The access object reads the ramp itself, and the three parts are put together again as
    // 0xRRGGBB without alpha.
    access->Get(&r, &g, &b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 0x102030) << c.name;
  }
  EXPECT_EQ(opened, 4);
  for (const char* other : {"skycolorunits", "fog", ""}) {
    CP::GetPicker()->startColor[0] = -1;
    Run(std::string("PickColor(\"") + other + "\", 1); return 0;");
    EXPECT_EQ(CP::GetPicker()->startColor[0], -1) << other;
  }

  // The picker's change is immediate and ends the running transition.
  Run("PickColor(\"fogcolor\", 1); SetFogColor(0, 1000); return 0;");
  Advance(300);
  // The access pointer fetched in the loop is used again and now reaches the fog colour, the one
  // picked last. Blue 300 is held to 255, which gives 0xFF0102FF.
  access->Set(1, 2, 300);
  EXPECT_EQ(u32(Run("return GetFogColor();")), 0xFF0102FFu);
  // By now the script's transition to 0 would be over, so an unchanged colour shows that the
  // picker really replaced it.
  Advance(1000);
  EXPECT_EQ(u32(Run("return GetFogColor();")), 0xFF0102FFu);

  // The picker stays open while the realm goes and another comes: it reaches only the live one.
  session->End();
  // Starting from 7 shows that Get writes zeros when there is no realm instead of leaving its
  // arguments alone.
  int r = 7, g = 7, b = 7;
  access->Get(&r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  // With no realm this has nothing to change. The next Set, after a new realm has started, must
  // reach that realm's fog colour, so the access may not hold on to the old one.
  access->Set(9, 9, 9);
  ASSERT_TRUE(session->Start("Data/Worlds/hill", 0));
  access->Set(4, 5, 6);
  EXPECT_EQ(P().fogColor.ValueAt(0), 0xFF040506u);
}

TEST_F(SceneNatives, ParticleSystemsArePlacedInRendererUnitsOrReported) {
  // The effect file must exist before Init, since a name that is not known by then is refused when
  // placed.
  mem->Put("particles/fire.par.xml", "<p/>");
  XJ::Particles::Init("particles");
  EXPECT_EQ(Run("ParticlePlace(\"particles/fire\", Point(150, -250, 2147483647)); return 0;"), 0);
  ASSERT_EQ(XJ::Particles::GetPlacedSystems().size(), 1u);
  const auto& s = dynamic_cast<const XJ::Particles::RenderObj&>(*XJ::Particles::GetPlacedSystems()[0]);
  // World units are hundredths of renderer units: 150 becomes 1.5 and -250 becomes -2.5. The
  // largest int checks that the scaling is done in floating point and does not overflow.
  EXPECT_FLOAT_EQ(s.GetPosition().x, 1.5f);
  EXPECT_FLOAT_EQ(s.GetPosition().y, -2.5f);
  EXPECT_FLOAT_EQ(s.GetPosition().z, float(2147483647) * 0.01f);
  // Names must match a known effect exactly: other letter case, a parent step, the file extension
  // and an empty name are each reported and place nothing.
  for (const char* bad : {"particles/smoke", "", "../particles/fire", "particles/Fire", "particles/fire.par.xml"}) {
    g_Errors.clear();
    Run(std::string("ParticlePlace(\"") + bad + "\", Point(0, 0, 0)); return 0;");
    EXPECT_TRUE(Reported(std::string("Attempt to place invalid particle system ") + bad)) << bad;
  }
  EXPECT_EQ(XJ::Particles::GetPlacedSystems().size(), 1u);
  // A reload rereads the known files; a file added later is not one of them.
  mem->Put("particles/smoke.par.xml", "<p/>");
  g_Errors.clear();
  Run("ParticlesReload(); ParticlePlace(\"particles/fire\", Point(0, 0, 0)); return 0;");
  EXPECT_TRUE(g_Errors.empty());
  // The system placed before the reload is still counted, next to the one just placed.
  EXPECT_EQ(XJ::Particles::GetPlacedSystems().size(), 2u);
  Run("ParticlePlace(\"particles/smoke\", Point(0, 0, 0)); return 0;");
  EXPECT_TRUE(Reported("Attempt to place invalid particle system particles/smoke"));
  // The detail is stored as given, without a lower limit; TearDown sets it back.
  EXPECT_EQ(Run("SetParticleDetail(-3); return GetParticleDetail();"), -3);
  XJ::Particles::Done();
}

TEST_F(SceneNatives, PlaceParticlesMakesAParSystemObjectOnTheRealm) {
  // Shared start of the scripts: it declares the variables and turns the realm's handle into an
  // object the natives can be called on.
  const std::string realm = "object r; object o; string n; r = IntToObj(" +
                            std::to_string(R().GetHandle()) + ");";
  struct Case {
    const char* name;
    const char* effect;  // null: no object
    bool extensionReported;
  } const cases[] = {
      {"Fire/Big", "fire/big", false},
      {"PARTICLES/SELECTION.PAR.XML", "particles/selection", true},
      {".par.xml", ".par.xml", false},  // not longer than 8 characters
      {"", nullptr, false},
  };
  // Names are stored in lower case. An extension is reported and cut off, so
  // "PARTICLES/SELECTION.PAR.XML" becomes "particles/selection", but ".par.xml" is only the 8
  // characters of the extension itself and stays whole. An empty name makes no object and no
  // report.
  for (const Case& c : cases) {
    g_Errors.clear();
    const s32 handle = Run(realm + " o = r.PlaceParticles(\"" + c.name +
                           "\"); if (o == null) return 0; return ObjToInt(o);");
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(handle);
    EXPECT_EQ(Reported("must not include the extension"), c.extensionReported) << c.name;
    if (!c.effect) {
      EXPECT_EQ(o, nullptr);
      EXPECT_TRUE(g_Errors.empty()) << c.name;
      continue;
    }
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_STREQ(o->GetParticles().GetText(), c.effect);
    // Reads the name back through the script and then clears it. The result tells which step
    // failed: 1 for the name, 2 for the clearing.
    EXPECT_EQ(Run("object o; o = IntToObj(" + std::to_string(handle) +
                  "); if (o.GetParticlesName() != \"" + c.effect + "\") return 1;"
                  " o.KillParticles(); if (o.GetParticlesName() != \"\") return 2; return 0;"),
              0);
  }
  // A name as long as the working buffer is refused.
  g_Errors.clear();
  // Doubling "a" gives lengths 1, 2, 4 and so on up to 2048, one more than the 2047 bytes allowed.
  EXPECT_EQ(Run(realm + " n = \"a\"; while (strlen(n) < 2048) n = n + n;"
                " if (r.PlaceParticles(n) == null) return 0; return 1;"),
            0);
  EXPECT_TRUE(Reported("Particle system name longer than 2047 bytes"));
}

TEST_F(SceneNatives, InvalidObjectsAreReportedUnderTheirNamesWithNeutralResults) {
  // A handle that names no live object.
  auto* gone = new TAZ::GameObject;
  // The handle is read while the object lives and used after it is deleted, so the script holds a
  // number that no longer leads to an object.
  const std::string stale = "object o; o = IntToObj(" + std::to_string(gone->GetHandle()) + ");";
  delete gone;
  struct Case {
    const char* call;
    const char* message;
  } const cases[] = {
      {"if (o.PlaceParticles(\"fire\") != null) return 1;", "realm::PlaceParticles"},
      {"if (o.GetParticlesName() != \"\") return 1;", "object::GetParSystemName"},
      {"o.KillParticles();", "object::KillParticles"},
      {"if (o.GetNumVertices() != 0) return 1;", "object::GetNumVertices"},
      {"if (o.GetNumTris() != 0) return 1;", "object::GetNumTris"},
  };
  // The message carries the native's registered name, which can differ from the script's:
  // GetParticlesName reports as object::GetParSystemName. Each call must also give its neutral
  // result, null, empty or 0.
  for (const Case& c : cases) {
    g_Errors.clear();
    EXPECT_EQ(Run(stale + c.call + " return 0;"), 0) << c.call;
    EXPECT_TRUE(Reported(std::string("Invalid object in function ") + c.message)) << c.call;
  }
  // A live object that is no realm cannot hold particles.
  g_Errors.clear();
  auto* plain = new TAZ::GameObject;
  EXPECT_EQ(Run("object o; o = IntToObj(" + std::to_string(plain->GetHandle()) +
                "); if (o.PlaceParticles(\"fire\") != null) return 1; return 0;"),
            0);
  EXPECT_TRUE(Reported("Invalid object in function realm::PlaceParticles"));
  delete plain;
}

// Without an engine even "../x.png" goes unreported, although the same kind of name is refused
// aloud once an engine exists.
TEST_F(SceneNatives, WithoutARendererTheRendererNativesDoNothing) {
  EXPECT_EQ(Run("WriteScreenshot(); WriteScreenshot(\"../x.png\"); SetCameraOffset(5, 5);"
                " GenerateBillboards(); WriteBakedTerrain(\"t.png\"); SetSkybox(\"a\");"
                " if (GetSkybox() != \"\") return 1; if (RenderDeviceName() != \"\") return 2;"
                " return GetFrameNo();"),
            0);
  EXPECT_TRUE(g_Errors.empty()) << g_Errors.front();
  // The scene keeps the sky's name all the same.
  EXPECT_EQ(P().skyName, "a");
}

// The same natives with an engine over a null device.
struct SceneNativesWithEngine : SceneNatives {
  // The window switch and the device factory must be set before Init, which creates the device. No
  // window is opened and the null device stands in for the graphics card.
  void SetUp() override {
    SceneNatives::SetUp();
    XJ::Engine::SetOpenWindow(false);
    XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
      return std::unique_ptr<Platform::Gfx::IDevice>(std::make_unique<Platform::Gfx::NullDevice>(w, h));
    });
    XJ::VideoSettings video;
    video.width = 64;
    video.height = 48;
    engine = std::make_unique<XJ::Engine>();
    ASSERT_TRUE(engine->Init(video, nullptr));
    engine->SetCamera(&camera);
    XJ::SetScreenshotFolder("shots/");
    // The sky's shader, from the sample data.
    for (const char* name : {"shaders/Skybox.fx", "shaders/common.fxh"}) {
      std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      mem->Put(name, text.str());
    }
    // Drops whatever was reported while the engine started, so tests see only their own errors.
    g_Errors.clear();
  }
  // The current realm is cleared first because it may point to an entry local to the test. The
  // engine goes before the base TearDown ends the session and removes the file system, and the
  // static settings return to their defaults for later tests.
  void TearDown() override {
    ZUN::GameState::Data().currentRealm = nullptr;
    engine.reset();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    XJ::SetScreenshotFolder("");
    SceneNatives::TearDown();
  }
  // One whole frame in the order the engine needs. A requested screenshot stays pending until a
  // frame is drawn, so tests call this before they look for the file.
  void Frame() {
    engine->PrepareFrame(session->GetGameTime());
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }
  XJ::Camera camera;
  std::unique_ptr<XJ::Engine> engine;
};

// A script may give a plain file name with a picture extension, no folder, drive or leading dot.
// Accepted files land in the folder set in SetUp.
TEST_F(SceneNativesWithEngine, ScriptScreenshotNamesFollowTheSafeRule) {
  struct Case {
    const char* name;
    bool written;
  } const cases[] = {
      {"view.png", true},        {"Dusk 2-b.jpg", true},     {"../view.png", false},
      {"/tmp/view.png", false},  {"shots/view.png", false},  {"..\\view.png", false},
      {"view.exe", false},       {"", false},                {".hidden.png", false},
      {"C:view.png", false},     {"view.png/x.png", false},
  };
  for (const Case& c : cases) {
    g_Errors.clear();
    Run(std::string("WriteScreenshot(\"") + c.name + "\"); return 0;");
    EXPECT_EQ(engine->IsCapturePending(), c.written) << c.name;
    EXPECT_EQ(Reported("is not a screenshot file name in function WriteScreenshot"), !c.written)
        << c.name;
    // Run for refused names too, so that a pending capture cannot carry over and make the next
    // case look accepted.
    Frame();
    if (c.written) {
      EXPECT_TRUE(mem->Exists((std::string("shots/") + c.name).c_str())) << c.name;
    }
  }
  g_Errors.clear();
  Run("WriteBakedTerrain(\"../t.png\"); return 0;");
  EXPECT_TRUE(Reported("is not a picture file name in function WriteBakedTerrain"));
}

TEST_F(SceneNativesWithEngine, NumberedScreenshotsTakeTheFirstFreeName) {
  mem->Put("MyDocuments/shot0000.jpg", "x");
  mem->Put("MyDocuments/shot0001.jpg", "x");
  mem->Put("MyDocuments/shot0003.jpg", "x");
  // The gap at 0002 is taken although 0003 exists: the search goes up from 0000 and stops at the
  // first name not in use.
  EXPECT_EQ(ZUN::NextFreeShotName("MyDocuments/"), "MyDocuments/shot0002.jpg");
  // Developer mode sends unnamed screenshots to the numbered files directly in MyDocuments;
  // without it they go to an album folder, as the next test shows.
  ZUN::SetDeveloperMode(true);
  Run("WriteScreenshot(); return 0;");
  Frame();
  EXPECT_TRUE(mem->Exists("MyDocuments/shot0002.jpg"));
  // Fills all 9000 names from 0000 to 8999. With none free the name is empty and no capture is
  // requested.
  for (int i = 0; i <= 8999; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "MyDocuments/shot%04d.jpg", i);
    mem->Put(name, "");
  }
  EXPECT_EQ(ZUN::NextFreeShotName("MyDocuments/"), "");
  Run("WriteScreenshot(); return 0;");
  EXPECT_FALSE(engine->IsCapturePending());
}

// The album is named as the album model names it, by the translated description of the realm
// being played (its entry in the world's realm list), not by the realm's folder.
TEST_F(SceneNativesWithEngine, AlbumScreenshotsGoToTheAlbumOfTheDayAndRealm) {
  ZUN::RealmEntry valley;
  valley.id = KOB::Atom("Valley");
  valley.folder = "Data/Worlds/valley/";
  // A translatable text: an id, the text and an empty last part. The album folder takes just the
  // middle part.
  valley.description = "[[7001][A green valley with a river][]]";
  const struct {
    const ZUN::RealmEntry* realm;
    const char* place;  // the album folder's name after the date
  } cases[] = {
      {&valley, "A green valley with a river"},
      {nullptr, "Unknown"},
  };
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    // Only a pointer to the local entry is stored; TearDown clears it again. A null realm gives
    // the album name "Unknown".
    ZUN::GameState::Data().currentRealm = c.realm;
    Run("WriteScreenshot(); return 0;");
    ASSERT_TRUE(engine->IsCapturePending());
    Frame();
    char folder[120];
    // The date is in UTC, and month and day are not padded, so 5 March is written as "3 5". Each
    // album is a new folder, so its numbering starts at shot0000.
    std::snprintf(folder, sizeof folder, "MyDocuments/%4d %d %d %s", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, c.place);
    EXPECT_TRUE(mem->Exists((std::string(folder) + "/shot0000.jpg").c_str())) << folder;
    EXPECT_TRUE(mem->Exists("MyDocuments/LastShot.bmp"));
  }
}

// The sky name goes into the scene parameters and is read back from the script. The frame number
// and device name must equal what the engine itself reports after two drawn frames.
TEST_F(SceneNativesWithEngine, SkyFrameCountAndDeviceName) {
  EXPECT_EQ(Run("SetSkybox(\"sky/mountain/noon\", 500); if (GetSkybox() == \"sky/mountain/noon\")"
                " return 1; return 0;"),
            1);
  EXPECT_EQ(P().skyName, "sky/mountain/noon");
  Frame();
  Frame();
  EXPECT_EQ(Run("return GetFrameNo();"), s32(engine->GetFrameCount()));
  EXPECT_EQ(Run("if (RenderDeviceName() == \"" + std::string(engine->GetDevice()->GetAdapterDescription()) +
                "\") return 1; return 0;"),
            1);
  // No window: no size, and the camera's offset stays.
  Run("SetCameraOffset(500, 500); return 0;");
  EXPECT_EQ(camera.offsetX, 0.0f);
  EXPECT_EQ(camera.offsetY, 0.0f);
}

}  // namespace
