/*
 * Turns material XML files into shared Material objects. LoadObject opens the file and runs the
 * parser, which calls OnElementStart for each element to fill in maps, properties and shaders;
 * LoadObject then adds the fallback and highlight shaders. The two caches are not owned here and
 * must be set before the first load: without a shader cache no material loads.
 */
#include "XJ/xjMaterial.h"

#include <cstring>

#include "KOB/fs.h"
#include "XJ/xjLog.h"

namespace XJ {

namespace {
TextureCache* g_Textures = nullptr;
ShaderCache* g_Shaders = nullptr;

KOB::RCPtr<Shader> GetShader(const std::string& name) {
  return g_Shaders ? g_Shaders->GetShader(name.c_str()) : nullptr;
}
}  // namespace

ShaderCache* GetMaterialShaderCache() { return g_Shaders; }

void SetMaterialCaches(TextureCache* textures, ShaderCache* shaders) {
  g_Textures = textures;
  g_Shaders = shaders;
}

void Material::OnElementStart(KOB::IXmlElement* e) {
  const char* tag = e->GetNameString();
  static const KOB::Atom kName("Name");
  KOB::RCPtr<Texture>* map = !std::strcmp(tag, "DiffuseMap")            ? &diffuseMap
                             : !std::strcmp(tag, "NormalMap")           ? &normalMap
                             : !std::strcmp(tag, "CMaskMap")            ? &cmaskMap
                             : !std::strcmp(tag, "AmbientOcclusionMap") ? &aoMap
                                                                        : nullptr;
  if (map) {
    const char* name = e->GetAttribute(kName);
    std::string path;
    // A map without a name does not fail the material: the error is logged and a placeholder path
    // is requested in its place.
    if (!name) {
      KOB_ERROR(g_CatXJ, "Missing 'Name' attribute in the <'%s'> tag!", tag);
      path = "--gimme-the-error-texture-here--";
    } else {
      path = m_Folder + name;
    }
    if (g_Textures) *map = g_Textures->GetTexture(path.c_str());
    return;
  }
  if (!std::strcmp(tag, "Property")) {
    struct {
      const char* attr;
      int* field;
    } const props[] = {{"TwoSided", &twoSided}, {"TexScrollTime", &texScrollTime}, {"Opacity", &opacity},
                       {"SelfIllum", &selfIllum}, {"Water", &water}};
    for (auto& p : props) {
      const KOB::Atom a(p.attr);
      // Attributes that are absent leave the field alone, so the defaults hold, such as an opacity
      // of 100.
      if (e->GetAttribute(a)) *p.field = e->GetAttributeInt(a);
    }
    return;
  }
  const bool shadow = !std::strcmp(tag, "ShaderShadow");
  if (shadow || !std::strcmp(tag, "ShaderNoShadow")) {
    const char* name = e->GetAttribute(kName);
    if (!name) {
      KOB_ERROR(g_CatXJ, shadow ? "Missing 'Name' attribute in the <'ShaderShadow'> tag!"
                                : "Missing 'Name' attribute in the <'ShaderNoShadow'> tab!");
      return;
    }
    // The suffix becomes part of the remembered name, so a highlight shader derived from it asks
    // for the shadow variant too.
    m_LastShader = shadow ? std::string(name) + "|INSHADOWRANGE" : std::string(name);
    (shadow ? shadowShader : noShadowShader) = GetShader(m_LastShader);
  }
}

KOB::RCPtr<Material> MaterialCache::GetMaterial(const char* name) {
  KOB::RCPtr<Material> out;
  Get(name, out, 0);
  return out;
}

// Fills a fresh object and assigns value only at the end, so a failed load leaves value as it was.
bool MaterialCache::LoadObject(const char* name, KOB::RCPtr<Material>& value, int) {
  try {
    if (!KOB::FS::Exists(name)) return false;
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, name, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::RCPtr<KOB::IXmlParser> parser;
    KOB::CreateXmlParser(parser);
    KOB::RCPtr<Material> m(new Material);
    // A name without '/' lies in the root folder: its maps are named as they stand.
    const char* slash = std::strrchr(name, '/');
    // Must be set before parsing, as OnElementStart puts it in front of each map name.
    // "a/b.mtl.xml" gives "a/".
    m->m_Folder = slash ? std::string(name, std::size_t(slash - name) + 1) : std::string();
    parser->Parse(block, m.Get());
    // The shadow shader is required; a missing no-shadow shader falls back to it.
    if (!m->shadowShader) return false;
    if (!m->noShadowShader) m->noShadowShader = m->shadowShader;
    // These keep the shaders from the file when SetShadowShader or SetNoShadowShader replaces the
    // current ones.
    m->baseShadowShader = m->shadowShader;
    m->baseNoShadowShader = m->noShadowShader;
    // The last shader element in the file decides: a ShaderNoShadow named "b" after the
    // ShaderShadow gives "b|RED".
    m->highlightShader = m->m_LastShader.empty() ? m->noShadowShader : GetShader(m->m_LastShader + "|RED");
    value = m;
    return true;
  } catch (const KOB::Exception&) {
    return false;
  }
}

}  // namespace XJ
