// The 3D scene "dat\1.3ds": geometry, materials, lights, camera and keyframer tracks, written as
// the chunks of a 3D Studio mesh file, and the members for it and its textures.
//
// Everything is modelled in the file's own coordinates (z up, units of about a centimetre).
// Meshes are stored in world space with their local axes, as a modeler saves them; the
// keyframer then places each object at its axes' origin.
//
// Choreography. The scene part starts when the mirror part has ended at module 2's (29, 53) and
// the 16-step cross-fade has run; it shows one keyframer frame every 28 ms. Module 2 runs at
// speed 6, tempo 140. frameAt() turns a module position into the keyframer frame on screen then:
//   flash 1 (30, 0)  -> 24    the core bursts into spikes, the camera rushes between the columns
//   flash 2 (32, 0)  -> 514   high above the hall, the halo appears; emblem A blinks (left)
//   fast    (33, 21) -> 840   the camera swings out between two columns and dives round the hall
//   flash 3 (34, 0)  -> 1004  down at floor level, banking round the core; emblem C (top right)
//   flash 4 (36, 0)  -> 1494  the halo goes, the camera pulls back and out
//   end     (37, 61) -> 1972  the part ends; the loop closes at 2000, back at frame 0's view
#include "tools/mkdata/scene.h"

#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "files/syncs.h"
#include "tools/mkdata/gen.h"
#include "tools/mkdata/mkmath.h"
#include "tools/tdswriter/tdswriter.h"

namespace mkdata {

namespace {

// ---- timing ---------------------------------------------------------------------------------------

constexpr double kRowMs = 6 * 2500.0 / 140;  // speed 6 at tempo 140
constexpr int kRowsPerOrder = 64;
constexpr int kFrameMs = 28;                 // the scene part's frame time
constexpr double rowMs(const syncs::Point& p) { return (p.order * kRowsPerOrder + p.row) * kRowMs; }
constexpr double kPartStartMs = rowMs(syncs::mirrorEnd) + 15 * 33;  // after the fade

constexpr int frameAt(const syncs::Point& p) {
  return static_cast<int>((rowMs(p) - kPartStartMs) / kFrameMs + 0.5);
}
constexpr int kFlash1 = frameAt(syncs::sceneFlash1);
constexpr int kFlash2 = frameAt(syncs::sceneFlash2);
constexpr int kFast = frameAt(syncs::sceneFast);
constexpr int kFlash3 = frameAt(syncs::sceneFlash3);
constexpr int kFlash4 = frameAt(syncs::sceneFlash4);
constexpr int kPartEnd = frameAt(syncs::sceneEnd);
constexpr int kLoop = 2000;  // end frame; every looping track's period divides it
static_assert(kPartEnd < kLoop, "the part should end within one pass of the animation");

// ---- geometry -------------------------------------------------------------------------------------

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

struct Mesh {
  std::string name, material;
  V3 origin;                                // the object's axes in the world
  std::vector<V3> vertices;                 // relative to the origin
  std::vector<std::array<double, 2>> uv;    // empty: no mapping coordinates
  std::vector<std::array<uint16_t, 3>> faces;
};

using Param = std::function<V3(double s, double t)>;

// cols x rows quads of p(s, t) over [0, 1]^2. Faces wind counter-clockwise about dp/ds x dp/dt
// (reversed when `inward`); triangles with two corners at one place (poles) are left out. With
// `seam` the last column reuses the first one's vertices (closed surfaces without mapping);
// otherwise the mapping runs u = s x uRepeat, v = t x vRepeat.
Mesh surface(std::string name, std::string material, V3 origin, int cols, int rows, const Param& p,
             bool mapped, double uRepeat, double vRepeat, bool seam, bool inward) {
  Mesh mesh{std::move(name), std::move(material), origin, {}, {}, {}};
  const int across = seam ? cols : cols + 1;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i < across; ++i) {
      const double s = static_cast<double>(i) / cols, t = static_cast<double>(j) / rows;
      mesh.vertices.push_back(p(s, t));
      if (mapped) mesh.uv.push_back({s * uRepeat, t * vRepeat});
    }
  auto index = [&](int i, int j) { return static_cast<uint16_t>(j * across + (seam ? i % cols : i)); };
  auto same = [&](uint16_t a, uint16_t b) {
    const V3 &p1 = mesh.vertices[a], &p2 = mesh.vertices[b];
    return std::abs(p1.x - p2.x) + std::abs(p1.y - p2.y) + std::abs(p1.z - p2.z) < 1e-9;
  };
  auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
    if (same(a, b) || same(b, c) || same(a, c)) return;
    if (inward) std::swap(b, c);
    mesh.faces.push_back({a, b, c});
  };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const uint16_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      add(a, b, c);
      add(a, c, d);
    }
  return mesh;
}

// Sphere of radius r(s, t): t runs from the south pole to the north pole.
Param sphere(std::function<double(double, double)> r, double squash = 1.0) {
  return [r = std::move(r), squash](double s, double t) {
    const double th = s * m::kTwoPi, ph = (t - 0.5) * m::kPi, rr = r(s, t);
    return V3{rr * m::cos(ph) * m::cos(th), rr * m::cos(ph) * m::sin(th), squash * rr * m::sin(ph)};
  };
}

Param torus(double major, double minor, double minorHeight) {
  return [=](double s, double t) {
    const double th = s * m::kTwoPi, ph = t * m::kTwoPi, rr = major + minor * m::cos(ph);
    return V3{rr * m::cos(th), rr * m::sin(th), minorHeight * m::sin(ph)};
  };
}

// ---- keyframer ------------------------------------------------------------------------------------

enum : uint16_t { kTrackPlain = 0, kTrackLoop = 3 };

struct Key {
  int frame = 0;
  std::array<double, 4> value{};  // position, scale, colour: x y z; rotation: angle, axis; fov, roll
  double tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
  std::string name;               // morph keys
};

struct Track {
  uint16_t id;  // chunk id
  uint16_t flags = kTrackPlain;
  std::vector<Key> keys;
};

struct Node {
  uint16_t tag;             // chunk id of the node kind
  std::string name;         // object, camera or light name; "$$$DUMMY"; "$AMBIENT$"
  std::string instance;     // dummies: their own name
  int parent = -1;          // index of the parent node
  uint16_t flags = 0;       // 0x0800: not displayed
  bool pivot = false;       // objects write their pivot
  std::vector<Track> tracks;
};

Key at(int frame, double x, double y = 0, double z = 0) {
  Key k;
  k.frame = frame;
  k.value = {x, y, z, 0};
  return k;
}
Key turn(int frame, double angle, V3 axis) {
  Key k = at(frame, angle, axis.x, axis.y);
  k.value[3] = axis.z;
  return k;
}
Key morphTo(int frame, const char* target, double easeTo = 0, double easeFrom = 0) {
  Key k = at(frame, 0);
  k.name = target;
  k.easeTo = easeTo;
  k.easeFrom = easeFrom;
  return k;
}
Track still(uint16_t id, Key k) { return Track{id, kTrackPlain, {std::move(k)}}; }

// Position, rotation and scale of an object that stays where its mesh is.
std::vector<Track> standing(V3 at3) {
  return {still(tds::kPositionTrack, at(0, at3.x, at3.y, at3.z)),
          still(tds::kRotationTrack, turn(0, 0, {0, 0, 1})),
          still(tds::kScaleTrack, at(0, 1, 1, 1))};
}

// A rotation that turns `turns` times about `axis` per `period` frames, as a looping track of
// quarter turns (keys only ever hold relative rotations below half a turn).
Track spinning(V3 axis, int period, double direction) {
  const double len = m::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const V3 unit{axis.x / len, axis.y / len, axis.z / len};
  Track t{tds::kRotationTrack, kTrackLoop, {turn(0, 0, unit)}};
  for (int q = 1; q <= 4; ++q) t.keys.push_back(turn(period * q / 4, direction * m::kPi / 2, unit));
  return t;
}

// ---- the scene ------------------------------------------------------------------------------------

constexpr double kCoreHeight = 170;
constexpr double kHeadLightRise = 30;  // the key light above the eye

struct Material {
  std::string name;
  uint16_t shading;  // 1 flat, 2 gouraud, 3 phong, 4 metal
  uint32_t ambient, diffuse, specular;
  int shininess, strength, selfIllum;
  std::string map;   // texture file name as the modeler wrote it
};

const Material kMaterials[] = {
    {"FLOOR PLATES", 1, 0x101418, 0x607080, 0xe0e8f0, 40, 30, 0, "FLOOR.TGA"},
    {"WALL PANELS", 1, 0x0c1018, 0x505a78, 0xa0a8c0, 20, 20, 0, "WALL.TGA"},
    {"PLASMA CORE", 3, 0x300818, 0xd04070, 0xffffff, 80, 90, 40, "CORE.TGA"},
    {"COLUMN STONE", 2, 0x201810, 0xb0987c, 0x606060, 10, 10, 0, "PILLAR.TGA"},
    {"HALO GOLD", 2, 0x302008, 0xe0b040, 0xfff0c0, 60, 70, 30, "Halo.tga"},
    {"DRONE GREY", 2, 0x101010, 0x909090, 0xffffff, 50, 60, 0, ""},
    {"MIRROR", 4, 0x000000, 0xc8c8d0, 0xffffff, 90, 100, 0, ""},
};

struct Camera {
  int frame;
  V3 eye, target;
  double fov, roll;
};

// The camera's path; the last entry closes the loop on the first. The eye keeps more than 40 units
// off every surface: it crosses the ring of columns (radius 380, one every 45 degrees from 22.5)
// only through the middle of a gap, passes the halo and the drones above, below or outside them,
// and keeps 80 units off the wall.
const Camera kCameraPath[] = {
    {0, {0, -620, 100}, {0, 0, 175}, 42, 0},
    {kFlash1, {0, -600, 96}, {0, 0, 175}, 44, 0},
    {130, {0, -390, 74}, {0, 0, 165}, 74, 6},  // in through the gap at 270 degrees
    {260, {285, -100, 110}, {0, 0, 170}, 66, -9},
    {330, {277, 115, 165}, {0, 0, 165}, 63, -6},  // between the columns and the drones
    {400, {170, 250, 220}, {0, 0, 150}, 60, -4},
    {kFlash2, {-70, 250, 440}, {0, 0, 150}, 58, 0},
    {680, {-230, -60, 350}, {0, 0, 160}, 54, 3},
    {kFast, {-300, -300, 280}, {0, 0, 170}, 58, 0},  // out through the gap at 225 degrees
    {940, {-150, -490, 170}, {0, 0, 185}, 60, 0},    // down outside the columns
    {kFlash3, {0, -370, 70}, {0, 0, 200}, 64, 0},    // back in through the gap at 270, low
    {1130, {270, -40, 55}, {0, 40, 195}, 72, 14},
    {1280, {150, 240, 70}, {-40, 0, 180}, 66, -12},
    {kFlash4, {-250, 230, 130}, {0, 0, 170}, 58, 0},
    {1580, {-420, 300, 180}, {0, 0, 165}, 54, 0},  // out through the gap at 135 degrees
    {1680, {-530, -60, 210}, {0, 0, 160}, 50, 0},
    {1830, {-260, -520, 160}, {0, 0, 168}, 45, 0},
    {kLoop, {0, -620, 100}, {0, 0, 175}, 42, 0},
};

struct Scene {
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
};

Scene designScene() {
  Scene sc;
  auto& meshes = sc.meshes;
  auto& nodes = sc.nodes;
  nodes.push_back({tds::kAmbientNode, "$AMBIENT$", "", -1, 0, false,
                   {still(tds::kColorTrack, at(0, 0.08, 0.08, 0.1))}});

  // Hall: floor plates, the wall round it, eight columns.
  meshes.push_back(surface("Floor", "FLOOR PLATES", {0, 0, 0}, 16, 16,
                           [](double s, double t) { return V3{(s - 0.5) * 1440, (t - 0.5) * 1440, 0}; },
                           true, 6, 6, false, false));
  meshes.push_back(surface("Wall", "WALL PANELS", {0, 0, 0}, 36, 4,
                           [](double s, double t) {
                             return V3{700 * m::cos(s * m::kTwoPi), 700 * m::sin(s * m::kTwoPi), t * 450};
                           },
                           true, 24, 1, false, true));
  // A low dome closes the hall, so that every pixel of every frame is drawn afresh.
  meshes.push_back(surface("Ceiling", "WALL PANELS", {0, 0, 0}, 36, 4,
                           [](double s, double t) {
                             const double r = 700 * (1 - t);
                             return V3{r * m::cos(s * m::kTwoPi), r * m::sin(s * m::kTwoPi), 450 + 160 * t * (2 - t)};
                           },
                           true, 24, 2, false, true));
  for (int k = 0; k < 8; ++k) {
    const double a = (k + 0.5) * m::kTwoPi / 8;
    char name[16];
    std::snprintf(name, sizeof name, "Column%02d", k + 1);
    meshes.push_back(surface(name, "COLUMN STONE", {380 * m::cos(a), 380 * m::sin(a), 0}, 12, 3,
                             [](double s, double t) {
                               const double r = 28 * (1 - 0.1 * t);
                               return V3{r * m::cos(s * m::kTwoPi), r * m::sin(s * m::kTwoPi), t * 420};
                             },
                             true, 1, 3, false, false));
  }
  // The core and its two morph targets: one topology, round and spiked.
  const V3 core{0, 0, kCoreHeight};
  auto round = sphere([](double, double) { return 70.0; });
  auto spiked = sphere([](double s, double t) {
    const int i = static_cast<int>(s * 24 + 0.5), j = static_cast<int>(t * 14 + 0.5);
    return (i % 2 == 0 && j % 2 == 1) ? 118.0 : 58.0;
  });
  meshes.push_back(surface("Core", "PLASMA CORE", core, 24, 14, round, false, 0, 0, true, false));
  meshes.push_back(surface("CoreRound", "PLASMA CORE", core, 24, 14, round, false, 0, 0, true, false));
  meshes.push_back(surface("CoreSpiked", "PLASMA CORE", core, 24, 14, spiked, false, 0, 0, true, false));
  meshes.push_back(surface("Ring", "MIRROR", core, 32, 6, torus(135, 9, 16), false, 0, 0, true, false));
  meshes.push_back(surface("Halo", "HALO GOLD", core, 48, 4, torus(245, 4, 22), true, 6, 1, false, false));
  const V3 droneAt[4] = {{215, 0, 0}, {0, 215, 0}, {-215, 0, 0}, {0, -215, 0}};
  for (int k = 0; k < 4; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Drone%02d", k + 1);
    meshes.push_back(surface(name, "DRONE GREY", core + droneAt[k], 10, 6,
                             sphere([](double, double) { return 26.0; }, 0.7), false, 0, 0, true, false));
  }

  // Object nodes, parents first.
  for (const Mesh& mesh : meshes) {
    if (mesh.name.rfind("Drone", 0) == 0) continue;
    Node n{tds::kObjectNode, mesh.name, "", -1, 0, true, standing(mesh.origin)};
    if (mesh.name == "CoreRound" || mesh.name == "CoreSpiked") n.flags = 0x0800;  // targets only
    nodes.push_back(std::move(n));
  }
  auto node = [&](const std::string& name) -> Node& {
    for (Node& n : nodes)
      if (n.name == name) return n;
    fail("", "the choreography names a node '" + name + "' that the scene does not have");
  };
  auto setTrack = [](Node& n, Track t) {
    for (Track& old : n.tracks)
      if (old.id == t.id) {
        old = std::move(t);
        return;
      }
    n.tracks.push_back(std::move(t));
  };
  const int flashes[] = {kFlash1, kFlash2, kFlash3, kFlash4};
  {
    // The core turns; at every flash it bursts into spikes and slowly draws them in again.
    Node& n = node("Core");
    setTrack(n, spinning({0.15, 0, 1}, 400, 1));
    Track morph{tds::kMorphTrack, kTrackPlain, {}};
    morph.keys.push_back(morphTo(0, "CoreRound"));
    for (int f : flashes) {
      morph.keys.push_back(morphTo(f, "CoreRound"));
      morph.keys.push_back(morphTo(f + 6, "CoreSpiked", 0.3, 0.6));
      morph.keys.push_back(morphTo(f + 200, "CoreRound", 0.6));
    }
    morph.keys.push_back(morphTo(kLoop, "CoreRound"));
    setTrack(n, std::move(morph));
  }
  {
    // The mirror ring wobbles round the core and swells at every flash.
    Node& n = node("Ring");
    setTrack(n, spinning({0.45, 0.25, 1}, 1000, -1));
    Track scale{tds::kScaleTrack, kTrackPlain, {at(0, 1, 1, 1)}};
    for (int f : flashes) {
      scale.keys.push_back(at(f, 1, 1, 1));
      Key big = at(f + 8, 1.45, 1.45, 1.45);
      big.tension = 0.3;
      big.bias = -0.5;
      scale.keys.push_back(big);
      Key back = at(f + 90, 1, 1, 1);
      back.continuity = -0.5;
      scale.keys.push_back(back);
    }
    scale.keys.push_back(at(kLoop, 1, 1, 1));
    setTrack(n, std::move(scale));
  }
  {
    // The halo is there from the second flash to the fourth, turning slowly.
    Node& n = node("Halo");
    setTrack(n, spinning({0, 0, 1}, 1000, 1));
    setTrack(n, Track{tds::kHideTrack, kTrackPlain, {at(0, 0), at(kFlash2, 0), at(kFlash4, 0)}});
  }
  // The drones ride a dummy that circles the core; each bobs on its own looping track.
  const int orbit = static_cast<int>(nodes.size());
  nodes.push_back({tds::kObjectNode, "$$$DUMMY", "Orbit", -1, 0, true,
                   {still(tds::kPositionTrack, at(0, core.x, core.y, core.z)), spinning({0, 0, 1}, 500, -1),
                    still(tds::kScaleTrack, at(0, 1, 1, 1))}});
  for (int k = 0; k < 4; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Drone%02d", k + 1);
    Track bob{tds::kPositionTrack, kTrackLoop, {}};
    for (int q = 0; q <= 4; ++q) {
      const double lift = (q % 2 == 0 ? 1 : -1) * (k % 2 == 0 ? 34 : -26);
      Key key = at(q * 100, droneAt[k].x * (q % 2 ? 0.85 : 1), droneAt[k].y * (q % 2 ? 0.85 : 1), lift);
      key.tension = 0.2;
      key.continuity = -0.3;
      key.bias = 0.4;
      bob.keys.push_back(key);
    }
    nodes.push_back({tds::kObjectNode, name, "", orbit, 0, true,
                     {bob, spinning({0, 0, 1}, 400, k % 2 ? 1 : -1), still(tds::kScaleTrack, at(0, 1, 1, 1))}});
  }

  // The camera and its target on looping tracks through the path.
  Track eye{tds::kPositionTrack, kTrackLoop, {}}, target{tds::kPositionTrack, kTrackLoop, {}};
  Track fov{tds::kFovTrack, kTrackLoop, {}}, roll{tds::kRollTrack, kTrackLoop, {}};
  for (const Camera& c : kCameraPath) {
    Key e = at(c.frame, c.eye.x, c.eye.y, c.eye.z);
    // The rush after the first flash starts hard; the low pass after the third is smooth.
    if (c.frame == kFlash1) e.tension = 0.6;
    if (c.frame == kFlash3) e.continuity = 0.2;
    if (c.frame == 1130) e.bias = 0.3;
    eye.keys.push_back(e);
    target.keys.push_back(at(c.frame, c.target.x, c.target.y, c.target.z));
    fov.keys.push_back(at(c.frame, c.fov));
    roll.keys.push_back(at(c.frame, c.roll));
  }
  nodes.push_back({tds::kCameraNode, "Camera01", "", -1, 0, false, {eye, fov, roll}});
  nodes.push_back({tds::kTargetNode, "Camera01", "", -1, 0, false, {target}});

  // The renderer lights its gouraud faces by the first light alone, and a face turned away from
  // it is black. So the key light rides with the camera, a little above the eye: every face the
  // camera sees is lit, brightest where it faces the lens. The fill light stays.
  Track headLight{tds::kPositionTrack, kTrackLoop, eye.keys};
  for (Key& k : headLight.keys) k.value[2] += kHeadLightRise;
  nodes.push_back({tds::kLightNode, "Omni01", "", -1, 0, false,
                   {headLight, still(tds::kColorTrack, at(0, 1, 0.92, 0.8))}});
  nodes.push_back({tds::kLightNode, "Omni02", "", -1, 0, false,
                   {still(tds::kPositionTrack, at(0, -420, 300, 200)), still(tds::kColorTrack, at(0, 0.3, 0.4, 0.7))}});
  return sc;
}

// ---- writing --------------------------------------------------------------------------------------

void writeColour(tds::Writer& w, uint16_t parent, uint32_t rgb) {
  w.begin(parent).color24((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255).end();
}

void writePercent(tds::Writer& w, uint16_t parent, int percent) {
  w.begin(parent).percent(static_cast<uint16_t>(percent)).end();
}

float f(double v) { return static_cast<float>(v); }

void writeMaterial(tds::Writer& w, const Material& mat) {
  w.begin(tds::kMaterial);
  w.begin(tds::kMatName).str(mat.name).end();
  writeColour(w, tds::kMatAmbient, mat.ambient);
  writeColour(w, tds::kMatDiffuse, mat.diffuse);
  writeColour(w, tds::kMatSpecular, mat.specular);
  writePercent(w, tds::kMatShininess, mat.shininess);
  writePercent(w, tds::kMatShinStrength, mat.strength);
  writePercent(w, tds::kMatTransparency, 0);
  writePercent(w, tds::kMatTransFalloff, 0);
  writePercent(w, tds::kMatReflectBlur, 0);
  w.begin(tds::kMatShading).u16(mat.shading).end();
  writePercent(w, tds::kMatSelfIllum, mat.selfIllum);
  if (!mat.map.empty()) {
    w.begin(tds::kTextureMap).percent(100);
    w.begin(tds::kMapFile).str(mat.map).end();
    w.begin(tds::kMapTiling).u16(0).end();
    w.begin(tds::kMapUScale).f32(1).end();
    w.begin(tds::kMapVScale).f32(1).end();
    w.end();
  }
  w.end();
}

void writeMesh(tds::Writer& w, const Mesh& mesh) {
  w.begin(tds::kNamedObject).str(mesh.name);
  w.begin(tds::kTriMesh);
  w.begin(tds::kVertices).u16(static_cast<uint16_t>(mesh.vertices.size()));
  for (const V3& v : mesh.vertices) {
    const V3 p = v + mesh.origin;
    w.vec(f(p.x), f(p.y), f(p.z));
  }
  w.end();
  if (!mesh.uv.empty()) {
    w.begin(tds::kMapCoords).u16(static_cast<uint16_t>(mesh.uv.size()));
    for (const auto& uv : mesh.uv) w.f32(f(uv[0])).f32(f(uv[1]));
    w.end();
  }
  // Axes parallel to the world's, at the object's origin.
  w.begin(tds::kLocalAxes).vec(1, 0, 0).vec(0, 1, 0).vec(0, 0, 1);
  w.vec(f(mesh.origin.x), f(mesh.origin.y), f(mesh.origin.z)).end();
  w.begin(tds::kFaces).u16(static_cast<uint16_t>(mesh.faces.size()));
  for (const auto& fc : mesh.faces) w.u16(fc[0]).u16(fc[1]).u16(fc[2]).u16(7);  // all edges seen
  w.begin(tds::kFaceMaterial).str(mesh.material).u16(static_cast<uint16_t>(mesh.faces.size()));
  for (size_t i = 0; i < mesh.faces.size(); ++i) w.u16(static_cast<uint16_t>(i));
  w.end();
  w.begin(tds::kSmoothGroups);
  for (size_t i = 0; i < mesh.faces.size(); ++i) w.u32(1);
  w.end();
  w.end();  // faces
  w.end();  // mesh
  w.end();  // named object
}

void writeTrack(tds::Writer& w, const Track& t) {
  w.begin(t.id).trackHeader(t.flags, static_cast<uint16_t>(t.keys.size()));
  for (const Key& k : t.keys) {
    if (t.id == tds::kHideTrack) {
      w.u32(static_cast<uint32_t>(k.frame)).u16(0);
      continue;
    }
    tds::Spline spline;
    spline.tension = f(k.tension);
    spline.continuity = f(k.continuity);
    spline.bias = f(k.bias);
    spline.easeTo = f(k.easeTo);
    spline.easeFrom = f(k.easeFrom);
    w.keyHeader(static_cast<uint32_t>(k.frame), spline);
    switch (t.id) {
      case tds::kFovTrack:
      case tds::kRollTrack: w.f32(f(k.value[0])); break;
      case tds::kRotationTrack: w.f32(f(k.value[0])).vec(f(k.value[1]), f(k.value[2]), f(k.value[3])); break;
      case tds::kMorphTrack: w.str(k.name); break;
      default: w.vec(f(k.value[0]), f(k.value[1]), f(k.value[2])); break;
    }
  }
  w.end();
}

V3 firstPosition(const Node& n) {
  const auto& v = n.tracks.front().keys.front().value;
  return {v[0], v[1], v[2]};
}

Bytes writeScene(const Scene& sc) {
  tds::Writer w;
  w.beginFile(3, 3);  // puts the mesh version's low byte at offset 28
  w.begin(tds::kMasterScale).f32(1).end();
  w.begin(tds::kBackground).colorF(0, 0, 0).end();
  w.begin(tds::kAmbientLight).colorF(0.08f, 0.08f, 0.1f).end();
  for (const Material& mat : kMaterials) writeMaterial(w, mat);
  for (const Mesh& mesh : sc.meshes) writeMesh(w, mesh);
  // Lights and the camera where the keyframer has them at frame 0.
  for (const Node& n : sc.nodes) {
    if (n.tag != tds::kLightNode) continue;
    const V3 p = firstPosition(n);
    const auto& c = n.tracks[1].keys.front().value;
    w.begin(tds::kNamedObject).str(n.name);
    w.begin(tds::kLight).vec(f(p.x), f(p.y), f(p.z)).colorF(f(c[0]), f(c[1]), f(c[2]));
    w.begin(tds::kLightInner).f32(100).end();
    w.begin(tds::kLightOuter).f32(1500).end();
    w.end();
    w.end();
  }
  {
    const Camera& c = kCameraPath[0];
    w.begin(tds::kNamedObject).str("Camera01");
    w.begin(tds::kCamera).vec(f(c.eye.x), f(c.eye.y), f(c.eye.z));
    w.vec(f(c.target.x), f(c.target.y), f(c.target.z)).f32(f(c.roll));
    w.f32(f(15.0 / c.fov * 160.0));  // the lens whose field of view is c.fov
    w.end();
    w.end();
  }
  w.endEditor();

  w.begin(tds::kKeyframer);
  w.begin(tds::kKfHeader).u16(5).str("MAXSCENE").u32(kLoop).end();
  w.begin(tds::kFrames).u32(0).u32(kLoop).end();
  w.begin(tds::kCurrentFrame).u32(0).end();
  for (size_t i = 0; i < sc.nodes.size(); ++i) {
    const Node& n = sc.nodes[i];
    w.begin(n.tag);
    w.begin(tds::kNodeId).u16(static_cast<uint16_t>(i)).end();
    w.begin(tds::kNodeHeader).nodeHeader(n.name, n.flags, n.parent < 0 ? 0xffff : static_cast<uint16_t>(n.parent)).end();
    if (n.pivot) w.begin(tds::kPivot).vec(0, 0, 0).end();
    if (!n.instance.empty()) w.begin(tds::kInstanceName).str(n.instance).end();
    for (const Track& t : n.tracks) writeTrack(w, t);
    w.end();
  }
  w.end();  // keyframer
  w.end();  // main
  return w.data();
}

}  // namespace

Bytes buildScene3ds() { return writeScene(designScene()); }

void addSceneMembers(Registry& registry) {
  registry.addJob("dat\\1.3ds", cfl::kBest,
                  "3D Studio mesh file: hall, core, ring, halo, drones; camera Camera01; 2000 frames",
                  [] { return buildScene3ds(); });
  addImageJob(registry, "tex\\floor.tga", cfl::kDelta32 | cfl::kZlib,
              "TGA 32-bit (top first) 256x256, the scene's floor plates (flat)", [] {
                Rgb32 img = toRgb32(paintSceneFloor(), 1);
                return ImageFile{encodeTga32(img, true), img};
              });
  addImageJob(registry, "tex\\wall.tga", cfl::kZlib,
              "TGA 24-bit (bottom first) 256x256, the scene's wall panels (flat)", [] {
                Rgb32 img = toRgb32(paintSceneWall(), 1);
                return ImageFile{encodeTga24(img, false), img};
              });
  addImageJob(registry, "tex\\core.tga", cfl::kLZO1X,
              "TGA 32-bit (bottom first) 256x256, the scene's plasma core map (phong)", [] {
                Rgb32 img = toRgb32(paintSceneCore(), 1);
                return ImageFile{encodeTga32(img, false), img};
              });
  addImageJob(registry, "tex\\pillar.tga", cfl::kBest,
              "TGA 8-bit colour-mapped (24-bit map, top first) 256x256, the scene's columns (gouraud)", [] {
                Indexed img = quantize(paintScenePillar(), 256, 0.4);
                return ImageFile{encodeTga8(img, 24, true), toPreview(img)};
              });
  addImageJob(registry, "tex\\halo.tga", cfl::kZlib,
              "TGA 8-bit colour-mapped (24-bit map, bottom first) 256x256, the scene's halo (gouraud)", [] {
                Indexed img = quantize(paintSceneHalo(), 256, 0.4);
                return ImageFile{encodeTga8(img, 24, false), toPreview(img)};
              });
}

}  // namespace mkdata
