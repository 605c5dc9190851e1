// Module state and helpers shared by the scene library's source files (not a public header).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "vude/vude.h"

namespace vude {

struct State {
  VudeScene* scene = nullptr;    // current scene
  VudeCamera* camera = nullptr;  // current camera
  uint32_t flags = 0;            // behaviour flags
  FILE* out = nullptr;           // dump stream; null = stdout
  char reason[256] = {};         // why the latest load was refused; empty after a success
};
State& state();
inline FILE* out() { return state().out ? state().out : stdout; }

// Forgets the reason of an earlier refusal (every load starts with it).
void clearReason();
// Records the reason of a refusal (printf-style) and returns the code, so that a guard reads
// `return refuse(VUDE_ERR_CORRUPTED, "...", ...);`.
int refuse(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The id and name of any world record (all of them begin with name, id).
char* recordName(uint32_t worldType, void* record);
int32_t recordId(uint32_t worldType, void* record);

// Appends a world node; VUDE_ERR_MEMORY when that fails (the record is then not in the list).
int appendWorld(VudeScene* scene, uint32_t type, void* record);
// Frees one world record of a type.
void freeRecord(uint32_t type, void* record);
// Frees a track and its keys.
void freeTrack(VudeTrack* track);

// A copy of a name (malloc); null when memory runs out.
char* copyName(const char* name);

// The format reader of 3D Studio files. Both passes walk the file's bytes in memory: a memory
// stream's own block, or one read of any other stream.
int read3dsWorld(binfile* stream, VudeScene* scene);
int read3dsMotion(binfile* stream, VudeScene* scene);
// The work done after each pass.
void afterWorld(VudeScene* scene);
void afterMotion(VudeScene* scene);
// Face and vertex normals of one object (object space).
void computeNormals(VudeObject* object);

// Small vector helpers.
inline VudeVector sub(VudeVector a, VudeVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VudeVector add(VudeVector a, VudeVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VudeVector cross(VudeVector a, VudeVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(VudeVector a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Normalising a zero vector gives the zero vector.
inline VudeVector normalize(VudeVector a) {
  const float l = length(a);
  if (l == 0.0f) return {0, 0, 0};
  return {a.x / l, a.y / l, a.z / l};
}
// m applied to v, with translation.
inline VudeVector transform(const VudeMatrix& m, VudeVector v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3],
          m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3],
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3]};
}
// m applied to v without translation.
inline VudeVector rotate(const VudeMatrix& m, VudeVector v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
          m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// a x b as 4x4 matrices with the last row 0 0 0 1.
VudeMatrix multiply(const VudeMatrix& a, const VudeMatrix& b);

}  // namespace vude
