/*
 * Describes the graphics adapter by combining two sources: the OpenGL driver's strings and the PCI
 * cards listed in sysfs. QueryAdapter makes a temporary hidden context, reads the strings, and
 * matches the vendor they name to a card, which supplies the ids and, when the driver reports no
 * memory, the memory size. The GL calls need that context current, so all of them come before it
 * is deleted. The caller's context and SDL attributes are put back afterwards.
 */
#include "platform/plAdapter.h"

#include <SDL.h>
#include <dirent.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plGfx.h"

namespace Platform::Gfx {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The first line of a small sysfs file.
bool ReadLine(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[256];
  // An empty file gives null here and counts as unreadable; a line over 255 characters is cut.
  const bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  out = line;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return true;
}

// A whole unsigned number of the base (16 takes an optional "0x"); false for anything else.
bool ParseNumber(const std::string& text, int base, std::uint64_t& out) {
  // strtoull would accept these itself, and turn "-1" into the largest value.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  // errno catches overflow, and a character left at end catches trailing text such as "12x". errno
  // had to be zeroed first, because a successful call does not clear it.
  if (errno || end == text.c_str() || *end) return false;
  out = v;
  return true;
}

// "card" followed by digits only; its number.
bool CardNumber(const char* name, int& number) {
  if (std::strncmp(name, "card", 4) != 0 || !name[4]) return false;
  number = 0;
  for (const char* p = name + 4; *p; ++p) {
    // The bound is tested before the multiplication, so number never passes 1000009 and cannot
    // overflow an int. The digit test stops "card0-DP-1" at its dash.
    if (*p < '0' || *p > '9' || number > 100000) return false;
    number = number * 10 + (*p - '0');
  }
  return true;
}

// The GL state that the query changes and gives back.
struct SavedGL {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  int major = 0, minor = 0, profile = 0;
  void Save() {
    window = SDL_GL_GetCurrentWindow();
    context = SDL_GL_GetCurrentContext();
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  }
  // SDL keeps these attributes globally, so without this the next context created would inherit
  // the query's version and profile.
  void Restore() const {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    if (context) SDL_GL_MakeCurrent(window, context);
  }
};

// A core profile reports the highest version the driver offers; drivers without one get a
// legacy context.
SDL_GLContext CreateQueryContext(SDL_Window* window) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  if (SDL_GLContext c = SDL_GL_CreateContext(window)) return c;
  // Attributes count only at creation, so they are set again before the second attempt. The mask 0
  // leaves the profile to the driver.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  return SDL_GL_CreateContext(window);
}

std::string GLText(GLenum name) {
  // glGetString returns null on an error, and a std::string must not be built from null.
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// The driver's own memory report in KB (dedicated memory, or the free texture pool); 0 when it
// has none.
std::uint64_t DriverMemoryKB() {
  // Four elements, because the ATI query writes four values; the first is the one used in both
  // cases.
  GLint kb[4] = {0, 0, 0, 0};
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
    glGetIntegerv(0x9047 /* GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, kb);
  else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
    glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, kb);
  // Clears any error a refused query raised; kb[0] is then still 0, which reads as unknown.
  while (glGetError() != GL_NO_ERROR) {
  }
  return kb[0] > 0 ? std::uint64_t(kb[0]) : 0;
}

}  // namespace

int ShaderLevel(int glMajor, int glMinor) {
  (void)glMinor;
  if (glMajor < 2) return 0;
  // The cap keeps the major version within one byte: 4 becomes 0x400.
  return std::min(glMajor, 0xFF) << 8;
}

std::vector<DrmCard> ListDrmCards(const std::string& root) {
  // readdir promises no order, and sorting by name would put card10 before card2, so the number is
  // kept for the sort.
  std::vector<std::pair<int, DrmCard>> found;
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d)) {
      int number = 0;
      if (!CardNumber(e->d_name, number)) continue;
      const std::string dev = root + "/" + e->d_name + "/device/";
      std::string text;
      std::uint64_t vendor = 0, device = 0, vram = 0;
      // PCI ids are 16 bits wide, so a larger value is treated as unreadable.
      if (!ReadLine(dev + "vendor", text) || !ParseNumber(text, 16, vendor) || vendor > 0xFFFF)
        continue;
      if (!ReadLine(dev + "device", text) || !ParseNumber(text, 16, device) || device > 0xFFFF)
        continue;
      DrmCard card;
      card.name = e->d_name;
      card.vendorId = std::uint32_t(vendor);
      card.deviceId = std::uint32_t(device);
      // Optional, unlike the ids: a failure leaves vramBytes at 0 and keeps the card.
      if (ReadLine(dev + "mem_info_vram_total", text) && ParseNumber(text, 10, vram))
        card.vramBytes = vram;
      card.bootVga = ReadLine(dev + "boot_vga", text) && text == "1";
      found.emplace_back(number, card);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DrmCard> cards;
  for (auto& [n, card] : found) cards.push_back(std::move(card));
  return cards;
}

std::uint32_t VendorIdOfDriver(const std::string& vendor, const std::string& renderer) {
  const std::string v = Lower(vendor + " " + renderer);
  const auto has = [&](const char* word) { return v.find(word) != std::string::npos; };
  // Tested first, so that a software renderer gives 0 even if its text also holds a hardware
  // vendor's word.
  if (has("llvmpipe") || has("softpipe") || has("swrast") || has("software")) return 0;
  if (has("nvidia") || has("nouveau") || has("geforce") || has("quadro")) return 0x10DE;
  // "ati" alone would also match inside "corporation", and so claim "Intel Corporation".
  if (has("amd") || has("ati technologies") || has("radeon")) return 0x1002;
  if (has("intel")) return 0x8086;
  return 0;
}

// The result points into cards, so the vector must outlive its use.
const DrmCard* FindDriverCard(const std::vector<DrmCard>& cards, const std::string& vendor,
                              const std::string& renderer) {
  const std::uint32_t id = VendorIdOfDriver(vendor, renderer);
  if (!id) return nullptr;
  const DrmCard* first = nullptr;
  for (const DrmCard& c : cards) {
    if (c.vendorId != id) continue;
    if (c.bootVga) return &c;
    if (!first) first = &c;
  }
  return first;
}

std::string FormatMemoryText(std::uint64_t bytes) {
  if (!bytes) return "";
  // Whole-number arithmetic rounds down: 1600000 bytes give 15 tenths, so "1.5 MB".
  const std::uint64_t tenths = bytes * 10 / (1024 * 1024);
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%u MB", static_cast<unsigned long long>(tenths / 10),
                unsigned(tenths % 10));
  return text;
}

bool QueryAdapter(AdapterInfo& out) {
  out = AdapterInfo{};
  // Video is shut down at the end only if it was started here.
  const bool started = !SDL_WasInit(SDL_INIT_VIDEO);
  if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SavedGL saved;
  saved.Save();
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? CreateQueryContext(window) : nullptr;
  if (context && SDL_GL_MakeCurrent(window, context) == 0) {
    PinGraphicsLibraries();
    out.hasGL = true;
    out.vendor = GLText(GL_VENDOR);
    out.renderer = GLText(GL_RENDERER);
    out.version = GLText(GL_VERSION);
    out.description = out.vendor + " " + out.renderer;
    // Version 46 splits into 4 and 6, giving level 0x400.
    const int version = epoxy_gl_version();  // major * 10 + minor
    out.shaderLevel = ShaderLevel(version / 10, version % 10);
    const std::vector<DrmCard> cards = ListDrmCards("/sys/class/drm");
    const DrmCard* card = FindDriverCard(cards, out.vendor, out.renderer);
    if (card) {
      out.vendorId = card->vendorId;
      out.deviceId = card->deviceId;
    }
    if (const std::uint64_t kb = DriverMemoryKB())
      out.memoryText = FormatMemoryText(kb * 1024);
    else if (card)
      out.memoryText = FormatMemoryText(card->vramBytes);
  }
  // The context goes before its window. Restore follows, since deleting the current context leaves
  // none current, and the video subsystem must still be running for it.
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  saved.Restore();
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return out.hasGL;
}

}  // namespace Platform::Gfx
