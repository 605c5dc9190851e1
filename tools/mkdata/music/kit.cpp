// The kit: synthesised voices wrapped as XM instruments with their envelopes.
//
// Envelope ticks: at speed 6 one tick is 2.5/tempo s (about 20 ms at 128 BPM); fade-out is the
// part of 65536 removed per tick after key-off.
#include "tools/mkdata/music/kit.h"

namespace mkdata::music {

void addKit(xm::Module& module, const KitOptions& o, bool full) {
  auto& out = module.instruments;
  uint32_t seed = o.seed * 1000;
  auto add = [&](const char* name, const Voice& v, int volume, int panning, xm::Envelope env = {},
                 int fadeout = 0) {
    out.push_back(instrument(name, toSample(v, name, volume, panning, ++seed), std::move(env), fadeout));
    return static_cast<int>(out.size());
  };
  // A one-shot that still fades on key-off (an enabled envelope is what makes fade-out work).
  const xm::Envelope hold = envelope({{0, 64}, {1, 64}}, 0);

  add("kick", synthKick(o), 64, 128);
  add("clap", synthClap(o), 52, 124);
  add("snare", synthSnare(o), 52, 132);
  add("closed hat", synthHat(o, false), 40, 150);
  add("open hat", synthHat(o, true), 40, 104);
  add("crash", synthCrash(o), 48, 128, hold, 0x300);
  add("tom", synthTom(o), 52, 128);
  add("impact", synthImpact(o), 64, 128);
  add("riser", synthNoiseLoop(o), 40, 128, hold, 0x800);
  add("bass", synthBass(o), 56, 128, envelope({{0, 64}, {8, 50}, {30, 42}}, 2), 0x1800);
  add("pad", synthPad(o), 40, 128, envelope({{0, 0}, {14, 40}, {34, 64}}, 2), 0x140);
  xm::Instrument& lead = out.emplace_back(instrument(
      "lead", toSample(synthLead(o), "lead", 44, 128, ++seed),
      envelope({{0, 0}, {2, 64}, {12, 52}}, 2), 0x500));
  lead.vibratoType = 0;
  lead.vibratoSweep = 40;
  lead.vibratoDepth = 3;
  lead.vibratoRate = 10;
  add("pluck", synthPluck(o), 44, 128, envelope({{0, 64}, {12, 36}, {40, 14}, {110, 0}}), 0x600);
  add("bell", synthBell(o), 44, 128, envelope({{0, 64}, {24, 38}, {90, 14}, {220, 0}}), 0x300);
  add("stab", synthStab(o), 44, 128, envelope({{0, 64}, {5, 44}, {18, 18}, {40, 0}}), 0x800);
  if (full) {
    add("blip", synthBlip(o), 40, 128);
    add("choir", synthChoir(o), 40, 128, envelope({{0, 0}, {24, 36}, {50, 64}}, 2), 0x120);
  }
}

}  // namespace mkdata::music
