// Member decoding speed: the archive's pipeline against the bare library calls on the same bytes.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cfl/cfl.h"

namespace {

// 1 MiB of picture-like data: 32-bit pixels in a blocky pattern with sparse noise, which both
// coders pack several times over (the ratio is reported with each result).
std::vector<uint8_t> payload() {
  // Bytes are read as 320-pixel rows of 4-byte pixels: i/4 is the pixel, i%4 the channel.
  std::vector<uint8_t> b(1 << 20);
  uint32_t x = 12345;
  for (size_t i = 0; i < b.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const size_t px = (i / 4) % 320, py = (i / 4) / 320, channel = i % 4;
    // Channel 3 is always 0; the others take one value per 8x8 block, cut to 8 bits on the next
    // line. For pixel (9, 0), channel 1: (1 ^ 0) * 17 + 40 = 57.
    const uint32_t base = channel == 3 ? 0 : uint32_t(((px / 8) ^ (py / 8)) * 17 + channel * 40);
    // Noise is added only when the top five bits of x are zero, about one byte in 32, and is 0 to
    // 15.
    b[i] = uint8_t(base + ((x >> 27) == 0 ? (x >> 20) & 15 : 0));
  }
  return b;
}

struct Packed {
  std::vector<uint8_t> data;
  CFLRecord zlib, lzo;  // records with the handlers' 4-byte size header
  std::string archive;  // an archive file holding both as members
};

const Packed& packed() {
  // Built once, on the first call from whichever benchmark runs first, so the encodes and the
  // archive file stay outside every timed loop.
  static Packed p = [] {
    Packed p;
    p.data = payload();
    uint32_t w = cfl::kZlib;
    p.zlib = cfl::encodeBlock(p.data.data(), uint32_t(p.data.size()), w);
    w = cfl::kLZO1X;
    p.lzo = cfl::encodeBlock(p.data.data(), uint32_t(p.data.size()), w);
    p.archive = "/tmp/cfl_bench_" + std::to_string(getpid()) + ".dat";
    CFLWriter* writer = CFLWriter::create(p.archive.c_str());
    writer->add("zlib", p.data.data(), uint32_t(p.data.size()), cfl::kZlib);
    writer->add("lzo", p.data.data(), uint32_t(p.data.size()), cfl::kLZO1X);
    writer->finish(cfl::kNone);
    atexit([] { unlink(packed().archive.c_str()); });
    return p;
  }();
  return p;
}

void report(benchmark::State& state, const CFLRecord& rec) {
  // Throughput counts decoded bytes, so the bare, pipeline and member results compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed().data.size()));
  // rec.size includes the 4-byte header; a 102400-byte record would give a ratio of 10.24.
  state.counters["ratio"] = double(packed().data.size()) / rec.size;
}

void BM_ZlibBare(benchmark::State& state) {
  const Packed& p = packed();
  std::vector<uint8_t> out(p.data.size());
  for (auto _ : state) {
    uLongf n = uLongf(out.size());
    // The bare call skips the 4-byte header and is given only the coder's stream; n starts at the
    // buffer's capacity and comes back as the length written.
    if (uncompress(out.data(), &n, p.zlib.data.get() + 4, p.zlib.size - 4) != Z_OK)
      state.SkipWithError("uncompress");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, p.zlib);
}

void BM_ZlibPipeline(benchmark::State& state) {
  const Packed& p = packed();
  for (auto _ : state) {
    // r is released at the end of each iteration, so releasing what it owns is timed along with
    // the decode.
    CFLRecord r = cfl::decodeBlock(p.zlib, cfl::kZlib);
    if (!r) state.SkipWithError("decodeBlock");
    benchmark::DoNotOptimize(r.data.get());
  }
  report(state, p.zlib);
}

void BM_LZO1XBare(benchmark::State& state) {
  const Packed& p = packed();
  std::vector<uint8_t> out(p.data.size());
  for (auto _ : state) {
    lzo_uint n = out.size();
    // The safe variant checks input and output bounds; LZO decompression takes no work memory,
    // hence the null last argument.
    if (lzo1x_decompress_safe(p.lzo.data.get() + 4, p.lzo.size - 4, out.data(), &n, nullptr) !=
        LZO_E_OK)
      state.SkipWithError("lzo1x_decompress_safe");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, p.lzo);
}

void BM_LZO1XPipeline(benchmark::State& state) {
  const Packed& p = packed();
  for (auto _ : state) {
    CFLRecord r = cfl::decodeBlock(p.lzo, cfl::kLZO1X);
    if (!r) state.SkipWithError("decodeBlock");
    benchmark::DoNotOptimize(r.data.get());
  }
  report(state, p.lzo);
}

// The whole member read: open the archive file, read the record, decode (file in page cache).
void BM_Member(benchmark::State& state, const char* name, const CFLRecord& rec) {
  CFL cfl;
  // Opening the archive stays outside the loop; only finding, reading and decoding the member is
  // timed.
  if (!cfl.open(packed().archive.c_str())) return state.SkipWithError("open");
  for (auto _ : state) {
    uint32_t size = 0;
    // The returned buffer belongs to the caller and is freed with delete[] each iteration.
    uint8_t* block = cfl.loadMember(name, size);
    if (!block) state.SkipWithError("loadMember");
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
  report(state, rec);
}

void BM_ZlibMember(benchmark::State& state) { BM_Member(state, "zlib", packed().zlib); }
void BM_LZO1XMember(benchmark::State& state) { BM_Member(state, "lzo", packed().lzo); }

BENCHMARK(BM_ZlibBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibPipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZO1XBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZO1XPipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZO1XMember)->Unit(benchmark::kMillisecond);

}  // namespace
