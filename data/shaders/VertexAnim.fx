//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! ShadowmapShader "VertexAnimShadow.fx"
// Vertex-animated meshes: each vertex holds its position and normal in two frames; TweenFactor
// (1 - t, t) blends them. Positions x 200, texture coordinates x 5000, normals as colour bytes.
#include "common.fxh"

#ifdef RT_SHADOWMAP
uniform mat4 LightWorldViewProjection;
#define WorldViewProjection LightWorldViewProjection
#else
uniform mat4 WorldViewProjection;
#endif
uniform vec4 SunDirModel;
uniform vec4 TweenFactor;
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 8) in vec4 inNextPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 15) in vec4 inNextNormal;
layout(location = 2) in vec4 inUV;
out vec2 uv;
out vec3 light;
void main() {
  vec3 p = (TweenFactor.x * inPosition.xyz + TweenFactor.y * inNextPosition.xyz) / 200.0;
  vec3 n = TweenFactor.x * inNormal.rgb + TweenFactor.y * inNextNormal.rgb;
  gl_Position = vec4(p, 1.0) * WorldViewProjection;
  uv = inUV.xy / 5000.0;
  light = ObjectLight(normalize(n * (255.0 / 127.5) - 1.0 + vec3(0.0, 0.0, 1e-6)), SunDirModel.xyz);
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
