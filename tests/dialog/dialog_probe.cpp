// Runs the settings dialog in a real window and prints what it gave, for the X window test.
//   dialog_probe --layout      the pixel centre of each control: "ID X Y" per line
//   dialog_probe [presets]     shows the dialog (presets as for the program), then prints
//                              "ok WxH fullscreen|window 16bpp|32bpp", "cancelled" or "failed";
//                              after OK it opens a window of the chosen size, as the show would,
//                              and prints "reopened WxH".
#include <SDL/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/dialogbox.h"
#include "src/configdialog.h"
#include "src/options.h"

int main(int argc, char** argv) {
  if (argc == 2 && !strcmp(argv[1], "--layout")) {
    // The template's controls in dialog units.
    static const int kUnits[][5] = {{108, 22, 20, 99, 10}, {109, 22, 35, 68, 10},
                                    {110, 22, 50, 68, 10}, {106, 34, 76, 54, 10},
                                    {107, 34, 90, 58, 10}, {1, 16, 114, 40, 14},
                                    {3, 85, 114, 40, 14}};
    for (const auto& u : kUnits)
      printf("%d %d %d\n", u[0], dialogbox::unitsToPixelsX(u[1]) + dialogbox::unitsToPixelsX(u[3]) / 2,
             dialogbox::unitsToPixelsY(u[2]) + dialogbox::unitsToPixelsY(u[4]) / 2);
    return 0;
  }
  Options options;
  switch (parseOptions(argc, argv, options)) {
    case ParseResult::ExitOk: return 0;
    case ParseResult::ExitUsage: return 2;
    case ParseResult::Run: break;
  }
  if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) return 1;
  CConfigDialog::applyPresets(options);
  CConfigDialog dialog;
  const bool ok = dialog.show();
  if (!ok) {
    puts(dialog.failed() ? "failed" : "cancelled");
    fflush(stdout);
    SDL_Quit();
    return 0;
  }
  printf("ok %dx%d %s %s\n", dialog.width(), dialog.height(),
         dialog.fullScreen() ? "fullscreen" : "window", dialog.force16() ? "16bpp" : "32bpp");
  // The show opens its own window next; it must be able to.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_WM_SetCaption("probe screen", "probe screen");
    if (SDL_Surface* s = SDL_SetVideoMode(dialog.width(), dialog.height(), 32, SDL_SWSURFACE))
      printf("reopened %dx%d\n", s->w, s->h);
  }
  fflush(stdout);
  SDL_Quit();
  return 0;
}
