// vudedump FILE.3ds [--frame F]: loads a 3D Studio file with both passes (the behaviour flags
// of the show's scene part), optionally evaluates frame F, and prints the world tree and then
// the keyframer tree. Status 0 done, 1 a file that does not load (or a frame the scene does not
// have), 2 usage. A refused load prints the code's text and then the library's reason.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "diag/report.h"
#include "vude/vude.h"

namespace {

int usage() {
  fprintf(stderr, "usage: vudedump FILE.3ds [--frame F]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("vudedump");
  const char* file = nullptr;
  bool haveFrame = false;
  float frame = 0.0f;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frame") == 0) {
      if (i + 1 >= argc || haveFrame) return usage();
      char* end = nullptr;
      errno = 0;
      const double v = strtod(argv[++i], &end);
      if (end == argv[i] || *end || errno || !std::isfinite(v)) {
        reportLine("--frame", std::string("not a number: '") + argv[i] + "'");
        return usage();
      }
      frame = float(v);
      haveFrame = true;
    } else if (strcmp(argv[i], "--help") == 0) {
      usage();
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      reportLine(std::string("unknown option '") + argv[i] + "'");
      return usage();
    } else if (file) {
      return usage();
    } else {
      file = argv[i];
    }
  }
  if (!file) return usage();

  VudeSetup(VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM);
  VudeScene* scene = nullptr;
  int code = VudeNewScene(&scene);
  if (code == VUDE_OK) code = VudeReadSceneFile(file, scene);
  if (code == VUDE_OK) code = VudeSelectScene(scene);
  if (code == VUDE_OK && haveFrame) {
    code = VudeSetFrame(frame);
    if (code == VUDE_OK) code = VudeAnimate();
  }
  if (code != VUDE_OK) {
    // The reason may quote names from the file: reportLine escapes it like the file's name.
    const char* reason = VudeErrorReason();
    reportLine(file, std::string(VudeErrorText(code)) + (*reason ? ": " : "") + reason);
    VudeDeleteScene(scene);
    return 1;
  }
  VudePrintWorld();
  VudePrintKeyframer();
  VudeDeleteScene(scene);
  VudeShutdown();
  return 0;
}
