//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! ShadowmapShader "SkinnedShadow.fx"
// Skinned meshes: up to four bones a vertex from the Skeleton rows (three per bone, 32 bones).
// Packed vertices: position x 200, texture coordinates x 5000, the bone slots as colour bytes
// (index x 3, weight x 255). Without NORMALMAP the normal comes first in the colours; with it the
// colours hold only the bone slots and a tangent frame follows.
#include "common.fxh"

#ifdef RT_SHADOWMAP
uniform mat4 LightWorldViewProjection;
#define WorldViewProjection LightWorldViewProjection
#else
uniform mat4 WorldViewProjection;
#endif
uniform vec4 SunDirModel;
uniform vec4 Skeleton[96];
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 2) in vec2 inUV;
#ifdef NORMALMAP
layout(location = 1) in vec4 inBones;
layout(location = 15) in vec4 inWeights;
layout(location = 3) in vec4 inTangent;
layout(location = 4) in vec4 inBinormal;
#else
layout(location = 1) in vec4 inNormal;
layout(location = 15) in vec4 inBones;
layout(location = 9) in vec4 inWeights;
#endif
out vec2 uv;
out vec3 light;
vec3 Bone(int row, vec4 p) {
  return vec3(dot(Skeleton[row], p), dot(Skeleton[row + 1], p), dot(Skeleton[row + 2], p));
}
void main() {
  vec4 p = vec4(inPosition.xyz / 200.0, 1.0);
#ifdef NORMALMAP
  vec3 n = cross(inTangent.xyz, inBinormal.xyz) * (inTangent.w < 0.0 ? -1.0 : 1.0) / 1000000.0;
#else
  vec3 n = inNormal.rgb * (255.0 / 127.5) - 1.0;
#endif
  ivec4 rows = ivec4(inBones * 255.0 + 0.5);
  vec3 s = vec3(0.0), sn = vec3(0.0);
  for (int k = 0; k < 4; ++k) {
    s += inWeights[k] * Bone(rows[k], p);
    sn += inWeights[k] * Bone(rows[k], vec4(n, 0.0));
  }
  gl_Position = vec4(s, 1.0) * WorldViewProjection;
  uv = inUV / 5000.0;
  light = ObjectLight(normalize(sn + vec3(0.0, 0.0, 1e-6)), SunDirModel.xyz);
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec3 light;
out vec4 color;
void main() {
#if defined(RT_SHADOWMAP) && defined(SHADOWPROJ)
  color = vec4(0.0);
#elif defined(RT_SHADOWMAP)
  float z = ShadowCasterDepth();
  gl_FragDepth = z;
  color = vec4(z);
#else
  vec4 c = vec4(1.0);
#ifdef DIFFUSEMAP
  c = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv));
#endif
  color = vec4(c.rgb * light, c.a);
#endif
}
#endif
