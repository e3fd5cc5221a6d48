// Animated models in the project's shape descriptions, beside the static shapes:
//
//   material NAME U0 V0 U1 V1
//   walker MATERIAL height=H [idle=MS] [walk=MS]
//       a figure of eight bones (Hips, Spine, Head, Leg_L, Leg_R, Arm_L, Arm_R, Hand_R), each
//       carrying a box, standing on z = 0 and facing -y; two cycles: "idle" (breathing, 21
//       frames, 2000 ms by default) and "walk" (swinging legs and arms, 17 frames, 1000 ms)
//   flag MATERIAL base=X,Y,Z size=W,H cells=C,R [frames=N] [duration=MS] [amplitude=A]
//       a cloth in the x-z plane from base, waving along y; a looping animation of N frames
//       (the last repeats the first), 16 and 1000 ms by default
//
// A description holds at most one walker and one flag; every line ends with its line end.
#pragma once
#include <map>
#include <string>

#include "XJ/reSkinMeshData.h"
#include "XJ/reVertexMeshData.h"
#include "meshModel.h"

namespace MeshTool {

struct AnimatedModel {
  bool hasWalker = false;
  XJ::SkinMeshFile walker;
  std::map<std::string, XJ::SkinAnimFile> cycles;
  bool hasFlag = false;
  XJ::VertexMeshFile flag;
  XJ::VertexAnimFile flagAnim;
};

// False with the line's number and reason in error; other shapes are refused here.
bool ParseAnimatedDescription(const std::string& text, const std::string& fileName,
                              AnimatedModel& model, Error& error);

}  // namespace MeshTool
