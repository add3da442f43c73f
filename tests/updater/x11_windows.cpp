/*
 * Wraps one Xlib connection, opened in the constructor, for finding another process's top-level
 * window by its _NET_WM_PID property, reading its title and asking it to close. The constructor
 * also installs a handler that ignores every X error for the object's lifetime, so requests about
 * a window that has vanished fail quietly instead of ending the program; the destructor closes the
 * connection and restores the earlier handler. FindWindowOf returns nullopt without a display,
 * while Title and RequestClose use display_ unchecked, so callers check Connected first.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace renovo_test {
namespace {

// Windows come and go while they are looked through (the updater's window
// closes as the test looks): a request about one that has gone fails, and
// Xlib's default handler would end the test program for it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Windows::X11Windows() : display_(XOpenDisplay(nullptr)) { previous_handler_ = XSetErrorHandler(&IgnoreXError); }

X11Windows::~X11Windows() {
  if (display_) XCloseDisplay(display_);
  XSetErrorHandler(previous_handler_);
}

// Reads a single 32-bit CARDINAL item; any other type, format or count gives nullopt. Xlib hands
// format-32 data back as an array of long, hence the long read.
std::optional<long> X11Windows::CardinalProperty(Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32 && count == 1) {
    value = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return value;
}

// Only direct children of the root are examined, and the first whose pid matches and that is
// viewable is returned; an unmapped window of the same process is skipped.
std::optional<Window> X11Windows::FindWindowOf(pid_t pid) {
  if (!display_) return std::nullopt;
  const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<Window> found;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (CardinalProperty(children[i], pidAtom) == static_cast<long>(pid) &&
        XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

// Asks for up to 1024 32-bit units (4096 bytes) of _NET_WM_NAME as UTF8_STRING; for 8-bit data
// count is the byte count, used as the string length. A missing property gives an empty title.
std::string X11Windows::Title(Window window) {
  const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// The WM_PROTOCOLS message a window manager sends for its close button: data.l[0] names the
// WM_DELETE_WINDOW protocol and l[1] the timestamp. With an empty event mask it goes to the client
// that created the window, and XFlush sends it at once since nothing else here flushes.
void X11Windows::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace renovo_test
