// The rig of the two knot parts (mirror and translucent): each frame the knot turns about its own
// x, z and y axes by whole angle steps (1024 to a turn), the observer may circle it, and the
// camera is aimed and the scene projected onto the whole frame.
#pragma once

#include "engine/transform.h"
#include "engine/world.h"
#include "src/toolkit/angles.h"

// Angle steps per frame about each of an object's own axes, applied in the order x, z, y.
struct ObjectTurn {
  int x, z, y;
};

// The object turned by one frame's steps, vertices and normals, and its world coordinates made
// from the rest ones (the planet turns this way too).
void turnObject(worldObject* object, const ObjectTurn& turn);
// turnObject for the knot, scene object 0.
inline void turnKnot(worldScene* scene, const ObjectTurn& turn) { turnObject(scene->objects[0], turn); }
// The observer circles the knot: one step backwards about y, two about z.
void circleObserver(worldScene* scene);
// The camera aimed at the origin and the scene projected onto the 320x200 frame.
void aimAndProject(worldScene* scene);
