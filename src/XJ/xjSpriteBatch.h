// The 2D layer: textured screen rectangles queued during a frame in pixels and drawn in order,
// on top of the scene, at the end of the frame. One module-level batch for the process.
#pragma once
#include <cstdint>

#include "KOB/crRefCount.h"
#include "platform/plGfx.h"

namespace XJ {

class Texture;
class TexImage;
class TextureCache;
class ShaderCache;

namespace SpriteBatch {

void Init(Platform::Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders);
void Shutdown();
void Clear();
int GetScreenWidth();
int GetScreenHeight();
KOB::RCPtr<Texture> GetTexture(const char* name);
// Corners in screen pixels, y from the top; opacity 0..255.
void AddQuad(float x0, float y0, float x1, float y1, Texture* texture, int pass, std::uint8_t opacity);
void AddQuadByName(float x0, float y0, float x1, float y1, const char* name, int pass);
void AddTexture(float x, float y, Texture* texture, int pass);
int GetQuadCount();
// Draws the queue (kept until the next Clear); nothing with "DisableUILayer" on.
void Flush();

}  // namespace SpriteBatch

}  // namespace XJ
