#include "XJ/xjRenderObj.h"

#include <vector>

namespace XJ {

void IRenderObj::AddToQueue(IRenderQueue& queue) { queue.Add(this); }

namespace {

class ListQueue : public IRenderQueue {
 public:
  void Add(IRenderObj* object) override { m_Items.push_back(object); }
  void Clear() override { m_Items.clear(); }
  int GetCount() const override { return int(m_Items.size()); }
  IRenderObj* GetAt(int i) const override {
    return i >= 0 && i < int(m_Items.size()) ? m_Items[i] : nullptr;
  }
  // Objects draw through their materials, which come with the mesh renderers.
  void RenderOpaque(bool blending) override {}
  void RenderTransparent() override {}

 private:
  std::vector<IRenderObj*> m_Items;
};

}  // namespace

IRenderQueue* CreateRenderQueue() { return new ListQueue; }

}  // namespace XJ
