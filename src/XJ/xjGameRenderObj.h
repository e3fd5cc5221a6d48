// The render object of a game object: it follows the object each frame (state, placement,
// colour modifier, fades) and wraps the mesh render object of the object's entity state, which
// does the drawing.
#pragma once
#include <cstdint>
#include <memory>

#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"

namespace TAZ {
class Entity;
class GameObject;
}

namespace XJ {

class Texture;

// The water reflection maps for objects with a water material: current, the previous one while
// a cross-fade runs (null otherwise) and the share of the current map, rising from 0 at the start
// of the fade to 1 at its end. The terrain and the objects on it read this one rule.
struct WaterTextures {
  const Texture* current = nullptr;
  const Texture* previous = nullptr;
  float blend = 0;
};
using WaterTextureSource = WaterTextures (*)();
void SetWaterTextureSource(WaterTextureSource source);
// The blend of a cross-fade from start to end (ms) at now: 0 before, 1 after, elapsed share
// between; an empty fade gives 1.
float WaterFadeBlend(std::int64_t now, std::int64_t start, std::int64_t end);

// The time handed to an animated mesh: speed (percent) x (time - state start) / 100, computed in
// 64 bits so that a state held for hours keeps animating; the result wraps into 32 bits.
std::int32_t AnimationTime(std::int32_t speedPercent, std::int32_t time, std::int32_t stateStart);
// Red, green and blue of an ARGB colour modifier over 100 (0xFF646464 gives 1, 1, 1); w is 0.
Vec4 ColorModifierFactors(std::uint32_t argb);
// The blend-factor render state for an opacity: the level in red, green and blue.
std::uint32_t OpacityBlendFactor(float opacity);
// The water-bump frame at an animation time: each of the 64 frames shows 64 ms.
int WaterBumpFrame(std::int32_t animTimeMs);
// Which of the material's five shaders the render flags choose (0-based, in the material's order:
// shadowed, unshadowed, base shadowed, base unshadowed, highlight).
int ChooseMaterialShader(std::uint32_t flags);

class GameRenderObj : public IRenderObj, public IInstShParamsCallback {
 public:
  GameRenderObj(TAZ::GameObject* object, std::int32_t time);
  ~GameRenderObj() override;

  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader*) override {}
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback* callback) override;
  void AddToQueue(IRenderQueue& queue) override;
  void Update() override;
  void UpdateOpacity() override;
  void UpdateSkeleton() override;
  void Reload() override;
  void SetTime(std::int32_t ms) override;
  bool GetStateFlag() const override;
  Sphere GetBoundingSphere() const override;
  Box GetBoundingBox() const override;
  void SetFlags(std::uint32_t flags) override;
  int FindBone(const char* name) const override;
  void GetBoneMatrix(int bone, Matrix& out) const override;
  void SetOpacity(float opacity) override;
  float GetOpacity() const override;
  float GetFinalOpacity() const override;
  void SetGridIndex(int index) override;
  int GetClassId() const override { return kClassGameRenderObj; }

  void SetParams(Shader* shader) override;

  void SetState(int state);
  void ApplyMaterial(int state, bool rebind);
  void Refresh();
  void UpdateColorModifier();
  int FindSpotBone();
  // Forgets the wrapped object without deleting it, and unhooks it from this object (callback
  // and instance parameters); the caller takes it over.
  IRenderObj* DetachWrapped();

  IRenderObj* GetWrapped() const { return m_Wrapped; }
  TAZ::GameObject* GetGameObject() const { return m_Object; }
  int GetShownState() const { return m_State; }
  const Vec4& GetColorFactors() const { return m_ColorFactors; }
  int GetColorMaskBits() const { return m_ColorMaskBits; }

 private:
  void AddParams();

  TAZ::Entity* m_Entity = nullptr;
  TAZ::GameObject* m_Object;
  IRenderObj* m_Wrapped = nullptr;
  int m_ColorMaskBits = 0;
  int m_State = -1;
  float m_LastScale = -1.0f;
  float m_OpacityValue = 1.0f;
  std::uint32_t m_RenderFlags = 0xFFFFFFFFu;
  int m_BoneIndex = -1;
  std::uint32_t m_ColorModifier = 0;
  Vec4 m_ColorFactors{1, 1, 1, 0};
  Vec4 m_ShadowCoef{1, 1, 1, 1};
  bool m_HasAnimation = false;
  std::int32_t m_Time = 0;
};

// The factory the engine registers with the game: a GameRenderObj at the object's game time.
TAZ::IRenderObj* CreateGameRenderObj(TAZ::GameObject* object);

}  // namespace XJ
