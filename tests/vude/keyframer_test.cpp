// The keyframer: track values at and between keys against values worked out by hand, repeat
// and loop, ease, hide and morph, rotations, the hierarchy, the camera and the vertex transform.
#include <cmath>

#include "tests/vude/scenes.h"

using namespace scenes;

namespace {

constexpr float kPi = 3.14159265358979f;

class KeyframerTest : public VudeTest {
 protected:
  // Loads objects "A" and "B" and one object node for "A" whose tracks `tracks` writes.
  template <class Tracks>
  void loadNode(Tracks tracks, uint32_t endFrame = 100) {
    tds::Writer w;
    w.beginFile();
    scenes::object(w, "A", triangle(), {{0, 1, 2, 0}});
    scenes::object(w, "B", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2, 0}});
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, endFrame);
    beginNode(w, tds::kObjectNode, "A");
    tracks(w);
    w.end().end().end();
    Capture quiet;  // morph tracks print while they load
    ASSERT_EQ(load(w.data()), VUDE_OK);
    node = scene->keyFirst;
    object = static_cast<VudeObject*>(node->object);
  }
  VudeTrack* slot(int i) const { return node->tracks[i]; }
  float x(int trackSlot, float frame) {
    VudeVector v{-99, -99, -99};
    EXPECT_EQ(VudeTrackVector(slot(trackSlot), frame, &v), VUDE_OK);
    return v.x;
  }

  VudeKeyNode* node = nullptr;
  VudeObject* object = nullptr;
};

TEST_F(KeyframerTest, TwoKeyTrackIsLinearAndEndsExactlyOnItsKey) {
  // Two keys with default splines: both tangents are the difference, so the curve is linear.
  loadNode([](tds::Writer& w) {
    track(w, tds::kPositionTrack, 0, {{5, {0, 0, 0}}, {15, {10, 20, 30}}}, 3);
  });
  VudeVector v;
  ASSERT_EQ(VudeTrackVector(slot(VUDE_OBJECT_POSITION), 7.5f, &v), VUDE_OK);
  EXPECT_FLOAT_EQ(v.x, 2.5f);
  EXPECT_FLOAT_EQ(v.y, 7.5f);  // file z
  EXPECT_FLOAT_EQ(v.z, 5.0f);
  ASSERT_EQ(VudeTrackVector(slot(VUDE_OBJECT_POSITION), 15.0f, &v), VUDE_OK);
  EXPECT_EQ(v.x, 10.0f);  // local time 1 of the segment: exactly the key
  EXPECT_EQ(v.y, 30.0f);
  EXPECT_EQ(x(VUDE_OBJECT_POSITION, 0), 0.0f);    // before the first key
  EXPECT_EQ(x(VUDE_OBJECT_POSITION, 99), 10.0f);  // after the last
  EXPECT_EQ(VudeTrackVector(slot(VUDE_OBJECT_POSITION), -1.0f, &v), VUDE_ERR_FRAME);
  EXPECT_EQ(VudeTrackVector(nullptr, 1.0f, &v), VUDE_ERR_NULL);
}

TEST_F(KeyframerTest, ThreeKeyTrackFollowsTheTcbSpline) {
  // Keys 0, 10, 40 at frames 0, 10, 20. Inner tangents (10 + 30) / 2 = 20; end tangents 5 and
  // 35 from the end rule. At s = 0.5 the Hermite weights are 0.5, 0.5, 0.125, -0.125.
  loadNode([](tds::Writer& w) {
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {40, 0, 0}}}, 3);
  });
  const VudeKey* k = slot(VUDE_OBJECT_POSITION)->keys;
  EXPECT_FLOAT_EQ(k->dd[0], 5);
  EXPECT_FLOAT_EQ(k->next->ds[0], 20);
  EXPECT_FLOAT_EQ(k->next->dd[0], 20);
  EXPECT_FLOAT_EQ(k->next->next->ds[0], 35);
  struct Case {
    float frame, value;
  } cases[] = {{0, 0}, {5, 3.125f}, {10, 10}, {15, 23.125f}, {20, 40}, {25, 40}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, c.frame), c.value) << c.frame;
  // Evaluations in any order give the same values (the search key only speeds them up).
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
    EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, it->frame), it->value) << it->frame;
}

TEST_F(KeyframerTest, RepeatAndLoopWrapPastTheLastKey) {
  loadNode([](tds::Writer& w) {
    // Loop 0, 10, 0 over 20 frames: every tangent is 0, so the curve is 10 x (3 s^2 - 2 s^3).
    track(w, tds::kPositionTrack, tds::kTrackLoop,
          {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {0, 0, 0}}}, 3);
    // Repeat 0 to 20 over 20 frames (linear).
    track(w, tds::kScaleTrack, tds::kTrackRepeat, {{0, {0, 0, 0}}, {20, {20, 0, 0}}}, 3);
    // An object node has no colour slot: the track is read and dropped.
    track(w, tds::kColorTrack, 0, {{0, {1, 1, 1}}}, 3);
  });
  EXPECT_EQ(slot(VUDE_OBJECT_POSITION)->flags, VUDE_TRACK_LOOP);
  for (const VudeKey* k = slot(VUDE_OBJECT_POSITION)->keys; k; k = k->next) {
    EXPECT_NEAR(k->ds[0], 0, 1e-6);
    EXPECT_NEAR(k->dd[0], 0, 1e-6);
  }
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 25), 5);
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 22.5f), 10 * (3 * 0.0625f - 2 * 0.015625f));
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_SCALE, 25), 5);
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_SCALE, 45), 5);
}

TEST(VudeTracks, ColourTracksHoldTheirLastValue) {
  VudeKey k1{}, k0{};
  k0.frame = 0;
  k1.frame = 10;
  k1.value[0] = k1.value[1] = k1.value[2] = 1.0f;
  k0.next = &k1;
  k1.prev = &k0;
  VudeTrack t{VUDE_TRACK_REPEAT, 2, 10.0f, &k0, &k1};
  ASSERT_EQ(VudeSplineInit(&t), VUDE_OK);
  VudeColor c;
  ASSERT_EQ(VudeTrackColor(&t, 15.0f, &c), VUDE_OK);
  EXPECT_EQ(c.r, 1.0f);  // a position track would have wrapped to frame 5
  ASSERT_EQ(VudeTrackColor(&t, 5.0f, &c), VUDE_OK);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  // One key: 12 from the set-up, and the key's value everywhere.
  VudeKey only{};
  only.value[0] = 3.0f;
  VudeTrack single{VUDE_TRACK_NONE, 1, 0.0f, &only, &only};
  EXPECT_EQ(VudeSplineInit(&single), VUDE_ERR_SPLINE_KEYS);
  float f = 0;
  for (float frame : {0.0f, 7.0f, 1000.0f}) {
    ASSERT_EQ(VudeTrackFloat(&single, frame, &f), VUDE_OK);
    EXPECT_EQ(f, 3.0f);
  }
  VudeTrack empty{};
  EXPECT_EQ(VudeSplineInit(&empty), VUDE_ERR_NULL);
  EXPECT_EQ(VudeTrackFloat(&empty, 0.0f, &f), VUDE_ERR_NULL);
}

TEST_F(KeyframerTest, EaseAboveOneIsScaledDown) {
  // Ease from 0.6 and ease to 0.6 become 0.5 each; g = 1: s < 0.5 gives 2 s^2, above it
  // 1 - 2 (1 - s)^2.
  tds::Spline from, to;
  from.easeFrom = 0.6f;
  to.easeTo = 0.6f;
  loadNode([&](tds::Writer& w) {
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}, from}, {10, {10, 0, 0}, to}}, 3);
  });
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 2.5f), 1.25f);
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 5.0f), 5.0f);
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 7.5f), 8.75f);
}

TEST_F(KeyframerTest, HideKeysToggle) {
  loadNode([](tds::Writer& w) { hideTrack(w, {10, 30}); });
  struct Case {
    float frame;
    int32_t hidden;
  } cases[] = {{0, 0}, {9.9f, 0}, {10, 1}, {20, 1}, {30, 1}, {30.5f, 0}, {99, 0}};
  for (const Case& c : cases) {
    int32_t h = -1;
    ASSERT_EQ(VudeTrackHide(slot(VUDE_OBJECT_HIDE), c.frame, &h), VUDE_OK);
    EXPECT_EQ(h, c.hidden) << c.frame;
  }
  // Through VudeAnimate: the object's hidden flag follows.
  ASSERT_EQ(VudeSetFrame(20), VUDE_OK);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_TRUE(object->flags & VUDE_OBJ_HIDDEN);
  ASSERT_EQ(VudeSetFrame(40), VUDE_OK);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_FALSE(object->flags & VUDE_OBJ_HIDDEN);
}

TEST_F(KeyframerTest, RotationHalfwayBetweenTwoKeys) {
  // A quarter turn about the file's z axis (our y): halfway is an eighth turn.
  for (uint32_t extra : {0u, uint32_t(VUDE_SLERP)}) {
    VudeSetup(flags() | extra);
    loadNode([](tds::Writer& w) {
      track(w, tds::kRotationTrack, 0, {{0, {0, 0, 0, 1}}, {10, {kPi / 2, 0, 0, 1}}}, 4);
    });
    VudeQuat q;
    ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), 5, &q), VUDE_OK);
    EXPECT_NEAR(q.w, std::cos(kPi / 8), 1e-5) << extra;
    EXPECT_NEAR(q.x, 0, 1e-5);
    EXPECT_NEAR(q.y, std::sin(kPi / 8), 1e-5);
    EXPECT_NEAR(q.z, 0, 1e-5);
    ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), 10, &q), VUDE_OK);
    EXPECT_NEAR(q.y, std::sin(kPi / 4), 1e-5);
    VudeDeleteScene(scene);
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  }
}

TEST_F(KeyframerTest, RotationMoreThanATurnApartSpins) {
  // One key turning `angle` about the file's z (the library's y) from the last: the object
  // turns by exactly that much, the way the angle goes, whatever the number of whole turns.
  // The quaternions alone would take the short way (+450 degrees and -270 degrees end at the
  // same orientation); the spin count sends the path round the circle as often as the angle
  // says. Halfway the orientation is half the angle: (cos(angle / 4), 0, sin(angle / 4), 0).
  const float cases[] = {kPi / 2,  2 * kPi + kPi / 2, 3 * kPi,
                         4 * kPi + kPi / 2, -(2 * kPi + kPi / 2), -(4 * kPi + kPi / 2)};
  for (const float angle : cases) {
    loadNode([angle](tds::Writer& w) {
      track(w, tds::kRotationTrack, 0, {{0, {0, 0, 0, 1}}, {10, {angle, 0, 0, 1}}}, 4);
    });
    VudeQuat q;
    ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), 5, &q), VUDE_OK);
    const float sign = q.w * std::cos(angle / 4) + q.y * std::sin(angle / 4) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.w, std::cos(angle / 4), 1e-4) << angle;
    EXPECT_NEAR(sign * q.y, std::sin(angle / 4), 1e-4) << angle;
    // The signed sweep, step by step (each step well below half a turn).
    float swept = 0, previous = 0;
    for (int i = 0; i <= 80; ++i) {
      ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), i * 0.125f, &q), VUDE_OK);
      const float turned = 2 * std::atan2(q.y, q.w);
      if (i > 0) swept += std::remainder(turned - previous, 2 * kPi);
      previous = turned;
    }
    EXPECT_NEAR(swept, angle, 0.01f) << angle;
    VudeDeleteScene(scene);
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  }
}

TEST_F(KeyframerTest, MorphBlendsBetweenTargets) {
  loadNode([](tds::Writer& w) {
    track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
    w.begin(tds::kMorphTrack).trackHeader(0, 2);
    w.keyHeader(0).str("A");
    w.keyHeader(10).str("B");
    w.end();
  });
  VudeMorph m;
  ASSERT_EQ(VudeTrackMorph(slot(VUDE_OBJECT_MORPH), 5, &m), VUDE_OK);
  EXPECT_EQ(m.from, 0);
  EXPECT_EQ(m.to, 1);
  EXPECT_FLOAT_EQ(m.alpha, 0.5f);
  ASSERT_EQ(VudeTrackMorph(slot(VUDE_OBJECT_MORPH), 15, &m), VUDE_OK);
  EXPECT_EQ(m.from, 0);  // the key before the last
  EXPECT_EQ(m.to, 1);
  EXPECT_EQ(m.alpha, 1.0f);
  // B lies 2 units higher (file z): halfway the object's vertices are 1 unit up.
  ASSERT_EQ(VudeSetFrame(5), VUDE_OK);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_TRUE(object->flags & VUDE_OBJ_MORPH);
  EXPECT_FLOAT_EQ(object->vertices[1].pvert.x, 1);
  EXPECT_FLOAT_EQ(object->vertices[1].pvert.y, 1);
  EXPECT_FLOAT_EQ(object->pbboxMax.y, 1);
  // Without the morph flag the object is transformed as it is.
  VudeSetup(VUDE_TRANSFORM);
  VudeSelectScene(scene);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_FLOAT_EQ(object->vertices[1].pvert.y, 0);
}

TEST_F(VudeTest, ChildrenFollowTheirParents) {
  // P: at (10, 0, 0), a quarter turn about the vertical; C: (1, 0, 0) under P; G: 2 up the
  // file's y (our z) under C. World positions: C = R (1, 0, 0) + (10, 0, 0) = (10, 0, -1);
  // G = R (1, 0, 2) + (10, 0, 0) = (12, 0, -1).
  tds::Writer w;
  w.beginFile();
  for (const char* name : {"P", "C", "G"}) object(w, name, triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  const Key unit = {0, {1, 1, 1}};
  beginNode(w, tds::kObjectNode, "P", 0);
  track(w, tds::kPositionTrack, 0, {{0, {10, 0, 0}}}, 3);
  track(w, tds::kRotationTrack, 0, {{0, {kPi / 2, 0, 0, 1}}}, 4);
  track(w, tds::kScaleTrack, 0, {unit}, 3);
  w.end();
  beginNode(w, tds::kObjectNode, "C", 1, 0);
  track(w, tds::kPositionTrack, 0, {{0, {1, 0, 0}}}, 3);
  track(w, tds::kScaleTrack, 0, {unit}, 3);
  w.end();
  beginNode(w, tds::kObjectNode, "G", 2, 1);
  track(w, tds::kPositionTrack, 0, {{0, {0, 2, 0}}}, 3);
  track(w, tds::kScaleTrack, 0, {unit}, 3);
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  const VudeObject* c = find<VudeObject>("C");
  const VudeObject* g = find<VudeObject>("G");
  ASSERT_TRUE(c && g);
  EXPECT_NEAR(c->matrix.m[0][3], 10, 1e-5);
  EXPECT_NEAR(c->matrix.m[1][3], 0, 1e-5);
  EXPECT_NEAR(c->matrix.m[2][3], -1, 1e-5);
  EXPECT_NEAR(g->matrix.m[0][3], 12, 1e-5);
  EXPECT_NEAR(g->matrix.m[2][3], -1, 1e-5);
  // The vertex transform (no camera): G's vertex 1, (1, 0, 0) in its own space, lands at
  // R (2, 0, 2) + (10, 0, 0) = (12, 0, -2).
  EXPECT_NEAR(g->vertices[1].pvert.x, 12, 1e-5);
  EXPECT_NEAR(g->vertices[1].pvert.z, -2, 1e-5);

  // Without the hierarchy flag each keeps its own matrix.
  VudeSetup(VUDE_TRANSFORM);
  VudeSelectScene(scene);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_NEAR(g->matrix.m[2][3], 2, 1e-5);
}

TEST_F(VudeTest, CameraMatrixAndProjectionFactors) {
  tds::Writer w;
  w.beginFile();
  camera(w, "Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  object(w, "A", {{1, 0, 2}}, {});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kCameraNode, "Cam");
  w.end();
  beginNode(w, tds::kObjectNode, "A");
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  VudeCamera* cam = find<VudeCamera>("Cam");
  ASSERT_NE(cam, nullptr);
  cam->fov = 90;
  cam->sizeX = 320;
  cam->sizeY = 200;
  cam->aspect = 0.75f;
  VudeSelectCamera(cam);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_NEAR(cam->perspX, 160, 1e-3);  // half the width over tan 45
  EXPECT_NEAR(cam->perspY, 100 / 0.75f, 1e-3);
  // Looking along +z from (0, 0, -10): the camera space is the world moved 10 ahead.
  const VudeObject* a = find<VudeObject>("A");
  EXPECT_NEAR(a->vertices[0].pvert.x, 1, 1e-5);
  EXPECT_NEAR(a->vertices[0].pvert.y, 2, 1e-5);
  EXPECT_NEAR(a->vertices[0].pvert.z, 10, 1e-5);
  // A quarter turn of the view to the right (target along +x): world +x is straight ahead.
  cam->target = {10, 0, -10};
  // The camera node has no position track, so its position stays.
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  const VudeVector ahead = {cam->position.x + 5, cam->position.y, cam->position.z};
  const VudeMatrix& m = cam->matrix;
  const float z = m.m[2][0] * ahead.x + m.m[2][1] * ahead.y + m.m[2][2] * ahead.z + m.m[2][3];
  const float xr = m.m[0][0] * ahead.x + m.m[0][1] * ahead.y + m.m[0][2] * ahead.z + m.m[0][3];
  EXPECT_NEAR(z, 5, 1e-4);
  EXPECT_NEAR(xr, 0, 1e-4);
  VudeFreeWorld(scene);
  EXPECT_EQ(VudeCurrentCamera(), nullptr);  // the camera went with its world
}

TEST_F(VudeTest, FrameRangeRules) {
  EXPECT_EQ(VudeSetFrame(0), VUDE_ERR_NOT_LOADED);
  tds::Writer w;
  w.beginFile();
  object(w, "A", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 30);
  beginNode(w, tds::kObjectNode, "A");
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  VudeSelectScene(scene);
  float start = -1, end = -1, now = -1;
  ASSERT_EQ(VudeFrameRange(&start, &end), VUDE_OK);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 30);
  EXPECT_EQ(VudeSetFrame(29.5f), VUDE_OK);
  ASSERT_EQ(VudeCurrentFrame(&now), VUDE_OK);
  EXPECT_EQ(now, 29.5f);
  EXPECT_EQ(VudeSetFrame(30), VUDE_ERR_FRAME);
  EXPECT_EQ(VudeSetFrame(-1), VUDE_ERR_FRAME);
  scene->endFrame = scene->startFrame;
  EXPECT_EQ(VudeFrameRange(&start, &end), VUDE_ERR_NO_FRAMES);
  VudeFreeMotion(scene);
  EXPECT_EQ(VudeAnimate(), VUDE_ERR_NOT_LOADED);
}

TEST_F(KeyframerTest, TensionContinuityBiasWithUnevenKeySpacing) {
  // Keys 0, 10, 40 at frames 0, 10, 40; the middle key has tension, continuity and bias 0.5.
  // Kochanek-Bartels weights with (1 - T) / 2 = 0.25: incoming 0.25 x (1 - C)(1 + B) = 0.1875
  // on the step before and 0.25 x (1 + C)(1 - B) = 0.1875 on the step after; outgoing
  // 0.25 x (1 + C)(1 + B) = 0.5625 and 0.25 x (1 - C)(1 - B) = 0.0625. The spacing factors
  // 2 x 10 / 40 = 0.5 (in) and 2 x 30 / 40 = 1.5 (out) move toward 1 by |C|: 0.75 and 1.25.
  // So ds = 0.75 x (0.1875 x 10 + 0.1875 x 30) = 5.625 and
  // dd = 1.25 x (0.5625 x 10 + 0.0625 x 30) = 9.375.
  tds::Spline tcb;
  tcb.tension = tcb.continuity = tcb.bias = 0.5f;
  loadNode([&](tds::Writer& w) {
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}, {10, {10, 0, 0}, tcb}, {40, {40, 0, 0}}},
          3);
  });
  const VudeKey* middle = slot(VUDE_OBJECT_POSITION)->keys->next;
  EXPECT_FLOAT_EQ(middle->ds[0], 5.625f);
  EXPECT_FLOAT_EQ(middle->dd[0], 9.375f);
  // End tangents: first 40 x (0.75 - 10 / 80) + 1.5 x (10 - 20) = 10; last
  // 40 x (0.75 - 30 / 80) + 1.5 x (30 - 20) = 30. Halfway through a segment the Hermite weights
  // are 0.5, 0.5, 0.125, -0.125.
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 5), 0.5f * 10 + 0.125f * 10 - 0.125f * 5.625f);
  EXPECT_FLOAT_EQ(x(VUDE_OBJECT_POSITION, 25), 0.5f * 10 + 0.5f * 40 + 0.125f * 9.375f -
                                                   0.125f * 30);
}

TEST_F(KeyframerTest, EaseHasALinearMiddle) {
  // Ease from 0.2 on the first key and ease to 0.3 on the second (sum below 1, kept):
  // g = 1 / (2 - 0.5) = 2/3. Below 0.2: g / 0.2 x s^2; from 0.2 to 0.7 the straight line
  // g x (2 s - 0.2); above 0.7: 1 - g / 0.3 x (1 - s)^2. The track runs 0 to 10 in a line.
  tds::Spline from, to;
  from.easeFrom = 0.2f;
  to.easeTo = 0.3f;
  loadNode([&](tds::Writer& w) {
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}, from}, {10, {10, 0, 0}, to}}, 3);
  });
  struct Case {
    float frame, value;
  } cases[] = {{1, 10 * 0.01f / 0.3f},         {2, 10 * 0.04f / 0.3f},
               {3, 10 * (0.4f / 1.5f)},         {5, 10 * (0.8f / 1.5f)},
               {6.5f, 10 * (1.1f / 1.5f)},      {9, 10 * (1 - 0.01f / 0.45f)}};
  for (const Case& c : cases) EXPECT_NEAR(x(VUDE_OBJECT_POSITION, c.frame), c.value, 1e-5) << c.frame;
  // The middle is a line: equal steps in frame, equal steps in value.
  const float a = x(VUDE_OBJECT_POSITION, 3), b = x(VUDE_OBJECT_POSITION, 4.5f),
              c = x(VUDE_OBJECT_POSITION, 6);
  EXPECT_NEAR(b - a, c - b, 1e-5);
}

TEST_F(KeyframerTest, RotationSplineOfThreeKeys) {
  // Turns of 0, 90 and 180 degrees about one axis at frames 0, 10 and 40: every quaternion is
  // (cos h, 0, sin h, 0), so the spline works on the half angle h alone: keys 0, pi/4, pi/2.
  // The end keys' controls are the keys themselves (their two differences are the same one).
  // The middle key's differences are pi/4 each, spacing 0.5 in and 1.5 out, T = C = B = 0:
  // in = pi/4 x (0.5 x 1.5) + pi/4 x (0.5 x 1.5 - 1) = pi/8, and out = pi/4 x (1 - 0.5 x 0.5)
  // - pi/4 x 0.5 x 0.5 = pi/8; each control adds half of it: 5 pi/16.
  // Halfway through a segment: the key path at its middle, the control path at its middle, and
  // their middle (the weight 2 s (1 - s) is 0.5):
  //   frame 5:  (pi/8 + 5 pi/32) / 2 = 9 pi/64;   frame 25: (3 pi/8 + 13 pi/32) / 2 = 25 pi/64.
  loadNode([](tds::Writer& w) {
    track(w, tds::kRotationTrack, 0,
          {{0, {0, 0, 0, 1}}, {10, {kPi / 2, 0, 0, 1}}, {40, {kPi / 2, 0, 0, 1}}}, 4);
  });
  const VudeKey* middle = slot(VUDE_OBJECT_ROTATION)->keys->next;
  EXPECT_NEAR(middle->controlIn.w, std::cos(5 * kPi / 16), 1e-5);
  EXPECT_NEAR(middle->controlOut.y, std::sin(5 * kPi / 16), 1e-5);
  struct Case {
    float frame, half;
  } cases[] = {{5, 9 * kPi / 64}, {10, kPi / 4}, {25, 25 * kPi / 64}, {40, kPi / 2}};
  for (const Case& c : cases) {
    VudeQuat q;
    ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), c.frame, &q), VUDE_OK);
    EXPECT_NEAR(q.w, std::cos(c.half), 1e-5) << c.frame;
    EXPECT_NEAR(q.x, 0, 1e-5) << c.frame;
    EXPECT_NEAR(q.y, std::sin(c.half), 1e-5) << c.frame;
    EXPECT_NEAR(q.z, 0, 1e-5) << c.frame;
  }
}

TEST_F(KeyframerTest, PlainSlerpTakesTheShortWay) {
  // With VUDE_SLERP a key 270 degrees on (half angle 135: the quaternions' dot product is
  // negative) is reached the short way, -90 degrees: halfway lies -45 degrees,
  // (cos 22.5, 0, -sin 22.5, 0), not the +135 degrees of the long way.
  VudeSetup(flags() | VUDE_SLERP);
  loadNode([](tds::Writer& w) {
    track(w, tds::kRotationTrack, 0, {{0, {0, 0, 0, 1}}, {10, {1.5f * kPi, 0, 0, 1}}}, 4);
  });
  VudeQuat q;
  ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), 5, &q), VUDE_OK);
  EXPECT_NEAR(q.w, std::cos(kPi / 8), 1e-5);
  EXPECT_NEAR(q.y, -std::sin(kPi / 8), 1e-5);
  // A quarter of the way: -22.5 degrees.
  ASSERT_EQ(VudeTrackRotation(slot(VUDE_OBJECT_ROTATION), 2.5f, &q), VUDE_OK);
  EXPECT_NEAR(q.w, std::cos(kPi / 16), 1e-5);
  EXPECT_NEAR(q.y, -std::sin(kPi / 16), 1e-5);
}

TEST_F(KeyframerTest, NormalsTurnWithTheObject) {
  // Object A: vertices (0,0,0), (1,0,0), (0,0,1) (y up), face normal (0,-1,0). A quarter turn
  // about x (file x) and a scale of 2: positions by R x 2, normals by R alone, which takes
  // (0,-1,0) to (0,0,-1).
  loadNode([](tds::Writer& w) {
    track(w, tds::kRotationTrack, 0, {{0, {kPi / 2, 1, 0, 0}}}, 4);
    track(w, tds::kScaleTrack, 0, {{0, {2, 2, 2}}}, 3);
  });
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  const VudeVector want = {0, 0, -1};
  const VudeVector got[] = {object->faces[0].pnorm, object->vertices[0].pnorm,
                            object->vertices[2].pnorm};
  for (const VudeVector& n : got) {
    EXPECT_NEAR(n.x, want.x, 1e-5);
    EXPECT_NEAR(n.y, want.y, 1e-5);
    EXPECT_NEAR(n.z, want.z, 1e-5);
  }
  EXPECT_NEAR(object->vertices[1].pvert.x, 2, 1e-5);  // (1,0,0) stays on the axis, doubled
  EXPECT_NEAR(object->vertices[2].pvert.y, -2, 1e-5);  // (0,0,1) turns to (0,-1,0), doubled
  EXPECT_NEAR(object->vertices[2].pvert.z, 0, 1e-5);
}

TEST_F(VudeTest, MorphNormalModes) {
  // M morphs from A (face normal (0,-1,0)) to B (face normal (0,0,1)); halfway its third vertex
  // lies at (0, 0.5, 0.5). Blended normals: the plain average (0, -0.5, 0.5); normals made
  // again from the blended face: (0, -1, 1) / sqrt 2; neither: M's own (0,-1,0).
  const float r = std::sqrt(0.5f);
  struct Case {
    uint32_t mode;
    VudeVector normal;
  } cases[] = {{VUDE_MORPH_NORMALS, {0, -0.5f, 0.5f}},
               {VUDE_MORPH_RENORMAL, {0, -r, r}},
               {0, {0, -1, 0}}};
  for (const Case& c : cases) {
    VudeSetup(VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM | c.mode);
    tds::Writer w;
    w.beginFile();
    object(w, "A", triangle(), {{0, 1, 2, 0}});
    object(w, "B", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2, 0}});
    object(w, "M", triangle(), {{0, 1, 2, 0}});
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kObjectNode, "M");
    track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
    w.begin(tds::kMorphTrack).trackHeader(0, 2).keyHeader(0).str("A").keyHeader(10).str("B").end();
    w.end().end().end();
    Capture quiet;
    ASSERT_EQ(load(w.data()), VUDE_OK);
    VudeSelectScene(scene);
    ASSERT_EQ(VudeSetFrame(5), VUDE_OK);
    ASSERT_EQ(VudeAnimate(), VUDE_OK);
    const VudeObject* m = find<VudeObject>("M");
    EXPECT_NEAR(m->vertices[2].pvert.y, 0.5f, 1e-5) << c.mode;
    EXPECT_NEAR(m->vertices[2].pvert.z, 0.5f, 1e-5) << c.mode;
    for (const VudeVector& n : {m->faces[0].pnorm, m->vertices[1].pnorm}) {
      EXPECT_NEAR(n.x, c.normal.x, 1e-5) << c.mode;
      EXPECT_NEAR(n.y, c.normal.y, 1e-5) << c.mode;
      EXPECT_NEAR(n.z, c.normal.z, 1e-5) << c.mode;
    }
    VudeDeleteScene(scene);
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  }
}

TEST_F(VudeTest, CameraPitchAndRollRows) {
  // A camera at the origin looking up at 45 degrees (target (0, 10, 10), y up): yaw 0, pitch
  // 45. Without roll the rows are right (1,0,0), up (0, r, -r) and ahead (0, r, r), r = 1/sqrt2.
  // A roll of 90 degrees turns the picture a quarter: the first row becomes (0, -r, r) and the
  // second (1, 0, 0); ahead stays.
  const float r = std::sqrt(0.5f);
  struct Case {
    float roll;
    float rows[3][3];
  } cases[] = {{0, {{1, 0, 0}, {0, r, -r}, {0, r, r}}}, {90, {{0, -r, r}, {1, 0, 0}, {0, r, r}}}};
  for (const Case& c : cases) {
    tds::Writer w;
    w.beginFile();
    camera(w, "Cam", {0, 0, 0}, {0, 10, 10}, c.roll, 50);
    object(w, "A", triangle(), {{0, 1, 2, 0}});
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kCameraNode, "Cam");
    w.end().end().end();
    ASSERT_EQ(load(w.data()), VUDE_OK);
    const VudeCamera* cam = find<VudeCamera>("Cam");
    ASSERT_NE(cam, nullptr);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(cam->matrix.m[i][j], c.rows[i][j], 1e-5) << "roll " << c.roll << " " << i << j;
      EXPECT_NEAR(cam->matrix.m[i][3], 0, 1e-5);
    }
    VudeDeleteScene(scene);
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  }
}

// Cameras, lights and their targets under an object follow it; a light under a camera moves
// with the camera; colour, field of view and roll tracks reach their records.
TEST_F(VudeTest, CamerasAndLightsInTheHierarchyAndTheirTracks) {
  tds::Writer w;
  w.beginFile();
  object(w, "P", triangle(), {{0, 1, 2, 0}});
  camera(w, "Cam", {0, 0, 0}, {0, 5, 0}, 0, 50);
  omni(w, "Omni", {0, 0, 0}, 1, 1, 1);
  w.begin(tds::kNamedObject).str("Spot");
  w.begin(tds::kLight).vec(0, 0, 0).begin(tds::kSpotLight).vec(0, 0, 0).f32(20).f32(30).end();
  w.end().end();
  omni(w, "Lamp", {0, 0, 0}, 1, 1, 1);
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  // P: at (10, 0, 0), a quarter turn about the vertical: (x, y, z) goes to (z, y, -x) + P.
  beginNode(w, tds::kObjectNode, "P", 0);
  track(w, tds::kPositionTrack, 0, {{0, {10, 0, 0}}}, 3);
  track(w, tds::kRotationTrack, 0, {{0, {kPi / 2, 0, 0, 1}}}, 4);
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  w.end();
  beginNode(w, tds::kCameraNode, "Cam", 1, 0);
  track(w, tds::kPositionTrack, 0, {{0, {1, 0, 0}}}, 3);  // (1, 0, 0) -> (10, 0, -1)
  track(w, tds::kFovTrack, 0, {{0, {40}}, {10, {60}}}, 1);
  track(w, tds::kRollTrack, 0, {{0, {0}}, {10, {30}}}, 1);
  w.end();
  beginNode(w, tds::kTargetNode, "Cam", 2, 0);
  track(w, tds::kPositionTrack, 0, {{0, {2, 0, 0}}}, 3);  // (2, 0, 0) -> (10, 0, -2)
  w.end();
  beginNode(w, tds::kLightNode, "Omni", 3, 0);
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 2}}}, 3);  // (0, 2, 0) -> (10, 2, 0)
  track(w, tds::kColorTrack, 0, {{0, {1, 0, 0}}, {10, {0, 0, 1}}}, 3);
  w.end();
  beginNode(w, tds::kSpotNode, "Spot", 4, 0);
  track(w, tds::kPositionTrack, 0, {{0, {0, 3, 0}}}, 3);  // (0, 0, 3) -> (13, 0, 0)
  track(w, tds::kRollTrack, 0, {{0, {10}}, {10, {20}}}, 1);
  w.end();
  beginNode(w, tds::kLightTargetNode, "Spot", 5, 0);
  track(w, tds::kPositionTrack, 0, {{0, {1, 0, 1}}}, 3);  // (1, 1, 0) -> (10, 1, -1)
  w.end();
  beginNode(w, tds::kLightNode, "Lamp", 6, 1);  // under the camera: its offset is added
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 1}}}, 3);
  w.end();
  beginNode(w, tds::kAmbientNode, "$AMBIENT$", 7);
  track(w, tds::kColorTrack, 0, {{0, {0, 0, 0}}, {10, {0.4f, 0.2f, 1}}}, 3);
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  VudeSelectScene(scene);
  ASSERT_EQ(VudeSetFrame(5), VUDE_OK);
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  const auto near = [](VudeVector v, VudeVector want) {
    return std::fabs(v.x - want.x) < 1e-4f && std::fabs(v.y - want.y) < 1e-4f &&
           std::fabs(v.z - want.z) < 1e-4f;
  };
  const VudeCamera* cam = find<VudeCamera>("Cam");
  const VudeLight* omniLight = find<VudeLight>("Omni");
  const VudeLight* spot = find<VudeLight>("Spot");
  const VudeLight* lamp = find<VudeLight>("Lamp");
  ASSERT_TRUE(cam && omniLight && spot && lamp);
  EXPECT_TRUE(near(cam->position, {10, 0, -1}));
  EXPECT_TRUE(near(cam->target, {10, 0, -2}));
  EXPECT_TRUE(near(omniLight->position, {10, 2, 0}));
  EXPECT_TRUE(near(spot->position, {13, 0, 0}));
  EXPECT_TRUE(near(spot->target, {10, 1, -1}));
  EXPECT_TRUE(near(lamp->position, {10, 1, -1}));  // the camera's (10, 0, -1) + (0, 1, 0)
  // Halfway along two-key tracks.
  EXPECT_FLOAT_EQ(cam->fov, 50);
  EXPECT_FLOAT_EQ(cam->roll, 15);
  EXPECT_FLOAT_EQ(spot->roll, 15);
  EXPECT_FLOAT_EQ(omniLight->color.r, 0.5f);
  EXPECT_FLOAT_EQ(omniLight->color.b, 0.5f);
  ASSERT_EQ(scene->keyLast->type, VUDE_KEY_AMBIENT);
  const VudeAmbient* ambient = static_cast<VudeAmbient*>(scene->keyLast->object);
  EXPECT_FLOAT_EQ(ambient->color.r, 0.2f);
  EXPECT_FLOAT_EQ(ambient->color.g, 0.1f);
  EXPECT_FLOAT_EQ(ambient->color.b, 0.5f);
}

}  // namespace
