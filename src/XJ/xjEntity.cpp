// Entity render data: building, sharing and releasing the per-state resources of entities.
#include "XJ/xjEntity.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <map>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"

namespace XJ {

// Builds, per entity and state, one record of mesh, material and animation and attaches it to the
// entity, so that later requests get the same record back. A request for a state other than -1
// first obtains the entity's default record, and whatever the state does not name is shared from
// it. Class settings go in before the first build, because the instance count affects both the
// mesh request and the shader names. The loader tables, the material cache pointer and the names
// used in log lines sit in one module-wide object, and the precache job walks the entities through
// the same entry point.
KOB::Debug::Category g_CatEntityPrecache("EntityPrecacheDbg", true, 1);

namespace {

// Strict ordering that ignores case, so "SMSH" and "smsh" are one key and registering either
// spelling replaces the other.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

KOB::RCPtr<IMesh> LoadStatic(const char* file, int instanceCount) {
  return GetStaticMesh(file, instanceCount);
}
KOB::RCPtr<IMesh> LoadSkin(const char* file, int) { return GetSkinMesh(file); }
KOB::RCPtr<IMesh> LoadVertex(const char* file, int) { return GetVertexMesh(file); }
KOB::RCPtr<IRenderAnim> LoadSkinAnim(const char* file, IMesh*) { return GetSkinAnim(file); }
KOB::RCPtr<IRenderAnim> LoadVertexAnim(const char* file, IMesh* mesh) { return GetVertexAnim(file, mesh); }

// State shared by the functions here. The material cache is a plain pointer that is not deleted
// here; while it is null, each material load fails.
struct Module {
  MaterialCache* materials = nullptr;
  bool classSettingsApplied = false;
  std::string entityName, stateName;  // of the record being built, for log lines
  std::map<std::string, MeshLoader, NoCase> meshLoaders{
      {"smsh", &LoadStatic}, {"skmsh", &LoadSkin}, {"vmsh", &LoadVertex}};
  std::map<std::string, AnimLoader, NoCase> animLoaders{{"skanm", &LoadSkinAnim}, {"vanm", &LoadVertexAnim}};
};
Module g_Module;

// The text after the last '.', or null when there is none.
const char* Extension(const char* file) {
  // Only the text after the final dot counts: "idle.mtl.xml" gives "xml". A name ending in a dot
  // gives an empty string, not null, and so ends up as an unknown extension.
  const char* dot = std::strrchr(file, '.');
  return dot ? dot + 1 : nullptr;
}

// The source location first: ENTITY_ERROR(format, __FILE__, __LINE__, args...).
#define ENTITY_ERROR(format, file, ...) \
  KOB::Debug::Error(g_CatEntityPrecache, "%s(%d)" format, KOB::SourcePath(file), __VA_ARGS__)

// Picks the loader by extension and replaces the mesh only when the load succeeds. The result
// tells whether the mesh is set afterwards; a missing or unknown extension is logged.
bool LoadStateMesh(KOB::RCPtr<IMesh>& mesh, const char* file, const TAZ::Entity* entity, bool idle) {
  const char* ext = Extension(file);
  if (!ext) {
    ENTITY_ERROR("Entity '%s': mesh file '%s' for state '%s' has no extension!", __FILE__, __LINE__,
                 g_Module.entityName.c_str(), file, g_Module.stateName.c_str());
    return false;
  }
  auto it = g_Module.meshLoaders.find(ext);
  if (it == g_Module.meshLoaders.end()) {
    ENTITY_ERROR("Entity '%s': mesh file '%s' for state '%s' has unknown extension!", __FILE__,
                 __LINE__, g_Module.entityName.c_str(), file, g_Module.stateName.c_str());
  } else {
    // The entity's instance count goes to the built-in static loader only. Other loaders,
    // including one registered in its place under "smsh", are asked for 1.
    const bool staticKind = it->second == &LoadStatic;
    KOB::RCPtr<IMesh> m = it->second(file, staticKind && idle ? entity->GetInstanceCount() : 1);
    if (m) mesh = m;
  }
  return bool(mesh);
}

// Works like LoadStateMesh, but also hands the mesh to the loader, since vertex animations are
// requested together with their mesh. The mesh must therefore be loaded before this is called.
bool LoadStateAnimation(KOB::RCPtr<IRenderAnim>& anim, const char* file, IMesh* mesh) {
  const char* ext = Extension(file);
  if (!ext) {
    ENTITY_ERROR("Entity '%s': animation name '%s' for state '%s' has no extention!", __FILE__,
                 __LINE__, g_Module.entityName.c_str(), file, g_Module.stateName.c_str());
    return false;
  }
  auto it = g_Module.animLoaders.find(ext);
  if (it == g_Module.animLoaders.end()) {
    ENTITY_ERROR("Entity '%s': animation file '%s' for state '%s' has unknown extension!", __FILE__,
                 __LINE__, g_Module.entityName.c_str(), file, g_Module.stateName.c_str());
  } else {
    KOB::RCPtr<IRenderAnim> a = it->second(file, mesh);
    if (a) anim = a;
  }
  return bool(anim);
}

// An empty suffix returns the base itself, which lets LoadStateMaterial put a material back on its
// plain shaders. The result may be null when the cache has no such variant.
KOB::RCPtr<Shader> VariantOf(const KOB::RCPtr<Shader>& base, const std::string& suffix) {
  ShaderCache* shaders = GetMaterialShaderCache();
  if (!base || !shaders) return base;
  if (suffix.empty()) return base;
  return shaders->GetShader(
      ShaderVariantName(base->name, shaders->GetPrefix().size(), suffix).c_str());
}

// Fails when there is no material or it has no shadow shader, the one ApplyMaterial falls back on.
// The shader without shadows may be missing.
bool LoadStateMaterial(const TAZ::Entity* entity, const char* file, KOB::RCPtr<Material>& material,
                       bool idle) {
  material = g_Module.materials ? g_Module.materials->GetMaterial(file) : KOB::RCPtr<Material>();
  if (!material || !material->shadowShader) return false;
  const std::string suffix = ShaderVariantSuffix(entity->GetInstanceCount(), idle,
                                                 RenderConfig::Get().MaxInstanceCap,
                                                 entity->IsTreeWind());
  // The variants come from the shaders the file names, never from a variant set before.
  const KOB::RCPtr<Shader> shadowBase = material->baseShadowShader ? material->baseShadowShader
                                                                   : material->shadowShader;
  const KOB::RCPtr<Shader> plainBase = material->baseNoShadowShader
                                           ? material->baseNoShadowShader
                                           : material->noShadowShader;
  // A variant that can't be found leaves the material's present shader in place and does not fail
  // the load.
  if (KOB::RCPtr<Shader> s = VariantOf(shadowBase, suffix)) material->SetShadowShader(s.Get());
  if (KOB::RCPtr<Shader> s = VariantOf(plainBase, suffix)) material->SetNoShadowShader(s.Get());
  return true;
}

}  // namespace

// Lets go of the animation first and the mesh last, so the mesh reference is held until the
// animation made for it is dropped.
StateRenderData::~StateRenderData() {
  anim = nullptr;
  material = nullptr;
  mesh = nullptr;
}

// Replaces any loader already known for the extension, which is given without its dot. The loader
// must not be null, as it is called unchecked.
void RegisterMeshLoader(const char* extension, MeshLoader loader) {
  g_Module.meshLoaders[extension] = loader;
}
void RegisterAnimLoader(const char* extension, AnimLoader loader) {
  g_Module.animLoaders[extension] = loader;
}

// Rounding up to groups of four lets nearby counts share one shader: 2 gives (2 + 3) / 4 * 4 = 4,
// and 5 gives 8. With 5 instances, idle, a cap of 16 and tree wind the result is
// "|INST8|TREEWIND".
std::string ShaderVariantSuffix(int instanceCount, bool idle, int maxInstanceCap, bool treeWind) {
  std::string suffix;
  if (instanceCount > 1 && idle && maxInstanceCap > 1)
    suffix += "|INST" + std::to_string((instanceCount + 3) / 4 * 4);
  if (treeWind) suffix += "|TREEWIND";
  return suffix;
}

// The prefix is cut by length alone, without comparing its text. With a length of 3, "fx/skin" and
// "|INST4" give "skin|INST4"; a name shorter than the prefix is kept whole.
std::string ShaderVariantName(const std::string& baseName, std::size_t prefixLength,
                              const std::string& suffix) {
  std::string name = baseName.size() >= prefixLength ? baseName.substr(prefixLength) : baseName;
  return name + suffix;
}

// Goes over the class slots and carries the settings to the entity each class names. Empty slots,
// classes without an entity name and unknown entities are passed over.
void ApplyClassRenderSettings() {
  static const KOB::Atom kEntity("entity"), kInstances("num_instances"), kTreeWind("tree_wind");
  for (TAZ::s32 i = 0; i < TAZ::GetClassCount(); ++i) {
    TAZ::IClass* cls = TAZ::FindClass(TAZ::GetClassSlot(i));
    if (!cls) continue;
    const std::string& name = cls->GetStaticString(kEntity);
    TAZ::Entity* entity = name.empty() ? nullptr : TAZ::FindEntity(name.c_str());
    if (!entity) continue;
    int count = cls->GetStaticInt(kInstances);
    if (count > 1) {
      if (count > 8) {
        count = 8;
        ENTITY_ERROR("The number of instances for class '%s' exceeds maximal value (clamped)!",
                     __FILE__, __LINE__, cls->GetName());
      }
      // Several classes may name one entity, so the count is only ever raised: classes asking for
      // 3 and 6 leave 6, whatever their order.
      if (count > entity->GetInstanceCount()) entity->SetInstanceCount(count);
    }
    if (cls->GetStaticInt(kTreeWind) == 1) entity->SetTreeWind(true);
  }
}

// The rerun happens at the next request that finds no held record. As counts are only raised and
// tree wind only switched on, values set earlier on an entity stay.
void ResetClassRenderSettings() { g_Module.classSettingsApplied = false; }

// Returns the held record at once if there is one; otherwise builds mesh, material and animation,
// checks that they fit together and attaches the result.
StateRenderData* GetStateRenderData(TAZ::Entity* entity, int state, bool withFallback) {
  if (!entity) return nullptr;
  if (auto* held = static_cast<StateRenderData*>(entity->GetStateRenderData(state))) return held;
  // Has to precede the first build: a record made earlier would have asked for its mesh and shader
  // variants with the old instance count.
  if (!g_Module.classSettingsApplied) {
    ApplyClassRenderSettings();
    g_Module.classSettingsApplied = true;
  }
  // The recursion is one level deep, since -1 asks for no further default. It runs with fallback,
  // so a default record comes back even when its own build failed.
  StateRenderData* def = state != -1 ? GetStateRenderData(entity, -1, true) : nullptr;

  // Set after the recursive call above, which writes its own names here; set earlier, messages
  // about this state would name the default one.
  g_Module.entityName = entity->GetName().GetText();
  const char* stateName = state == -1 ? "default" : entity->GetStateName(state);
  g_Module.stateName = stateName ? stateName : TAZ::GetStateName(state);
  auto record = std::make_unique<StateRenderData>();
  const bool idle = state == TAZ::GetIdleStateIndex();
  // The default state's resources stand in for the idle state's and are built first: its static
  // mesh is requested with the instance count too, or the cache would keep a single copy of a
  // mesh both name and instancing would never take effect.
  const bool instanced = idle || state == -1;
  bool ok = true;

  const char* materialName = entity->GetStateMaterialName(state);
  if (materialName && *materialName) {
    // The material gets the strict idle flag, not the wider one used for the mesh, so building the
    // default state does not select an instancing shader.
    ok = LoadStateMaterial(entity, materialName, record->material, idle);
  } else if (def) {
    record->material = def->material;
  }
  if (!record->material) ok = false;

  const char* meshName = entity->GetStateMeshName(state);
  if (meshName && *meshName) {
    LoadStateMesh(record->mesh, meshName, entity, instanced);
  } else if (def) {
    record->mesh = def->mesh;
  }
  if (!record->mesh) ok = false;

  const char* animName = entity->GetStateAnimName(state);
  const bool namesAnim = animName && *animName;
  if (namesAnim) {
    // A named animation that fails to load fails the whole record, while a state without any
    // animation is valid.
    if (!LoadStateAnimation(record->anim, animName, record->mesh.Get())) ok = false;
  } else if (def) {
    record->anim = def->anim;
  }
  // Also catches an inherited animation: a state that names its own mesh but no animation takes
  // the default's, which may not fit that mesh.
  if (record->anim && (!record->mesh || !record->anim->IsCompatible(record->mesh.Get()))) ok = false;

  if (!ok) {
    if (!withFallback) return nullptr;
    // A default record that failed is kept with whatever it could load. Other states start again
    // from an empty record, so no half-loaded part mixes with the error model.
    if (state != -1) {
      record = std::make_unique<StateRenderData>();
      // A state that names an animation gets the animated error model, others the static one. The
      // extensions added below select the matching loaders.
      const char* folder = namesAnim ? "ui/system/erroranimatedmesh/idle" : "ui/system/errorstaticmesh/idle";
      const std::string base = folder;
      LoadStateMaterial(entity, (base + ".mtl.xml").c_str(), record->material, false);
      LoadStateMesh(record->mesh, (base + (namesAnim ? ".skmsh" : ".smsh")).c_str(), entity, false);
      if (namesAnim) LoadStateAnimation(record->anim, (base + ".skanm").c_str(), record->mesh.Get());
    }
  }
  if (state != -1 && !entity->HasState(state)) return record.release();
  StateRenderData* out = record.release();
  entity->SetStateRenderData(state, out);
  return out;
}

// Stores the cache before building anything, because material loads read it. With buildAll each
// state of each entity is built now, the default ones coming along through GetStateRenderData.
void InitEntityRenderData(MaterialCache* materials, bool buildAll) {
  g_Module.materials = materials;
  if (!buildAll) return;
  for (TAZ::s32 i = 0; i < TAZ::GetEntityCount(); ++i) {
    const char* name = TAZ::GetEntityName(i);
    TAZ::Entity* entity = name ? TAZ::FindEntity(name) : nullptr;
    if (!entity) continue;
    for (TAZ::s32 s = entity->GetNextState(-1); s != -1; s = entity->GetNextState(s))
      GetStateRenderData(entity, s, true);
  }
}

// Clears the default slot separately, because the walk over the states starts after -1 and also
// ends on it.
void ReleaseAllEntityRenderData() {
  for (TAZ::s32 i = 0; i < TAZ::GetEntityCount(); ++i) {
    const char* name = TAZ::GetEntityName(i);
    TAZ::Entity* entity = name ? TAZ::FindEntity(name) : nullptr;
    if (!entity) continue;
    entity->SetStateRenderData(-1, nullptr);
    for (TAZ::s32 s = entity->GetNextState(-1); s != -1; s = entity->GetNextState(s))
      entity->SetStateRenderData(s, nullptr);
  }
}

// The entity count is taken once here, so entities added later are not visited until the next
// Start.
void EntityPrecacheAll::Start() {
  m_Next = 0;
  m_Count = TAZ::GetEntityCount();
}

// Handles one entity per call to keep each step short. Without fallback a failed idle state
// attaches nothing, so a later request with fallback can still build it with the error model.
void EntityPrecacheAll::Step() {
  if (IsDone()) return;
  const char* name = TAZ::GetEntityName(m_Next++);
  if (TAZ::Entity* entity = name ? TAZ::FindEntity(name) : nullptr)
    GetStateRenderData(entity, TAZ::GetIdleStateIndex(), false);
}

EntityPrecacheAll* EntityPrecacheAll::Instance() {
  static EntityPrecacheAll instance;
  return &instance;
}

}  // namespace XJ
