// The show's music: a thin wrapper over the module player, the sync flags the parts wait on
// and the two tables of sync positions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/syncs.h"

// Every wrapper returns the player's success and reports nothing itself.
// Version must be exactly 0x60001; 44100 Hz, no flags; the default device, or with `sound`
// false none: the module is rendered on the clock and drives the syncs at its own speed.
bool musicInit(bool sound = true);
// Loads an XM module from a block the caller frees afterwards; ramping and looping.
bool musicLoadMemory(const void* block, size_t size);
bool musicLoadFile(const char* path);
bool musicPlay();
void musicStop();
void musicFree();
void musicShutdown();  // harmless to call twice
// The same without waiting for the device to play out the music's last frames.
void musicShutdownAtOnce();
// For a show that starts over (a seek back): any fade cut short, the module dropped, every sync
// flag cleared, the player's frame count begun again at the clock's reading, the volume back.
void musicStartOver();
bool musicIsPlaying();

void setVolume(int volume);  // clamped to 0..100 and remembered
int getVolume();             // the player's value
int rememberedVolume();      // the value fadeOut starts from

// A one-shot sync at (order, row): when playback reaches it, 1 is stored into *flag.
bool setSync(int order, int row, std::atomic<uint8_t>* flag);

// Fades the volume to 0 on a thread of its own (about 4.2 s from 100), then stops the music.
// False if a fade is already running.
bool fadeOut();
bool isFading();
// Where the fade runs: its own thread, or (the browser build, which has no threads) stepped
// from the clock's waits on the same schedule. The default suits the build; change it only
// while no fade runs.
enum class FadeRunner { Thread, Waits };
void setFadeRunner(FadeRunner runner);

// Sync flags: set once by the player, never cleared, stored under each point's flag number.
constexpr int kModule1SyncCount = syncs::kModule1Count;
constexpr int kModule2SyncCount = syncs::kModule2Count;
extern std::atomic<uint8_t> syncFlags1[kModule1SyncCount];
extern std::atomic<uint8_t> syncFlags2[kModule2SyncCount];

inline bool syncReached1(int flag) { return syncFlags1[flag].load(std::memory_order_acquire) != 0; }
inline bool syncReached2(int flag) { return syncFlags2[flag].load(std::memory_order_acquire) != 0; }
// Whether the music has reached a named point, e.g. syncReached(syncs::mirrorObject).
inline bool syncReached(const syncs::Point& point) {
  return point.module == 1 ? syncReached1(point.flag) : syncReached2(point.flag);
}
// The flag byte of a named point.
inline std::atomic<uint8_t>& syncFlagByte(const syncs::Point& point) {
  return point.module == 1 ? syncFlags1[point.flag] : syncFlags2[point.flag];
}

// The sync tables in registration order (files/syncs.h).
using SyncPoint = syncs::Point;
inline constexpr const SyncPoint (&kModule1Syncs)[kModule1SyncCount] = syncs::kModule1;
inline constexpr const SyncPoint (&kModule2Syncs)[kModule2SyncCount] = syncs::kModule2;

// Register a module's sync points (after loading it, before playing it); false at the first
// registration that fails, leaving the rest unregistered.
bool setSyncsModule1();
bool setSyncsModule2();

// For a module just loaded with its syncs registered: empty when playback of one pass reaches
// every position of its table that a part waits for (syncs::partWaitsFor), else the line that
// names the first one it never reaches ("\nmodule 2 never reaches order 24 row 32, where the
// mirror part waits!"), which the driver prints after "\nFatal error loading xm module!". The
// registration itself accepts any position.
std::string unreachedSyncText(int module);
// Whether the music feeding the syncs has played out (platform/modplayer.h): a part waiting for
// a flag then stops waiting, so no wait outlasts the music.
bool musicPlayedOut();

struct PartStart;
// Where a part begins in its module: its start point, or (order 0, row 0) for the top.
SyncPoint startPosition(const PartStart& start);
// Whether sync point `point` lies at or before `start` in playback (the modules play their
// order lists straight through), so that a run started there has its flag set.
bool syncBeforeStart(const SyncPoint& point, const PartStart& start);
// For a run that starts at a later part than the first (--part): module 1 (already loaded with
// its syncs) or module 2 in its place (loaded, syncs registered), the flags up to the start set,
// and playback moved to the start position; the driver then plays it. A failure prints its
// message and ends the process.
void positionMusicAt(const PartStart& start);
