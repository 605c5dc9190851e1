/*
 * Keeps the display settings in file-wide variables and lets a modal dialog change them.
 * applyPresets puts the command-line choices in first, show offers them in the dialog, and width,
 * height and outputSize read the result. A --mode size that none of the three buttons matches
 * leaves every radio button unchecked. That size is kept unless the user picks a button.
 */
#include "src/configdialog.h"

#include "platform/dialogbox.h"
#include "diag/hrmemio.h"
#include "src/options.h"

namespace {

// Process-wide settings, changed only by the dialog (and the command-line presets before it).
int g_resolution = 0;
bool g_fullScreen = true;
bool g_force16 = false;
// From --mode: whether it was given at all, and a size outside the three buttons (0 x 0 for
// none) or the desktop's size.
bool g_sizeGiven = false;
int g_customWidth = 0, g_customHeight = 0;
bool g_desktop = false;

// True when --mode gave the desktop or an explicit width; the dialog then checks no resolution
// button.
bool customSize() { return g_desktop || g_customWidth > 0; }

const char kCaption[] = "Quillimar 2.0 - choose your display";

dialogbox::DialogTemplate configTemplate() {
  using dialogbox::ControlKind;
  // Dialog units, font of 10 points; the group box starts the one group, every other control
  // has a tab stop.
  return {kCaption, 80, 55, 147, 136,
          {
              {CConfigDialog::IDC_GROUP_RESOLUTION, ControlKind::GroupBox, " Video Resolution: ",
               17, 9, 110, 58, true, false},
              {CConfigDialog::IDC_RES_320, ControlKind::AutoRadioButton,
               "320x200x32bpp (original)", 22, 20, 99, 10, false, true},
              {CConfigDialog::IDC_RES_640, ControlKind::AutoRadioButton, "640x480x32bpp", 22, 35,
               68, 10, false, true},
              {CConfigDialog::IDC_RES_800, ControlKind::AutoRadioButton, "800x600x32bpp", 22, 50,
               68, 10, false, true},
              {CConfigDialog::IDC_FULLSCREEN, ControlKind::AutoCheckBox, "Fullscreen", 34, 76, 54,
               10, false, true},
              {CConfigDialog::IDC_FORCE16, ControlKind::AutoCheckBox, "Force 16bpp", 34, 90, 58,
               10, false, true},
              {CConfigDialog::IDC_OK, ControlKind::DefPushButton, "OK", 16, 114, 40, 14, false,
               true},
              {CConfigDialog::IDC_CANCEL, ControlKind::PushButton, "Cancel", 85, 114, 40, 14,
               false, true},
          }};
}

}  // namespace

bool CConfigDialog::show() {
  m_failed = false;
  dialogbox::DialogBox box(configTemplate());

  box.setChecked(IDC_RES_320, false);
  box.setChecked(IDC_RES_640, false);
  box.setChecked(IDC_RES_800, false);
  if (!customSize()) {
    if (g_resolution == 0) box.setChecked(IDC_RES_320, true);
    if (g_resolution == 1) box.setChecked(IDC_RES_640, true);
    if (g_resolution == 2) box.setChecked(IDC_RES_800, true);
  }
  box.setChecked(IDC_FULLSCREEN, g_fullScreen);
  box.setChecked(IDC_FORCE16, g_force16);

  int result = 0;
  // Returning true closes the dialog, with `result` set to 1 for OK and 0 for cancel; returning
  // false keeps it open for other control ids.
  auto onCommand = [&](int id) {
    if (id == IDC_OK) {
      g_fullScreen = box.checked(IDC_FULLSCREEN);
      g_force16 = box.checked(IDC_FORCE16);
      const bool picked = box.checked(IDC_RES_320) || box.checked(IDC_RES_640) || box.checked(IDC_RES_800);
      // A custom size survives OK unless a button was checked. For example, --mode 1024x768
      // followed by OK with no button picked keeps 1024x768, while picking a button drops the
      // custom size and the desktop choice.
      if (!customSize() || picked) {
        g_resolution = box.checked(IDC_RES_320) ? 0 : box.checked(IDC_RES_640) ? 1 : 2;
        g_customWidth = g_customHeight = 0;
        g_desktop = false;
      }
      result = 1;
      return true;
    }
    // A cancel leaves every setting as it was.
    if (id == IDC_CANCEL || id == dialogbox::kIdCancel) {
      result = 0;
      return true;
    }
    return false;
  };

  std::string error;
  // m_failed lets the caller tell a dialog that could not be shown from a cancel, since both
  // return false.
  if (!box.runModal(onCommand, &error)) {
    m_failed = true;
    logError("\n can't show the settings dialog (%s)\n", error.c_str());
    return false;
  }
  return result == 1;
}

int CConfigDialog::width() const {
  // A custom width takes precedence. height() tests the width too, so both values always come from
  // the same case. An index outside 0..2 falls back to the first size.
  if (g_customWidth > 0) return g_customWidth;
  static const int kWidths[] = {320, 640, 800};
  return g_resolution >= 0 && g_resolution < 3 ? kWidths[g_resolution] : kWidths[0];
}

int CConfigDialog::height() const {
  if (g_customWidth > 0) return g_customHeight;
  static const int kHeights[] = {200, 480, 600};
  return g_resolution >= 0 && g_resolution < 3 ? kHeights[g_resolution] : kHeights[0];
}

void CConfigDialog::outputSize(int desktopWidth, int desktopHeight, int& w, int& h) const {
  w = width();
  h = height();
  // The desktop's size is used when --mode asked for it, or when no mode was given and the
  // settings are full screen at index 0. A desktop smaller than 320x200 is ignored, so with
  // default settings a 1920x1080 desktop gives 1920x1080.
  const bool desktop = g_desktop || (!g_sizeGiven && g_fullScreen && g_resolution == 0);
  if (desktop && desktopWidth >= 320 && desktopHeight >= 200) {
    w = desktopWidth;
    h = desktopHeight;
  }
}

bool CConfigDialog::fullScreen() const { return g_fullScreen; }
bool CConfigDialog::force16() const { return g_force16; }

int CConfigDialog::resolutionIndex() { return g_resolution; }
void CConfigDialog::setResolutionIndex(int index) { g_resolution = index; }
void CConfigDialog::setFullScreen(bool on) { g_fullScreen = on; }
void CConfigDialog::setForce16(bool on) { g_force16 = on; }

// The same values the variables start with.
void CConfigDialog::resetDefaults() {
  g_resolution = 0;
  g_fullScreen = true;
  g_force16 = false;
  g_sizeGiven = false;
  g_customWidth = g_customHeight = 0;
  g_desktop = false;
}

void CConfigDialog::applyPresets(const Options& options) {
  // Any form of --mode marks the size as given. An index clears the custom size and sets the
  // resolution, while a width without an index sets the custom size.
  if (options.modeIndex >= 0 || options.modeWidth > 0 || options.modeDesktop) {
    g_sizeGiven = true;
    g_customWidth = options.modeIndex < 0 ? options.modeWidth : 0;
    g_customHeight = options.modeIndex < 0 ? options.modeHeight : 0;
    g_desktop = options.modeDesktop;
    if (options.modeIndex >= 0) g_resolution = options.modeIndex;
  }
  if (options.fullScreenGiven) g_fullScreen = options.fullScreen;
  // This option can only turn force16 on, never off.
  if (options.force16) g_force16 = true;
}

const char* CConfigDialog::caption() { return kCaption; }
