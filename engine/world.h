// The 3D engine's world: vertices and faces grouped into objects, local frames, the observer,
// the scene that holds them, the face sort table and the particle record.
//
// Plain records without behaviour; every operation is a free function over them. Records are
// created zero-filled through the checked allocator and are owned by the scene that holds them.
// Allocation failures have already been reported by the allocator; the operations here then
// return null and never touch the missing record.
#pragma once

#include <cstddef>
#include <cstdint>

struct worldObject;

// One vertex. World position (x, y, z) is what projection and sorting read; the rest position
// (rx, ry, rz), relative to the owning object's origin, is what object rotations turn.
struct worldVertex {
  float x, y, z;
  float rx, ry, rz;
  float sx, sy;       // screen position, written by projection
  float u, v;         // texture coordinates in texels
  float nx, ny, nz;   // unit vertex normal, all zero when undefined
  uint8_t visible;    // 1 when the last projection found the vertex in front of the observer
};

// A triangle: three indices into the owning object's vertex array.
struct worldFace {
  uint16_t a, b, c;
  uint16_t reserved;  // builders set 0; nothing reads it
};

// A local frame. The four points are full vertices so that the vertex operations move a frame
// exactly as they move an object: pass `points` (origin, forward, right, up) as an array of four.
// Only x, y, z of the points are meaningful; axis vectors are differences from the origin.
struct worldAxes {
  int16_t id;  // 0 for an observer; 0, 1, 2 ... for a part's objects in creation order
  double unused[3];
  union {
    struct {
      worldVertex origin;
      worldVertex forward;  // end of the z axis
      worldVertex right;    // end of the x axis
      worldVertex up;       // end of the y axis
    };
    worldVertex points[4];
  };
  worldObject* owner;  // null for an observer
};

// Shading modes of an object (how its faces are drawn).
enum : uint32_t {
  SHADE_NONE = 1,             // sorted, not drawn
  SHADE_TEXTURE = 2,          // affine 32-bit strip texture from the vertices' u, v
  SHADE_GOURAUD = 3,          // grey gouraud from one point light
  SHADE_GOURAUD_TEXTURE = 4,  // palettised texture through a 64-level shade table
  SHADE_ENV_SCREEN = 5,       // environment map from the normal into a 320-wide 32-bit image
  SHADE_ENV_TEXTURE = 6,      // environment map from the normal into a 256x256 strip texture
};

struct worldObject {
  uint16_t vertexCount;
  uint16_t faceCount;
  worldVertex* vertices;  // owned
  worldFace* faces;       // owned
  worldAxes* axes;        // owned; its origin is the object's position
  void* texture;          // format chosen by shadingMode; not owned
  uint32_t shadingMode;
};

// The camera. Its right axis has length halfWidth and its up axis length halfHeight: the
// half-extents of the view plane at distance 1. Forward = eye + unit view direction.
struct worldObserver {
  float halfWidth;
  float halfHeight;
  worldAxes* axes;  // owned
  void* aux;        // optional owned block, released with the observer
};

// One entry of the painter's sort: larger keys are farther. `face` points at a worldFace, or at
// a particle when `object` is the particle sentinel of the render pipeline.
struct worldSaturnRingDot;
struct face_sort_entry {
  float key;
  union {
    worldFace* face;
    worldSaturnRingDot* dot;
  };
  worldObject* object;
};

// The sort table: capacity entries in the same block, right after this header.
struct face_sort_table {
  uint32_t capacity;
  face_sort_entry* entries;
};

struct worldScene {
  int32_t count;            // objects in use
  worldObserver* observer;  // owned
  worldObject** objects;    // room for `capacity` pointers, owned
  face_sort_table* sortTable;  // owned; null until allocated
  int32_t capacity;         // set by newScene; addMeshObjects never appends past it
};

// One dot of a particle shell or ring, with a short trail of its last screen positions. Its head
// is a vertex (x, y, z world; rx, ry, rz rest; sx, sy screen; visible), so the vertex operations
// move a dot given as a one-vertex array; the other vertex fields are not used.
struct worldSaturnRingDot : worldVertex {
  worldSaturnRingDot() : worldVertex{} {}

  uint32_t colour = 0;  // 0x00RRGGBB chosen by projection from the distance to the eye

  struct postab {
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
  };
  postab trail[8];         // last eight screen positions, used as a ring
  int32_t trailIndex = 0;  // newest trail record, 0 to 7
};

// A built-in mesh (constant data of the program).
struct worldMeshVertex {
  int16_t x, y, z;   // world units
  uint16_t u, v;     // texels in 8.8 fixed point
};
struct worldMeshFace {
  uint16_t a, b, c;
};
struct worldMeshData {
  int32_t vertexCount;
  int32_t faceCount;
  int32_t reserved;  // 1 in all meshes; not read
  const worldMeshVertex* vertices;
  const worldMeshFace* faces;
  const int16_t* position;  // three values: the object's position
};
// A mesh list: count pointers to meshes.
struct worldMeshList {
  int32_t count;
  const worldMeshData* const* meshes;
};

// ---- allocation (zero-filled, reported with "src\hrolists" and the site's line) ----
char* allocText(size_t n);
worldVertex* allocVertices(size_t n);
worldFace* allocFaces(size_t n);
worldAxes* allocAxes();
worldObject* allocObject();
worldObserver* allocObserver();
// A scene with room for `capacity` object pointers. count and sortTable start 0 and null.
worldScene* newScene(int32_t capacity);
// One entry per face of the scene's objects plus `extra`; stored in the scene (an earlier table
// is released) and returned.
face_sort_table* newFaceSortTable(worldScene* scene, int32_t extra);

// ---- building and releasing ----
// Sets world and rest position to (x, y, z); allocates the vertex when `vertex` is null.
worldVertex* initVertex(worldVertex* vertex, double x, double y, double z);
// A frame with origin (0,0,0), forward (0,0,lz), right (lx,0,0), up (0,ly,0).
worldAxes* makeAxes(int16_t id, double lx, double ly, double lz);
// An observer at (px, py, pz) aimed at the world origin.
worldObserver* makeObserver(double px, double py, double pz, double halfWidth, double halfHeight);
// Stores the observer in the scene (the previous one is not released) and returns it.
worldObserver* setSceneObserver(worldScene* scene, worldObserver* observer);
// One object per mesh of the list; returns the last object built, or null for an empty list.
worldObject* addMeshObjects(worldScene* scene, const worldMeshList* meshList);
// Releases the scene and everything it owns.
void freeScene(worldScene* scene);
// A new string: text followed by n in decimal.
char* numberedText(const char* text, int n);

// Each part numbers its objects from 0: call this at the part's start (the counter starts at -1).
void resetMeshObjectCounter();
