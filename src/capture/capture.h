// The capture to video: the show in virtual time, its frames sampled at a fixed rate and scaled
// by nearest neighbour, with the music.
//
// With ffmpeg the frames are piped to encoder runs, one a segment of the show at one quality
// (encoding.h), the music goes to a WAV file, and a last run joins the segments and muxes them
// with the music and the parts as chapters. These pieces live in a private temporary folder;
// every segment and the joined video are checked (frames and length) before the video is put at
// the output path. Without ffmpeg the output path is a folder of PNG frames and audio.wav, made
// beside it and renamed into place. A failure ends the run with status 1 and one line (naming
// the log that keeps the encoder's own output); SIGINT or SIGTERM ends it with 128 + the
// signal's number. Either way the encoders are stopped and nothing is left at the output path.
#pragma once

#include <cstdint>

struct Options;

// Starts the capture (virtual time must be running). `screen` is the 320x200 frame on screen,
// kept up to date by the caller for as long as the capture runs.
void startCapture(const Options& options, const uint32_t* screen);
bool captureActive();
// Emits the frame now on screen for every sample time before `now` (virtual ms); called before
// a newly presented frame replaces it.
void captureUpTo(uint32_t now);
// At the normal end: the last samples, the music, the chapters, the finished video.
void finishCapture();
