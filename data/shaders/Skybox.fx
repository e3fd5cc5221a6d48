//! pass cull=1 zenable=1 zwrite=0
//! sampler DiffuseMap filter=linear address=clamp
// The sky: a textured dome drawn behind everything, tinted by the sky colour.
uniform mat4 WorldViewProjection;
uniform vec4 SkyColor;
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec2 inUV;
out vec2 uv;
void main() {
  gl_Position = (vec4(inPosition, 1.0) * WorldViewProjection).xyww;
  uv = inUV;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
out vec4 color;
void main() { color = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv)) * SkyColor; }
#endif
