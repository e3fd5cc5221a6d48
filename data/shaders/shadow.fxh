// The sun's shadow map as receivers read it. lightClip is the point in the light's clip space
// (x and y -1 to 1 over the map, depth 0 to 1 after the divide). Projected shadows (SHADOWPROJ)
// store brightness: white ground, dark casters; the other kinds store the window depth of the
// nearest caster. 1 lit, 1 - ShadowDarkness in full shadow; outside the map lit.
uniform sampler2D ShadowMap;
uniform float ShadowDarkness;
uniform float ShadowBias;

float ShadowLight(vec4 lightClip) {
  if (lightClip.w <= 0.0) return 1.0;
  vec3 p = lightClip.xyz / lightClip.w;
  vec2 uv = p.xy * 0.5 + 0.5;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
#ifdef SHADOWPROJ
  float lit = texture(ShadowMap, uv).r;
#else
  float stored = p.z * 0.5 + 0.5;
  // ShadowBias is a distance along the light, as a depth at w = 1.
  float lit = texture(ShadowMap, uv).r + ShadowBias / lightClip.w < stored ? 0.0 : 1.0;
#endif
  return mix(1.0 - ShadowDarkness, 1.0, lit);
}
