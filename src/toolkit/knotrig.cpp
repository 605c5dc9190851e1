/*
 * Each frame's movement for the knot parts: turnObject spins an object's rest shape and rebuilds
 * its world coordinates, circleObserver moves the observer's axis points, and aimAndProject then
 * aims the camera and projects the scene.
 */
#include "src/toolkit/knotrig.h"

#include "files/frame.h"

void turnObject(worldObject* object, const ObjectTurn& turn) {
  worldVertex* v = object->vertices;
  const int n = object->vertexCount;
  // Vertices and normals get the same turn about each axis, x then z then y, so lighting follows
  // the shape; the order counts because rotations do not commute.
  rotateVerticesX(v, SELECT_REST, n, turn.x);
  rotateNormalsX(v, n, turn.x);
  rotateVerticesZ(v, SELECT_REST, n, turn.z);
  rotateNormalsZ(v, n, turn.z);
  rotateVerticesY(v, SELECT_REST, n, turn.y);
  rotateNormalsY(v, n, turn.y);
  worldFromRest(object);
}

void circleObserver(worldScene* scene) {
  worldVertex* eye = scene->observer->axes->points;
  // All four axis points move together, so the observer's axes keep their shape relative to one
  // another.
  rotateVerticesY(eye, SELECT_WORLD, 4, angleStepsBack(1));
  rotateVerticesZ(eye, SELECT_WORLD, 4, angleStepsBack(2));
}

void aimAndProject(worldScene* scene) {
  lookAt(scene->observer, nullptr, 1, 1, 1);
  projectScene(scene, kFrameWidth, kFrameHeight, 1, 1);
}
