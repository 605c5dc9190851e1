// The parts' toolkit: the engine set-up that puts everything back, the one fatal path and the
// angle-table builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "diag/hrmemio.h"
#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "src/toolkit/angles.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/fullframe.h"

namespace {

struct EngineState {
  uint8_t* target;
  int32_t pitch;
  float clip[4];
  const uint32_t* environment;
  uint8_t* front;
  uint8_t* back;
};

EngineState engineState() {
  return {renderTarget, screenPitch, {clipXMin, clipYMin, clipXMax, clipYMax}, environmentImage, frontImage, backImage};
}

}  // namespace

TEST(FullFrameDrawing, SetsPitchAndClipAndPutsEverythingBack) {
  // A state no part would leave: every field distinct from what the drawing sets.
  uint8_t before[4], drawn[4], front[4], back[4];
  uint32_t env[4];
  renderTarget = before;
  screenPitch = 77;
  clipXMin = 1.0f, clipYMin = 2.0f, clipXMax = 3.0f, clipYMax = 4.0f;
  environmentImage = nullptr;
  frontImage = backImage = nullptr;
  const EngineState saved = engineState();
  {
    FullFrameDrawing drawing(1280);
    EXPECT_EQ(screenPitch, 1280);
    EXPECT_EQ(clipXMin, 0.0f);
    EXPECT_EQ(clipYMin, 0.0f);
    EXPECT_EQ(clipXMax, 320.0f);  // the frame's size
    EXPECT_EQ(clipYMax, 200.0f);
    EXPECT_EQ(renderTarget, before);  // the target is the part's to point, frame by frame
    drawing.target(drawn);
    drawing.environment(env);
    drawing.frontBack(front, back);
    EXPECT_EQ(renderTarget, drawn);
    EXPECT_EQ(environmentImage, env);
    EXPECT_TRUE(frontImage == front && backImage == back);
    drawing.restore();
    drawing.restore();  // and again at the end of the scope: harmless
  }
  const EngineState now = engineState();
  EXPECT_EQ(now.target, saved.target);
  EXPECT_EQ(now.pitch, saved.pitch);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(now.clip[i], saved.clip[i]) << i;
  EXPECT_EQ(now.environment, saved.environment);
  EXPECT_TRUE(now.front == nullptr && now.back == nullptr);
}

TEST(FatalPath, EachReportThenStatusOne) {
  auto toStderr = [] {
    setMessageStream(stderr);
    setErrorStream(stderr);
  };
  // The text exactly as given, formatted, on the stream of its form; then status 1.
  EXPECT_EXIT((toStderr(), failLog("\nno camera 'Camera01' or 'rolli' in '%s'!", "dat\\1.3ds")),
              testing::ExitedWithCode(1), "^\nno camera 'Camera01' or 'rolli' in 'dat\\\\1\\.3ds'!$");
  EXPECT_EXIT((toStderr(), failError("\n error reading file '%s'...", "tex\\layer1.tga")),
              testing::ExitedWithCode(1), "^\n error reading file 'tex\\\\layer1\\.tga'\\.\\.\\.$");
  // The console's report (on standard error while no window is open), then the message line.
  EXPECT_EXIT((toStderr(), failConsoleThenLog("\n can't read file '%s'!", "tex\\thing4x4.tga")),
              testing::ExitedWithCode(1), "\n can't read file 'tex\\\\thing4x4\\.tga'!$");
  // A surface that cannot be locked (an empty one) ends through the console's report.
  EXPECT_EXIT(
      {
        _qelSurface empty;
        lockOrEnd(empty, "could not lock surface");
      },
      testing::ExitedWithCode(1), "could not lock surface");
}

TEST(AngleTable, StepsOfAQuarterTurn) {
  static_assert(kAngleStepRadians == 0.006135923151542565, "2 pi / 1024 in double");
  float sine[ANGLE_STEPS];
  int16_t fixed[ANGLE_STEPS];
  buildAngleTable(sine, [](double a) { return static_cast<float>(std::sin(a)); });
  buildAngleTable(fixed, [](double a) { return static_cast<int16_t>(256.0 * std::cos(a)); });
  EXPECT_EQ(sine[0], 0.0f);
  EXPECT_EQ(sine[256], 1.0f);  // a quarter turn
  EXPECT_EQ(sine[128], static_cast<float>(std::sqrt(0.5)));
  EXPECT_EQ(fixed[0], 256);
  EXPECT_EQ(fixed[512], -256);  // half a turn
  EXPECT_EQ(fixed[256], 0);     // cos of a quarter turn is 6e-17, truncated to 0
}
