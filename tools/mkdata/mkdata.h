// The content builder's framework: the member registry that every generator fills, and the
// fitting routine that shapes a ".pak" payload until its LZO1X-999 stream has an exact length.
//
// A generator adds members to a Registry. Plain members are stored as given and compressed by the
// archive writer with their compression word (a cfl:: handler id, a preprocessor ORed in, or
// cfl::kBest). A ".pak" member is one LZO1X stream of exactly the packed length the program reads;
// the generator hands over a payload builder with one integer knob (more knob = less compressible),
// and the registry fits all such members, in parallel, when the archive is built.
//
// Everything that reaches the bytes must be deterministic: fixed seeds, no clock, and only the
// arithmetic of mkmath.h (no libm transcendental functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfl/cflrh.h"

namespace mkdata {

using Bytes = std::vector<uint8_t>;

// ---- errors -----------------------------------------------------------------------------------
//
// Every error of mkdata is one line on standard error, "mkdata: WHAT: WHY", and status 1. A
// generator that cannot go on throws a Failure; the registry reports it under the member being
// made when `what` is empty, and main reports any other, so the whole run stops cleanly.

struct Failure {
  std::string what;  // the member, file or argument concerned; empty: the member being made
  std::string why;
};
[[noreturn]] void fail(std::string what, std::string why);
// Prints "mkdata: what: why" on standard error.
void report(const std::string& what, const std::string& why);

// Writes `bytes` as the whole of `path`, or nothing (diag/outputfile.h); false with the reason.
bool writeWhole(const std::filesystem::path& path, const Bytes& bytes, std::string& why);

// ---- LZO1X ------------------------------------------------------------------------------------

// One LZO1X stream of `payload`, made with LZO1X-999 at its default level.
Bytes lzoPack(const Bytes& payload);
// Unpacks a stream into at most `capacity` bytes; false on any LZO error.
bool lzoUnpack(const Bytes& stream, size_t capacity, Bytes& out);

// ---- fitting ----------------------------------------------------------------------------------

// Builds the payload for a knob value. Must be deterministic and should make the packed length
// grow (roughly) with the knob, by about `bytesPerStep` per knob step near the target.
using PayloadBuilder = std::function<Bytes(long knob)>;

struct FitParams {
  size_t targetPacked = 0;  // exact length of the LZO1X stream
  size_t capacity = 0;      // the payload may not exceed this many bytes
  long knobMin = 0;         // the knob's range
  long knobMax = 0;
  long knobGuess = 0;       // first knob tried (a good model saves compressions)
  double bytesPerStep = 1;  // estimate of packed bytes per knob step
  int maxCompressions = 48; // gives up after this many LZO1X-999 runs
};

struct FitResult {
  bool ok = false;
  long knob = 0;
  Bytes payload;          // what the program unpacks
  Bytes packed;           // the LZO1X stream, exactly targetPacked bytes when ok
  int compressions = 0;   // LZO1X-999 runs spent
  std::string error;      // why it failed
};

// Searches the knob until lzoPack(build(knob)).size() == targetPacked: secant steps on the
// knob->length curve from the guess, then a widening scan around the best point.
FitResult fitPacked(const PayloadBuilder& build, const FitParams& params);

// ---- registry ---------------------------------------------------------------------------------

// Writes a member (or a ".pak" payload) as ordinary files under `dir` for a person to look at;
// `stem` is the member's name with '\' turned into '_' and its extension dropped.
using Exporter = std::function<void(const std::filesystem::path& dir, const std::string& stem,
                                    const Bytes& bytes)>;

struct Member {
  std::string name;      // archive path with backslashes, e.g. "tex\\cloud.tga"
  uint32_t word = 0;     // compression word requested from the archive writer
  std::string content;   // what it is, for --list ("TGA 8-bit palette 256x256", ...)
  Bytes data;            // the bytes stored (for a ".pak" member: the LZO1X stream)
  Exporter exporter;     // empty: written as is under its own file name

  bool packed = false;   // ".pak": data is an LZO1X stream of `payload`
  FitParams fit;           // ".pak": target and capacity
  Bytes payload;         // ".pak": the unpacked payload
  long knob = 0;         // ".pak": knob the fit settled on
  int compressions = 0;  // ".pak": LZO1X-999 runs the fit spent

  // Filled by the archive writer.
  uint32_t storedWord = 0;   // the word as resolved ("best" replaced by the winner)
  uint32_t storedSize = 0;   // record length in the archive
};

class Registry {
 public:
  // A member whose bytes are known now.
  void add(std::string name, Bytes data, uint32_t word, std::string content,
           Exporter exporter = {});
  // A member whose bytes a job makes; jobs run in parallel when the archive is built.
  void addJob(std::string name, uint32_t word, std::string content,
              std::function<Bytes()> make, Exporter exporter = {});
  // A ".pak" member: fitted (in parallel with the others) when the archive is built. The
  // exporter, if any, receives the payload rather than the stream.
  void addPacked(std::string name, uint32_t word, std::string content, FitParams params,
                 PayloadBuilder build, Exporter exporter = {});

  // Keeps only members whose name contains one of the filters (all when empty).
  void setFilter(std::vector<std::string> filters) { m_filters = std::move(filters); }
  // Runs all jobs and fits on `threads` threads; false (with messages on stderr) if any failed.
  bool build(unsigned threads);

  // Writes the archive (through a temporary file renamed into place). False on failure.
  bool writeArchive(const std::filesystem::path& path, uint32_t directoryWord);
  // Writes '<SHA-256 of the member>  <name>' per member, in archive order (the form `cfl list
  // --sha256` prints and `cfl verify` checks), through a temporary file. False on failure.
  bool writeDigests(const std::filesystem::path& path) const;
  bool exportAll(const std::filesystem::path& dir) const;
  void printList(std::FILE* out) const;

  const std::vector<Member>& members() const { return m_members; }

 private:
  bool wanted(const std::string& name) const;
  std::vector<Member> m_members;
  std::vector<std::function<bool(Member&)>> m_jobs;  // parallel to m_members
  std::vector<std::string> m_filters;
};

// The members of the show, one function per family (generators in this folder).
void addPictureMembers(Registry& registry);    // 32-bit backgrounds, mirelle0
void addTextureMembers(Registry& registry);    // tunnel, rotozoomer, sky, wave, object textures
void addAnimationMembers(Registry& registry);  // 1-bit and 3-bit animations
void addTextMembers(Registry& registry);       // greetings, credits, ANSI end screen, icon
void addSceneMembers(Registry& registry);      // the keyframed 3D scene and its textures

}  // namespace mkdata
