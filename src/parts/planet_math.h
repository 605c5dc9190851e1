// The planet part's per-frame rules, apart from its frame loop so that they can be checked alone:
// the state the part keeps between frames, the grey film decoder, the dot shell and ring, the
// trail colour ramps, the camera path with its jump to the moon, and which flashes, logos and
// emblems a frame shows. Sync flags are passed in as a mask: bit n = flag n of music module 2.
#pragma once

#include <cstdint>

#include "engine/world.h"
#include "files/members.h"
#include "files/syncs.h"

// The part reads module 2's points syncs::planetStrobe .. syncs::planetEnd (flags 0..18), so
// their flags fit a mask.
constexpr bool hasFlag(uint32_t flags, const syncs::Point& point) { return (flags >> point.flag & 1u) != 0; }
constexpr uint32_t flagBit(const syncs::Point& point) { return 1u << point.flag; }
static_assert(syncs::planetEnd.flag < 32, "the planet's flags fit a 32-bit mask");

constexpr int kPlanetFrameMs = 35;
constexpr int kGreyFilmFrames = 10;
constexpr int kGreyFilmFrameBytes = members::kGreyFrameBytes;
constexpr uint32_t kPlanetWhite = 0xFFFFFF;
constexpr uint32_t kPlanetGreyStrobe = 0xA6A6A6;

// The film's palette: only entries 0 to 7 are reachable with three bits per pixel.
extern const uint32_t kGreyFilmPalette[16];

struct PlanetState {
  int animFrame = 0, animDelay = 2;  // shown film frame, frames until the next
  int backdropWeight = 66;           // share of the scene over the film in phase 1 (of 255)
  int fadeIn = 0;                    // brightness of phase 1, +2 per frame up to 256
  int whiteFlash1 = 7;               // phase 1 white-flash frames
  int eyeYStep = 1023, eyeZStep = 0; // camera orbit steps (angle indices about y and z)
  float target[3] = {1.0f, 1.0f, 1.0f};  // the point the camera looks at
  bool jumpArmed = true;             // the jump to the moon has not happened
  int flashes[3] = {4, 6, 6};        // phase 2 white-flash frames for flags 15, 16, 17
  uint32_t frame = 0;                // frames in the current phase
};

// Eight 3-bit pixels per little-endian word, pixel j from bits 4j to 4j + 2: 32000 bytes to a
// 320x200 frame of 32-bit pixels with the given pitch in bytes.
void decodeGreyFilmFrame(const uint8_t* frame, uint32_t* out, int pitch);

// Which phase the part plays, from a mask of the flags read: the film until flag 2 (whatever
// flags 0 and 1 say), the scene alone from flag 2, the end once flag 18 is set.
enum class PlanetPhase { Film, Blur, Done };
PlanetPhase planetPhase(uint32_t flags);

// Counts down to the next film frame; true when animFrame has moved on and must be decoded.
bool stepFilm(PlanetState& st);
// Phase 1's white flash: true (and one flash frame used) while the flag is set and frames remain.
bool takeFlash1(PlanetState& st, uint32_t flags);
// Phase 1's grey strobe: on frames with bit 1 set while the flag is set.
bool greyStrobe(const PlanetState& st, uint32_t flags);
// The level of phase 1's fade from black for this frame (then +2), or -1 once it is complete.
int stepFadeIn(PlanetState& st);
// Phase 2's white flash: true (and one flash frame of that cue used) for the first of flags 15,
// 16 and 17 that is set and still has flash frames.
bool takeFlash2(PlanetState& st, uint32_t flags);

// The camera for one frame: the observer's four axis points orbit the origin by eyeYStep about y
// and eyeZStep about z; in phase 2 (`phase2`) the moon flag then moves the eye, once, to a point
// near the moon and aims the camera at the moon for the rest of the part. The caller aims the
// observer at st.target afterwards.
void stepCamera(PlanetState& st, worldVertex* axisPoints, bool phase2, uint32_t flags);
// The eye after the jump: (189.88637, 140.0, -292.63803).
extern const float kMoonEye[3];
extern const float kMoonTarget[3];

// The parts' shared 15-bit generator (rand15, 0 to 32767): the range the jitter and the dot
// placement are worked out for. A function, so that the tests can hand in their own.
int planetRandom();

// The dots: a shell of 300 around the planet and a flat ring of 300 around the moon, drawn with
// `random` and kept when they fall inside the shape. Rest and world positions are both set to
// the drawn point, relative to the shape's centre.
constexpr int kPlanetDots = 300;
extern const float kShellCentre[3];
extern const float kRingCentre[3];
void seedShell(worldSaturnRingDot* dots, int (*random)());
void seedRing(worldSaturnRingDot* dots, int (*random)());
// One frame of drift: the shell turns about x and y, the ring about z (backwards) and y;
// world = rest + centre.
void moveDots(worldSaturnRingDot* shell, worldSaturnRingDot* ring);

// The trail colour ramps (far, middle, near), newest point at entry 0.
void fillPlanetTrailRamps(uint32_t ramps[3][8]);

// What phase 2 stamps over a frame: word logos with a little horizontal jitter (one `random`
// value per drawn logo) and the blinking emblems.
struct PlanetStamp {
  int overlay;  // OverlayId
  int x, y;
};
// At most one logo group (three logos) and both emblems, whatever the flags.
constexpr int kMaxPlanetStamps = 5;
// Fills `out` (room for kMaxPlanetStamps) and returns the count.
int planetStamps(uint32_t flags, uint32_t frame, int (*random)(), PlanetStamp* out);
// trunc(8 sin(r / 32767) + base): a jitter of 0 to 6 pixels to the right of `base`.
int logoJitterX(int base, int r);
