/*
 * Runs a modal dialog described by a DialogTemplate: it draws the controls itself into a 32-bit
 * buffer and turns SDL events into commands. DialogBox keeps, per template index, a check flag in
 * `checked_`, plus the focused index and the state of a half-done mouse or Space press; every one
 * of these is an index into `tmpl_.controls`. handleEvent routes keys and mouse buttons through
 * moveFocusTab, moveFocusInGroup and click, and render reads the same state to show focus, checks
 * and pressed looks. runModal opens the window, calls start, then repeats render, blit, wait for
 * an event and handleEvent until the owner's callback accepts a command. A group is the run of
 * controls from one with `groupStart` set up to the next such control.
 */
#include "platform/dialogbox.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/bitmapfont.h"
#include "platform/sdlcalls.h"

namespace dialogbox {
namespace {

// The classic 3D look.
constexpr uint32_t kFace = 0xD4D0C8;
constexpr uint32_t kHighlight = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kWindow = 0xFFFFFF;
constexpr uint32_t kText = 0x000000;

constexpr int kBoxSize = 13;     // check box square and radio button circle, pixels
constexpr int kTextIndent = 17;  // from a check or radio control's left edge to its text
constexpr int kInkHeight = bitmapfont::kBaseline;  // height of capitals, for centring text

// A clipped view of a 32-bit buffer.
struct Canvas {
  uint32_t* pixels;
  // `pitch` is in bytes, not pixels, so rows may be padded.
  int width, height, pitch;

  // Steps the address in bytes because `pitch` counts bytes; y is not checked here, so callers
  // clip first.
  uint32_t* row(int y) const {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                       static_cast<ptrdiff_t>(y) * pitch);
  }
  void put(int x, int y, uint32_t c) const {
    if (x >= 0 && y >= 0 && x < width && y < height) row(y)[x] = c;
  }
  // Clips the rectangle to the buffer; a negative size or a rectangle wholly outside leaves the
  // loops empty. Example: fill(-3, 5, 10, 2) on an 8-wide buffer paints columns 0 to 6 of rows 5
  // and 6.
  void fill(int x, int y, int w, int h, uint32_t c) const {
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) row(py)[px] = c;
  }
  void hline(int x, int y, int w, uint32_t c) const { fill(x, y, w, 1, c); }
  void vline(int x, int y, int h, uint32_t c) const { fill(x, y, 1, h, c); }
  // One-pixel frame: top and left in `tl`, bottom and right in `br`.
  void frame(int x, int y, int w, int h, uint32_t tl, uint32_t br) const {
    hline(x, y, w - 1, tl);
    vline(x, y, h - 1, tl);
    hline(x, y + h - 1, w, br);
    vline(x + w - 1, y, h, br);
  }
  // Every other pixel from the corner, each clipped on its own by put.
  void dotted(int x, int y, int w, int h, uint32_t c) const {
    for (int i = 0; i < w; i += 2) {
      put(x + i, y, c);
      put(x + i, y + h - 1, c);
    }
    for (int i = 0; i < h; i += 2) {
      put(x, y + i, c);
      put(x + w - 1, y + i, c);
    }
  }
  // Text clipped to the rectangle (cx, cy, cw, ch) as well as to the buffer.
  void text(int x, int y, std::string_view s, uint32_t c, int cx, int cy, int cw, int ch) const {
    // Intersects the clip rectangle with the buffer and hands drawText a sub-buffer starting at
    // (x0, y0), with the pen position made relative to that corner.
    int x0 = cx < 0 ? 0 : cx, y0 = cy < 0 ? 0 : cy;
    int x1 = cx + cw > width ? width : cx + cw, y1 = cy + ch > height ? height : cy + ch;
    if (x1 <= x0 || y1 <= y0) return;
    bitmapfont::drawText(row(y0) + x0, x1 - x0, y1 - y0, pitch, x - x0, y - y0, s, c);
  }
};

int inkWidth(std::string_view s) {
  int w = bitmapfont::textWidth(s);
  return w > 0 ? w - 1 : 0;  // the last cell's spacing column is not ink
}

// Tests each pixel centre against circles of radius 6.5, 5.5 and 4.5: the outer ring is shadow or
// highlight and the inner ring dark shadow or face. The line dx + dy = 0 splits upper-left from
// lower-right.
void drawRadio(const Canvas& cv, int x, int y, bool on, bool pressed) {
  // A ring shaded like a sunken edge: dark above-left, light below-right, white inside.
  const double r = kBoxSize / 2.0, cx = x + r, cy = y + r;
  for (int py = 0; py < kBoxSize; ++py) {
    for (int px = 0; px < kBoxSize; ++px) {
      double dx = px + 0.5 - r, dy = py + 0.5 - r, d2 = dx * dx + dy * dy;
      if (d2 > r * r) continue;
      bool upperLeft = dx + dy < 0;
      uint32_t c = pressed ? kFace : kWindow;
      if (d2 > (r - 1) * (r - 1)) {
        c = upperLeft ? kShadow : kHighlight;
      } else if (d2 > (r - 2) * (r - 2)) {
        c = upperLeft ? kDarkShadow : kFace;
      }
      cv.put(x + px, y + py, c);
    }
  }
  if (on) {
    // A 4 by 4 block around pixel (x + 6, y + 6) keeps the centres within distance 2; the four
    // corner centres, at distance squared 4.5, are left out, which leaves 12 pixels.
    for (int py = -2; py < 2; ++py)
      for (int px = -2; px < 2; ++px)
        if ((px + 0.5) * (px + 0.5) + (py + 0.5) * (py + 0.5) <= 4.0)
          cv.put(static_cast<int>(cx) + px, static_cast<int>(cy) + py, kText);
  }
}

void drawCheckBox(const Canvas& cv, int x, int y, bool on, bool pressed) {
  // Two nested one-pixel frames around the white or face-coloured square give a sunken edge two
  // pixels deep.
  cv.fill(x, y, kBoxSize, kBoxSize, pressed ? kFace : kWindow);
  cv.frame(x, y, kBoxSize, kBoxSize, kShadow, kHighlight);
  cv.frame(x + 1, y + 1, kBoxSize - 2, kBoxSize - 2, kDarkShadow, kFace);
  if (on) {
    // A tick, three pixels thick.
    static const int kTick[7] = {2, 3, 4, 3, 2, 1, 0};
    // Column x + 3 + i gets rows from y + 3 + kTick[i] down three pixels, so the lowest point is
    // column x + 5 (rows y + 7 to y + 9) and the tip is column x + 9 (rows y + 3 to y + 5).
    for (int i = 0; i < 7; ++i)
      for (int t = 0; t < 3; ++t) cv.put(x + 3 + i, y + 3 + kTick[i] + t, kText);
  }
}

}  // namespace

// `checked_` gets one false flag per control, at the same index as in the template.
DialogBox::DialogBox(DialogTemplate tmpl)
    : tmpl_(std::move(tmpl)), checked_(tmpl_.controls.size(), false) {}

// Linear search: with duplicate ids the first match wins, and -1 means not found.
int DialogBox::indexOf(int id) const {
  for (size_t i = 0; i < tmpl_.controls.size(); ++i)
    if (tmpl_.controls[i].id == id) return static_cast<int>(i);
  return -1;
}

void DialogBox::setChecked(int id, bool on) {
  int i = indexOf(id);
  if (i < 0) return;
  ControlKind k = tmpl_.controls[i].kind;
  // Group boxes and push buttons keep no check state, so setting one does nothing.
  if (k == ControlKind::AutoRadioButton || k == ControlKind::AutoCheckBox) checked_[i] = on;
}

bool DialogBox::checked(int id) const {
  int i = indexOf(id);
  return i >= 0 && checked_[i];
}

int DialogBox::focusId() const { return focus_ >= 0 ? tmpl_.controls[focus_].id : 0; }

// Both edges are converted and then subtracted, so controls that touch in dialog units also touch
// in pixels. Example: x = 10, cx = 50 gives x0 = 18, right edge (420 + 2) / 4 = 105, width 87.
PixelRect DialogBox::controlRect(int id) const {
  int i = indexOf(id);
  if (i < 0) return {0, 0, 0, 0};
  const ControlTemplate& c = tmpl_.controls[i];
  int x0 = unitsToPixelsX(c.x), y0 = unitsToPixelsY(c.y);
  return {x0, y0, unitsToPixelsX(c.x + c.cx) - x0, unitsToPixelsY(c.y + c.cy) - y0};
}

// Only group boxes are excluded from focus and hit tests.
bool DialogBox::focusable(int index) const {
  return tmpl_.controls[index].kind != ControlKind::GroupBox;
}

// Walks back to the nearest control at or before `index` that starts a group; control 0 counts as
// a start even if its flag is clear.
int DialogBox::groupFirst(int index) const {
  while (index > 0 && !tmpl_.controls[index].groupStart) --index;
  return index;
}

// Starts one past `index`, so a control that itself starts a group is not taken for the next
// group; the result is one past the group's last member.
int DialogBox::groupEnd(int index) const {
  int n = static_cast<int>(tmpl_.controls.size());
  ++index;
  while (index < n && !tmpl_.controls[index].groupStart) ++index;
  return index;
}

// Clears any pending press; the focus stays -1 if the template is empty or holds only group boxes.
void DialogBox::start() {
  focus_ = -1;
  mouseDown_ = -1;
  mouseInside_ = false;
  spaceDown_ = false;
  int n = static_cast<int>(tmpl_.controls.size());
  for (int i = 0; i < n && focus_ < 0; ++i)
    if (focusable(i) && tmpl_.controls[i].tabStop) focus_ = i;
  if (focus_ < 0) {
    // Fallback when no focusable control has a tab stop: the first focusable one.
    for (int i = 0; i < n && focus_ < 0; ++i)
      if (focusable(i)) focus_ = i;
  }
  if (focus_ >= 0 && tmpl_.controls[focus_].kind == ControlKind::AutoRadioButton) {
    // Into a group of radio buttons the focus goes to the chosen one.
    for (int i = groupFirst(focus_), end = groupEnd(focus_); i < end; ++i) {
      if (tmpl_.controls[i].kind == ControlKind::AutoRadioButton && checked_[i]) {
        focus_ = i;
        break;
      }
    }
  }
}

// Group boxes return before writing `*command`. Every other kind reports its id, after any change
// to check states.
void DialogBox::click(int index, int* command) {
  const ControlTemplate& c = tmpl_.controls[index];
  switch (c.kind) {
    case ControlKind::GroupBox:
      return;
    case ControlKind::AutoCheckBox:
      checked_[index] = !checked_[index];
      break;
    case ControlKind::AutoRadioButton:
      // Unchecks every radio button of the group, this one included, then checks this one; other
      // kinds in the group are left alone.
      for (int i = groupFirst(index), end = groupEnd(index); i < end; ++i)
        if (tmpl_.controls[i].kind == ControlKind::AutoRadioButton) checked_[i] = false;
      checked_[index] = true;
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
      break;
  }
  *command = c.id;
}

void DialogBox::moveFocusTab(bool backwards) {
  int n = static_cast<int>(tmpl_.controls.size());
  if (n == 0) return;
  // Without a focus the search starts just outside the list, so the first step lands on control 0
  // going forward or on the last control going back.
  int i = focus_ < 0 ? (backwards ? 0 : n - 1) : focus_;
  // At most n steps, the current control being tried last; if no control has a tab stop, the focus
  // stays where it was.
  for (int step = 0; step < n; ++step) {
    i = backwards ? (i + n - 1) % n : (i + 1) % n;
    if (focusable(i) && tmpl_.controls[i].tabStop) {
      focus_ = i;
      return;
    }
  }
}

void DialogBox::moveFocusInGroup(bool backwards, int* command) {
  if (focus_ < 0) return;
  int first = groupFirst(focus_), end = groupEnd(focus_), size = end - first;
  int i = focus_;
  for (int step = 0; step < size; ++step) {
    // Wraps inside [first, end). Example: a group of controls 3 to 5 with focus on 5 moves forward
    // to 3.
    i = first + (backwards ? (i - first + size - 1) % size : (i - first + 1) % size);
    if (focusable(i)) {
      focus_ = i;
      // Arrowing onto an automatic radio button chooses it.
      if (tmpl_.controls[i].kind == ControlKind::AutoRadioButton && !checked_[i]) click(i, command);
      return;
    }
  }
}

// Template order decides overlaps: the earliest control whose rectangle holds the point wins.
int DialogBox::controlAt(int px, int py) const {
  for (size_t i = 0; i < tmpl_.controls.size(); ++i) {
    if (!focusable(static_cast<int>(i))) continue;  // group boxes let clicks through
    if (controlRect(tmpl_.controls[i].id).contains(px, py)) return static_cast<int>(i);
  }
  return -1;
}

int DialogBox::handleEvent(const SDL_Event& event) {
  int command = 0;
  switch (event.type) {
    case SDL_QUIT:
      return kIdCancel;
    case SDL_KEYDOWN: {
      SDLKey key = event.key.keysym.sym;
      bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      switch (key) {
        case SDLK_ESCAPE:
          return kIdCancel;
        case SDLK_TAB:
          // Moving the focus drops a pending Space press, so its release clicks nothing.
          spaceDown_ = false;
          moveFocusTab(shift);
          break;
        case SDLK_UP:
        case SDLK_LEFT:
          spaceDown_ = false;
          moveFocusInGroup(true, &command);
          break;
        case SDLK_DOWN:
        case SDLK_RIGHT:
          spaceDown_ = false;
          moveFocusInGroup(false, &command);
          break;
        case SDLK_SPACE:
          // Like a mouse click, a button acts when Space is let go.
          spaceDown_ = focus_ >= 0;
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: {
          // Returns the id directly instead of calling click, so check states stay as they are.
          if (focus_ >= 0 && (tmpl_.controls[focus_].kind == ControlKind::PushButton ||
                              tmpl_.controls[focus_].kind == ControlKind::DefPushButton))
            return tmpl_.controls[focus_].id;
          for (const ControlTemplate& c : tmpl_.controls)
            if (c.kind == ControlKind::DefPushButton) return c.id;
          return 1;  // the system's OK command when no button is the default
        }
        default:
          break;
      }
      break;
    }
    case SDL_KEYUP:
      // Only a press that began here and was not cancelled by a focus move counts.
      if (event.key.keysym.sym == SDLK_SPACE && spaceDown_) {
        spaceDown_ = false;
        if (focus_ >= 0) click(focus_, &command);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT) {
        // A press off every control gives -1 and leaves the focus where it was.
        mouseDown_ = controlAt(event.button.x, event.button.y);
        mouseInside_ = mouseDown_ >= 0;
        if (mouseDown_ >= 0) {
          focus_ = mouseDown_;
          spaceDown_ = false;
        }
      }
      break;
    case SDL_MOUSEMOTION:
      // Only tracks whether to draw the control pressed; nothing is clicked until release.
      if (mouseDown_ >= 0)
        mouseInside_ = controlRect(tmpl_.controls[mouseDown_].id)
                           .contains(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && mouseDown_ >= 0) {
        int index = mouseDown_;
        mouseDown_ = -1;
        mouseInside_ = false;
        // The click happens only if the pointer is released inside the rectangle of the control
        // that was pressed.
        if (controlRect(tmpl_.controls[index].id).contains(event.button.x, event.button.y))
          click(index, &command);
      }
      break;
    default:
      break;
  }
  return command;
}

void DialogBox::render(uint32_t* pixels, int width, int height, int pitch) const {
  if (!pixels || width <= 0 || height <= 0) return;
  const Canvas cv{pixels, width, height, pitch};
  // Fills the whole buffer first, so any area beyond the client area shows the dialog face.
  cv.fill(0, 0, width, height, kFace);

  // Controls are drawn in template order, so later ones paint over earlier ones.
  for (size_t i = 0; i < tmpl_.controls.size(); ++i) {
    const ControlTemplate& c = tmpl_.controls[i];
    const PixelRect r = controlRect(c.id);
    const std::string_view text = c.text ? c.text : "";
    const bool focused = static_cast<int>(i) == focus_;
    // Pressed means the left button is held with the pointer still over this control, or Space is
    // held while this control has the focus.
    const bool pressed = (static_cast<int>(i) == mouseDown_ && mouseInside_) ||
                         (focused && spaceDown_);
    switch (c.kind) {
      case ControlKind::GroupBox: {
        // Etched frame whose top edge runs through the middle of the caption.
        const int top = r.y + kInkHeight / 2;
        // A shadow frame with a highlight frame one pixel down and right gives the etched line.
        cv.frame(r.x, top, r.w - 1, r.h - (top - r.y) - 1, kShadow, kShadow);
        cv.frame(r.x + 1, top + 1, r.w - 1, r.h - (top - r.y) - 1, kHighlight, kHighlight);
        if (!text.empty()) {
          const int tx = r.x + 6;
          // Blanks the frame lines behind the caption before drawing it, kInkHeight + 3 rows tall.
          cv.fill(tx, r.y, inkWidth(text), kInkHeight + 3, kFace);
          cv.text(tx, r.y, text, kText, r.x, r.y, r.w, r.h);
        }
        break;
      }
      case ControlKind::AutoRadioButton:
      case ControlKind::AutoCheckBox: {
        // The box is centred vertically in the control's rectangle.
        const int by = r.y + (r.h - kBoxSize) / 2;
        // A held button greys its box, as a pushed-in box looks.
        if (c.kind == ControlKind::AutoRadioButton) {
          drawRadio(cv, r.x, by, checked_[i], pressed);
        } else {
          drawCheckBox(cv, r.x, by, checked_[i], pressed);
        }
        const int tx = r.x + kTextIndent, ty = r.y + (r.h - kInkHeight) / 2;
        cv.text(tx, ty, text, kText, r.x, r.y, r.w, r.h);
        if (focused) {
          int w = inkWidth(text) + 4;
          // Keeps the focus rectangle from running past the control's right edge.
          if (tx - 2 + w > r.x + r.w) w = r.x + r.w - (tx - 2);
          cv.dotted(tx - 2, ty - 2, w, bitmapfont::kCellHeight + 1, kText);
        }
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        int x = r.x, y = r.y, w = r.w, h = r.h;
        cv.fill(x, y, w, h, kFace);
        // The default button, and any button holding the focus, wears a black outline.
        const bool outlined = c.kind == ControlKind::DefPushButton || focused;
        if (outlined) {
          cv.frame(x, y, w, h, kText, kText);
          // The bevel is drawn inside the outline.
          ++x, ++y, w -= 2, h -= 2;
        }
        if (pressed) {
          cv.frame(x, y, w, h, kShadow, kShadow);
        } else {
          cv.frame(x, y, w, h, kHighlight, kDarkShadow);
          cv.frame(x + 1, y + 1, w - 2, h - 2, kFace, kShadow);
        }
        // The caption moves one pixel down and right while pressed.
        const int shift = pressed ? 1 : 0;
        const int tx = r.x + (r.w - inkWidth(text)) / 2 + shift;
        const int ty = r.y + (r.h - kInkHeight) / 2 + shift;
        // The caption is clipped two pixels inside the border.
        cv.text(tx, ty, text, kText, r.x + 2, r.y + 2, r.w - 4, r.h - 4);
        if (focused) cv.dotted(r.x + 4, r.y + 4, r.w - 8, r.h - 8, kText);
        break;
      }
    }
  }
}

namespace {

// SDL takes a window position only from its environment; this sets it for one video mode call
// and removes it again, so the show's own window is placed as usual.
class WindowPositionScope {
 public:
  WindowPositionScope(int x, int y) {
    // The viewer's own choice of placement wins.
    if (getenv("SDL_VIDEO_WINDOW_POS") || getenv("SDL_VIDEO_CENTERED")) return;
    // For example "120,80", the form the SDL variable reads.
    std::string pos = std::to_string(x) + "," + std::to_string(y);
    setenv("SDL_VIDEO_WINDOW_POS", pos.c_str(), 1);
    set_ = true;
  }
  ~WindowPositionScope() {
    // Removes the variable only if this scope set it, so a value the viewer set stays.
    if (set_) unsetenv("SDL_VIDEO_WINDOW_POS");
  }

 private:
  bool set_ = false;
};

}  // namespace

bool DialogBox::runModal(const std::function<bool(int command)>& onCommand, std::string* error,
                         const std::function<void()>& onShown) {
  // Appends SDL's error text to the stage name and always yields false.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + sdl::getError();
    return false;
  };
  // Remembers whether the video subsystem was started here, so that only then it is shut down on
  // every way out.
  const bool ownVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (ownVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return fail("can't start video");

  const Uint32 flags = SDL_SWSURFACE | SDL_RESIZABLE;
  sdl::setCaption(tmpl_.caption, tmpl_.caption);
  SDL_Surface* screen;
  {
    // The scope ends just after setVideoMode, so the position variable is gone before any later
    // video mode call.
    WindowPositionScope place(unitsToPixelsX(tmpl_.x), unitsToPixelsY(tmpl_.y));
    screen = sdl::setVideoMode(clientWidth(), clientHeight(), 32, flags);
  }
  if (!screen) {
    bool r = fail("can't open the dialog window");
    if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return r;
  }
  SDL_ShowCursor(SDL_ENABLE);

  // start runs after the window opens, so the owner's check states are already in place when it
  // picks the focus.
  start();
  if (onShown) onShown();

  std::vector<uint32_t> buffer;
  bool ok = true;
  for (;;) {
    // Draw into our own 0x00RRGGBB buffer and let SDL convert it to whatever the screen is.
    const int w = screen->w, h = screen->h;
    // Resized each frame to the screen, which after a resize may be larger or smaller than the
    // client area.
    buffer.assign(static_cast<size_t>(w) * h, 0);
    render(buffer.data(), w, h, w * 4);
    // These masks describe the 0x00RRGGBB layout that render writes; SDL converts it during the
    // blit.
    SDL_Surface* frame = sdl::createRGBSurfaceFrom(buffer.data(), w, h, 32, w * 4, 0x00FF0000,
                                                  0x0000FF00, 0x000000FF, 0);
    // If the surface cannot be made, the frame is skipped and the loop goes on to read the next
    // event.
    if (frame) {
      sdl::blitSurface(frame, nullptr, screen, nullptr);
      sdl::freeSurface(frame);
      // All four values zero tell SDL 1.2 to update the whole screen.
      sdl::updateRect(screen, 0, 0, 0, 0);
    }

    SDL_Event event;
    if (!sdl::waitEvent(&event)) {
      ok = fail("lost the dialog's events");
      break;
    }
    if (event.type == SDL_VIDEORESIZE) {
      // Resizing shows more or less of the dialog's face; the controls keep their places.
      int nw = event.resize.w > 0 ? event.resize.w : 1, nh = event.resize.h > 0 ? event.resize.h : 1;
      screen = sdl::setVideoMode(nw, nh, 32, flags);
      if (!screen) {
        ok = fail("can't resize the dialog window");
        break;
      }
      // Goes straight back to redraw at the new size; a resize never reaches handleEvent.
      continue;
    }
    const int command = handleEvent(event);
    // Events that give no command, value 0, are never passed to the owner.
    if (command && onCommand(command)) break;
  }

  if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

}  // namespace dialogbox
