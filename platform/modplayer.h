// The module player: XM playback over libopenmpt with one-shot position syncs.
//
// One player per process, one module at a time, in the style of the small player libraries a
// demo links: init a device, load a module, play it, be called back when playback reaches an
// (order, row). The clock mode at modInit decides where the sound goes:
//  - real time: an SDL audio device (44100 Hz stereo, ~23 ms buffer); syncs fire on the audio
//    thread;
//  - real time without a device (device 0): a thread renders, every ~10 ms, what a device would
//    have played by the clock's reading and discards it; syncs fire on that thread, so the
//    music paces the show as it would with sound;
//  - virtual time: no device. A pump hook on the clock renders exactly the frames up to each
//    new virtual reading (rate x elapsed ms / 1000), fires the syncs passed on the pumping
//    thread and hands the frames to the sink set with modSetSink (the device's whole output,
//    silence included, so it lines up with the clock).
//
// A position sync fires when the rendered audio reaches the first frame of its row: playback
// is rendered in slices shorter than any tick, and a row change seen after a slice lies
// inside that slice. Each sync fires at most once per arrival, one-shot syncs only once;
// syncs at one position fire in registration order; rows that playback skips never fire.
// All calls are thread-safe; a sync callback must not call back into the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The interface version this player provides (major 6, minor 1).
constexpr uint32_t kModPlayerVersion = 0x60001;

// Load flags.
constexpr uint32_t kModRamp = 1;  // volume ramping (no clicks at note starts and cuts)
constexpr uint32_t kModLoop = 4;  // at the end, restart at the module's restart position

// Sync type: a module position, param = order | (row << 16); with kModSyncOnetime it is
// removed once it has fired.
constexpr uint32_t kModSyncPos = 0;
constexpr uint32_t kModSyncOnetime = 0x80000000u;

// Activity.
constexpr int kModStopped = 0;
constexpr int kModPlaying = 1;

using ModSyncProc = void (*)(uint32_t handle, uint32_t data, void* user);
// Receives interleaved signed 16-bit stereo frames at the device rate.
using ModSink = void (*)(const int16_t* frames, size_t frameCount, void* user);

uint32_t modGetVersion();

// The length of the XM module at the start of `data`: its headers walked, every pattern,
// instrument and sample they announce lying inside `size` bytes. 0 for anything else (another
// format, a cut or damaged module), which modMusicLoad refuses.
size_t modXmExtent(const void* data, size_t size);

// device -1 (or 1): the default output; device 0: no output, the module rendered on the clock
// alone; rate 8000..192000; flags must be 0. Fails when already initialised or, in real time
// with device -1 or 1, when no audio device opens.
// The rate the show plays, captures and measures its music at (frames a second, stereo).
constexpr uint32_t kShowSampleRate = 44100;

bool modInit(int device, uint32_t rate, uint32_t flags);
// Frees the module and the device; harmless when not initialised (so callable twice). A
// module still sounding fades out first (as modMusicFree): with a device, the call waits
// (at most 0.3 s) until the device has played the fade and about 50 ms of silence; in virtual
// time the fade's frames go to the sink at once.
void modFree();
// The same without waiting: a device is closed at once, whatever it has still to play.
void modFreeAtOnce();
bool modIsInitialized();

// Loads an XM module, replacing a loaded one. From memory: `file` points at the data and
// `length` bytes from `offset` are used (length 0 is refused: the size must be known). From a
// file: `file` is a path; length 0 = to the end of the file. Anything not a complete XM fails.
bool modMusicLoad(bool fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags);
// Stopping never cuts the waveform: a stop fades the output to silence over 5 ms and halts
// playback at the end of the fade (the position kept is where it ends; its rows fire their
// syncs); a resume fades in over the same time; a module dropped (freed or replaced) while it
// sounds, or moved elsewhere, plays its fade out under whatever the device renders next.
bool modMusicPlay();   // starts, or resumes after modMusicStop
bool modMusicStop();   // pauses after the fade; the position is kept
void modMusicFree();   // drops the module and its syncs
int modMusicIsActive();  // kModPlaying or kModStopped (also when ended or none loaded)
// Current position as order | (row << 16); 0xFFFFFFFF without a module.
uint32_t modMusicGetPosition();
// Moves playback to the start of (order, row), given as order | (row << 16), with the tempo,
// speed and global volume the module has there when played from the top; notes sounding before
// are cut, their sound fading out over 5 ms under what plays from there. The syncs of that row fire when it is next rendered. False without a module or for a
// position the module does not have.
bool modMusicSetPosition(uint32_t position);
// Seconds of one pass through the song (0 without a module).
double modMusicGetLength();
// Whether one pass of the loaded module from the top plays (order, row), given as
// order | (row << 16): its order list, pattern breaks and position jumps lead there before the
// song ends or loops. Playback of a pass reaches exactly these positions, so a sync elsewhere
// never fires. False without a module.
bool modMusicReaches(uint32_t position);
// Whether the music has played out: a module that does not loop has ended, or playback since
// the load (or the last modMusicSetPosition) has lasted longer than one pass of the song plus a
// second, so every position it reaches has come by. True without a module.
bool modMusicPassEnded();

// Output volume 0..100 (linear gain); values above 100 are refused. GetVolume gives -1 when
// not initialised.
bool modSetVolume(uint32_t volume);
int modGetVolume();

// The viewer's volume 0..100, applied over the output volume (the show's fades keep their
// course under it); values above 100 are refused.
bool modSetMasterVolume(uint32_t volume);

// Real time: while `pumped`, the clock's pump renders the music as in virtual time (the device
// or the render thread stop rendering), so that a seek can run the show in virtual time with
// its music; false gives the rendering back from the clock's reading on. No effect in virtual
// time.
void modSetPumped(bool pumped);
// While a seek runs the show unseen (its music is never heard), `draft` mixes the module with the
// nearest sample instead of the 8-tap filter, which costs most of the rendering: where playback
// stands, and so when every sync fires, does not depend on the filter; only the unheard samples
// differ. Off again, rendering goes on with the filter.
void modSetDraft(bool draft);
// Counts the device's frames from zero again at the clock's reading, as modInit does: a show
// started over in virtual time renders its music on the same frame boundaries as the first time.
void modRestartClock();

// Where playback stands, to come back to it: the module's start (the top, or the position last
// set) and the frames rendered from there, the device's counts and the volume ramp.
struct ModState {
  bool playing = false, ended = false;
  uint32_t anchor = 0;  // order | (row << 16) rendering began from
  uint64_t moduleFrames = 0;
  uint64_t deviceFrames = 0, elapsedMs = 0;
  uint32_t lastNow = 0, lastPosition = 0xFFFFFFFFu;
  int volume = 100;
  float gain = 1.0f;
  uint32_t rampPos = 0;
  int rampDir = 0;
};
bool modSaveState(ModState& state);  // false without a module
// Starts making a decoder of the loaded module ready, on a thread of its own, at `state`; the
// ticket hands it to modRestoreState. 0 when none can be made (no module, no threads: the
// browser build).
uint32_t modPrepareRestore(const ModState& state);
// With the same module loaded again and its syncs registered: takes the saved place and counts.
// The decoder of `ticket` (waited for if not yet ready) is put in; without one, playback renders
// from the anchor to the saved frame, unheard (the syncs passed fire). False when the module
// has no such position.
bool modRestoreState(const ModState& state, uint32_t ticket = 0);

// Returns a non-zero handle, or 0 when no module is loaded or the type is unknown.
uint32_t modMusicSetSync(uint32_t type, uint32_t param, ModSyncProc proc, void* user);
bool modMusicRemoveSync(uint32_t handle);

// Virtual time: where the rendered frames go (null: nowhere). Also settable before modInit.
void modSetSink(ModSink sink, void* user);

// Frames the device has produced since modInit (virtual time: rendered by the pump).
uint64_t modDeviceFrames();

// For tests of the version check: makes modGetVersion report `version` (0 = the real one).
void modOverrideVersion(uint32_t version);

class OutputFile;

// A 16-bit stereo PCM WAV file written as frames arrive; close() fills in the sizes and puts
// the file in place. Whole or not at all (diag/outputfile.h): until close() succeeds nothing
// is at the path, and a writer destroyed without close() leaves nothing.
class ModWavWriter {
 public:
  ModWavWriter() = default;
  ~ModWavWriter();
  ModWavWriter(const ModWavWriter&) = delete;
  ModWavWriter& operator=(const ModWavWriter&) = delete;

  bool open(const char* path, uint32_t rate);  // false with why()
  void write(const int16_t* frames, size_t frameCount);
  bool close();  // false if any write failed, with why()
  uint64_t frames() const { return frames_; }
  const std::string& why() const { return why_; }

  static void sink(const int16_t* frames, size_t frameCount, void* user) {
    static_cast<ModWavWriter*>(user)->write(frames, frameCount);
  }

 private:
  OutputFile* out_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
  std::string why_;
};
