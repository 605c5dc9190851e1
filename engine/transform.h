// Moving the world each frame and turning it into screen coordinates: the angle tables,
// translation, scaling and rotation of vertex arrays, vertex normals, placing an object from its
// rest positions, aiming the observer and the perspective projection.
//
// Coordinates: x to the right, y up, z forward for an observer whose up axis is +y; projection
// maps +x to the right of the screen and +y to the top. Every vertex operation also moves a
// frame when given its four points (worldAxes::points) with a count of 4.
#pragma once

#include <cstdint>

#include "engine/world.h"

// Which position a vertex operation works on.
enum : int {
  SELECT_WORLD = 0,  // x, y, z
  SELECT_REST = 1,   // rx, ry, rz
};

constexpr int ANGLE_STEPS = 1024;  // 360/1024 degrees per table index
// cos and sin of i x 360/1024 degrees, filled by initAngleTables.
extern float cosTable[ANGLE_STEPS];
extern float sinTable[ANGLE_STEPS];
void initAngleTables();

void translateVertices(worldVertex* vertices, int selector, int count, float dx, float dy, float dz);
void scaleVertices(worldVertex* vertices, int selector, int count, float fx, float fy, float fz);

// Rotations by table index (taken modulo 1024). Products are formed in extended precision and
// rounded once on store.
void rotateVerticesX(worldVertex* vertices, int selector, int count, int angle);
void rotateVerticesY(worldVertex* vertices, int selector, int count, int angle);
void rotateVerticesZ(worldVertex* vertices, int selector, int count, int angle);
void rotateNormalsX(worldVertex* vertices, int count, int angle);
void rotateNormalsY(worldVertex* vertices, int count, int angle);
void rotateNormalsZ(worldVertex* vertices, int count, int angle);
// The same rotations with the angle in degrees.
void rotateVerticesXDeg(worldVertex* vertices, int selector, int count, double degrees);
void rotateVerticesYDeg(worldVertex* vertices, int selector, int count, double degrees);
void rotateVerticesZDeg(worldVertex* vertices, int selector, int count, double degrees);

// world = rest + origin / rest = world - origin, for all the object's vertices.
void worldFromRest(worldObject* object);
void restFromWorld(worldObject* object);
void worldFromRestScene(worldScene* scene);
void restFromWorldScene(worldScene* scene);

// Vertex normals averaged from the faces' normals (cost: vertices x faces, once per part).
void computeObjectNormals(worldObject* object);
void computeSceneNormals(worldScene* scene);

// Aims the observer at the origin of `target`, or at (tx, ty, tz) when target is null.
void lookAt(worldObserver* observer, const worldAxes* target, float tx, float ty, float tz);

// Projects every vertex of every object onto a W x H screen; sets sx, sy and visible.
void projectScene(worldScene* scene, int width, int height, float zoomX, float zoomY);
// projectScene, then the particles of the render pipeline's particle sets, which also get their
// colour from the distance to the eye.
void projectSceneWithParticles(worldScene* scene, int width, int height, float zoomX, float zoomY);

// u = u x su + ou, v = v x sv + ov for each vertex.
void scaleOffsetTexCoords(worldObject* object, float su, float sv, float ou, float ov);
