//! pass cull=2 zenable=1 zwrite=1
// The effect used when another does not compile: untextured, lit by the sun.
#include "common.fxh"

uniform mat4 WorldViewProjection;
uniform vec4 SunDirModel;

#ifdef VERTEX
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
out vec3 light;
void main() {
  gl_Position = vec4(inPosition, 1.0) * WorldViewProjection;
  light = ObjectLight(inNormal, SunDirModel.xyz);
}
#endif

#ifdef FRAGMENT
in vec3 light;
out vec4 color;
void main() { color = vec4(light, 1.0); }
#endif
