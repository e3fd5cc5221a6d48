//! pass cull=2 zenable=1 zwrite=1
//! InstancesSupported 8
// The shadow-map pass of Static.fx: the same vertices, depth only, and no shadow pass of its own.
#include "Static.fx"
