//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! sampler AOMap filter=linear address=clamp
//! InstancesSupported 8
//! ShadowmapShader "StaticShadow.fx"
//! FallbackShader "Basic.fx"
// Static meshes: diffuse map, ambient occlusion, shadows; up to 8 instances per draw. Vertices
// come packed in 16 bits: position x 200 with the instance number (the copy of the mesh the
// vertex belongs to) fourth, the normal as a colour, texture coordinates x 5000, and the wind
// sway pair that the TREEWIND variant bends by.
#include "common.fxh"

#ifdef RT_SHADOWMAP
uniform mat4 LightWorldViewProjection[8];
#define WorldViewProjection LightWorldViewProjection
#else
uniform mat4 WorldViewProjection[8];
#endif
uniform vec4 SunDirModel[8];
uniform vec4 EyePosModel;
#ifdef TREEWIND
uniform vec4 SceneWindSinCos;
#endif
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif
#ifdef AO
uniform sampler2D AOMap;
uniform vec4 AORemap;
#endif
// Objects receive depth shadows only: a projected map would darken its own casters.
#if defined(SHADOW) && !defined(RT_SHADOWMAP) && (defined(SHADOWNV) || defined(SHADOWFP))
#define RECEIVER
uniform mat4 LightWorldViewProjection[8];
#include "shadow.fxh"
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 2) in vec4 inUV;
layout(location = 3) in vec2 inSway;
out vec2 uv;
out vec3 light;
out float fog;
out vec4 shadowPos;
void main() {
  int instance = clamp(int(inPosition.w), 0, 7);
  vec3 position = inPosition.xyz / 200.0;
#ifdef TREEWIND
  position.xy += inSway / 4096.0 * SceneWindSinCos.xy;
#endif
  vec3 normal = inNormal.rgb * (255.0 / 127.5) - 1.0;
  vec4 p = vec4(position, 1.0) * WorldViewProjection[instance];
  gl_Position = p;
  uv = inUV.xy / 5000.0;
  light = ObjectLight(normal, SunDirModel[instance].xyz);
  fog = FogFactor(distance(position, EyePosModel.xyz));
#ifdef RECEIVER
  shadowPos = vec4(position, 1.0) * LightWorldViewProjection[instance];
#else
  shadowPos = vec4(0.0);
#endif
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec3 light;
in float fog;
in vec4 shadowPos;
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
#ifdef AO
  c.rgb *= texture(AOMap, mix(AORemap.xy, AORemap.zw, uv)).r;
#endif
  vec3 lit = c.rgb * light;
#ifdef RECEIVER
  lit *= ShadowLight(shadowPos);
#endif
#ifdef RED
  // A placement that fails, and what blocks it: drawn red.
  lit = mix(lit, vec3(0.9, 0.08, 0.04), 0.65);
#endif
  color = vec4(mix(FogColor.rgb, lit, fog), c.a);
#endif
}
#endif
