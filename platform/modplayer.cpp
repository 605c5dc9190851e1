#include "platform/modplayer.h"

#include <SDL/SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cfl/regularfile.h"
#include "diag/outputfile.h"
#include "platform/clock.h"
#include "platform/sdlcalls.h"

namespace {

struct Sync {
  uint32_t handle;
  bool onetime;
  uint32_t position;  // order | (row << 16)
  ModSyncProc proc;
  void* user;
};

// A sync that fired while the lock was held; called once the lock is released.
struct Fired {
  ModSyncProc proc;
  uint32_t handle;
  uint32_t data;
  void* user;
};

constexpr size_t kPumpBlockFrames = 4096;
// A stop fades the output to silence over this long, a resume after a stop fades it back in,
// and a module dropped while it sounds plays this fade out first: none of them cuts the
// waveform (a cut is a click).
constexpr uint32_t kStopRampMs = 5;
// The shutdown waits, with a device, until the device has rendered the fade and this much
// silence after it (about two device buffers), but never longer than kDrainLimitMs (a paused
// device renders nothing).
constexpr uint32_t kDrainSilenceMs = 50;
constexpr uint32_t kDrainLimitMs = 300;
// Without a device in real time, the render thread catches up with the clock this often: about
// half a device buffer, so syncs fire no later than a device would have reached them.
constexpr int kClockRenderMs = 10;

// The render thread of device 0 in real time. Its own lock, so that stopping it never waits on
// the player's.
struct ClockRender {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;

  // A process leaving without modFree stops the thread before the player goes.
  ~ClockRender() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }
};

struct Player {
  std::mutex mu;
  bool initialized = false;
  bool deviceOpen = false;  // real time: the SDL audio device
  bool clockThread = false; // real time without a device: the render thread runs
  int pumpHandle = 0;       // virtual time: the clock hook
  int seekPumpHandle = 0;   // real time, while a seek runs the show in virtual time
  bool draft = false;       // modSetDraft
  openmpt_module* filterSetOn = nullptr;  // the module the filter length was last set on
  bool filterDraft = false;               // and whether that was the draft's
  bool pumped = false;      // the clock hook renders (the device and the render thread do not)
  uint32_t rate = kShowSampleRate;
  size_t sliceFrames = 110;

  openmpt_module* mod = nullptr;
  std::vector<bool> reached;  // (order, row) -> order * 256 + row: what one pass plays
  uint64_t passFrames = 0;    // frames in one pass of the song (0: unknown)
  uint64_t playedFrames = 0;  // frames played since the load or the last position set
  // Whether the music has played out (see modMusicPassEnded); read without the lock, since the
  // parts ask it every frame while the audio thread may hold the lock for a whole buffer.
  std::atomic<bool> passOver{true};
  bool playing = false;
  bool ended = false;
  uint32_t lastPosition = 0xFFFFFFFFu;  // none seen since load / restart
  uint32_t anchor = 0;        // the position rendering of this module began from
  uint64_t moduleFrames = 0;  // frames of the module rendered since
  std::vector<Sync> syncs;
  uint32_t nextHandle = 1;

  int volume = 100;
  int master = 100;  // the viewer's volume, over the show's own
  float gain = 1.0f;  // gain reached at the end of the last slice; volume changes ramp to it

  // The stop fade: rampPos runs from 0 (silent) to rampFrames (full level); rampDir is -1
  // while a stop fades out, +1 while a resume fades in, 0 otherwise. A stop ends playback when
  // the fade reaches 0.
  uint32_t rampFrames = 220;
  uint32_t rampPos = 220;
  int rampDir = 0;
  // The fade of a module dropped while it sounded, rendered at the drop (interleaved, at the
  // volume of the moment) and mixed into the next frames the device produces, so that what
  // plays next starts on time.
  std::vector<float> tail;
  size_t tailPos = 0;  // in samples

  ModSink sink = nullptr;
  void* sinkUser = nullptr;
  uint64_t deviceFrames = 0;
  uint64_t elapsedMs = 0;
  uint32_t lastNow = 0;

  std::vector<uint8_t> source;  // the module's bytes, for decoders made ready for a restore
  uint32_t loadFlags = 0;

  uint32_t versionOverride = 0;
  std::vector<float> floatBuf;
  std::vector<float> mixBuf;
  std::vector<int16_t> pumpBuf;

  ~Player() {
    // A process leaving without modFree must not leave the audio thread inside this object.
    if (deviceOpen) SDL_CloseAudio();
    if (mod) openmpt_module_destroy(mod);
  }
};

Player g_player;
ClockRender g_clockRender;

// After each slice: a position different from the last one seen is a row reached inside
// this slice (slices are shorter than a tick, so no row can pass unseen).
void checkPositionLocked(Player& p, std::vector<Fired>& fired) {
  const int32_t order = openmpt_module_get_current_order(p.mod);
  const int32_t row = openmpt_module_get_current_row(p.mod);
  if (order < 0 || row < 0) return;
  const uint32_t pos = static_cast<uint32_t>(order & 0xFFFF) | (static_cast<uint32_t>(row & 0xFFFF) << 16);
  if (pos == p.lastPosition) return;
  p.lastPosition = pos;
  for (auto it = p.syncs.begin(); it != p.syncs.end();) {
    if (it->position == pos) {
      fired.push_back({it->proc, it->handle, pos, it->user});
      if (it->onetime) {
        it = p.syncs.erase(it);
        continue;
      }
    }
    ++it;
  }
}

// The fade's level at `pos` of `frames`: a smooth step, flat at both ends.
float rampLevel(uint32_t pos, uint32_t frames) {
  const float x = static_cast<float>(pos) / static_cast<float>(frames);
  return x * x * (3.0f - 2.0f * x);
}

// Reads `frames` frames of the playing module and adds them to `mix`, at a gain moving from
// g0 by `step` a frame and through the stop fade; a stop whose fade reaches silence ends
// playback there (`frames` never goes past it). Fires the syncs passed when `fired` is given.
void playLocked(Player& p, float* mix, size_t frames, float g0, float step, std::vector<Fired>* fired) {
  if (p.mod && (p.mod != p.filterSetOn || p.draft != p.filterDraft)) {
    openmpt_module_set_render_param(p.mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, p.draft ? 1 : 8);
    p.filterSetOn = p.mod;
    p.filterDraft = p.draft;
  }
  size_t done = 0;
  while (done < frames && p.playing) {
    const size_t n = std::min(frames - done, p.floatBuf.size() / 2);
    const size_t got = openmpt_module_read_interleaved_float_stereo(p.mod, static_cast<int32_t>(p.rate), n,
                                                                    p.floatBuf.data());
    p.moduleFrames += got;
    p.playedFrames += got;
    if (got > 0 && fired) checkPositionLocked(p, *fired);
    for (size_t i = 0; i < got; ++i) {
      if (p.rampDir != 0) p.rampPos = static_cast<uint32_t>(static_cast<int>(p.rampPos) + p.rampDir);
      const float g = (g0 + step * static_cast<float>(done + i + 1)) * rampLevel(p.rampPos, p.rampFrames);
      mix[2 * (done + i)] += p.floatBuf[2 * i] * g;
      mix[2 * (done + i) + 1] += p.floatBuf[2 * i + 1] * g;
      if (p.rampPos == 0 || p.rampPos == p.rampFrames) p.rampDir = 0;
    }
    done += got;
    if (got < n) {  // the end of a module that does not loop
      p.playing = false;
      p.ended = true;
    } else if (p.rampPos == 0) {  // a stop has faded out
      p.playing = false;
    }
    if (p.ended || (p.passFrames > 0 && p.playedFrames > p.passFrames + p.rate))
      p.passOver.store(true, std::memory_order_release);
  }
}

// A module that still sounds (playing, or fading out after a stop) is about to lose what it
// plays: its fade to silence is rendered now into the tail, which the next frames mix in, and
// playback stops as after a stop.
void fadeIntoTailLocked(Player& p) {
  if (!p.mod || !p.playing) return;
  const size_t frames = p.rampPos;
  std::vector<float> fade(2 * frames, 0.0f);
  p.rampDir = -1;
  playLocked(p, fade.data(), frames, p.gain, 0.0f, nullptr);
  // A tail not yet played out goes on under the new one.
  const size_t left = p.tail.size() - p.tailPos;
  if (fade.size() < left) fade.resize(left, 0.0f);
  for (size_t i = 0; i < left; ++i) fade[i] += p.tail[p.tailPos + i];
  p.tail = std::move(fade);
  p.tailPos = 0;
}

// Drops the module; one that still sounds plays its fade first.
void freeModuleLocked(Player& p) {
  fadeIntoTailLocked(p);
  if (p.mod) openmpt_module_destroy(p.mod);
  p.mod = nullptr;
  p.reached.clear();
  p.passFrames = 0;
  p.playedFrames = 0;
  p.passOver.store(true, std::memory_order_release);
  p.playing = false;
  p.ended = false;
  p.syncs.clear();
  p.lastPosition = 0xFFFFFFFFu;
  p.anchor = 0;
  p.moduleFrames = 0;
  p.rampPos = p.rampFrames;
  p.rampDir = 0;
}

// Frames of the dropped modules' tail still to play.
size_t tailFramesLocked(const Player& p) { return (p.tail.size() - p.tailPos) / 2; }

// Renders `frames` frames of device output: the module (or silence when nothing plays) with
// the tail of a dropped one mixed in.
void renderLocked(Player& p, int16_t* out, size_t frames, std::vector<Fired>& fired) {
  const float target = static_cast<float>(p.volume * p.master) / 10000.0f;
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min(frames - done, p.sliceFrames);
    float* mix = p.mixBuf.data();
    std::fill(mix, mix + 2 * n, 0.0f);
    if (p.mod && p.playing) {
      // A stop's fade reads the module only up to its end, so playback halts right there.
      const size_t want = p.rampDir < 0 ? std::min<size_t>(n, p.rampPos) : n;
      playLocked(p, mix, want, p.gain, (target - p.gain) / static_cast<float>(n), &fired);
    }
    if (p.tailPos < p.tail.size()) {
      const size_t k = std::min(2 * n, p.tail.size() - p.tailPos);
      for (size_t i = 0; i < k; ++i) mix[i] += p.tail[p.tailPos + i];
      p.tailPos += k;
      if (p.tailPos == p.tail.size()) {
        p.tail.clear();
        p.tailPos = 0;
      }
    }
    p.gain = target;
    int16_t* dst = out + 2 * done;
    for (size_t i = 0; i < 2 * n; ++i)
      dst[i] = static_cast<int16_t>(std::lrint(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f)));
    done += n;
  }
}

void fire(const std::vector<Fired>& fired) {
  for (const Fired& f : fired) f.proc(f.handle, f.data, f.user);
}

void audioCallback(void*, Uint8* stream, int len) {
  std::vector<Fired> fired;
  {
    std::lock_guard<std::mutex> lock(g_player.mu);
    const size_t frames = static_cast<size_t>(len) / 4;
    renderLocked(g_player, reinterpret_cast<int16_t*>(stream), frames, fired);
    g_player.deviceFrames += frames;
  }
  fire(fired);
}

// Renders exactly up to the clock reading `now`; the next render counts from it.
void renderToLocked(Player& p, uint32_t now, std::vector<Fired>& fired) {
  const int32_t delta = static_cast<int32_t>(now - p.lastNow);
  p.lastNow = now;
  if (delta <= 0) return;  // the clock was set back: nothing to render
  p.elapsedMs += static_cast<uint32_t>(delta);
  const uint64_t target = p.elapsedMs * p.rate / 1000;
  while (p.deviceFrames < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(target - p.deviceFrames, kPumpBlockFrames));
    renderLocked(p, p.pumpBuf.data(), n, fired);
    p.deviceFrames += n;
    if (p.sink) p.sink(p.pumpBuf.data(), n, p.sinkUser);
  }
}

// Virtual time: render exactly up to the new reading and fire what was passed.
void pumpHook(uint32_t now, void*) {
  std::vector<Fired> fired;
  {
    std::lock_guard<std::mutex> lock(g_player.mu);
    if (!g_player.initialized) return;
    renderToLocked(g_player, now, fired);
  }
  fire(fired);
}

// Real time without a device: renders, on the real clock, what a device would have played by
// each reading, and fires the syncs passed, so the music drives the show at its own speed.
void clockRenderBody() {
  std::unique_lock<std::mutex> lock(g_clockRender.mu);
  while (!g_clockRender.cv.wait_for(lock, std::chrono::milliseconds(kClockRenderMs),
                                    [] { return g_clockRender.stop; })) {
    lock.unlock();
    std::vector<Fired> fired;
    {
      std::lock_guard<std::mutex> playerLock(g_player.mu);
      // The reading is taken with the lock held, so no render runs ahead of a play.
      if (g_player.initialized && !g_player.pumped) renderToLocked(g_player, timeGetTime(), fired);
    }
    fire(fired);
    lock.lock();
  }
}

uint16_t rd16(const uint8_t* d) { return static_cast<uint16_t>(d[0] | (d[1] << 8)); }
uint32_t rd32(const uint8_t* d) {
  return static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) |
         (static_cast<uint32_t>(d[2]) << 16) | (static_cast<uint32_t>(d[3]) << 24);
}

// Walks the XM's headers and returns the end of the module: every pattern, instrument and
// sample it announces must lie inside the data, else 0. The decoder pads a truncated module
// with silence, but for the show a cut-off module is damaged and must not load. Bytes after
// the end are not the module's (a block may be larger than its payload, and need not be
// initialised there), so only [0, end) is decoded.
size_t xmExtent(const uint8_t* d, size_t size) {
  if (size < 80 || memcmp(d, "Extended Module: ", 17) != 0 || d[37] != 0x1A) return 0;
  const uint16_t version = rd16(d + 58);
  if (version != 0x0104) return size;  // older layouts: left to the decoder
  const uint64_t headerSize = rd32(d + 60);
  const uint16_t patterns = rd16(d + 70);
  const uint16_t instruments = rd16(d + 72);
  if (headerSize < 20 || patterns > 256 || instruments > 256) return 0;
  uint64_t off = 60 + headerSize;
  auto has = [&](uint64_t n) { return off <= size && size - off >= n; };
  if (!has(0)) return 0;
  for (uint16_t i = 0; i < patterns; ++i) {
    if (!has(9)) return 0;
    const uint32_t headerLen = rd32(d + off);
    const uint16_t packed = rd16(d + off + 7);
    if (headerLen < 9) return 0;
    off += uint64_t{headerLen} + packed;
    if (!has(0)) return 0;
  }
  for (uint16_t i = 0; i < instruments; ++i) {
    if (!has(29)) return 0;
    const uint32_t insSize = rd32(d + off);
    const uint16_t samples = rd16(d + off + 27);
    uint32_t sampleHeaderSize = 40;
    if (samples > 0) {
      if (!has(33)) return 0;
      sampleHeaderSize = rd32(d + off + 29);
      if (sampleHeaderSize == 0) sampleHeaderSize = 40;
      if (sampleHeaderSize < 4 || samples > 256) return 0;
    }
    off += std::max<uint32_t>(insSize, 29);
    uint64_t dataBytes = 0;
    for (uint16_t s = 0; s < samples; ++s) {
      if (!has(4)) return 0;
      dataBytes += rd32(d + off);
      off += sampleHeaderSize;
    }
    if (!has(0)) return 0;
    off += dataBytes;
    if (!has(0)) return 0;
  }
  return static_cast<size_t>(off);
}

// The rows one pass of the song plays, from order 0 row 0, as playback goes: row after row,
// a pattern break (D) to its row of the next order, a position jump (B) to row 0 of its order
// (or to the break's row when both stand on one row; the rightmost of each kind counts), an
// order whose pattern has no rows passed over. The pass ends at the end of the order list or
// where it comes back to a row it has played (the song's loop). Pattern loops (E6x) only repeat
// rows within a pattern and add none.
std::vector<bool> walkSong(openmpt_module* mod) {
  const int32_t orders = openmpt_module_get_num_orders(mod);
  const int32_t patterns = openmpt_module_get_num_patterns(mod);
  const int32_t channels = openmpt_module_get_num_channels(mod);
  std::vector<bool> reached(static_cast<size_t>(std::max(orders, 0)) * 256, false);
  auto rowsOf = [&](int32_t order) {
    const int32_t pattern = openmpt_module_get_order_pattern(mod, order);
    if (pattern < 0 || pattern >= patterns) return 0;
    return std::min(openmpt_module_get_pattern_num_rows(mod, pattern), 256);
  };
  int32_t order = 0, row = 0;
  while (order >= 0 && order < orders) {
    const int32_t rows = rowsOf(order);
    if (rows == 0) {  // an order without a pattern's rows plays nothing
      ++order;
      row = 0;
      continue;
    }
    if (row >= rows) row = 0;  // a break past the pattern's end lands on its first row
    const size_t at = static_cast<size_t>(order) * 256 + static_cast<size_t>(row);
    if (reached[at]) break;
    reached[at] = true;
    const int32_t pattern = openmpt_module_get_order_pattern(mod, order);
    int32_t jumpTo = -1, breakTo = -1;
    for (int32_t ch = 0; ch < channels; ++ch) {
      if (!openmpt_module_get_pattern_row_channel_command(mod, pattern, row, ch, OPENMPT_MODULE_COMMAND_EFFECT))
        continue;
      const char* text = openmpt_module_format_pattern_row_channel_command(mod, pattern, row, ch,
                                                                            OPENMPT_MODULE_COMMAND_EFFECT);
      const char letter = text ? text[0] : 0;
      openmpt_free_string(text);
      const uint8_t param = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, ch,
                                                                          OPENMPT_MODULE_COMMAND_PARAMETER);
      if (letter == 'B') jumpTo = param;
      if (letter == 'D') breakTo = param;
    }
    if (jumpTo >= 0 || breakTo >= 0) {
      order = jumpTo >= 0 ? jumpTo : order + 1;
      row = breakTo >= 0 ? breakTo : 0;
    } else if (++row >= rows) {
      ++order;
      row = 0;
    }
  }
  return reached;
}

// A decoder for the XM in data[0, extent), set up as the load flags say; null when it is none.
openmpt_module* createModule(const uint8_t* data, size_t extent, uint32_t flags) {
  int error = 0;
  openmpt_module* mod = openmpt_module_create_from_memory2(data, extent, openmpt_log_func_silent, nullptr,
                                                           openmpt_error_func_ignore, nullptr, &error,
                                                           nullptr, nullptr);
  if (!mod) return nullptr;
  const char* type = openmpt_module_get_metadata(mod, "type");
  const bool isXm = type && strcmp(type, "xm") == 0;
  openmpt_free_string(type);
  if (!isXm || openmpt_module_get_num_orders(mod) < 1) {
    openmpt_module_destroy(mod);
    return nullptr;
  }
  openmpt_module_set_repeat_count(mod, (flags & kModLoop) ? -1 : 0);
  // Every setting the sound depends on, each at the value the show was made with (libopenmpt
  // 0.6's defaults), so that a library whose defaults differ still renders the same samples.
  // The rate is the one passed to each read (p.rate). The ramp stays the library's "recommended"
  // -1: no explicit strength (1-10 ms) renders what it does.
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  (flags & kModRamp) ? -1 : 0);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);  // 8-tap sinc
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, 0);
  openmpt_module_ctl_set_text(mod, "play.at_end", "fadeout");
  openmpt_module_ctl_set_floatingpoint(mod, "play.tempo_factor", 1.0);
  openmpt_module_ctl_set_floatingpoint(mod, "play.pitch_factor", 1.0);
  // A jump to an order and row (--part, a seek) starts the notes there without replaying the
  // samples that would still sound; later libraries default to replaying them.
  openmpt_module_ctl_set_boolean(mod, "seek.sync_samples", 0);
  return mod;
}

bool loadLocked(Player& p, const uint8_t* data, size_t size, uint32_t flags) {
  freeModuleLocked(p);
  const size_t extent = xmExtent(data, size);
  if (extent == 0) return false;
  openmpt_module* mod = createModule(data, extent, flags);
  if (!mod) return false;
  p.mod = mod;
  p.source.assign(data, data + extent);
  p.loadFlags = flags;
  p.reached = walkSong(mod);
  p.passFrames = static_cast<uint64_t>(openmpt_module_get_duration_seconds(mod) * p.rate);
  p.passOver.store(false, std::memory_order_release);
  return true;
}

// Moves a decoder to `anchor` and reads `frames` frames from there in the slices playback reads,
// so that it stands where playback stood; false when the module has no such position or ends.
bool catchUp(openmpt_module* mod, uint32_t rate, uint32_t anchor, uint64_t frames, size_t slice) {
  const int32_t order = static_cast<int32_t>(anchor & 0xFFFF), row = static_cast<int32_t>(anchor >> 16);
  openmpt_module_set_position_order_row(mod, order, row);
  if (openmpt_module_get_current_order(mod) != order || openmpt_module_get_current_row(mod) != row) return false;
  std::vector<float> buf(2 * slice);
  for (uint64_t done = 0; done < frames;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames - done, slice));
    const size_t got = openmpt_module_read_interleaved_float_stereo(mod, static_cast<int32_t>(rate), n, buf.data());
    if (got < n) return false;
    done += got;
  }
  return true;
}

// A decoder made ready on a thread of its own for a restore of `state` (modPrepareRestore).
struct Prepared {
  std::thread thread;
  openmpt_module* mod = nullptr;  // set by the thread when ready
  ModState state;
  ~Prepared() {
    if (thread.joinable()) thread.join();
    if (mod) openmpt_module_destroy(mod);
  }
};
std::mutex g_preparedMu;
std::map<uint32_t, std::unique_ptr<Prepared>> g_prepared;
uint32_t g_nextTicket = 1;

std::unique_ptr<Prepared> takePrepared(uint32_t ticket) {
  std::lock_guard<std::mutex> lock(g_preparedMu);
  auto it = g_prepared.find(ticket);
  if (it == g_prepared.end()) return nullptr;
  std::unique_ptr<Prepared> taken = std::move(it->second);
  g_prepared.erase(it);
  return taken;
}

}  // namespace

size_t modXmExtent(const void* data, size_t size) {
  return data ? xmExtent(static_cast<const uint8_t*>(data), size) : 0;
}

uint32_t modGetVersion() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  return g_player.versionOverride ? g_player.versionOverride : kModPlayerVersion;
}

void modOverrideVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  g_player.versionOverride = version;
}

bool modInit(int device, uint32_t rate, uint32_t flags) {
  Player& p = g_player;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (p.initialized || device < -1 || device > 1 || rate < 8000 || rate > 192000 || flags != 0)
      return false;
    p.rate = rate;
    // Shorter than the shortest tick (1000 BPM), so every row is seen.
    p.sliceFrames = std::max<size_t>(1, rate * 5 / 2000);
    p.rampFrames = std::max<uint32_t>(1, rate * kStopRampMs / 1000);
    p.rampPos = p.rampFrames;
    p.rampDir = 0;
    p.tail.clear();
    p.tailPos = 0;
    p.floatBuf.assign(2 * std::max<size_t>(p.sliceFrames, p.rampFrames), 0.0f);
    p.mixBuf.assign(2 * p.sliceFrames, 0.0f);
    p.pumpBuf.assign(2 * kPumpBlockFrames, 0);
    p.volume = 100;
    p.master = 100;
    p.gain = 1.0f;
    p.deviceFrames = 0;
    p.elapsedMs = 0;
    p.lastNow = timeGetTime();
  }
  if (clockMode() == ClockMode::Virtual) {
    const int handle = clockAddPumpHook(pumpHook, nullptr);
    std::lock_guard<std::mutex> lock(p.mu);
    p.pumpHandle = handle;
    p.initialized = true;
    return true;
  }
  if (device == 0) {
    {
      std::lock_guard<std::mutex> lock(g_clockRender.mu);
      g_clockRender.stop = false;
    }
    try {
      g_clockRender.thread = std::thread(clockRenderBody);
    } catch (const std::system_error&) {
      return false;
    }
    std::lock_guard<std::mutex> lock(p.mu);
    p.clockThread = true;
    p.initialized = true;
    return true;
  }
  SDL_AudioSpec want;
  memset(&want, 0, sizeof want);
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // ~23 ms at 44100 Hz
  want.callback = audioCallback;
  // No obtained format: SDL converts to the device's format if it differs.
  if (SDL_OpenAudio(&want, nullptr) < 0) return false;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    p.deviceOpen = true;
    p.initialized = true;
  }
  SDL_PauseAudio(0);
  return true;
}

namespace {

// What a free takes over from the player under its lock: the device to close (after playing out
// to `drainTo`), the render thread to stop, the pump hook to remove.
struct Freeing {
  bool closeDevice = false, stopThread = false;
  int pumpHandle = 0;
  uint64_t drainTo = 0;
};

// False when there is nothing to free.
bool beginFree(Freeing& f) {
  Player& p = g_player;
  std::lock_guard<std::mutex> lock(p.mu);
  if (!p.initialized) return false;
  f.closeDevice = p.deviceOpen;
  f.stopThread = p.clockThread;
  f.pumpHandle = p.pumpHandle ? p.pumpHandle : p.seekPumpHandle;
  p.deviceOpen = false;
  p.clockThread = false;
  p.pumpHandle = 0;
  p.seekPumpHandle = 0;
  p.pumped = false;
  if (f.closeDevice) {
    // The device plays the module's fade, what is left of a tail and some silence first.
    const uint64_t fade = p.mod && p.playing ? p.rampPos : 0;
    if (fade) p.rampDir = -1;
    f.drainTo = p.deviceFrames + std::max<uint64_t>(fade, tailFramesLocked(p)) +
                uint64_t{p.rate} * kDrainSilenceMs / 1000;
  }
  return true;
}

// Waits until the device has played to `drainTo`, at most kDrainLimitMs.
void playOut(uint64_t drainTo) {
  Player& p = g_player;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(p.mu);
      if (p.deviceFrames >= drainTo) break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kDrainLimitMs)) break;
    sdl::delay(2);
  }
}

void endFree(const Freeing& f) {
  Player& p = g_player;
  // Outside the lock: closing waits for the audio thread, which may be waiting for the lock.
  if (f.closeDevice) SDL_CloseAudio();
  if (f.stopThread) {
    {
      std::lock_guard<std::mutex> lock(g_clockRender.mu);
      g_clockRender.stop = true;
    }
    g_clockRender.cv.notify_all();
    g_clockRender.thread.join();
  }
  if (f.pumpHandle) clockRemovePumpHook(f.pumpHandle);
  {
    std::map<uint32_t, std::unique_ptr<Prepared>> prepared;
    {
      std::lock_guard<std::mutex> lock(g_preparedMu);
      prepared.swap(g_prepared);
    }
  }  // their threads are joined here
  std::lock_guard<std::mutex> lock(p.mu);
  freeModuleLocked(p);
  // Virtual time: the fade goes to the sink at once, past the clock's reading (nothing follows).
  if (f.pumpHandle) {
    std::vector<Fired> none;
    while (const size_t n = std::min(tailFramesLocked(p), kPumpBlockFrames)) {
      renderLocked(p, p.pumpBuf.data(), n, none);
      p.deviceFrames += n;
      if (p.sink) p.sink(p.pumpBuf.data(), n, p.sinkUser);
    }
  }
  p.tail.clear();
  p.tailPos = 0;
  p.initialized = false;
}

}  // namespace

void modFree() {
  Freeing f;
  if (!beginFree(f)) return;
  if (f.closeDevice) playOut(f.drainTo);
  endFree(f);
}

void modFreeAtOnce() {
  Freeing f;
  if (beginFree(f)) endFree(f);
}

void modSetDraft(bool draft) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  g_player.draft = draft;
}

void modSetPumped(bool pumped) {
  Player& p = g_player;
  bool device = false;
  int handle = 0;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (!p.initialized || p.pumpHandle || p.pumped == pumped) return;
    p.pumped = pumped;
    p.lastNow = timeGetTime();
    device = p.deviceOpen;
    handle = p.seekPumpHandle;
    p.seekPumpHandle = 0;
  }
  // Outside the lock: pausing the device waits for its callback, which takes the lock.
  if (pumped) {
    if (device) SDL_PauseAudio(1);
    const int h = clockAddPumpHook(pumpHook, nullptr);
    std::lock_guard<std::mutex> lock(p.mu);
    p.seekPumpHandle = h;
    return;
  }
  if (handle) clockRemovePumpHook(handle);
  if (device) SDL_PauseAudio(0);
}

void modRestartClock() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  g_player.elapsedMs = 0;
  g_player.deviceFrames = 0;
  g_player.lastNow = timeGetTime();
}

bool modSetMasterVolume(uint32_t volume) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  if (!g_player.initialized || volume > 100) return false;
  g_player.master = static_cast<int>(volume);
  return true;
}

bool modIsInitialized() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  return g_player.initialized;
}

bool modMusicLoad(bool fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags) {
  if (!file) return false;
  if (fromMemory) {
    if (length == 0) return false;
    std::lock_guard<std::mutex> lock(g_player.mu);
    if (!g_player.initialized) return false;
    return loadLocked(g_player, static_cast<const uint8_t*>(file) + offset, length, flags);
  }
  FILE* f = openRegularFile(static_cast<const char*>(file));
  if (!f) return false;
  std::vector<uint8_t> bytes;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long end = ok ? ftell(f) : -1;
  ok = ok && end >= 0 && static_cast<uint64_t>(end) >= offset;
  if (ok) {
    uint64_t n = static_cast<uint64_t>(end) - offset;
    if (length != 0) n = std::min<uint64_t>(n, length);
    bytes.resize(static_cast<size_t>(n));
    ok = fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
         fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  fclose(f);
  if (!ok || bytes.empty()) return false;
  std::lock_guard<std::mutex> lock(g_player.mu);
  if (!g_player.initialized) return false;
  return loadLocked(g_player, bytes.data(), bytes.size(), flags);
}

bool modMusicPlay() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  Player& p = g_player;
  if (!p.initialized || !p.mod) return false;
  // Without a device the silence up to now is rendered first, so the module starts now and not
  // at the last render (as a device starts it at its next buffer).
  if (p.clockThread && !p.playing) {
    std::vector<Fired> none;
    renderToLocked(p, timeGetTime(), none);
  }
  if (p.ended) {  // a module that ran out starts again from the top
    openmpt_module_set_position_order_row(p.mod, 0, 0);
    p.ended = false;
    p.playedFrames = 0;
    p.passOver.store(false, std::memory_order_release);
    p.lastPosition = 0xFFFFFFFFu;
    p.anchor = 0;
    p.moduleFrames = 0;
  }
  // After a stop (faded out, or still fading) playback fades back in from where it is.
  if (p.rampPos < p.rampFrames) p.rampDir = 1;
  p.playing = true;
  return true;
}

bool modMusicStop() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  Player& p = g_player;
  if (!p.mod) return false;
  // Playback goes on for the fade and halts at its end.
  if (p.playing) p.rampDir = -1;
  return true;
}

void modMusicFree() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  freeModuleLocked(g_player);
}

int modMusicIsActive() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  // A stop counts from the call; its fade still sounds.
  return g_player.mod && g_player.playing && g_player.rampDir >= 0 ? kModPlaying : kModStopped;
}

uint32_t modMusicGetPosition() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  Player& p = g_player;
  if (!p.mod) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(openmpt_module_get_current_order(p.mod) & 0xFFFF) |
         (static_cast<uint32_t>(openmpt_module_get_current_row(p.mod) & 0xFFFF) << 16);
}

bool modMusicSetPosition(uint32_t position) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  Player& p = g_player;
  if (!p.mod) return false;
  const int32_t order = static_cast<int32_t>(position & 0xFFFF), row = static_cast<int32_t>(position >> 16);
  if (order >= openmpt_module_get_num_orders(p.mod)) return false;
  const int32_t pattern = openmpt_module_get_order_pattern(p.mod, order);
  if (pattern < 0 || pattern >= openmpt_module_get_num_patterns(p.mod) ||
      row >= openmpt_module_get_pattern_num_rows(p.mod, pattern))
    return false;
  // What sounds before the move fades out under the new position, which plays on at full level
  // if playback was going on (not stopping).
  const bool resume = p.playing && p.rampDir >= 0;
  fadeIntoTailLocked(p);
  openmpt_module_set_position_order_row(p.mod, order, row);
  if (resume) {
    p.playing = true;
    p.rampPos = p.rampFrames;
    p.rampDir = 0;
  }
  if (openmpt_module_get_current_order(p.mod) != order || openmpt_module_get_current_row(p.mod) != row) return false;
  p.ended = false;
  p.playedFrames = 0;
  p.passOver.store(false, std::memory_order_release);
  p.lastPosition = 0xFFFFFFFFu;
  p.anchor = position;
  p.moduleFrames = 0;
  return true;
}

bool modSaveState(ModState& s) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  const Player& p = g_player;
  if (!p.mod) return false;
  s.playing = p.playing;
  s.ended = p.ended;
  s.anchor = p.anchor;
  s.moduleFrames = p.moduleFrames;
  s.deviceFrames = p.deviceFrames;
  s.elapsedMs = p.elapsedMs;
  s.lastNow = p.lastNow;
  s.lastPosition = p.lastPosition;
  s.volume = p.volume;
  s.gain = p.gain;
  s.rampPos = p.rampPos;
  s.rampDir = p.rampDir;
  return true;
}

uint32_t modPrepareRestore(const ModState& s) {
#ifdef __EMSCRIPTEN__
  (void)s;
  return 0;  // no threads: a restore catches up where it is asked for
#else
  std::vector<uint8_t> bytes;
  uint32_t flags = 0, rate = 0;
  size_t slice = 0;
  {
    std::lock_guard<std::mutex> lock(g_player.mu);
    if (!g_player.mod || g_player.source.empty()) return 0;
    bytes = g_player.source;
    flags = g_player.loadFlags;
    rate = g_player.rate;
    slice = g_player.sliceFrames;
  }
  auto prepared = std::make_unique<Prepared>();
  prepared->state = s;
  Prepared* raw = prepared.get();
  try {
    raw->thread = std::thread([raw, bytes = std::move(bytes), flags, rate, slice] {
      openmpt_module* mod = createModule(bytes.data(), bytes.size(), flags);
      if (mod && catchUp(mod, rate, raw->state.anchor, raw->state.moduleFrames, slice)) raw->mod = mod;
      else if (mod) openmpt_module_destroy(mod);
    });
  } catch (const std::system_error&) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_preparedMu);
  const uint32_t ticket = g_nextTicket++;
  g_prepared[ticket] = std::move(prepared);
  return ticket;
#endif
}

namespace {

// The playback state a restore puts back whichever way the decoder got to its place.
void restoreCounts(Player& p, const ModState& s) {
  p.playing = s.playing;
  p.ended = s.ended;
  p.deviceFrames = s.deviceFrames;
  p.elapsedMs = s.elapsedMs;
  p.lastNow = s.lastNow;
  p.lastPosition = s.lastPosition;
  p.volume = s.volume;
  p.gain = s.gain;
  p.rampPos = s.rampPos;
  p.rampDir = s.rampDir;
}

}  // namespace

bool modRestoreState(const ModState& s, uint32_t ticket) {
  std::unique_ptr<Prepared> prepared = ticket ? takePrepared(ticket) : nullptr;
  if (prepared && prepared->thread.joinable()) prepared->thread.join();
  if (prepared && prepared->mod && prepared->state.anchor == s.anchor &&
      prepared->state.moduleFrames == s.moduleFrames) {
    std::lock_guard<std::mutex> lock(g_player.mu);
    Player& p = g_player;
    if (!p.mod) return false;
    // The decoder made ready stands where the saved one stood; the syncs registered stay. What
    // the module dropped before left sounding ends here, as rendering up to the moment ends it.
    openmpt_module_destroy(p.mod);
    p.tail.clear();
    p.tailPos = 0;
    p.mod = prepared->mod;
    prepared->mod = nullptr;
    p.anchor = s.anchor;
    p.moduleFrames = s.moduleFrames;
    p.playedFrames = s.moduleFrames;
    p.passOver.store(s.ended || (p.passFrames > 0 && p.playedFrames > p.passFrames + p.rate), std::memory_order_release);
    restoreCounts(p, s);
    return true;
  }
  std::vector<Fired> fired;
  {
    std::lock_guard<std::mutex> lock(g_player.mu);
    Player& p = g_player;
    if (!p.mod) return false;
    const int32_t order = static_cast<int32_t>(s.anchor & 0xFFFF), row = static_cast<int32_t>(s.anchor >> 16);
    openmpt_module_set_position_order_row(p.mod, order, row);
    if (openmpt_module_get_current_order(p.mod) != order || openmpt_module_get_current_row(p.mod) != row) return false;
    p.anchor = s.anchor;
    p.moduleFrames = 0;
    p.lastPosition = 0xFFFFFFFFu;
    // The same slices as playback renders, so that the module's state at the end is the one saved.
    p.playing = true;
    p.ended = false;
    p.rampPos = p.rampFrames;
    p.rampDir = 0;
    p.volume = 0;
    while (p.moduleFrames < s.moduleFrames && p.playing) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(s.moduleFrames - p.moduleFrames, kPumpBlockFrames));
      renderLocked(p, p.pumpBuf.data(), n, fired);
    }
    restoreCounts(p, s);
  }
  fire(fired);
  return true;
}

bool modMusicReaches(uint32_t position) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  const size_t order = position & 0xFFFF, row = position >> 16;
  const size_t at = order * 256 + row;
  return g_player.mod && row < 256 && at < g_player.reached.size() && g_player.reached[at];
}

bool modMusicPassEnded() { return g_player.passOver.load(std::memory_order_acquire); }

double modMusicGetLength() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  return g_player.mod ? openmpt_module_get_duration_seconds(g_player.mod) : 0.0;
}

bool modSetVolume(uint32_t volume) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  if (!g_player.initialized || volume > 100) return false;
  g_player.volume = static_cast<int>(volume);
  return true;
}

int modGetVolume() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  return g_player.initialized ? g_player.volume : -1;
}

uint32_t modMusicSetSync(uint32_t type, uint32_t param, ModSyncProc proc, void* user) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  Player& p = g_player;
  if (!p.mod || !proc || (type & ~kModSyncOnetime) != kModSyncPos) return 0;
  const uint32_t handle = p.nextHandle++;
  if (p.nextHandle == 0) p.nextHandle = 1;
  p.syncs.push_back({handle, (type & kModSyncOnetime) != 0, param, proc, user});
  return handle;
}

bool modMusicRemoveSync(uint32_t handle) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  auto& syncs = g_player.syncs;
  auto it = std::find_if(syncs.begin(), syncs.end(), [&](const Sync& s) { return s.handle == handle; });
  if (it == syncs.end()) return false;
  syncs.erase(it);
  return true;
}

void modSetSink(ModSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_player.mu);
  g_player.sink = sink;
  g_player.sinkUser = user;
}

uint64_t modDeviceFrames() {
  std::lock_guard<std::mutex> lock(g_player.mu);
  return g_player.deviceFrames;
}

// ---- WAV writer ----

namespace {
void putLe(uint8_t* d, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

ModWavWriter::~ModWavWriter() { delete out_; }  // a file never closed is never published

bool ModWavWriter::open(const char* path, uint32_t rate) {
  delete out_;
  out_ = new OutputFile;
  why_.clear();
  if (!path || !out_->open(path)) {
    why_ = path ? out_->why() : "no file name";
    delete out_;
    out_ = nullptr;
    failed_ = true;
    return false;
  }
  FILE* f = out_->file();
  uint8_t h[44];
  memcpy(h, "RIFF", 4);
  putLe(h + 4, 36, 4);  // sizes are filled in by close()
  memcpy(h + 8, "WAVEfmt ", 8);
  putLe(h + 16, 16, 4);
  putLe(h + 20, 1, 2);  // PCM
  putLe(h + 22, 2, 2);  // stereo
  putLe(h + 24, rate, 4);
  putLe(h + 28, rate * 4, 4);
  putLe(h + 32, 4, 2);
  putLe(h + 34, 16, 2);
  memcpy(h + 36, "data", 4);
  putLe(h + 40, 0, 4);
  frames_ = 0;
  failed_ = fwrite(h, 1, sizeof h, f) != sizeof h;
  if (failed_) why_ = strerror(errno);
  return !failed_;
}

void ModWavWriter::write(const int16_t* frames, size_t frameCount) {
  if (!out_ || failed_) return;
  // The data chunk's size field is 32 bits: stop before it would overflow.
  if ((frames_ + frameCount) * 4 > 0xFFFFFFFFull - 36) {
    failed_ = true;
    why_ = "longer than a WAV file can hold";
    return;
  }
  std::vector<uint8_t> bytes(frameCount * 4);
  for (size_t i = 0; i < frameCount * 2; ++i) putLe(&bytes[2 * i], static_cast<uint16_t>(frames[i]), 2);
  if (fwrite(bytes.data(), 1, bytes.size(), out_->file()) != bytes.size()) {
    failed_ = true;
    why_ = strerror(errno);
  }
  frames_ += frameCount;
}

bool ModWavWriter::close() {
  if (!out_) return !failed_;
  FILE* f = out_->file();
  const uint32_t dataBytes = static_cast<uint32_t>(frames_ * 4);
  uint8_t v[4];
  bool ok = !failed_;
  putLe(v, 36 + dataBytes, 4);
  ok = ok && fseek(f, 4, SEEK_SET) == 0 && fwrite(v, 1, 4, f) == 4;
  putLe(v, dataBytes, 4);
  ok = ok && fseek(f, 40, SEEK_SET) == 0 && fwrite(v, 1, 4, f) == 4;
  if (ok && !out_->commit()) {
    ok = false;
    why_ = out_->why();
  } else if (!ok && why_.empty()) {
    why_ = strerror(errno);
  }
  delete out_;  // removes the temporary file when it was not committed
  out_ = nullptr;
  failed_ = !ok;
  return ok;
}
