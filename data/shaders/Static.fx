//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! sampler AOMap filter=linear address=clamp
//! InstancesSupported 8
//! ShadowmapShader "Static.fx"
//! FallbackShader "Basic.fx"
// Static meshes: diffuse map, ambient occlusion, shadows; up to 8 instances per draw, each vertex
// picking its instance's matrix by the copy of the mesh it belongs to.
#include "common.fxh"

uniform mat4 WorldViewProjection[8];
uniform vec4 SunDirModel[8];
uniform vec4 EyePosModel;
uniform int VerticesPerInstance;
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif
#ifdef AO
uniform sampler2D AOMap;
uniform vec4 AORemap;
#endif
#if defined(SHADOW) && !defined(RT_SHADOWMAP)
uniform sampler2D ShadowMap;
uniform mat4 LightWorldViewProjectionPersp;
uniform float ShadowDarkness;
#endif

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec3 light;
out float fog;
out vec4 shadowPos;
void main() {
  int instance = VerticesPerInstance > 0 ? min(gl_VertexID / VerticesPerInstance, 7) : 0;
  vec4 p = vec4(inPosition, 1.0) * WorldViewProjection[instance];
  gl_Position = p;
  uv = inUV;
  light = Sunlight(inNormal, SunDirModel[instance].xyz);
  fog = FogFactor(distance(inPosition, EyePosModel.xyz));
#if defined(SHADOW) && !defined(RT_SHADOWMAP)
  shadowPos = vec4(inPosition, 1.0) * LightWorldViewProjectionPersp;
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
#ifdef RT_SHADOWMAP
  color = vec4(gl_FragCoord.z);
#else
  vec4 c = vec4(1.0);
#ifdef DIFFUSEMAP
  c = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv));
#endif
#ifdef AO
  c.rgb *= texture(AOMap, mix(AORemap.xy, AORemap.zw, uv)).r;
#endif
  vec3 lit = c.rgb * light;
#if defined(SHADOW)
  float lit01 = texture(ShadowMap, shadowPos.xy / shadowPos.w).r + 0.002 < shadowPos.z / shadowPos.w
                    ? 1.0 - ShadowDarkness : 1.0;
  lit *= lit01;
#endif
  color = vec4(mix(FogColor.rgb, lit, fog), c.a);
#endif
}
#endif
