// Module 2: planet, translucent object, mirror, 3D scene, tunnel and credits. A minor, 140 BPM,
// 52 orders; the song loops back to order 44 so the credits can run on.
//
// Its own sound against the first module's: a deep kick and a tight snare on a swung broken
// beat (the first has four to the floor, a clap and a pumping pad), a hollow square lead, a
// string pad, and an arpeggio figure of its own in every section. Each section boundary has
// its own way in; the main theme is heard four times: hinted on the bell in the intro, stated
// at (6,0), at the height of the 3D scene (30,0) and in farewell in the credits' loop.
//
//  0-3   intro and build; strobe roll from (3,5), hit on (3,62)       planet fades in
//  4-5   stabs on every logo cue                                        logos
//  6-9   main theme                          crashes on (6,0), (8,0)    camera jump, emblems
//  10-13 second theme; fill into (13,58)     crash on (10,0)            planet ends at (13,58)
//  14-21 breakdown with readout blips, half-time bell; crashes on (16,0), (18,0), (20,0); a
//        theme of its own from 18; wind-down from (20,48), stutter from (21,22), hit on (21,48)
//  22-29 Andalusian section: stabs on (22,32), (23,0), (23,32), (24,32), (25,0); crashes on
//        (24,0), (26,0), (28,0); sweep from (28,48), hit on (29,53)     mirror object
//  30-37 climax: crashes on (30,0), (32,0), (34,0), (36,0); hit on (37,61)   3D scene
//  38-39 tunnel drive, four to the floor; crash on (40,0)              tunnel
//  40-51 credits; 44-51 loop                                            credits
#include <cstdio>
#include <cstdlib>

#include "tools/mkdata/music/music.h"
#include "tools/mkdata/music/parts.h"

namespace mkdata::music {

namespace {

enum Ch : int { cStab1 = kSharedChannels, cStab2, cStab3, cBlip, kChannels };
constexpr int kOrders = 52;
constexpr int kRestart = 44;
const std::vector<int> kPads = {cPad1, cPad2, cPad3};
const std::vector<int> kPadPans = {128, 44, 212};
const std::vector<int> kStabs = {cStab1, cStab2, cStab3};
const std::vector<int> kStabPans = {72, 128, 184};

const char* const kThemeM =
    "A5 . . . . . C6 . . . A5 . G5 . F5 .  G5 . . . . . D5 . . . G5 . A5 . B5 . "
    "C6 . . . . . B5 . A5 . . . E5 . . .  A5 . . . . . . . . . . . E5 . G5 . "
    "A5 . . . . . C6 . . . A5 . G5 . F5 .  G5 . . . . . B5 . . . D6 . C6 . B5 . "
    "B5 . . . . . G#5 . . . E5 . . . B5 .  G#5 . . . . . . . E5 . . . - . . . ";
const char* const kThemeAnswer =
    "C6 . . . . . A5 . . . F5 . . . A5 .  B5 . . . . . G5 . . . D5 . . . G5 . "
    "A5 . . . . . E5 . . . A5 . C6 . E6 .  E6 . . . . . . . D6 . . . C6 . B5 . "
    "A5 . . . . . F5 . . . A5 . . . D6 .  D6 . . . . . B5 . . . G5 . . . B5 . "
    "B5 . . . . . . . G#5 . . . B5 . . .  E6 . . . . . . . - . . . . . . . ";
const char* const kThemeS =
    "E5 . . A5 . . C6 . . . B5 . A5 . . .  G5 . . . . . E5 . . . G5 . . . C6 . "
    "B5 . . . . . D6 . . . B5 . G5 . . .  F#5 . . . . . A5 . . . . . D5 . . . "
    "E5 . . A5 . . C6 . . . B5 . A5 . . .  G5 . . . . . C6 . . . E6 . D6 . C6 . "
    "B5 . . . . . D6 . . . G5 . . . B5 .  G#5 . . . . . . . B5 . . . E5 . - . ";
const char* const kThemeT =
    "E6 . . . . . . . C6 . . . A5 . . .  D6 . . . . . . . B5 . . . G5 . . . "
    "C6 . . . . . . . A5 . . . F5 . A5 .  B5 . . . . . . . G#5 . . . E5 . . . "
    "A5 . . . C6 . . . E6 . . . D6 . C6 .  B5 . . . . . . . D6 . . . G5 . . . "
    "A5 . . . . . C6 . . . F6 . . . E6 .  E6 . . . . . . . G#5 . . . B5 . . . ";
const char* const kBreakBell =
    "A5 . . . . . . . E5 . . . . . . .  G5 . . . . . . . B4 . . . . . . . "
    "F5 . . . . . . . A4 . . . . . . .  E5 . . . . . . . . . . . C5 . . . ";

// The half-time bell of the breakdown (16-17).
const char* const kHalfTime =
    "C5 . . . . . . . A4 . . . . . . .  D5 . . . . . . . B4 . . . . . . . "
    "C5 . . . E5 . . . A5 . . . . . . .  . . . . G5 . . . E5 . . . . . . . "
    "F5 . . . . . . . C5 . . . . . . .  G5 . . . . . . . D5 . . . . . . . "
    "E5 . . . . . . . G#4 . . . B4 . . .  E5 . . . . . . . . . . . - . . . ";
// The translucent object's theme (18-20), syncopated, and its return in the 3D scene.
const char* const kThemeR =
    "A5 . . C6 . . A5 . F5 . . . C6 . . .  B5 . . D6 . . B5 . G5 . . . D6 . . . "
    "C6 . . . E6 . . . D6 . C6 . B5 . A5 .  A5 . . . . . . . E5 . . . A5 . C6 . "
    "F6 . . E6 . . C6 . A5 . . . C6 . . .  D6 . . C6 . . B5 . G5 . . . B5 . . . "
    "G#5 . . . B5 . . . E6 . . . D6 . B5 .  G#5 . . . . . . . E5 . . . - . . . ";
const char* const kThemeREnd =
    "A5 . . C6 . . A5 . F5 . . . C6 . . .  B5 . . D6 . . B5 . G5 . . . D6 . . . "
    "C6 . . . . . . . A5 . . . . . . .  - . . . ";
// The credits' own tune on the bell (40-41).
const char* const kCreditsTune =
    "A5 . . . . . . . G5 . . . F5 . . .  G5 . . . . . . . B4 . . . D5 . . . "
    "C5 . . . . . . . E5 . . . A5 . . .  A5 . . . . . . . . . . . . . . . "
    "C6 . . . . . . . A5 . . . F5 . . .  B5 . . . . . . . G5 . . . D5 . . . "
    "B5 . . . . . . . G#5 . . . E5 . . .  E5 . . . . . . . . . . . - . . . ";

// The broken beat: kick on one, the last sixteenth of two and the "and" of three; snare on two
// and four with a ghost before the bar; sixteenth hats, every second one swung late.
const char* const kBreakKick = "X......x..X.....";
const char* const kBreakSnare = "....X.......X..,";
const char* const kBreakHats = "x,o,x,o,x,o,x,ox";
const char* const kBreakOpen = "......x.......x.";
const char* const kHalfKick = "X.........X.....";
const char* const kHalfSnare = "........X.......";
// Arpeggio figures, one per section.
const char* const kArpIntro = "0..1..2..3..2..1";
const char* const kArpBuild = "02130213";
const char* const kArpTheme = "0.2.4.2.1.3.5.3.";
const char* const kArpSecond = "4.3.2.1.0.1.2.3.";
const char* const kArpBreak = "0...1...2...1...";
const char* const kArpObject = "0.2.4.2.0.2.4.6.";
const char* const kArpMirror = "00120012";
const char* const kArpMirrorDrop = "3210321032103210";
const char* const kArpScene = "0246135702461357";
const char* const kArpTunnel = "0123456543210123";
const char* const kArpCredits = "..0...1...2...1.";
const char* const kArpLoop = "0.2.1.3.2.4.3.5.";

// The broken beat from `from` to `to` at `gain`: kick, snare, swung hats and (when `open`) open
// hats. The swing delays every second sixteenth by two ticks of six.
void breaks(Score& s, int from, int to, bool open, double gain = 1.0) {
  drums(s, cKick, kKick, from, to, kBreakKick, 60, gain);
  drums(s, cSnare, kSnare, from, to, kBreakSnare, 60, 0.9 * gain);
  drums(s, cHat, kHat, from, to, kBreakHats, 60, gain);
  for (int r = from + 1; r < to; r += 2)
    if (s.cell(r, cHat).note) s.effect(r, cHat, xm::kExtended, 0xD2);
  if (open) drums(s, cOpen, kOpenHat, from, to, kBreakOpen, 60, 0.7 * gain);
}

// A bar's last beat (rows `row` - 4 .. `row`) emptied of drums and bass: the downbeat after it
// lands on silence.
void dropOut(Score& s, int row) {
  for (int r = row - 4; r < row; ++r)
    for (int ch : {cKick, cClap, cSnare, cHat, cOpen}) s.cell(r, ch) = xm::Cell{};
  silence(s, row - 4, {cBass, cHat, cOpen});
}

void hit(Score& s, int row, int crash = 64, int impact = 54) { crashHit(s, row, crash, impact); }

// A chord stab on the stab voices at `row`, voiced from the harmony there.
void stab(Score& s, const Harmony& h, int row, int volume) {
  pads(s, h, kStabs, kStab, row, row + 1, volume, 60, 79, true, kStabPans);
  s.note(row, cClap, 60, kClap, 52);
}

// A readout cue: a blip on the cue row and two quieter answers.
void blip(Score& s, int row, int n) {
  static const char* const kNotes[][3] = {{"E6", "A6", "E6"}, {"C7", "G6", "C7"},
                                          {"A6", "E7", "B6"}, {"G6", "D7", "A6"}};
  const auto& p = kNotes[n % 4];
  s.note(row, cBlip, pitch(p[0]), kBlip, 60);
  s.note(row + 1, cBlip, pitch(p[1]), kBlip, 36);
  s.note(row + 3, cBlip, pitch(p[2]), kBlip, 22);
}

void compose(Score& s) {
  Harmony h(s.rows());
  const std::vector<std::string> home = {"Am", "F", "C", "G"};
  const std::vector<std::string> themeA = {"F", "G", "Am", "Am"};
  const std::vector<std::string> themeB = {"F", "G", "E", "E"};
  const std::vector<std::string> second = {"Am", "C", "G", "D"};
  const std::vector<std::string> secondEnd = {"Am", "C", "G", "E"};
  const std::vector<std::string> andalusian = {"Am", "G", "F", "E"};
  const std::vector<std::string> soft = {"Fmaj7", "Em7", "Dm7", "Am"};
  h.progression(at(0), at(1), home);
  h.progression(at(1), at(2), themeA);
  h.progression(at(2), at(3), themeB);
  h.progression(at(3), at(4), {"Am", "F", "G", "E"});
  h.progression(at(4), at(6), {"Am", "F", "C", "G"}, 32);
  h.progression(at(6), at(7), themeA);
  h.progression(at(7), at(8), themeB);
  h.progression(at(8), at(9), themeA);
  h.progression(at(9), at(10), {"Dm", "G", "E", "E"});
  h.progression(at(10), at(11), second);
  h.progression(at(11), at(12), secondEnd);
  h.progression(at(12), at(13), second);
  h.progression(at(13), at(14), secondEnd);
  h.progression(at(14), at(16), soft);
  h.progression(at(16), at(17), themeA);
  h.progression(at(17), at(18), themeB);
  h.progression(at(18), at(19), themeA);
  h.progression(at(19), at(20), themeB);
  h.progression(at(20), at(syncs::translucentFade), {"F", "G", "Am"});
  h.progression(at(syncs::translucentFade), at(21), {"Am"});
  h.progression(at(21), at(syncs::translucentEnd), {"Dm", "Dm", "E"});
  h.progression(at(syncs::translucentEnd), at(22), {"Am"});
  h.progression(at(22), at(30), andalusian);
  h.progression(at(30), at(31), themeA);
  h.progression(at(31), at(32), themeB);
  h.progression(at(32), at(33), second);
  h.progression(at(33), at(34), secondEnd);
  h.progression(at(34), at(35), themeA);
  h.progression(at(35), at(36), {"Dm", "G", "E", "E"});
  h.progression(at(36), at(37), themeA);
  h.progression(at(37), at(38), themeB);
  h.progression(at(38), at(39), themeA);
  h.progression(at(39), at(40), {"Dm", "G", "E", "E"});
  h.progression(at(40), at(41), themeA);
  h.progression(at(41), at(42), themeB);
  h.progression(at(42), at(43), themeA);
  h.progression(at(43), at(44), {"Dm", "G", "E", "E"});
  h.progression(at(44), at(45), second);
  h.progression(at(45), at(46), secondEnd);
  h.progression(at(46), at(48), soft);
  h.progression(at(48), at(49), themeA);
  h.progression(at(49), at(50), {"Dm", "G", "E", "E"});
  h.progression(at(50), at(51), themeA);
  h.progression(at(51), at(52), themeB);

  // ---- intro and build (0-3): the theme hinted on the bell; the one classic build ----
  s.note(at(0), cFx, 48, kImpact, 32);
  pads(s, h, kPads, kPad, at(0), at(4), 22, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(0), at(2), kArpIntro, 57, 22, 0);
  echo(s, cArp, cEcho, at(0), at(2), 3, 0.5, 210);
  melody(s, cBell, kBell, at(1), kThemeM, 30, -12);
  drums(s, cHat, kHat, at(1), at(2), kHatsSoft, 60, 0.7);
  breaks(s, at(2), at(3), false, 0.8);
  drums(s, cKick, kKick, at(3), at(3, 56), kFour, 60, 0.85);
  drums(s, cHat, kHat, at(3), at(3, 60), kHats, 60, 0.75);
  bassLine(s, h, cBass, kBass, at(2), at(3, 60), "R.....R...R.....", 2, 40);
  arpeggio(s, h, cArp, kPluck, at(2), at(4), kArpBuild, 57, 22, 4);
  echo(s, cArp, cEcho, at(2), at(4), 3, 0.45, 210);
  roll(s, cSnare, kSnare, at(3, 4), at(3, 61), at(3, 32), at(3, 50), 12, 54);
  riser(s, cFx2, at(3, 4), at(3, 61), 14, 4, 46);
  hit(s, at(syncs::planetFlash));
  s.note(at(syncs::planetFlash), cKick, 60, kKick, 64);
  stab(s, h, at(syncs::planetFlash), 52);
  s.note(at(syncs::planetStrobe), cFx, 50, kTom, 50);  // the strobe starts

  // ---- logos (4-5): a stab on every cue over the broken beat; a drop-out into (6,0) ----
  breaks(s, at(4), at(6), true, 0.9);
  drums(s, cHat, kHat, at(4), at(6), kBreakHats, 60, 0.45);  // softer, so the stabs speak
  bassLine(s, h, cBass, kBass, at(4), at(6), "R.....R.R...R.o.", 2, 44);
  pads(s, h, kPads, kPad, at(4), at(6), 18, 57, 76, false, kPadPans);
  for (const syncs::Point& cue : {syncs::planetWordsD1, syncs::planetWordsA1, syncs::planetWordsC1,
                                  syncs::planetWordsD1Off, syncs::planetWordsA1Off, syncs::planetWordsC1Off,
                                  syncs::planetWordsD2, syncs::planetWordsA2, syncs::planetWordsB2,
                                  syncs::planetWordsD2Off, syncs::planetWordsA2Off, syncs::planetWordsB2Off})
    stab(s, h, at(cue), 50);
  dropOut(s, at(6));

  // ---- main theme (6-9) ----
  hit(s, at(syncs::planetMoon));
  breaks(s, at(6), at(10), true);
  bassLine(s, h, cBass, kBass, at(6), at(10), "R.....R.O...R.r.", 2, 48);
  pads(s, h, kPads, kPad, at(6), at(10), 24, 57, 76, true, kPadPans);
  melody(s, cLead, kLead, at(6), kThemeM, 48);
  melody(s, cLead, kLead, at(8), kThemeAnswer, 48);
  echo(s, cLead, cEcho, at(6), at(10), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(6), at(10), kArpTheme, 64, 18, 4);
  // Into (8,0): a short tom run instead of a snare fill.
  tomFill(s, cFx, at(syncs::planetEmblemC), 4, 1, 44);
  hit(s, at(syncs::planetEmblemC), 60, 44);
  // Into (10,0): the stabs stutter over the last half bar.
  for (int r = at(9, 56); r < at(10); r += 2) {
    stab(s, h, r, 30 + 3 * (r - at(9, 56)));
    for (int ch : kStabs) s.effect(r, ch, xm::kExtended, 0x93);
  }

  // ---- second theme (10-13), fill into the planet's end at (13,58) ----
  hit(s, at(syncs::planetLastFlash));
  breaks(s, at(10), at(13, 48), true);
  bassLine(s, h, cBass, kBass, at(10), at(13, 48), "R.r...R.O.r.R...", 2, 46);
  pads(s, h, kPads, kPad, at(10), at(syncs::planetEnd), 24, 57, 76, true, kPadPans);
  melody(s, cLead, kLead, at(10), kThemeS, 48);
  melody(s, cLead, kLead, at(12), kThemeS, 48);
  echo(s, cLead, cEcho, at(10), at(13, 48), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(10), at(13, 48), kArpSecond, 64, 18, 4);
  s.note(at(12), cCrash, 60, kCrash, 44);
  tomFill(s, cSnare, at(syncs::planetEnd), 10, 1, 48);
  drums(s, cKick, kKick, at(13, 48), at(syncs::planetEnd), "x.x.x.x.xx", 60, 0.9);
  hit(s, at(syncs::planetEnd), 50, 50);
  s.note(at(syncs::planetEnd), cKick, 60, kKick, 64);
  s.note(at(syncs::planetEnd), cBass, pitch("E2"), kBass, 48);
  s.keyOff(at(13, 62), cBass);
  release(s, at(syncs::planetEnd), {cLead});

  // ---- translucent object (14-21) ----
  pads(s, h, kPads, kChoir, at(14), at(syncs::translucentFade), 26, 57, 76, false, kPadPans);
  bassLine(s, h, cBass, kBass, at(14), at(16), "R.......r.......", 2, 36);
  drums(s, cHat, kHat, at(14), at(16), ",.,.o.,.,.,.o.,.", 60, 0.9);
  melody(s, cBell, kBell, at(14), kBreakBell, 36);
  melody(s, cBell, kBell, at(15), kBreakBell, 32);
  echo(s, cBell, cEcho, at(14), at(18), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(14), at(18), kArpBreak, 57, 16, 0);
  int n = 0;
  for (const syncs::Point& cue : syncs::translucentReadouts) blip(s, at(cue), n++);
  // Into (16,0): the choir swells, no drums.
  ramp(s, cPad2, at(15, 32), at(16), 26, 40);
  ramp(s, cPad3, at(15, 32), at(16), 26, 40);
  hit(s, at(syncs::translucentFlash1));
  drums(s, cKick, kKick, at(16), at(18), kHalfKick);
  drums(s, cSnare, kSnare, at(16), at(18), kHalfSnare, 60, 0.9);
  drums(s, cHat, kHat, at(16), at(18), "x.o.x.o.x.o.x.o.", 60, 0.7);
  bassLine(s, h, cBass, kBass, at(16), at(18), "R.......R..r....", 2, 44);
  melody(s, cBell, kBell, at(16), kHalfTime, 38);
  // Into (18,0): the bass falls an octave over the last beat under a kick triplet.
  // 2xx lowers by xx/16 semitone on each of a row's 5 later ticks: 10 x 20 ticks / 16, an octave.
  s.note(at(17, 60), cBass, pitch("E3"), kBass, 46);
  for (int r = at(17, 60); r < at(18); ++r) s.effect(r, cBass, xm::kPortaDown, 0x0A);
  drums(s, cKick, kKick, at(17, 58), at(18), "x.x.x.", 60, 0.8);
  hit(s, at(syncs::translucentFlashEnv));
  breaks(s, at(18), at(syncs::translucentFade), true);
  bassLine(s, h, cBass, kBass, at(18), at(syncs::translucentFade), "R.....R.O...R.r.", 2, 46);
  melody(s, cLead, kLead, at(18), kThemeR, 48);
  melody(s, cLead, kLead, at(20), kThemeREnd, 48);
  echo(s, cLead, cEcho, at(18), at(21), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(18), at(syncs::translucentFade), kArpObject, 64, 18, 4);
  hit(s, at(syncs::translucentFlash3));
  // The object fades from (20,48): the beat drops out, the choir holds.
  s.note(at(syncs::translucentFade), cBass, pitch("A1"), kBass, 40);
  pads(s, h, kPads, kPad, at(syncs::translucentFade), at(syncs::translucentEnd), 24, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(syncs::translucentFade), at(syncs::translucentStrobe), "0.1.2.3.", 57, 18, 0);
  bassLine(s, h, cBass, kBass, at(21), at(syncs::translucentEnd), "R...............", 2, 40);
  // From (21,22) the object flickers: stuttering stabs and a falling sweep into the hit on (21,48).
  for (int r = at(syncs::translucentStrobe); r < at(syncs::translucentEnd); r += 2) {
    stab(s, h, r, 22 + (r - at(syncs::translucentStrobe)));
    for (int ch : kStabs) s.effect(r, ch, xm::kExtended, 0x93);
  }
  // About fourteen semitones down over the 26 rows: 2 x 5 ticks x 26 / 16.
  s.note(at(syncs::translucentStrobe), cFx2, 72, kRiser, 40);
  for (int r = at(syncs::translucentStrobe); r < at(syncs::translucentEnd); ++r)
    s.effect(r, cFx2, xm::kPortaDown, 0x02);
  s.volume(at(syncs::translucentEnd), cFx2, 0);
  hit(s, at(syncs::translucentEnd));
  s.note(at(syncs::translucentEnd), cKick, 60, kKick, 64);
  s.note(at(syncs::translucentEnd), cBass, pitch("A1"), kBass, 46);
  pads(s, h, kPads, kChoir, at(syncs::translucentEnd), at(22), 30, 57, 76, true, kPadPans);

  // ---- mirror object (22-29) ----
  drums(s, cKick, kKick, at(22), at(24), kHalfKick, 60, 0.9);
  drums(s, cHat, kHat, at(22), at(24), kBreakHats, 60, 0.6);
  bassLine(s, h, cBass, kBass, at(22), at(24), "R..R..R.R..R..R.", 2, 40);
  pads(s, h, kPads, kChoir, at(22), at(24), 24, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(22), at(24), kArpMirror, 57, 20, 0);
  for (int r : {at(syncs::mirrorLogos1), at(syncs::mirrorLogos1A), at(syncs::mirrorLogos1C)}) {
    stab(s, h, r, 52);
    s.note(r, cFx, 48, kImpact, 30);
  }
  // Into (24,0): only the riser, the beat held back.
  riser(s, cFx2, at(23, 33), at(23, 63), 14, 4, 46);
  hit(s, at(syncs::mirrorFlashA));
  breaks(s, at(24), at(syncs::mirrorDepart), true);
  bassLine(s, h, cBass, kBass, at(24), at(29, 48), "R.r...R.O.r.R...", 2, 48);
  pads(s, h, kPads, kPad, at(24), at(syncs::mirrorEnd), 24, 57, 76, true, kPadPans);
  melody(s, cLead, kLead, at(24), kThemeT, 48);
  melody(s, cLead, kLead, at(26), kThemeT, 48);
  melody(s, cLead, kLead, at(28), kThemeT, 50);
  echo(s, cLead, cEcho, at(24), at(syncs::mirrorEnd), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(24), at(29, 48), kArpMirrorDrop, 64, 18, 4);
  stab(s, h, at(syncs::mirrorObject), 56);
  s.note(at(syncs::mirrorObject), cFx, 60, kImpact, 44);
  stab(s, h, at(syncs::mirrorLogos2B), 52);
  hit(s, at(syncs::mirrorFlashB));
  hit(s, at(syncs::mirrorFlashC));
  // The object flies out from (28,48): straight eighths on the kick, the hats racing, a tom run.
  drums(s, cKick, kKick, at(syncs::mirrorDepart), at(29, 48), "X.x.X.x.X.x.X.x.", 60, 0.9);
  drums(s, cHat, kHat, at(syncs::mirrorDepart), at(29, 48), "xxxxxxxxxxxxxxxx", 60, 0.6);
  riser(s, cFx2, at(syncs::mirrorDepart), at(syncs::mirrorEnd), 14, 6, 48);
  tomFill(s, cSnare, at(syncs::mirrorEnd), 16, 2, 46);
  tomFill(s, cClap, at(syncs::mirrorEnd), 5, 1, 44);
  hit(s, at(syncs::mirrorEnd));
  s.note(at(syncs::mirrorEnd), cKick, 60, kKick, 64);
  silence(s, at(syncs::mirrorEnd) + 1, {cBass, cLead, cArp});

  // ---- 3D scene (30-37): the climax, the main theme at its height ----
  hit(s, at(syncs::sceneFlash1));
  breaks(s, at(30), at(37, 48), true);
  drums(s, cClap, kClap, at(30), at(37, 48), kBack, 60, 0.5);
  bassLine(s, h, cBass, kBass, at(30), at(syncs::sceneEnd), "R.r...R.O.r.R...", 2, 48);
  pads(s, h, kPads, kPad, at(30), at(38), 24, 57, 76, true, kPadPans);
  melody(s, cLead, kLead, at(30), kThemeM, 50);
  melody(s, cLead, kLead, at(32), kThemeS, 50);
  melody(s, cLead, kLead, at(34), kThemeAnswer, 50);
  melody(s, cLead, kLead, at(36), kThemeR, 52);
  melody(s, cBell, kBell, at(36), kThemeR, 28, -12);
  echo(s, cLead, cEcho, at(30), at(syncs::sceneEnd), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(30), at(37, 48), kArpScene, 64, 18, 4);
  hit(s, at(syncs::sceneFlash2));
  stab(s, h, at(syncs::sceneFast), 50);
  drums(s, cSnare, kSnare, at(syncs::sceneFast) + 1, at(syncs::sceneFlash3), "..,...,...,.,..,", 60, 1.0);
  hit(s, at(syncs::sceneFlash3));
  // Into (36,0): a drop-out.
  dropOut(s, at(syncs::sceneFlash4));
  hit(s, at(syncs::sceneFlash4));
  tomFill(s, cSnare, at(syncs::sceneEnd), 13, 1, 50);
  drums(s, cKick, kKick, at(37, 48), at(syncs::sceneEnd), "X...X...X.X.X", 60, 1.0);
  hit(s, at(syncs::sceneEnd));
  s.note(at(syncs::sceneEnd), cKick, 60, kKick, 64);
  stab(s, h, at(syncs::sceneEnd), 54);

  // ---- tunnel (38-39): the one stretch of four to the floor ----
  drums(s, cKick, kKick, at(38), at(39, 60), kFour);
  drums(s, cClap, kClap, at(38), at(39, 48), kBack, 60, 0.8);
  drums(s, cHat, kHat, at(38), at(40), "xoxoxoxoxoxoxoxo", 60, 0.7);
  drums(s, cOpen, kOpenHat, at(38), at(39, 48), kOpenOff, 60, 0.6);
  bassLine(s, h, cBass, kBass, at(38), at(40), "RrOrRrOrRrOrRrOr", 2, 46);
  arpeggio(s, h, cArp, kPluck, at(38), at(40), kArpTunnel, 57, 20, 4);
  echo(s, cArp, cEcho, at(38), at(40), 3, 0.4, 210);
  melody(s, cBell, kBell, at(38), kThemeAnswer, 30, -12);
  // Into (40,0): a snare roll alone.
  roll(s, cSnare, kSnare, at(39, 32), at(39, 63), at(39, 48), at(39, 56), 12, 54);

  // ---- credits (40-51; the song loops to 44) ----
  hit(s, at(syncs::tunnelEnd));
  s.note(at(syncs::tunnelEnd), cKick, 60, kKick, 60);
  pads(s, h, kPads, kPad, at(40), at(kRestart), 22, 57, 76, false, kPadPans);
  // Struck afresh where the song loops back, so every pass starts from the same voicing.
  pads(s, h, kPads, kPad, at(kRestart), at(52), 22, 57, 76, false, kPadPans);
  drums(s, cKick, kKick, at(40, 4), at(44), kHalfKick, 60, 0.8);
  drums(s, cSnare, kSnare, at(40), at(44), kHalfSnare, 60, 0.7);
  drums(s, cHat, kHat, at(40), at(52), "o.,.o.,,o.,.o.,.", 60, 0.8);
  bassLine(s, h, cBass, kBass, at(40), at(44), "R.......R..r....", 2, 40);
  melody(s, cBell, kBell, at(40), kCreditsTune, 34, -12);
  melody(s, cBell, kBell, at(42), kThemeAnswer, 34, -12);
  echo(s, cBell, cEcho, at(40), at(44), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(40), at(44), kArpCredits, 57, 20, 0);
  // The loop: the broken beat at rest under the themes on lead and pluck.
  breaks(s, at(44), at(52), false, 0.75);
  drums(s, cOpen, kOpenHat, at(44), at(52), kBreakOpen, 60, 0.45);
  bassLine(s, h, cBass, kBass, at(44), at(52), "R.....R.O...R.r.", 2, 42);
  melody(s, cLead, kLead, at(44), kThemeS, 42);
  melody(s, cLead, kLead, at(48), kThemeAnswer, 42);
  melody(s, cLead, kLead, at(50), kThemeM, 42);
  echo(s, cLead, cEcho, at(44), at(52), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(44), at(52), kArpLoop, 57, 16, 4);
  melody(s, cBell, kBell, at(46), kBreakBell, 28);
  melody(s, cBell, kBell, at(47), kBreakBell, 24);
  s.note(at(48), cCrash, 60, kCrash, 36);
  tomFill(s, cSnare, at(52), 6, 1, 40);
  s.note(at(kRestart), cCrash, 60, kCrash, 36);

  // ---- the mix ----
  // Kick, bass and lead in the middle; the pads (and the choir) spread by their voices' own
  // panning, the stabs likewise; the arpeggio to the left, its echoes and the lead's to the
  // right; hats, bell and blips off centre.
  s.mix(cKick, -4.0);
  s.mix(cClap, 3.0);
  s.mix(cSnare, 2.0);
  s.mix(cHat, 5.0);
  s.mix(cOpen, 5.0, 92);
  s.mix(cCrash, 1.0);
  s.mix(cFx, -2.0);
  s.mix(cFx2, 2.0);
  s.mix(cBass, 0.0);
  for (int ch : kPads) s.mix(ch, 7.0);
  for (int ch : kStabs) s.mix(ch, 6.0);
  s.mix(cLead, 3.0);
  s.mix(cEcho, 6.0);
  s.mix(cArp, 7.0, 76);
  s.mix(cBell, 4.0, 150);
  s.mix(cBlip, 0.0, 104);
  // The rides: the intro, the breakdowns and the credits below the drops.
  s.ride(at(0), at(2), -5.0);
  s.ride(at(2), at(4), -2.5);
  s.ride(at(14), at(16), -6.0);
  s.ride(at(16), at(18), -3.0);
  s.ride(at(22), at(24), -4.0);
  s.ride(at(40), at(44), -4.0);
  s.ride(at(44), at(52), -2.0);
}

}  // namespace

std::vector<uint8_t> buildModule2() {
  xm::Module mod;
  mod.name = "planet to credits";
  mod.tracker = "quillimar mkdata";
  mod.channels = kChannels;
  mod.speed = 6;
  mod.tempo = 140;
  mod.restart = kRestart;
  KitOptions kit;
  kit.seed = 2;
  kit.kickRelNote = 24;
  kit.crashSeconds = 1.6;
  kit.noiseEightBit = false;
  kit.padCycles = 200;
  kit.brightness = 1.1;
  kit.deep = true;
  addKit(mod, kit, true);
  Score s(kChannels, kOrders);
  compose(s);
  s.toModule(mod);
  std::vector<uint8_t> out;
  std::string error;
  if (!xm::writeXm(mod, out, &error)) {
    fail("", "module 2 does not write as XM: " + error);
  }
  return out;
}

}  // namespace mkdata::music
