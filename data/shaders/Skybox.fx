//! pass cull=1 zenable=1 zwrite=0
//! sampler DiffuseMap filter=linear address=clamp
// The sky: a band of four images around the eye and a cap above and below, drawn at the far
// plane. Only the rotation of the view is used, so the sky stays centred on the eye; the haze of
// the fog colour (its alpha the strength) lies along the horizon.
uniform mat4 matView;
uniform mat4 matProj;
uniform vec4 FogColor;
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec2 inUV;
out vec2 uv;
out float haze;
void main() {
  vec4 p = vec4(vec4(inPosition, 0.0) * matView);
  gl_Position = (vec4(p.xyz, 1.0) * matProj).xyww;
  uv = inUV;
  haze = 1.0 - clamp(abs(inPosition.z) / 8.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in float haze;
out vec4 color;
void main() {
  vec4 c = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv));
  color = vec4(mix(c.rgb, FogColor.rgb, haze * FogColor.a * 0.5), 1.0);
}
#endif
