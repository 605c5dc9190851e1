// The two built-in meshes of the knot parts, generated once by deterministic code on first use
// and kept for the program's lifetime as constant data.
//
// Mirror knot: a trefoil (2,3) torus knot swept with a triangular profile that turns 480
// degrees on the way round, each side its own strip of vertices so the edges stay sharp in the
// screen reflection, and a crown of fifteen flat-cut diamonds around it. 990 vertices, 744
// faces, every coordinate within +-50. Texture coordinates are set but not used.
//
// Translucent knot: a trefoil (2,3) torus knot swept with a round seven-sided profile, a tall
// diamond through its hole and a ring of twelve diamonds around it. 907 vertices, 1280 faces,
// x and y from -161 to 133 (the emblem's centre sits at (-14, -14, 0)), z within +-60. The
// tube's texture runs back and forth along and around it, so the marble texture never jumps.
//
// Both are closed: every edge, compared by position, borders exactly two faces, and the faces
// wind so that (b - a) x (c - b) points outward. The knot tube's last ring repeats the first.
#pragma once

#include "engine/world.h"

constexpr int kMirrorMeshVertices = 990;
constexpr int kMirrorMeshFaces = 744;
constexpr int kTranslucentMeshVertices = 907;
constexpr int kTranslucentMeshFaces = 1280;

// The meshes, each with its position (mirror (0, 1, 1), translucent (-37, 0, 7)).
const worldMeshData& mirrorMesh();
const worldMeshData& translucentMesh();

// One-entry mesh lists for addMeshObjects.
const worldMeshList& mirrorMeshList();
const worldMeshList& translucentMeshList();
