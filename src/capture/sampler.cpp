/*
 * Scales frames by table lookup: setSize builds the column table and buffer once, and each scale
 * call fills that buffer.
 */
#include "src/capture/sampler.h"

#include "files/frame.h"

void FrameScaler::setSize(int width, int height) {
  m_width = width, m_height = height;
  m_column.resize(static_cast<size_t>(width));
  // Target column x reads source column x * kFrameWidth / width, rounded down.
  for (int x = 0; x < width; ++x) m_column[x] = x * kFrameWidth / width;
  m_scaled.assign(static_cast<size_t>(width) * height, 0);
}

const uint32_t* FrameScaler::scale(const uint32_t* frame) {
  for (int y = 0; y < m_height; ++y) {
    // Rows are picked the same way, with y * kFrameHeight / m_height.
    const uint32_t* src = frame + (y * kFrameHeight / m_height) * kFrameWidth;
    uint32_t* dst = m_scaled.data() + static_cast<size_t>(y) * m_width;
    for (int x = 0; x < m_width; ++x) dst[x] = src[m_column[x]];
  }
  return m_scaled.data();
}
