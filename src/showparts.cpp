#include "src/showparts.h"

#include <cstring>

// Each part begins where the part before it ends: lights and planet at the top of their modules,
// the others at the sync point that ends the part before them.
//
// The qualities keep each part's frames at 38 dB or more on average (PSNR in RGB, with a margin
// of about half a decibel or more) from the show's own frames scaled by nearest neighbour,
// measured part by part: the textured 3D parts need much finer steps than the rest, with
// trellis (about 0.2 dB for a few percent more time), and the planet, which costs the most bits
// after the scene, is held to what it needs so the whole show keeps within its size.
const PartStart kPartStarts[kPartStartCount] = {
    {ShowPart::Lights, "lights", 1, nullptr, {24, false}, 6600},
    {ShowPart::Waves, "waves", 1, &syncs::lightsEnd, {24, false}, 66929},
    {ShowPart::Planet, "planet", 2, nullptr, {24, false}, 181834},
    {ShowPart::Translucent, "translucent", 2, &syncs::planetEnd, {22, false}, 277139},
    {ShowPart::Mirror, "mirror", 2, &syncs::translucentEnd, {22, false}, 331936},
    {ShowPart::Scene, "scene", 2, &syncs::mirrorEnd, {19, true}, 386744},
    {ShowPart::Tunnel, "tunnel", 2, &syncs::sceneEnd, {20, true}, 441932},
    {ShowPart::Credits, "credits", 2, &syncs::tunnelEnd, {24, false}, 456570},
};

namespace {
ShowPart g_group = ShowPart::Lights;
}

void enterGroup(ShowPart group) { g_group = group; }
ShowPart runningGroup() { return g_group; }

const PartStart* findPartStart(const char* name) {
  for (const PartStart& p : kPartStarts)
    if (name && !strcmp(name, p.name)) return &p;
  return nullptr;
}

const PartStart& partStart(ShowPart part) {
  for (const PartStart& p : kPartStarts)
    if (p.part == part) return p;
  return kPartStarts[0];
}
