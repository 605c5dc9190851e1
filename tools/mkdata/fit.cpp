// LZO1X packing and the exact-length fitting search.
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "tools/mkdata/mkdata.h"

namespace mkdata {

Bytes lzoPack(const Bytes& payload) {
  static const bool ready = lzo_init() == LZO_E_OK;
  if (!ready) fail("", "LZO does not initialise");
  Bytes out(payload.size() + payload.size() / 16 + 64 + 3);
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint outLen = out.size();
  static const unsigned char empty = 0;
  const unsigned char* src = payload.empty() ? &empty : payload.data();
  if (lzo1x_999_compress(src, payload.size(), out.data(), &outLen, work.data()) != LZO_E_OK)
    fail("", "LZO1X-999 fails on a payload of " + std::to_string(payload.size()) + " bytes");
  out.resize(outLen);
  return out;
}

bool lzoUnpack(const Bytes& stream, size_t capacity, Bytes& out) {
  out.assign(capacity, 0);
  lzo_uint len = capacity;
  if (stream.empty()) return false;
  int r = lzo1x_decompress_safe(stream.data(), stream.size(), out.data(), &len, nullptr);
  if (r != LZO_E_OK) return false;
  out.resize(len);
  return true;
}

FitResult fitPacked(const PayloadBuilder& build, const FitParams& params) {
  FitResult res;
  const long target = static_cast<long>(params.targetPacked);
  std::map<long, long> seen;  // knob -> packed length

  auto fail = [&](std::string why) {
    res.ok = false;
    res.error = std::move(why);
    return res;
  };
  // Evaluates one knob; true when it hit the target (res then holds the result).
  std::string evalError;
  // Knob steps that leave the payload unchanged are common in the fine scan; their length is
  // known without compressing again.
  std::map<uint64_t, long> byContent;
  auto contentHash = [](const Bytes& b) {
    uint64_t h = 1469598103934665603ULL;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ULL;
    return h ^ b.size();
  };
  auto eval = [&](long k, long& len) -> bool {
    Bytes payload = build(k);
    const uint64_t ch = contentHash(payload);
    if (auto it = byContent.find(ch); it != byContent.end()) {
      len = it->second;
      seen[k] = len;
      return false;  // an identical payload missed the target before
    }
    if (payload.size() > params.capacity) {
      evalError = "payload of " + std::to_string(payload.size()) + " bytes exceeds the capacity " +
                  std::to_string(params.capacity);
      len = -1;
      return false;
    }
    Bytes packed = lzoPack(payload);
    ++res.compressions;
    if (packed.empty()) {
      evalError = "LZO1X-999 failed";
      len = -1;
      return false;
    }
    len = static_cast<long>(packed.size());
    seen[k] = len;
    byContent[ch] = len;
    if (std::getenv("MKDATA_TRACE")) std::fprintf(stderr, "fit: knob %ld -> %ld (target %ld)\n", k, len, target);
    if (len == target) {
      res.ok = true;
      res.knob = k;
      res.payload = std::move(payload);
      res.packed = std::move(packed);
      return true;
    }
    return false;
  };

  const long kMin = params.knobMin, kMax = std::max(params.knobMin, params.knobMax);
  long k = std::clamp(params.knobGuess, kMin, kMax);
  long len = 0;
  if (eval(k, len)) return res;
  if (len < 0) return fail(evalError);

  // Phase 1: secant steps. The slope comes from the tightest bracket around the target, or from
  // the last two points, or from the caller's estimate.
  double slope = params.bytesPerStep > 0 ? params.bytesPerStep : 1.0;
  long prevK = k, prevLen = len;
  bool haveprev = false;
  while (res.compressions < params.maxCompressions) {
    long lo = kMin - 1, hi = kMax + 1;
    long loLen = 0, hiLen = 0;
    for (auto [kk, ll] : seen) {
      if (ll < target && kk > lo) lo = kk, loLen = ll;
      if (ll > target && kk < hi) hi = kk, hiLen = ll;
    }
    const bool bracket = lo >= kMin && hi <= kMax && lo < hi;
    if (bracket && hiLen != loLen) slope = double(hiLen - loLen) / double(hi - lo);
    else if (haveprev && k != prevK && len != prevLen) slope = double(len - prevLen) / double(k - prevK);
    if (!(slope > 1e-9)) slope = params.bytesPerStep > 0 ? params.bytesPerStep : 1.0;

    // From the point closest to the target.
    long bestK = k, bestD = std::labs(len - target);
    for (auto [kk, ll] : seen)
      if (std::labs(ll - target) < bestD) bestK = kk, bestD = std::labs(ll - target);
    const long bestLen = seen[bestK];
    double stepD = double(target - bestLen) / slope;
    long step = std::lround(stepD);
    if (step == 0) step = target > bestLen ? 1 : -1;
    long next = std::clamp(bestK + step, kMin, kMax);
    if (bracket) {
      if (next <= lo || next >= hi) next = lo + (hi - lo) / 2;
      if (next <= lo || next >= hi) break;  // adjacent bracket: only a scan can help
    } else if ((next == kMax && seen.count(kMax) && seen[kMax] < target) ||
               (next == kMin && seen.count(kMin) && seen[kMin] > target)) {
      return fail("target " + std::to_string(target) + " is outside the knob's reach (" +
                  std::to_string(seen.begin()->second) + ".." +
                  std::to_string(seen.rbegin()->second) + " bytes)");
    }
    if (seen.count(next)) break;
    prevK = k, prevLen = len, haveprev = true;
    const int before = res.compressions;
    k = next;
    if (eval(k, len)) return res;
    if (len < 0) return fail(evalError);
    if (res.compressions == before) break;  // the step changed nothing: scan instead
    if (std::labs(len - target) <= 2 && bracket && hi - lo <= 4) break;
  }

  // Phase 2: the length is not strictly monotone in the knob, so scan outwards from the point
  // closest to the target, each way only while that side has not run well past the target.
  long centre = k, bestD = std::labs(len - target);
  for (auto [kk, ll] : seen)
    if (std::labs(ll - target) < bestD) centre = kk, bestD = std::labs(ll - target);
  const long margin = 24;
  bool up = true, down = true;
  for (long d = 1; res.compressions < params.maxCompressions && d <= 20000 && (up || down); ++d) {
    for (int side = 0; side < 2; ++side) {
      bool& open = side == 0 ? up : down;
      const long cand = side == 0 ? centre + d : centre - d;
      if (!open) continue;
      if (cand < kMin || cand > kMax) {
        open = false;
        continue;
      }
      if (!seen.count(cand)) {
        if (res.compressions >= params.maxCompressions) break;
        if (eval(cand, len)) return res;
        if (len < 0) return fail(evalError);
      }
      const long l = seen[cand];
      if (side == 0 ? l > target + margin : l < target - margin) open = false;
    }
  }
  return fail("no knob gave exactly " + std::to_string(target) + " bytes after " +
              std::to_string(res.compressions) + " compressions (closest " +
              std::to_string(seen[centre]) + " at knob " + std::to_string(centre) + ")");
}

}  // namespace mkdata
