/*
 * Builds small XM modules for the music tests and runs music tools as child processes.
 * makeFixtureModule turns FixtureParams into a module with one looped square-wave instrument.
 * makeFixtureXm serialises that module with xm::writeXm and throws if the writer refuses it.
 * fixtureRowMs turns the same params into timing. runTool captures a command's combined output and
 * exit status.
 */
#include "tests/music/xm_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>
#include <string>

xm::Module makeFixtureModule(const FixtureParams& params) {
  xm::Module m;
  m.name = "fixture";
  m.channels = params.channels;
  m.speed = params.speed;
  m.tempo = params.tempo;
  m.restart = params.restart;
  m.orders = params.orders;
  for (int p = 0; p < params.patterns; ++p) {
    int n = m.addPattern(params.rows);
    for (int r = 0; r < params.rows; r += 4) {
      xm::Cell& c = m.patterns[static_cast<size_t>(n)].at(r, 0);
      // The pitch class walks with pattern and row, so patterns differ: pattern 1, row 4 gives (5
      // + 4) % 12 = 9 in octave 4.
      c.note = xm::note(4, (p * 5 + r) % 12);
      c.instrument = 1;
    }
  }
  xm::Instrument ins;
  ins.name = "square";
  xm::Sample s;
  s.name = "square";
  for (int i = 0; i < 64; ++i) s.pcm8.push_back(i < 32 ? 60 : -60);
  s.loop = xm::Loop::Forward;
  s.loopStart = 0;
  s.loopLength = 64;
  ins.samples.push_back(s);
  m.instruments.push_back(ins);
  return m;
}

std::vector<uint8_t> makeFixtureXm(const FixtureParams& params) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!xm::writeXm(makeFixtureModule(params), bytes, &error))
    throw std::runtime_error("fixture module: " + error);
  return bytes;
}

double fixtureRowMs(const FixtureParams& params, int order, int row) {
  // One tick lasts 2500/tempo ms, so the defaults (speed 3, tempo 125) give 3 × 20 = 60 ms per
  // row.
  const double rowMs = params.speed * 2500.0 / params.tempo;
  // This assumes every pattern has params.rows rows. With the defaults, order 1, row 2 gives (16 +
  // 2) × 60 = 1080 ms.
  return (order * params.rows + row) * rowMs;
}

ToolRun runTool(const std::string& commandLine) {
  const std::string cmd = commandLine + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  // If popen fails, the status stays -1 and the output stays empty.
  ToolRun r{-1, {}};
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // A child ended by a signal also reports -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
