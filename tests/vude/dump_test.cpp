// The scene dumps: the exact lines of the world and keyframer trees of a small scene.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/vude/scenes.h"

using namespace scenes;

namespace {

// Builds a one-triangle scene in memory. It writes editor blocks for a material, a camera, an omni
// light and an object, then a keyframer of frames 0 to 20 with a node for Tri and a dummy node.
// The expected dumps below follow from every value written here, so changing a number here means
// changing kWorld or kKeyframer to match.
std::vector<uint8_t> smallScene() {
  tds::Writer w;
  w.beginFile();
  material(w, "Mat", 2);
  camera(w, "Cam", {0, -10, 5}, {0, 0, 0}, 0, 50);
  omni(w, "Lamp", {1, 2, 3}, 1, 0.5f, 0);
  object(w, "Tri", triangle(), {{0, 1, 2, 8}}, {{0, 0}, {1, 0}, {0, 1}}, "");
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 20);
  beginNode(w, tds::kObjectNode, "Tri");
  // Three keys with the loop flag. The keyframer dump shows this track as "frames: 20.000", the
  // span from its first key to its last, while each one-key track shows 0.
  track(w, tds::kPositionTrack, tds::kTrackLoop,
        {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {0, 0, 0}}}, 3);
  // A rotation key of angle 1 about the file's z axis. In the world dump the axis shows as y. At
  // frame 0 the object's quaternion holds the half angle (sin 0.5 = 0.479, cos 0.5 = 0.878), and
  // its matrix holds the whole angle (cos 1 = 0.540, sin 1 = 0.841).
  track(w, tds::kRotationTrack, 0, {{0, {1.0f, 0, 0, 1}}}, 4);
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  w.end();
  // A "$$$DUMMY" node carrying the instance name Rig. The load turns it into an empty world object
  // flagged hidden and dummy, and its hide key at frame 0 makes it hidden from the start.
  beginNode(w, tds::kObjectNode, "$$$DUMMY");
  w.begin(tds::kInstanceName).str("Rig").end();
  hideTrack(w, {0});
  w.end();
  w.end().end();
  return w.data();
}

// The expected world dump, compared byte for byte. Positions show the file's y and z swapped: the
// camera written at (0, -10, 5) prints as (0, 5, -10), and the lamp's (1, 2, 3) prints as (1, 3,
// 2). Some flag lines end in a space, and because the comparison is exact those spaces must stay.
const char* const kWorld =
    "<<start of world tree>>\n"
    "\n"
    "<<material>> name: Mat, id: 0\n"
    "  shading:     gouraud\n"
    "  flags:       none \n"
    "  ambient:            r:     0.000, g:     0.000, b:     0.000\n"
    "  diffuse:            r:     1.000, g:     0.000, b:     0.200\n"
    "  specular:           r:     0.000, g:     0.000, b:     0.000\n"
    "  shininess:                 0.000\n"
    "  shininess strength:        0.000\n"
    "  transparency:              0.000\n"
    "  trans. falloff:            0.000\n"
    "  reflection blur:           0.000\n"
    "  self illumination:         0.000\n"
    "  texture map:\n"
    "    filename:  (none)\n"
    "    flags:     \n"
    "    1/u scale:     0.000\n"
    "    1/v scale:     0.000\n"
    "    u offset:      0.000\n"
    "    v offset:      0.000\n"
    "    angle:         0.000\n"
    "  bump map:\n"
    "    filename:  (none)\n"
    "    flags:     \n"
    "    1/u scale:     0.000\n"
    "    1/v scale:     0.000\n"
    "    u offset:      0.000\n"
    "    v offset:      0.000\n"
    "    angle:         0.000\n"
    "  reflection map:\n"
    "    filename:  (none)\n"
    "    flags:     \n"
    "    1/u scale:     0.000\n"
    "    1/v scale:     0.000\n"
    "    u offset:      0.000\n"
    "    v offset:      0.000\n"
    "    angle:         0.000\n"
    "\n"
    "<<camera>> name: Cam, id: 1\n"
    "  parents:     -1, -1\n"
    "  position:    x:     0.000, y:     5.000, z:   -10.000\n"
    "  target:      x:     0.000, y:     0.000, z:     0.000\n"
    "  fov:               46.000\n"
    "  roll:               0.000\n"
    "\n"
    "<<omni light>> name: Lamp, id: 2\n"
    "  parent:      -1\n"
    "  position:    x:     1.000, y:     3.000, z:     2.000\n"
    "  color:       r:     1.000, g:     0.500, b:     0.000\n"
    "\n"
    "<<object>> name: Tri, id: 3\n"
    "  parent:      -1\n"
    "  vertices:    3, faces: 1\n"
    "  pivot:       x:     0.000, y:     0.000, z:     0.000\n"
    "  translate:   x:     0.000, y:     0.000, z:     0.000\n"
    "  scale:       x:     1.000, y:     1.000, z:     1.000\n"
    "  rotate:      x:     0.000, y:     0.479, z:     0.000, w:     0.878\n"
    "  flags:       none\n"
    "  matrix:\n"
    "    xx:     0.540 xy:     0.000 xz:     0.841 xw:     0.000\n"
    "    yx:     0.000 yy:     1.000 yz:     0.000 yw:     0.000\n"
    "    zx:    -0.841 zy:     0.000 zz:     0.540 zw:     0.000\n"
    "\n"
    "  vertex list:\n"
    "    x:     0.000, y:     0.000, z:     0.000, u: 0.000, v: 0.000\n"
    "    x:     1.000, y:     0.000, z:     0.000, u: 1.000, v: 0.000\n"
    "    x:     0.000, y:     0.000, z:     1.000, u: 0.000, v: 1.000\n"
    "  face list:\n"
    "    a:   0 b:   1 c:   2, flags   1, material:   0\n"
    "\n"
    "<<object>> name: Rig, id: 1025\n"
    "  parent:      -1\n"
    "  vertices:    0, faces: 0\n"
    "  pivot:       x:     0.000, y:     0.000, z:     0.000\n"
    "  translate:   x:     0.000, y:     0.000, z:     0.000\n"
    "  scale:       x:     0.000, y:     0.000, z:     0.000\n"
    "  rotate:      x:     0.000, y:     0.000, z:     0.000, w:     0.000\n"
    "  flags:       hidden dummy \n"
    "  matrix:\n"
    "    xx:     0.000 xy:     0.000 xz:     0.000 xw:     0.000\n"
    "    yx:     0.000 yy:     0.000 yz:     0.000 yw:     0.000\n"
    "    zx:     0.000 zy:     0.000 zz:     0.000 zw:     0.000\n"
    "\n"
    "  vertex list:\n"
    "  face list:\n"
    "\n"
    "<<end of world tree>>\n";

// The expected keyframer dump. Node ids count from 0 in the order the nodes were written. Keys
// print in the library's axis order, so the rotation axis (0, 0, 1) appears as y: 1.
const char* const kKeyframer =
    "<<start of keyframer tree>>\n"
    "\n"
    "  start frame: 0.000000\n"
    "  end frame:   20.000000\n"
    "\n"
    "<<object track>> id: 0, name: Tri\n"
    "  position keys:   3, frames:  20.000, flags: loop\n"
    "    frame:     0.000  || x:     0.000, y:     0.000, z:     0.000\n"
    "    frame:    10.000  || x:    10.000, y:     0.000, z:     0.000\n"
    "    frame:    20.000  || x:     0.000, y:     0.000, z:     0.000\n"
    "  rotation keys:   1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     0.000, y:     1.000, z:     0.000, w:     1.000\n"
    "  scale keys:      1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     1.000, y:     1.000, z:     1.000\n"
    "\n"
    "<<object track>> id: 1, name: Rig\n"
    "  hide keys:       1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || hidden: yes\n"
    "\n"
    "<<end of keyframer tree>>\n";

// The printers work on the selected scene, so the scene is selected first. Each dump gets its own
// capture scope so the two texts are compared separately.
TEST_F(VudeTest, DumpsOfASmallScene) {
  ASSERT_EQ(load(smallScene()), VUDE_OK);
  VudeSelectScene(scene);
  {
    Capture out;
    VudePrintWorld();
    EXPECT_EQ(out.text(), kWorld);
  }
  {
    Capture out;
    VudePrintKeyframer();
    EXPECT_EQ(out.text(), kKeyframer);
  }
}

// Everything prints into one capture. With no scene selected, both tree printers report "scene not
// loaded". After selecting the fixture's scene, which was never loaded, they report null trees
// instead. The order of the calls fixes the order of the expected lines.
TEST_F(VudeTest, DumpsOfMissingTreesAndSmallPrinters) {
  Capture out;
  VudePrintWorld();
  VudePrintKeyframer();
  VudeSelectScene(scene);
  VudePrintWorld();
  VudePrintKeyframer();
  const VudeVector v = {1, -2.5f, 1000};
  VudePrintVector(&v);
  // The quaternion's first member is w, so {1, 0, 0.5, 0} prints as w 1, x 0, y 0.5, z 0.
  const VudeQuat q = {1, 0, 0.5f, 0};
  VudePrintQuat(&q);
  // Three rows of four values, printed one row per line with xx to zw labels.
  const VudeMatrix m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
  VudePrintMatrix(&m);
  EXPECT_EQ(out.text(),
            "error: scene not loaded.\n"
            "error: scene not loaded.\n"
            "error: null world tree.\n"
            "error: null keyframer tree.\n"
            "x:     1.000 y:    -2.500 z:  1000.000\n"
            "w:     1.000 x:     0.000 y:     0.500 z:     0.000\n"
            "xx:     1.000 xy:     2.000 xz:     3.000 xw:     4.000\n"
            "yx:     5.000 yy:     6.000 yz:     7.000 yw:     8.000\n"
            "zx:     9.000 zy:    10.000 zz:    11.000 zw:    12.000\n");
}

// A staged scene for the blocks and node types the small scene lacks: a spot light, the
// ambient light (the world's and the keyframer's), camera and light nodes with their targets,
// and float, colour and morph key lines.
std::vector<uint8_t> stagedScene() {
  tds::Writer w;
  w.beginFile();
  // The world's ambient light is written first; the world dump gives it id 1024.
  w.begin(tds::kAmbientLight).colorF(0.25f, 0.5f, 0.75f).end();
  camera(w, "Cam", {0, -10, 5}, {0, 0, 0}, 0, 50);
  // The spot light is written by hand. A named object holds a light chunk with position and
  // colour, and inside that a spot chunk with the target and two floats, which print as hotspot 20
  // and falloff 30.
  w.begin(tds::kNamedObject).str("Spot");
  w.begin(tds::kLight).vec(1, 2, 3).colorF(1, 0.5f, 0);
  w.begin(tds::kSpotLight).vec(4, 5, 6).f32(20).f32(30).end();
  w.end().end();
  omni(w, "Lamp", {0, 0, 0}, 1, 1, 1);
  object(w, "A", triangle(), {{0, 1, 2, 0}});
  object(w, "B", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  // The fourth argument of beginNode is the node id that the keyframer dump prints.
  beginNode(w, tds::kCameraNode, "Cam", 0);
  track(w, tds::kPositionTrack, 0, {{0, {0, -10, 5}}}, 3);
  track(w, tds::kRollTrack, 0, {{0, {5}}}, 1);
  // Two fov keys with the repeat flag, which the dump shows as "frames: 10.000, flags: repeat".
  track(w, tds::kFovTrack, tds::kTrackRepeat, {{0, {40}}, {10, {60}}}, 1);
  w.end();
  // A target node has the same name as its source; the dump tells the two apart as camera source
  // and camera target.
  beginNode(w, tds::kTargetNode, "Cam", 1);
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
  w.end();
  beginNode(w, tds::kSpotNode, "Spot", 2);
  track(w, tds::kPositionTrack, 0, {{0, {1, 2, 3}}}, 3);
  track(w, tds::kColorTrack, 0, {{0, {1, 0.5f, 0}}}, 3);
  // The spot's roll comes only from this track. The world dump still prints it as 15, because the
  // world shows values as evaluated at frame 0.
  track(w, tds::kRollTrack, 0, {{0, {15}}}, 1);
  w.end();
  beginNode(w, tds::kLightTargetNode, "Spot", 3);
  track(w, tds::kPositionTrack, 0, {{0, {4, 5, 6}}}, 3);
  w.end();
  beginNode(w, tds::kLightNode, "Lamp", 4);
  track(w, tds::kColorTrack, tds::kTrackLoop, {{0, {1, 1, 1}}, {10, {0, 0, 0}}}, 3);
  w.end();
  beginNode(w, tds::kObjectNode, "A", 5);
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  // The morph track is written raw: a track header with flags 0 and two keys, then each key header
  // followed by the name of the object to morph to.
  w.begin(tds::kMorphTrack).trackHeader(0, 2).keyHeader(0).str("A").keyHeader(10).str("B").end();
  w.end();
  // The keyframer's ambient node adds a second ambient record, id 1030, at the end of the world
  // list.
  beginNode(w, tds::kAmbientNode, "$AMBIENT$", 6);
  track(w, tds::kColorTrack, 0, {{0, {0.1f, 0.2f, 0.3f}}}, 3);
  w.end();
  w.end().end();
  return w.data();
}

// World ids: the ambient light 1024 (the counter + 1024), Cam 1, Spot 2, Lamp 3, A 4, B 5;
// the keyframer's ambient node 6 adds an ambient record 1030 at the end of the world list.
// Every block shows the scene as evaluated at frame 0 after the load.
const char* const kSpotBlock =
    "<<spot light>> name: Spot, id: 2\n"
    "  parents:     -1, -1\n"
    "  position:    x:     1.000, y:     3.000, z:     2.000\n"
    "  target:      x:     4.000, y:     6.000, z:     5.000\n"
    "  color:       r:     1.000, g:     0.500, b:     0.000\n"
    "  roll:              15.000\n"
    "  hotspot:           20.000\n"
    "  falloff:           30.000\n\n";
// Both ambient records, in the order they must appear in the world dump.
const char* const kAmbientBlocks[] = {
    "<<ambient>> name: $AMBIENT$, id: 1024\n"
    "  color:       r:     0.250, g:     0.500, b:     0.750\n\n",
    "<<ambient>> name: $AMBIENT$, id: 1030\n"
    "  color:       r:     0.100, g:     0.200, b:     0.300\n\n"};

// Each node type prints its own heading: camera source and target, spotlight source, light target,
// light source for the omni, object track and ambient track.
const char* const kStagedKeyframer =
    "<<start of keyframer tree>>\n\n  start frame: 0.000000\n  end frame:   10.000000\n\n"
    "<<camera source>> id: 0, name: Cam\n"
    "  position keys:   1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     0.000, y:     5.000, z:   -10.000\n"
    "  roll keys:       1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || value:     5.000\n"
    "  fov keys:        2, frames:  10.000, flags: repeat\n"
    "    frame:     0.000  || value:    40.000\n"
    "    frame:    10.000  || value:    60.000\n"
    "\n"
    "<<camera target>> id: 1, name: Cam\n"
    "  position keys:   1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     0.000, y:     0.000, z:     0.000\n"
    "\n"
    "<<spotlight source>> id: 2, name: Spot\n"
    "  position keys:   1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     1.000, y:     3.000, z:     2.000\n"
    "  color keys:      1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || r:     1.000, g:     0.500, b:     0.000\n"
    "  roll keys:       1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || value:    15.000\n"
    "\n"
    "<<light target>> id: 3, name: Spot\n"
    "  position keys:   1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     4.000, y:     6.000, z:     5.000\n"
    "\n"
    "<<light source>> id: 4, name: Lamp\n"
    "  color keys:      2, frames:  10.000, flags: loop\n"
    "    frame:     0.000  || r:     1.000, g:     1.000, b:     1.000\n"
    "    frame:    10.000  || r:     0.000, g:     0.000, b:     0.000\n"
    "\n"
    "<<object track>> id: 5, name: A\n"
    "  scale keys:      1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || x:     1.000, y:     1.000, z:     1.000\n"
    "  morph keys:      2, frames:  10.000, flags: none\n"
    "    frame:     0.000  || morph to: A\n"
    "    frame:    10.000  || morph to: B\n"
    "\n"
    "<<ambient track>> id: 6, name: $AMBIENT$\n"
    "  color keys:      1, frames:   0.000, flags: none\n"
    "    frame:     0.000  || r:     0.100, g:     0.200, b:     0.300\n"
    "\n<<end of keyframer tree>>\n";

TEST_F(VudeTest, DumpsOfLightsCamerasAndEveryNodeType) {
  {
    // The capture is scoped so the morph track's load output is dropped and cannot reach the
    // captures below.
    Capture quiet;  // the morph track prints while it loads
    ASSERT_EQ(load(stagedScene()), VUDE_OK);
  }
  VudeSelectScene(scene);
  std::string world;
  {
    Capture out;
    VudePrintWorld();
    world = out.text();
  }
  // Only the spot block and the two ambient blocks are compared here; the rest of the world text
  // is left unchecked.
  const size_t spot = world.find("<<spot light>>");
  ASSERT_NE(spot, std::string::npos);
  EXPECT_EQ(world.substr(spot, std::strlen(kSpotBlock)), kSpotBlock);
  size_t from = 0;
  // Each search starts one past the previous match, so the second ambient block must come after
  // the first. A missing block stops the test, and the failure message names that block.
  for (const char* block : kAmbientBlocks) {
    const size_t at = world.find("<<ambient>>", from);
    ASSERT_NE(at, std::string::npos) << block;
    EXPECT_EQ(world.substr(at, std::strlen(block)), block);
    from = at + 1;
  }
  // This capture opens after the world capture has closed, so it holds only the keyframer text.
  Capture out;
  VudePrintKeyframer();
  EXPECT_EQ(out.text(), kStagedKeyframer);
}

}  // namespace
