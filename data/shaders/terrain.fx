//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=1 zwrite=1
//! pass cull=1 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! sampler WaterRefl filter=linear address=wrap
//! sampler WaterRefl2 filter=linear address=wrap
// Terrain patches. Stream 0 is the shared patch grid (x, y in renderer units, the patch-relative
// position in z and w, the map texture coordinate); stream 1 one colour per vertex: for the
// ground the height in blue (high byte) and alpha (low byte) with the normal's x and y in red and
// green, for water the water height likewise with the smoothed depth in red (low) and green
// (high). The world matrix scales z by 2.55, turning blue * 256 + alpha into renderer units.
// Passes 6 and 13 draw water, 13 while the reflection cross-fades (WaterBlendFactor the old
// image's weight); every other pass draws the base ground layer.
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform vec4 SunDirWorld;
uniform vec4 SkyColor;
uniform vec4 PatchInfo;  // tiling, patch column, patch row
#if PASS == 6 || PASS == 13
#define WATER
uniform sampler2D WaterRefl;
#if PASS == 13
uniform sampler2D WaterRefl2;
uniform float WaterBlendFactor;
#endif
#else
uniform sampler2D DiffuseMap;
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec3 light;
out float depth;
void main() {
  float z = inColor.b * 256.0 + inColor.a;
  gl_Position = vec4(inPosition.xy, z, 1.0) * WorldViewProjection;
  uv = inUV * 16.0;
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
  vec3 c = texture(DiffuseMap, uv * PatchInfo.x).rgb;
  color = vec4(c * light, 1.0);
#endif
}
#endif
