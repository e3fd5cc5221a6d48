// The post-processing chain: a render-path file declares registers (the screen, the scene, render
// targets of a fraction of the screen size, texture files) and stages, each one pass of a single
// effect drawn as a full-screen quad from up to four input registers into one output register.
#pragma once
#include <string>
#include <vector>

#include "KOB/crRefCount.h"

namespace XJ {

class Texture;
class Shader;

struct RenderPathRegister {
  int kind = 0;  // 0 render target, 1 texture
  int target = -1;
  KOB::RCPtr<Texture> texture;
};

struct RenderPathStage {
  int inputs[4] = {-1, -1, -1, -1};
  int output = -1;  // -1: the output names no register and the stage is skipped
};

struct RenderPath {
  std::vector<RenderPathRegister> registers;
  std::vector<RenderPathStage> stages;  // execution order
  KOB::RCPtr<Shader> effect;
  bool loaded = false;
  bool missingLogged = false;
};

// Loads the chain when post-processing is on and wireframe off, on the first frame or when asked
// to reload.
void UpdateRenderPath();
// Reads the file and builds the chain; a file that cannot be opened is logged once and leaves no
// stages (post-processing draws nothing).
void LoadRenderPath(const char* file);
// Runs the chain into the back buffer.
void RenderPostProcess();
// Releases the effect, the textures and the render targets.
void ShutdownPostProcess();
const RenderPath& GetRenderPath();

}  // namespace XJ
