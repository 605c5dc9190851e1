// The keyframed 3D scene "dat\1.3ds" and its textures: a hall of columns around a plasma core,
// a mirror ring spinning about it, drones circling on a dummy, a halo that appears for the middle
// of the piece, a camera flying through on a looping path. 1750 frames at 35 frames per second
// that loop seamlessly; the moments of the piece sit on module 2's flashes (see scene.cpp).
#pragma once

#include "tools/mkdata/images.h"
#include "tools/mkdata/mkdata.h"

namespace mkdata {

// The scene file: world and keyframer chunks as a modeler writes them.
Bytes buildScene3ds();

// The textures its materials name ("tex\" + the map's file name, lower-cased).
Canvas paintSceneFloor();   // floor.tga, flat
Canvas paintSceneWall();    // wall.tga, flat
Canvas paintSceneCore();    // core.tga, phong
Canvas paintScenePillar();  // pillar.tga, gouraud, 8-bit
Canvas paintSceneHalo();    // halo.tga, gouraud, 8-bit

}  // namespace mkdata
