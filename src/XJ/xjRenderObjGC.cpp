/*
 * Drops render objects that have gone unused and tells them to reload when the shader generation
 * changes. One list holds game objects, which have their render object detached; the other holds
 * stand-alone render objects, which are deleted here. A render object's collector index is its
 * position in its list, or -1, so removal needs no search, but a move within a list must update
 * it. Tick visits part of each list per call and resumes at a cursor.
 */
#include "XJ/xjRenderObjGC.h"

#include "TAZ/geObject.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjRenderObj.h"

namespace XJ {

namespace {

IRenderObj* RenderObjOf(TAZ::GameObject* object) {
  return object ? dynamic_cast<IRenderObj*>(object->GetRenderObj()) : nullptr;
}

// Slice length: all of a list shorter than 64, else a 64th of it.
std::size_t SliceOf(std::size_t length) { return length < 64 ? length : length / 64; }

// Exactly 4000 ms of idleness still counts as used: a last use of 1000 gives 0 at time 5000 and -1
// at 5001.
bool Unused(std::int32_t lastUse, std::int32_t now) {
  // Signed, wrapping like the render clock.
  return std::int32_t(std::uint32_t(lastUse) + RenderObjGC::kUnusedMs - std::uint32_t(now)) < 0;
}

// A particle effect whose system has played out.
bool Ended(IRenderObj* r) {
  return r->GetClassId() == kClassParRenderObj && static_cast<ParRenderObj*>(r)->GetLifeState() == 0;
}

// Swaps the last entry into the removed one's place; its render object learns the new index.
template <typename T, typename IndexOf>
void SwapRemove(std::vector<T>& list, std::size_t at, IndexOf renderObjOf) {
  if (at + 1 != list.size()) {
    list[at] = list.back();
    if (IRenderObj* moved = renderObjOf(list[at])) moved->SetGcIndex(int(at));
  }
  list.pop_back();
}

}  // namespace

void RenderObjGC::AddObject(TAZ::GameObject* object, IRenderObj* renderObj) {
  if (!renderObj || renderObj->GetGcIndex() != -1) return;
  renderObj->SetGcIndex(int(m_Objects.size()));
  m_Objects.push_back(object);
}

void RenderObjGC::AddRenderObj(IRenderObj* renderObj) {
  if (!renderObj || renderObj->GetGcIndex() != -1) return;
  renderObj->SetGcIndex(int(m_RenderObjs.size()));
  m_RenderObjs.push_back(renderObj);
}

void RenderObjGC::RemoveObject(TAZ::GameObject* object) {
  IRenderObj* r = RenderObjOf(object);
  if (!r) return;
  const int at = r->GetGcIndex();
  if (at < 0 || std::size_t(at) >= m_Objects.size()) return;
  r->SetGcIndex(-1);
  SwapRemove(m_Objects, std::size_t(at), RenderObjOf);
}

void RenderObjGC::RemoveObjectOf(TAZ::GameObject* object, IRenderObj* renderObj) {
  if (!renderObj) return;
  const int at = renderObj->GetGcIndex();
  if (at < 0 || std::size_t(at) >= m_Objects.size() || m_Objects[std::size_t(at)] != object) return;
  renderObj->SetGcIndex(-1);
  SwapRemove(m_Objects, std::size_t(at), RenderObjOf);
}

void RenderObjGC::RemoveRenderObj(IRenderObj* renderObj) {
  if (!renderObj) return;
  const int at = renderObj->GetGcIndex();
  if (at < 0 || std::size_t(at) >= m_RenderObjs.size()) return;
  renderObj->SetGcIndex(-1);
  SwapRemove(m_RenderObjs, std::size_t(at), [](IRenderObj* r) { return r; });
}

// The list entry goes first and the delete last, so the hook still receives a live object.
void RenderObjGC::DropRenderObj(IRenderObj* renderObj) {
  RemoveRenderObj(renderObj);
  if (m_Forget) m_Forget(renderObj);
  delete renderObj;
}

void RenderObjGC::Tick(std::int32_t now, int shaderGeneration) {
  if (shaderGeneration != m_ShaderGeneration) {
    m_ShaderGeneration = shaderGeneration;
    for (TAZ::GameObject* o : m_Objects)
      if (IRenderObj* r = RenderObjOf(o)) r->Reload();
    for (IRenderObj* r : m_RenderObjs) r->Reload();
  }

  // A list of 63 is covered by one call's visits; a list of 64 gets one visit, a list of 640 ten.
  std::size_t n = SliceOf(m_Objects.size());
  if (m_ObjectCursor >= m_Objects.size()) m_ObjectCursor = 0;
  for (; n > 0 && !m_Objects.empty(); --n) {
    TAZ::GameObject* o = m_Objects[m_ObjectCursor];
    IRenderObj* r = RenderObjOf(o);
    if (r && (Unused(r->GetLastUse(), now) || Ended(r))) {
      // Must come before SetRenderObj, because RemoveObject finds the entry through the object's
      // current render object.
      RemoveObject(o);
      o->SetRenderObj(nullptr);
    }
    // After a removal the former last entry may sit at the cursor; moving on leaves it for a later
    // visit.
    if (++m_ObjectCursor >= m_Objects.size()) m_ObjectCursor = 0;
  }

  n = SliceOf(m_RenderObjs.size());
  if (m_RenderObjCursor >= m_RenderObjs.size()) m_RenderObjCursor = 0;
  for (; n > 0 && !m_RenderObjs.empty(); --n) {
    IRenderObj* r = m_RenderObjs[m_RenderObjCursor];
    // A last use of 0, the starting value, exempts a stand-alone object from the time limit,
    // though not a particle effect that has ended.
    if ((r->GetLastUse() != 0 && Unused(r->GetLastUse(), now)) || Ended(r)) DropRenderObj(r);
    if (++m_RenderObjCursor >= m_RenderObjs.size()) m_RenderObjCursor = 0;
  }
}

void RenderObjGC::Clear() {
  while (!m_Objects.empty()) {
    TAZ::GameObject* o = m_Objects.front();
    IRenderObj* r = RenderObjOf(o);
    // RemoveObject goes by the index, so anything but 0 would take out another entry or none.
    // Removing the front directly makes sure the loop ends.
    if (!r || r->GetGcIndex() != 0) {
      // Its render object left without unregistering: forget the entry alone.
      SwapRemove(m_Objects, 0, RenderObjOf);
      continue;
    }
    RemoveObject(o);
    o->SetRenderObj(nullptr);
  }
  while (!m_RenderObjs.empty()) DropRenderObj(m_RenderObjs.front());
  m_ObjectCursor = m_RenderObjCursor = 0;
}

}  // namespace XJ
