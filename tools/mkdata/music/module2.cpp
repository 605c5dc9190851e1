// Module 2: planet, translucent object, mirror, 3D scene, tunnel and credits. A minor, 140 BPM,
// 52 orders; the song loops back to order 44 so the credits can run on.
//
//  0-3   intro and build; strobe roll from (3,5), hit on (3,62)       planet fades in
//  4-5   stabs on every logo cue                                        logos
//  6-9   main theme                          crashes on (6,0), (8,0)    camera jump, emblems
//  10-13 second theme; fill into (13,58)     crash on (10,0)            planet ends at (13,58)
//  14-21 breakdown with readout blips, half-time, theme; crashes on (16,0), (18,0), (20,0);
//        wind-down from (20,48), stutter from (21,22), hit on (21,48)   translucent object
//  22-29 Andalusian section: stabs on (22,32), (23,0), (23,32), (24,32), (25,0); crashes on
//        (24,0), (26,0), (28,0); sweep from (28,48), hit on (29,53)     mirror object
//  30-37 climax: crashes on (30,0), (32,0), (34,0), (36,0); hit on (37,61)   3D scene
//  38-39 tunnel drive; crash on (40,0)                                  tunnel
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
const std::vector<int> kPadPans = {80, 128, 176};
const std::vector<int> kStabs = {cStab1, cStab2, cStab3};
const std::vector<int> kStabPans = {100, 128, 156};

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

const char* const kHalfKick = "X.........X.....";
const char* const kHalfSnare = "........X.......";

void hit(Score& s, int row, int crash = 64, int impact = 54) { crashHit(s, row, crash, impact); }

// A chord stab on the stab voices at `row`, voiced from the harmony there.
void stab(Score& s, const Harmony& h, int row, int volume) {
  pads(s, h, kStabs, kStab, row, row + 1, volume, 60, 79, true, kStabPans);
  s.note(row, cClap, 60, kClap, 40);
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

  // ---- intro and build (0-3) ----
  s.note(at(0), cFx, 48, kImpact, 32);
  pads(s, h, kPads, kPad, at(0), at(4), 22, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(0), at(2), "0.1.2.1.3.2.1.2.", 57, 22, 8);
  echo(s, cArp, cEcho, at(0), at(2), 3, 0.5, 200);
  melody(s, cBell, kBell, at(1), kThemeM, 30, -12);
  drums(s, cHat, kHat, at(1), at(2), kHatsSoft, 60, 0.7);
  drums(s, cKick, kKick, at(2), at(3, 56), kFour, 60, 0.85);
  drums(s, cHat, kHat, at(2), at(3, 60), kHats, 60, 0.75);
  bassLine(s, h, cBass, kBass, at(2), at(3, 60), "..R-..R-..R-..R-", 2, 40);
  arpeggio(s, h, cArp, kPluck, at(2), at(4), "0121312101213121", 57, 22, 4);
  echo(s, cArp, cEcho, at(2), at(4), 3, 0.45, 200);
  roll(s, cSnare, kSnare, at(3, 4), at(3, 61), at(3, 32), at(3, 50), 12, 54);
  riser(s, cFx2, at(3, 4), at(3, 61), 14, 4, 46);
  hit(s, at(syncs::planetFlash));
  s.note(at(syncs::planetFlash), cKick, 60, kKick, 64);
  stab(s, h, at(syncs::planetFlash), 52);
  s.note(at(syncs::planetStrobe), cFx, 50, kTom, 50);  // the strobe starts

  // ---- logos (4-5) ----
  drums(s, cKick, kKick, at(4), at(6), kFour);
  drums(s, cHat, kHat, at(4), at(6), kHats, 60, 0.8);
  drums(s, cOpen, kOpenHat, at(4), at(6), kOpenOff, 60, 0.6);
  bassLine(s, h, cBass, kBass, at(4), at(6), ".rRr.rRr.rOr.rRr", 2, 44);
  pads(s, h, kPads, kPad, at(4), at(6), 18, 57, 76, false, kPadPans);
  for (const syncs::Point& cue : {syncs::planetWordsD1, syncs::planetWordsA1, syncs::planetWordsC1,
                                  syncs::planetWordsD1Off, syncs::planetWordsA1Off, syncs::planetWordsC1Off,
                                  syncs::planetWordsD2, syncs::planetWordsA2, syncs::planetWordsB2,
                                  syncs::planetWordsD2Off, syncs::planetWordsA2Off, syncs::planetWordsB2Off})
    stab(s, h, at(cue), 50);
  drums(s, cSnare, kSnare, at(5, 60), at(6), "xxxx", 60, 0.8);

  // ---- main theme (6-9) ----
  hit(s, at(syncs::planetMoon));
  groove(s, at(6), at(10), true);
  bassLine(s, h, cBass, kBass, at(6), at(10), "..R-..O-..R-..O-", 2, 48);
  pads(s, h, kPads, kPad, at(6), at(10), 20, 57, 76, true, kPadPans);
  pump(s, kPads, at(6), at(9, 48), 24);
  melody(s, cLead, kLead, at(6), kThemeM, 48);
  melody(s, cLead, kLead, at(8), kThemeAnswer, 48);
  echo(s, cLead, cEcho, at(6), at(10), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(6), at(10), "0121312101213121", 64, 16, 4);
  hit(s, at(syncs::planetEmblemC), 60, 44);
  drums(s, cSnare, kSnare, at(7, 60), at(8), "xxxx", 60, 0.8);
  roll(s, cSnare, kSnare, at(9, 48), at(9, 63), at(9, 56), at(9, 60), 16, 50);

  // ---- second theme (10-13), fill into the planet's end at (13,58) ----
  hit(s, at(syncs::planetLastFlash));
  groove(s, at(10), at(13, 48), true);
  bassLine(s, h, cBass, kBass, at(10), at(13, 48), ".rRr.rRr.rOr.rRr", 2, 46);
  pads(s, h, kPads, kPad, at(10), at(syncs::planetEnd), 20, 57, 76, true, kPadPans);
  pump(s, kPads, at(10), at(13, 48), 24);
  melody(s, cLead, kLead, at(10), kThemeS, 48);
  melody(s, cLead, kLead, at(12), kThemeS, 48);
  echo(s, cLead, cEcho, at(10), at(13, 48), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(10), at(13, 48), "0123210312343210", 64, 16, 4);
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
  arpeggio(s, h, cArp, kPluck, at(14), at(18), "0.2.1.3.", 57, 16, 0);
  int n = 0;
  for (const syncs::Point& cue : syncs::translucentReadouts) blip(s, at(cue), n++);
  hit(s, at(syncs::translucentFlash1));
  drums(s, cKick, kKick, at(16), at(18), kHalfKick);
  drums(s, cSnare, kSnare, at(16), at(18), kHalfSnare, 60, 0.9);
  drums(s, cHat, kHat, at(16), at(18), "x.o.x.o.x.o.x.o.", 60, 0.7);
  bassLine(s, h, cBass, kBass, at(16), at(18), "R.......R..r....", 2, 44);
  melody(s, cBell, kBell, at(16), kThemeM, 36);
  roll(s, cSnare, kSnare, at(17, 48), at(17, 63), at(17, 56), at(17, 60), 14, 48);
  hit(s, at(syncs::translucentFlashEnv));
  groove(s, at(18), at(syncs::translucentFade), true);
  bassLine(s, h, cBass, kBass, at(18), at(syncs::translucentFade), "..R-..O-..R-..O-", 2, 46);
  melody(s, cLead, kLead, at(18), kThemeM, 48);
  melody(s, cLead, kLead, at(20), "A5 . . . . . C6 . . . A5 . G5 . F5 .  G5 . . . . . D5 . . . G5 . A5 . B5 . "
                                   "C6 . . . . . B5 . A5 . . . E5 . . .  - . . .", 48);
  echo(s, cLead, cEcho, at(18), at(21), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(18), at(syncs::translucentFade), "0121312101213121", 64, 16, 4);
  hit(s, at(syncs::translucentFlash3));
  // The object fades from (20,48): the beat drops out, the choir holds.
  s.note(at(syncs::translucentFade), cBass, pitch("A1"), kBass, 40);
  pads(s, h, kPads, kPad, at(syncs::translucentFade), at(syncs::translucentEnd), 24, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(syncs::translucentFade), at(syncs::translucentStrobe), "0.1.2.3.", 57, 18, 0);
  bassLine(s, h, cBass, kBass, at(21), at(syncs::translucentEnd), "R...............", 2, 40);
  // From (21,22) the object flickers: stuttering stabs and a roll into the hit on (21,48).
  for (int r = at(syncs::translucentStrobe); r < at(syncs::translucentEnd); r += 2) {
    stab(s, h, r, 22 + (r - at(syncs::translucentStrobe)));
    for (int ch : kStabs) s.effect(r, ch, xm::kExtended, 0x93);
  }
  roll(s, cSnare, kSnare, at(21, 32), at(syncs::translucentEnd), at(21, 40), at(21, 44), 16, 52);
  riser(s, cFx2, at(syncs::translucentStrobe), at(syncs::translucentEnd), 14, 6, 46);
  hit(s, at(syncs::translucentEnd));
  s.note(at(syncs::translucentEnd), cKick, 60, kKick, 64);
  s.note(at(syncs::translucentEnd), cBass, pitch("A1"), kBass, 46);
  pads(s, h, kPads, kChoir, at(syncs::translucentEnd), at(22), 30, 57, 76, true, kPadPans);

  // ---- mirror object (22-29) ----
  drums(s, cKick, kKick, at(22), at(24), kHalfKick, 60, 0.9);
  drums(s, cHat, kHat, at(22), at(24), kHats, 60, 0.6);
  bassLine(s, h, cBass, kBass, at(22), at(24), "R..R..R.R..R..R.", 2, 40);
  pads(s, h, kPads, kChoir, at(22), at(24), 24, 57, 76, false, kPadPans);
  arpeggio(s, h, cArp, kPluck, at(22), at(24), "0.1.2.1.3.2.1.2.", 57, 20, 8);
  for (int r : {at(syncs::mirrorLogos1), at(syncs::mirrorLogos1A), at(syncs::mirrorLogos1C)}) {
    stab(s, h, r, 52);
    s.note(r, cFx, 48, kImpact, 30);
  }
  roll(s, cSnare, kSnare, at(23, 40), at(23, 63), at(23, 52), at(23, 60), 12, 50);
  riser(s, cFx2, at(23, 33), at(23, 63), 14, 4, 46);
  hit(s, at(syncs::mirrorFlashA));
  groove(s, at(24), at(syncs::mirrorDepart), true);
  bassLine(s, h, cBass, kBass, at(24), at(29, 48), ".rRr.rRr.rOr.rRr", 2, 48);
  pads(s, h, kPads, kPad, at(24), at(syncs::mirrorEnd), 20, 57, 76, true, kPadPans);
  pump(s, kPads, at(24), at(syncs::mirrorDepart), 24);
  melody(s, cLead, kLead, at(24), kThemeT, 48);
  melody(s, cLead, kLead, at(26), kThemeT, 48);
  melody(s, cLead, kLead, at(28), kThemeT, 50);
  echo(s, cLead, cEcho, at(24), at(syncs::mirrorEnd), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(24), at(29, 48), "0121312101213121", 64, 16, 4);
  stab(s, h, at(syncs::mirrorObject), 56);
  s.note(at(syncs::mirrorObject), cFx, 60, kImpact, 44);
  stab(s, h, at(syncs::mirrorLogos2B), 52);
  hit(s, at(syncs::mirrorFlashB));
  hit(s, at(syncs::mirrorFlashC));
  // The object flies out from (28,48).
  drums(s, cKick, kKick, at(syncs::mirrorDepart), at(29, 48), "X...X...X...X.x.", 60, 0.9);
  drums(s, cHat, kHat, at(syncs::mirrorDepart), at(29, 48), "xxxxxxxxxxxxxxxx", 60, 0.6);
  riser(s, cFx2, at(syncs::mirrorDepart), at(syncs::mirrorEnd), 14, 6, 48);
  roll(s, cSnare, kSnare, at(29, 16), at(syncs::mirrorEnd), at(29, 32), at(29, 46), 12, 54);
  tomFill(s, cClap, at(syncs::mirrorEnd), 5, 1, 44);
  hit(s, at(syncs::mirrorEnd));
  s.note(at(syncs::mirrorEnd), cKick, 60, kKick, 64);
  silence(s, at(syncs::mirrorEnd) + 1, {cBass, cLead, cArp});

  // ---- 3D scene (30-37) ----
  hit(s, at(syncs::sceneFlash1));
  groove(s, at(30), at(37, 48), true);
  bassLine(s, h, cBass, kBass, at(30), at(syncs::sceneEnd), ".rRr.rRr.rOr.rRr", 2, 48);
  pads(s, h, kPads, kPad, at(30), at(38), 20, 57, 76, true, kPadPans);
  pump(s, kPads, at(30), at(37, 48), 24);
  melody(s, cLead, kLead, at(30), kThemeM, 50);
  melody(s, cLead, kLead, at(32), kThemeS, 50);
  melody(s, cLead, kLead, at(34), kThemeAnswer, 50);
  melody(s, cLead, kLead, at(36), kThemeM, 52);
  melody(s, cBell, kBell, at(36), kThemeM, 30);
  echo(s, cLead, cEcho, at(30), at(syncs::sceneEnd), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(30), at(37, 48), "0121312101213121", 64, 16, 4);
  hit(s, at(syncs::sceneFlash2));
  stab(s, h, at(syncs::sceneFast), 50);
  drums(s, cSnare, kSnare, at(syncs::sceneFast) + 1, at(syncs::sceneFlash3), "..,...,...,.,..,", 60, 1.0);
  hit(s, at(syncs::sceneFlash3));
  hit(s, at(syncs::sceneFlash4));
  tomFill(s, cSnare, at(syncs::sceneEnd), 13, 1, 50);
  drums(s, cKick, kKick, at(37, 48), at(syncs::sceneEnd), "X...X...X.X.X", 60, 1.0);
  hit(s, at(syncs::sceneEnd));
  s.note(at(syncs::sceneEnd), cKick, 60, kKick, 64);
  stab(s, h, at(syncs::sceneEnd), 54);

  // ---- tunnel (38-39) ----
  drums(s, cKick, kKick, at(38), at(39, 60), kFour);
  drums(s, cClap, kClap, at(38), at(39, 48), kBack, 60, 0.8);
  drums(s, cHat, kHat, at(38), at(40), "xoxoxoxoxoxoxoxo", 60, 0.7);
  drums(s, cOpen, kOpenHat, at(38), at(39, 48), kOpenOff, 60, 0.6);
  bassLine(s, h, cBass, kBass, at(38), at(40), "RrOrRrOrRrOrRrOr", 2, 46);
  arpeggio(s, h, cArp, kPluck, at(38), at(40), "0123456543210123", 57, 20, 4);
  echo(s, cArp, cEcho, at(38), at(40), 3, 0.4, 200);
  melody(s, cBell, kBell, at(38), kThemeAnswer, 30, -12);
  roll(s, cSnare, kSnare, at(39, 32), at(39, 63), at(39, 48), at(39, 56), 12, 54);
  riser(s, cFx2, at(39, 16), at(39, 63), 14, 4, 48);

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
  melody(s, cBell, kBell, at(40), kThemeM, 34, -12);
  melody(s, cBell, kBell, at(42), kThemeAnswer, 34, -12);
  echo(s, cBell, cEcho, at(40), at(44), 3, 0.4, 210);
  arpeggio(s, h, cArp, kPluck, at(40), at(44), "0.1.2.1.3.2.1.2.", 57, 20, 8);
  // The loop: a gentle groove under the themes on lead and pluck.
  drums(s, cKick, kKick, at(44), at(52), kFour, 60, 0.75);
  drums(s, cClap, kClap, at(44), at(52), kBack, 60, 0.6);
  drums(s, cOpen, kOpenHat, at(44), at(52), kOpenOff, 60, 0.45);
  bassLine(s, h, cBass, kBass, at(44), at(52), "..R-..O-..R-..O-", 2, 42);
  melody(s, cLead, kLead, at(44), kThemeS, 42);
  melody(s, cLead, kLead, at(48), kThemeAnswer, 42);
  melody(s, cLead, kLead, at(50), kThemeM, 42);
  echo(s, cLead, cEcho, at(44), at(52), 3, 0.4, 200);
  arpeggio(s, h, cArp, kPluck, at(44), at(52), "0121312101213121", 57, 16, 4);
  melody(s, cBell, kBell, at(46), kBreakBell, 28);
  melody(s, cBell, kBell, at(47), kBreakBell, 24);
  drums(s, cSnare, kSnare, at(47, 60), at(48), "xxxx", 60, 0.6);
  roll(s, cSnare, kSnare, at(51, 48), at(52), at(51, 56), at(51, 60), 10, 40);
  s.note(at(48), cCrash, 60, kCrash, 36);
  s.note(at(kRestart), cCrash, 60, kCrash, 36);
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
