// Scene library: module state, scenes and their lists, lookups, error texts, and the load
// operations that run a format reader's passes with the clean-up rules around them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "files/binfile.h"
#include "vude/vudeint.h"

namespace vude {

State& state() {
  static State s;
  return s;
}

// Empties the reason text. Each public read calls this first, so VudeErrorReason describes only
// the latest call.
void clearReason() { state().reason[0] = 0; }

// Formats the reason into the fixed buffer, which vsnprintf truncates to its size. It returns code
// unchanged so a caller can write return refuse(...) in one step.
int refuse(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(state().reason, sizeof state().reason, format, args);
  va_end(args);
  return code;
}

// Maps a world node's type tag to the name field of the matching record. An unknown type or a null
// record gives null, and both freeRecord and VudeFindByName rely on that.
char* recordName(uint32_t type, void* record) {
  if (!record) return nullptr;
  switch (type) {
    case VUDE_CAMERA: return static_cast<VudeCamera*>(record)->name;
    case VUDE_LIGHT: return static_cast<VudeLight*>(record)->name;
    case VUDE_OBJECT: return static_cast<VudeObject*>(record)->name;
    case VUDE_MATERIAL: return static_cast<VudeMaterial*>(record)->name;
    case VUDE_AMBIENT: return static_cast<VudeAmbient*>(record)->name;
    default: return nullptr;
  }
}

// Uses the same dispatch as recordName but returns ids. -1 stands for a null record or a type
// without an id.
int32_t recordId(uint32_t type, void* record) {
  if (!record) return -1;
  switch (type) {
    case VUDE_CAMERA: return static_cast<VudeCamera*>(record)->id;
    case VUDE_LIGHT: return static_cast<VudeLight*>(record)->id;
    case VUDE_OBJECT: return static_cast<VudeObject*>(record)->id;
    case VUDE_MATERIAL: return static_cast<VudeMaterial*>(record)->id;
    case VUDE_AMBIENT: return static_cast<VudeAmbient*>(record)->id;
    default: return -1;
  }
}

// Adds the record at the tail, so the list keeps the order of the calls. If calloc fails, nothing
// is linked and the caller still owns record.
int appendWorld(VudeScene* scene, uint32_t type, void* record) {
  VudeWorldNode* node = static_cast<VudeWorldNode*>(calloc(1, sizeof(VudeWorldNode)));
  if (!node) return VUDE_ERR_MEMORY;
  node->type = type;
  node->data = record;
  node->prev = scene->worldLast;
  // An empty list has no tail, so the new node also becomes the head.
  if (scene->worldLast)
    scene->worldLast->next = node;
  else
    scene->worldFirst = node;
  scene->worldLast = node;
  return VUDE_OK;
}

// Frees what each record type owns, then its name, then the record. Here only objects and
// materials own arrays or file names. The name is fetched before free(record) because the pointer
// to it lives inside the record.
void freeRecord(uint32_t type, void* record) {
  if (!record) return;
  switch (type) {
    case VUDE_OBJECT: {
      VudeObject* o = static_cast<VudeObject*>(record);
      free(o->vertices);
      free(o->faces);
      break;
    }
    case VUDE_MATERIAL: {
      VudeMaterial* m = static_cast<VudeMaterial*>(record);
      free(m->textureMap.filename);
      free(m->bumpMap.filename);
      free(m->reflectionMap.filename);
      break;
    }
    default: break;
  }
  free(recordName(type, record));
  free(record);
}

// Walks the key chain, saving each next link before freeing the key that holds it, then frees the
// track. A null track does nothing.
void freeTrack(VudeTrack* track) {
  if (!track) return;
  VudeKey* key = track->keys;
  while (key) {
    VudeKey* next = key->next;
    free(key);
    key = next;
  }
  free(track);
}

// name must not be null. The copy includes the terminator, and the result is null when malloc
// fails.
char* copyName(const char* name) {
  const size_t n = strlen(name) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, name, n);
  return copy;
}

// Composes two 3x4 affine matrices as if each had a bottom row 0 0 0 1. Example with identity
// rotations: b's translation (1,2,3) and a's translation (10,0,0) give (11,2,3).
VudeMatrix multiply(const VudeMatrix& a, const VudeMatrix& b) {
  VudeMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    // For j == 3 the three-term sum applied a's rotation to b's translation; this line adds a's
    // own translation.
    r.m[i][3] += a.m[i][3];
  }
  return r;
}

namespace {

// The format drivers: one entry, the 3D Studio reader's two passes.
struct Format {
  const char* name;
  int (*readWorld)(binfile*, VudeScene*);
  int (*readMotion)(binfile*, VudeScene*);
};
// Both load entry points use only this first entry.
const Format kFormats[] = {{"3DS", read3dsWorld, read3dsMotion}};

// Restores the scene that was current before a load (when there was one).
struct CurrentSceneGuard {
  VudeScene* previous;
  // Makes the scene being loaded current while a reader pass runs. The destructor restores the
  // previous scene only if there was one, so when no scene was current the loaded scene stays
  // current afterwards.
  explicit CurrentSceneGuard(VudeScene* loading) : previous(state().scene) {
    state().scene = loading;
  }
  ~CurrentSceneGuard() {
    if (previous) state().scene = previous;
  }
};

// A whole file in memory (malloc). Only a regular file is read: it is opened without
// blocking, so a FIFO or a device is refused at once instead of waiting for a writer.
struct FileBytes {
  uint8_t* data = nullptr;
  int32_t size = 0;
  // Releases the buffer on every return from readFile, including after a failed or partial read.
  ~FileBytes() { free(data); }
};

// Fills out with the file's bytes and returns VUDE_OK, or a refuse code with the reason set. The
// descriptor is closed on every path.
int readWholeFile(const char* fileName, FileBytes& out) {
  if (!fileName) return refuse(VUDE_ERR_NULL, "no file name");
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(VUDE_ERR_FILE_NOT_FOUND, "cannot open it: %s", strerror(errno));
  struct stat st;
  int code = VUDE_OK;
  if (fstat(fd, &st) != 0) {
    code = refuse(VUDE_ERR_FILE_NOT_FOUND, "cannot examine it: %s", strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    code = refuse(VUDE_ERR_FILE_NOT_FOUND, "not a regular file");
  } else if (st.st_size > INT32_MAX - 1) {
    code = refuse(VUDE_ERR_CORRUPTED, "%lld bytes, more than a scene file can hold",
                  static_cast<long long>(st.st_size));
  } else {
    out.data = static_cast<uint8_t*>(malloc(size_t(st.st_size) + 1));
    if (!out.data)
      code = refuse(VUDE_ERR_MEMORY, "no memory for the file's %lld bytes",
                    static_cast<long long>(st.st_size));
    // The bytes there are; a file that shrinks meanwhile gives what it still has.
    while (code == VUDE_OK && out.size < st.st_size) {
      const ssize_t n = ::read(fd, out.data + out.size, size_t(st.st_size - out.size));
      // A read interrupted by a signal is retried rather than treated as a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) code = refuse(VUDE_ERR_CORRUPTED, "read failed: %s", strerror(errno));
      // n == 0 means end of file: the loop stops with code still VUDE_OK and out.size shorter than
      // st_size.
      if (n <= 0) break;
      out.size += int32_t(n);
    }
  }
  close(fd);
  return code;
}

}  // namespace
}  // namespace vude

using namespace vude;

const char* VudeErrorReason() { return state().reason; }

// Only resets the module pointers. Scenes made earlier are not freed and stay owned by the caller.
int VudeSetup(uint32_t flags) {
  state().flags = flags;
  state().scene = nullptr;
  state().camera = nullptr;
  return VUDE_OK;
}

// Like VudeSetup, it forgets the current scene and camera without freeing them.
int VudeShutdown() {
  state().flags = 0;
  state().scene = nullptr;
  state().camera = nullptr;
  return VUDE_OK;
}

uint32_t VudeFlags() { return state().flags; }

// calloc zeroes the scene, so it starts with empty lists and zero frames.
int VudeNewScene(VudeScene** out) {
  if (!out) return VUDE_ERR_NULL;
  *out = static_cast<VudeScene*>(calloc(1, sizeof(VudeScene)));
  return *out ? VUDE_OK : VUDE_ERR_MEMORY;
}

// A current-scene pointer to this scene is cleared, so VudeCurrentScene never hands it out after
// the free.
void VudeDeleteScene(VudeScene* scene) {
  if (!scene) return;
  VudeFreeMotion(scene);
  VudeFreeWorld(scene);
  if (state().scene == scene) state().scene = nullptr;
  free(scene);
}

int VudeReadWorld(binfile* stream, VudeScene* scene) {
  clearReason();
  if (!stream || !scene) return refuse(VUDE_ERR_NULL, "no stream or no scene");
  // No reason text is set on this path, so VudeErrorReason stays empty.
  if (!kFormats[0].readWorld) return VUDE_ERR_FORMAT;
  // A scene that still holds lists is emptied first: clearing the lists without freeing them
  // would lose every record they hold.
  VudeFreeMotion(scene);
  VudeFreeWorld(scene);
  scene->startFrame = scene->endFrame = scene->currentFrame = 0.0f;
  CurrentSceneGuard guard(scene);
  const int code = kFormats[0].readWorld(stream, scene);
  if (code != VUDE_OK) {
    // A failed pass frees the partial world, so the scene is left empty rather than half loaded.
    // The reason the reader set is kept.
    VudeFreeWorld(scene);
    return code;
  }
  afterWorld(scene);
  return VUDE_OK;
}

int VudeReadMotion(binfile* stream, VudeScene* scene) {
  clearReason();
  if (!stream || !scene) return refuse(VUDE_ERR_NULL, "no stream or no scene");
  if (!kFormats[0].readMotion) return VUDE_ERR_FORMAT;
  // Motion is read against a loaded world, so an empty world is refused before any old motion is
  // freed.
  if (!scene->worldFirst)
    return refuse(VUDE_ERR_NOT_LOADED, "the keyframer needs the scene's world, which is empty");
  // Only the old motion is dropped; the world is kept.
  VudeFreeMotion(scene);
  CurrentSceneGuard guard(scene);
  const int code = kFormats[0].readMotion(stream, scene);
  if (code != VUDE_OK) {
    // A failed pass leaves the scene with its world and no motion.
    VudeFreeMotion(scene);
    return code;
  }
  afterMotion(scene);
  return VUDE_OK;
}

namespace {

// Runs passes over a file read into memory once.
template <class... Pass>
int readFile(const char* fileName, VudeScene* scene, Pass... passes) {
  clearReason();
  FileBytes bytes;
  // If the file cannot be read, this returns before any pass runs.
  if (int code = readWholeFile(fileName, bytes)) return code;
  mbinfile file;
  file.open(bytes.data, bytes.size);
  int code = VUDE_OK;
  ((code = code == VUDE_OK ? passes(&file, scene) : code), ...);
  return code;
}

}  // namespace

int VudeReadWorldFile(const char* fileName, VudeScene* scene) {
  return readFile(fileName, scene, VudeReadWorld);
}

int VudeReadMotionFile(const char* fileName, VudeScene* scene) {
  return readFile(fileName, scene, VudeReadMotion);
}

int VudeReadSceneFile(const char* fileName, VudeScene* scene) {
  return readFile(fileName, scene, VudeReadWorld, VudeReadMotion);
}

// Returns VUDE_ERR_NULL for an empty world as well as for a null scene. The read functions call it
// on possibly empty scenes and ignore that result.
int VudeFreeWorld(VudeScene* scene) {
  if (!scene || !scene->worldFirst) return VUDE_ERR_NULL;
  VudeWorldNode* node = scene->worldFirst;
  while (node) {
    VudeWorldNode* next = node->next;
    // The current camera must not outlive its record.
    if (node->data == state().camera) state().camera = nullptr;
    freeRecord(node->type, node->data);
    free(node);
    node = next;
  }
  scene->worldFirst = scene->worldLast = nullptr;
  return VUDE_OK;
}

int VudeFreeMotion(VudeScene* scene) {
  if (!scene || !scene->keyFirst) return VUDE_ERR_NULL;
  VudeKeyNode* node = scene->keyFirst;
  while (node) {
    VudeKeyNode* next = node->next;
    if (node->tracks) {
      // The tracks array's length is not stored; it comes from the node type. A type that
      // VudeTrackSlots maps to 0 frees only the array itself.
      const int slots = VudeTrackSlots(node->type);
      for (int i = 0; i < slots; ++i) freeTrack(node->tracks[i]);
      free(node->tracks);
    }
    free(node);
    node = next;
  }
  scene->keyFirst = scene->keyLast = nullptr;
  return VUDE_OK;
}

// Returns VudeFreeWorld's code if it is not VUDE_OK; otherwise the result is VudeFreeMotion's.
int VudeFreeScene(VudeScene* scene) {
  const int code = VudeFreeWorld(scene);
  if (code != VUDE_OK) return code;
  return VudeFreeMotion(scene);
}

// The lookups search only the selected scene, never one passed to them.
int VudeSelectScene(VudeScene* scene) {
  if (!scene) return VUDE_ERR_NULL;
  state().scene = scene;
  return VUDE_OK;
}

VudeScene* VudeCurrentScene() { return state().scene; }

// Null is accepted and deselects the camera. VudeFreeWorld also clears this pointer when it frees
// the camera's record.
int VudeSelectCamera(VudeCamera* camera) {
  state().camera = camera;
  return VUDE_OK;
}

VudeCamera* VudeCurrentCamera() { return state().camera; }

namespace {

// Searches the current scene in list order and stops at the first match. A missing or empty scene
// gives VUDE_ERR_NOT_LOADED. No match gives VUDE_OK with *out null, so callers must test *out and
// not only the code.
template <class Match>
int findWorld(VudeWorldNode** out, Match match) {
  if (!out) return VUDE_ERR_NULL;
  *out = nullptr;
  const VudeScene* scene = state().scene;
  if (!scene || !scene->worldFirst) return VUDE_ERR_NOT_LOADED;
  for (VudeWorldNode* node = scene->worldFirst; node; node = node->next) {
    if (match(node)) {
      *out = node;
      break;
    }
  }
  return VUDE_OK;
}

}  // namespace

int VudeFindByName(const char* name, VudeWorldNode** out) {
  if (!name) return VUDE_ERR_NULL;
  // Records of types recordName does not know have no name and never match.
  return findWorld(out, [name](VudeWorldNode* node) {
    const char* n = recordName(node->type, node->data);
    return n && strcmp(n, name) == 0;
  });
}

int VudeFindById(int32_t id, VudeWorldNode** out) {
  return findWorld(out, [id](VudeWorldNode* node) {
    return node->data && recordId(node->type, node->data) == id;
  });
}

int VudeFindByType(uint32_t typeMask, VudeWorldNode** out) {
  // typeMask may combine several type bits; the first node whose type shares any bit with it is
  // returned.
  return findWorld(out, [typeMask](VudeWorldNode* node) { return (node->type & typeMask) != 0; });
}

// Returns static texts that are never freed. Any code not listed maps to "internal error".
const char* VudeErrorText(int code) {
  switch (code) {
    case VUDE_OK: return "(success)";
    case VUDE_ERR_MEMORY: return "not enough memory";
    case VUDE_ERR_FILE_NOT_FOUND: return "file not found";
    case VUDE_ERR_CORRUPTED: return "corrupted file";
    case VUDE_ERR_VERSION: return "unsupported version";
    case VUDE_ERR_FORMAT: return "unsupported format";
    case VUDE_ERR_FRAME: return "invalid frame number";
    case VUDE_ERR_OBJECT_NAME: return "invalid object name";
    case VUDE_ERR_NO_FRAMES: return "no frames in keyframer";
    case VUDE_ERR_NOT_LOADED: return "scene not loaded";
    case VUDE_ERR_NULL: return "null pointer assignment";
    case VUDE_ERR_PARAMETER: return "invalid parameter";
    case VUDE_ERR_SPLINE_KEYS: return "less than 2 keys in spline";
    case VUDE_ERR_SINGULAR: return "cannot inverse singular matrix";
    case VUDE_ERR_BAD_ID: return "bad object id";
    case VUDE_ERR_EXISTS: return "object already exist";
    // The readers' lookups of names the file itself uses: a data fault, not the program's.
    case VUDE_ERR_NOT_FOUND: return "undefined name in file";
    default: return "internal error";
  }
}

// Gives the number of track pointers in a key node's tracks array for each key type, and 0 for any
// other type.
int VudeTrackSlots(uint32_t nodeType) {
  switch (nodeType) {
    case VUDE_KEY_CAMERA: return 3;
    case VUDE_KEY_CAMERA_TARGET: return 1;
    case VUDE_KEY_LIGHT: return 2;
    case VUDE_KEY_SPOT: return 3;
    case VUDE_KEY_LIGHT_TARGET: return 1;
    case VUDE_KEY_OBJECT: return 5;
    case VUDE_KEY_AMBIENT: return 1;
    default: return 0;
  }
}

// Only stores the stream in the shared state; nothing in this file writes to it.
void VudeSetPrintStream(FILE* stream) { state().out = stream; }
