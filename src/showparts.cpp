#include "src/showparts.h"

#include <cstring>

// Each part begins where the part before it ends: lights and planet at the top of their modules,
// the others at the sync point that ends the part before them.
const PartStart kPartStarts[kPartStartCount] = {
    {ShowPart::Lights, "lights", 1, nullptr},
    {ShowPart::Waves, "waves", 1, &syncs::lightsEnd},
    {ShowPart::Planet, "planet", 2, nullptr},
    {ShowPart::Translucent, "translucent", 2, &syncs::planetEnd},
    {ShowPart::Mirror, "mirror", 2, &syncs::translucentEnd},
    {ShowPart::Scene, "scene", 2, &syncs::mirrorEnd},
    {ShowPart::Tunnel, "tunnel", 2, &syncs::sceneEnd},
    {ShowPart::Credits, "credits", 2, &syncs::tunnelEnd},
};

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
