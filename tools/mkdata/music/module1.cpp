// Module 1: the lights and the waves. D minor, 128 BPM, 22 orders of four bars.
//
//  0-1   intro: pads, plucked arpeggio, a bell line          (lights drift in)
//  2-3   build: kick and bass join; roll and riser into 4
//  4-5   drop: main theme                                     (4,0) flash: crash
//  6     groove, riser into (6,32); then the swell            (6,32) burn-out: crash
//  7     swell to the dominant; hit on (7,48), the part ends
//  8-9   breakdown: bell melody from (8,3); kick heartbeat    picture fades in at (8,3)
//  10-11 build: groove back, riser into 12                    (10,0) white frame: crash
//  12-15 drop: theme and its answer; toms, stop before 16     (12,0) camera slides: crash
//  16-19 climax from the hit on (16,2)                        (16,2) white frames: crash
//  20-21 outro, faded out before the part ends at (21,48)     (20,0) fade to black: crash
#include <cstdio>
#include <cstdlib>

#include "tools/mkdata/music/music.h"
#include "tools/mkdata/music/parts.h"

namespace mkdata::music {

namespace {

constexpr int kChannels = kSharedChannels;
const std::vector<int> kPads = {cPad1, cPad2, cPad3};
const std::vector<int> kPadPans = {128, 52, 204};

// Melodies, one token per row (16 to a bar).
const char* const kThemeA =
    "D5 . . . . . F5 . A5 . . . G5 . F5 .  F5 . . . . . D5 . F5 . . . G5 . F5 . "
    "C5 . . . . . F5 . A5 . . . G5 . A5 .  G5 . . . . . . . E5 . . . C5 . . . "
    "D5 . . . . . F5 . A5 . . . G5 . F5 .  F5 . . . . . D5 . Bb5 . . . A5 . G5 . "
    "G5 . . . . . Bb4 . D5 . . . E5 . F5 .  E5 . . . . . . . C#5 . . . A4 . - . ";
const char* const kThemeAnswer =
    "A5 . . . . . G5 . F5 . . . E5 . D5 .  F5 . . . . . . . D5 . . . F5 . G5 . "
    "A5 . . . . . C6 . . . A5 . . . F5 .  G5 . . . . . . . E5 . . . C5 . . . "
    "D5 . . . . . G5 . . . Bb5 . . . A5 .  F5 . . . . . . . D5 . . . F5 . . . "
    "E5 . . . . . G5 . . . C6 . . . Bb5 .  A5 . . . . . . . E5 . . . - . . . ";
const char* const kClimax =
    ". . D6 . . . . . C6 . . . Bb5 . . .  C6 . . . . . G5 . . . . . E5 . G5 . "
    "A5 . . . . . . . E5 . . . A5 . C6 .  D6 . . . . . . . . . . . F5 . A5 . "
    "D6 . . . . . F6 . . . E6 . D6 . . .  C6 . . . . . . . E6 . . . G6 . . . "
    "F6 . . . . . E6 . D6 . . . A5 . . .  D6 . . . . . . . - . . . A5 . C6 . "
    "D6 . . . . . Bb5 . . . G5 . . . D6 .  F6 . . . . . D6 . . . Bb5 . . . F5 . "
    "G5 . . . C6 . . . E6 . . . G6 . F6 .  F6 . . . E6 . . . D6 . . . A5 . . . "
    "Bb5 . . . . . D6 . . . G6 . . . F6 .  F6 . . . . . D6 . . . Bb5 . . . D6 . "
    "E6 . . . . . . . C#6 . . . A5 . . .  E6 . . . . . . . - . . . . . . . ";
const char* const kBellIntro =
    "A4 . . . . . D5 . . . E5 . F5 . . .  F5 . . . . . D5 . . . . . . . . . "
    ". . . . C5 . . . F5 . . . A5 . G5 .  G5 . . . . . E5 . . . . . C5 . . . ";
const char* const kBellBreak =
    ". . . D5 . . F5 . . . . . D5 . C5 .  C5 . . . . . A4 . . . C5 . . . . . "
    ". . . E5 . . G5 . . . . . E5 . D5 .  D5 . . . . . . . A4 . . . . . . . "
    ". . . D5 . . F5 . . . . . Bb5 . A5 .  A5 . . . . . F5 . . . C5 . . . . . "
    ". . . D5 . . G5 . . . . . F5 . E5 .  E5 . . . . . C#5 . . . A4 . . . . . ";
const char* const kBellCounter =
    "A5 . . . . . . . F5 . . . D5 . . .  D5 . . . . . . . F5 . . . Bb4 . . . "
    "C5 . . . . . . . A4 . . . F5 . . .  E5 . . . . . . . G5 . . . C5 . . . "
    "A5 . . . . . . . F5 . . . D5 . . .  F5 . . . . . . . D5 . . . Bb4 . . . "
    "Bb4 . . . . . . . D5 . . . G5 . . .  A5 . . . . . . . C#5 . . . E5 . . . ";
const char* const kBellOutro =
    "D5 . . . . . F5 . . . A5 . . . . .  . . . . . . . . . . . . . . . . ";

// This module's accents hit a little harder than the second's.
void hit(Score& s, int row, int crash = 64, int impact = 56) { crashHit(s, row, crash, impact); }

void compose(Score& s) {
  Harmony h(s.rows());
  const std::vector<std::string> home = {"Dm", "Bb", "F", "C"};
  const std::vector<std::string> turn = {"Dm", "Bb", "Gm", "A"};
  h.progression(at(0), at(3), home);
  h.progression(at(3), at(4), turn);
  h.progression(at(4), at(5), home);
  h.progression(at(5), at(6), turn);
  h.progression(at(6), at(syncs::lightsBurnOut), {"Dm", "Bb"});
  h.progression(at(syncs::lightsBurnOut), at(7), {"Bbmaj7"}, 32);
  h.progression(at(7), at(7, 32), {"C"}, 32);
  h.progression(at(7, 32), at(syncs::lightsEnd), {"Asus4", "A"}, 8);
  h.progression(at(syncs::lightsEnd), at(8), {"Dm"});
  h.progression(at(8), at(9), {"Bb", "F", "C", "Dm"});
  h.progression(at(9), at(10), {"Bb", "F", "Gm", "A"});
  h.progression(at(10), at(11), home);
  h.progression(at(11), at(12), turn);
  h.progression(at(12), at(13), home);
  h.progression(at(13), at(14), turn);
  h.progression(at(14), at(15), home);
  h.progression(at(15), at(16), {"Gm", "Bb", "C", "A"});
  h.progression(at(16), at(17), {"Bb", "C", "Am", "Dm"});
  h.progression(at(17), at(18), {"Bb", "C", "Dm", "Dm"});
  h.progression(at(18), at(19), {"Gm", "Bb", "C", "Dm"});
  h.progression(at(19), at(20), {"Gm", "Bb", "A", "A"});
  h.progression(at(20), at(21), home);
  h.progression(at(21), at(22), {"Dm", "Bb", "Dm", "Dm"});

  // ---- intro and build (orders 0-3) ----
  s.note(at(0), cFx, 48, kImpact, 30);
  pads(s, h, kPads, kPad, at(0), at(4), 24, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(0), at(2), "0.1.2.1.3.2.1.2.", 62, 22, 8);
  echo(s, cArp, cEcho, at(0), at(2), 3, 0.5, 214);
  melody(s, cBell, kBell, at(1), kBellIntro, 34);
  drums(s, cHat, kHat, at(1), at(2), kHatsSoft, 60, 0.7);
  melody(s, cBell, kBell, at(2), kBellIntro, 28);
  drums(s, cKick, kKick, at(2), at(3, 60), kFour, 60, 0.85);
  drums(s, cHat, kHat, at(2), at(3, 60), kHats, 60, 0.7);
  drums(s, cClap, kClap, at(2, 32), at(3, 32), kBack, 60, 0.7);
  bassLine(s, h, cBass, kBass, at(2), at(3, 48), "..R-..R-..R-..R-", 2, 40);
  bassLine(s, h, cBass, kBass, at(3, 48), at(3, 62), "R.R.R.R.R.R.R.R.", 2, 44);
  s.keyOff(at(3, 62), cBass);
  arpeggio(s, h, cArp, kPluck, at(2), at(4), "0121312101213121", 62, 22, 4);
  echo(s, cArp, cEcho, at(2), at(4), 3, 0.45, 214);
  roll(s, cSnare, kSnare, at(3, 32), at(3, 62), at(3, 48), at(3, 58), 16, 50);
  riser(s, cFx2, at(3), at(3, 62), 14, 6, 40);
  ramp(s, cPad2, at(3, 48), at(3, 62), 26, 34);

  // ---- drop (orders 4-5), riser into (6,32) ----
  hit(s, at(syncs::lightsKick));
  groove(s, at(4), at(6, 28), true);
  bassLine(s, h, cBass, kBass, at(4), at(syncs::lightsBurnOut), "..R-..O-..R-..O-", 2, 48);
  pads(s, h, kPads, kPad, at(4), at(syncs::lightsBurnOut), 22, 57, 76, true, kPadPans);
  pump(s, kPads, at(4), at(6, 28), 26);
  melody(s, cLead, kLead, at(4), kThemeA, 48);
  melody(s, cLead, kLead, at(6), "D5 . . . . . F5 . A5 . . . G5 . F5 .  F5 . . . . . D5 . F5 . . . G5 . A5 .", 48);
  echo(s, cLead, cEcho, at(4), at(syncs::lightsBurnOut), 3, 0.4, 214);
  arpeggio(s, h, cArp, kPluck, at(4), at(syncs::lightsBurnOut), "0121312101213121", 62, 18, 4);
  drums(s, cSnare, kSnare, at(5, 60), at(6), "xxxx", 60, 0.8);
  roll(s, cSnare, kSnare, at(6, 12), at(6, 31), at(6, 20), at(6, 28), 18, 56);
  riser(s, cFx2, at(6), at(6, 31), 17, 8, 52);

  // ---- the swell (6,32) .. (7,48), then the hit that ends the lights ----
  hit(s, at(syncs::lightsBurnOut));
  s.note(at(syncs::lightsBurnOut), cKick, 60, kKick, 64);
  pads(s, h, kPads, kPad, at(syncs::lightsBurnOut), at(syncs::lightsEnd), 24, 57, 76, true, kPadPans);
  for (int ch : kPads) ramp(s, ch, at(6, 34), at(syncs::lightsEnd), 24, 46, 4);
  s.note(at(syncs::lightsBurnOut), cBass, pitch("Bb1"), kBass, 50);
  s.note(at(7), cBass, pitch("C2"), kBass, 50);
  s.note(at(7, 32), cBass, pitch("A1"), kBass, 54);
  melody(s, cLead, kLead, at(syncs::lightsBurnOut), "A5 . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .", 44);
  ramp(s, cLead, at(6, 33), at(syncs::lightsEnd), 44, 58, 4);
  melody(s, cLead, kLead, at(7), "G5 . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . "
                                  "A5 . . . . . . . E5 . . . . . . . ", 52);
  echo(s, cLead, cEcho, at(syncs::lightsBurnOut), at(syncs::lightsEnd), 6, 0.35, 60);
  s.note(at(7), cCrash, 60, kCrash, 40);
  arpeggio(s, h, cArp, kPluck, at(syncs::lightsBurnOut), at(syncs::lightsEnd), "0.1.2.3.", 62, 20, 0);
  ramp(s, cArp, at(syncs::lightsBurnOut), at(syncs::lightsEnd), 18, 34, 2);
  riser(s, cFx2, at(6, 33), at(syncs::lightsEnd), 19, 4, 44, 48);
  drums(s, cKick, kKick, at(7, 32), at(syncs::lightsEnd), "x.x.x.x.X.X.X.X.", 60, 0.9);
  roll(s, cSnare, kSnare, at(7, 16), at(syncs::lightsEnd), at(7, 32), at(7, 40), 12, 56);
  hit(s, at(syncs::lightsEnd));
  s.note(at(syncs::lightsEnd), cKick, 60, kKick, 64);
  s.note(at(syncs::lightsEnd), cBass, pitch("D2"), kBass, 50);
  s.keyOff(at(7, 56), cBass);
  pads(s, h, kPads, kPad, at(syncs::lightsEnd), at(8), 34, 57, 76, true, kPadPans);
  s.keyOff(at(7, 49), cLead);
  s.note(at(syncs::lightsEnd), cBell, pitch("D5"), kBell, 44);
  s.note(at(7, 56), cBell, pitch("A4"), kBell, 26);

  // ---- breakdown (orders 8-9): the picture ----
  pads(s, h, kPads, kPad, at(8), at(10), 26, 57, 76, false, kPadPans);
  melody(s, cBell, kBell, at(8), kBellBreak, 40);
  echo(s, cBell, cEcho, at(8), at(10), 3, 0.4, 214);
  bassLine(s, h, cBass, kBass, at(8), at(9, 48), "R.......r.......", 2, 34);
  arpeggio(s, h, cArp, kPluck, at(8), at(10), "0.2.1.3.", 57, 16, 0);
  drums(s, cHat, kHat, at(8), at(9, 48), ",.,.o.,.,.,.o.,.", 60, 0.9);
  bassLine(s, h, cBass, kBass, at(9, 48), at(10), "R.R.R.R.R.R.R.R.", 2, 40);
  // Into the build: the kick comes back as a heartbeat under the riser, no roll.
  drums(s, cKick, kKick, at(9, 48), at(10), "x.......x...x.x.", 60, 0.8);
  riser(s, cFx2, at(9, 32), at(9, 63), 14, 4, 40);

  // ---- build (orders 10-11) ----
  hit(s, at(syncs::wavesBlend));
  groove(s, at(10), at(11, 60), false, 0.9);
  bassLine(s, h, cBass, kBass, at(10), at(11, 60), ".rRr.rRr.rRr.rRr", 2, 40);
  s.keyOff(at(11, 60), cBass);
  pads(s, h, kPads, kPad, at(10), at(12), 22, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(10), at(12), "0123210312343210", 62, 24, 4);
  echo(s, cArp, cEcho, at(10), at(12), 3, 0.45, 214);
  melody(s, cBell, kBell, at(10), kBellCounter, 34);
  roll(s, cSnare, kSnare, at(11, 32), at(11, 62), at(11, 48), at(11, 56), 14, 54);
  riser(s, cFx2, at(11, 16), at(11, 62), 14, 4, 48);

  // ---- drop (orders 12-15), stop before the hit on (16,2) ----
  hit(s, at(syncs::wavesSlide));
  groove(s, at(12), at(15, 60), true);
  bassLine(s, h, cBass, kBass, at(12), at(15, 62), ".rRr.rRr.rOr.rRr", 2, 46);
  pads(s, h, kPads, kPad, at(12), at(16), 22, 57, 76, true, kPadPans);
  pump(s, kPads, at(12), at(15, 60), 26);
  melody(s, cLead, kLead, at(12), kThemeA, 50);
  melody(s, cLead, kLead, at(14), kThemeAnswer, 50);
  echo(s, cLead, cEcho, at(12), at(16), 3, 0.4, 214);
  arpeggio(s, h, cArp, kPluck, at(12), at(16), "0121312101213121", 69, 16, 4);
  drums(s, cSnare, kSnare, at(13, 60), at(14), "xxxx", 60, 0.8);
  s.note(at(14), cCrash, 60, kCrash, 44);
  // Into the climax: toms down over the last half bar instead of a roll.
  tomFill(s, cSnare, at(16), 8, 1, 54);
  riser(s, cFx2, at(15, 32), at(16), 14, 6, 50);
  silence(s, at(16), {cBass, cPad1, cPad2, cPad3, cLead, cEcho, cArp, cHat, cOpen, cFx2});

  // ---- climax (orders 16-19) ----
  hit(s, at(syncs::wavesEmblem));
  s.note(at(syncs::wavesEmblem), cKick, 60, kKick, 64);
  groove(s, at(16, 4), at(19, 56), true);
  bassLine(s, h, cBass, kBass, at(syncs::wavesEmblem), at(19, 56), "R.O-.rRr.rOr.rRr", 2, 48);
  pads(s, h, kPads, kPad, at(syncs::wavesEmblem), at(20), 24, 57, 76, true, kPadPans);
  pump(s, kPads, at(16, 4), at(19, 56), 28);
  melody(s, cBell, kBell, at(16), kClimax, 26, -12);
  melody(s, cLead, kLead, at(16), kClimax, 50);
  echo(s, cLead, cEcho, at(syncs::wavesEmblem), at(20), 3, 0.4, 214);
  arpeggio(s, h, cArp, kPluck, at(16, 4), at(20), "0121312101213121", 69, 18, 4);
  s.note(at(18), cCrash, 60, kCrash, 48);
  drums(s, cSnare, kSnare, at(17, 60), at(18), "xxxx", 60, 0.8);
  tomFill(s, cSnare, at(syncs::wavesEmblemStop), 5, 1, 52);
  s.note(at(19, 56), cKick, 60, kKick, 56);
  s.note(at(syncs::wavesEmblemStop), cKick, 60, kKick, 64);
  s.note(at(syncs::wavesEmblemStop), cClap, 60, kClap, 60);
  s.note(at(syncs::wavesEmblemStop), cSnare, 60, kSnare, 60);
  s.note(at(syncs::wavesEmblemStop), cCrash, 60, kCrash, 36);

  // ---- outro (orders 20-21): the picture fades to black and the music with it ----
  // Everything has rung out before the waves part ends at (21,48), where the show stops the
  // module: the last notes are struck by (21,0) and faded to nothing by (21,44).
  hit(s, at(syncs::wavesFade));
  drums(s, cKick, kKick, at(20), at(20, 32), kFour, 60, 0.9);
  drums(s, cClap, kClap, at(20), at(20, 32), kBack, 60, 0.7);
  drums(s, cHat, kHat, at(20), at(21, 16), kHatsSoft, 60, 0.8);
  ramp(s, cHat, at(20, 48), at(21, 16), 28, 6);
  bassLine(s, h, cBass, kBass, at(20), at(21), "R.......r.......", 2, 40);
  s.note(at(21), cBass, pitch("D2"), kBass, 40);
  pads(s, h, kPads, kPad, at(20), at(21), 24, 57, 76, false, kPadPans);
  pads(s, h, kPads, kPad, at(21), at(21, 1), 30, 57, 76, true, kPadPans);
  melody(s, cLead, kLead, at(20), "D5 . . . . . F5 . A5 . . . G5 . F5 .  F5 . . . . . D5 . F5 . . . G5 . F5 . "
                                   "C5 . . . . . F5 . A5 . . . G5 . A5 .  G5 . . . . . . . . . . . - . . .", 42);
  echo(s, cLead, cEcho, at(20), at(21), 3, 0.45, 214);
  melody(s, cBell, kBell, at(21), kBellOutro, 36);
  arpeggio(s, h, cArp, kPluck, at(20), at(21, 32), "0.1.2.1.3.2.1.2.", 62, 20, 8);
  const int fadeFrom = at(21, 4), silentAt = at(21, 44);
  for (int ch : {cBass, cPad1, cPad2, cPad3, cBell, cArp, cEcho}) {
    for (int r = fadeFrom; r < silentAt; r += 2)
      s.volume(r, ch, std::max(0, 30 * (silentAt - r - 2) / (silentAt - fadeFrom)));
    s.volume(silentAt, ch, 0);
  }
  release(s, silentAt, {cBass, cPad1, cPad2, cPad3, cBell, cArp, cEcho, cLead});

  // ---- the mix ----
  // Levels against the parts as written (dB) and the stereo picture: kick, bass and lead in
  // the middle; the pads spread by their voices' own panning; the plucked arpeggio to the left
  // with its echoes (and the lead's) to the right; hats and bell off centre.
  s.mix(cKick, -5.0);
  s.mix(cClap, 5.0);
  s.mix(cSnare, 3.0);
  s.mix(cHat, 6.0);
  s.mix(cOpen, 6.0);
  s.mix(cCrash, 1.0);
  s.mix(cFx, -2.0);
  s.mix(cFx2, 2.0);
  s.mix(cBass, 0.0);
  for (int ch : kPads) s.mix(ch, 7.5);
  s.mix(cLead, 3.0);
  s.mix(cEcho, 6.0);
  s.mix(cArp, 8.0, 72);
  s.mix(cBell, 4.0, 100);
  // The rides: the intro, the breakdown and the outro well below the drops.
  s.ride(at(0), at(2), -5.0);
  s.ride(at(2), at(4), -2.5);
  s.ride(at(syncs::lightsBurnOut), at(syncs::lightsEnd), -1.0);
  s.ride(at(8), at(10), -6.0);
  s.ride(at(10), at(12), -3.0);
  s.ride(at(20), at(22), -3.0);
}

}  // namespace

std::vector<uint8_t> buildModule1() {
  xm::Module mod;
  mod.name = "lights and waves";
  mod.tracker = "quillimar mkdata";
  mod.channels = kChannels;
  mod.speed = 6;
  mod.tempo = 128;
  mod.restart = 0;
  KitOptions kit;
  kit.seed = 1;
  addKit(mod, kit, false);
  Score s(kChannels, 22);
  compose(s);
  s.toModule(mod);
  std::vector<uint8_t> out;
  std::string error;
  if (!xm::writeXm(mod, out, &error)) {
    fail("", "module 1 does not write as XM: " + error);
  }
  return out;
}

}  // namespace mkdata::music
