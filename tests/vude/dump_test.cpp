// The scene dumps: the exact lines of the world and keyframer trees of a small scene.
#include <cmath>

#include "tests/vude/scenes.h"

using namespace scenes;

namespace {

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
  track(w, tds::kPositionTrack, tds::kTrackLoop,
        {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {0, 0, 0}}}, 3);
  track(w, tds::kRotationTrack, 0, {{0, {1.0f, 0, 0, 1}}}, 4);
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  w.end();
  beginNode(w, tds::kObjectNode, "$$$DUMMY");
  w.begin(tds::kInstanceName).str("Rig").end();
  hideTrack(w, {0});
  w.end();
  w.end().end();
  return w.data();
}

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

TEST_F(VudeTest, DumpsOfMissingTreesAndSmallPrinters) {
  Capture out;
  VudePrintWorld();
  VudePrintKeyframer();
  VudeSelectScene(scene);
  VudePrintWorld();
  VudePrintKeyframer();
  const VudeVector v = {1, -2.5f, 1000};
  VudePrintVector(&v);
  const VudeQuat q = {1, 0, 0.5f, 0};
  VudePrintQuat(&q);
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

}  // namespace
