// The planet part's two built-in spheres, generated once by deterministic code at first use and
// kept as constant mesh data for the rest of the run.
//
// Globe: 114 vertices and 224 faces of radius 40 (rounded to whole units; every vertex lies
// between 39.5 and 40.5 from the centre): the two poles on the y axis and seven rings of 16
// vertices at every 22.5 degrees of latitude, each ring turned half a step against the one above
// so that the faces are nearly equilateral. Closed: every edge is shared by exactly two faces,
// wound so that the face normal (b - a) x (c - b) points outwards, the winding the render
// pipeline draws as a front face.
// Texture coordinates follow longitude and latitude: u = longitude x 256 / 360 (0 to 256, not
// reached), v = polar angle x 256 / 180 (0 at the +y pole; the -y pole stores the largest 8.8
// value, 255.996). As the mesh is closed there is no duplicated seam: the faces that cross
// longitude 0 span u from about 240 back to 0, so a texture drawn from these u, v shows its whole
// width squeezed across that one column of faces. The planet part draws the globe environment
// mapped, which reads the normals only.
//
// Sky: the waves part's sky sphere geometry (130 vertices, 256 faces, radius 100, position
// (1, 0, 0), wound to be seen from inside) with seamless texture coordinates: each half of the
// sphere about the xy plane is laid azimuthally on one disk of radius 127.5 texels centred on
// (128, 128), the halves mirrored across z = 0, so no face spans the texture the long way round.
#pragma once

#include "engine/world.h"

constexpr int kGlobeRings = 7;      // rings between the poles
constexpr int kGlobeSegments = 16;  // vertices per ring
constexpr int kGlobeRadius = 40;
constexpr int kGlobeVertices = 2 + kGlobeRings * kGlobeSegments;  // 114
constexpr int kGlobeFaces = 2 * kGlobeSegments * kGlobeRings;     // 224

const worldMeshData& planetGlobeMesh();
const worldMeshData& planetSkyMesh();
