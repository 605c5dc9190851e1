// The instrument set both modules are written for, numbered as the patterns refer to them.
#pragma once

#include "tools/mkdata/music/synth.h"
#include "tools/xmwriter/xmwriter.h"

namespace mkdata::music {

enum Ins : int {
  kKick = 1, kClap, kSnare, kHat, kOpenHat, kCrash, kTom, kImpact, kRiser,
  kBass, kPad, kLead, kPluck, kBell, kStab, kBlip, kChoir,
};

// Synthesises the kit and appends it to the module's instruments (numbered as Ins). The blip
// and the choir only when `full` (the first module does without them).
void addKit(xm::Module& module, const KitOptions& options, bool full);

}  // namespace mkdata::music
