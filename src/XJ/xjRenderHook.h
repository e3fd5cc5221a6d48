// The render-object hook: one optional function called for render objects that the frame shows
// in place of drawing them (the construction tools install one while placing a building).
#pragma once
#include <cstdint>

namespace XJ {

class IRenderObj;
using RenderObjHook = void (*)(IRenderObj* object, std::uint32_t preset);
void SetRenderObjHook(RenderObjHook hook);
RenderObjHook GetRenderObjHook();

}  // namespace XJ
