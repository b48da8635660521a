// The two cube meshes the client draws.
//
// Both are wound so that (v1 - v0) x (v2 - v0) points out of the cube. The
// camera maps world space to the framebuffer by a rotation and a projection
// that keeps y pointing down, so an outward-wound triangle seen from outside
// is counter-clockwise on screen: the grey-box pipeline (front face
// counter-clockwise, back faces culled) draws the outside of its cube, and
// the galaxy pipeline (front face clockwise) draws the inside of the sky cube
// from a camera within it.
#pragma once

#include "ostrel/meshgen/encoder.hpp"

namespace ostrel_meshgen {

// meshes/graybox/cube_graybox.mesh: a unit cube (edges of length 1, centred
// on the origin), four vertices per face with the face's normal (vertex code
// 9: position, normal), two triangles per face, and the bounding sphere
// around it (centre 0, radius sqrt(3)/2).
MeshData graybox_cube();

// meshes/cubemap/cubemap.mesh: the cube from -1 to 1 on every axis, eight
// shared corner positions (vertex code 14), two triangles per face, no
// bounding volume (the sky is never culled).
MeshData cubemap_cube();

}  // namespace ostrel_meshgen
