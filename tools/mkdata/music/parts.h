// Building blocks the two compositions share: their common channels, drum lines, hits, grooves,
// risers, rolls, fills and volume ramps.
#pragma once

#include "tools/mkdata/music/kit.h"
#include "tools/mkdata/music/score.h"

namespace mkdata::music {

// The channels both modules have, numbered alike; a module adds its own after kSharedChannels.
enum SharedChannel : int {
  cKick, cClap, cSnare, cHat, cOpen, cCrash, cFx, cBass, cPad1, cPad2, cPad3, cLead, cEcho, cArp,
  cBell, cFx2, kSharedChannels
};

// Drum lines, one character per row of a bar (see drums()).
inline constexpr const char* kFour = "X...X...X...X...";
inline constexpr const char* kBack = "....X.......X...";
inline constexpr const char* kHats = "x,o,x,o,x,o,x,o,";
inline constexpr const char* kHatsSoft = "o.,.o.,.o.,.o.,.";
inline constexpr const char* kOpenOff = "..x...x...x...x.";

// An accent at `row`: a crash at volume `crash` and, when `impact` > 0, an impact at `impact`.
void crashHit(Score& s, int row, int crash, int impact);

// Kick, clap, hats and (when `open`) open hats from `from` to `to`, at `gain` of full volume;
// a short snare pickup closes every second four-bar phrase where no fill is written yet.
void groove(Score& s, int from, int to, bool open, double gain = 1.0);

// A noise riser on `channel` from `from` to `to` (exclusive): pitched up about `semitones` in all
// (portamento on every row) while its volume climbs from v0 to v1; silenced at `to` unless a
// note starts there.
void riser(Score& s, int channel, int from, int to, int semitones, int v0, int v1, int note = 60);

// A snare roll from `from` to `to`: eighths, then sixteenths from `sixteenths`, then
// thirty-seconds (retrigger every 3 ticks) from `thirtySeconds`, volume rising v0 -> v1.
void roll(Score& s, int channel, int instrument, int from, int to, int sixteenths,
          int thirtySeconds, int v0, int v1);

// Sets the volume column on `channel` every `step` rows from `from` to `to`, moving v0 -> v1
// (only where the cell has no volume yet).
void ramp(Score& s, int channel, int from, int to, int v0, int v1, int step = 2);

// Pumps `channels` with the beat: their volume dips on every beat (4 rows) and recovers, as if
// ducked by the kick. Notes already written take the volume of their position in the beat.
void pump(Score& s, const std::vector<int>& channels, int from, int to, int volume);

// Silences `channels` at `row` (volume 0, immediate; the notes' tails do not ring on).
void silence(Score& s, int row, const std::vector<int>& channels);

// Key-off on `channels` at `row`.
void release(Score& s, int row, const std::vector<int>& channels);

// A descending tom fill over `rows` rows ending before `end`, one hit every `every` rows.
void tomFill(Score& s, int channel, int end, int rows, int every, int volume);

}  // namespace mkdata::music
