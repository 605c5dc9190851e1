#include "src/showparts.h"

#include <cstring>

// Each part begins where the part before it ends: lights and planet at the top of their modules,
// the others at the sync flag that ends the part before them.
const PartStart kPartStarts[kPartStartCount] = {
    {ShowPart::Lights, "lights", 1, -1},      {ShowPart::Waves, "waves", 1, 2},
    {ShowPart::Planet, "planet", 2, -1},      {ShowPart::Translucent, "translucent", 2, 18},
    {ShowPart::Mirror, "mirror", 2, 24},      {ShowPart::Scene, "scene", 2, 53},
    {ShowPart::Tunnel, "tunnel", 2, 59},      {ShowPart::Credits, "credits", 2, 60},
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
