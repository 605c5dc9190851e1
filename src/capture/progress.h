// The capture's progress line: show time done and total, percent, speed as a multiple of real
// time and the time left. On a terminal one line rewritten in place a few times a second;
// otherwise a plain line every few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// "m:ss", or "h:mm:ss" from an hour on; negative times count as 0.
std::string clockText(double seconds);
// The line for `doneMs` of `totalMs` of show made in `wallSeconds`; the total never counts less
// than what is done.
std::string progressLine(uint32_t doneMs, uint32_t totalMs, double wallSeconds);

class CaptureProgress {
 public:
  // `totalMs`: the show's expected length; `terminal`: standard output is one.
  void start(bool on, bool terminal, uint32_t totalMs);
  // A better estimate of the show's length, once the run knows it.
  void setTotal(uint32_t totalMs) { m_totalMs = totalMs; }
  // At most a few times a second on a terminal, every 5 s otherwise.
  void show(uint32_t doneMs);
  // Ends the line being rewritten, so that what follows starts on a line of its own.
  void end();

 private:
  bool m_on = false, m_terminal = false, m_shown = false;
  uint32_t m_totalMs = 0;
  std::chrono::steady_clock::time_point m_start, m_last;
};
