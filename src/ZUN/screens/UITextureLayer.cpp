#include "ZUN/screens/UITextureLayer.h"

#include "ZUN/screens/StandInLog.h"

namespace ZUN::UITextureLayer {

void Create() { KOB_LOG(g_CatScreens, "Picture layer not made: no picture layer yet"); }
void Destroy() {}

}  // namespace ZUN::UITextureLayer
