//! pass cull=1 zenable=1 zwrite=1
// The shadow-map pass of VertexAnim.fx: the same vertices seen from the light, both faces
// drawn, and no shadow pass of its own.
#include "VertexAnim.fx"
