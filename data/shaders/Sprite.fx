//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! sampler DiffuseMap filter=linear address=clamp mip=0
// Screen sprites and text: positions in pixels, a texture and a vertex colour.
uniform vec4 ScreenSize;
uniform sampler2D DiffuseMap;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out vec4 tint;
void main() {
  gl_Position = vec4(inPosition.x / ScreenSize.x * 2.0 - 1.0, 1.0 - inPosition.y / ScreenSize.y * 2.0, 0.0, 1.0);
  uv = inUV;
  tint = inColor;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec4 tint;
out vec4 color;
void main() { color = texture(DiffuseMap, uv) * tint; }
#endif
