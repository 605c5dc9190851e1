// mkdata: generates every member of the show's data archive from source and writes the archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "cfl/cfl.h"
#include "diag/fatal.h"
#include "diag/report.h"
#include "tools/mkdata/mkdata.h"

#if __has_include("tools/mkdata/music/music.h")
#include "tools/mkdata/music/music.h"
#define MKDATA_HAVE_MUSIC 1
#endif

namespace {

// Prints to the stream it is given: standard output for --help, standard error after a bad
// argument.
void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: mkdata [--out FILE] [--list] [--export DIR] [--only TEXT]... [--jobs N]\n"
               "  --out FILE    write the archive to FILE (default quillimar20.dat when neither\n"
               "                --list nor --export is given) and the SHA-256 of each member\n"
               "                to FILE.sha256\n"
               "  --list        print every member: size, stored size, coding and content\n"
               "  --export DIR  write every member as an ordinary file (pictures and\n"
               "                animations of .pak members as PNG, modules as XM)\n"
               "  --only TEXT   build only members whose name contains TEXT (repeatable)\n"
               "  --jobs N      threads for generating and fitting (default: all cores)\n"
               "MKDATA_TRACE=1 in the environment prints every step of the exact-length fits.\n");
}

// Parses the arguments, registers every generator family, builds all members, then writes the
// archive, digests, list and export as asked; returns 0, 1 on failure, or 2 for a bad argument.
int run(int argc, char** argv) {
  std::string out, exportDir;
  bool list = false;
  std::vector<std::string> only;
  // hardware_concurrency may return 0, so at least one thread is kept.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as this option's value and moves i past it; a missing value ends the
    // program with status 2.
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        mkdata::report(a, std::string("needs ") + what);
        usage(stderr);
        endProgram(2);
      }
      return argv[++i];
    };
    if (a == "--out" || a == "-o") out = value("a file name");
    else if (a == "--list") list = true;
    else if (a == "--export") exportDir = value("a folder");
    else if (a == "--only") only.push_back(value("a text"));
    else if (a == "--jobs") {
      const std::string v = value("a number");
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      // An empty value gives n = 0 and a trailing character such as "4x" leaves *end non-zero, so
      // both are refused along with counts outside 1 to 64.
      if (!end || *end || n < 1 || n > 64) {
        mkdata::report(a, "bad value '" + v + "' (1 to 64)");
        usage(stderr);
        return 2;
      }
      jobs = static_cast<unsigned>(n);
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else {
      mkdata::report(a, "unknown argument");
      usage(stderr);
      return 2;
    }
  }
  // Only "--list" or "--export" on their own suppress the default archive; "--list --out a.dat"
  // still writes a.dat and its digests.
  const bool writeOut = !out.empty() || (!list && exportDir.empty());
  if (out.empty()) out = "quillimar20.dat";

  mkdata::Registry registry;
#ifdef MKDATA_HAVE_MUSIC
  // Compiled only when the music header exists.
  addMusicMembers(registry);
#endif
  mkdata::addPictureMembers(registry);
  mkdata::addTextureMembers(registry);
  mkdata::addAnimationMembers(registry);
  mkdata::addTextMembers(registry);
  mkdata::addSceneMembers(registry);
  registry.setFilter(only);

  // Build failures have already been reported, so only the status is returned here.
  if (!registry.build(jobs)) return 1;

  std::filesystem::path archive = out;
  std::filesystem::path scratch;
  if (!writeOut) {
    // --list reports what the writer stores, so it needs an archive; use a scratch one.
    if (!list) archive.clear();
    else {
      // The process id keeps scratch archives of runs going at the same time apart.
      scratch = std::filesystem::temp_directory_path() /
                ("mkdata-list-" + std::to_string(static_cast<unsigned long>(::getpid())) + ".dat");
      archive = scratch;
    }
  }
  if (!archive.empty() && !registry.writeArchive(archive, cfl::kZlib)) return 1;
  // Beside the archive: the digest of every member, so a copy can be proved whole.
  if (writeOut && !registry.writeDigests(archive.string() + ".sha256")) return 1;
  // printList runs after writeArchive because the stored sizes and words it shows are filled in by
  // the writer.
  if (!scratch.empty()) std::filesystem::remove(scratch);
  if (list) registry.printList(stdout);
  if (!exportDir.empty() && !registry.exportAll(exportDir)) {
    mkdata::report(exportDir, "can't export into it");
    return 1;
  }
  if (writeOut)
    std::printf("mkdata: wrote %s (%zu members)\n", out.c_str(), registry.members().size());
  return 0;
}

}  // namespace

// Arguments that make no sense end with status 2 and the usage; every other error with one
// line and status 1.
int main(int argc, char** argv) {
  // Set first so that every later report carries the program's name.
  setProgramName("mkdata");
  try {
    return run(argc, argv);
  } catch (const mkdata::Failure& f) {
    // A Failure with an empty subject is reported under the program's name.
    mkdata::report(f.what.empty() ? "mkdata" : f.what, f.why);
  } catch (const std::bad_alloc&) {
    mkdata::report("mkdata", "out of memory");
  } catch (const std::exception& e) {
    mkdata::report("mkdata", e.what());
  }
  // Reached only after one of the caught exceptions.
  return 1;
}
