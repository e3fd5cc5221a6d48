// The renderer's script natives: render-configuration switches and upsampled screenshots.
#pragma once

namespace XJ {

// A script-system registrar: declares the natives through TAZSC::RegisterNative.
void RegisterRenderNatives();
// The render configuration's mirror: GetRenderConfig and the two transfer natives (part of the
// group above).
void RegisterRenderConfigNatives();

}  // namespace XJ
