// Writes a copy of an archive whose module 2 is module 1 standing in for it, packed to exactly
// the length the show reads for module 2: module 1's payload, then incompressible bytes (which
// the player never reads: they lie past the module's end) until the LZO1X stream is that long.
// Without a digest file nothing but the module's own positions can tell the two apart.
//   standin_module IN.dat OUT.dat
#include <lzo/lzo1x.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/verify.h"
#include "files/members.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& payload) {
  Bytes out(payload.size() + payload.size() / 16 + 64 + 3);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint length = out.size();
  lzo1x_1_compress(payload.data(), payload.size(), out.data(), &length, work.data());
  out.resize(length);
  return out;
}

// Module 1's payload padded with `pad` bytes of a fixed noise.
Bytes padded(const Bytes& module, size_t pad) {
  Bytes payload = module;
  uint32_t x = 12345;
  for (size_t i = 0; i < pad; ++i) {
    x = x * 1103515245u + 12345u;
    payload.push_back(uint8_t(x >> 16));
  }
  return payload;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || lzo_init() != LZO_E_OK) return 2;
  CFL in;
  if (!in.open(argv[1])) return 1;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> packed1(in.loadMember(members::kModule1.name, size));
  if (!packed1) return 1;
  Bytes module(members::kModule1.unpacked);
  lzo_uint produced = module.size();
  if (lzo1x_decompress_safe(packed1.get(), size, module.data(), &produced, nullptr) != LZO_E_OK) return 1;
  module.resize(produced);

  // The stream grows by about a byte per byte of noise: search the pad for the exact length.
  const size_t target = members::kModule2.packed;
  size_t low = 0, high = members::kModule2.unpacked - module.size();
  Bytes stream;
  while (low <= high) {
    const size_t mid = (low + high) / 2;
    stream = pack(padded(module, mid));
    if (stream.size() == target) break;
    if (stream.size() < target) low = mid + 1; else high = mid - 1;
  }
  if (stream.size() != target) return 1;

  CFLWriter* out = CFLWriter::create(argv[2]);
  if (!out) return 1;
  for (const cfl::MemberInfo& m : cfl::storedMembers(in)) {
    uint32_t n = 0;
    std::unique_ptr<uint8_t[]> data(in.loadMember(m.name.c_str(), n));
    const bool two = m.name == members::kModule2.name;
    bool ok = false;
    if (data) out->add(m.name.c_str(), two ? stream.data() : data.get(), two ? uint32_t(stream.size()) : n,
                       m.word, &ok);
    if (!ok) return out->abandon(), 1;
  }
  return out->finish(0) ? 0 : 1;
}
