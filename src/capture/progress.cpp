/*
 * Formats the capture's progress text and limits how often it is printed. start sets the state,
 * show is called as samples are made and prints only once enough time has passed since its last
 * line, and end closes a line being rewritten.
 */
#include "src/capture/progress.h"

#include <algorithm>
#include <cstdio>

std::string clockText(double seconds) {
  // Rounds to the nearest second, for example 3725.4 s gives "1:02:05" and 59.6 s gives "1:00".
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string progressLine(uint32_t doneMs, uint32_t totalMs, double wall) {
  const double done = doneMs / 1000.0;
  const double total = std::max(done, totalMs / 1000.0);
  const double speed = wall > 0 ? done / wall : 0;
  const double left = speed > 0 ? (total - done) / speed : 0;
  // For example, doneMs 30000 of totalMs 120000 after 15 s of wall time gives 25%, a speed of 2.0x
  // and 45 s left.
  const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
  char line[160];
  snprintf(line, sizeof line, "capture: %s / %s of show (%d%%), %.1fx real time, %s left", clockText(done).c_str(),
           clockText(total).c_str(), percent, speed, speed > 0 ? clockText(left).c_str() : "?");
  return line;
}

void CaptureProgress::start(bool on, bool terminal, uint32_t totalMs) {
  m_on = on;
  m_terminal = terminal;
  m_shown = false;
  m_totalMs = totalMs;
  m_start = m_last = std::chrono::steady_clock::now();
}

void CaptureProgress::show(uint32_t doneMs) {
  if (!m_on) return;
  const auto now = std::chrono::steady_clock::now();
  const double sinceLast = std::chrono::duration<double>(now - m_last).count();
  // The first call always prints; later calls print only after 0.25 s on a terminal, or 5 s
  // otherwise.
  if (m_shown && sinceLast < (m_terminal ? 0.25 : 5.0)) return;
  m_last = now;
  const std::string line = progressLine(doneMs, m_totalMs, std::chrono::duration<double>(now - m_start).count());
  // "\r" returns to the start of the line, and padding to 78 columns covers what a longer earlier
  // line left.
  if (m_terminal) printf("\r%-78s", line.c_str());
  else printf("%s\n", line.c_str());
  fflush(stdout);
  m_shown = true;
}

void CaptureProgress::end() {
  if (m_on && m_terminal && m_shown) printf("\n");
  m_on = false;
}
