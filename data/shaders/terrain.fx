//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=0 zfunc=4 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1 zfunc=4 blend=0
//! sampler DiffuseMap filter=linear address=wrap
//! sampler NormalMap filter=linear address=wrap
//! sampler SplatMap filter=linear address=clamp mip=0
//! sampler WaterRefl filter=linear address=wrap
//! sampler WaterRefl2 filter=linear address=wrap
//! sampler WaterBump filter=linear address=wrap
//! sampler WaterBump_ps11 filter=linear address=wrap
//! sampler BakedTerrain filter=linear address=clamp
// Terrain patches. Stream 0 is the shared patch grid (x, y in renderer units, the position
// within the patch, 0 to 1, in z and w, the map texture coordinate; the baked passes read only
// x and y); stream 1 one colour per vertex: for the ground the height in blue (high byte) and
// alpha (low byte) with the normal's x and y in red and green, for water the water height likewise
// with the smoothed depth in red (low) and green (high). The world matrix scales z by 2.55,
// turning blue * 256 + alpha into renderer units.
// Passes: 0 the first ground layer opaque; 1, 2 a further layer or a road weighted by the alpha
// of its splat map; 9, 10, 11 the same with a normal map; 12 a steep layer mapped on the slopes;
// 4 and 14 cloud shadows; 6 and 13 water, 13 while the reflection cross-fades (WaterBlendFactor
// the old image's weight); 7 shadow casters; 8 and 15 distant patches from the baked image, 8
// fading in over the blend zone (BakedData: eye x, eye y, distance scale and offset).
// The SHADOW variant darkens the ground passes by the sun's shadow map; with SHADOW_ON_WATER as
// well the water passes.
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform mat4 World;
uniform vec4 SunDirWorld;
uniform vec4 SkyColor;
uniform vec4 PatchInfo;  // patch column / n, patch row / n, tiling, 1: splat map of the whole map
#if PASS == 6 || PASS == 13
#define WATER
uniform sampler2D WaterRefl;
#ifdef GPU_MID
uniform sampler2D WaterBump_ps11;
#define WaterBump WaterBump_ps11
#else
uniform sampler2D WaterBump;
#endif
#if PASS == 13
uniform sampler2D WaterRefl2;
uniform float WaterBlendFactor;
#endif
#elif PASS == 8 || PASS == 15
#define BAKED
uniform sampler2D BakedTerrain;
uniform vec4 BakedData;
uniform float InvWorldSize;
#elif PASS == 4 || PASS == 14
#define CLOUDS
uniform sampler2D DiffuseMap;
#elif PASS == 7
#define CASTER
uniform mat4 LightWorldViewProjection;
#else
uniform sampler2D DiffuseMap;
uniform sampler2D SplatMap;
#if PASS == 9 || PASS == 10 || PASS == 11
#define NORMAL_MAPPED
uniform sampler2D NormalMap;
#endif
#endif
// The ground passes receive the sun's shadow, the water passes too with SHADOW_ON_WATER.
#if defined(SHADOW) && (defined(SHADOWPROJ) || defined(SHADOWNV) || defined(SHADOWFP))
#if defined(WATER)
#ifdef SHADOW_ON_WATER
#define RECEIVER
#endif
#elif !defined(BAKED) && !defined(CLOUDS) && !defined(CASTER)
#define RECEIVER
#endif
#endif
#ifdef RECEIVER
uniform mat4 LightWorldViewProjection;
#include "shadow.fxh"
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec2 mapUV;
out vec3 light;
out vec3 normal;
out vec2 worldXY;
out float depth;
out vec4 shadowPos;
void main() {
  float z = inColor.b * 256.0 + inColor.a;
#ifdef CASTER
  gl_Position = vec4(inPosition.xy, z, 1.0) * LightWorldViewProjection;
#else
  gl_Position = vec4(inPosition.xy, z, 1.0) * WorldViewProjection;
#endif
#ifdef RECEIVER
  shadowPos = vec4(inPosition.xy, z, 1.0) * LightWorldViewProjection;
#else
  shadowPos = vec4(0.0);
#endif
  worldXY = (vec4(inPosition.xy, z, 1.0) * World).xy;
  uv = inPosition.zw;
  // Layer weights come from a map of the whole world, road weights from the patch's own map.
  mapUV = PatchInfo.w > 0.5 ? inUV + PatchInfo.xy : inPosition.zw;
#if PASS == 12
  // Steep layers: the texture runs along the slope, height as its second coordinate.
  uv = vec2(inPosition.x + inPosition.y, z * 2.55) / 64.0;
#endif
  vec2 n = inColor.rg * 2.0 - 1.0;
  normal = vec3(n, sqrt(max(1.0 - dot(n, n), 0.0)));
#ifdef WATER
  depth = (inColor.r + inColor.g * 256.0) * 255.0;
  light = vec3(1.0);
#else
  light = Sunlight(normal, SunDirWorld.xyz) + SkyColor.rgb;
  depth = 0.0;
#endif
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec2 mapUV;
in vec3 light;
in vec3 normal;
in vec2 worldXY;
in float depth;
in vec4 shadowPos;
out vec4 color;
void main() {
#if defined(WATER)
  // The bump image holds an offset around 0.5 in red and green and its strength in blue.
  vec4 bump = texture(WaterBump, uv * 4.0);
  vec2 wuv = uv + (bump.rg - 0.5) * bump.b * 0.05;
  vec3 c = texture(WaterRefl, wuv).rgb;
#if PASS == 13
  c = mix(c, texture(WaterRefl2, wuv).rgb, WaterBlendFactor);
#endif
#ifdef RECEIVER
  c *= ShadowLight(shadowPos);
#endif
  color = vec4(c, clamp(depth / 400.0 + 0.35, 0.35, 0.85));
#elif defined(BAKED)
  // The baked image looks down with the map's x = 0 at its right edge and y = 0 at its bottom;
  // its outermost texels may lie outside what was drawn, so reads stay a texel and a half in.
  vec2 edge = 1.5 / vec2(textureSize(BakedTerrain, 0));
  vec2 t = clamp(vec2(1.0 - worldXY.x * InvWorldSize, worldXY.y * InvWorldSize), edge, 1.0 - edge);
  // The image was lit by a sun of half strength and a white sky: relit with the frame's light.
  float imageLight = 1.0 + 0.5 * max(dot(normal, -SunDirWorld.xyz), 0.0);
  vec3 c = texture(BakedTerrain, t).rgb / imageLight * light;
#if PASS == 8
  float a = clamp(distance(worldXY, BakedData.xy) * BakedData.z + BakedData.w, 0.0, 1.0);
#else
  float a = 1.0;
#endif
  color = vec4(c, a);
#elif defined(CLOUDS)
  float shade = texture(DiffuseMap, worldXY * PatchInfo.xy / 1024.0).a;
  color = vec4(0.0, 0.0, 0.0, shade * 0.35);
#elif defined(CASTER) && defined(SHADOWPROJ)
  // Projected shadows: the ground is lit, and hides the casters behind it.
  color = vec4(1.0);
#elif defined(CASTER)
  color = vec4(gl_FragCoord.z);
#else
  float weight = PASS == 0 || PASS == 9 ? 1.0 : texture(SplatMap, mapUV).a;
  // Without weight the blend would leave the pixel as it is: the lookups below are spared.
  if (weight <= 0.0) discard;
  vec3 c = texture(DiffuseMap, uv * PatchInfo.z).rgb;
#ifdef RECEIVER
  c *= ShadowLight(shadowPos);
#endif
#ifdef NORMAL_MAPPED
  vec3 bumped = texture(NormalMap, uv * PatchInfo.z).xyz * 2.0 - 1.0;
  vec3 n = normalize(vec3(normal.xy + bumped.xy, normal.z * max(bumped.z, 0.1)));
  color = vec4(c * (Sunlight(n, SunDirWorld.xyz) + SkyColor.rgb), weight);
#else
  color = vec4(c * light, weight);
#endif
#endif
}
#endif
