// imgconv IN OUT.png: loads an image through the show's own readers (PNG, BMP, TGA), prints what
// the readers made of it, and writes it as PNG. IN is a file, or ARCHIVE:NAME for an archive
// member (the name lower-cased as the show does).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfl/regularfile.h"
#include "diag/printable.h"
#include "diag/report.h"
#include "display/sdlptc.h"
#include "files/archive.h"
#include "files/binfile.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: imgconv IN OUT.png\n"
          "  IN is an image file (PNG, BMP or TGA) or ARCHIVE:NAME for a member of a CFL3 archive\n"
          "  (for example quillimar20.dat:tex\\\\layer0.tga). Prints width, height, bits, masks and\n"
          "  whether the image has a palette, then writes it as a PNG.\n");
  return 2;
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Appends the file to out in 64 KiB chunks and stops once the total passes 0x7FFFFFFF bytes, which
// then counts as failure, so the size always fits the int32_t that mbinfile::open takes. An empty
// file returns true with out empty.
bool readWhole(const char* path, std::vector<uint8_t>& out) {
  FILE* f = openRegularFile(path);
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > 0x7FFFFFFFu) break;
  }
  bool ok = !ferror(f) && out.size() <= 0x7FFFFFFFu;
  fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("imgconv");
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    usage();
    return 0;
  }
  if (argc != 3) return usage();
  const std::string in = argv[1];
  const char* out = argv[2];

  _qelSurface image;
  if (isFile(in)) {
    std::vector<uint8_t> bytes;
    // errno is saved before anything else can change it; an empty file with errno still 0 is
    // reported as empty rather than as a file fault.
    if (!readWhole(in.c_str(), bytes) || bytes.empty()) {
      const int error = errno;
      return reportFailure("can't read '" + in + "'", bytes.empty() && !error ? "the file is empty" : regularFileFault(in.c_str(), error));
    }
    mbinfile stream;
    stream.open(bytes.data(), static_cast<int32_t>(bytes.size()));
    bool ok = image.load(stream);
    stream.close();
    if (!ok) {
      return reportFailure("'" + in + "' is not an image the show can read");
    }
  } else {
    // The last colon splits the argument, so the archive path may itself contain colons; no colon,
    // or one at either end, means IN is neither a regular file nor ARCHIVE:NAME.
    size_t colon = in.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == in.size()) {
      struct stat st {};
      // stat chooses the reason: a directory gets EISDIR, another existing non-regular path
      // EINVAL, and a missing path its own errno.
      return reportFailure("can't read '" + in + "'", stat(in.c_str(), &st) == 0 ? regularFileFault(in.c_str(), S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : strerror(errno));
    }
    const std::string archivePath = in.substr(0, colon), member = in.substr(colon + 1);
    if (!openArchive(archivePath.c_str())) {
      return reportFailure("can't open archive '" + archivePath + "'", archive().openError());
    }
    // The member is loaded by name only after openArchive succeeds; on failure, exists() tells an
    // unreadable member from a missing one.
    if (!image.load(member.c_str())) {
      return reportFailure("no readable image '" + member + "' in '" + archivePath + "'",
                           archive().exists(member.c_str()) ? "not an image the show can read" : memberFault(member.c_str()));
    }
  }

  const _qelFormat f = image.format();
  printf("%dx%d, %d bits, masks r %08X g %08X b %08X a %08X, palette: %s\n", image.width(),
         image.height(), image.bits(), f.r, f.g, f.b, f.a,
         image.sdlSurface()->format->palette ? "yes" : "no");
  // savePNG fills why on failure, and it becomes the reported reason.
  if (std::string why; !savePNG(image, out, &why)) return reportFailure(std::string("can't write '") + out + "'", why);
  return 0;
}
