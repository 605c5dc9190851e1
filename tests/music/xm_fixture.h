// Small XM modules for the music tests, built with xmwriter.
#pragma once

#include <string>

#include <cstdint>
#include <vector>

#include "tools/xmwriter/xmwriter.h"

struct FixtureParams {
  int channels = 4;
  int speed = 3;     // ticks per row
  int tempo = 125;   // 125 BPM: 20 ms ticks (882 frames at 44100 Hz)
  int rows = 16;     // rows of every pattern
  int patterns = 2;
  std::vector<uint8_t> orders{0, 1};
  int restart = 0;
};

// One instrument with a short looped square-wave sample, struck every 4 rows on channel 0.
xm::Module makeFixtureModule(const FixtureParams& params = {});
std::vector<uint8_t> makeFixtureXm(const FixtureParams& params = {});

// Milliseconds from the start to (order, row) for a fixture without jumps.
double fixtureRowMs(const FixtureParams& params, int order, int row);

// A music tool's command line run by the shell: its exit status (-1 when it did not exit) and
// its standard output and error together.
struct ToolRun {
  int status;
  std::string out;
};
ToolRun runTool(const std::string& commandLine);
