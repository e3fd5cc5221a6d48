// Shared declarations of the effects: vertex inputs, fog and the sun.
uniform float FogStart;
uniform vec4 FogCoef;
uniform vec4 FogColor;
uniform vec4 SunColor;
uniform vec4 SunBackColor;

float FogFactor(float distance) { return clamp(FogCoef.x * distance + FogCoef.y, 0.0, 1.0); }

vec3 Sunlight(vec3 normal, vec3 sunDir) {
  float d = dot(normal, -sunDir);
  return SunColor.rgb * max(d, 0.0) + SunBackColor.rgb * max(-d, 0.0);
}
