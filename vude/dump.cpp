// Text dumps of the current scene (world and keyframer) and three small printers. A record
// without a name, a map without a file and a morph key whose id names no record print "(none)".
#include "vude/vudeint.h"

#include <string>

#include "diag/printable.h"

using namespace vude;

namespace {

// A name from the file, escaped as any text from outside is before it reaches a terminal.
std::string text(const char* s) { return s ? printable(s) : "(none)"; }

// Prints the label (which carries its own newline), then the file name through text(), so a map
// without one shows "(none)". Next come the mirror and negative flag names that are set (nothing
// when neither is), then the scale, offset and angle values exactly as stored in the record.
void printMap(FILE* o, const char* label, const VudeMap& map) {
  fprintf(o, "  %s", label);
  fprintf(o, "    filename:  %s\n", text(map.filename).c_str());
  fprintf(o, "    flags:     ");
  if (map.flags & VUDE_MAP_MIRROR) fprintf(o, "mirror ");
  if (map.flags & VUDE_MAP_NEGATIVE) fprintf(o, "negative ");
  fprintf(o, "\n    1/u scale: %9.3f\n", map.uScale);
  fprintf(o, "    1/v scale: %9.3f\n", map.vScale);
  fprintf(o, "    u offset:  %9.3f\n", map.uOffset);
  fprintf(o, "    v offset:  %9.3f\n", map.vOffset);
  fprintf(o, "    angle:     %9.3f\n", map.angle);
}

// The label is printed directly in front of "x:" with no separator, so callers pad their labels
// with trailing spaces to line the columns up under each other.
void printPosition(FILE* o, const char* label, VudeVector v) {
  fprintf(o, "%sx: %9.3f, y: %9.3f, z: %9.3f\n", label, v.x, v.y, v.z);
}

void printColor(FILE* o, const char* label, VudeColor c) {
  fprintf(o, "%sr: %9.3f, g: %9.3f, b: %9.3f\n", label, c.r, c.g, c.b);
}

// Each record printer writes one block ending in a blank line. Names go through text(), so a
// record without a name prints "(none)" instead of handing a null pointer to printf.
void printCamera(FILE* o, const VudeCamera* c) {
  fprintf(o, "<<camera>> name: %s, id: %d\n", text(c->name).c_str(), c->id);
  fprintf(o, "  parents:     %d, %d\n", c->parent1, c->parent2);
  printPosition(o, "  position:    ", c->position);
  printPosition(o, "  target:      ", c->target);
  fprintf(o, "  fov:            %9.3f\n", c->fov);
  fprintf(o, "  roll:           %9.3f\n\n", c->roll);
}

// Only VUDE_LIGHT_OMNI takes the short form, with one parent and no target. Every other type value
// falls through to the spot layout with both parents, target, roll, hotspot and falloff.
void printLight(FILE* o, const VudeLight* l) {
  if (l->type == VUDE_LIGHT_OMNI) {
    fprintf(o, "<<omni light>> name: %s, id: %d\n", text(l->name).c_str(), l->id);
    fprintf(o, "  parent:      %d\n", l->parent1);
    printPosition(o, "  position:    ", l->position);
    fprintf(o, "  color:       r: %9.3f, g: %9.3f, b: %9.3f\n\n", l->color.r, l->color.g,
            l->color.b);
    return;
  }
  fprintf(o, "<<spot light>> name: %s, id: %d\n", text(l->name).c_str(), l->id);
  fprintf(o, "  parents:     %d, %d\n", l->parent1, l->parent2);
  printPosition(o, "  position:    ", l->position);
  printPosition(o, "  target:      ", l->target);
  printColor(o, "  color:       ", l->color);
  fprintf(o, "  roll:           %9.3f\n", l->roll);
  fprintf(o, "  hotspot:        %9.3f\n", l->hotspot);
  fprintf(o, "  falloff:        %9.3f\n\n", l->falloff);
}

void printObject(FILE* o, const VudeObject* ob) {
  fprintf(o, "<<object>> name: %s, id: %d\n", text(ob->name).c_str(), ob->id);
  fprintf(o, "  parent:      %d\n", ob->parent);
  fprintf(o, "  vertices:    %d, faces: %d\n", ob->vertexCount, ob->faceCount);
  printPosition(o, "  pivot:       ", ob->pivot);
  printPosition(o, "  translate:   ", ob->translate);
  printPosition(o, "  scale:       ", ob->scale);
  fprintf(o, "  rotate:      x: %9.3f, y: %9.3f, z: %9.3f, w: %9.3f\n", ob->rotate.x, ob->rotate.y,
          ob->rotate.z, ob->rotate.w);
  fprintf(o, "  flags:       ");
  // "none" is printed only for a flags word of exactly 0. The tests below are independent, so an
  // object that is both hidden and morphing prints "hidden morph ".
  if (ob->flags == 0) fprintf(o, "none");
  if (ob->flags & VUDE_OBJ_HIDDEN) fprintf(o, "hidden ");
  if (ob->flags & VUDE_OBJ_DISPLAY_HIDDEN) fprintf(o, "display-hidden ");
  if (ob->flags & VUDE_OBJ_DUMMY) fprintf(o, "dummy ");
  if (ob->flags & VUDE_OBJ_MORPH) fprintf(o, "morph ");
  fprintf(o, "\n  matrix:\n");
  // Only rows 0 to 2 are printed, each with its four entries; the last entry is the translation
  // column that objectMatrix fills.
  const auto& m = ob->matrix.m;
  fprintf(o, "    xx: %9.3f xy: %9.3f xz: %9.3f xw: %9.3f\n", m[0][0], m[0][1], m[0][2], m[0][3]);
  fprintf(o, "    yx: %9.3f yy: %9.3f yz: %9.3f yw: %9.3f\n", m[1][0], m[1][1], m[1][2], m[1][3]);
  fprintf(o, "    zx: %9.3f zy: %9.3f zz: %9.3f zw: %9.3f\n", m[2][0], m[2][1], m[2][2], m[2][3]);
  fprintf(o, "\n");
  fprintf(o, "  vertex list:\n");
  // Walks vertexCount entries of vertices, so the array must hold at least that many. A count of
  // zero or below prints an empty list.
  for (int32_t i = 0; i < ob->vertexCount; ++i) {
    const VudeVertex& v = ob->vertices[i];
    fprintf(o, "    x: %9.3f, y: %9.3f, z: %9.3f, u: %4.3f, v: %4.3f\n", v.vert.x, v.vert.y,
            v.vert.z, v.u, v.v);
  }
  fprintf(o, "  face list:\n");
  for (int32_t i = 0; i < ob->faceCount; ++i) {
    const VudeFace& f = ob->faces[i];
    // flags is cast to int so the argument matches %d; face indices and the material number are
    // printed as stored.
    fprintf(o, "    a: %3d b: %3d c: %3d, flags %3d, material: %3d\n", f.a, f.b, f.c, int(f.flags),
            f.material);
  }
  fprintf(o, "\n");
}

void printMaterial(FILE* o, const VudeMaterial* m) {
  fprintf(o, "<<material>> name: %s, id: %d\n", text(m->name).c_str(), m->id);
  fprintf(o, "  shading:     ");
  // Shading values 1 to 4 index this table one lower, so shading 3 prints "phong". A value of 0 or
  // anything above 4 prints nothing after the label.
  static const char* const kShading[4] = {"flat", "gouraud", "phong", "metal"};
  if (m->shading >= 1 && m->shading <= 4) fprintf(o, "%s", kShading[m->shading - 1]);
  fprintf(o, "\n  flags:       ");
  if (m->flags == 0) fprintf(o, "none ");
  if (m->flags & VUDE_MAT_TWOSIDED) fprintf(o, "twosided ");
  if (m->flags & VUDE_MAT_SOFTEN) fprintf(o, "soften ");
  if (m->flags & VUDE_MAT_WIREFRAME) fprintf(o, "wireframe ");
  if (m->flags & VUDE_MAT_TRANSPARENCY_ADD) fprintf(o, "transparency add ");
  // The leading newline ends the flags line, since the flag names above are printed without one.
  printColor(o, "\n  ambient:            ", m->ambient);
  printColor(o, "  diffuse:            ", m->diffuse);
  printColor(o, "  specular:           ", m->specular);
  fprintf(o, "  shininess:             %9.3f\n", m->shininess);
  fprintf(o, "  shininess strength:    %9.3f\n", m->shininessStrength);
  fprintf(o, "  transparency:          %9.3f\n", m->transparency);
  fprintf(o, "  trans. falloff:        %9.3f\n", m->transFalloff);
  fprintf(o, "  reflection blur:       %9.3f\n", m->reflectionBlur);
  fprintf(o, "  self illumination:     %9.3f\n", m->selfIllumination);
  // printMap prints the label after two spaces, and the label itself ends the line, so each map
  // block starts on its own line.
  printMap(o, "texture map:\n", m->textureMap);
  printMap(o, "bump map:\n", m->bumpMap);
  printMap(o, "reflection map:\n", m->reflectionMap);
  fprintf(o, "\n");
}

// Tells printTrack how many floats of a key's value to print and under which names.
enum class Kind { Float, Vector, Color, Rotation, Morph, Hide };

void printTrack(FILE* o, const char* label, const VudeTrack* t, Kind kind) {
  // A null track prints nothing, so a node whose slot is empty, or past its slot count, simply has
  // no line for it.
  if (!t) return;
  fprintf(o, "%s %3d, frames:%8.3f, flags: ", label, t->keyCount, t->frames);
  // Flags are compared for equality, so any value other than exactly repeat or loop prints "none".
  fprintf(o, t->flags == VUDE_TRACK_REPEAT ? "repeat\n"
             : t->flags == VUDE_TRACK_LOOP ? "loop\n"
                                           : "none\n");
  for (const VudeKey* k = t->keys; k; k = k->next) {
    const float* v = k->value;
    switch (kind) {
      case Kind::Float: fprintf(o, "    frame: %9.3f  || value: %9.3f\n", k->frame, v[0]); break;
      case Kind::Vector:
        fprintf(o, "    frame: %9.3f  || x: %9.3f, y: %9.3f, z: %9.3f\n", k->frame, v[0], v[1],
                v[2]);
        break;
      case Kind::Color:
        fprintf(o, "    frame: %9.3f  || r: %9.3f, g: %9.3f, b: %9.3f\n", k->frame, v[0], v[1],
                v[2]);
        break;
      case Kind::Rotation:
        // value[0] is printed last, under w, after value[1] to value[3] are printed as x, y and z.
        fprintf(o, "    frame: %9.3f  || x: %9.3f, y: %9.3f, z: %9.3f, w: %9.3f\n", k->frame, v[1],
                v[2], v[3], v[0]);
        break;
      case Kind::Morph: {
        VudeWorldNode* node = nullptr;
        const char* name = nullptr;
        // The range test keeps the float-to-int32 conversion defined. A NaN or a value outside
        // int32 skips the lookup, leaving name null so "(none)" prints. A value of 7.0 looks up
        // world id 7; a failed lookup, or a node whose record has no name, also prints "(none)".
        if (v[0] >= -2147483648.0f && v[0] < 2147483648.0f &&
            VudeFindById(int32_t(v[0]), &node) == VUDE_OK && node)
          name = recordName(node->type, node->data);
        fprintf(o, "    frame: %9.3f  || morph to: %s\n", k->frame, text(name).c_str());
        break;
      }
      case Kind::Hide:
        // Any nonzero value counts as hidden; the newline sits inside the chosen string.
        fprintf(o, "    frame: %9.3f  || hidden: %s", k->frame, v[0] != 0.0f ? "yes\n" : "no\n");
        break;
    }
  }
}

// Maps a key node type to the kind of world record its object points to. Camera targets share the
// camera record, while light targets and spots share the light record. An unknown type yields
// null, which prints as "(none)".
const char* nodeName(const VudeKeyNode* n) {
  switch (n->type) {
    case VUDE_KEY_CAMERA:
    case VUDE_KEY_CAMERA_TARGET: return recordName(VUDE_CAMERA, n->object);
    case VUDE_KEY_LIGHT:
    case VUDE_KEY_SPOT:
    case VUDE_KEY_LIGHT_TARGET: return recordName(VUDE_LIGHT, n->object);
    case VUDE_KEY_OBJECT: return recordName(VUDE_OBJECT, n->object);
    case VUDE_KEY_AMBIENT: return recordName(VUDE_AMBIENT, n->object);
    default: return nullptr;
  }
}

// A slot at or past VudeTrackSlots for the node's type returns null instead of reading past the
// node's tracks, and printTrack then skips it.
VudeTrack* track(const VudeKeyNode* n, int slot) {
  return slot < VudeTrackSlots(n->type) ? n->tracks[slot] : nullptr;
}

void printNode(FILE* o, const VudeKeyNode* n) {
  // The string is kept in a named local so the pointer taken from it stays valid through every
  // printf in the switch.
  const std::string nameText = text(nodeName(n));
  const char* name = nameText.c_str();
  // An unknown node type prints only the trailing blank line.
  switch (n->type) {
    case VUDE_KEY_CAMERA:
      fprintf(o, "<<camera source>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_CAMERA_POSITION), Kind::Vector);
      printTrack(o, "  roll keys:    ", track(n, VUDE_CAMERA_ROLL), Kind::Float);
      printTrack(o, "  fov keys:     ", track(n, VUDE_CAMERA_FOV), Kind::Float);
      break;
    case VUDE_KEY_CAMERA_TARGET:
      fprintf(o, "<<camera target>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_TARGET_POSITION), Kind::Vector);
      break;
    case VUDE_KEY_LIGHT:
      fprintf(o, "<<light source>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_LIGHT_POSITION), Kind::Vector);
      printTrack(o, "  color keys:   ", track(n, VUDE_LIGHT_COLOR), Kind::Color);
      break;
    case VUDE_KEY_SPOT:
      fprintf(o, "<<spotlight source>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_LIGHT_POSITION), Kind::Vector);
      printTrack(o, "  color keys:   ", track(n, VUDE_LIGHT_COLOR), Kind::Color);
      printTrack(o, "  roll keys:    ", track(n, VUDE_LIGHT_ROLL), Kind::Float);
      break;
    case VUDE_KEY_LIGHT_TARGET:
      fprintf(o, "<<light target>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_TARGET_POSITION), Kind::Vector);
      break;
    case VUDE_KEY_OBJECT:
      fprintf(o, "<<object track>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  position keys:", track(n, VUDE_OBJECT_POSITION), Kind::Vector);
      printTrack(o, "  rotation keys:", track(n, VUDE_OBJECT_ROTATION), Kind::Rotation);
      printTrack(o, "  scale keys:   ", track(n, VUDE_OBJECT_SCALE), Kind::Vector);
      printTrack(o, "  morph keys:   ", track(n, VUDE_OBJECT_MORPH), Kind::Morph);
      printTrack(o, "  hide keys:    ", track(n, VUDE_OBJECT_HIDE), Kind::Hide);
      break;
    case VUDE_KEY_AMBIENT:
      fprintf(o, "<<ambient track>> id: %d, name: %s\n", n->id, name);
      printTrack(o, "  color keys:   ", track(n, VUDE_AMBIENT_COLOR), Kind::Color);
      break;
    default: break;
  }
  fprintf(o, "\n");
}

}  // namespace

// Prints to out() the world list of the scene held in state(). A missing scene or an empty world
// list prints one error line on the same stream and nothing else.
void VudePrintWorld() {
  FILE* o = out();
  const VudeScene* scene = state().scene;
  if (!scene) {
    fprintf(o, "error: scene not loaded.\n");
    return;
  }
  if (!scene->worldFirst) {
    fprintf(o, "error: null world tree.\n");
    return;
  }
  fprintf(o, "<<start of world tree>>\n\n");
  // Records are printed in list order, and a node of a type not listed here is skipped without
  // output. Each cast relies on n->type matching the record stored in data.
  for (const VudeWorldNode* n = scene->worldFirst; n; n = n->next) {
    switch (n->type) {
      case VUDE_CAMERA: printCamera(o, static_cast<const VudeCamera*>(n->data)); break;
      case VUDE_LIGHT: printLight(o, static_cast<const VudeLight*>(n->data)); break;
      case VUDE_OBJECT: printObject(o, static_cast<const VudeObject*>(n->data)); break;
      case VUDE_MATERIAL: printMaterial(o, static_cast<const VudeMaterial*>(n->data)); break;
      case VUDE_AMBIENT: {
        const VudeAmbient* a = static_cast<const VudeAmbient*>(n->data);
        fprintf(o, "<<ambient>> name: %s, id: %d\n", text(a->name).c_str(), a->id);
        fprintf(o, "  color:       r: %9.3f, g: %9.3f, b: %9.3f\n\n", a->color.r, a->color.g,
                a->color.b);
        break;
      }
      default: break;
    }
  }
  fprintf(o, "<<end of world tree>>\n");
}

// Works like VudePrintWorld but over the keyframer list. The frame range prints with %f (six
// decimals), unlike the %9.3f used elsewhere.
void VudePrintKeyframer() {
  FILE* o = out();
  const VudeScene* scene = state().scene;
  if (!scene) {
    fprintf(o, "error: scene not loaded.\n");
    return;
  }
  if (!scene->keyFirst) {
    fprintf(o, "error: null keyframer tree.\n");
    return;
  }
  fprintf(o, "<<start of keyframer tree>>\n\n");
  fprintf(o, "  start frame: %f\n", scene->startFrame);
  fprintf(o, "  end frame:   %f\n\n", scene->endFrame);
  for (const VudeKeyNode* n = scene->keyFirst; n; n = n->next) printNode(o, n);
  fprintf(o, "<<end of keyframer tree>>\n");
}

// These printers write to out() and dereference their argument, so it must not be null. The
// quaternion printer puts w first, unlike the rotation keys in printTrack.
void VudePrintVector(const VudeVector* v) {
  fprintf(out(), "x: %9.3f y: %9.3f z: %9.3f\n", v->x, v->y, v->z);
}

void VudePrintMatrix(const VudeMatrix* m) {
  FILE* o = out();
  const auto& r = m->m;
  fprintf(o, "xx: %9.3f xy: %9.3f xz: %9.3f xw: %9.3f\n", r[0][0], r[0][1], r[0][2], r[0][3]);
  fprintf(o, "yx: %9.3f yy: %9.3f yz: %9.3f yw: %9.3f\n", r[1][0], r[1][1], r[1][2], r[1][3]);
  fprintf(o, "zx: %9.3f zy: %9.3f zz: %9.3f zw: %9.3f\n", r[2][0], r[2][1], r[2][2], r[2][3]);
}

void VudePrintQuat(const VudeQuat* q) {
  fprintf(out(), "w: %9.3f x: %9.3f y: %9.3f z: %9.3f\n", q->w, q->x, q->y, q->z);
}
