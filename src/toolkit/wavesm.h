// The waves part's own world: a lean copy of the engine's records (no normals, no shading modes)
// with the operations the part needs, all on 720-entry half-degree angle tables.
//
// Allocation and release go through the checked allocators with the source name "src\wavesm",
// each with its own description and line; every record is zero-filled.
#pragma once

#include <cstdint>

#include "engine/transform.h"  // SELECT_WORLD, SELECT_REST: the selector of the vertex operations

struct wavesObject;

struct wavesVertex {
  float x, y, z;     // world position
  float rx, ry, rz;  // rest position
  float sx, sy;      // screen position
  float u, v;        // texels
  uint32_t visible;
};

struct wavesFace {
  uint16_t a, b, c, reserved;
};

constexpr int kWavesAxesPoints = 4;  // origin, forward, right, up

struct wavesAxes {
  int16_t id;
  double unused[3];
  wavesVertex origin, forward, right, up;  // consecutive: moved as an array of kWavesAxesPoints
  wavesObject* owner;
};

struct wavesObject {
  uint16_t vertexCount, faceCount;
  wavesVertex* vertices;
  wavesFace* faces;
  wavesAxes* axes;
  const uint8_t* texture;  // 8-bit strip texture
};

struct wavesObserver {
  float halfWidth, halfHeight;
  wavesAxes* axes;
  void* aux;
};

struct wavesSortEntry {
  float key;
  wavesFace* face;
  wavesObject* object;
};

struct wavesScene {
  int32_t count;
  int32_t sortCapacity;
  wavesObserver* observer;
  wavesObject** objects;
  wavesSortEntry* sortTable;
};

// A built-in mesh: i16 positions, 8.8 fixed-point texture coordinates, u16 faces.
struct wavesMeshVertex {
  int16_t x, y, z;
  uint16_t u, v;
};
struct wavesMeshData {
  int32_t vertexCount, faceCount, reserved;
  const wavesMeshVertex* vertices;
  const uint16_t (*faces)[3];
  const int16_t* position;
};

// Entries of the angle tables: cos and sin of i half degrees (i x 0.5 x pi x (1/180)), built on
// first use and never changed afterwards.
constexpr int kWavesAngles = 720;

wavesVertex* wavesAllocVertices(int n);
wavesFace* wavesAllocFaces(int n);
wavesAxes* wavesAllocAxes();
wavesObject* wavesAllocObject();
wavesObserver* wavesAllocObserver();
wavesScene* wavesNewScene(int capacity);
// One entry per face of every object now in the scene.
bool wavesNewFaceSortTable(wavesScene* scene);
// Frees the observer's axes, its optional block and the observer.
void wavesFreeObserver(wavesObserver* observer);
// Frees the observer, then every object's vertices, faces, axes and record, the object array,
// the sort table and the scene.
void wavesFreeScene(wavesScene* scene);

wavesAxes* wavesMakeAxes(int id, double lx, double ly, double lz);
wavesObserver* wavesMakeObserver(double px, double py, double pz, double halfWidth, double halfHeight);
wavesObject* wavesAddMesh(wavesScene* scene, const wavesMeshData& mesh, int id);

// The vertex operations work on `count` vertices (kWavesAxesPoints for a frame's points) and on
// the world positions (SELECT_WORLD) or the rest positions (SELECT_REST).
void wavesTranslate(wavesVertex* v, int selector, int count, float dx, float dy, float dz);
void wavesScale(wavesVertex* v, int selector, int count, float fx, float fy, float fz);
// Index into the half-degree tables; a negative index counts from 720.
void wavesRotateY(wavesVertex* v, int selector, int count, int index);
void wavesRotateZ(wavesVertex* v, int selector, int count, int index);
void wavesRestFromWorld(wavesObject* object);

void wavesLookAt(wavesObserver* observer, float tx, float ty, float tz);
void wavesProjectScene(wavesScene* scene, int width, int height, float zoomX, float zoomY);
// Painter's pipeline: back faces culled, far to near, every face an 8-bit strip texture.
void wavesRenderScene(wavesScene* scene);

// The sky sphere: a subdivided tetrahedron pushed out to radius 100.
const wavesMeshData& wavesSkySphere();
