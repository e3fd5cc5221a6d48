// Shared declarations of the effects: vertex inputs, fog, the sun and the sky.
uniform float FogStart;
uniform vec4 FogCoef;
uniform vec4 FogColor;
uniform vec4 SunColor;
uniform vec4 SunBackColor;
uniform vec4 SkyColorUnits;

float FogFactor(float distance) { return clamp(FogCoef.x * distance + FogCoef.y, 0.0, 1.0); }

vec3 Sunlight(vec3 normal, vec3 sunDir) {
  float d = dot(normal, -sunDir);
  return SunColor.rgb * max(d, 0.0) + SunBackColor.rgb * max(-d, 0.0);
}

// The light on an object's surface: the sun's two sides and the sky over every face, so that a
// face turned away from the sun or edge-on to it is never black.
vec3 ObjectLight(vec3 normal, vec3 sunDir) { return Sunlight(normal, sunDir) + SkyColorUnits.rgb; }

#if defined(FRAGMENT) && defined(RT_SHADOWMAP) && !defined(SHADOWPROJ)
// The depth a caster leaves in a depth shadow map: pushed back by its slope over one and a half
// texels, so that a lit face does not shadow itself where the map's texels are coarse, while the
// receivers' own bias stays small and shadows keep to the casters' feet.
float ShadowCasterDepth() {
  float z = gl_FragCoord.z;
  return min(z + 1.5 * max(abs(dFdx(z)), abs(dFdy(z))), 1.0);
}
#endif
