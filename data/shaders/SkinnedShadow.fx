//! pass cull=2 zenable=1 zwrite=1
// The shadow-map pass of Skinned.fx: the same vertices, depth only, and no shadow pass of its own.
#include "Skinned.fx"
