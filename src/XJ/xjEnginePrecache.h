// A loading-screen job that loads listed shaders, entity visuals and textures ahead of their first
// use, one item per step. The lists are the values of the "Shaders", "Entity" and "Textures"
// sections of an INI document, in key order.
#pragma once
#include <deque>
#include <string>

#include "KOB/crIni.h"
#include "KOB/crProgressiveLoad.h"

namespace XJ {

class ShaderCache;
class TextureCache;

class ProgressivePrecache : public KOB::IProgressiveLoad {
 public:
  // Builds the visuals of every state of the named entity; false when no such entity exists.
  using EntityPrecacher = bool (*)(const char* name);

  // doc may be null (nothing to do). The caches are not owned and must outlive the job. source
  // names the document in the message of a listed shader that cannot be loaded.
  ProgressivePrecache(KOB::IIni* doc, ShaderCache* shaders, TextureCache* textures,
                      const char* source = nullptr);

  void Start() override {}
  // A listed shader that cannot be loaded is a critical error (KOB::ExCritical) whose text, for
  // the player, names the shader and the document.
  void Step() override;
  bool IsDone() override { return m_Shaders.empty() && m_Entities.empty() && m_Textures.empty(); }
  void Finish() override {}

  // Installed by whoever can build entity visuals; without one every entity is unknown.
  static void SetEntityPrecacher(EntityPrecacher precacher);
  static EntityPrecacher GetEntityPrecacher();

  std::size_t GetRemaining() const { return m_Shaders.size() + m_Entities.size() + m_Textures.size(); }

 private:
  std::deque<std::string> m_Shaders, m_Entities, m_Textures;
  std::string m_Source;
  ShaderCache* m_ShaderCache;
  TextureCache* m_TextureCache;
};

// The engine's entity step: finds the entity (false when there is none) and loads the material of
// every state it has (its own, else the default state's) into the engine's material cache, with
// its shaders and maps, and likewise a static mesh (".smsh") into the static mesh cache. Animated
// meshes and animations are not loaded here.
bool PrecacheEntityMaterials(const char* name);

}  // namespace XJ
