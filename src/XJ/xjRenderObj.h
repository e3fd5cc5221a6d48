// What the frame asks of a render object while queueing it: its bounding sphere and position, its
// time and opacity, its render flags, its shadow-fade ratio, and how it enters a render queue.
#pragma once
#include <cstdint>

#include "XJ/xjSceneMath.h"

namespace XJ {

class IRenderQueue;

// Render flags of a render object, recomputed each time it is queued.
enum RenderFlags : std::uint32_t {
  RF_PRESET1 = 0x1,
  RF_PRESET2 = 0x2,
  RF_RECEIVE_SHADOW = 0x4,
  RF_SHADOW_EXTRA = 0x10,
};

class IRenderObj {
 public:
  virtual ~IRenderObj() = default;
  virtual Sphere GetBSphere() const = 0;
  virtual Vec3 GetPosition() const = 0;
  virtual void SetTime(std::int32_t ms) {}
  virtual void Update() {}
  virtual void UpdateSkeleton() {}
  virtual void UpdateOpacity() {}
  virtual void SetOpacity(float opacity) { m_Opacity = opacity; }
  // The opacity the object shows with: its own opacity times any fade of its own.
  virtual float GetFinalOpacity() const { return m_Opacity; }
  // The state's noshadow mark.
  virtual bool GetStateFlag() const { return false; }
  virtual void AddToQueue(IRenderQueue& queue);
  // Class id 27214 for game render objects.
  virtual std::uint32_t GetClassId() const { return 0; }
  // A game render object showing a particle system (its wrapped object's class id is 681).
  virtual bool IsParticleWrapper() const { return false; }

  std::uint32_t GetFlags() const { return m_Flags; }
  void SetFlags(std::uint32_t flags) { m_Flags = flags; }
  bool IsVisible() const { return m_Visible; }
  void SetVisible(bool visible) { m_Visible = visible; }
  std::int32_t GetLastUse() const { return m_LastUse; }
  void SetLastUse(std::int32_t ms) { m_LastUse = ms; }
  float GetShadowFade() const { return m_ShadowFade; }
  void SetShadowFade(float ratio) { m_ShadowFade = ratio; }

 private:
  float m_Opacity = 1.0f;
  std::uint32_t m_Flags = 0;
  bool m_Visible = true;
  std::int32_t m_LastUse = 0;
  float m_ShadowFade = 0;
};

// A render queue of one frame: the objects put into it, drawn by the passes that use it.
class IRenderQueue {
 public:
  virtual ~IRenderQueue() = default;
  virtual void Add(IRenderObj* object) = 0;
  virtual void Clear() = 0;
  virtual int GetCount() const = 0;
  virtual IRenderObj* GetAt(int i) const = 0;
  virtual void RenderOpaque(bool blending) = 0;
  virtual void RenderTransparent() = 0;
};

// The plain queue: objects in the order they came.
IRenderQueue* CreateRenderQueue();

}  // namespace XJ
