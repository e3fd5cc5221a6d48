//! pass cull=2 zenable=1 zwrite=1
//! sampler DiffuseMap filter=linear address=wrap
//! InstancesSupported 8
// Impostor pictures: a static mesh lit by a white sun from above and a grey sky, without fog,
// written opaque over the see-through atlas background; see-through texels are left out.
uniform mat4 WorldViewProjection[8];
uniform vec4 SunColor;
uniform vec4 SkyColor;
uniform vec4 SunDirModel[8];
#ifdef DIFFUSEMAP
uniform sampler2D DiffuseMap;
uniform vec4 DiffuseRemap;
#endif

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 2) in vec4 inUV;
out vec2 uv;
out vec3 light;
void main() {
  int instance = clamp(int(inPosition.w), 0, 7);
  vec3 position = inPosition.xyz / 200.0;
  vec3 normal = inNormal.rgb * (255.0 / 127.5) - 1.0;
  gl_Position = vec4(position, 1.0) * WorldViewProjection[instance];
  uv = inUV.xy / 5000.0;
  light = SunColor.rgb * max(dot(normal, -SunDirModel[instance].xyz), 0.0) + SkyColor.rgb;
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec3 light;
out vec4 color;
void main() {
  vec4 c = vec4(1.0);
#ifdef DIFFUSEMAP
  c = texture(DiffuseMap, mix(DiffuseRemap.xy, DiffuseRemap.zw, uv));
#endif
  if (c.a < 0.5) discard;
  color = vec4(min(c.rgb * light, vec3(1.0)), 1.0);
}
#endif
