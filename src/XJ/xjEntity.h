// Entity render data: one state of an entity turned into the mesh, material and animation the
// renderer draws it with, built on first use and kept on the entity for every later object in
// that state; plus the per-class instancing and tree-wind settings and the precache job.
#pragma once
#include <string>

#include "KOB/crProgressiveLoad.h"
#include "KOB/crRefCount.h"
#include "TAZ/geEntity.h"
#include "XJ/xjMesh.h"

namespace KOB::Debug {
class Category;
}

namespace XJ {

class Material;
class MaterialCache;

extern KOB::Debug::Category g_CatEntityPrecache;  // "EntityPrecacheDbg"

class StateRenderData : public TAZ::Entity::StateRenderData {
 public:
  ~StateRenderData() override;
  KOB::RCPtr<IMesh> mesh;
  KOB::RCPtr<Material> material;
  KOB::RCPtr<IRenderAnim> anim;  // null for a state without animation
};

// Loaders by file extension (compared without case): "smsh", "skmsh" and "vmsh" meshes and
// "skanm" and "vanm" animations are known from the start; another kind registers its own.
using MeshLoader = KOB::RCPtr<IMesh> (*)(const char* file, int instanceCount);
using AnimLoader = KOB::RCPtr<IRenderAnim> (*)(const char* file, IMesh* mesh);
void RegisterMeshLoader(const char* extension, MeshLoader loader);
void RegisterAnimLoader(const char* extension, AnimLoader loader);

// The record of the state (-1: the default state), built on first use. With fallback a failed
// build shows the error model; without it gives null. A record for a state the entity lacks is
// not attached: the caller owns it.
StateRenderData* GetStateRenderData(TAZ::Entity* entity, int state, bool withFallback);
void InitEntityRenderData(MaterialCache* materials, bool buildAll);
void ReleaseAllEntityRenderData();
// Reads "num_instances" (clamped to 8) and "tree_wind" of every class into its entity.
void ApplyClassRenderSettings();
// Lets the class settings run again (tests load other classes).
void ResetClassRenderSettings();

// The variant suffix of a state's shaders: "|INST<n>" with the instance count rounded up to a
// multiple of 4 (idle state, count above 1, instancing cap above 1), then "|TREEWIND".
std::string ShaderVariantSuffix(int instanceCount, bool idle, int maxInstanceCap, bool treeWind);
// The name of a variant: the base shader's name without the cache's folder prefix, then the
// suffix. Built from the base each time, so rebuilding never piles suffixes up.
std::string ShaderVariantName(const std::string& baseName, std::size_t prefixLength,
                              const std::string& suffix);

class EntityPrecacheAll : public KOB::IProgressiveLoad {
 public:
  void Start() override;
  void Step() override;
  bool IsDone() override { return m_Next >= m_Count; }
  void Finish() override {}
  static EntityPrecacheAll* Instance();

 private:
  int m_Next = 0, m_Count = 0;
};

}  // namespace XJ
