// The capture to video: the show in virtual time, its frames sampled at a fixed rate and scaled
// by nearest neighbour, with the music. With ffmpeg the frames are piped to encoder runs, one a
// segment of the show at one quality, the music goes to a WAV file, and a last run joins the
// segments and muxes them with the music and the parts as chapters; all of these pieces live in
// a private temporary folder, and only the finished video is put at the output path. Without ffmpeg the output path is a folder of PNG frames and audio.wav. Any failure ends
// the run with status 1 and one line.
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
