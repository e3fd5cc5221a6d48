// Materials: small XML files (".mtl.xml") naming the shader variants that draw a mesh, its
// texture maps (relative to the file's folder) and a few surface properties. Loaded once and
// shared through the material cache.
#pragma once
#include <string>

#include "KOB/dtXMLParser.h"
#include "XJ/crResCache.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"

namespace XJ {

class Material : public KOB::IXmlReader, public KOB::CRefCounted {
 public:
  void OnElementStart(KOB::IXmlElement* element) override;
  void OnElementEnd(KOB::IXmlElement*) override {}
  void SetShadowShader(Shader* s) { shadowShader = s; }
  void SetNoShadowShader(Shader* s) { noShadowShader = s; }

  KOB::RCPtr<Texture> diffuseMap, normalMap, cmaskMap, aoMap;
  KOB::RCPtr<Shader> shadowShader, noShadowShader, baseShadowShader, baseNoShadowShader, highlightShader;
  int twoSided = 0;
  int opacity = 100;
  int selfIllum = 0;
  int water = 0;
  int texScrollTime = 0;

 private:
  friend class MaterialCache;
  std::string m_Folder;      // of the file being read: empty or ending in '/'
  std::string m_LastShader;  // the last shader name read
};

// The caches the material code takes maps and shaders from; given once by the engine.
void SetMaterialCaches(TextureCache* textures, ShaderCache* shaders);
// The shader cache given there; null outside its life.
ShaderCache* GetMaterialShaderCache();

class MaterialCache : public ResCache<KOB::RCPtr<Material>> {
 public:
  ~MaterialCache() override { Flush(); }
  // Null when the file is missing, has no ShaderShadow, does not parse or names a shader that
  // cannot be loaded.
  KOB::RCPtr<Material> GetMaterial(const char* name);

 protected:
  bool LoadObject(const char* name, KOB::RCPtr<Material>& value, int flag) override;
};

}  // namespace XJ
