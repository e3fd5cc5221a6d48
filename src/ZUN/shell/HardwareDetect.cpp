#include "ZUN/shell/HardwareDetect.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "KOB/crDebug.h"
#include "KOB/crMD5.h"
#include "KOB/crRegex.h"
#include "ZUN/shell/GameConfig.h"
#include "platform/plAdapter.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatHardware("Hardware", true, 0);

AdapterQuery& Query() {
  static AdapterQuery query;
  return query;
}

// The platform's answer is asked once: each asking opens a context of its own.
const Platform::Gfx::AdapterInfo& PlatformAdapter() {
  static std::optional<Platform::Gfx::AdapterInfo> adapter;
  if (!adapter) {
    adapter.emplace();
    Platform::Gfx::QueryAdapter(*adapter);
  }
  return *adapter;
}

Platform::Gfx::AdapterInfo GetAdapter() {
  if (!Query()) return PlatformAdapter();
  Platform::Gfx::AdapterInfo info;
  if (!Query()(info)) info = Platform::Gfx::AdapterInfo{};
  return info;
}

KOB::u32 WordOf(const KOB::u8* p) {
  return KOB::u32(p[0]) | KOB::u32(p[1]) << 8 | KOB::u32(p[2]) << 16 | KOB::u32(p[3]) << 24;
}

KOB::u32 RotateLeft(KOB::u32 v, int bits) { return v << bits | v >> (32 - bits); }

// Whether a key name of the section matches the description.
bool AnyMatches(KOB::IIni& defaults, const char* section, const char* description) {
  KOB::RCPtr<KOB::IIni::IEnum> keys;
  defaults.CreateKeyEnum(keys, section);
  while (keys && keys->Next()) {
    const char* pattern = keys->GetName();
    try {
      if (KOB::Regex::TestOnce(pattern, KOB::Regex::CASELESS, description)) return true;
    } catch (const KOB::Regex::ExInvalidSyntax&) {
      KOB_ERROR(g_CatHardware, "[%s] \"%s\" is not a regular expression; it is skipped", section,
                pattern);
    }
  }
  return false;
}

}  // namespace

void SetAdapterQuery(AdapterQuery query) { Query() = std::move(query); }

int ParseDisplayMemory(const char* text) {
  if (!text) return 0;
  const KOB::Regex::Range whole = KOB::Regex::SingleMatchOnce("^(\\d+)\\.\\d+ MB", 0, text);
  if (!whole.begin) return 0;
  // The digits of the first group run from the text's start.
  const char* end = text;
  while (*end >= '0' && *end <= '9') ++end;
  int mb = 0;
  const auto [stop, error] = std::from_chars(text, end, mb);
  return error == std::errc() && stop == end ? mb : 0;
}

int HardwareIdOf(const Platform::Gfx::AdapterInfo& adapter, KOB::IVersion* version) {
  if (!adapter.hasGL) return -1;
  // The driver's identity: a digest of its three GL strings, as four words.
  const std::string identity = adapter.vendor + '\n' + adapter.renderer + '\n' + adapter.version;
  const KOB::MD5 digest(identity.data(), identity.data() + identity.size());
  KOB::u32 id = adapter.vendorId << 16 ^ adapter.deviceId;
  for (int i = 0; i < 4; ++i) id ^= WordOf(digest.GetDigest() + 4 * i);
  // Each version number at a bit position of its own: XORed in place, the minor number and the
  // combined number (major * 100 + minor) cancel out for some versions (1.2 and 1.3 alike), and
  // a new version must always change the identifier.
  if (version)
    id ^= KOB::u32(version->GetMajor()) ^ RotateLeft(KOB::u32(version->GetMinor()), 8) ^
          RotateLeft(KOB::u32(version->GetNumber()), 16) ^
          RotateLeft(KOB::u32(version->GetRevision()), 24);
  return int(id);
}

int GetHardwareId() { return HardwareIdOf(GetAdapter(), GameVersion.Get()); }

void GetGraphicsCardInfo(GraphicsCardInfo& out) {
  out = GraphicsCardInfo{};
  const Platform::Gfx::AdapterInfo adapter = GetAdapter();
  if (!adapter.description.empty()) out.description = adapter.description;
  if (!adapter.memoryText.empty()) out.memory = ParseDisplayMemory(adapter.memoryText.c_str());
  out.pixelShaderVersion = adapter.shaderLevel & 0xFFFF;
}

int GetCardClass(KOB::IIni& defaults, const char* description) {
  if (AnyMatches(defaults, "HighEndGPUs", description)) return 2;
  if (AnyMatches(defaults, "MiddleGroundGPUs", description)) return 1;
  return 0;
}

bool IsForcedDX8(KOB::IIni& defaults, const char* description) {
  return AnyMatches(defaults, "ForceDX8GPUs", description);
}

bool IsSoftwareRenderer(KOB::IIni& defaults, const char* description) {
  return AnyMatches(defaults, "SoftwareRenderers", description);
}

void WriteDetailSettings(KOB::IIni& defaults, const char* section, const GraphicsCardInfo& card) {
  const char* description = card.description.c_str();
  const int cls = GetCardClass(defaults, description);
  const bool dx8 = IsForcedDX8(defaults, description);
  const int m = card.memory;
  // Rows by memory: up to 64 MB, up to 128 MB, more.
  const int row = m <= 64 ? 0 : m <= 128 ? 1 : 2;
  static const char* const kTextures[3] = {"Low", "High", "Ultra"};
  static const char* const kShadows[3][3] = {
      {"Off", "Low", "Low"}, {"Low", "High", "High"}, {"Low", "High", "Ultra"}};
  static const char* const kViewDistance[3] = {"Low", "Medium", "High"};
  static const char* const kParticles[3] = {"Low", "High", "High"};
  static const char* const kAnisotropic[3] = {"Off", "Off", "Low"};
  static const char* const kResolutionX[3] = {"1024", "1024", "1280"};
  static const char* const kResolutionY[3] = {"768", "768", "1024"};
  static const char* const kResolutionBits[3] = {"16", "32", "32"};
  defaults.SetString(section, "Textures", kTextures[row]);
  defaults.SetString(section, "Shadows", kShadows[row][cls]);
  defaults.SetString(section, "ViewDistance", kViewDistance[cls]);
  defaults.SetString(section, "Particles", kParticles[cls]);
  defaults.SetString(section, "Antialiasing", "Off");
  defaults.SetString(section, "Anisotropic", kAnisotropic[cls]);
  defaults.SetString(section, "ResolutionX", kResolutionX[cls]);
  defaults.SetString(section, "ResolutionY", kResolutionY[cls]);
  defaults.SetString(section, "ResolutionBits", kResolutionBits[cls]);
  defaults.SetString(section, "DXVersion", dx8 || card.pixelShaderVersion < 0x200 ? "DX81" : "DX9");
  // A software renderer shades every pixel on the processor, sharing it with the game: the
  // lowest view distance, particles and textures whatever its class, and the sun's shadows, where
  // its class and memory give them, at their smallest map without blur.
  if (IsSoftwareRenderer(defaults, description)) {
    if (std::strcmp(kShadows[row][cls], "Off") != 0) defaults.SetString(section, "Shadows", "Low");
    defaults.SetString(section, "Textures", "Low");
    defaults.SetString(section, "ViewDistance", "Low");
    defaults.SetString(section, "Particles", "Low");
    defaults.SetString(section, "Anisotropic", "Off");
  }
}

void DetectDetailSettings(KOB::IIni& defaults, const char* section, int& memory) {
  GraphicsCardInfo card;
  GetGraphicsCardInfo(card);
  memory = card.memory;
  KOB_LOG(g_CatHardware, "Graphics card \"%s\", %d MB, shader level %x", card.description.c_str(),
          card.memory, unsigned(card.pixelShaderVersion));
  WriteDetailSettings(defaults, section, card);
}

}  // namespace ZUN
