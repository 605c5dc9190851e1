// A modal dialog built from a template, drawn by the program itself in a small SDL 1.2 window
// with the bitmap font. It knows group boxes, automatic radio buttons and check boxes and push
// buttons; the owner reads and sets the buttons' check states and decides, command by command,
// when the dialog ends.
//
// Positions are dialog units, mapped to pixels as a 10-point dialog font would map them:
// 7 pixels per 4 horizontal units, 2 pixels per vertical unit.
//
// Keyboard: Tab and Shift+Tab move the focus over the controls with a tab stop; the arrow keys
// move it within the focused control's group and check an automatic radio button they land on;
// Space clicks the focused control; Enter clicks the focused push button, else the default push
// button; Escape and closing the window give the command kIdCancel. Mouse: the left button
// clicks a control when it is pressed and released over the same control.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dialogbox {

// Command sent by Escape and by closing the window (the system's cancel command).
inline constexpr int kIdCancel = 2;

enum class ControlKind { GroupBox, AutoRadioButton, AutoCheckBox, PushButton, DefPushButton };

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
  bool groupStart;   // first control of a group (radio buttons are exclusive within a group)
  bool tabStop;
};

struct DialogTemplate {
  const char* caption;
  int x, y, cx, cy;  // dialog units; x, y from the screen's top-left corner
  std::vector<ControlTemplate> controls;
};

struct PixelRect {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

inline int unitsToPixelsX(int units) { return (units * 7 + 2) / 4; }
inline int unitsToPixelsY(int units) { return units * 2; }

class DialogBox {
 public:
  explicit DialogBox(DialogTemplate tmpl);

  // Check state of a radio button or check box; unknown ids read as unchecked and are ignored
  // when set. Setting a radio button does not touch the others in its group.
  void setChecked(int id, bool on);
  bool checked(int id) const;

  // Id of the focused control (0 when nothing can take the focus).
  int focusId() const;
  // Pixel rectangle of a control inside the dialog's client area ({0,0,0,0} for unknown ids).
  PixelRect controlRect(int id) const;
  int clientWidth() const { return unitsToPixelsX(tmpl_.cx); }
  int clientHeight() const { return unitsToPixelsY(tmpl_.cy); }
  const DialogTemplate& dialogTemplate() const { return tmpl_; }

  // Puts the focus on the first control with a tab stop (on the checked radio button when that
  // control is a radio button of a group with one checked) and forgets any half-done click.
  // runModal calls it once the owner has set the check states.
  void start();

  // One input event: returns the command it gives, or 0. A click gives the clicked control's id
  // (owners act on their push buttons' ids and may ignore the others); Escape and closing the
  // window give kIdCancel.
  int handleEvent(const SDL_Event& event);

  // Draws the client area into a 32-bit 0x00RRGGBB buffer of the given size (pitch in bytes);
  // a buffer larger than the client area shows plain dialog background around it.
  void render(uint32_t* pixels, int width, int height, int pitch) const;

  // Opens the window (initialising SDL's video subsystem if nobody had), shows the dialog and
  // passes every command to `onCommand` until it returns true; then closes the window and, if it
  // initialised the video subsystem, shuts it down again so another window can be opened.
  // False, with `error` set, when the window cannot be opened. `onShown`, if given, runs once the
  // window is up, before the first event is read.
  bool runModal(const std::function<bool(int command)>& onCommand, std::string* error = nullptr,
                const std::function<void()>& onShown = {});

 private:
  int indexOf(int id) const;
  bool focusable(int index) const;
  int groupFirst(int index) const;
  int groupEnd(int index) const;
  void click(int index, int* command);
  void moveFocusTab(bool backwards);
  void moveFocusInGroup(bool backwards, int* command);
  int controlAt(int px, int py) const;

  DialogTemplate tmpl_;
  std::vector<bool> checked_;
  int focus_ = -1;
  int mouseDown_ = -1;         // control under the left button when it went down
  bool mouseInside_ = false;   // the pointer is still over that control
  bool spaceDown_ = false;     // Space held on the focused push button
};

}  // namespace dialogbox
