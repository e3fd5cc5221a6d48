/*
 * Turns texture names into decoded images and keeps the device copies made from them. FindTexture
 * and GetTexture go through the cache's Get; LoadObject then picks a file or an atlas region and
 * fills a Texture that points at a shared TexImage. GetDeviceTexture uploads such an image when it
 * is first asked for and again when its version has moved on. The error image and the table of
 * device copies are shared by the whole program, so a device's copies must be released while that
 * device still exists.
 */
#include "XJ/xjTexture.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "XJ/xjLog.h"
#include "platform/plGfx.h"

namespace XJ {

namespace {

KOB::RCPtr<TexImage> g_ErrorImage;

// Exists treats a path of 512 or more characters as absent, so 511 is the longest that resolves.
constexpr std::size_t kPathBuffer = 512;

// The extension after the last '.', or null.
const char* Extension(const char* name) {
  // The dot may belong to a folder: "a.b/c" yields "b/c", which LoadObject merely compares with
  // "psd".
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : nullptr;
}

// A file system exception counts as absent, so callers go on to their next candidate.
bool Exists(const std::string& path) {
  try {
    return path.size() < kPathBuffer && KOB::FS::Exists(path.c_str());
  } catch (const KOB::Exception&) {
    return false;
  }
}

// path with its extension (after the last '.') replaced by "dds"; empty when it has none or it
// is already "dds".
std::string DdsTwin(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A slash after the last dot means that the dot is in a folder name, so "a.b/c" has no twin,
  // while "ui/a.tga" gives "ui/a.dds".
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  if (!strcasecmp(path.c_str() + dot + 1, "dds")) return {};
  return path.substr(0, dot + 1) + "dds";
}

// Feeds the cache from the table's elements: a "texture" element sets the current name, and the
// "normal" and "low" elements after it attach an atlas region to that name. When both are present
// the later one wins, because AddAtlasEntry overwrites.
class AtlasTableReader : public KOB::IXmlReader {
 public:
  AtlasTableReader(TextureCache& cache, const std::string& folder) : m_Cache(cache), m_Folder(folder) {}
  void OnElementStart(KOB::IXmlElement* e) override {
    const char* tag = e->GetNameString();
    if (!std::strcmp(tag, "texture")) {
      const char* name = e->GetAttribute(KOB::Atom("name"));
      m_Current = name ? name : "";
      m_HasCurrent = name && *name;
    } else if (!std::strcmp(tag, "normal") || !std::strcmp(tag, "low")) {
      const char* atlas = e->GetAttribute(KOB::Atom("atlas"));
      const char* remap = e->GetAttribute(KOB::Atom("remap"));
      float r[4];
      // Outside the form (no current texture, no atlas, fewer than four numbers): skipped.
      if (!m_HasCurrent || !atlas || !*atlas || !remap ||
          std::sscanf(remap, "%f,%f;%f,%f", &r[0], &r[1], &r[2], &r[3]) != 4)
        return;
      // The atlas path is simply appended, so the folder must end in '/'. A remap of
      // "0,0;0.5,0.25" arrives as u0 0, v0 0, u1 0.5, v1 0.25.
      m_Cache.AddAtlasEntry(m_Current, m_Folder + atlas, r);
    }
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

 private:
  TextureCache& m_Cache;
  std::string m_Folder;
  std::string m_Current;
  bool m_HasCurrent = false;
};

struct DeviceTexture {
  int id;
  // The image's version at upload; a difference from the current one marks the copy as stale.
  int version;
};

// The device copies by image and device. An image's copies are destroyed with it, so an address
// is never found again for another image.
std::map<std::pair<TexImage*, Platform::Gfx::IDevice*>, DeviceTexture> g_DeviceTextures;
// Set when the table is destroyed at exit: an image that outlives it has no copies left to find.
bool g_DeviceTexturesGone = false;
// Declared after the table, so it is destroyed first and the flag is set before the table goes.
// g_ErrorImage is declared earlier and is destroyed later; an image it still holds then finds the
// flag set and leaves the table alone.
struct DeviceTexturesEnd {
  ~DeviceTexturesEnd() { g_DeviceTexturesGone = true; }
} g_DeviceTexturesEnd;

// Tries the stored blocks first and BGRA second; returns 0 when the image is malformed or the
// device refuses.
int UploadImage(Platform::Gfx::IDevice* device, const TexData& src) {
  namespace Gfx = Platform::Gfx;
  Gfx::TextureDesc desc;
  desc.width = src.width;
  desc.height = src.height;
  desc.levels = src.levels;
  desc.cube = src.cube;
  const int faces = src.cube ? 6 : 1;
  // A cube map holds six chains, so three levels need 18 images. Testing levels first keeps a
  // negative count out of the unsigned conversion.
  if (src.levels < 1 || src.images.size() != std::size_t(faces * src.levels)) return 0;
  std::vector<const std::uint8_t*> data;
  std::vector<std::size_t> sizes;
  TexData expanded;
  if (src.format != PixelFormat::BGRA8 && device->SupportsCompressedTextures()) {
    // Whatever is neither DXT1 nor DXT3 is sent as DXT5, so a new compressed format needs its own
    // case here.
    desc.format = src.format == PixelFormat::DXT1   ? Gfx::TexFormat::DXT1
                  : src.format == PixelFormat::DXT3 ? Gfx::TexFormat::DXT3
                                                    : Gfx::TexFormat::DXT5;
    for (const ImageLevel& l : src.images) {
      data.push_back(l.data.data());
      sizes.push_back(l.data.size());
    }
    if (const int id = device->CreateTextureLevels(desc, data.data(), sizes.data())) return id;
    // A driver that refuses these blocks gets them expanded below.
    desc.format = Gfx::TexFormat::BGRA8;
    // These still point at the compressed blocks and would otherwise precede the expanded levels.
    data.clear();
    sizes.clear();
  }
  const TexData* levels = &src;
  // A BGRA image goes up unchanged when it has several levels or is a single texel. The rest is
  // copied, so the shared image keeps its own format and levels.
  if (src.format != PixelFormat::BGRA8 || (src.levels == 1 && (src.width > 1 || src.height > 1))) {
    expanded = src;
    expanded.format = PixelFormat::BGRA8;
    for (ImageLevel& l : expanded.images) l.data = ToBGRA(src.format, l);
    // A compressed image that came with a chain keeps it, each level expanded on its own; a lone
    // level gets a new chain.
    if (expanded.levels == 1) BuildMips(expanded);
    levels = &expanded;
  }
  // Read after BuildMips, which changes the level count of the copy.
  desc.levels = levels->levels;
  for (const ImageLevel& l : levels->images) {
    data.push_back(l.data.data());
    sizes.push_back(l.data.size());
  }
  return device->CreateTextureLevels(desc, data.data(), sizes.data());
}

}  // namespace

int GetDeviceTexture(Platform::Gfx::IDevice* device, TexImage* image) {
  if (!device || !image || image->image.images.empty()) return 0;
  auto it = g_DeviceTextures.find({image, device});
  if (it != g_DeviceTextures.end() && it->second.version == image->version) return it->second.id;
  if (it != g_DeviceTextures.end()) {
    // The stale copy goes before the new upload, so a failed refresh leaves no entry behind.
    device->DestroyTexture(it->second.id);
    g_DeviceTextures.erase(it);
  }
  const int id = UploadImage(device, image->image);
  // A failure is not recorded, so the next call tries the upload again.
  if (id) g_DeviceTextures[{image, device}] = DeviceTexture{id, image->version};
  return id;
}

// Calls into every device that has a copy in the table, so all of them must still be alive.
void ReleaseDeviceTextures() {
  for (auto& [key, t] : g_DeviceTextures) key.second->DestroyTexture(t.id);
  g_DeviceTextures.clear();
}

void ReleaseDeviceTextures(Platform::Gfx::IDevice* device) {
  for (auto it = g_DeviceTextures.begin(); it != g_DeviceTextures.end();) {
    if (it->first.second == device) {
      device->DestroyTexture(it->second.id);
      it = g_DeviceTextures.erase(it);
    } else {
      ++it;
    }
  }
}

void ReleaseDeviceTexture(TexImage* image) {
  if (g_DeviceTexturesGone) return;
  // Keys sort by image first, and the null device is the lower bound for that image, so its copies
  // form one run starting here.
  auto it = g_DeviceTextures.lower_bound({image, nullptr});
  while (it != g_DeviceTextures.end() && it->first.first == image) {
    it->first.second->DestroyTexture(it->second.id);
    it = g_DeviceTextures.erase(it);
  }
}

// The last reference may be dropped anywhere, so each device with a copy of this image must be
// alive then or have had its copies released before.
TexImage::~TexImage() { ReleaseDeviceTexture(this); }

void Texture::Set(const char* path, TexImage* img) {
  name = path;
  remap[0] = remap[1] = 0;
  remap[2] = remap[3] = 1;
  image = img;
  // A null image gets the size -1, just as a cube map does.
  if (img && !img->image.cube) {
    width = img->image.width;
    height = img->image.height;
  } else {
    width = height = -1;
  }
}

KOB::RCPtr<TexImage> LoadTextureFile(const char* path) {
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    std::vector<std::uint8_t> bytes(block->GetSize());
    // An empty file skips the read and reaches the decoder with size 0.
    if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
    TexData image = DecodeImage(bytes.data(), bytes.size());
    // The match is anywhere in the path, not just at its end. The reverse case, a cube map under a
    // plain name, is accepted.
    if (std::strstr(path, ".cube") && !image.cube) {
      KOB_ERROR(g_CatXJ, "Texture '%s' is not a cube map", path);
      return nullptr;
    }
    return KOB::RCPtr<TexImage>(new TexImage(std::move(image)));
  } catch (const ExBadImage& e) {
    KOB_ERROR(g_CatXJ, "Texture '%s': %s", path, e.GetMessage().c_str());
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatXJ, "Texture '%s' cannot be read", path);
  }
  return nullptr;
}

KOB::RCPtr<TexImage> GetErrorTexture() {
  if (g_ErrorImage) return g_ErrorImage;
  if (Exists("ui/system/error.dds")) g_ErrorImage = LoadTextureFile("ui/system/error.dds");
  // Also reached when the file exists but cannot be decoded.
  if (!g_ErrorImage) {
    TexData image;
    image.width = image.height = image.levels = 1;
    ImageLevel level;
    level.width = level.height = 1;
    // Blue, green, red, alpha.
    level.data = {255, 0, 255, 255};
    image.images.push_back(level);
    g_ErrorImage = new TexImage(std::move(image));
  }
  return g_ErrorImage;
}

// Drops this reference only; textures showing the image keep it alive, and the next
// GetErrorTexture makes a new one.
void ReleaseErrorTexture() { g_ErrorImage = nullptr; }

// Names differing only in letter case are the same key, so "UI/A.tga" finds "ui/a.tga".
bool TextureCache::NoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The cursor must be a valid iterator before Start, since IsDone compares it; at the end it reads
// as done.
TextureCache::TextureCache() { m_Cursor = m_Atlases.end(); }

TextureCache::~TextureCache() {
  ClearAtlases();
  // Done here rather than left to the base destructor, where virtual calls would no longer reach
  // this class's overrides.
  Flush();
  ReleaseErrorTexture();
}

KOB::RCPtr<Texture> TextureCache::FindTexture(const char* name) {
  KOB::RCPtr<Texture> out;
  Get(name, out, 0);
  return out;
}

KOB::RCPtr<Texture> TextureCache::GetTexture(const char* name) {
  KOB::RCPtr<Texture> out;
  Get(name, out, 1);
  return out;
}

// With the set "high", "ui/a.tga" is tried as itself, as "ui/a.dds", as "Textures/high/ui/a.tga",
// as "Textures/high/ui/a.dds" and last as an atlas entry. An existing value is refilled in place,
// so holders of that Texture see the new image.
bool TextureCache::LoadObject(const char* name, KOB::RCPtr<Texture>& value, int mustSucceed) {
  const char* ext = Extension(name);
  std::string found;
  if (!(ext && !strcasecmp(ext, "psd")) && Exists(name)) found = name;
  if (found.empty()) {
    const std::string twin = DdsTwin(name);
    if (!twin.empty() && Exists(twin)) found = twin;
  }
  const std::string inSet = "Textures/" + m_TextureSet + "/" + name;
  if (found.empty() && Exists(inSet)) found = inSet;
  if (found.empty()) {
    const std::string twin = DdsTwin(inSet);
    if (!twin.empty() && Exists(twin)) found = twin;
  }
  KOB::RCPtr<TexImage> image;
  if (!found.empty()) image = LoadTextureFile(found.c_str());
  // The atlas is consulted only when no file was found; a file that exists but fails to decode
  // goes to the failure branch instead.
  if (!image && found.empty()) {
    auto it = m_Entries.find(name);
    if (it != m_Entries.end()) {
      Atlas& atlas = *it->second.atlas;
      if (!atlas.image) LoadAtlasImage(atlas);
      if (!value) value = new Texture;
      // Width and height become those of the whole atlas, not of the region.
      value->Set(name, atlas.image.Get());
      // Must follow Set, which resets the region to the whole image.
      std::memcpy(value->remap, it->second.remap, sizeof value->remap);
      return true;
    }
  }
  if (!image) {
    if (!mustSucceed) return false;
    KOB_ERROR(g_CatXJ, "Unable to load texture '%s'", name);
    image = GetErrorTexture();
    // The texture keeps the requested name, not the error image's path.
    found = name;
  }
  if (!value) value = new Texture;
  value->Set(found.c_str(), image.Get());
  if (image) ++image->version;
  return true;
}

// Leaves a non-null image in every case. The error image is stored on failure, so a broken atlas
// is logged once and not retried until the tables are cleared.
void TextureCache::LoadAtlasImage(Atlas& atlas) {
  if (Exists(atlas.path)) atlas.image = LoadTextureFile(atlas.path.c_str());
  if (!atlas.image) {
    KOB_ERROR(g_CatXJ, "Unable to load atlas '%s'", atlas.path.c_str());
    atlas.image = GetErrorTexture();
  }
}

void TextureCache::ClearAtlases() {
  // Entries go first because they point into m_Atlases. Clearing that map invalidates the cursor,
  // hence the reset.
  m_Entries.clear();
  m_Atlases.clear();
  m_Cursor = m_Atlases.end();
}

void TextureCache::AddAtlasEntry(const std::string& name, const std::string& atlasPath,
                                 const float remap[4]) {
  auto at = m_Atlases.find(atlasPath);
  if (at == m_Atlases.end()) at = m_Atlases.emplace(atlasPath, Atlas{atlasPath, nullptr}).first;
  Entry& entry = m_Entries[name];
  // Map nodes do not move on insertion, so this pointer holds until ClearAtlases.
  entry.atlas = &at->second;
  std::memcpy(entry.remap, remap, sizeof entry.remap);
}

// On false the outputs are left untouched.
bool TextureCache::GetAtlasEntry(const std::string& name, std::string& atlasPath, float remap[4]) const {
  auto it = m_Entries.find(name);
  if (it == m_Entries.end()) return false;
  atlasPath = it->second.atlas->path;
  std::memcpy(remap, it->second.remap, sizeof it->second.remap);
  return true;
}

// Adds to the present tables without clearing them. KOB exceptions are logged here and do not
// reach the caller; the XML handler comes first because it can report the row and column.
void TextureCache::ReadAtlasTable(KOB::RCPtr<KOB::IBlock> document, const char* file,
                                  const std::string& folder) {
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  AtlasTableReader reader(*this, folder);
  try {
    parser->Parse(document, &reader);
  } catch (const KOB::XML::ExXmlException&) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::ErrorEx(g_CatXJ, 1, "Error parsing xml file: %s (%d : %d) - %s", file,
                        parser->GetErrorLine(), parser->GetErrorColumn(),
                        parser->GetErrorString() ? parser->GetErrorString() : "");
  } catch (const KOB::Exception& e) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::ErrorEx(g_CatXJ, 1, "Error processing xml file: %s file: %s line: %d", file,
                        e.GetFile() ? e.GetFile() : "", e.GetLine());
  }
}

void TextureCache::LoadAtlasTable() {
  // Cleared before the existence test, so a set without an index ends up with no atlas entries
  // rather than the previous set's.
  ClearAtlases();
  const std::string folder = "Textures/" + m_TextureSet + "/";
  const std::string file = folder + "index.xml";
  if (!Exists(file)) return;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, file.c_str(), KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    ReadAtlasTable(block, file.c_str(), folder);
  } catch (const KOB::Exception& e) {
    KOB::Debug::ErrorEx(g_CatXJ, 1, "Error processing xml file: %s file: %s line: %d", file.c_str(),
                        e.GetFile() ? e.GetFile() : "", e.GetLine());
  }
}

void TextureCache::PrecacheAll() {
  Start();
  while (!IsDone()) Step();
  Finish();
}

void TextureCache::Start() { m_Cursor = m_Atlases.begin(); }

// Handles one atlas per call, passing over images already loaded, so a full run takes as many
// steps as there are atlases.
void TextureCache::Step() {
  if (IsDone()) return;
  if (!m_Cursor->second.image) LoadAtlasImage(m_Cursor->second);
  ++m_Cursor;
}

bool TextureCache::IsDone() { return m_Cursor == m_Atlases.end(); }

}  // namespace XJ
