// The start-up settings: output resolution, full screen or window, forced 16 bits per pixel.
// They are process-wide and live for the whole run; the dialog is the only thing that changes
// them, apart from the command-line presets applied before it is shown.
#pragma once

#include <string>

struct Options;

class CConfigDialog {
 public:
  // Control ids of the dialog template.
  enum {
    IDC_GROUP_RESOLUTION = 102,
    IDC_FULLSCREEN = 106,
    IDC_FORCE16 = 107,
    IDC_RES_320 = 108,
    IDC_RES_640 = 109,
    IDC_RES_800 = 110,
    IDC_OK = 1,
    IDC_CANCEL = 3,
  };

  CConfigDialog() {}
  ~CConfigDialog() {}

  // Runs the dialog modally; true if it ended with OK (the settings then hold the choice).
  // Cancel, Escape or closing the window give false and leave the settings as they were.
  // False too when the window cannot be opened: then failed() is true and the reason has been
  // reported on the error stream.
  bool show();
  bool failed() const { return m_failed; }

  int width() const;   // 320, 640 or 800; or the size a --mode preset gave
  int height() const;  // 200, 480 or 600; or the size a --mode preset gave
  bool fullScreen() const;
  bool force16() const;

  // The output size the show opens. The desktop's size (when the platform reports one, at
  // least 320x200) for --mode desktop, and for full screen when no --mode was given and the
  // choice is the original 320x200: a current desktop does not switch modes, so that would be
  // a small picture in a black screen. Otherwise width() x height().
  void outputSize(int desktopWidth, int desktopHeight, int& w, int& h) const;

  // The settings themselves (process-wide).
  static int resolutionIndex();
  static void setResolutionIndex(int index);  // 0 = 320x200, 1 = 640x480, 2 = 800x600
  static void setFullScreen(bool on);
  static void setForce16(bool on);
  static void resetDefaults();  // 320x200, full screen, 32 bits per pixel

  // Takes --mode, --window, --fullscreen and --16bpp as the settings the dialog starts from.
  // A --mode other than the three sizes (or desktop) checks none of the resolution buttons;
  // OK keeps it unless the viewer picks one.
  static void applyPresets(const Options& options);

  // The caption of the dialog window.
  static const char* caption();

 private:
  bool m_failed = false;
};
