// The picture layer of the game screens. Only its place in start-up and shutdown exists yet:
// making it says in the log that there is none.
#pragma once

namespace ZUN::UITextureLayer {

void Create();
void Destroy();

}  // namespace ZUN::UITextureLayer
