// The 3D Studio reader: two walks over the chunk tree, each with its own table. The world pass
// reads the geometry (objects, lights, cameras, materials, ambient light); the motion pass
// reads the keyframer (nodes, tracks and keys). A chunk that the pass's table does not list is
// skipped with everything inside it.
//
// Both passes walk the file's bytes in memory. Every read of a chunk's contents must lie inside
// the chunk; counts and indices are checked against the data they refer to before anything is
// allocated or written. Such damage ends the load with VUDE_ERR_CORRUPTED, and every refusal
// records its reason: the chunk, the count or length at fault, and where it stands.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/binfile.h"
#include "platform/trig.h"
#include "vude/chunks.h"
#include "vude/vudeint.h"

namespace vude {
namespace {

using namespace tds;

// Each call of walk counts one level, so a file whose chunks claim to nest 65 deep is refused
// rather than recursing without bound.
constexpr int kMaxDepth = 64;    // nesting of walked chunks; real files use fewer than 8
constexpr int kNameBuffer = 64;  // 63 characters and the terminator
// A header is a 2-byte id followed by a 4-byte length, and that length counts the header itself.
constexpr int32_t kHeaderSize = 6;

// These helpers assemble values byte by byte, least significant first, so the result does not
// depend on the host's byte order. For example, bytes 0x34 0x12 give 0x1234.
inline uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32At(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The bits are moved into the float with memcpy rather than read through a cast pointer, so
// unaligned positions and type aliasing are not a problem.
inline float f32At(const uint8_t* p) {
  const uint32_t bits = u32At(p);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

// The file's bytes: a memory stream's own block, or a copy read once from another stream.
struct Bytes {
  // Points either into a memory stream's own block or into owned; it stays valid only while this
  // Bytes lives. Actions therefore copy the values they keep instead of holding pointers into it.
  const uint8_t* data = nullptr;
  int32_t size = 0;
  // Null when the bytes belong to a memory stream. free(nullptr) does nothing, so the destructor
  // needs no test.
  uint8_t* owned = nullptr;
  ~Bytes() { free(owned); }
};

int bytesOf(binfile* stream, Bytes& b) {
  // A memory stream that already holds its bytes is used in place. Any other stream is read whole
  // into a fresh block.
  if (const mbinfile* m = dynamic_cast<const mbinfile*>(stream); m && m->data()) {
    b.data = m->data();
    b.size = m->getSize();
    return VUDE_OK;
  }
  b.size = stream->getSize();
  b.owned = static_cast<uint8_t*>(malloc(size_t(b.size) + 1));
  if (!b.owned) return refuse(VUDE_ERR_MEMORY, "no memory for a copy of the file's %d bytes", b.size);
  // The copy starts from offset 0, whatever position the stream was left at. A short read is
  // reported as damage, not as a memory failure.
  if (stream->seek(0) != 0 || !stream->readExact(b.owned, b.size))
    return refuse(VUDE_ERR_CORRUPTED, "the stream gave fewer than its %d bytes", b.size);
  b.data = b.owned;
  return VUDE_OK;
}

struct Reader;
using Action = int (*)(Reader&);

// One chunk id a pass understands. action runs with pos at the first byte after the header. When
// children is set, the sub-chunks are then walked from wherever the action stopped reading.
struct Entry {
  uint16_t id;
  bool children;
  Action action;
};

// One pass's cursor and context. walk sets pos, end, chunkId and chunkStart before each action.
// The actions read through take and the helpers below it, and record what they build in scene and
// in the current-record fields.
struct Reader {
  const uint8_t* data = nullptr;
  int32_t pos = 0;  // the next byte to read
  VudeScene* scene = nullptr;
  const Entry* table = nullptr;
  int tableSize = 0;
  // Numbers the records as they are made. The world pass starts it at 0. In the motion pass it
  // holds the current keyframer node's id, and readTrack uses it to find that node.
  int32_t counter = 0;    // id counter
  // Set when a walk of a level begins. storeColor, percent, chosenMap and nodeHeader use it to
  // tell which container a shared chunk id sits in.
  uint32_t parentId = 0;  // id of the chunk whose children are being read
  // nodeHeader tests this to learn whether a node id chunk came just before it.
  uint32_t prevId = 0;    // id of the chunk read last
  uint32_t chunkId = 0;   // id of the chunk being read
  int32_t chunkStart = 0;  // offset of its header
  int32_t end = 0;        // end of the chunk being read; no read of its contents passes it
  int depth = 0;
  char name[kNameBuffer] = {};
  // The records that later chunks add to.
  VudeObject* object = nullptr;
  VudeLight* light = nullptr;
  VudeCamera* camera = nullptr;
  VudeMaterial* material = nullptr;
  VudeAmbient* ambient = nullptr;

  // A refusal inside the chunk being read: its id and offset, then what is wrong.
  int fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The next `count` bytes of the chunk (null, with the refusal recorded, past its end).
  const uint8_t* take(int32_t count) {
    // This is written as pos > end - count rather than pos + count > end, so a large count cannot
    // overflow the sum. A negative count is refused outright.
    if (count < 0 || pos > end - count) {
      fail(VUDE_ERR_CORRUPTED, "%d bytes at offset %d run past the chunk's end at %d", count,
           pos, end);
      return nullptr;
    }
    const uint8_t* p = data + pos;
    pos += count;
    return p;
  }
  // On failure the buffer is left untouched and the refusal is already recorded by take.
  int read(void* buffer, int32_t count) {
    const uint8_t* p = take(count);
    if (!p) return VUDE_ERR_CORRUPTED;
    memcpy(buffer, p, size_t(count));
    return VUDE_OK;
  }
  int u16(uint16_t& v) {
    const uint8_t* p = take(2);
    if (!p) return VUDE_ERR_CORRUPTED;
    v = u16At(p);
    return VUDE_OK;
  }
  int u32(uint32_t& v) {
    const uint8_t* p = take(4);
    if (!p) return VUDE_ERR_CORRUPTED;
    v = u32At(p);
    return VUDE_OK;
  }
  int f32(float& v) {
    const uint8_t* p = take(4);
    if (!p) return VUDE_ERR_CORRUPTED;
    v = f32At(p);
    return VUDE_OK;
  }
  // Three floats with y and z exchanged.
  int vec(VudeVector& v) {
    const uint8_t* p = take(12);
    if (!p) return VUDE_ERR_CORRUPTED;
    v = {f32At(p), f32At(p + 8), f32At(p + 4)};
    return VUDE_OK;
  }
  // A zero-terminated name that must end inside the chunk. Characters past the 63rd are read
  // and dropped.
  int readName(char* out) {
    // The search for the zero byte is bounded by end, so an unterminated name cannot pull bytes
    // from the next chunk. When pos equals end there is nothing to search, and the name is
    // refused.
    const uint8_t* start = data + pos;
    const void* zero = pos < end ? memchr(start, 0, size_t(end - pos)) : nullptr;
    if (!zero)
      return fail(VUDE_ERR_CORRUPTED, "the name at offset %d has no zero byte before the chunk's "
                  "end at %d", pos, end);
    const size_t length = size_t(static_cast<const uint8_t*>(zero) - start);
    // For example, a 70-character name keeps its first 63 characters, and pos still moves past all
    // 71 bytes, so the next field is read from the right place.
    const size_t kept = std::min(length, size_t(kNameBuffer - 1));
    memcpy(out, start, kept);
    out[kept] = 0;
    pos += int32_t(length + 1);
    return VUDE_OK;
  }
  // A block of `count` records of `size` bytes, refused unless it fits the chunk; `what` names
  // the records in the reason.
  int block(uint32_t count, uint32_t size, const char* what, const uint8_t** out) {
    // The product is formed in 64 bits so that a count near 2^32 cannot wrap into a small size. No
    // byte is copied: out points into the file's data, and pos moves past the whole block.
    const int64_t need = int64_t(count) * size;
    if (need > int64_t(end) - pos)
      return fail(VUDE_ERR_CORRUPTED, "%u %s of %u bytes need %lld bytes, %d are left", count,
                  what, size, static_cast<long long>(need), end - pos);
    *out = data + pos;
    pos += int32_t(need);
    return VUDE_OK;
  }

  // The chunk header at `at` inside the level of chunk `parent` that ends at `levelEnd`: its id
  // and end.
  int header(int32_t at, int32_t levelEnd, uint32_t parent, uint16_t& id, int32_t& chunkEnd);
  int walk(int32_t levelEnd, uint32_t parent);
};

// The detail is truncated to 199 characters. chunkId and chunkStart name the chunk whose action is
// running, which is why header refuses through refuse directly: the new chunk's id is not yet
// known there.
int Reader::fail(int code, const char* format, ...) {
  char detail[200];
  va_list args;
  va_start(args, format);
  vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  return refuse(code, "chunk 0x%04x at offset %d: %s", unsigned(chunkId), chunkStart, detail);
}

int Reader::header(int32_t at, int32_t levelEnd, uint32_t parent, uint16_t& id,
                   int32_t& chunkEnd) {
  // Because every level lies inside its parent and the main chunk lies inside the file, this check
  // keeps the six header bytes within the data.
  if (levelEnd - at < kHeaderSize)
    return refuse(VUDE_ERR_CORRUPTED,
                  "a chunk header at offset %d: only %d bytes are left in chunk 0x%04x", at,
                  levelEnd - at, unsigned(parent));
  id = u16At(data + at);
  const uint32_t length = u32At(data + at + 2);
  // A length below the header's own would never advance; one past the parent's end would
  // read the parent's neighbours as its contents.
  if (length < uint32_t(kHeaderSize) || int64_t(length) > int64_t(levelEnd) - at)
    return refuse(VUDE_ERR_CORRUPTED,
                  "chunk 0x%04x at offset %d: length %u, %d bytes are left in its parent", id, at,
                  length, levelEnd - at);
  // The check above ensures this sum does not pass levelEnd, so it fits in 32 bits.
  chunkEnd = at + int32_t(length);
  return VUDE_OK;
}

// Walks the chunks between pos and levelEnd. It looks each id up in the pass's table, runs the
// action and then, if the entry asks for it, recurses into the chunk's contents.
int Reader::walk(int32_t levelEnd, uint32_t parent) {
  if (++depth > kMaxDepth)
    return refuse(VUDE_ERR_CORRUPTED, "chunks nested deeper than %d at offset %d", kMaxDepth, pos);
  parentId = parent;
  while (pos < levelEnd) {
    const int32_t start = pos;
    uint16_t id = 0;
    int32_t chunkEnd = 0;
    if (int code = header(start, levelEnd, parent, id, chunkEnd)) return code;
    chunkId = id;
    chunkStart = start;
    const Entry* entry = nullptr;
    for (int i = 0; i < tableSize; ++i) {
      if (table[i].id == id) {
        entry = &table[i];
        break;
      }
    }
    // An unlisted chunk is passed over whole, sub-chunks included, and prevId is not updated for
    // it.
    if (!entry) {
      pos = chunkEnd;
      continue;
    }
    // Every action starts at the first content byte. end limits take to this chunk, so a damaged
    // field cannot read into a neighbour.
    pos = start + kHeaderSize;
    end = chunkEnd;
    if (int code = entry->action(*this)) return code;
    // The children are walked from where the action stopped. That is why an action with children
    // (faceList, newLight, namedObject) must consume its fixed fields first.
    if (entry->children) {
      if (int code = walk(chunkEnd, id)) return code;
    }
    // Moving to the chunk's declared end makes trailing bytes an action did not read harmless.
    pos = chunkEnd;
    prevId = id;
  }
  --depth;
  return VUDE_OK;
}

// The first child of a chunk with an id, searched among the children that stand whole; the
// search stops at the first damaged header (the walk reports it when it gets there).
bool findChild(const uint8_t* data, int32_t from, int32_t to, uint16_t wanted, int32_t& at,
               int32_t& chunkEnd) {
  // Applies the same length rules as header but returns false instead of refusing. The version
  // check can then run before the walk, which reports damage with its own reason when it reaches
  // it.
  while (to - from >= kHeaderSize) {
    const uint16_t id = u16At(data + from);
    const uint32_t length = u32At(data + from + 2);
    if (length < uint32_t(kHeaderSize) || int64_t(length) > int64_t(to) - from) return false;
    if (id == wanted) {
      at = from;
      chunkEnd = from + int32_t(length);
      return true;
    }
    from += int32_t(length);
  }
  return false;
}

// The file's version: the mesh version chunk inside the editor chunk wherever it stands, else
// the file version chunk. Only its low byte counts: in a file laid out the usual way that is
// byte 28, which is all that older readers looked at, and they refused values below 2.
int checkVersion(const uint8_t* data, int32_t mainEnd) {
  // The mesh version is searched only among the editor chunk's direct children. The file version
  // is searched among the main chunk's direct children.
  int32_t at = 0, chunkEnd = 0, editor = 0, editorEnd = 0;
  const char* what = nullptr;
  if (findChild(data, kHeaderSize, mainEnd, kEditor, editor, editorEnd) &&
      findChild(data, editor + kHeaderSize, editorEnd, kMeshVersion, at, chunkEnd))
    what = "mesh version";
  else if (findChild(data, kHeaderSize, mainEnd, kVersion, at, chunkEnd))
    what = "file version";
  else
    return refuse(VUDE_ERR_VERSION, "neither a mesh version nor a file version chunk");
  if (chunkEnd - at < kHeaderSize + 4)
    return refuse(VUDE_ERR_CORRUPTED, "the %s chunk at offset %d is %d bytes, too short for its "
                  "value", what, at, chunkEnd - at);
  const uint32_t version = u32At(data + at + kHeaderSize);
  // For example, version 0x00000103 passes on its low byte 3, while 0x00000101 is refused even
  // though its value is 257.
  if ((version & 0xff) < 2)
    return refuse(VUDE_ERR_VERSION, "%s %u at offset %d (its low byte must be 2 or more)", what,
                  version, at + kHeaderSize);
  return VUDE_OK;
}

// Both passes: the file opens with the main chunk, whose version is checked before any chunk
// is read; the walk covers the main chunk and ignores whatever follows it.
int runPass(binfile* stream, Reader& r) {
  // bytes is released when this function returns, so the whole walk must finish inside this call.
  Bytes bytes;
  if (int code = bytesOf(stream, bytes)) return code;
  const uint8_t* data = bytes.data;
  const int32_t size = bytes.size;
  if (size < kHeaderSize)
    return refuse(VUDE_ERR_CORRUPTED, "%d bytes, too short for the main chunk's header", size);
  if (u16At(data) != kMain)
    return refuse(VUDE_ERR_CORRUPTED,
                  "it opens with chunk id 0x%04x, not the main chunk's id 0x%04x", u16At(data),
                  unsigned(kMain));
  const uint32_t mainLength = u32At(data + 2);
  // The main chunk may be shorter than the file, and bytes after mainEnd are never examined.
  if (mainLength < uint32_t(kHeaderSize) || int64_t(mainLength) > size)
    return refuse(VUDE_ERR_CORRUPTED, "the main chunk's length %u runs past the file's %d bytes",
                  mainLength, size);
  const int32_t mainEnd = int32_t(mainLength);
  if (int code = checkVersion(data, mainEnd)) return code;
  r.data = data;
  // The walk starts at offset 0, so the main chunk itself is looked up in the table. That is why
  // both tables list kMain, with children set.
  r.pos = 0;
  return r.walk(mainEnd, 0);
}

int none(Reader&) { return VUDE_OK; }

// First world record of a name whose type is in the mask.
void* findRecord(VudeScene* scene, const char* name, uint32_t typeMask) {
  // Walks the world list from its start, so the earliest matching record wins when names repeat. A
  // mask of 0 matches nothing.
  for (VudeWorldNode* node = scene->worldFirst; node; node = node->next) {
    if (!(node->type & typeMask)) continue;
    const char* n = recordName(node->type, node->data);
    if (n && strcmp(n, name) == 0) return node->data;
  }
  return nullptr;
}

// ---- World pass -------------------------------------------------------------------------

void storeColor(Reader& r, VudeColor c) {
  // The colour goes to the record named by the container the colour chunk sits in. When the
  // matching current record is null, the colour is dropped.
  switch (r.parentId) {
    case kAmbientLight:
      if (r.ambient) r.ambient->color = c;
      break;
    case kLight:
      if (r.light) r.light->color = c;
      break;
    case kMatAmbient:
      if (r.material) r.material->ambient = c;
      break;
    case kMatDiffuse:
      if (r.material) r.material->diffuse = c;
      break;
    case kMatSpecular:
      if (r.material) r.material->specular = c;
      break;
    default: break;  // under the background or anything else: dropped
  }
}

int colorF(Reader& r) {
  // Three floats in file order red, green, blue; nothing is clamped.
  float c[3];
  for (float& v : c)
    if (int code = r.f32(v)) return code;
  storeColor(r, {c[0], c[1], c[2]});
  return VUDE_OK;
}

int color24(Reader& r) {
  uint8_t c[3];
  if (int code = r.read(c, 3)) return code;
  // Each byte from 0 to 255 is scaled into 0 to 1, so 255 gives 1.0 and 128 gives about 0.502.
  const double k = 0.00392156862745098;
  storeColor(r, {float(c[0] * k), float(c[1] * k), float(c[2] * k)});
  return VUDE_OK;
}

int percent(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  // The value is read as hundredths: 50 gives 0.5. The field it lands in depends on the container
  // chunk.
  const float p = float(v * 0.01);
  VudeMaterial* m = r.material;
  if (!m) return VUDE_OK;
  switch (r.parentId) {
    case kMatShininess: m->shininess = p; break;
    case kMatShinStrength: m->shininessStrength = p; break;
    case kMatTransparency: m->transparency = p; break;
    case kMatTransFalloff: m->transFalloff = p; break;
    case kMatReflectBlur: m->reflectionBlur = p; break;
    case kMatSelfIllum: m->selfIllumination = p; break;
    default: break;
  }
  return VUDE_OK;
}

template <class T>
int appendRecord(Reader& r, uint32_t type, T* record) {
  // On failure the record is freed here, so a caller that gets an error must not touch it again.
  if (int code = appendWorld(r.scene, type, record)) {
    freeRecord(type, record);
    return r.fail(code, "no memory for a world list entry");
  }
  return VUDE_OK;
}

int noRecord(Reader& r) { return r.fail(VUDE_ERR_MEMORY, "no memory for a new record"); }

template <class T>
T* newRecord(const char* name) {
  // calloc leaves every field zero or null, so a record that later chunks never fill keeps zero
  // values.
  T* record = static_cast<T*>(calloc(1, sizeof(T)));
  if (!record) return nullptr;
  if (name) {
    record->name = copyName(name);
    if (!record->name) {
      free(record);
      return nullptr;
    }
  }
  return record;
}

int ambientLight(Reader& r) {
  // The ambient record's id is the counter plus 1024, but the counter still advances as for any
  // other record.
  VudeAmbient* a = newRecord<VudeAmbient>("$AMBIENT$");
  if (!a) return noRecord(r);
  a->id = r.counter + 1024;
  r.counter++;
  r.ambient = a;
  return appendRecord(r, VUDE_AMBIENT, a);
}

int namedObject(Reader& r) {
  // A new named entry: chunks of the previous one no longer apply.
  r.object = nullptr;
  r.light = nullptr;
  r.camera = nullptr;
  // The name is stored in r.name for triMesh, newLight and newCamera, which are children of this
  // chunk and name their records with it.
  return r.readName(r.name);
}

int triMesh(Reader& r) {
  VudeObject* o = newRecord<VudeObject>(r.name);
  if (!o) return noRecord(r);
  // The object gets the counter's current value, and the counter then advances by one.
  o->id = r.counter++;
  o->parent = -1;
  r.object = o;
  return appendRecord(r, VUDE_OBJECT, o);
}

// Reads a 16-bit count and then count records of three floats. The y and z values are exchanged as
// with vec. At most 65535 vertices can come from one list.
int vertexList(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  VudeObject* o = r.object;
  // Returning early without reading the block is harmless here: the entry has no children, and
  // walk moves pos to the chunk's end anyway.
  if (!o) return VUDE_OK;  // no object to take it: dropped
  // A second list would leave the faces pointing into the first one.
  if (o->vertices || o->vertexCount)
    return r.fail(VUDE_ERR_CORRUPTED, "a second vertex list for object '%s'", o->name);
  const uint8_t* block = nullptr;
  if (int code = r.block(count, 12, "vertices", &block)) return code;
  // The check above still runs for a count of 0. An empty list then allocates nothing and leaves
  // vertexCount at 0.
  if (count == 0) return VUDE_OK;
  o->vertices = static_cast<VudeVertex*>(calloc(count, sizeof(VudeVertex)));
  if (!o->vertices) return r.fail(VUDE_ERR_MEMORY, "no memory for %u vertices", count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block + 12 * i;
    o->vertices[i].vert = {f32At(p), f32At(p + 8), f32At(p + 4)};
  }
  o->vertexCount = count;
  return VUDE_OK;
}

// The face block is consumed before the object is examined, because this chunk's children
// (material groups and others) begin right after it.
int faceList(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  const uint8_t* block = nullptr;
  if (int code = r.block(count, 8, "faces", &block)) return code;
  VudeObject* o = r.object;
  if (!o || count == 0) return VUDE_OK;
  if (o->faces || o->faceCount)
    return r.fail(VUDE_ERR_CORRUPTED, "a second face list for object '%s'", o->name);
  VudeFace* faces = static_cast<VudeFace*>(calloc(count, sizeof(VudeFace)));
  if (!faces) return r.fail(VUDE_ERR_MEMORY, "no memory for %u faces", count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block + 8 * i;
    const int32_t a = u16At(p), b = u16At(p + 2), c = u16At(p + 4);
    const uint32_t flags = u16At(p + 6);
    // Every index must name a vertex that exists (this also refuses faces before vertices).
    if (a >= o->vertexCount || b >= o->vertexCount || c >= o->vertexCount) {
      free(faces);
      return r.fail(VUDE_ERR_CORRUPTED, "face %u names vertex %d of %d", i,
                    std::max(a, std::max(b, c)), o->vertexCount);
    }
    VudeFace& f = faces[i];
    f.a = a;
    f.b = b;
    f.c = c;
    f.pa = &o->vertices[a];
    f.pb = &o->vertices[b];
    f.pc = &o->vertices[c];
    // Only the two known bits of the file's flags are carried over; the other bits are ignored.
    if (flags & kFaceFlag8) f.flags |= VUDE_FACE_FLAG8;
    if (flags & kFaceFlag16) f.flags |= VUDE_FACE_FLAG16;
  }
  o->faces = faces;
  o->faceCount = count;
  return VUDE_OK;
}

// The material must already be in the world list when this chunk is reached, so its chunk has to
// come earlier in the file. This is checked even when there is no current object.
int materialGroup(Reader& r) {
  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  uint16_t count;
  if (int code = r.u16(count)) return code;
  const uint8_t* block = nullptr;
  if (int code = r.block(count, 2, "face indices", &block)) return code;
  // Only a material can colour a face: a record of another type with the name does not count.
  VudeMaterial* m = static_cast<VudeMaterial*>(findRecord(r.scene, name, VUDE_MATERIAL));
  if (!m) return r.fail(VUDE_ERR_NOT_FOUND, "no material named '%s'", name);
  VudeObject* o = r.object;
  // Each entry is a 16-bit face index, checked against faceCount before it is written.
  for (uint32_t i = 0; o && i < count; ++i) {
    const int32_t index = u16At(block + 2 * i);
    if (index >= o->faceCount)
      return r.fail(VUDE_ERR_CORRUPTED, "entry %u names face %d of %d", i, index, o->faceCount);
    o->faces[index].material = m->id;
    o->faces[index].pmaterial = m;
  }
  return VUDE_OK;
}

int mapCoords(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  const uint8_t* block = nullptr;
  if (int code = r.block(count, 8, "mapping coordinates", &block)) return code;
  VudeObject* o = r.object;
  // Coordinates fill the first count vertices in order. Vertices past count keep u and v at 0 from
  // calloc.
  if (o && count > o->vertexCount)
    return r.fail(VUDE_ERR_CORRUPTED, "%u mapping coordinates for %d vertices", count,
                  o->vertexCount);
  for (uint32_t i = 0; o && i < count; ++i) {
    o->vertices[i].u = f32At(block + 8 * i);
    o->vertices[i].v = f32At(block + 8 * i + 4);
  }
  return VUDE_OK;
}

// Moves the object's vertices into the frame of the axes the chunk gives. Rows 0 to 2 are the axes
// and row 3 the origin, all with y and z exchanged.
int localAxes(Reader& r) {
  VudeObject* o = r.object;
  // With no current object, the 48 bytes are left unread and walk skips them.
  if (!o) return VUDE_OK;
  float rows[4][3];
  for (auto& row : rows)
    for (float& v : row)
      if (int code = r.f32(v)) return code;
  float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
  const VudeVector origin = {rows[3][0], rows[3][2], rows[3][1]};
  for (auto& row : m) std::swap(row[1], row[2]);
  for (int j = 0; j < 4; ++j) std::swap(m[1][j], m[2][j]);
  // Each axis row is divided by its squared length, so a row dotted with a point gives the point's
  // coordinate along that axis. For example, with axis (2,0,0) and offset (4,0,0), sq is 4, the
  // row becomes (0.5,0,0), and the result is 2.
  for (auto& row : m) {
    const float sq = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    if (sq == 0.0f)
      return r.fail(VUDE_ERR_SINGULAR, "an axis of object '%s' has length 0", o->name);
    row[0] /= sq;
    row[1] /= sq;
    row[2] /= sq;
  }
  // Only vertices already read are moved. If the vertex list has not come yet, vertexCount is 0
  // and this loop does nothing.
  for (int32_t i = 0; i < o->vertexCount; ++i) {
    const VudeVector p = sub(o->vertices[i].vert, origin);
    o->vertices[i].vert = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                           m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                           m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
  }
  return VUDE_OK;
}

// The light starts as an omni light at the given position. A spot light chunk among its children
// turns it into a spot light.
int newLight(Reader& r) {
  VudeVector position;
  if (int code = r.vec(position)) return code;
  VudeLight* l = newRecord<VudeLight>(r.name);
  if (!l) return noRecord(r);
  l->position = position;
  l->type = VUDE_LIGHT_OMNI;
  l->id = r.counter++;
  l->parent1 = l->parent2 = -1;
  r.light = l;
  return appendRecord(r, VUDE_LIGHT, l);
}

// All three fields are read before the current light is examined, and a spot chunk with no light
// has its values dropped.
int spotLight(Reader& r) {
  VudeVector target;
  float hotspot, falloff;
  if (int code = r.vec(target)) return code;
  if (int code = r.f32(hotspot)) return code;
  if (int code = r.f32(falloff)) return code;
  if (VudeLight* l = r.light) {
    l->target = target;
    l->hotspot = hotspot;
    l->falloff = falloff;
    l->type = VUDE_LIGHT_SPOT;
    l->roll = 0.0f;
  }
  return VUDE_OK;
}

int lightInner(Reader& r) {
  float v;
  if (int code = r.f32(v)) return code;
  if (r.light) r.light->innerRange = v;
  return VUDE_OK;
}

int lightOuter(Reader& r) {
  float v;
  if (int code = r.f32(v)) return code;
  if (r.light) r.light->outerRange = v;
  return VUDE_OK;
}

// Stock lenses and their fields of view; other lenses give 15 / lens x 160.
float lensToFov(float lens) {
  // The lens must equal a table value exactly to use the table. For example, a lens of 50 gives
  // 46, while 70 gives 15 / 70 x 160, about 34.29.
  static const float kLens[9] = {15, 20, 24, 28, 35, 50, 85, 135, 200};
  static const float kFov[9] = {115, 94.28571f, 84, 76.36364f, 63, 46, 28, 18, 12};
  for (int i = 0; i < 9; ++i)
    if (lens == kLens[i]) return kFov[i];
  return 15.0f / lens * 160.0f;
}

int newCamera(Reader& r) {
  VudeVector position, target;
  float roll, lens;
  // The camera's fields come in a fixed order: position, target, roll, lens. Its entry has no
  // children.
  if (int code = r.vec(position)) return code;
  if (int code = r.vec(target)) return code;
  if (int code = r.f32(roll)) return code;
  if (int code = r.f32(lens)) return code;
  VudeCamera* c = newRecord<VudeCamera>(r.name);
  if (!c) return noRecord(r);
  c->position = position;
  c->target = target;
  c->roll = roll;
  c->fov = lensToFov(lens);
  c->id = r.counter++;
  c->parent1 = c->parent2 = -1;
  r.camera = c;
  return appendRecord(r, VUDE_CAMERA, c);
}

int newMaterial(Reader& r) {
  // The material starts without a name; materialName supplies it when its chunk follows.
  VudeMaterial* m = newRecord<VudeMaterial>(nullptr);
  if (!m) return noRecord(r);
  m->id = r.counter++;
  r.material = m;
  return appendRecord(r, VUDE_MATERIAL, m);
}

// Replaces an owned name with a copy of `name`.
int setName(char** field, const char* name) {
  // The copy is made before the old name is freed, so a failed copy leaves the field as it was.
  char* copy = copyName(name);
  if (!copy) return refuse(VUDE_ERR_MEMORY, "no memory for the name '%s'", name);
  free(*field);
  *field = copy;
  return VUDE_OK;
}

int materialName(Reader& r) {
  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  return r.material ? setName(&r.material->name, name) : VUDE_OK;
}

// The map that the chunk's container names, or null.
VudeMap* chosenMap(Reader& r) {
  // The map is chosen by the container chunk the map chunk sits in, not by the map chunk's own id.
  if (!r.material) return nullptr;
  switch (r.parentId) {
    case kTextureMap: return &r.material->textureMap;
    case kBumpMap: return &r.material->bumpMap;
    case kReflectionMap: return &r.material->reflectionMap;
    default: return nullptr;
  }
}

int mapFile(Reader& r) {
  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  VudeMap* map = chosenMap(r);
  return map ? setName(&map->filename, name) : VUDE_OK;
}

int mapTiling(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  if (VudeMap* map = chosenMap(r)) map->flags = v;
  return VUDE_OK;
}

int mapFloat(Reader& r) {
  float v;
  if (int code = r.f32(v)) return code;
  VudeMap* map = chosenMap(r);
  if (!map) return VUDE_OK;
  // Five chunk ids share this action, so the field is chosen by the id of the chunk being read.
  switch (r.chunkId) {
    case kMapUScale: map->uScale = v; break;
    case kMapVScale: map->vScale = v; break;
    case kMapUOffset: map->uOffset = v; break;
    case kMapVOffset: map->vOffset = v; break;
    case kMapAngle: map->angle = v; break;
    default: break;
  }
  return VUDE_OK;
}

// These chunks carry no data: their presence alone sets the flag. The flags are ORed in, so a
// repeated chunk changes nothing.
int materialFlag(Reader& r) {
  if (!r.material) return VUDE_OK;
  switch (r.chunkId) {
    case kMatTwoSided: r.material->flags |= VUDE_MAT_TWOSIDED; break;
    case kMatTransAdd: r.material->flags |= VUDE_MAT_TRANSPARENCY_ADD; break;
    case kMatWire: r.material->flags |= VUDE_MAT_WIREFRAME; break;
    case kMatSoften: r.material->flags |= VUDE_MAT_SOFTEN; break;
    case kMatFlag16: r.material->flags |= VUDE_MAT_FLAG16; break;
    case kMatFlag32: r.material->flags |= VUDE_MAT_FLAG32; break;
    default: break;
  }
  return VUDE_OK;
}

int shading(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  if (r.material) r.material->shading = v;
  return VUDE_OK;
}

// Containers that carry nothing themselves are listed with none and children set, so the walk
// descends into them. An id missing from the table is skipped with all it contains.
const Entry kWorldTable[] = {
    {kColorF, false, colorF},       {kColor24, false, color24},      {kPercent, false, percent},
    {kProject, true, none},          {kMaterialLibrary, true, none},          {kMain, true, none},
    {kEditor, true, none},          {kBackground, true, none},          {kAmbientLight, true, ambientLight},
    {kNamedObject, true, namedObject},   {kTriMesh, true, triMesh},       {kVertices, false, vertexList},
    {kVertexFlags, false, none},         {kFaces, true, faceList},      {kMeshColor, false, none},
    {kFaceMaterial, false, materialGroup}, {kMapCoords, false, mapCoords},   {kMapInfo, false, none},
    {kSmoothGroups, false, none},         {kLocalAxes, false, localAxes},    {kLight, true, newLight},
    {kSpotLight, false, spotLight},    {kLightInner, false, lightInner},   {kLightOuter, false, lightOuter},
    {kCamera, false, newCamera},    {kObjectGroup, true, none},          {kViewportLayout, false, none},
    {kMaterial, true, newMaterial},   {kMatName, false, materialName}, {kMatAmbient, true, none},
    {kMatDiffuse, true, none},          {kMatSpecular, true, none},          {kTextureMap, true, none},
    {kBumpMap, true, none},          {kReflectionMap, true, none},          {kMapFile, false, mapFile},
    {kMapTiling, false, mapTiling},    {kMapUScale, false, mapFloat},     {kMapVScale, false, mapFloat},
    {kMapUOffset, false, mapFloat},     {kMapVOffset, false, mapFloat},     {kMapAngle, false, mapFloat},
    {kMatShininess, true, none},          {kMatShinStrength, true, none},          {kMatTransparency, true, none},
    {kMatTransFalloff, true, none},          {kMatReflectBlur, true, none},          {kMatSelfIllum, true, none},
    {kMatTwoSided, false, materialFlag}, {kMatTransAdd, false, materialFlag}, {kMatWire, false, materialFlag},
    {kMatSoften, false, materialFlag}, {kMatFlag16, false, materialFlag}, {kMatFlag32, false, materialFlag},
    {kMatShading, false, shading},
};
// Guards the table's length, so an entry lost or added in an edit does not go unnoticed.
static_assert(sizeof kWorldTable / sizeof kWorldTable[0] == 55);

// ---- Motion pass ------------------------------------------------------------------------

int frames(Reader& r) {
  // Two 32-bit frame numbers, stored as floats in the scene.
  uint32_t start, end;
  if (int code = r.u32(start)) return code;
  if (int code = r.u32(end)) return code;
  r.scene->startFrame = float(start);
  r.scene->endFrame = float(end);
  return VUDE_OK;
}

// The world type that a keyframer node type animates.
uint32_t worldTypeOf(uint32_t nodeType) {
  // An unknown node type gives 0, and findRecord with a mask of 0 finds nothing.
  switch (nodeType) {
    case VUDE_KEY_CAMERA:
    case VUDE_KEY_CAMERA_TARGET: return VUDE_CAMERA;
    case VUDE_KEY_LIGHT:
    case VUDE_KEY_SPOT:
    case VUDE_KEY_LIGHT_TARGET: return VUDE_LIGHT;
    case VUDE_KEY_OBJECT: return VUDE_OBJECT;
    case VUDE_KEY_AMBIENT: return VUDE_AMBIENT;
    default: return 0;
  }
}

// The last keyframer node with an id.
VudeKeyNode* lastNodeWithId(VudeScene* scene, int32_t id) {
  // The search runs from the newest node, so when ids repeat, the most recent node with that id
  // wins.
  for (VudeKeyNode* node = scene->keyLast; node; node = node->prev)
    if (node->id == id) return node;
  return nullptr;
}

int nodeHeader(Reader& r) {
  uint32_t nodeType;
  // The node's kind comes from the container this header sits in. A header outside a node
  // container is refused.
  switch (r.parentId) {
    case kAmbientNode: nodeType = VUDE_KEY_AMBIENT; break;
    case kObjectNode: nodeType = VUDE_KEY_OBJECT; break;
    case kCameraNode: nodeType = VUDE_KEY_CAMERA; break;
    case kTargetNode: nodeType = VUDE_KEY_CAMERA_TARGET; break;
    case kLightNode: nodeType = VUDE_KEY_LIGHT; break;
    case kLightTargetNode: nodeType = VUDE_KEY_LIGHT_TARGET; break;
    case kSpotNode: nodeType = VUDE_KEY_SPOT; break;
    default:
      return r.fail(VUDE_ERR_CORRUPTED, "a node header under chunk 0x%04x, not a node",
                    unsigned(r.parentId));
  }
  // A node id chunk just before this header has already set the counter. Without one, the node
  // takes the next number: the motion pass starts at -1, so nodes without id chunks get 0, 1, 2
  // and so on.
  if (r.prevId != kNodeId) r.counter++;
  const int32_t id = r.counter;
  // Pivots and instance names that follow belong to this node's object only.
  r.object = nullptr;

  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  const uint32_t worldType = worldTypeOf(nodeType);
  void* record = nullptr;
  // These two reserved names make a fresh world record rather than looking one up; its id is the
  // node's id plus 1024. The record binds to the node only when the node's kind matches its type.
  if (strcmp(name, "$AMBIENT$") == 0) {
    VudeAmbient* a = newRecord<VudeAmbient>("$AMBIENT$");
    if (!a) return noRecord(r);
    a->id = id + 1024;
    if (int code = appendRecord(r, VUDE_AMBIENT, a)) return code;
    if (worldType == VUDE_AMBIENT) record = a;
  } else if (strcmp(name, "$$$DUMMY") == 0) {
    VudeObject* d = newRecord<VudeObject>(nullptr);
    if (!d) return noRecord(r);
    d->id = id + 1024;
    d->flags = VUDE_OBJ_DUMMY;
    d->parent = -1;
    if (int code = appendRecord(r, VUDE_OBJECT, d)) return code;
    if (worldType == VUDE_OBJECT) record = d;
  } else {
    // The node writes the fields of its own kind of record, so only such a record can bind.
    record = findRecord(r.scene, strcmp(name, "Cam.target") == 0 ? "Cam" : name, worldType);
  }
  if (!record)
    return r.fail(VUDE_ERR_NOT_FOUND, "node %d names '%s', no record of its kind", id, name);

  uint16_t flags, unused, parentNode;
  if (int code = r.u16(flags)) return code;
  if (int code = r.u16(unused)) return code;
  if (int code = r.u16(parentNode)) return code;

  // The parent is looked up by id among the nodes made so far, so a parent must come before its
  // children in the file. An unknown id leaves the node without a parent.
  VudeKeyNode* parent = parentNode == kNoParentNode ? nullptr : lastNodeWithId(r.scene, parentNode);
  const int32_t parentWorldId = parent ? recordId(worldTypeOf(parent->type), parent->object) : -1;

  switch (nodeType) {
    case VUDE_KEY_OBJECT: {
      VudeObject* o = static_cast<VudeObject*>(record);
      o->parent = parentWorldId;
      if (flags & kNodeDisplayHidden) o->flags |= VUDE_OBJ_DISPLAY_HIDDEN;
      r.object = o;
      break;
    }
    case VUDE_KEY_CAMERA: static_cast<VudeCamera*>(record)->parent1 = parentWorldId; break;
    case VUDE_KEY_CAMERA_TARGET: static_cast<VudeCamera*>(record)->parent2 = parentWorldId; break;
    case VUDE_KEY_LIGHT:
    case VUDE_KEY_SPOT: static_cast<VudeLight*>(record)->parent1 = parentWorldId; break;
    case VUDE_KEY_LIGHT_TARGET: static_cast<VudeLight*>(record)->parent2 = parentWorldId; break;
    default: break;
  }

  // The node's track slots start null; readTrack fills them later as track chunks arrive.
  VudeKeyNode* node = static_cast<VudeKeyNode*>(calloc(1, sizeof(VudeKeyNode)));
  if (!node) return noRecord(r);
  node->tracks =
      static_cast<VudeTrack**>(calloc(size_t(VudeTrackSlots(nodeType)), sizeof(VudeTrack*)));
  if (!node->tracks) {
    free(node);
    return noRecord(r);
  }
  node->type = nodeType;
  node->id = id;
  node->object = record;
  node->prev = r.scene->keyLast;
  // The node is appended to the scene's doubly linked node list. It is then put at the head of its
  // parent's child list, so siblings end up in reverse file order.
  if (r.scene->keyLast)
    r.scene->keyLast->next = node;
  else
    r.scene->keyFirst = node;
  r.scene->keyLast = node;
  if (parent) {
    node->parent = parent;
    node->sibling = parent->child;
    parent->child = node;
  }
  return VUDE_OK;
}

// nodeHeader sets r.object only for object nodes, so an instance name under any other node is read
// and dropped.
int instanceName(Reader& r) {
  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  return r.object ? setName(&r.object->name, name) : VUDE_OK;
}

int pivot(Reader& r) {
  VudeVector p;
  if (int code = r.vec(p)) return code;
  VudeObject* o = r.object;
  if (!o) return VUDE_OK;
  o->pivot = p;
  // Every vertex already read is shifted so the pivot becomes the object's origin. The pivot
  // itself is kept in o->pivot.
  for (int32_t i = 0; i < o->vertexCount; ++i) o->vertices[i].vert = sub(o->vertices[i].vert, p);
  return VUDE_OK;
}

int nodeId(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  // The id is used by the node header that follows, and by readTrack through r.counter.
  r.counter = v;
  return VUDE_OK;
}

enum class Kind { Position, Color, Rotation, Scale, Morph, Hide, Fov, Roll };

// The slot of a track kind in a node type's track set, or -1 when the type has none.
int slotOf(uint32_t nodeType, Kind kind) {
  // The slot constants come from the node type's track set. A kind that a node type cannot hold
  // gives -1, and readTrack then discards the track.
  switch (kind) {
    case Kind::Position: return nodeType == VUDE_KEY_AMBIENT ? -1 : 0;
    case Kind::Color:
      return nodeType == VUDE_KEY_AMBIENT                                ? VUDE_AMBIENT_COLOR
             : (nodeType == VUDE_KEY_LIGHT || nodeType == VUDE_KEY_SPOT) ? VUDE_LIGHT_COLOR
                                                                         : -1;
    case Kind::Rotation: return nodeType == VUDE_KEY_OBJECT ? VUDE_OBJECT_ROTATION : -1;
    case Kind::Scale: return nodeType == VUDE_KEY_OBJECT ? VUDE_OBJECT_SCALE : -1;
    case Kind::Morph: return nodeType == VUDE_KEY_OBJECT ? VUDE_OBJECT_MORPH : -1;
    case Kind::Hide: return nodeType == VUDE_KEY_OBJECT ? VUDE_OBJECT_HIDE : -1;
    case Kind::Fov: return nodeType == VUDE_KEY_CAMERA ? VUDE_CAMERA_FOV : -1;
    case Kind::Roll:
      return nodeType == VUDE_KEY_CAMERA ? VUDE_CAMERA_ROLL
             : nodeType == VUDE_KEY_SPOT ? VUDE_LIGHT_ROLL
                                         : -1;
  }
  return -1;
}

// Each set bit of the spline mask brings one float, read from the lowest bit up. With two bits
// set, two floats follow the three 16-bit fields. Bits outside the five known ones still use up
// their float.
int readKeyHeader(Reader& r, VudeKey* key) {
  uint16_t frame, high, spline;
  if (int code = r.u16(frame)) return code;
  if (int code = r.u16(high)) return code;
  if (int code = r.u16(spline)) return code;
  key->frame = float(frame);
  for (int bit = 0; bit < 16; ++bit) {
    if (!(spline & (1u << bit))) continue;
    float v;
    if (int code = r.f32(v)) return code;
    switch (1u << bit) {
      case kTension: key->tension = v; break;
      case kContinuity: key->continuity = v; break;
      case kBias: key->bias = v; break;
      case kEaseTo: key->easeTo = v; break;
      case kEaseFrom: key->easeFrom = v; break;
      default: break;  // read and dropped
    }
  }
  return VUDE_OK;
}

// Every track starts with 14 bytes: flags, 8 ignored bytes, the 16-bit key count and 2 more
// ignored bytes.
int readTrackKeys(Reader& r, Kind kind, VudeTrack* track) {
  uint16_t flags, count;
  uint8_t skip[8];
  if (int code = r.u16(flags)) return code;
  if (int code = r.read(skip, 8)) return code;
  if (int code = r.u16(count)) return code;
  if (int code = r.read(skip, 2)) return code;
  // Looping needs every bit of kTrackLoop; repeating needs any bit of kTrackRepeat.
  track->flags = (flags & kTrackLoop) == kTrackLoop ? VUDE_TRACK_LOOP
                 : (flags & kTrackRepeat)             ? VUDE_TRACK_REPEAT
                                                      : VUDE_TRACK_NONE;
  // The smallest key of the kind (a key header without spline values and the value), so that
  // a count the chunk cannot hold is refused before any key is made.
  const int64_t smallest = kind == Kind::Hide                          ? 6
                           : kind == Kind::Morph                       ? 7
                           : kind == Kind::Fov || kind == Kind::Roll   ? 10
                           : kind == Kind::Rotation                    ? 22
                                                                       : 18;
  // The minimum sizes are the 6-byte key header plus the value: 12 bytes of floats for position,
  // scale and colour (18); 4 for field of view and roll (10); 16 for rotation (22); at least a
  // 1-byte name for a morph (7). A hide key is its frame plus 4 bytes (6). For example, 100
  // position keys need at least 1800 bytes.
  if (smallest * count > int64_t(r.end) - r.pos)
    return r.fail(VUDE_ERR_CORRUPTED, "%u keys need at least %lld bytes, %d are left", count,
                  static_cast<long long>(smallest * count), r.end - r.pos);
  if (kind == Kind::Morph) fprintf(out(), "\n n=%d", int(count));

  VudeQuat accumulated = {1, 0, 0, 0};
  float angleSum = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    VudeKey* key = static_cast<VudeKey*>(calloc(1, sizeof(VudeKey)));
    if (!key) return r.fail(VUDE_ERR_MEMORY, "no memory for key %u of %u", k, unsigned(count));
    // Linked first so that a failure below frees it with the track.
    key->prev = track->search;
    if (track->search)
      track->search->next = key;
    else
      track->keys = key;
    track->search = key;

    if (kind == Kind::Hide) {
      uint16_t frame;
      uint8_t unused[4];
      if (int code = r.u16(frame)) return code;
      if (int code = r.read(unused, 4)) return code;
      key->frame = float(frame);
      // Hide keys carry no value; they alternate, so key 0 gives 1 and key 1 gives 0.
      key->value[0] = (k % 2 == 0) ? 1.0f : 0.0f;
    } else {
      if (int code = readKeyHeader(r, key)) return code;
      switch (kind) {
        case Kind::Position:
        case Kind::Scale: {
          VudeVector v;
          if (int code = r.vec(v)) return code;
          key->value[0] = v.x;
          key->value[1] = v.y;
          key->value[2] = v.z;
          break;
        }
        case Kind::Color:
          for (int i = 0; i < 3; ++i)
            if (int code = r.f32(key->value[i])) return code;
          break;
        case Kind::Fov:
        case Kind::Roll:
          if (int code = r.f32(key->value[0])) return code;
          break;
        case Kind::Rotation: {
          float a, x, y, z;
          if (int code = r.f32(a)) return code;
          if (int code = r.f32(x)) return code;
          if (int code = r.f32(y)) return code;
          if (int code = r.f32(z)) return code;
          const float s = trig::sin(a * 0.5f);
          // Relative rotation, y and z exchanged, applied on the left of the ones before it.
          const VudeQuat q = {trig::cos(a * 0.5f), s * x, s * z, s * y};
          const VudeQuat p = accumulated;
          accumulated = {q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z,
                         q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
                         q.w * p.y + q.y * p.w + q.z * p.x - q.x * p.z,
                         q.w * p.z + q.z * p.w + q.x * p.y - q.y * p.x};
          key->quat = accumulated;
          // value[0] holds the running total of the angles. For example, keys of 0.5 and 0.25 give
          // 0.5 and then 0.75, while the axis is stored per key.
          angleSum += a;
          key->value[0] = angleSum;
          key->value[1] = x;
          key->value[2] = z;
          key->value[3] = y;
          break;
        }
        case Kind::Morph: {
          char name[kNameBuffer];
          if (int code = r.readName(name)) return code;
          fprintf(out(), "\n cstring='%s'\n", name);
          // A morph blends the vertices of objects: only an object can be its target.
          VudeObject* target = static_cast<VudeObject*>(findRecord(r.scene, name, VUDE_OBJECT));
          if (!target)
            return r.fail(VUDE_ERR_NOT_FOUND, "morph key %u names '%s', no object of that name",
                          k, name);
          key->value[0] = float(target->id);
          break;
        }
        case Kind::Hide: break;
      }
    }
    // After the loop, frames holds the last key's frame, and search is left on the last key.
    track->frames = key->frame;
    track->keyCount++;
  }
  return VUDE_OK;
}

// Reads a track, prepares it for interpolation and hands it to the current node. On every path
// that does not store the track, it is freed.
int readTrack(Reader& r, Kind kind) {
  VudeTrack* track = static_cast<VudeTrack*>(calloc(1, sizeof(VudeTrack)));
  if (!track) return noRecord(r);
  if (int code = readTrackKeys(r, kind, track)) {
    freeTrack(track);
    return code;
  }
  switch (kind) {
    case Kind::Position:
    case Kind::Scale:
    case Kind::Color:
    case Kind::Fov:
    case Kind::Roll: VudeSplineInit(track); break;  // one key: 12, and the track is kept
    case Kind::Rotation: VudeSplineInitRotation(track); break;
    default: break;
  }
  // The track goes to the node whose id r.counter holds, so track chunks must follow their node's
  // header.
  VudeKeyNode* node = lastNodeWithId(r.scene, r.counter);
  if (!node) {
    freeTrack(track);
    return r.fail(VUDE_ERR_NOT_FOUND, "a track for node %d, and no node has that id", r.counter);
  }
  const int slot = slotOf(node->type, kind);
  if (slot < 0) {
    freeTrack(track);  // no such track for this kind of node
    return VUDE_OK;
  }
  // Whatever the slot held before, it is freed and replaced.
  freeTrack(node->tracks[slot]);  // a second track of a kind replaces the first
  node->tracks[slot] = track;
  return VUDE_OK;
}

int positionTrack(Reader& r) { return readTrack(r, Kind::Position); }
int colorTrack(Reader& r) { return readTrack(r, Kind::Color); }
int rotationTrack(Reader& r) { return readTrack(r, Kind::Rotation); }
int scaleTrack(Reader& r) { return readTrack(r, Kind::Scale); }
int morphTrack(Reader& r) { return readTrack(r, Kind::Morph); }
int hideTrack(Reader& r) { return readTrack(r, Kind::Hide); }
int fovTrack(Reader& r) { return readTrack(r, Kind::Fov); }
int rollTrack(Reader& r) { return readTrack(r, Kind::Roll); }

// Node containers carry nothing themselves and are listed only so the walk enters them; the
// world's chunks are absent here, so this pass skips them.
const Entry kMotionTable[] = {
    {kMain, true, none},          {kKeyframer, true, none},          {kAmbientNode, true, none},
    {kObjectNode, true, none},          {kFrames, false, frames},       {kNodeHeader, false, nodeHeader},
    {kInstanceName, false, instanceName}, {kPivot, false, pivot},        {kPositionTrack, false, positionTrack},
    {kColorTrack, false, colorTrack},   {kRotationTrack, false, rotationTrack}, {kScaleTrack, false, scaleTrack},
    {kMorphTrack, false, morphTrack},   {kHideTrack, false, hideTrack},    {kNodeId, false, nodeId},
    {kCameraNode, true, none},          {kTargetNode, true, none},          {kLightNode, true, none},
    {kLightTargetNode, true, none},          {kSpotNode, true, none},          {kFovTrack, false, fovTrack},
    {kRollTrack, false, rollTrack},
};
// Guards the table's length, so an edit that loses or adds an entry is noticed.
static_assert(sizeof kMotionTable / sizeof kMotionTable[0] == 22);

}  // namespace

// Reads the geometry into the scene's world list, numbering records from 0.
int read3dsWorld(binfile* stream, VudeScene* scene) {
  Reader r;
  r.scene = scene;
  r.table = kWorldTable;
  r.tableSize = int(sizeof kWorldTable / sizeof kWorldTable[0]);
  r.counter = 0;
  return runPass(stream, r);
}

// The counter starts at -1 so that the first node without a node id chunk gets id 0. Nodes bind to
// records by name through findRecord, so the world records must already be in the scene.
int read3dsMotion(binfile* stream, VudeScene* scene) {
  Reader r;
  r.scene = scene;
  r.table = kMotionTable;
  r.tableSize = int(sizeof kMotionTable / sizeof kMotionTable[0]);
  r.counter = -1;
  return runPass(stream, r);
}

// Each face's normal is the normalised cross product of its edges a-b and b-c. Each vertex sums
// the normals of the faces that use it, and the sums are normalised at the end.
void computeNormals(VudeObject* o) {
  for (int32_t i = 0; i < o->vertexCount; ++i) o->vertices[i].norm = {0, 0, 0};
  for (int32_t i = 0; i < o->faceCount; ++i) {
    VudeFace& f = o->faces[i];
    f.norm = normalize(cross(sub(f.pa->vert, f.pb->vert), sub(f.pb->vert, f.pc->vert)));
    f.pa->norm = add(f.pa->norm, f.norm);
    f.pb->norm = add(f.pb->norm, f.norm);
    f.pc->norm = add(f.pc->norm, f.norm);
  }
  // The average's direction is the sum's; normalising makes them equal.
  for (int32_t i = 0; i < o->vertexCount; ++i) o->vertices[i].norm = normalize(o->vertices[i].norm);
}

void afterWorld(VudeScene* scene) {
  for (VudeWorldNode* node = scene->worldFirst; node; node = node->next) {
    if (node->type != VUDE_OBJECT) continue;
    VudeObject* o = static_cast<VudeObject*>(node->data);
    // An object with no vertices keeps the bounding box it had; the box is computed only from
    // vertices present.
    if (o->vertexCount > 0) {
      VudeVector lo = o->vertices[0].vert, hi = lo;
      for (int32_t i = 1; i < o->vertexCount; ++i) {
        const VudeVector v = o->vertices[i].vert;
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
      o->bboxMin = lo;
      o->bboxMax = hi;
    }
    // Normals are computed only when VUDE_NORMALS is set in the state's flags.
    if (state().flags & VUDE_NORMALS) computeNormals(o);
  }
}

void afterMotion(VudeScene* scene) {
  // The current frame is set to 0 only when there are nodes and 0 lies in the range from start up
  // to but not including end. For example, start 0 and end 100 set it; start 10 leaves it
  // unchanged.
  if (scene->keyFirst && scene->endFrame != scene->startFrame && scene->startFrame <= 0.0f &&
      0.0f < scene->endFrame)
    scene->currentFrame = 0.0f;
  VudeAnimate();
}

}  // namespace vude
