// The render-object collector: every registered render object, checked a slice per frame and
// dropped once unused for more than kUnusedMs of render-clock time; told to reload after a shader
// reload.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "KOB/crStatsSender.h"

namespace TAZ {
class GameObject;
}

namespace XJ {

class IRenderObj;

class RenderObjGC : public KOB::StatsSender {
 public:
  static constexpr std::int32_t kUnusedMs = 4000;
  static constexpr int kPriority = 900;

  explicit RenderObjGC(int shaderGeneration) : StatsSender(kPriority), m_ShaderGeneration(shaderGeneration) {}
  ~RenderObjGC() override { Clear(); }

  char* Report(char* out, char* end, float, int) override { return out; }

  // Registers a game object's render object (nothing for null or one already registered).
  void AddObject(TAZ::GameObject* object, IRenderObj* renderObj);
  // Registers a stand-alone render object; the collector owns it from now on.
  void AddRenderObj(IRenderObj* renderObj);
  void RemoveObject(TAZ::GameObject* object);
  // The same by the render object's own entry: for a render object going away after its game
  // object already holds another (or none), which RemoveObject would no longer find.
  void RemoveObjectOf(TAZ::GameObject* object, IRenderObj* renderObj);
  void RemoveRenderObj(IRenderObj* renderObj);
  // One frame's slice; shaderGeneration is the shader cache's reload count.
  void Tick(std::int32_t nowMs, int shaderGeneration);
  // Drops every registered render object.
  void Clear();

  // Told of a stand-alone render object before the collector deletes it (the terrain forgets it).
  void SetForgetHook(std::function<void(IRenderObj*)> hook) { m_Forget = std::move(hook); }

  std::size_t GetObjectCount() const { return m_Objects.size(); }
  std::size_t GetRenderObjCount() const { return m_RenderObjs.size(); }

 private:
  void DropRenderObj(IRenderObj* renderObj);

  std::vector<TAZ::GameObject*> m_Objects;
  std::vector<IRenderObj*> m_RenderObjs;
  std::uint32_t m_ObjectCursor = 0;
  std::uint32_t m_RenderObjCursor = 0;
  int m_ShaderGeneration;
  std::function<void(IRenderObj*)> m_Forget;
};

}  // namespace XJ
