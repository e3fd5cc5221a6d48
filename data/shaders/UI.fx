//! pass cull=1 zenable=0 zwrite=0 blend=1 srcblend=5 dstblend=6
//! pass cull=1 zenable=0 zwrite=0 blend=0
//! sampler image filter=linear address=clamp mip=0
// The 2D layer: a textured rectangle whose alpha is scaled by "opacity"; pass 1 draws opaque.
uniform mat4 WorldViewProjection;
uniform sampler2D image;
uniform float opacity;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec2 inUV;
out vec2 uv;
void main() {
  gl_Position = vec4(inPosition, 1.0) * WorldViewProjection;
  uv = inUV;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
out vec4 color;
void main() {
  vec4 c = texture(image, uv);
#if PASS == 1
  color = vec4(c.rgb, opacity);
#else
  color = vec4(c.rgb, c.a * opacity);
#endif
}
#endif
