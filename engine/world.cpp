/*
 * Builds and releases the engine's world records. Every record comes zero-filled from the checked
 * allocator through the alloc helpers, and when an allocation fails the caller returns null after
 * releasing what it had already taken. A scene is made with newScene, given an observer through
 * setSceneObserver and filled by addMeshObjects, which builds each object's vertices, faces and
 * frame from a mesh. newFaceSortTable then sizes the sort table from the objects' face counts.
 * freeScene releases the observer, every object, the pointer array and the sort table. Objects
 * take their frame ids from a counter shared across calls, which resetMeshObjectCounter puts back
 * to -1.
 */
#include "engine/world.h"

#include <cstdio>
#include <cstring>

#include "diag/hrmemio.h"
#include "engine/transform.h"

namespace {

// Allocation reports name the engine's world module and a fixed line per kind of record, so a
// report reads the same whichever build made it.
constexpr const char* kFile = "src\\hrolists";

// Incremented before each use, so the first object built after a reset gets id 0 and the next gets
// 1.
int16_t g_objectCounter = -1;

}  // namespace

char* allocText(size_t n) {
  return static_cast<char*>(checkedCalloc(n, 1, kFile, 24, "allokacja tekstu"));
}

worldVertex* allocVertices(size_t n) {
  return static_cast<worldVertex*>(
      checkedCalloc(n, sizeof(worldVertex), kFile, 30, "allokacja wierzcholka"));
}

worldFace* allocFaces(size_t n) {
  return static_cast<worldFace*>(checkedCalloc(n, sizeof(worldFace), kFile, 36, "allokacja sciany"));
}

worldAxes* allocAxes() {
  return static_cast<worldAxes*>(checkedCalloc(1, sizeof(worldAxes), kFile, 42, "allokacja worldAxes"));
}

worldObject* allocObject() {
  return static_cast<worldObject*>(
      checkedCalloc(1, sizeof(worldObject), kFile, 48, "allokacja worldObject"));
}

worldObserver* allocObserver() {
  return static_cast<worldObserver*>(
      checkedCalloc(1, sizeof(worldObserver), kFile, 54, "allokacja worldObserver"));
}

worldScene* newScene(int32_t capacity) {
  // A negative capacity counts as 0. With 0 the scene still gets one pointer slot, but
  // addMeshObjects asserts before it would use it.
  if (capacity < 0) capacity = 0;
  auto* scene = static_cast<worldScene*>(
      checkedCalloc(1, sizeof(worldScene), kFile, 61, "allokacja worldScene"));
  if (!scene) return nullptr;
  // calloc(0, ...) may give null; one spare slot keeps a valid array for an empty scene.
  scene->objects = static_cast<worldObject**>(checkedCalloc(
      capacity ? static_cast<size_t>(capacity) : 1, sizeof(worldObject*), kFile, 63,
      "allokacja obiektow sceny"));
  if (!scene->objects) {
    // Releasing the scene here means a caller never receives a scene without its object array.
    checkedFree(scene, kFile, __LINE__);
    return nullptr;
  }
  scene->capacity = capacity;
  return scene;
}

face_sort_table* newFaceSortTable(worldScene* scene, int32_t extra) {
  if (!scene) return nullptr;
  // Example: objects of 12 and 8 faces with extra 100 give 120 entries; a negative extra adds
  // nothing.
  size_t entries = extra > 0 ? static_cast<size_t>(extra) : 0;
  for (int32_t i = 0; i < scene->count; ++i) entries += scene->objects[i]->faceCount;
  // Header and entries in one block, so the table is one allocation and one release.
  size_t bytes = sizeof(face_sort_table) + entries * sizeof(face_sort_entry);
  auto* table = static_cast<face_sort_table*>(checkedCalloc(1, bytes, kFile, 175, "face_sort_table"));
  if (!table) return nullptr;
  table->capacity = static_cast<uint32_t>(entries);
  table->entries = reinterpret_cast<face_sort_entry*>(table + 1);
  // The earlier table is released only after the new one exists, so a failed allocation leaves the
  // scene's table as it was.
  checkedFree(scene->sortTable, kFile, __LINE__);
  scene->sortTable = table;
  return table;
}

worldVertex* initVertex(worldVertex* vertex, double x, double y, double z) {
  if (!vertex) vertex = allocVertices(1);
  if (!vertex) return nullptr;
  vertex->x = vertex->rx = static_cast<float>(x);
  vertex->y = vertex->ry = static_cast<float>(y);
  vertex->z = vertex->rz = static_cast<float>(z);
  return vertex;
}

worldAxes* makeAxes(int16_t id, double lx, double ly, double lz) {
  worldAxes* axes = allocAxes();
  if (!axes) return nullptr;
  axes->id = id;
  axes->unused[0] = axes->unused[1] = axes->unused[2] = 0.0;
  axes->owner = nullptr;
  initVertex(&axes->origin, 0.0, 0.0, 0.0);
  initVertex(&axes->forward, 0.0, 0.0, lz);
  initVertex(&axes->right, lx, 0.0, 0.0);
  initVertex(&axes->up, 0.0, ly, 0.0);
  return axes;
}

worldObserver* makeObserver(double px, double py, double pz, double halfWidth, double halfHeight) {
  worldObserver* observer = allocObserver();
  if (!observer) return nullptr;
  observer->aux = nullptr;
  observer->halfWidth = static_cast<float>(halfWidth);
  observer->halfHeight = static_cast<float>(halfHeight);
  // Forward has length 1 while right and up have the half-extents, so before the move the frame
  // spans the view plane at distance 1.
  observer->axes = makeAxes(0, halfWidth, halfHeight, 1.0);
  if (!observer->axes) {
    checkedFree(observer, kFile, __LINE__);
    return nullptr;
  }
  translateVertices(observer->axes->points, SELECT_WORLD, 4, static_cast<float>(px),
                    static_cast<float>(py), static_cast<float>(pz));
  // lookAt runs after the move, so it works from the observer's final position.
  lookAt(observer, nullptr, 0.0f, 0.0f, 0.0f);
  return observer;
}

worldObserver* setSceneObserver(worldScene* scene, worldObserver* observer) {
  if (scene) scene->observer = observer;
  return observer;
}

void resetMeshObjectCounter() { g_objectCounter = -1; }

namespace {

void freeObject(worldObject* object) {
  if (!object) return;
  checkedFree(object->vertices, kFile, __LINE__);
  checkedFree(object->faces, kFile, __LINE__);
  checkedFree(object->axes, kFile, __LINE__);
  checkedFree(object, kFile, __LINE__);
}

// Builds one object from a mesh; null (with nothing left allocated) when an allocation failed.
worldObject* buildMeshObject(const worldMeshData& mesh) {
  worldObject* object = allocObject();
  if (!object) return nullptr;
  // Counts are 16-bit in the object; a mesh is constant data of the program and fits.
  object->vertexCount = static_cast<uint16_t>(mesh.vertexCount > 0 ? mesh.vertexCount : 0);
  object->faceCount = static_cast<uint16_t>(mesh.faceCount > 0 ? mesh.faceCount : 0);
  object->vertices = allocVertices(object->vertexCount ? object->vertexCount : 1);
  object->faces = allocFaces(object->faceCount ? object->faceCount : 1);
  // The counter advances before the frame is made, even when the build then fails.
  ++g_objectCounter;
  object->axes = makeAxes(g_objectCounter, 1.0, 1.0, 1.0);
  if (!object->vertices || !object->faces || !object->axes) {
    freeObject(object);
    return nullptr;
  }
  object->axes->owner = object;
  for (int i = 0; i < object->vertexCount; ++i) {
    const worldMeshVertex& m = mesh.vertices[i];
    worldVertex& v = object->vertices[i];
    initVertex(&v, m.x, m.y, m.z);
    // 8.8 texels: raw x 256 / 65536.
    v.u = static_cast<float>(m.u * 256.0 / 65536.0);
    v.v = static_cast<float>(m.v * 256.0 / 65536.0);
  }
  for (int i = 0; i < object->faceCount; ++i) {
    const worldMeshFace& m = mesh.faces[i];
    // Every later pass indexes the vertex array with these without looking; check them once here.
    QASSERT_MSG(m.a < object->vertexCount && m.b < object->vertexCount && m.c < object->vertexCount,
                "mesh face names a vertex the mesh does not have");
    object->faces[i] = worldFace{m.a, m.b, m.c, 0};
  }
  // The mesh position moves only the frame, while the vertices keep the mesh coordinates as their
  // world position. restFromWorld runs last, after the frame is in place.
  translateVertices(object->axes->points, SELECT_WORLD, 4, mesh.position[0], mesh.position[1],
                    mesh.position[2]);
  restFromWorld(object);
  return object;
}

}  // namespace

worldObject* addMeshObjects(worldScene* scene, const worldMeshList* meshList) {
  if (!scene || !meshList) return nullptr;
  worldObject* last = nullptr;
  for (int32_t i = 0; i < meshList->count; ++i) {
    // The check comes before the build, so an object is never built without a slot to hold it.
    QASSERT_MSG(scene->count < scene->capacity, "worldScene capacity exceeded");
    worldObject* object = buildMeshObject(*meshList->meshes[i]);
    // Objects added before the failure stay in the scene, and freeScene releases them.
    if (!object) return nullptr;
    scene->objects[scene->count++] = object;
    last = object;
  }
  return last;
}

void freeScene(worldScene* scene) {
  if (!scene) return;
  // Only the current observer is released, together with its frame and aux block.
  if (worldObserver* observer = scene->observer) {
    checkedFree(observer->axes, kFile, __LINE__);
    checkedFree(observer->aux, kFile, __LINE__);
    checkedFree(observer, kFile, __LINE__);
  }
  if (scene->objects) {
    // Only the first count slots hold objects; the rest of the capacity is never read.
    for (int32_t i = 0; i < scene->count; ++i) freeObject(scene->objects[i]);
  }
  checkedFree(scene->objects, kFile, __LINE__);
  checkedFree(scene->sortTable, kFile, __LINE__);
  checkedFree(scene, kFile, __LINE__);
}

char* numberedText(const char* text, int n) {
  if (!text) text = "";
  char digits[16];
  // Sixteen bytes hold any 32-bit int in decimal, sign included, which takes at most 11
  // characters. Example: "obj" and 12 give "obj12" in a 6-byte block.
  int digitCount = snprintf(digits, sizeof digits, "%d", n);
  size_t length = strlen(text);
  char* result = allocText(length + static_cast<size_t>(digitCount) + 1);
  if (!result) return nullptr;
  memcpy(result, text, length);
  // Copying digitCount + 1 bytes brings the terminating zero over from digits.
  memcpy(result + length, digits, static_cast<size_t>(digitCount) + 1);
  return result;
}
