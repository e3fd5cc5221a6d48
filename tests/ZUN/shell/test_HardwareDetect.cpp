/*
 * Tests how the game picks graphics settings from the display adapter it finds. The adapter's
 * description is matched against patterns held in an ini, which gives a card class; class, display
 * memory and shader level then decide the values written to a detail section. Most tests hand
 * made-up rules and adapters straight to the functions. The test of the services goes through the
 * installed adapter query and the global game version instead, so both have to be put back
 * afterwards. The last test loads the sample options and checks that they have a section for the
 * values the detection writes.
 */
#include <gtest/gtest.h>

#include <string>

#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/HardwareDetect.h"
#include "platform/plAdapter.h"

using namespace ZUN;
using Platform::Gfx::AdapterInfo;

namespace {

// The patterns are the keys of their section and their values stay empty, so one section can hold
// several. The lists overlap: "GeForce 6800 GT" fits both a HighEndGPUs pattern and the plain
// "GeForce" of MiddleGroundGPUs, and the expected settings hold only if the high-end list wins.
KOB::RCPtr<KOB::IIni> Rules() {
  KOB::RCPtr<KOB::IIni> d;
  KOB::CreateIni(d);
  d->SetString("HighEndGPUs", "GeForce 6[89]\\d0", "");
  d->SetString("HighEndGPUs", "Radeon X8\\d0", "");
  d->SetString("MiddleGroundGPUs", "Radeon 9[5-9]\\d0", "");
  d->SetString("MiddleGroundGPUs", "GeForce", "");
  d->SetString("ForceDX8GPUs", "GeForce 68\\d0 LE", "");
  return d;
}

// The description is vendor and renderer joined by a space, the form the service test expects
// back. The driver number sits inside the version text, which is how the identifier test can
// simulate a driver change.
AdapterInfo Adapter(const char* renderer, const char* memory, std::uint32_t device = 0x0040) {
  AdapterInfo a;
  a.hasGL = true;
  a.vendor = "NVIDIA Corporation";
  a.renderer = renderer;
  a.version = "2.1.2 NVIDIA 96.43";
  a.description = a.vendor + " " + a.renderer;
  a.memoryText = memory;
  a.vendorId = 0x10DE;
  a.deviceId = device;
  a.shaderLevel = 0x300;
  return a;
}

KOB::RCPtr<KOB::IVersion> MakeVersion(const char* text) {
  KOB::RCPtr<KOB::Version> v = new KOB::Version;
  v->Parse(text);
  return KOB::RCPtr<KOB::IVersion>(v.Get());
}

// Makes the detection see the given adapter for the length of a block. The query holds its own
// copy and reports failure when the adapter has no OpenGL, which is how a machine without a usable
// renderer is imitated.
struct AdapterScope {
  explicit AdapterScope(AdapterInfo a) {
    SetAdapterQuery([a](AdapterInfo& out) {
      out = a;
      return a.hasGL;
    });
  }
  // Both globals outlive a test, so a query or version left set would reach the tests that run
  // later.
  ~AdapterScope() {
    SetAdapterQuery(nullptr);
    GameVersion.Reset();
  }
};

}  // namespace

TEST(HardwareDetect, DetailRulesByClassAndMemory) {
  struct Case {
    const char* description;
    int memory;
    int shader;
    // Textures, Shadows, ViewDistance, Particles, Anisotropic, X, Y, bits, DXVersion
    const char* expect[9];
  };
  // Neighbouring rows pin the limits. For the middle-class Radeon 9600, textures are Low at 64 MB,
  // High from 65 to 128 and Ultra at 129. Shadows depend on class as well: with plenty of memory
  // the unlisted S3 Savage still gets only Low. DX81 comes either from a forced pattern, as for
  // the 6800 LE despite shader 0x300, or from a shader level below 0x200. The lower-case row shows
  // that matching ignores case.
  const Case cases[] = {
      {"NVIDIA GeForce 6800 GT",
       256,
       0x300,
       {"Ultra", "Ultra", "High", "High", "Low", "1280", "1024", "32", "DX9"}},
      {"geforce 6800 gt",
       256,
       0x300,
       {"Ultra", "Ultra", "High", "High", "Low", "1280", "1024", "32", "DX9"}},
      {"ATI Radeon 9600",
       128,
       0x200,
       {"High", "High", "Medium", "High", "Off", "1024", "768", "32", "DX9"}},
      {"ATI Radeon 9600",
       129,
       0x200,
       {"Ultra", "High", "Medium", "High", "Off", "1024", "768", "32", "DX9"}},
      {"ATI Radeon 9600",
       64,
       0x200,
       {"Low", "Low", "Medium", "High", "Off", "1024", "768", "32", "DX9"}},
      {"ATI Radeon 9600",
       65,
       0x200,
       {"High", "High", "Medium", "High", "Off", "1024", "768", "32", "DX9"}},
      {"NVIDIA GeForce 6800 LE",
       256,
       0x300,
       {"Ultra", "Ultra", "High", "High", "Low", "1280", "1024", "32", "DX81"}},
      {"NVIDIA GeForce4 MX",
       64,
       0x100,
       {"Low", "Low", "Medium", "High", "Off", "1024", "768", "32", "DX81"}},
      {"S3 Savage", 32, 0x200, {"Low", "Off", "Low", "Low", "Off", "1024", "768", "16", "DX9"}},
      {"S3 Savage", 512, 0x200, {"Ultra", "Low", "Low", "Low", "Off", "1024", "768", "16", "DX9"}},
      {"", 0, 0, {"Low", "Off", "Low", "Low", "Off", "1024", "768", "16", "DX81"}},
  };
  static const char* const kKeys[9] = {"Textures",    "Shadows",        "ViewDistance",
                                       "Particles",   "Anisotropic",    "ResolutionX",
                                       "ResolutionY", "ResolutionBits", "DXVersion"};
  for (const Case& c : cases) {
    // A fresh ini for each case, so that no value written for the previous card can satisfy a
    // check.
    KOB::RCPtr<KOB::IIni> d = Rules();
    WriteDetailSettings(*d, "Detail.Auto", {c.description, c.memory, c.shader});
    for (int k = 0; k < 9; ++k)
      EXPECT_STREQ(d->GetString("Detail.Auto", kKeys[k]), c.expect[k])
          << c.description << " " << c.memory << " " << kKeys[k];
    EXPECT_STREQ(d->GetString("Detail.Auto", "Antialiasing"), "Off");
  }
}

TEST(HardwareDetect, PatternsThatDoNotCompileAreSkipped) {
  KOB::RCPtr<KOB::IIni> d;
  KOB::CreateIni(d);
  d->SetString("HighEndGPUs", "GeForce (", "");
  d->SetString("HighEndGPUs", "GeForce 7", "");
  // The broken pattern stands first in the list, so this also shows that the search goes on to the
  // patterns after it.
  EXPECT_EQ(GetCardClass(*d, "GeForce 7800"), 2);
  // A pattern that does not compile is not compared as plain text either, or this name would match
  // it.
  EXPECT_EQ(GetCardClass(*d, "GeForce (6800)"), 0);
  // The ini has no ForceDX8GPUs section at this point; a missing list forces nothing.
  EXPECT_FALSE(IsForcedDX8(*d, "GeForce 7800"));
  // An empty pattern matches every description, the empty one included.
  d->SetString("ForceDX8GPUs", "", "");
  EXPECT_TRUE(IsForcedDX8(*d, ""));
}

TEST(HardwareDetect, DisplayMemoryTexts) {
  // The text must begin with digits, then a point, at least one more digit, a space and "MB"; more
  // text may follow. The fraction is cut off, so 256.5 gives 256. A number above the largest
  // 32-bit int gives 0 and does not wrap round.
  const std::pair<const char*, int> cases[] = {
      {"64.0 MB", 64},
      {"64 MB", 0},
      {"64.0", 0},
      {"256.5 MB (dedicated)", 256},
      {"", 0},
      {" 64.0 MB", 0},
      {"x64.0 MB", 0},
      {"64.0MB", 0},
      {"64. MB", 0},
      {"2147483647.0 MB", 2147483647},
      {"2147483648.0 MB", 0},
      {"99999999999999999999.0 MB", 0},
  };
  for (const auto& [text, mb] : cases)
    EXPECT_EQ(ParseDisplayMemory(text), mb) << '"' << text << '"';
  EXPECT_EQ(ParseDisplayMemory(nullptr), 0);
}

TEST(HardwareDetect, TheIdentifierFollowsAdapterDriverAndVersion) {
  const AdapterInfo a = Adapter("GeForce 6800 GT/AGP/SSE2", "256.0 MB");
  const KOB::RCPtr<KOB::IVersion> v1 = MakeVersion("1.2.3.4");
  const int id = HardwareIdOf(a, v1.Get());
  EXPECT_NE(id, -1);
  // A second version object with the same text gives the same number, so the identifier depends on
  // the version's value and not on the object.
  EXPECT_EQ(HardwareIdOf(a, MakeVersion("1.2.3.4").Get()), id);
  // 1.3 against 1.2: the minor and the combined number change together and must not cancel.
  for (const char* other :
       {"1.3.3.4", "2.2.3.4", "1.2.3.5", "0.2.3.4", "1.12.3.4", "1.2.3.0", "3.0.3.4"})
    EXPECT_NE(HardwareIdOf(a, MakeVersion(other).Get()), id) << other;

  AdapterInfo b = a;
  b.deviceId = 0x0041;
  EXPECT_NE(HardwareIdOf(b, v1.Get()), id);
  b = a;
  b.version = "2.1.2 NVIDIA 97.02";  // a new driver
  EXPECT_NE(HardwareIdOf(b, v1.Get()), id);
  b = a;
  b.memoryText = "128.0 MB";  // memory is not part of it
  EXPECT_EQ(HardwareIdOf(b, v1.Get()), id);

  // Without OpenGL the identifier is -1, which is why a real adapter's must differ from it above.
  EXPECT_EQ(HardwareIdOf(AdapterInfo{}, v1.Get()), -1);
}

TEST(HardwareDetect, TheServicesAskTheInstalledAdapter) {
  {
    AdapterScope scope(Adapter("GeForce 6800 GT/AGP/SSE2", "128.0 MB"));
    GameVersion = MakeVersion("1.0.0.7");
    GraphicsCardInfo card;
    GetGraphicsCardInfo(card);
    EXPECT_EQ(card.description, "NVIDIA Corporation GeForce 6800 GT/AGP/SSE2");
    EXPECT_EQ(card.memory, 128);
    EXPECT_EQ(card.pixelShaderVersion, 0x300);
    const int id = GetHardwareId();
    GameVersion = MakeVersion("1.0.0.8");
    EXPECT_NE(GetHardwareId(), id);

    KOB::RCPtr<KOB::IIni> d = Rules();
    // No detection gives -5, so the check below proves that the memory was written, even where the
    // result is 0.
    int memory = -5;
    DetectDetailSettings(*d, "Detail.Auto", memory);
    EXPECT_EQ(memory, 128);
    EXPECT_STREQ(d->GetString("Detail.Auto", "Textures"), "High");
    // The same card gets Ultra shadows at 256 MB in the table of cases; 128 MB brings them down
    // one step.
    EXPECT_STREQ(d->GetString("Detail.Auto", "Shadows"), "High");
  }
  {
    AdapterScope scope(AdapterInfo{});  // no OpenGL
    GraphicsCardInfo card;
    // The old text shows that a failed query clears the description and does not leave the
    // caller's value standing.
    card.description = "stale";
    GetGraphicsCardInfo(card);
    EXPECT_EQ(card.description, "");
    EXPECT_EQ(card.memory, 0);
    EXPECT_EQ(card.pixelShaderVersion, 0);
    EXPECT_EQ(GetHardwareId(), -1);
    KOB::RCPtr<KOB::IIni> d = Rules();
    int memory = -5;
    DetectDetailSettings(*d, "Detail.Auto", memory);
    EXPECT_EQ(memory, 0);
    EXPECT_STREQ(d->GetString("Detail.Auto", "DXVersion"), "DX81");
    EXPECT_STREQ(d->GetString("Detail.Auto", "Shadows"), "Off");
  }
}

// The sample defaults: the class of some adapters' names, and a "<key>.<value>" section for every
// value a preset or the detection can give.
TEST(HardwareDetect, SampleRulesAndSections) {
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, ZUN_SAMPLE_DATA);
  KOB::FS::SetRoot(native);
  KOB::RCPtr<KOB::IIni> d;
  KOB::LoadIni(d, "Data/options.ini");
  // The root is cleared before the assertion, because a failed ASSERT returns from the test at
  // once and would leave the sample folder as root for later tests.
  KOB::FS::ClearRoot();
  ASSERT_TRUE(d);

  const std::pair<const char*, int> classes[] = {
      {"Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits)", 1},
      {"Mesa softpipe", 0},
      {"NVIDIA Corporation NVIDIA GeForce RTX 3070/PCIe/SSE2", 2},
      {"NVIDIA Corporation NVIDIA GeForce GTX 970/PCIe/SSE2", 2},
      {"NVIDIA Corporation GeForce GT 710/PCIe/SSE2", 1},
      {"AMD AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", 2},
      {"AMD AMD Radeon Graphics (renoir, LLVM 15.0.6)", 1},
      {"Intel Mesa Intel(R) UHD Graphics 630 (CFL GT2)", 1},
      {"nouveau NV134", 1},
  };
  for (const auto& [name, cls] : classes) EXPECT_EQ(GetCardClass(*d, name), cls) << name;
  EXPECT_FALSE(IsForcedDX8(*d, "Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits)"));
  // Software renderers: the lowest view distance, particles and textures, and at most the low
  // sun shadows; softpipe, of class 0, has none without memory.
  const struct {
    const char* card;
    int memory;
    bool software;
    const char* shadows;
  } software[] = {{"Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits)", 0, true, "Low"},
                  {"Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits)", 256, true, "Low"},
                  {"Mesa softpipe", 0, true, "Off"},
                  {"Google SwiftShader", 256, true, "Low"},
                  {"Intel Mesa Intel(R) UHD Graphics 630 (CFL GT2)", 256, false, "High"}};
  // The software limit overrides the class: llvmpipe is of class 1 like the Intel card, but at 256
  // MB it gets Low shadows where the Intel card gets High.
  for (const auto& c : software) {
    EXPECT_EQ(IsSoftwareRenderer(*d, c.card), c.software) << c.card;
    // The detection writes into the ini it reads its rules from, so each card works on a merged
    // copy and the loaded defaults stay unchanged for the checks that follow.
    KOB::RCPtr<KOB::IIni> copy;
    KOB::CreateIni(copy);
    KOB::MergeIni(copy, d);
    WriteDetailSettings(*copy, "Detail.Auto", {c.card, c.memory, 0x400});
    EXPECT_STREQ(copy->GetString("Detail.Auto", "Shadows"), c.shadows) << c.card;
    if (!c.software) continue;
    for (const char* key : {"Textures", "ViewDistance", "Particles"})
      EXPECT_STREQ(copy->GetString("Detail.Auto", key), "Low") << c.card << " " << key;
    EXPECT_STREQ(copy->GetString("Detail.Auto", "ResolutionX"), "1024") << c.card;
  }
  EXPECT_TRUE(IsForcedDX8(*d, "NVIDIA Corporation GeForce FX 5200/AGP/SSE2"));

  const char* const presetKeys[] = {"Textures",     "Shadows",     "ViewDistance", "Particles",
                                    "Antialiasing", "Anisotropic", "DXVersion"};
  for (const char* preset : {"Detail.Low", "Detail.Medium", "Detail.High", "Detail.Ultra"})
    for (const char* key : presetKeys) {
      const char* value = d->GetString(preset, key);
      // This has to stop the test, since joining a null value to the section name below would be
      // undefined behaviour.
      ASSERT_NE(value, nullptr) << preset << " " << key;
      EXPECT_TRUE(d->HasSection((std::string(key) + "." + value).c_str())) << preset << " " << key;
    }
  // The three sizes fall into the three texture steps: up to 64 MB, up to 128 MB and above.
  for (int memory : {64, 128, 256})
    for (const char* card : {"S3 Savage", "GeForce GT 710", "GeForce GTX 970", "GeForce FX 5200"}) {
      KOB::RCPtr<KOB::IIni> copy;
      KOB::CreateIni(copy);
      KOB::MergeIni(copy, d);
      WriteDetailSettings(*copy, "Detail.Auto", {card, memory, 0x300});
      for (const char* key : presetKeys) {
        // The value becomes part of a section name: Textures set to Ultra needs a section
        // "Textures.Ultra". A value added to the detection therefore needs its section in the
        // sample options too.
        const std::string section = std::string(key) + "." + copy->GetString("Detail.Auto", key);
        EXPECT_TRUE(copy->HasSection(section.c_str())) << card << " " << memory << " " << section;
      }
    }
}
