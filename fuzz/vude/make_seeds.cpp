// Writes the fuzz seeds in fuzz/vude/corpus/ with the vude tests' scene builders. Not part of the
// build; from the source folder: g++ -std=c++20 -I. fuzz/vude/make_seeds.cpp
//   tools/tdswriter/tdswriter.cpp -o /tmp/make_seeds -lgtest && /tmp/make_seeds
#include <fstream>

#include "tests/vude/scenes.h"
using namespace scenes;
// The path is relative to the working directory. std::ofstream opens for output with truncation,
// so each run replaces a seed of the same name.
static void save(const char* name, const std::vector<uint8_t>& b) {
  std::ofstream(std::string("fuzz/vude/corpus/") + name, std::ios::binary)
      .write((const char*)b.data(), b.size());
}
// Each block uses its own Writer and writes one seed file, so no chunk state carries over from one
// seed to the next.
int main() {
  {
    tds::Writer w;
    w.beginFile();
    material(w, "Mat", 2, "tex.tga");
    material(w, "Chrome", 4);
    w.begin(tds::kAmbientLight).colorF(0.1f, 0.1f, 0.1f).end();
    camera(w, "Camera01", {0, -10, 5}, {0, 0, 0}, 0, 50);
    omni(w, "Lamp", {1, 2, 3}, 1, 0.5f, 0);
    // The spot light is written chunk by chunk. Its own end() closes kSpotLight, and the two end()
    // calls after it close kLight, then kNamedObject.
    w.begin(tds::kNamedObject).str("Spot");
    w.begin(tds::kLight).vec(10, 10, 10).colorF(1, 1, 0);
    w.begin(tds::kSpotLight).vec(0, 0, 0).f32(30).f32(45).end();
    w.end().end();
    // Tri gives one texture coordinate per vertex and uses "Mat". Tri2 passes an empty coordinate
    // list, so the seed holds meshes both with and without mapping.
    object(w, "Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2, 8}, {1, 2, 3, 16}},
           {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, "Mat");
    object(w, "Tri2", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}}, {{0, 1, 2, 8}, {1, 2, 3, 16}},
           {}, "Chrome");
    // A mesh with a single vertex and a local-axes chunk but no faces. The two end() calls close
    // kTriMesh and kNamedObject.
    w.begin(tds::kNamedObject).str("Axes").begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(1).vec(1, 2, 3).end();
    w.begin(tds::kLocalAxes).vec(0, 1, 0).vec(-1, 0, 0).vec(0, 0, 1).vec(1, 1, 1).end();
    w.end().end();
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 30);
    beginNode(w, tds::kAmbientNode, "$AMBIENT$", 0);
    track(w, tds::kColorTrack, 0, {{0, {0.1f, 0.1f, 0.1f}}, {20, {1, 1, 1}}}, 3);
    w.end();
    beginNode(w, tds::kObjectNode, "Tri", 1);
    w.begin(tds::kPivot).vec(0.5f, 0.5f, 0).end();
    // Every spline field is set away from zero, and s goes on one position key and one rotation
    // key, so those key fields reach the reader with non-default values.
    tds::Spline s;
    s.tension = 0.5f;
    s.easeFrom = 0.6f;
    s.continuity = -0.3f;
    s.bias = 0.2f;
    // The last argument to track follows the values per key: 3 for position, colour and scale, 4
    // for rotation, 1 for field of view and roll.
    track(w, tds::kPositionTrack, tds::kTrackLoop,
          {{0, {0, 0, 0}, s}, {10, {10, 0, 0}}, {20, {0, 5, 0}}, {30, {0, 0, 0}}}, 3);
    track(w, tds::kRotationTrack, tds::kTrackRepeat,
          {{0, {0, 0, 0, 1}}, {10, {2, 1, 0, 0}, s}, {20, {8, 0, 1, 0}}}, 4);
    track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}, {15, {2, 2, 2}}}, 3);
    // The morph track is written by hand. The 2 in trackHeader matches the two keys that follow,
    // each naming a mesh defined above.
    w.begin(tds::kMorphTrack)
        .trackHeader(0, 2)
        .keyHeader(0)
        .str("Tri")
        .keyHeader(20)
        .str("Tri2")
        .end();
    hideTrack(w, {5, 25});
    w.end();
    beginNode(w, tds::kObjectNode, "$$$DUMMY", 2, 1);
    w.begin(tds::kInstanceName).str("Rig").end();
    track(w, tds::kPositionTrack, 0, {{0, {1, 0, 0}}}, 3);
    w.end();
    beginNode(w, tds::kObjectNode, "Tri2", 3, 2);
    w.end();
    beginNode(w, tds::kCameraNode, "Camera01", 4);
    track(w, tds::kPositionTrack, 0, {{0, {0, -10, 5}}, {30, {10, -10, 5}}}, 3);
    track(w, tds::kFovTrack, 0, {{0, {60}}, {30, {45}}}, 1);
    track(w, tds::kRollTrack, 0, {{0, {0}}, {30, {10}}}, 1);
    w.end();
    beginNode(w, tds::kTargetNode, "Camera01", 5, 1);
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
    w.end();
    beginNode(w, tds::kLightNode, "Lamp", 6, 4);
    track(w, tds::kPositionTrack, 0, {{0, {1, 2, 3}}}, 3);
    w.end();
    beginNode(w, tds::kSpotNode, "Spot", 7);
    track(w, tds::kRollTrack, 0, {{0, {0}}}, 1);
    w.end();
    beginNode(w, tds::kLightTargetNode, "Spot", 8, 1);
    w.end();
    // Closes kKeyframer, then the main chunk opened by beginFile.
    w.end().end();
    save("full.3ds", w.data());
  }
  {
    tds::Writer w;
    w.beginFile();
    object(w, "A", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    w.endEditor().end();
    save("world_only.3ds", w.data());
  }
  {
    tds::Writer w;
    w.beginFile();
    camera(w, "Cam", {0, -10, 0}, {0, 0, 0}, 0, 40);
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kCameraNode, "Cam");
    w.end();
    // Unlike full.3ds, this target node's name differs from its camera's, and its third argument
    // is -1.
    beginNode(w, tds::kTargetNode, "Cam.target", -1, 0);
    w.end();
    w.end().end();
    save("camera.3ds", w.data());
  }
  {
    // The versions where another modeler puts them: the mesh version after the objects, the
    // file version after the editor chunk; and bytes after the main chunk.
    tds::Writer w;
    // Opens the main and editor chunks directly instead of through beginFile, so that the version
    // chunks can be written at the later places this seed tests.
    w.begin(tds::kMain).begin(tds::kEditor);
    object(w, "A", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    w.begin(tds::kMeshVersion).u32(3).end();
    w.end();
    w.begin(tds::kVersion).u32(3).end();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kObjectNode, "A");
    w.end();
    w.end().end();
    // 28 bytes that lie outside the main chunk's extent.
    w.bytes("padding after the main chunk", 28);
    save("versions_late.3ds", w.data());
  }
}
