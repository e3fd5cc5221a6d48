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
//! sampler SplatMap filter=linear address=clamp mip=0
//! sampler WaterRefl filter=linear address=wrap
//! sampler WaterRefl2 filter=linear address=wrap
// Terrain patches. Stream 0 is the shared patch grid (x, y in renderer units, the position
// within the patch, 0 to 1, in z and w, the map texture coordinate); stream 1 one colour per
// vertex: for the ground the height in blue (high byte) and alpha (low byte) with the normal's x
// and y in red and green, for water the water height likewise with the smoothed depth in red
// (low) and green (high). The world matrix scales z by 2.55, turning blue * 256 + alpha into
// renderer units.
// Pass 0 draws the first ground layer opaque; the blended ground passes lay a further layer over
// it, weighted by the alpha of its splat map (pass 2: a road over its patch's road map); passes 6 and 13 draw water, 13 while the
// reflection cross-fades (WaterBlendFactor the old image's weight).
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform vec4 SunDirWorld;
uniform vec4 SkyColor;
uniform vec4 PatchInfo;  // patch column / n, patch row / n, tiling, 1: splat map of the whole map
#if PASS == 6 || PASS == 13
#define WATER
uniform sampler2D WaterRefl;
#if PASS == 13
uniform sampler2D WaterRefl2;
uniform float WaterBlendFactor;
#endif
#else
uniform sampler2D DiffuseMap;
uniform sampler2D SplatMap;
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec2 mapUV;
out vec3 light;
out float depth;
void main() {
  float z = inColor.b * 256.0 + inColor.a;
  gl_Position = vec4(inPosition.xy, z, 1.0) * WorldViewProjection;
  uv = inPosition.zw;
  // Layer weights come from a map of the whole world, road weights from the patch's own map.
  mapUV = PatchInfo.w > 0.5 ? inUV + PatchInfo.xy : inPosition.zw;
#ifdef WATER
  depth = (inColor.r + inColor.g * 256.0) * 255.0;
  light = vec3(1.0);
#else
  vec2 n = inColor.rg * 2.0 - 1.0;
  vec3 normal = vec3(n, sqrt(max(1.0 - dot(n, n), 0.0)));
  light = Sunlight(normal, SunDirWorld.xyz) + SkyColor.rgb;
  depth = 0.0;
#endif
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec2 mapUV;
in vec3 light;
in float depth;
out vec4 color;
void main() {
#ifdef WATER
  vec3 c = texture(WaterRefl, uv).rgb;
#if PASS == 13
  c = mix(c, texture(WaterRefl2, uv).rgb, WaterBlendFactor);
#endif
  color = vec4(c, clamp(depth / 400.0 + 0.35, 0.35, 0.85));
#else
  vec3 c = texture(DiffuseMap, uv * PatchInfo.z).rgb;
  float weight = PASS == 0 || PASS == 9 ? 1.0 : texture(SplatMap, mapUV).a;
  color = vec4(c * light, weight);
#endif
}
#endif
