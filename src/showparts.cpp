#include "src/showparts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    {ShowPart::Lights, "lights", 1, nullptr, {24, false}},
    {ShowPart::Waves, "waves", 1, &syncs::lightsEnd, {24, false}},
    {ShowPart::Planet, "planet", 2, nullptr, {24, false}},
    {ShowPart::Translucent, "translucent", 2, &syncs::planetEnd, {22, false}},
    {ShowPart::Mirror, "mirror", 2, &syncs::translucentEnd, {22, false}},
    {ShowPart::Scene, "scene", 2, &syncs::mirrorEnd, {19, true}},
    {ShowPart::Tunnel, "tunnel", 2, &syncs::sceneEnd, {20, true}},
    {ShowPart::Credits, "credits", 2, &syncs::tunnelEnd, {24, false}},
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

const Chapter kChapters[kChapterCount] = {
    {"lights", 6600},         {"waves", 66929},   {"planet", 181834}, {"animation 1", 277139},
    {"translucent", 279119}, {"animation 2", 331936}, {"mirror", 334409}, {"scene", 386744},
    {"tunnel", 441932},      {"credits", 456570},
};

int chapterAt(uint32_t ms) {
  int at = 0;
  for (int i = 0; i < kChapterCount; ++i)
    if (kChapters[i].firstMs <= ms) at = i;
  return at;
}

uint32_t partStartShowMs(ShowPart part) {
  // The chapter a --part start opens with: animation 1 for the translucent group, animation 2
  // for the mirror group, the part itself otherwise.
  const char* first = nullptr;
  switch (part) {
    case ShowPart::Translucent: first = "animation 1"; break;
    case ShowPart::Mirror: first = "animation 2"; break;
    default: first = partStart(part).name; break;
  }
  for (const Chapter& c : kChapters)
    if (!strcmp(c.name, first)) return c.firstMs;
  return 0;
}

std::string showTimeText(uint32_t ms) {
  const uint32_t tenths = (ms + 50) / 100;
  char text[32];
  snprintf(text, sizeof text, "%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

bool parseShowTime(const char* text, uint32_t& ms) {
  if (!text || !*text) return false;
  const char* colon = strchr(text, ':');
  auto number = [](const char* s, const char* end, double& out) {
    if (s == end) return false;
    bool dot = false, digit = false;
    for (const char* p = s; p < end; ++p) {
      if (*p == '.' && !dot) dot = true;
      else if (*p >= '0' && *p <= '9') digit = true;
      else return false;
    }
    if (!digit) return false;
    out = strtod(std::string(s, end).c_str(), nullptr);
    return true;
  };
  double minutes = 0, seconds = 0;
  const char* end = text + strlen(text);
  if (colon) {
    const char* m = text;
    for (const char* p = m; p < colon; ++p)
      if (*p < '0' || *p > '9') return false;
    if (m == colon || !number(colon + 1, end, seconds) || seconds >= 60) return false;
    minutes = strtod(std::string(m, colon).c_str(), nullptr);
  } else if (!number(text, end, seconds)) {
    return false;
  }
  const double total = (minutes * 60 + seconds) * 1000;
  if (total > 4.0e9) return false;
  ms = static_cast<uint32_t>(std::llround(total));
  return true;
}
