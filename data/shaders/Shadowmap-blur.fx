//! pass cull=1 zenable=0 zwrite=0 blend=0
//! pass cull=1 zenable=0 zwrite=0 blend=0
//! sampler Map filter=linear address=clamp mip=0
// Softens a projected shadow map in two passes over a full-screen quad: pass 0 across, pass 1
// down, each a five-tap filter that reads between texels (HalfTexel: half a texel of the map).
uniform sampler2D Map;
uniform vec4 HalfTexel;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
out vec2 uv;
void main() {
  gl_Position = vec4(inPosition.xy, 0.5, 1.0);
  uv = inPosition.xy * 0.5 + 0.5;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
out vec4 color;
void main() {
#if PASS == 0
  vec2 step = vec2(HalfTexel.x * 2.0, 0.0);
#else
  vec2 step = vec2(0.0, HalfTexel.y * 2.0);
#endif
  vec4 sum = texture(Map, uv) * 0.2;
  sum += texture(Map, uv + step * 1.5) * 0.25 + texture(Map, uv - step * 1.5) * 0.25;
  sum += texture(Map, uv + step * 3.0) * 0.15 + texture(Map, uv - step * 3.0) * 0.15;
  color = sum;
}
#endif
