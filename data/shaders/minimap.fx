//! pass cull=1 zenable=0 zwrite=0 blend=0
//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! sampler Terrain filter=linear address=clamp mip=0
//! sampler NormalMap filter=linear address=clamp mip=0
//! sampler Objects filter=linear address=clamp mip=0
// The minimap panel. Positions arrive in the panel's clip space. The quads' texture coordinates
// are the realm's fractions (x, y), which the panel shows with x growing to the left and y
// upwards; the colour of the terrain quad is the sun's.
//   pass 0: the terrain overview lit by the sun through the ground normals, plus the sky;
//   pass 1: a shade along the panel's edge;
//   pass 2: the objects layer (its target holds world y = 0 in its top row);
//   pass 3: the ground the camera sees, a faint fill in the band's vertex colour;
//   pass 4: the outline of that ground, a light line along the band's inner edge.
uniform sampler2D Terrain;
uniform sampler2D NormalMap;
uniform sampler2D Objects;
uniform vec4 sun_dir;
uniform vec4 sky_col;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec4 tint;
void main() {
  gl_Position = vec4(inPosition.xy, 0.0, 1.0);
  uv = inUV;
  tint = inColor;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec4 tint;
out vec4 color;
void main() {
#if PASS == 0
  // The overview image is drawn with world x growing to the left and y upwards.
  vec3 ground = texture(Terrain, vec2(1.0 - uv.x, uv.y)).rgb;
  // The ground texels hold the slope's rise in x and y: the normal leans the other way.
  vec3 t = texture(NormalMap, uv).xyz * 2.0 - 1.0;
  vec3 n = normalize(vec3(-t.xy, t.z));
  float d = max(dot(n, -sun_dir.xyz), 0.0);
  color = vec4(ground * (tint.rgb * d + sky_col.rgb), 1.0);
#elif PASS == 1
  vec2 edge = min(uv, 1.0 - uv);
  float e = min(edge.x, edge.y);
  color = vec4(0.0, 0.0, 0.0, 0.5 * (1.0 - smoothstep(0.0, 0.02, e)));
#elif PASS == 2
  color = texture(Objects, vec2(uv.x, 1.0 - uv.y));
#elif PASS == 3
  color = tint;
#else
  // The inner corners carry 0.05 and 0.95, the outer edge 0 and 1: a line where they meet.
  vec2 edge = min(uv, 1.0 - uv);
  float e = min(edge.x, edge.y);
  color = vec4(0.95, 0.95, 0.85, 0.9 * (1.0 - smoothstep(0.0, 0.03, abs(e - 0.05))));
#endif
}
#endif
