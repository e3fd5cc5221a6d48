/*
 * Works through three lists taken from an INI document, one entry per step: shaders first, then
 * entities, then textures. The constructor copies the lists into queues, and Step takes the front
 * of the first queue that is not empty. Entities go through one function pointer shared by all
 * jobs; PrecacheEntityMaterials fits its signature and walks an entity's states, loading the
 * material, mesh and animation of each. The engine's factory method hands the job the engine's own
 * shader and texture caches.
 */
#include "XJ/xjEnginePrecache.h"

#include <cctype>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geEntity.h"
#include "XJ/xjEngine.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace {

ProgressivePrecache::EntityPrecacher g_EntityPrecacher = nullptr;

// Keeps the values and drops the key names; a key without a value is skipped, and a section that
// gives no enumerator leaves the list empty.
void ReadSection(KOB::IIni* doc, const char* section, std::deque<std::string>& out) {
  KOB::RCPtr<KOB::IIni::IEnum> keys;
  doc->CreateKeyEnum(keys, section);
  if (!keys) return;
  while (keys->Next())
    if (const char* value = doc->GetString(section, keys->GetName())) out.emplace_back(value);
}

}  // namespace

void ProgressivePrecache::SetEntityPrecacher(EntityPrecacher precacher) { g_EntityPrecacher = precacher; }

ProgressivePrecache::EntityPrecacher ProgressivePrecache::GetEntityPrecacher() { return g_EntityPrecacher; }

namespace {
// Whether the name ends in the extension, in any case.
bool HasExtension(const char* name, const char* extension) {
  const std::size_t n = name ? std::strlen(name) : 0, e = std::strlen(extension);
  // Guards the unsigned n - e below, which would wrap for a name shorter than the extension; a
  // null name has length 0 and ends here too.
  if (n < e) return false;
  // Only the name is lowered, so callers must pass the extension in lower case: "A.SMSH" matches
  // ".smsh".
  for (std::size_t i = 0; i < e; ++i)
    if (std::tolower(static_cast<unsigned char>(name[n - e + i])) != extension[i]) return false;
  return true;
}
bool IsStaticMeshName(const char* name) { return HasExtension(name, ".smsh"); }

// The state's mesh by its kind, and its animation with it.
void PrecacheMesh(const char* mesh, const char* anim) {
  if (IsStaticMeshName(mesh)) {
    GetStaticMesh(mesh);
  } else if (HasExtension(mesh, ".skmsh")) {
    GetSkinMesh(mesh);
    if (HasExtension(anim, ".skanm")) GetSkinAnim(anim);
  } else if (HasExtension(mesh, "vmsh")) {
    KOB::RCPtr<IMesh> m = GetVertexMesh(mesh);
    if (m && HasExtension(anim, "vanm")) GetVertexAnim(anim, m.Get());
  }
}
}  // namespace

bool PrecacheEntityMaterials(const char* name) {
  const TAZ::Entity* entity = TAZ::FindEntity(name);
  if (!entity) return false;
  Engine* engine = GetEngine();
  MaterialCache* materials = engine ? engine->GetMaterialCache() : nullptr;
  // False is kept for an unknown entity; with no cache to fill, a known one still counts as done.
  if (!materials) return true;
  // State -1 is the default state, and also both the start and the end mark of the walk below.
  const char* fallback = entity->GetStateMaterialName(-1);
  const char* fallbackMesh = entity->GetStateMeshName(-1);
  for (TAZ::s32 s = entity->GetNextState(-1); s != -1; s = entity->GetNextState(s)) {
    const char* material = entity->GetStateMaterialName(s);
    if (!material || !*material) material = fallback;
    // The cache keeps the material (or remembers nothing for a file that fails, logged there).
    if (material && *material) materials->GetMaterial(material);
    const char* mesh = entity->GetStateMeshName(s);
    if (!mesh || !*mesh) mesh = fallbackMesh;
    // The animation has no fallback: a mesh taken from the default state is still paired with this
    // state's own animation name.
    PrecacheMesh(mesh, entity->GetStateAnimName(s));
  }
  return true;
}

ProgressivePrecache::ProgressivePrecache(KOB::IIni* doc, ShaderCache* shaders, TextureCache* textures,
                                         const char* source)
    : m_Source(source ? source : "the precache list"),
      m_ShaderCache(shaders),
      m_TextureCache(textures) {
  if (!doc) return;
  ReadSection(doc, "Shaders", m_Shaders);
  ReadSection(doc, "Entity", m_Entities);
  ReadSection(doc, "Textures", m_Textures);
}

void ProgressivePrecache::Step() {
  if (!m_Shaders.empty()) {
    const std::string shader = std::move(m_Shaders.front());
    // Removed before loading, so after a throw the next step goes on with the following entry.
    m_Shaders.pop_front();
    // The cache keeps the shader; the reference is dropped at once. Its own critical error is in
    // the log; the player is told which shader of which list.
    try {
      if (m_ShaderCache) m_ShaderCache->GetShader(shader.c_str());
    } catch (const KOB::ExCritical&) {
      const std::string text = KOB::ShownEnd("The shader '" + shader + "' listed in " + m_Source +
                                             " cannot be loaded.");
      KOB_THROW(KOB::ExCritical, text.c_str());
    }
  } else if (!m_Entities.empty()) {
    const char* name = m_Entities.front().c_str();
    if (g_EntityPrecacher && g_EntityPrecacher(name))
      KOB_LOG(KOB::Debug::g_CatDebug, "Precaching entity %s...", name);
    else
      KOB_LOG(KOB::Debug::g_CatDebug, "Unable to precache entity %s!", name);
    // Popped last because name points into the front string.
    m_Entities.pop_front();
  } else if (!m_Textures.empty()) {
    if (m_TextureCache) m_TextureCache->FindTexture(m_Textures.front().c_str());
    m_Textures.pop_front();
  }
}

ProgressivePrecache* Engine::CreatePrecache(const char* path) {
  KOB::RCPtr<KOB::IIni> doc;
  KOB::LoadIni(doc, path);
  // The document is read only during construction, so it may be released on return; the caller
  // owns the job.
  return new ProgressivePrecache(doc.Get(), m_Shaders.get(), m_Textures.get(), path);
}

}  // namespace XJ
