// vude: the scene library. Reads 3D Studio mesh files (world and keyframer), evaluates the
// keyframer at a frame and prints a scene as text.
//
// Coordinates: the file's vertical axis is z; every position, direction, axis and key value has
// y and z exchanged when it is read, so the library works with y vertical. Vectors are x, y, z;
// colours r, g, b in 0..1; quaternions w, x, y, z; matrices 3 rows by 4 columns, the fourth
// column the translation, applied to column vectors.
//
// Module state: the current scene (every load, update and lookup works on it), the current
// camera and the behaviour flags given to VudeSetup. Not for use from more than one thread.
//
// Every operation returns an error code (VudeError; 0 is success). A failed load frees what the
// failing pass read, so no partial scene is ever left for use. Records are allocated with
// malloc/calloc and released by VudeFreeWorld / VudeFreeMotion; nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>

class binfile;

inline constexpr char kVudeVersion[] = "vude version 0.10(beta)";

// Error codes (VudeErrorText gives their messages).
enum VudeError : int {
  VUDE_OK = 0,
  VUDE_ERR_MEMORY = 1,          // "not enough memory"
  VUDE_ERR_FILE_NOT_FOUND = 2,  // "file not found": cannot be opened, or not a regular file
  VUDE_ERR_CORRUPTED = 3,       // "corrupted file": no main chunk first, short read, cut name,
                                // bad chunk or count
  VUDE_ERR_VERSION = 4,         // "unsupported version": version's low byte below 2, or none
  VUDE_ERR_FORMAT = 5,          // "unsupported format": no reader for the pass
  VUDE_ERR_FRAME = 6,           // "invalid frame number"
  VUDE_ERR_OBJECT_NAME = 7,     // "invalid object name"
  VUDE_ERR_NO_FRAMES = 8,       // "no frames in keyframer"
  VUDE_ERR_NOT_LOADED = 9,      // "scene not loaded"
  VUDE_ERR_NULL = 10,           // "null pointer assignment"
  VUDE_ERR_PARAMETER = 11,      // "invalid parameter"
  VUDE_ERR_SPLINE_KEYS = 12,    // "less than 2 keys in spline"
  VUDE_ERR_SINGULAR = 13,       // "cannot inverse singular matrix"
  VUDE_ERR_BAD_ID = 14,         // "bad object id"
  VUDE_ERR_EXISTS = 15,         // "object already exist"
  VUDE_ERR_NOT_FOUND = 256,     // "undefined name in file": a name the file uses (a material, a
                                // node's record, a morph target) is defined nowhere in it
};

// Behaviour flags for VudeSetup.
enum : uint32_t {
  VUDE_HIERARCHY = 1,        // children follow their parents
  VUDE_NORMALS = 2,          // normals computed after the world pass, transformed by VudeAnimate
  VUDE_MORPH = 4,            // morphing objects are interpolated between their targets
  VUDE_TRANSFORM = 8,        // VudeAnimate ends with the vertex transform
  VUDE_SLERP = 16,           // rotations by plain spherical interpolation, not the spline
  VUDE_MORPH_NORMALS = 32,   // a morphing object's normals interpolated between its targets'
  VUDE_MORPH_RENORMAL = 64,  // a morphing object's normals computed again after the transform
};

struct VudeVector {
  float x, y, z;
};
struct VudeColor {
  float r, g, b;
};
struct VudeQuat {
  float w, x, y, z;
};
// m[row][column]: xx xy xz xw / yx yy yz yw / zx zy zz zw.
struct VudeMatrix {
  float m[3][4];
};

// World node types.
enum : uint32_t {
  VUDE_CAMERA = 1,
  VUDE_LIGHT = 2,
  VUDE_OBJECT = 4,
  VUDE_MATERIAL = 8,
  VUDE_AMBIENT = 16,
};

// VudeObject flags.
enum : uint32_t {
  VUDE_OBJ_HIDDEN = 1,
  VUDE_OBJ_DISPLAY_HIDDEN = 2,
  VUDE_OBJ_DUMMY = 4,
  VUDE_OBJ_MORPH = 8,
};

// VudeFace flags: from the file's face flags 8 and 16.
enum : uint32_t {
  VUDE_FACE_FLAG8 = 1,
  VUDE_FACE_FLAG16 = 2,
};

// VudeMaterial shading values (as read) and flags.
enum : int32_t {
  VUDE_SHADE_FLAT = 1,
  VUDE_SHADE_GOURAUD = 2,
  VUDE_SHADE_PHONG = 3,
  VUDE_SHADE_METAL = 4,
};
enum : uint32_t {
  VUDE_MAT_TWOSIDED = 1,
  VUDE_MAT_SOFTEN = 2,
  VUDE_MAT_WIREFRAME = 4,
  VUDE_MAT_TRANSPARENCY_ADD = 8,
  VUDE_MAT_FLAG16 = 16,  // set by chunk 0xa088, read by nothing
  VUDE_MAT_FLAG32 = 32,  // set by chunk 0xa08a, read by nothing
};

// VudeMap flags (the file's tiling flags); the dump names these two.
enum : uint32_t {
  VUDE_MAP_MIRROR = 2,
  VUDE_MAP_NEGATIVE = 8,
};

// VudeLight types.
enum : int32_t {
  VUDE_LIGHT_OMNI = 1,
  VUDE_LIGHT_SPOT = 2,
};

struct VudeMaterial;

struct VudeVertex {
  VudeVector vert;   // position in object space
  VudeVector pvert;  // transformed position (camera space)
  VudeVector norm;   // unit vertex normal, object space
  VudeVector pnorm;  // transformed normal (world orientation)
  float u, v;        // texture coordinates (0 when the file gives none)
  float sx, sy;      // screen position, written by the user's projection
  uint32_t visible;  // 1 in front of the camera, written by the user's projection
};

struct VudeFace {
  int32_t a, b, c;   // vertex indices, always below the owning object's vertex count
  uint32_t flags;    // VUDE_FACE_FLAG8 | VUDE_FACE_FLAG16
  int32_t material;  // material id, 0 until a material group names the face
  VudeVertex* pa;
  VudeVertex* pb;
  VudeVertex* pc;
  VudeMaterial* pmaterial;  // null until a material group names the face
  VudeVector norm;          // unit face normal, object space
  VudeVector pnorm;         // transformed face normal
};

struct VudeMorph {
  int32_t from;  // world id of the morph source
  int32_t to;    // world id of the morph target
  float alpha;
};

struct VudeObject {
  char* name;      // an instance name from the keyframer replaces it; null for a dummy
                   // that has none
  int32_t id;      // world id
  int32_t parent;  // world id of the parent's object; -1 for none
  int32_t vertexCount;
  int32_t faceCount;
  uint32_t flags;        // VUDE_OBJ_*
  VudeVertex* vertices;  // owned
  VudeFace* faces;       // owned
  VudeVector pivot;
  VudeVector translate;
  VudeVector scale;
  VudeVector bboxMin, bboxMax;    // object space
  VudeVector pbboxMin, pbboxMax;  // transformed by the object matrix
  VudeQuat rotate;
  VudeMorph morph;
  VudeMatrix matrix;  // object to world
};

struct VudeMap {
  char* filename;  // null when absent
  uint32_t flags;  // VUDE_MAP_*
  float uScale;    // 1/u scale
  float vScale;    // 1/v scale
  float uOffset, vOffset;
  float angle;
  // Filled by the binding to the engine; zero after loading.
  uint8_t* texture;
  int32_t width, height, bitsPerPixel;
};

struct VudeMaterial {
  char* name;
  int32_t id;
  int32_t shading;  // VUDE_SHADE_* (as read)
  uint32_t flags;   // VUDE_MAT_*
  VudeColor ambient, diffuse, specular;
  // Percentages as fractions 0..1.
  float shininess, shininessStrength, transparency, transFalloff, reflectionBlur, selfIllumination;
  VudeMap textureMap, bumpMap, reflectionMap;
};

struct VudeCamera {
  char* name;
  int32_t id;
  int32_t parent1;  // world id of the camera's parent, -1 for none
  int32_t parent2;  // world id of the target's parent, -1 for none
  VudeVector position;
  VudeVector target;
  float fov;           // horizontal field of view, degrees
  float roll;          // degrees
  float sizeX, sizeY;  // view size in pixels, set by the user
  float aspect;        // pixel aspect factor, set by the user
  float perspX, perspY;
  VudeMatrix matrix;  // world to camera
};

struct VudeLight {
  char* name;
  int32_t id;
  int32_t parent1, parent2;
  int32_t type;  // VUDE_LIGHT_OMNI or VUDE_LIGHT_SPOT
  VudeVector position;
  VudeVector target;       // spot lights only
  float roll;              // spot lights only
  float hotspot, falloff;  // spot lights only, degrees
  float innerRange, outerRange;
  VudeColor color;
};

struct VudeAmbient {
  char* name;  // "$AMBIENT$"
  int32_t id;
  VudeColor color;
};

struct VudeWorldNode {
  uint32_t type;  // VUDE_CAMERA .. VUDE_AMBIENT
  void* data;     // the record of that type
  VudeWorldNode* next;
  VudeWorldNode* prev;
};

// Keyframer node types.
enum : uint32_t {
  VUDE_KEY_CAMERA = 1,
  VUDE_KEY_CAMERA_TARGET = 2,
  VUDE_KEY_LIGHT = 4,
  VUDE_KEY_SPOT = 8,
  VUDE_KEY_LIGHT_TARGET = 16,
  VUDE_KEY_OBJECT = 32,
  VUDE_KEY_AMBIENT = 64,
};

// Track set slots: a node's track set is an array of VudeTrackSlots(type) track pointers,
// null where the file has no such track.
enum : int {
  VUDE_CAMERA_POSITION = 0,
  VUDE_CAMERA_FOV = 1,
  VUDE_CAMERA_ROLL = 2,      // camera
  VUDE_TARGET_POSITION = 0,  // camera or light target
  VUDE_LIGHT_POSITION = 0,
  VUDE_LIGHT_COLOR = 1,
  VUDE_LIGHT_ROLL = 2,  // light (roll: spot only)
  VUDE_OBJECT_POSITION = 0,
  VUDE_OBJECT_SCALE = 1,
  VUDE_OBJECT_ROTATION = 2,
  VUDE_OBJECT_MORPH = 3,
  VUDE_OBJECT_HIDE = 4,    // object
  VUDE_AMBIENT_COLOR = 0,  // ambient
  VUDE_MAX_TRACK_SLOTS = 5,
};

// VudeTrack flags.
enum : uint32_t {
  VUDE_TRACK_NONE = 0,
  VUDE_TRACK_REPEAT = 1,
  VUDE_TRACK_LOOP = 2,
};

struct VudeKey {
  float frame;
  float tension, bias, continuity;
  float easeTo, easeFrom;
  // One float (fov, roll), a vector (position, scale), a colour, the rotation (accumulated
  // angle, axis x, y, z) or one integer stored as a float (morph: target id; hide: 1/0).
  float value[4];
  float ds[4];                     // incoming tangent
  float dd[4];                     // outgoing tangent
  VudeQuat controlIn, controlOut;  // rotation keys
  VudeQuat quat;                   // rotation keys: absolute orientation
  VudeKey* next;
  VudeKey* prev;
};

struct VudeTrack {
  uint32_t flags;  // VUDE_TRACK_*
  int32_t keyCount;
  float frames;     // frame of the last key
  VudeKey* keys;    // first key
  VudeKey* search;  // where the latest evaluation stopped
};

struct VudeKeyNode {
  uint32_t type;       // VUDE_KEY_*
  int32_t id;          // node id
  VudeTrack** tracks;  // VudeTrackSlots(type) slots
  void* object;        // the world record the node animates
  VudeKeyNode* parent;
  VudeKeyNode* child;    // first child
  VudeKeyNode* sibling;  // next sibling
  VudeKeyNode* next;
  VudeKeyNode* prev;
};

// One entry of the face sort table that the engine binding allocates and the renderer fills.
struct VudeSortEntry {
  float key;
  VudeFace* face;
};

struct VudeScene {
  float startFrame;
  float endFrame;
  float currentFrame;
  VudeWorldNode* worldFirst;
  VudeWorldNode* worldLast;
  VudeKeyNode* keyFirst;
  VudeKeyNode* keyLast;
  // Owned by the engine binding; the loads never touch them.
  VudeSortEntry* faceSortTable;
  uint8_t* textureBuffer;
};

// ---- Set-up, scenes, loading ------------------------------------------------------------

// Stores the behaviour flags; clears the current scene and current camera.
int VudeSetup(uint32_t flags);
// Flags 0, no current scene.
int VudeShutdown();
uint32_t VudeFlags();

// A zero-filled scene (calloc); VUDE_ERR_MEMORY when memory runs out.
int VudeNewScene(VudeScene** out);
// Frees what the scene still holds (world and keyframer) and the scene itself; forgets it as
// the current scene. Null is allowed.
void VudeDeleteScene(VudeScene* scene);

// World pass (geometry chunks) from a byte stream. The stream holds one file from its first
// byte: it must open with the main chunk (else VUDE_ERR_CORRUPTED), whose version is checked
// first (the mesh version chunk in the editor chunk wherever it stands, else the file version
// chunk; a low byte below 2, or no version at all, gives VUDE_ERR_VERSION). Bytes after the
// main chunk are ignored. A memory stream is walked in place; any other is read once.
int VudeReadWorld(binfile* stream, VudeScene* scene);
// Motion pass (keyframer chunks); the scene's world must be loaded (VUDE_ERR_NOT_LOADED).
int VudeReadMotion(binfile* stream, VudeScene* scene);
// The same over a named file, read into memory with one open. Only a regular file is read (it
// is opened without blocking, so a FIFO is refused at once); one that cannot be opened, or is
// not regular, gives VUDE_ERR_FILE_NOT_FOUND.
int VudeReadWorldFile(const char* fileName, VudeScene* scene);
int VudeReadMotionFile(const char* fileName, VudeScene* scene);
// World pass then motion pass over one reading of the file; stops at the first error.
int VudeReadSceneFile(const char* fileName, VudeScene* scene);
// Why the latest load was refused: the chunk (id and offset), the count or length at fault,
// or what kept the file from being read. Empty after a load that succeeded; it keeps its text
// until the next load starts.
const char* VudeErrorReason();

// Free every world record / every keyframer node; VUDE_ERR_NULL when null or already empty.
int VudeFreeWorld(VudeScene* scene);
int VudeFreeMotion(VudeScene* scene);
// VudeFreeWorld, then VudeFreeMotion when that gave 0.
int VudeFreeScene(VudeScene* scene);

int VudeSelectScene(VudeScene* scene);  // VUDE_ERR_NULL for null
VudeScene* VudeCurrentScene();
int VudeSelectCamera(VudeCamera* camera);
VudeCamera* VudeCurrentCamera();

// Lookups in the current scene's world list (cameras, lights, objects, materials, ambients);
// *out is null when nothing matches (still 0); VUDE_ERR_NOT_LOADED without a loaded world.
int VudeFindByName(const char* name, VudeWorldNode** out);
int VudeFindById(int32_t id, VudeWorldNode** out);
int VudeFindByType(uint32_t typeMask, VudeWorldNode** out);

const char* VudeErrorText(int code);

// Number of track slots of a keyframer node type (0 for an unknown type).
int VudeTrackSlots(uint32_t nodeType);

// ---- Keyframer ------------------------------------------------------------------------------

int VudeFrameRange(float* start, float* end);
// VUDE_ERR_FRAME unless start <= frame < end.
int VudeSetFrame(float frame);
int VudeCurrentFrame(float* frame);
// Evaluates the current scene at its current frame: tracks, hierarchy, cameras and, with
// VUDE_TRANSFORM, the vertex transform into the current camera's space.
int VudeAnimate();

// Spline set-up, run by the reader after each track: tangents for float, vector and colour
// tracks, control quaternions for rotation tracks. VUDE_ERR_NULL without keys,
// VUDE_ERR_SPLINE_KEYS for a single key (nothing set).
int VudeSplineInit(VudeTrack* track);
int VudeSplineInitRotation(VudeTrack* track);

// Track evaluation at a frame: VUDE_ERR_FRAME for a negative frame, VUDE_ERR_NULL for a null
// track or one without keys.
int VudeTrackFloat(VudeTrack* track, float frame, float* out);
int VudeTrackVector(VudeTrack* track, float frame, VudeVector* out);
int VudeTrackColor(VudeTrack* track, float frame, VudeColor* out);
int VudeTrackRotation(VudeTrack* track, float frame, VudeQuat* out);
int VudeTrackHide(VudeTrack* track, float frame, int32_t* out);
int VudeTrackMorph(VudeTrack* track, float frame, VudeMorph* out);

// ---- Dumps (standard output) ---------------------------------------------------------------

// Where the dumps and the morph-track lines of the reader go; null means standard output.
void VudeSetPrintStream(FILE* stream);

void VudePrintWorld();
void VudePrintKeyframer();
void VudePrintVector(const VudeVector* v);
void VudePrintMatrix(const VudeMatrix* m);
void VudePrintQuat(const VudeQuat* q);
