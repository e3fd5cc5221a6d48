//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! ShadowmapShader "VertexAnim.fx"
// Vertex-animated meshes: positions blended between two key frames (streams 0 and 1).
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform vec4 SunDirModel;
uniform float AnimBlend;
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUV;
layout(location = 3) in vec3 inNextPosition;
out vec2 uv;
out vec3 light;
void main() {
  gl_Position = vec4(mix(inPosition, inNextPosition, AnimBlend), 1.0) * WorldViewProjection;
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
