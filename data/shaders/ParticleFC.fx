//! pass cull=1 zenable=1 zwrite=0 blend=1 srcblend=5 dstblend=6
//! sampler DiffuseMap filter=linear address=clamp mip=1
// Camera-facing particles: each vertex holds a particle's previous and current position
// (quantised in the draw's box, which World undoes), its half size rotated (c, s: size x 500
// turned by the angle) for both states, the current colour, the previous alpha and the corner
// it is. The tween factor blends the two states; the corner spreads in view space.
#include "common.fxh"

uniform mat4 WorldView;
uniform mat4 Projection;
uniform float TweenFactor;
uniform sampler2D DiffuseMap;

#ifdef VERTEX
layout(location = 0) in vec4 inPrevious;
layout(location = 8) in vec4 inCurrent;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec4 inUV;
layout(location = 15) in vec4 inCorner;
out vec2 uv;
out vec4 tint;
out float fog;
void main() {
  vec3 position = mix(inPrevious.xyz, inCurrent.xyz, TweenFactor);
  vec2 cs = mix(vec2(inPrevious.w, inCurrent.w), inUV.zw, TweenFactor) / 1000.0;
  vec2 corner = inCorner.rg * 2.0 - 1.0;
  vec4 view = vec4(position, 1.0) * WorldView;
  view.xy += vec2(corner.x * cs.x - corner.y * cs.y, corner.x * cs.y + corner.y * cs.x);
  gl_Position = view * Projection;
  uv = inUV.xy / 5000.0;
  tint = vec4(inColor.rgb, mix(inCorner.a, inColor.a, TweenFactor));
  fog = FogFactor(length(view.xyz));
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec4 tint;
in float fog;
out vec4 color;
void main() {
  vec4 c = texture(DiffuseMap, uv) * tint;
  color = vec4(mix(FogColor.rgb, c.rgb, fog), c.a);
}
#endif
