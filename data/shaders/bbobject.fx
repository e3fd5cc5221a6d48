//! pass cull=1 zenable=1 zwrite=1
//! sampler Tex filter=linear address=clamp mip=0
// Impostors: each quad stands at its object's sphere centre (relative to its patch corner, world
// units) and is widened by w across the line of sight; the view of the eight in the atlas row is
// picked from the object's angle and the direction to the eye, and the quad shows only beyond the
// object's fade distance.
uniform mat4 ViewProjection;
uniform vec4 EyePosWorld;
uniform vec4 PatchOffset;
uniform float DistanceModifier;
uniform sampler2D Tex;

#ifdef VERTEX
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec4 inTex;
layout(location = 3) in vec2 inFade;
out vec2 uv;
out vec4 tint;
void main() {
  vec3 centre = vec3(inPosition.xy + PatchOffset.xy, inPosition.z) * 0.01;
  vec2 toEye = EyePosWorld.xy - centre.xy;
  float d2 = dot(toEye, toEye);
  vec2 dir = d2 > 0.0 ? toEye * inversesqrt(d2) : vec2(0.0, -1.0);
  vec2 side = vec2(dir.y, -dir.x);
  vec3 p = centre + vec3(side * inPosition.w * 0.01, 0.0);
  gl_Position = vec4(p, 1.0) * ViewProjection;
  // View j shows the object turned by j eighths of a circle as seen from -y: the object's angle
  // (with its half step) against the direction it is seen from, less a quarter turn.
  float a = atan(inTex.w, inTex.z) - atan(dir.y, dir.x) - 1.5707963;
  float view = mod(floor(a / 0.7853982) + 8.0, 8.0);
  uv = vec2(inTex.x + view * 512.0, inTex.y) / 8192.0;
  float fade = inFade.x < 0.0 ? inFade.x + 65536.0 : inFade.x;
  tint = vec4(inColor.rgb, d2 >= fade * DistanceModifier ? 1.0 : 0.0);
}
#endif

#ifdef FRAGMENT
in vec2 uv;
in vec4 tint;
out vec4 color;
void main() {
  vec4 t = texture(Tex, uv);
  if (t.a < 0.5 || tint.a < 0.5) discard;
  color = vec4(t.rgb * tint.bgr * 2.0, 1.0);
}
#endif
