// Every sync point of the two music modules, named once: where it lies in its module (order,
// row), what happens there and which part reads it. The show registers and reads its flags from
// here, the content builder writes its musical accents and the scene's keys at these positions,
// and the tests look positions up here, so a position is never typed twice.
//
// A point's flag is its number within its module, the index the music layer stores it under.
// Registration follows the flag numbers, except that flag 50 goes before flag 49 (see the tables
// at the end). Two points may share a position; reaching it sets both flags.
#pragma once

#include <cstdint>
#include <functional>

namespace syncs {

// The part that reads a point's flag.
enum class Reader : uint8_t { Lights, Waves, Planet, Translucent, Mirror, Scene, Tunnel, Credits, None };

struct Point {
  uint8_t module;  // 1 or 2
  uint8_t flag;
  uint8_t order;
  uint8_t row;
  Reader reader;
};

constexpr bool operator==(const Point& a, const Point& b) {
  return a.module == b.module && a.flag == b.flag && a.order == b.order && a.row == b.row &&
         a.reader == b.reader;
}

// Whether a part waits for the music to reach `p`: every point but those no part reads and the
// two the credits raise themselves when they start.
constexpr bool partWaitsFor(const Point& p) {
  return p.reader != Reader::None && p.reader != Reader::Credits;
}

// The part that reads a point, as --part names it ("none" for a point no part reads).
constexpr const char* readerName(Reader r) {
  constexpr const char* kNames[] = {"lights", "waves",  "planet", "translucent", "mirror",
                                    "scene",  "tunnel", "credits", "none"};
  return kNames[static_cast<int>(r)];
}
// How a part's pure logic asks whether the music has passed a point: the part hands it the
// show's own question (syncSeen in src/toolkit/partlink.h), a test a list of passed points.
using Seen = std::function<bool(const Point&)>;

// Whether `a` lies strictly before `b` in playback (the modules play their order lists straight
// through, so order then row is playback order).
constexpr bool before(const Point& a, const Point& b) {
  return a.order < b.order || (a.order == b.order && a.row < b.row);
}

// ---- module 1: the lights and the waves ---------------------------------------------------------
inline constexpr Point lightsKick{1, 0, 4, 0, Reader::Lights};       // two lights kick, three grey frames
inline constexpr Point lightsBurnOut{1, 1, 6, 32, Reader::Lights};   // the lights swell until the screen burns out
inline constexpr Point lightsEnd{1, 2, 7, 48, Reader::Lights};       // the lights part ends
inline constexpr Point wavesPicture{1, 3, 8, 3, Reader::Waves};      // the picture starts fading in
inline constexpr Point wavesBlend{1, 4, 10, 0, Reader::Waves};       // a white frame; the 3D view blends in
inline constexpr Point wavesSlide{1, 5, 12, 0, Reader::Waves};       // the camera slides, then the flight
inline constexpr Point wavesEmblem{1, 6, 16, 2, Reader::Waves};      // two white frames; the emblem blinks
inline constexpr Point wavesEmblemStop{1, 7, 19, 61, Reader::Waves}; // the emblem stops
inline constexpr Point wavesFade{1, 8, 20, 0, Reader::Waves};        // fade to black
inline constexpr Point wavesEnd{1, 9, 21, 48, Reader::Waves};        // the waves part ends

// ---- module 2: the planet ------------------------------------------------------------------------
inline constexpr Point planetStrobe{2, 0, 3, 5, Reader::Planet};     // phase 1: the film strobes grey
inline constexpr Point planetFlash{2, 1, 3, 62, Reader::Planet};     // phase 1: white flash
inline constexpr Point planetPhase2{2, 2, 4, 0, Reader::Planet};     // the scene alone, with motion blur
// First logo group: word D, then A and C join; then each goes in the same order.
inline constexpr Point planetWordsD1{2, 3, 4, 8, Reader::Planet};
inline constexpr Point planetWordsA1{2, 4, 4, 16, Reader::Planet};
inline constexpr Point planetWordsC1{2, 5, 4, 24, Reader::Planet};
inline constexpr Point planetWordsD1Off{2, 6, 4, 40, Reader::Planet};
inline constexpr Point planetWordsA1Off{2, 7, 4, 48, Reader::Planet};
inline constexpr Point planetWordsC1Off{2, 8, 4, 56, Reader::Planet};
// Second logo group (ends the first): word D, then A and B join; then each goes.
inline constexpr Point planetWordsD2{2, 9, 5, 8, Reader::Planet};
inline constexpr Point planetWordsA2{2, 10, 5, 16, Reader::Planet};
inline constexpr Point planetWordsB2{2, 11, 5, 24, Reader::Planet};
inline constexpr Point planetWordsD2Off{2, 12, 5, 40, Reader::Planet};
inline constexpr Point planetWordsA2Off{2, 13, 5, 48, Reader::Planet};
inline constexpr Point planetWordsB2Off{2, 14, 5, 56, Reader::Planet};
inline constexpr Point planetMoon{2, 15, 6, 0, Reader::Planet};      // logos end; camera jump, flash, emblem B
inline constexpr Point planetEmblemC{2, 16, 8, 0, Reader::Planet};   // flash, emblem C
inline constexpr Point planetLastFlash{2, 17, 10, 0, Reader::Planet}; // flash; the emblems end
inline constexpr Point planetEnd{2, 18, 13, 58, Reader::Planet};     // the planet part ends

// ---- module 2: the translucent object ------------------------------------------------------------
inline constexpr Point translucentFlash1{2, 19, 16, 0, Reader::Translucent};   // pale flash
inline constexpr Point translucentFlashEnv{2, 20, 18, 0, Reader::Translucent}; // pale flash; environment mapping
inline constexpr Point translucentFlash3{2, 21, 20, 0, Reader::Translucent};   // pale flash
inline constexpr Point translucentFade{2, 22, 20, 48, Reader::Translucent};    // the object fades out
inline constexpr Point translucentStrobe{2, 23, 21, 22, Reader::Translucent};  // the object shows on even frames only
inline constexpr Point translucentEnd{2, 24, 21, 48, Reader::Translucent};     // the translucent part ends
inline constexpr Point breakdownStart{2, 25, 14, 0, Reader::None};             // the breakdown begins; read by no part
// Readout blinks, one each (flags 26 .. 40).
inline constexpr Point translucentReadout0{2, 26, 14, 32, Reader::Translucent};
inline constexpr Point translucentReadout1{2, 27, 15, 0, Reader::Translucent};
inline constexpr Point translucentReadout2{2, 28, 15, 32, Reader::Translucent};
inline constexpr Point translucentReadout3{2, 29, 16, 0, Reader::Translucent};
inline constexpr Point translucentReadout4{2, 30, 16, 32, Reader::Translucent};
inline constexpr Point translucentReadout5{2, 31, 16, 63, Reader::Translucent};
inline constexpr Point translucentReadout6{2, 32, 17, 31, Reader::Translucent};
inline constexpr Point translucentReadout7{2, 33, 18, 0, Reader::Translucent};
inline constexpr Point translucentReadout8{2, 34, 18, 31, Reader::Translucent};
inline constexpr Point translucentReadout9{2, 35, 18, 63, Reader::Translucent};
inline constexpr Point translucentReadout10{2, 36, 19, 31, Reader::Translucent};
inline constexpr Point translucentReadout11{2, 37, 20, 0, Reader::Translucent};
inline constexpr Point translucentReadout12{2, 38, 20, 31, Reader::Translucent};
inline constexpr Point translucentReadout13{2, 39, 20, 63, Reader::Translucent};
inline constexpr Point translucentReadout14{2, 40, 21, 31, Reader::Translucent};
constexpr int kTranslucentReadoutCount = 15;
inline constexpr Point translucentReadouts[kTranslucentReadoutCount] = {
    translucentReadout0,  translucentReadout1,  translucentReadout2,  translucentReadout3,
    translucentReadout4,  translucentReadout5,  translucentReadout6,  translucentReadout7,
    translucentReadout8,  translucentReadout9,  translucentReadout10, translucentReadout11,
    translucentReadout12, translucentReadout13, translucentReadout14,
};

// ---- module 2: the mirror object -----------------------------------------------------------------
inline constexpr Point mirrorSectionStart{2, 41, 22, 0, Reader::None};   // the mirror's section begins; read by no part
inline constexpr Point mirrorLogos1{2, 42, 22, 32, Reader::Mirror};      // first logo group: word D
inline constexpr Point mirrorLogos1A{2, 43, 23, 0, Reader::Mirror};      //   word A joins
inline constexpr Point mirrorLogos1C{2, 44, 23, 32, Reader::Mirror};     //   word C joins
inline constexpr Point mirrorFlashA{2, 45, 24, 0, Reader::Mirror};       // pale flash
inline constexpr Point mirrorLogos2{2, 46, 24, 1, Reader::Mirror};       // second logo group: word D
inline constexpr Point mirrorLogos2A{2, 47, 24, 32, Reader::Mirror};     //   word A joins
inline constexpr Point mirrorLogos2B{2, 48, 25, 0, Reader::Mirror};      //   word B joins
inline constexpr Point mirrorFlashB{2, 49, 26, 0, Reader::Mirror};       // pale flash; ends the second logo group
inline constexpr Point mirrorObject{2, 50, 24, 32, Reader::Mirror};      // the object shows and flies in
inline constexpr Point mirrorFlashC{2, 51, 28, 0, Reader::Mirror};       // pale flash
inline constexpr Point mirrorDepart{2, 52, 28, 48, Reader::Mirror};      // the orbit stops; the object flies out
inline constexpr Point mirrorEnd{2, 53, 29, 53, Reader::Mirror};         // the mirror part ends

// ---- module 2: the 3D scene, the tunnel and the credits ------------------------------------------
inline constexpr Point sceneFlash1{2, 54, 30, 0, Reader::Scene};    // flash; the core bursts into spikes
inline constexpr Point sceneFlash2{2, 55, 32, 0, Reader::Scene};    // flash; emblem A blinks slowly
inline constexpr Point sceneFast{2, 56, 33, 21, Reader::Scene};     // emblem A blinks fast
inline constexpr Point sceneFlash3{2, 57, 34, 0, Reader::Scene};    // flash; emblem A stops, emblem C starts
inline constexpr Point sceneFlash4{2, 58, 36, 0, Reader::Scene};    // flash; emblem C stops
inline constexpr Point sceneEnd{2, 59, 37, 61, Reader::Scene};      // the 3D scene part ends
inline constexpr Point tunnelEnd{2, 60, 40, 0, Reader::Tunnel};     // the tunnel part ends
// The credits set these two themselves when they start, so their waits pass at once.
inline constexpr Point creditsGreetings{2, 61, 42, 0, Reader::Credits};  // the greetings may scroll
inline constexpr Point creditsNames{2, 62, 47, 0, Reader::Credits};      // the credits may follow

// ---- the tables, in registration order -----------------------------------------------------------
constexpr int kModule1Count = 10;
constexpr int kModule2Count = 63;

inline constexpr Point kModule1[kModule1Count] = {
    lightsKick, lightsBurnOut, lightsEnd, wavesPicture, wavesBlend,
    wavesSlide, wavesEmblem,   wavesEmblemStop, wavesFade, wavesEnd,
};

inline constexpr Point kModule2[kModule2Count] = {
    planetStrobe,         planetFlash,          planetPhase2,         planetWordsD1,
    planetWordsA1,        planetWordsC1,        planetWordsD1Off,     planetWordsA1Off,
    planetWordsC1Off,     planetWordsD2,        planetWordsA2,        planetWordsB2,
    planetWordsD2Off,     planetWordsA2Off,     planetWordsB2Off,     planetMoon,
    planetEmblemC,        planetLastFlash,      planetEnd,            translucentFlash1,
    translucentFlashEnv,  translucentFlash3,    translucentFade,      translucentStrobe,
    translucentEnd,       breakdownStart,       translucentReadout0,  translucentReadout1,
    translucentReadout2,  translucentReadout3,  translucentReadout4,  translucentReadout5,
    translucentReadout6,  translucentReadout7,  translucentReadout8,  translucentReadout9,
    translucentReadout10, translucentReadout11, translucentReadout12, translucentReadout13,
    translucentReadout14, mirrorSectionStart,   mirrorLogos1,         mirrorLogos1A,
    mirrorLogos1C,        mirrorFlashA,         mirrorLogos2,         mirrorLogos2A,
    mirrorLogos2B,        mirrorObject,         mirrorFlashB,         mirrorFlashC,
    mirrorDepart,         mirrorEnd,            sceneFlash1,          sceneFlash2,
    sceneFast,            sceneFlash3,          sceneFlash4,          sceneEnd,
    tunnelEnd,            creditsGreetings,     creditsNames,
};

// Each table holds every flag of its module once, under the right module number.
constexpr bool tableHoldsEveryFlag(const Point* table, int count, int module) {
  for (int flag = 0; flag < count; ++flag) {
    int seen = 0;
    for (int i = 0; i < count; ++i)
      if (table[i].flag == flag && table[i].module == module) ++seen;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(tableHoldsEveryFlag(kModule1, kModule1Count, 1));
static_assert(tableHoldsEveryFlag(kModule2, kModule2Count, 2));

}  // namespace syncs
