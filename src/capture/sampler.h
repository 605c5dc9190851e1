// Sampling and scaling: the capture takes the frame on screen at a fixed rate and scales it by
// nearest neighbour to the video's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sample n is taken at n * 1000 / fps ms after the capture's start (rounded down); the frame it
// holds is the one on screen then.
inline uint64_t sampleTimeMs(uint64_t tick, int fps) { return tick * 1000 / static_cast<uint64_t>(fps); }

// The 320x200 frame scaled by nearest neighbour to width x height.
class FrameScaler {
 public:
  void setSize(int width, int height);
  const uint32_t* scale(const uint32_t* frame);
  size_t bytes() const { return m_scaled.size() * 4; }

 private:
  int m_width = 0, m_height = 0;
  std::vector<int> m_column;  // the source column of each target column
  std::vector<uint32_t> m_scaled;
};
