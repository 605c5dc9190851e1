// The check of the whole archive that the show runs before its first frame (files/integrity.h):
// every member decoded strictly, every ".pak" unpacked, and every member's SHA-256 against the
// digest file beside the built archive. It must stay well under a second.
#include <benchmark/benchmark.h>

#include <lzo/lzoconf.h>

#include <string>

#include "cfl/cfl.h"
#include "files/integrity.h"

namespace {

void BM_ArchiveCheck(benchmark::State& state, bool digests) {
  lzo_init();
  CFL archive;
  if (!archive.open(QBENCH_ARCHIVE)) {
    state.SkipWithError("the built archive does not open");
    return;
  }
  const std::string digestPath = digests ? std::string(QBENCH_ARCHIVE) + ".sha256" : "/nonexistent/none.sha256";
  for (auto _ : state) {
    const std::string fault = archiveFault(archive, digestPath);
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
  }
  state.SetLabel(digests ? "with the digest file" : "without a digest file");
}
BENCHMARK_CAPTURE(BM_ArchiveCheck, WithDigests, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveCheck, WithoutDigests, false)->Unit(benchmark::kMillisecond);

}  // namespace
