//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! ShadowmapShader "Skinned.fx"
// Skinned meshes: up to BONES2 two bones per vertex from the Skeleton rows (three per bone).
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform vec4 SunDirModel;
uniform vec4 Skeleton[150];
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUV;
layout(location = 3) in vec2 inBones;
layout(location = 4) in float inWeight;
out vec2 uv;
out vec3 light;
vec3 Bone(int b, vec4 p) {
  return vec3(dot(Skeleton[b * 3], p), dot(Skeleton[b * 3 + 1], p), dot(Skeleton[b * 3 + 2], p));
}
void main() {
  vec4 p = vec4(inPosition, 1.0);
  vec3 s = Bone(int(inBones.x), p);
#ifdef BONES2
  s = mix(Bone(int(inBones.y), p), s, inWeight);
#endif
  gl_Position = vec4(s, 1.0) * WorldViewProjection;
  uv = inUV;
  light = Sunlight(inNormal, SunDirModel.xyz);
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec3 light;
out vec4 color;
void main() {
#ifdef RT_SHADOWMAP
  color = vec4(gl_FragCoord.z);
#else
  vec4 c = vec4(1.0);
#ifdef DIFFUSEMAP
  c = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv));
#endif
  color = vec4(c.rgb * light, c.a);
#endif
}
#endif
