// Shared generator helpers.
#include "tools/mkdata/gen.h"

#include <fstream>
#include <mutex>

#include "files/frame.h"
#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {
// Recognises a PNG by its first two signature bytes, 0x89 followed by 'P'.
bool isPng(const Bytes& b) { return b.size() >= 4 && b[0] == 0x89 && b[1] == 'P'; }
// The bytes decide first, so a PNG or BMP member gets .png or .bmp whatever its name. Otherwise
// the text from the name's last dot is kept, and a name without a dot gets .bin.
std::string extOf(const Bytes& b, const std::string& name) {
  if (isPng(b)) return ".png";
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ".bmp";
  auto dot = name.rfind('.');
  return dot == std::string::npos ? ".bin" : name.substr(dot);
}
void writeAll(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
}  // namespace

// Indices beyond the palette become 0, black, so no read goes past the palette.
Rgb32 toPreview(const Indexed& img) {
  Rgb32 out{img.w, img.h, std::vector<uint32_t>(img.idx.size())};
  for (size_t i = 0; i < img.idx.size(); ++i)
    out.px[i] = img.idx[i] < img.pal.size() ? img.pal[img.idx[i]] : 0;
  return out;
}

void addImageJob(Registry& registry, std::string name, uint32_t word, std::string content,
                 std::function<ImageFile()> make) {
  // Shared by both callbacks: the job stores its preview here and the export callback reads it, so
  // the preview holds a picture only after the job has run.
  auto preview = std::make_shared<Rgb32>();
  // Copied before name is moved into addJob, because the export callback still needs it to choose
  // the extension.
  const std::string memberName = name;
  registry.addJob(
      std::move(name), word, std::move(content),
      [make = std::move(make), preview] {
        ImageFile f = make();
        *preview = std::move(f.preview);
        return std::move(f.file);
      },
      [preview, memberName](const std::filesystem::path& dir, const std::string& stem,
                            const Bytes& bytes) {
        writeAll(dir / (stem + extOf(bytes, memberName)), bytes);
        if (!isPng(bytes)) writePng(dir / (stem + ".preview.png"), *preview);
      });
}

void addPackedPicture(Registry& registry, std::string name, std::string content,
                      size_t packedTarget, std::function<Rgb32()> paint, int grain) {
  struct State {
    std::once_flag once;
    Rgb32 base;
    std::function<Rgb32()> paint;
  };
  // Held by every copy of the build lambda. call_once paints the base picture for the first knob
  // the fit evaluates and reuses it for every later knob, even if build runs on several threads.
  auto st = std::make_shared<State>();
  st->paint = std::move(paint);
  constexpr size_t kPixels = kFramePixels;
  FitParams params;
  params.targetPacked = packedTarget;
  params.capacity = kPixels * 4;
  params.knobMin = 0;
  // knob = region * 8 + variant: the region is how many colour bytes carry grain; the variant
  // reseeds the grain of the region's last bytes. Neighbouring knobs then give lengths that
  // scatter by a few bytes around the trend, so some knob lands exactly on the target.
  params.knobMax = static_cast<long>(kPixels * 3) * 8 + 7;
  params.knobGuess = static_cast<long>(kPixels * 3 / 2) * 8;
  params.bytesPerStep = 0.1;
  auto build = [st, grain](long knob) {
    std::call_once(st->once, [&] { st->base = st->paint(); });
    Bytes out(kPixels * 4, 0);
    // For example, knob 83 gives region 10 and variant 3. Colour bytes 0..9 get grain, and since
    // all of them lie within the last 48 bytes of the region, they use seed 101 + 3*7919.
    const long region = knob / 8;
    const uint32_t variant = static_cast<uint32_t>(knob % 8);
    for (size_t i = 0; i < kPixels; ++i) {
      uint32_t c = st->base.px[i];
      for (int ch = 0; ch < 3; ++ch) {
        int v = static_cast<int>((c >> (8 * ch)) & 255);
        // ch 0 is the low byte, blue, which comes last in reading order, hence 2 - ch. Pixel i is
        // stored as B, G, R and a zero fourth byte, the layout fromRawPixels reads back.
        const long byteIndex = static_cast<long>(i * 3 + (2 - ch));  // reading order R, G, B
        if (byteIndex < region) {
          // Film grain: a triangular distribution keeps most steps small.
          const uint32_t seed = byteIndex >= region - 48 ? 101U + variant * 7919U : 17U;
          uint32_t h = m::hash(static_cast<uint32_t>(byteIndex) * 2654435761U + seed);
          // The difference of two values in 0..grain spans -grain..grain, with small values most
          // likely; grain 2 gives -2..2.
          int g = static_cast<int>(h % (grain + 1)) - static_cast<int>((h >> 8) % (grain + 1));
          v += g;
        }
        out[i * 4 + ch] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
    return out;
  };
  registry.addPacked(std::move(name), cfl::kNone, std::move(content), params, build,
                     [](const std::filesystem::path& dir, const std::string& stem,
                        const Bytes& payload) {
                       writePng(dir / (stem + ".png"), fromRawPixels(payload, kFrameWidth, kFrameHeight));
                     });
}

}  // namespace mkdata
