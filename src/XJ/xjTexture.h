// Textures by name: one cache resolving names against the file system (the file, its ".dds"
// twin, the same under the quality folder, then the atlas table), sharing decoded images.
#pragma once
#include <map>
#include <string>

#include "KOB/blk.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/crRefCount.h"
#include "XJ/crResCache.h"
#include "XJ/xjImage.h"

namespace Platform::Gfx {
class IDevice;
}

namespace XJ {

// A decoded image shared by every Texture that shows it (all regions of one atlas share one).
// The device copy is made by the layer that draws with it and goes with the image.
class TexImage : public KOB::CRefCounted {
 public:
  explicit TexImage(TexData img) : image(std::move(img)) {}
  ~TexImage() override;
  TexData image;
  // Raised whenever the pixels change, so a device copy knows to refresh.
  int version = 0;
};

class Texture : public KOB::CRefCounted {
 public:
  // Takes the path opened and the image; the region becomes the whole image.
  void Set(const char* path, TexImage* image);

  KOB::RCPtr<TexImage> image;
  float remap[4] = {0, 0, 0, 0};  // region of the image: u0, v0, u1, v1
  std::string name;
  int width = 0, height = 0;      // level 0; -1 for cube maps
};

// The device copy of an image with its whole mip chain (built from level 0 for an uncompressed
// image of one level), made or refreshed after a reload on demand. S3TC blocks go to the device
// as they are where it takes them, else expanded to BGRA. 0 when the device cannot make it.
int GetDeviceTexture(Platform::Gfx::IDevice* device, TexImage* image);
void ReleaseDeviceTextures();
// Only the copies on that device; called before the device goes.
void ReleaseDeviceTextures(Platform::Gfx::IDevice* device);
// Every device copy of one image (its destructor releases them too).
void ReleaseDeviceTexture(TexImage* image);

// Opens the path and decodes it; null, with the reason logged, when it cannot be read.
KOB::RCPtr<TexImage> LoadTextureFile(const char* path);
// The image shown for a name that cannot be resolved: "ui/system/error.dds" when present, else
// one opaque magenta texel. Made on first use.
KOB::RCPtr<TexImage> GetErrorTexture();
void ReleaseErrorTexture();

class TextureCache : public ResCache<KOB::RCPtr<Texture>>, public KOB::IProgressiveLoad {
 public:
  TextureCache();
  ~TextureCache() override;

  // Null when the name cannot be resolved (nothing is cached then).
  KOB::RCPtr<Texture> FindTexture(const char* name);
  // As FindTexture, but an unresolved name is logged once and yields the error image.
  KOB::RCPtr<Texture> GetTexture(const char* name);

  // The quality folder under "Textures/" and the folder of the atlas table.
  void SetTextureSet(const std::string& set) { m_TextureSet = set; }
  const std::string& GetTextureSet() const { return m_TextureSet; }
  // Empties and reads "Textures/<set>/index.xml" again.
  void LoadAtlasTable();
  // Loads every atlas image now.
  void PrecacheAll();
  std::size_t GetAtlasCount() const { return m_Atlases.size(); }

  void Start() override;
  void Step() override;
  bool IsDone() override;
  void Finish() override {}

  // Reads an atlas table document whose atlas paths are relative to folder; file names it in
  // messages. What was read before an error stays.
  void ReadAtlasTable(KOB::RCPtr<KOB::IBlock> document, const char* file, const std::string& folder);
  // Sets the atlas and region of a name (the atlas record made on its first mention).
  void AddAtlasEntry(const std::string& name, const std::string& atlasPath, const float remap[4]);
  // The region of an atlas entry; false when the name has none.
  bool GetAtlasEntry(const std::string& name, std::string& atlasPath, float remap[4]) const;

 protected:
  bool LoadObject(const char* name, KOB::RCPtr<Texture>& value, int mustSucceed) override;
  void ReleaseObject(KOB::RCPtr<Texture>& value) override { value = nullptr; }
  int GetObjectRefs(KOB::RCPtr<Texture>& value) override { return value ? value->GetRefCount() : 0; }

 private:
  struct Atlas {
    std::string path;
    KOB::RCPtr<TexImage> image;
  };
  struct Entry {
    Atlas* atlas = nullptr;
    float remap[4] = {};
  };
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  void LoadAtlasImage(Atlas& atlas);
  void ClearAtlases();

  std::string m_TextureSet;
  std::map<std::string, Entry, NoCase> m_Entries;
  std::map<std::string, Atlas, NoCase> m_Atlases;
  std::map<std::string, Atlas, NoCase>::iterator m_Cursor;
};

}  // namespace XJ
