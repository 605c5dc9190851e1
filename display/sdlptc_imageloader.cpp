// Loading: archive member or resource -> memory stream -> PNG, BMP or TGA reader; and the
// screenshot writer.
#include "display/sdlptc_imageloader.h"

#include <dirent.h>
#include <sys/stat.h>

#include "diag/outputfile.h"
#include "diag/report.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/sdlptc_console.h"
#include "platform/resources.h"
#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "files/archive.h"
#include "files/binfile.h"

namespace {

const char* const kSource = "sdlptc_imageloader";

using Decoder = bool (*)(mbinfile&, _qelSurface&);

// Archive member -> "membuf" (size + 128 bytes) -> read-only stream -> decoder.
bool readMember(const char* path, _qelSurface& surface, Decoder decode) {
  if (!path) return false;
  CFL& cfl = archive();
  if (!cfl.exists(path)) return false;
  uint32_t size = cfl.memberSize(path);
  // The stream works in signed 32-bit sizes.
  if (size == 0 || size > static_cast<uint32_t>(INT32_MAX) - 128) return false;
  void* buffer = checkedMalloc(size + 128, kSource, __LINE__, "membuf");
  if (!buffer) return false;
  bool ok = false;
  if (cfl.read(path, buffer, size + 128) == size) {
    mbinfile stream;
    stream.open(buffer, static_cast<int32_t>(size), 0);
    ok = decode(stream, surface);
    stream.close();
  }
  checkedFree(buffer, kSource, __LINE__);
  return ok;
}

}  // namespace

bool readPNGFile(const char* path, _qelSurface& surface) { return readMember(path, surface, readPNG); }
bool readBMPFile(const char* path, _qelSurface& surface) { return readMember(path, surface, readBMP); }
bool readTGAFile(const char* path, _qelSurface& surface) { return readMember(path, surface, readTGA); }

bool _qelSurface::load(const char* path, int placement, int) {
  free();
  if (!path) return false;
  std::string lower(path);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!readPNGFile(lower.c_str(), *this) && !readBMPFile(lower.c_str(), *this))
    readTGAFile(lower.c_str(), *this);
  if (m_surface && placement == MEM_VIDEO) recreate(MEM_VIDEO, 0);
  return m_surface != nullptr;
}

bool _qelSurface::load(mbinfile& stream, int placement) {
  free();
  if (!readPNG(stream, *this) && !readBMP(stream, *this)) readTGA(stream, *this);
  if (m_surface && placement == MEM_VIDEO) recreate(MEM_VIDEO, 0);
  return m_surface != nullptr;
}

bool _qelSurface::loadResource(const char* name, int placement, int) {
  if (!name) return false;
  const EmbeddedResource* res = findResource("RT_RCDATA", name);
  if (!res || !res->data || res->size == 0 || res->size > static_cast<size_t>(INT32_MAX))
    return false;
  mbinfile stream;
  // Read-only: the stream never writes to the resource's bytes.
  stream.open(const_cast<uint8_t*>(res->data), static_cast<int32_t>(res->size), 0);
  bool ok = load(stream, placement);
  stream.close();
  return ok;
}

// --- screenshots ---

namespace {
int g_screenshots = 0;
}

// The number the next screenshot takes: found at the first save of a run, one above the
// highest imageNN.tga already in the folder, so that a new run adds to what is there.
int g_nextNumber = 0;
ScreenshotListener g_listener = nullptr;

int firstFreeNumber() {
  int highest = 0;
  if (DIR* dir = opendir(".")) {
    while (const dirent* e = readdir(dir)) {
      unsigned n = 0;
      int used = 0;
      // Digits only between "image" and ".tga", two at least, as the program writes them.
      if (sscanf(e->d_name, "image%u%n", &n, &used) == 1 && used >= 7 && !strcmp(e->d_name + used, ".tga") &&
          isdigit(static_cast<unsigned char>(e->d_name[5])) && n < 100000000u && static_cast<int>(n) > highest) {
        // A picture already saved (a file, or a link to one); a folder of that name is not one.
        struct stat st;
        if (lstat(e->d_name, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) highest = static_cast<int>(n);
      }
    }
    closedir(dir);
  }
  return highest + 1;
}

void resetScreenshotCounter() {
  g_screenshots = 0;
  g_nextNumber = 0;
}

void setScreenshotListener(ScreenshotListener listener) { g_listener = listener; }

bool saveScreenshot(_qelPTC* console, _qelSurface& frame, const char* name) {
  if (g_screenshots > 10) return false;
  ++g_screenshots;
  char fileName[32];
  if (!name) {
    if (g_nextNumber == 0) g_nextNumber = firstFreeNumber();
    snprintf(fileName, sizeof fileName, "image%02d.tga", g_nextNumber++);
    name = fileName;
  }
  std::string why;
  if (writeTGA(console, frame, name, &why)) {
    printf("saved %s\n", printable(name).c_str());
    fflush(stdout);
    if (g_listener) g_listener(name);
    return true;
  }
  // The show goes on; the user learns once, in one line, that the picture is not there.
  reportLine(std::string("cannot save screenshot ") + name, why);
  return false;
}

bool writeTGA(_qelPTC* console, _qelSurface& frame, const char* name, std::string* why) {
  std::string reason;
  std::string& out = why ? *why : reason;
  _qelSurface copy;
  if (!copy.createOn(console, frame.width(), frame.height(), frame.format(), MEM_SYSTEM, 0) ||
      !frame.copyTo(copy, 0, 0) || !copy.convert(_qelFormat(FORMAT_RGB888)))
    return out = "cannot convert the frame", false;
  const int w = copy.width(), h = copy.height();
  std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 24, 0x20};
  const uint8_t* pixels = static_cast<const uint8_t*>(copy.lock());
  if (!pixels) return out = "cannot convert the frame", false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * copy.pitch();
    bytes.insert(bytes.end(), row, row + w * 3);
  }
  copy.unlock();
  // Whole or not at all: a full disk or an interruption leaves no half picture at `name`.
  return writeWholeFile(name, bytes.data(), bytes.size(), out);
}
