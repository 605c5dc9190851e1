// Packs the two music modules into their ".pak" members.
//
// The payload is the XM file followed by padding: the program unpacks the member into a block
// of fixed size and hands the whole block to the player, which reads the module by its own
// headers and ignores what follows. The padding is the fitting knob: `knob` bytes of
// incompressible noise, so the packed length grows about one byte per step and the fitting
// search can land on the exact length.
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/modplayer.h"
#include "tools/mkdata/mkmath.h"
#include "tools/mkdata/music/music.h"
#include "files/members.h"

namespace mkdata {

namespace {

struct ModuleParams {
  const char* member;
  const char* content;
  size_t packed;
  size_t capacity;
  uint32_t seed;
  std::vector<uint8_t> (*build)();
  double previewSeconds;  // how much of the module the WAV preview plays
};

// The XM bytes of one module, built once and shared by its payload builder and its exporter.
struct Cache {
  std::once_flag once;
  Bytes xm;
  const Bytes& get(std::vector<uint8_t> (*build)()) {
    std::call_once(once, [&] { xm = build(); });
    return xm;
  }
};

Bytes padded(const Bytes& xm, long knob, uint32_t seed) {
  Bytes out = xm;
  m::Rng rng(seed);
  out.reserve(xm.size() + static_cast<size_t>(knob));
  for (long i = 0; i < knob; i += 8) {
    uint64_t v = rng.next();
    for (int b = 0; b < 8 && i + b < knob; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  return out;
}

// Renders `seconds` of the module through the show's player in virtual time into a WAV file.
bool writePreview(const Bytes& xm, const std::filesystem::path& path, double seconds) {
  clockSetMode(ClockMode::Virtual);
  clockSetNow(0);
  if (!modInit(-1, 44100, 0)) return false;
  bool ok = modMusicLoad(true, xm.data(), 0, static_cast<uint32_t>(xm.size()), kModRamp | kModLoop);
  ModWavWriter wav;
  ok = ok && wav.open(path.string().c_str(), 44100);
  if (ok) {
    modSetSink(ModWavWriter::sink, &wav);
    modMusicPlay();
    const uint32_t end = static_cast<uint32_t>(seconds * 1000.0);
    for (uint32_t t = 0; t < end; t += 20) waitUntil(timeGetTime() + 20);
    modSetSink(nullptr, nullptr);
    ok = wav.close();
  }
  modFree();
  return ok;
}

void addModule(Registry& registry, const ModuleParams& params) {
  auto cache = std::make_shared<Cache>();
  FitParams fit;
  fit.targetPacked = params.packed;
  fit.capacity = params.capacity;
  fit.knobMin = 0;
  fit.knobMax = static_cast<long>(params.capacity);
  // Noise packs to slightly more than itself; the module packs to about 80% of itself.
  fit.knobGuess = static_cast<long>(params.packed) - static_cast<long>(params.capacity / 4);
  fit.bytesPerStep = 1.0;
  const auto build = params.build;
  const uint32_t seed = params.seed;
  registry.addPacked(
      params.member, cfl::kNone, params.content, fit,
      [cache, build, seed](long knob) { return padded(cache->get(build), knob, seed); },
      [cache, build, seconds = params.previewSeconds](const std::filesystem::path& dir,
                                                    const std::string& stem, const Bytes&) {
        const Bytes& xm = cache->get(build);
        std::string why;
        if (!writeWhole(dir / (stem + ".xm"), xm, why)) fail((dir / (stem + ".xm")).string(), why);
        if (!writePreview(xm, dir / (stem + ".wav"), seconds))
          fail((dir / (stem + ".wav")).string(), "can't write the preview");
      });
}

}  // namespace

void addMusicMembers(Registry& registry) {
  // Previews run a little past the last sync each part waits on.
  addModule(registry, {members::kModule1.name, "XM module 1 (lights, waves)", members::kModule1.packed,
                       members::kModule1.unpacked, 0x51A1,
                       &music::buildModule1, 170});
  addModule(registry, {members::kModule2.name, "XM module 2 (planet to credits)", members::kModule2.packed,
                       members::kModule2.unpacked,
                       0x51A2, &music::buildModule2, 400});
}

}  // namespace mkdata
