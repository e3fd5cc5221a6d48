// The renderer's script natives: render-configuration switches and upsampled screenshots.
#pragma once

namespace XJ {

// A script-system registrar: declares the natives through TAZSC::RegisterNative.
void RegisterRenderNatives();

}  // namespace XJ
