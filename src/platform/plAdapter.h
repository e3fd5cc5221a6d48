// The graphics adapter as the settings' hardware detection sees it: its name, PCI ids, display
// memory and shader level, asked of the OpenGL driver through a hidden context of its own (so it
// works before the renderer starts) and of the kernel's DRM devices in sysfs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Gfx {

struct AdapterInfo {
  bool hasGL = false;  // a context could be made; all else is empty or 0 without one
  std::string vendor, renderer, version;  // the driver's GL strings
  // "<vendor> <renderer>", as the renderer's device describes itself.
  std::string description;
  // The display memory in English, "<MB>.<tenths> MB" ("256.0 MB"); empty when unknown.
  std::string memoryText;
  std::uint32_t vendorId = 0, deviceId = 0;  // PCI ids of the adapter's DRM card; 0 when unknown
  // Major version in the high byte, as the renderer numbers shading models (see ShaderLevel).
  int shaderLevel = 0;
};

// Opens a hidden window with a context (the highest core profile, else a legacy one), reads the
// adapter and closes both again; the context and window current before are current again after.
// False, with everything empty or 0, when no context can be made (no video, no OpenGL).
bool QueryAdapter(AdapterInfo& out);

// The shader level of a GL version: 0 below 2.0 (no programmable fragment stage required), else
// the major version in the high byte with a zero low byte: 2.x -> 0x200 (GLSL 1.10/1.20, pixel
// shaders 2.0), 3.x -> 0x300, 4.x -> 0x400.
int ShaderLevel(int glMajor, int glMinor);

// One DRM card of sysfs ("<root>/cardN/device/...").
struct DrmCard {
  std::string name;  // "card0"
  std::uint32_t vendorId = 0, deviceId = 0;
  std::uint64_t vramBytes = 0;  // "mem_info_vram_total"; 0 when the driver does not say
  bool bootVga = false;         // the firmware's primary display adapter
};
// The cards under root (normally "/sys/class/drm") in card-number order; connectors ("card0-DP-1")
// and render nodes are left out, and so is a card whose ids cannot be read.
std::vector<DrmCard> ListDrmCards(const std::string& root);
// The PCI vendor id the GL strings name (NVIDIA, AMD/ATI, Intel); 0 for any other driver, a
// software rasteriser among them.
std::uint32_t VendorIdOfDriver(const std::string& vendor, const std::string& renderer);
// The card of the GL device: among the cards of the driver's vendor the primary one, else the
// first; null when the driver names no vendor or no card is of it.
const DrmCard* FindDriverCard(const std::vector<DrmCard>& cards, const std::string& vendor,
                              const std::string& renderer);
// "<MB>.<tenths> MB" of a byte count, tenths rounded down; empty for 0.
std::string FormatMemoryText(std::uint64_t bytes);

}  // namespace Platform::Gfx
