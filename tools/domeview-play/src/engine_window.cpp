/*
 * Watches a window this process shows through a second X11 connection: it finds the window by
 * title and _NET_WM_PID, then reads its key presses and size changes and captures its pixels.
 * Connect must come first, since the other methods use display_ without checking it. Attach
 * searches the whole window tree depth first until the window exists and is viewable, then selects
 * key and structure events on it; NextKey drains those events and keeps width_ and height_
 * current, and Grab turns an XImage into packed RGB. window_ stays 0 until Attach succeeds, which
 * SetTitle and Grab check.
 */
#include "engine_window.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Last: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace domeview_play {
namespace {

// display_ is stored as void* so the header needs no Xlib; this restores its type.
Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// Byte position of a channel given its mask in a 32-bit pixel, e.g. 0xff0000 -> 16.
int ShiftOf(unsigned long mask) {
  // Counts trailing zero bits: 0xff00 gives 8, 0xff gives 0, and a zero mask gives 0 instead of
  // looping forever.
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

// Ignores the error of a window that vanished while the tree was walked.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

EngineWindow::~EngineWindow() {
  if (display_) XCloseDisplay(AsDisplay(display_));
}

bool EngineWindow::Connect(std::string* error) {
  display_ = XOpenDisplay(nullptr);
  if (display_) return true;
  *error = "cannot open the X display (is DISPLAY set? without one, run it under scripts/run-with-display.sh)";
  return false;
}

// Both the title, read as WM_NAME through XFetchName, and the pid must match, so a window of
// another process with the same title is not taken. XInternAtom with True gives None when the atom
// was never created, and then no window can carry a pid.
bool EngineWindow::IsOurs(unsigned long window, const std::string& title) const {
  Display* display = AsDisplay(display_);
  char* name = nullptr;
  const bool titled = XFetchName(display, window, &name) && name && title == name;
  if (name) XFree(name);
  if (!titled) return false;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (pidAtom && XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                    &after, &data) == Success &&
      data && count == 1 && format == 32) {
    // The one 32-bit item is read as unsigned long and cast to pid_t for the compare with
    // getpid().
    ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == getpid();
  }
  if (data) XFree(data);
  return ours;
}

// Depth first: a window manager puts the client window inside its frame.
unsigned long EngineWindow::FindWindow(unsigned long root, const std::string& title) const {
  Window parent = 0, rootReturn = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(AsDisplay(display_), root, &rootReturn, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    found = IsOurs(children[i], title) ? children[i] : FindWindow(children[i], title);
  }
  if (children) XFree(children);
  return found;
}

bool EngineWindow::Attach(const std::string& title, int timeout_ms, std::string* error) {
  Display* display = AsDisplay(display_);
  // The ignoring handler is in place only during the search; XSync before restoring the previous
  // one makes every reply and error of these requests arrive while it is still installed.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Reset so a second Attach, after the engine made a new window, does not keep the old one.
  window_ = 0;
  // Polls every 20 ms; both loops share one deadline, so timeout_ms bounds the whole call.
  while (!window_ && std::chrono::steady_clock::now() < giveUp) {
    window_ = FindWindow(DefaultRootWindow(display), title);
    if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Keys and screenshots need the window on screen, not just created.
  XWindowAttributes attributes{};
  while (window_ && XGetWindowAttributes(display, window_, &attributes) && attributes.map_state != IsViewable &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  // Fails when no window was found or it never became viewable before the deadline.
  if (!window_ || attributes.map_state != IsViewable) {
    return *error = "the engine's window \"" + title + "\" did not appear", false;
  }
  // Starting size; ConfigureNotify events from StructureNotifyMask keep it current in NextKey.
  width_ = attributes.width, height_ = attributes.height;
  XSelectInput(display, window_, KeyPressMask | StructureNotifyMask);
  XFlush(display);
  return true;
}

// Sets WM_NAME and _NET_WM_NAME so readers of either see the change; the UTF-8 bytes go in as
// format 8 with their byte length. A later Attach must then look for the new title.
void EngineWindow::SetTitle(const std::string& title) {
  if (!window_) return;
  Display* display = AsDisplay(display_);
  XStoreName(display, window_, title.c_str());
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window_, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XFlush(display);
}

Key EngineWindow::NextKey(int timeout_ms) {
  Display* display = AsDisplay(display_);
  // Waits on the connection's socket only when nothing is queued; if poll times out, XPending
  // stays false and the result is kNone.
  if (!XPending(display)) {
    pollfd waiting{ConnectionNumber(display), POLLIN, 0};
    poll(&waiting, 1, timeout_ms);
  }
  // Drains queued events but returns at the first recognised key, leaving later events for the
  // next call.
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
      width_ = event.xconfigure.width, height_ = event.xconfigure.height;
    }
    if (event.type != KeyPress || event.xkey.window != window_) continue;
    Key key;
    key.x = event.xkey.x, key.y = event.xkey.y;
    // Index 0 is the unshifted keysym, so Shift does not change which key is seen.
    const KeySym sym = XLookupKeysym(&event.xkey, 0);
    if (sym == XK_space) key.kind = Key::kSpace;
    if (sym == XK_Left) key.kind = Key::kLeft;
    if (sym == XK_Right) key.kind = Key::kRight;
    if (sym == XK_q || sym == XK_Escape) key.kind = Key::kQuit;
    // e.g. XK_7 - XK_0 gives digit 7; keypad digits are mapped the same way on the next line.
    if (sym >= XK_0 && sym <= XK_9) key.kind = Key::kDigit, key.digit = static_cast<int>(sym - XK_0);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) key.kind = Key::kDigit, key.digit = static_cast<int>(sym - XK_KP_0);
    if (key.kind != Key::kNone) return key;
  }
  return {};
}

std::vector<uint8_t> EngineWindow::Grab(int* width, int* height) {
  Display* display = AsDisplay(display_);
  XWindowAttributes attributes;
  // Size comes from a fresh attributes query rather than width_ and height_; without an attached
  // window the result is empty.
  if (!window_ || !XGetWindowAttributes(display, window_, &attributes)) return {};
  XImage* image = XGetImage(display, window_, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return {};
  *width = attributes.width, *height = attributes.height;
  std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
  // e.g. pixel 0x336699 with masks 0xff0000, 0xff00 and 0xff gives shifts 16, 8 and 0, and the
  // uint8_t cast keeps the low byte of each: 0x33, 0x66, 0x99.
  const int shifts[3] = {ShiftOf(image->red_mask), ShiftOf(image->green_mask), ShiftOf(image->blue_mask)};
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Row y starts y * width * 3 bytes in: for width 640 pixel (2, 1) is at (640 + 2) * 3 =
      // 1926.
      uint8_t* out = &rgb[(size_t(y) * *width + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(pixel >> shifts[c]);
    }
  }
  XDestroyImage(image);
  return rgb;
}

}  // namespace domeview_play
