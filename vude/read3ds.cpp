// The 3D Studio reader: two walks over the chunk tree, each with its own table. The world pass
// reads the geometry (objects, lights, cameras, materials, ambient light); the motion pass
// reads the keyframer (nodes, tracks and keys). A chunk that the pass's table does not list is
// skipped with everything inside it.
//
// Every read of a chunk's contents must lie inside the chunk; counts and indices are checked
// against the data they refer to before anything is allocated or written. Such damage ends the
// load with VUDE_ERR_CORRUPTED.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/binfile.h"
#include "vude/vudeint.h"

namespace vude {
namespace {

constexpr int kMaxDepth = 64;    // nesting of walked chunks; real files use fewer than 8
constexpr int kNameBuffer = 64;  // 63 characters and the terminator

struct Reader;
using Action = int (*)(Reader&);

struct Entry {
  uint16_t id;
  bool children;
  Action action;
};

struct Reader {
  binfile* f = nullptr;
  VudeScene* scene = nullptr;
  const Entry* table = nullptr;
  int tableSize = 0;
  int32_t counter = 0;    // id counter
  uint32_t parentId = 0;  // id of the chunk whose children are being read
  uint32_t prevId = 0;    // id of the chunk read last
  uint32_t chunkId = 0;   // id of the chunk being read
  int32_t end = 0;        // end of the chunk being read; no read of its contents passes it
  int depth = 0;
  char name[kNameBuffer] = {};
  // The records that later chunks add to.
  VudeObject* object = nullptr;
  VudeLight* light = nullptr;
  VudeCamera* camera = nullptr;
  VudeMaterial* material = nullptr;
  VudeAmbient* ambient = nullptr;

  int read(void* buffer, int32_t count) {
    if (count < 0 || f->tell() > end - count) return VUDE_ERR_CORRUPTED;
    return f->readExact(buffer, count) ? VUDE_OK : VUDE_ERR_CORRUPTED;
  }
  int u8(uint8_t& v) { return read(&v, 1); }
  int u16(uint16_t& v) {
    uint8_t b[2];
    if (int c = read(b, 2)) return c;
    v = uint16_t(b[0] | (b[1] << 8));
    return VUDE_OK;
  }
  int u32(uint32_t& v) {
    uint8_t b[4];
    if (int c = read(b, 4)) return c;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return VUDE_OK;
  }
  int f32(float& v) {
    uint32_t bits;
    if (int c = u32(bits)) return c;
    memcpy(&v, &bits, 4);
    return VUDE_OK;
  }
  // Three floats with y and z exchanged.
  int vec(VudeVector& v) {
    float x, y, z;
    if (int c = f32(x)) return c;
    if (int c = f32(y)) return c;
    if (int c = f32(z)) return c;
    v = {x, z, y};
    return VUDE_OK;
  }
  // A zero-terminated name that must end inside the chunk. Characters past the 63rd are read
  // and dropped.
  int readName(char* out) {
    int n = 0;
    for (;;) {
      uint8_t c;
      if (read(&c, 1) != VUDE_OK) return VUDE_ERR_CORRUPTED;
      if (c == 0) break;
      if (n < kNameBuffer - 1) out[n++] = char(c);
    }
    out[n] = 0;
    return VUDE_OK;
  }
  // A block of `count` records of `size` bytes; refused unless it fits the chunk.
  bool fits(uint32_t count, uint32_t size) const {
    return int64_t(count) * size <= int64_t(end) - f->tell();
  }

  int walk(int32_t levelEnd, uint32_t parent);
};

int Reader::walk(int32_t levelEnd, uint32_t parent) {
  if (++depth > kMaxDepth) return VUDE_ERR_CORRUPTED;
  parentId = parent;
  while (f->tell() < levelEnd) {
    const int32_t start = f->tell();
    if (levelEnd - start < 6) return VUDE_ERR_CORRUPTED;
    uint8_t header[6];
    if (!f->readExact(header, 6)) return VUDE_ERR_CORRUPTED;
    const uint16_t id = uint16_t(header[0] | (header[1] << 8));
    const uint32_t length = uint32_t(header[2]) | (uint32_t(header[3]) << 8) |
                            (uint32_t(header[4]) << 16) | (uint32_t(header[5]) << 24);
    chunkId = id;
    // A length below the header's own would never advance; one past the parent's end would
    // read the parent's neighbours as its contents.
    if (length < 6 || int64_t(length) > int64_t(levelEnd) - start) return VUDE_ERR_CORRUPTED;
    const int32_t chunkEnd = start + int32_t(length);
    const Entry* entry = nullptr;
    for (int i = 0; i < tableSize; ++i) {
      if (table[i].id == id) {
        entry = &table[i];
        break;
      }
    }
    if (!entry) {
      f->seek(chunkEnd);
      continue;
    }
    end = chunkEnd;
    if (int code = entry->action(*this)) return code;
    if (entry->children) {
      if (int code = walk(chunkEnd, id)) return code;
    }
    f->seek(chunkEnd);
    prevId = id;
  }
  --depth;
  return VUDE_OK;
}

// Both passes: the mesh version's low byte sits at byte 28 of a 3D Studio file.
int runPass(Reader& r) {
  const int32_t length = r.f->getSize();
  if (r.f->seek(28) != 28) return VUDE_ERR_CORRUPTED;
  uint8_t version;
  if (!r.f->readExact(&version, 1)) return VUDE_ERR_CORRUPTED;
  if (version < 2) return VUDE_ERR_VERSION;
  if (r.f->seek(0) != 0) return VUDE_ERR_CORRUPTED;
  return r.walk(length, 0);
}

int none(Reader&) { return VUDE_OK; }

// First world record of a name whose type is in the mask.
void* findRecord(VudeScene* scene, const char* name, uint32_t typeMask) {
  for (VudeWorldNode* node = scene->worldFirst; node; node = node->next) {
    if (!(node->type & typeMask)) continue;
    const char* n = recordName(node->type, node->data);
    if (n && strcmp(n, name) == 0) return node->data;
  }
  return nullptr;
}

// ---- World pass -------------------------------------------------------------------------

void storeColor(Reader& r, VudeColor c) {
  switch (r.parentId) {
    case 0x2100:
      if (r.ambient) r.ambient->color = c;
      break;
    case 0x4600:
      if (r.light) r.light->color = c;
      break;
    case 0xa010:
      if (r.material) r.material->ambient = c;
      break;
    case 0xa020:
      if (r.material) r.material->diffuse = c;
      break;
    case 0xa030:
      if (r.material) r.material->specular = c;
      break;
    default: break;  // under the background or anything else: dropped
  }
}

int colorF(Reader& r) {
  float c[3];
  for (float& v : c)
    if (int code = r.f32(v)) return code;
  storeColor(r, {c[0], c[1], c[2]});
  return VUDE_OK;
}

int color24(Reader& r) {
  uint8_t c[3];
  if (int code = r.read(c, 3)) return code;
  const double k = 0.00392156862745098;
  storeColor(r, {float(c[0] * k), float(c[1] * k), float(c[2] * k)});
  return VUDE_OK;
}

int percent(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  const float p = float(v * 0.01);
  VudeMaterial* m = r.material;
  if (!m) return VUDE_OK;
  switch (r.parentId) {
    case 0xa040: m->shininess = p; break;
    case 0xa041: m->shininessStrength = p; break;
    case 0xa050: m->transparency = p; break;
    case 0xa052: m->transFalloff = p; break;
    case 0xa053: m->reflectionBlur = p; break;
    case 0xa084: m->selfIllumination = p; break;
    default: break;
  }
  return VUDE_OK;
}

template <class T>
int appendRecord(Reader& r, uint32_t type, T* record) {
  if (int code = appendWorld(r.scene, type, record)) {
    freeRecord(type, record);
    return code;
  }
  return VUDE_OK;
}

template <class T>
T* newRecord(const char* name) {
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
  VudeAmbient* a = newRecord<VudeAmbient>("$AMBIENT$");
  if (!a) return VUDE_ERR_MEMORY;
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
  return r.readName(r.name);
}

int triMesh(Reader& r) {
  VudeObject* o = newRecord<VudeObject>(r.name);
  if (!o) return VUDE_ERR_MEMORY;
  o->id = r.counter++;
  o->parent = -1;
  r.object = o;
  return appendRecord(r, VUDE_OBJECT, o);
}

// Decodes little-endian f32 values from a block read in one go (large meshes).
inline float f32At(const uint8_t* p) {
  const uint32_t bits =
      uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

// Reads count x size bytes into a temporary block (null for count 0).
int readBlock(Reader& r, uint32_t count, uint32_t size, uint8_t** out) {
  *out = nullptr;
  if (!r.fits(count, size)) return VUDE_ERR_CORRUPTED;
  if (count == 0) return VUDE_OK;
  uint8_t* block = static_cast<uint8_t*>(malloc(size_t(count) * size));
  if (!block) return VUDE_ERR_MEMORY;
  if (int code = r.read(block, int32_t(count * size))) {
    free(block);
    return code;
  }
  *out = block;
  return VUDE_OK;
}

int vertexList(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  VudeObject* o = r.object;
  if (!o) return VUDE_OK;  // no object to take it: dropped
  // A second list would leave the faces pointing into the first one.
  if (o->vertices || o->vertexCount) return VUDE_ERR_CORRUPTED;
  uint8_t* block;
  if (int code = readBlock(r, count, 12, &block)) return code;
  if (count == 0) return VUDE_OK;
  o->vertices = static_cast<VudeVertex*>(calloc(count, sizeof(VudeVertex)));
  if (!o->vertices) {
    free(block);
    return VUDE_ERR_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block + 12 * i;
    o->vertices[i].vert = {f32At(p), f32At(p + 8), f32At(p + 4)};
  }
  o->vertexCount = count;
  free(block);
  return VUDE_OK;
}

int faceList(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  uint8_t* block;
  if (int code = readBlock(r, count, 8, &block)) return code;
  VudeObject* o = r.object;
  if (!o || count == 0) {
    free(block);
    return VUDE_OK;
  }
  if (o->faces || o->faceCount) {
    free(block);
    return VUDE_ERR_CORRUPTED;
  }
  VudeFace* faces = static_cast<VudeFace*>(calloc(count, sizeof(VudeFace)));
  if (!faces) {
    free(block);
    return VUDE_ERR_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block + 8 * i;
    const int32_t a = p[0] | (p[1] << 8), b = p[2] | (p[3] << 8), c = p[4] | (p[5] << 8);
    const uint32_t flags = uint32_t(p[6] | (p[7] << 8));
    // Every index must name a vertex that exists (this also refuses faces before vertices).
    if (a >= o->vertexCount || b >= o->vertexCount || c >= o->vertexCount) {
      free(faces);
      free(block);
      return VUDE_ERR_CORRUPTED;
    }
    VudeFace& f = faces[i];
    f.a = a;
    f.b = b;
    f.c = c;
    f.pa = &o->vertices[a];
    f.pb = &o->vertices[b];
    f.pc = &o->vertices[c];
    if (flags & 8) f.flags |= VUDE_FACE_FLAG8;
    if (flags & 16) f.flags |= VUDE_FACE_FLAG16;
  }
  free(block);
  o->faces = faces;
  o->faceCount = count;
  return VUDE_OK;
}

int materialGroup(Reader& r) {
  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  uint16_t count;
  if (int code = r.u16(count)) return code;
  uint8_t* block;
  if (int code = readBlock(r, count, 2, &block)) return code;
  // Only a material can colour a face: a record of another type with the name does not count.
  VudeMaterial* m = static_cast<VudeMaterial*>(findRecord(r.scene, name, VUDE_MATERIAL));
  if (!m) {
    free(block);
    return VUDE_ERR_NOT_FOUND;
  }
  VudeObject* o = r.object;
  for (uint32_t i = 0; o && i < count; ++i) {
    const int32_t index = block[2 * i] | (block[2 * i + 1] << 8);
    if (index >= o->faceCount) {
      free(block);
      return VUDE_ERR_CORRUPTED;
    }
    o->faces[index].material = m->id;
    o->faces[index].pmaterial = m;
  }
  free(block);
  return VUDE_OK;
}

int mapCoords(Reader& r) {
  uint16_t count;
  if (int code = r.u16(count)) return code;
  uint8_t* block;
  if (int code = readBlock(r, count, 8, &block)) return code;
  VudeObject* o = r.object;
  if (o && count > o->vertexCount) {
    free(block);
    return VUDE_ERR_CORRUPTED;
  }
  for (uint32_t i = 0; o && i < count; ++i) {
    o->vertices[i].u = f32At(block + 8 * i);
    o->vertices[i].v = f32At(block + 8 * i + 4);
  }
  free(block);
  return VUDE_OK;
}

int localAxes(Reader& r) {
  VudeObject* o = r.object;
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
  for (auto& row : m) {
    const float sq = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    if (sq == 0.0f) return VUDE_ERR_SINGULAR;
    row[0] /= sq;
    row[1] /= sq;
    row[2] /= sq;
  }
  for (int32_t i = 0; i < o->vertexCount; ++i) {
    const VudeVector p = sub(o->vertices[i].vert, origin);
    o->vertices[i].vert = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                           m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                           m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
  }
  return VUDE_OK;
}

int newLight(Reader& r) {
  VudeVector position;
  if (int code = r.vec(position)) return code;
  VudeLight* l = newRecord<VudeLight>(r.name);
  if (!l) return VUDE_ERR_MEMORY;
  l->position = position;
  l->type = VUDE_LIGHT_OMNI;
  l->id = r.counter++;
  l->parent1 = l->parent2 = -1;
  r.light = l;
  return appendRecord(r, VUDE_LIGHT, l);
}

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
  static const float kLens[9] = {15, 20, 24, 28, 35, 50, 85, 135, 200};
  static const float kFov[9] = {115, 94.28571f, 84, 76.36364f, 63, 46, 28, 18, 12};
  for (int i = 0; i < 9; ++i)
    if (lens == kLens[i]) return kFov[i];
  return 15.0f / lens * 160.0f;
}

int newCamera(Reader& r) {
  VudeVector position, target;
  float roll, lens;
  if (int code = r.vec(position)) return code;
  if (int code = r.vec(target)) return code;
  if (int code = r.f32(roll)) return code;
  if (int code = r.f32(lens)) return code;
  VudeCamera* c = newRecord<VudeCamera>(r.name);
  if (!c) return VUDE_ERR_MEMORY;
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
  VudeMaterial* m = newRecord<VudeMaterial>(nullptr);
  if (!m) return VUDE_ERR_MEMORY;
  m->id = r.counter++;
  r.material = m;
  return appendRecord(r, VUDE_MATERIAL, m);
}

// Replaces an owned name with a copy of `name`.
int setName(char** field, const char* name) {
  char* copy = copyName(name);
  if (!copy) return VUDE_ERR_MEMORY;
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
  if (!r.material) return nullptr;
  switch (r.parentId) {
    case 0xa200: return &r.material->textureMap;
    case 0xa230: return &r.material->bumpMap;
    case 0xa220: return &r.material->reflectionMap;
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
  switch (r.chunkId) {
    case 0xa354: map->uScale = v; break;
    case 0xa356: map->vScale = v; break;
    case 0xa358: map->uOffset = v; break;
    case 0xa35a: map->vOffset = v; break;
    case 0xa35c: map->angle = v; break;
    default: break;
  }
  return VUDE_OK;
}

int materialFlag(Reader& r) {
  if (!r.material) return VUDE_OK;
  switch (r.chunkId) {
    case 0xa081: r.material->flags |= VUDE_MAT_TWOSIDED; break;
    case 0xa083: r.material->flags |= VUDE_MAT_TRANSPARENCY_ADD; break;
    case 0xa085: r.material->flags |= VUDE_MAT_WIREFRAME; break;
    case 0xa08c: r.material->flags |= VUDE_MAT_SOFTEN; break;
    case 0xa088: r.material->flags |= VUDE_MAT_FLAG16; break;
    case 0xa08a: r.material->flags |= VUDE_MAT_FLAG32; break;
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

const Entry kWorldTable[] = {
    {0x0010, false, colorF},       {0x0011, false, color24},      {0x0030, false, percent},
    {0xc23d, true, none},          {0x3daa, true, none},          {0x4d4d, true, none},
    {0x3d3d, true, none},          {0x1200, true, none},          {0x2100, true, ambientLight},
    {0x4000, true, namedObject},   {0x4100, true, triMesh},       {0x4110, false, vertexList},
    {0x4111, false, none},         {0x4120, true, faceList},      {0x4165, false, none},
    {0x4130, false, materialGroup}, {0x4140, false, mapCoords},   {0x4170, false, none},
    {0x4150, false, none},         {0x4160, false, localAxes},    {0x4600, true, newLight},
    {0x4610, false, spotLight},    {0x4659, false, lightInner},   {0x465a, false, lightOuter},
    {0x4700, false, newCamera},    {0x4f00, true, none},          {0x7001, false, none},
    {0xafff, true, newMaterial},   {0xa000, false, materialName}, {0xa010, true, none},
    {0xa020, true, none},          {0xa030, true, none},          {0xa200, true, none},
    {0xa230, true, none},          {0xa220, true, none},          {0xa300, false, mapFile},
    {0xa351, false, mapTiling},    {0xa354, false, mapFloat},     {0xa356, false, mapFloat},
    {0xa358, false, mapFloat},     {0xa35a, false, mapFloat},     {0xa35c, false, mapFloat},
    {0xa040, true, none},          {0xa041, true, none},          {0xa050, true, none},
    {0xa052, true, none},          {0xa053, true, none},          {0xa084, true, none},
    {0xa081, false, materialFlag}, {0xa083, false, materialFlag}, {0xa085, false, materialFlag},
    {0xa08c, false, materialFlag}, {0xa088, false, materialFlag}, {0xa08a, false, materialFlag},
    {0xa100, false, shading},
};
static_assert(sizeof kWorldTable / sizeof kWorldTable[0] == 55);

// ---- Motion pass ------------------------------------------------------------------------

int frames(Reader& r) {
  uint32_t start, end;
  if (int code = r.u32(start)) return code;
  if (int code = r.u32(end)) return code;
  r.scene->startFrame = float(start);
  r.scene->endFrame = float(end);
  return VUDE_OK;
}

// The world type that a keyframer node type animates.
uint32_t worldTypeOf(uint32_t nodeType) {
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
  for (VudeKeyNode* node = scene->keyLast; node; node = node->prev)
    if (node->id == id) return node;
  return nullptr;
}

int nodeHeader(Reader& r) {
  uint32_t nodeType;
  switch (r.parentId) {
    case 0xb001: nodeType = VUDE_KEY_AMBIENT; break;
    case 0xb002: nodeType = VUDE_KEY_OBJECT; break;
    case 0xb003: nodeType = VUDE_KEY_CAMERA; break;
    case 0xb004: nodeType = VUDE_KEY_CAMERA_TARGET; break;
    case 0xb005: nodeType = VUDE_KEY_LIGHT; break;
    case 0xb006: nodeType = VUDE_KEY_LIGHT_TARGET; break;
    case 0xb007: nodeType = VUDE_KEY_SPOT; break;
    default: return VUDE_ERR_CORRUPTED;  // a node header outside a node chunk
  }
  if (r.prevId != 0xb030) r.counter++;
  const int32_t id = r.counter;
  // Pivots and instance names that follow belong to this node's object only.
  r.object = nullptr;

  char name[kNameBuffer];
  if (int code = r.readName(name)) return code;
  const uint32_t worldType = worldTypeOf(nodeType);
  void* record = nullptr;
  if (strcmp(name, "$AMBIENT$") == 0) {
    VudeAmbient* a = newRecord<VudeAmbient>("$AMBIENT$");
    if (!a) return VUDE_ERR_MEMORY;
    a->id = id + 1024;
    if (int code = appendRecord(r, VUDE_AMBIENT, a)) return code;
    if (worldType == VUDE_AMBIENT) record = a;
  } else if (strcmp(name, "$$$DUMMY") == 0) {
    VudeObject* d = newRecord<VudeObject>(nullptr);
    if (!d) return VUDE_ERR_MEMORY;
    d->id = id + 1024;
    d->flags = VUDE_OBJ_DUMMY;
    d->parent = -1;
    if (int code = appendRecord(r, VUDE_OBJECT, d)) return code;
    if (worldType == VUDE_OBJECT) record = d;
  } else {
    // The node writes the fields of its own kind of record, so only such a record can bind.
    record = findRecord(r.scene, strcmp(name, "Cam.target") == 0 ? "Cam" : name, worldType);
  }
  if (!record) return VUDE_ERR_NOT_FOUND;

  uint16_t flags, unused, parentNode;
  if (int code = r.u16(flags)) return code;
  if (int code = r.u16(unused)) return code;
  if (int code = r.u16(parentNode)) return code;

  VudeKeyNode* parent = parentNode == 0xffff ? nullptr : lastNodeWithId(r.scene, parentNode);
  const int32_t parentWorldId = parent ? recordId(worldTypeOf(parent->type), parent->object) : -1;

  switch (nodeType) {
    case VUDE_KEY_OBJECT: {
      VudeObject* o = static_cast<VudeObject*>(record);
      o->parent = parentWorldId;
      if (flags & 0x0800) o->flags |= VUDE_OBJ_DISPLAY_HIDDEN;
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

  VudeKeyNode* node = static_cast<VudeKeyNode*>(calloc(1, sizeof(VudeKeyNode)));
  if (!node) return VUDE_ERR_MEMORY;
  node->tracks =
      static_cast<VudeTrack**>(calloc(size_t(VudeTrackSlots(nodeType)), sizeof(VudeTrack*)));
  if (!node->tracks) {
    free(node);
    return VUDE_ERR_MEMORY;
  }
  node->type = nodeType;
  node->id = id;
  node->object = record;
  node->prev = r.scene->keyLast;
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
  for (int32_t i = 0; i < o->vertexCount; ++i) o->vertices[i].vert = sub(o->vertices[i].vert, p);
  return VUDE_OK;
}

int nodeId(Reader& r) {
  uint16_t v;
  if (int code = r.u16(v)) return code;
  r.counter = v;
  return VUDE_OK;
}

enum class Kind { Position, Color, Rotation, Scale, Morph, Hide, Fov, Roll };

// The slot of a track kind in a node type's track set, or -1 when the type has none.
int slotOf(uint32_t nodeType, Kind kind) {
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
    switch (bit) {
      case 0: key->tension = v; break;
      case 1: key->continuity = v; break;
      case 2: key->bias = v; break;
      case 3: key->easeTo = v; break;
      case 4: key->easeFrom = v; break;
      default: break;  // read and dropped
    }
  }
  return VUDE_OK;
}

int readTrackKeys(Reader& r, Kind kind, VudeTrack* track) {
  uint16_t flags, count;
  uint8_t skip[8];
  if (int code = r.u16(flags)) return code;
  if (int code = r.read(skip, 8)) return code;
  if (int code = r.u16(count)) return code;
  if (int code = r.read(skip, 2)) return code;
  track->flags = (flags & 3) == 3 ? VUDE_TRACK_LOOP
                 : (flags & 2)    ? VUDE_TRACK_REPEAT
                                  : VUDE_TRACK_NONE;
  if (kind == Kind::Morph) fprintf(out(), "\n n=%d", int(count));

  VudeQuat accumulated = {1, 0, 0, 0};
  float angleSum = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    VudeKey* key = static_cast<VudeKey*>(calloc(1, sizeof(VudeKey)));
    if (!key) return VUDE_ERR_MEMORY;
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
          const float s = std::sin(a * 0.5f);
          // Relative rotation, y and z exchanged, applied on the left of the ones before it.
          const VudeQuat q = {std::cos(a * 0.5f), s * x, s * z, s * y};
          const VudeQuat p = accumulated;
          accumulated = {q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z,
                         q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
                         q.w * p.y + q.y * p.w + q.z * p.x - q.x * p.z,
                         q.w * p.z + q.z * p.w + q.x * p.y - q.y * p.x};
          key->quat = accumulated;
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
          VudeWorldNode* target = nullptr;
          VudeFindByName(name, &target);
          if (!target) return VUDE_ERR_NOT_FOUND;
          key->value[0] = float(recordId(target->type, target->data));
          break;
        }
        case Kind::Hide: break;
      }
    }
    track->frames = key->frame;
    track->keyCount++;
  }
  return VUDE_OK;
}

int readTrack(Reader& r, Kind kind) {
  VudeTrack* track = static_cast<VudeTrack*>(calloc(1, sizeof(VudeTrack)));
  if (!track) return VUDE_ERR_MEMORY;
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
  VudeKeyNode* node = lastNodeWithId(r.scene, r.counter);
  if (!node) {
    freeTrack(track);
    return VUDE_ERR_NOT_FOUND;
  }
  const int slot = slotOf(node->type, kind);
  if (slot < 0) {
    freeTrack(track);  // no such track for this kind of node
    return VUDE_OK;
  }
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

const Entry kMotionTable[] = {
    {0x4d4d, true, none},          {0xb000, true, none},          {0xb001, true, none},
    {0xb002, true, none},          {0xb008, false, frames},       {0xb010, false, nodeHeader},
    {0xb011, false, instanceName}, {0xb013, false, pivot},        {0xb020, false, positionTrack},
    {0xb025, false, colorTrack},   {0xb021, false, rotationTrack}, {0xb022, false, scaleTrack},
    {0xb026, false, morphTrack},   {0xb029, false, hideTrack},    {0xb030, false, nodeId},
    {0xb003, true, none},          {0xb004, true, none},          {0xb005, true, none},
    {0xb006, true, none},          {0xb007, true, none},          {0xb023, false, fovTrack},
    {0xb024, false, rollTrack},
};
static_assert(sizeof kMotionTable / sizeof kMotionTable[0] == 22);

}  // namespace

int read3dsWorld(binfile* stream, VudeScene* scene) {
  Reader r;
  r.f = stream;
  r.scene = scene;
  r.table = kWorldTable;
  r.tableSize = int(sizeof kWorldTable / sizeof kWorldTable[0]);
  r.counter = 0;
  return runPass(r);
}

int read3dsMotion(binfile* stream, VudeScene* scene) {
  Reader r;
  r.f = stream;
  r.scene = scene;
  r.table = kMotionTable;
  r.tableSize = int(sizeof kMotionTable / sizeof kMotionTable[0]);
  r.counter = -1;
  return runPass(r);
}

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
    if (state().flags & VUDE_NORMALS) computeNormals(o);
  }
}

void afterMotion(VudeScene* scene) {
  if (scene->keyFirst && scene->endFrame != scene->startFrame && scene->startFrame <= 0.0f &&
      0.0f < scene->endFrame)
    scene->currentFrame = 0.0f;
  VudeAnimate();
}

}  // namespace vude
