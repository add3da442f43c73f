// Input handed to a view in the hosting window's terms (window messages,
// client coordinates, virtual keys), replayed to WebKit as GDK events.
//
// The view also takes real input straight from GTK, as any widget does;
// these functions serve callers that route input themselves.

#include <gdk/gdkkeysyms.h>

#include "platform/ui/win_types.h"
#include "platform/window_messages.h"
#include "wke_view.h"

namespace {

// The window message numbers wkeMouseEvent takes: mouse move, the down, up and double-click of the
// left, right and middle buttons, and mouse leave; it refuses any other message.
constexpr unsigned kWmMouseMove = 512, kWmLButtonDown = 513, kWmLButtonUp = 514, kWmLButtonDblClk = 515;
constexpr unsigned kWmRButtonDown = 516, kWmRButtonUp = 517, kWmRButtonDblClk = 518;
constexpr unsigned kWmMButtonDown = 519, kWmMButtonUp = 520, kWmMButtonDblClk = 521, kWmMouseLeave = 675;

// Keeps only the three button flags and Shift and Control; any other MK_* bit is dropped. Example:
// MK_LBUTTON | MK_SHIFT gives GDK_BUTTON1_MASK | GDK_SHIFT_MASK. The right button goes to BUTTON3
// and the middle to BUTTON2, the way GDK numbers them.
GdkModifierType Modifiers(unsigned flags) {
  unsigned state = 0;
  if (flags & platform::MK_LBUTTON) state |= GDK_BUTTON1_MASK;
  if (flags & platform::MK_RBUTTON) state |= GDK_BUTTON3_MASK;
  if (flags & platform::MK_MBUTTON) state |= GDK_BUTTON2_MASK;
  if (flags & platform::MK_SHIFT) state |= GDK_SHIFT_MASK;
  if (flags & platform::MK_CONTROL) state |= GDK_CONTROL_MASK;
  return static_cast<GdkModifierType>(state);
}

// A new event for the view's window, or null while it has none.
GdkEvent* NewEvent(wkeView* view, GdkEventType type, bool pointer) {
  // A view whose widget is not realised yet has no GdkWindow, so every input call returns false
  // until it has one.
  GdkWindow* window = view ? gtk_widget_get_window(view->widget) : nullptr;
  if (!window) return nullptr;
  GdkEvent* event = gdk_event_new(type);
  // The event holds its own reference on the window because gdk_event_free drops it again.
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  // The device comes from the display's default seat: the pointer for mouse and wheel events, the
  // keyboard for keys.
  gdk_event_set_device(event, pointer ? gdk_seat_get_pointer(seat) : gdk_seat_get_keyboard(seat));
  return event;
}

// Frees the event after dispatch whatever the outcome, so callers must not touch it afterwards.
// The result is whether a handler on the widget stopped the event.
bool Deliver(wkeView* view, GdkEvent* event) {
  if (!event) return false;
  const bool handled = gtk_widget_event(view->widget, event);
  gdk_event_free(event);
  return handled;
}

struct ButtonMessage {
  GdkEventType type;
  unsigned button;
};

// Fills `out` and returns true only for the nine button messages. A double-click becomes
// GDK_2BUTTON_PRESS. Example: the right button's up message gives {GDK_BUTTON_RELEASE, 3}.
bool ButtonOf(unsigned message, ButtonMessage* out) {
  switch (message) {
    case kWmLButtonDown: *out = {GDK_BUTTON_PRESS, 1}; return true;
    case kWmLButtonUp: *out = {GDK_BUTTON_RELEASE, 1}; return true;
    case kWmLButtonDblClk: *out = {GDK_2BUTTON_PRESS, 1}; return true;
    case kWmRButtonDown: *out = {GDK_BUTTON_PRESS, 3}; return true;
    case kWmRButtonUp: *out = {GDK_BUTTON_RELEASE, 3}; return true;
    case kWmRButtonDblClk: *out = {GDK_2BUTTON_PRESS, 3}; return true;
    case kWmMButtonDown: *out = {GDK_BUTTON_PRESS, 2}; return true;
    case kWmMButtonUp: *out = {GDK_BUTTON_RELEASE, 2}; return true;
    case kWmMButtonDblClk: *out = {GDK_2BUTTON_PRESS, 2}; return true;
    default: return false;
  }
}

// Keys that produce no character; characters come through wkeKeyPress.
guint KeyvalOfVirtualKey(unsigned code) {
  // Codes not listed here give 0, which wkeKeyDown and wkeKeyUp report as not taken.
  switch (code) {
    case 0x08: return GDK_KEY_BackSpace;
    case 0x09: return GDK_KEY_Tab;
    case 0x0D: return GDK_KEY_Return;
    case 0x1B: return GDK_KEY_Escape;
    case 0x21: return GDK_KEY_Page_Up;
    case 0x22: return GDK_KEY_Page_Down;
    case 0x23: return GDK_KEY_End;
    case 0x24: return GDK_KEY_Home;
    case 0x25: return GDK_KEY_Left;
    case 0x26: return GDK_KEY_Up;
    case 0x27: return GDK_KEY_Right;
    case 0x28: return GDK_KEY_Down;
    case 0x2E: return GDK_KEY_Delete;
    default: return 0;
  }
}

// Looks up the first keymap entry for the keyval so the event carries a hardware keycode and group
// like real input. When the keymap has no entry, those fields keep the values the new event was
// given.
bool SendKey(wkeView* view, GdkEventType type, guint keyval) {
  GdkEvent* event = NewEvent(view, type, false);
  if (!event) return false;
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(event->any.window)), keyval,
                                        &keys, &count) && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  return Deliver(view, event);
}

}  // namespace

// Coordinates go into the event unchanged, so they must already be relative to the view's widget.
// Button messages are tried first, then move and leave.
WKE_EXPORT bool wkeMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags) {
  if (!view) return false;
  ButtonMessage button;
  if (ButtonOf(message, &button)) {
    GdkEvent* event = NewEvent(view, button.type, true);
    if (!event) return false;
    event->button.x = x, event->button.y = y;
    event->button.button = button.button;
    event->button.state = Modifiers(flags);
    event->button.time = GDK_CURRENT_TIME;
    return Deliver(view, event);
  }
  if (message == kWmMouseMove || message == kWmMouseLeave) {
    GdkEvent* event = NewEvent(view, message == kWmMouseMove ? GDK_MOTION_NOTIFY : GDK_LEAVE_NOTIFY, true);
    if (!event) return false;
    if (message == kWmMouseMove) {
      event->motion.x = x, event->motion.y = y, event->motion.state = Modifiers(flags);
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      // A leave event carries no modifier state, only its position and a normal crossing mode.
      event->crossing.x = x, event->crossing.y = y, event->crossing.mode = GDK_CROSSING_NORMAL;
      event->crossing.time = GDK_CURRENT_TIME;
    }
    return Deliver(view, event);
  }
  return false;
}

// Only the sign of `delta` counts. 120 and 240 both give the same GDK_SCROLL_UP event, and 0
// scrolls down.
WKE_EXPORT bool wkeMouseWheel(wkeWebView view, int x, int y, int delta, unsigned flags) {
  GdkEvent* event = NewEvent(view, GDK_SCROLL, true);
  if (!event) return false;
  event->scroll.x = x, event->scroll.y = y;
  event->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
  event->scroll.state = Modifiers(flags);
  event->scroll.time = GDK_CURRENT_TIME;
  return Deliver(view, event);
}

// The map pages have no context menu; the hosting window handles it.
WKE_EXPORT bool wkeContextMenuEvent(wkeWebView, int, int, unsigned) { return false; }

// The flags and system-key arguments are ignored, so repeat and extended keys go in as plain
// presses.
WKE_EXPORT bool wkeKeyDown(wkeWebView view, unsigned code, unsigned, bool) {
  const guint keyval = KeyvalOfVirtualKey(code);
  return keyval != 0 && SendKey(view, GDK_KEY_PRESS, keyval);
}

WKE_EXPORT bool wkeKeyUp(wkeWebView view, unsigned code, unsigned, bool) {
  const guint keyval = KeyvalOfVirtualKey(code);
  return keyval != 0 && SendKey(view, GDK_KEY_RELEASE, keyval);
}

// Sends a press and then a release for the character. Only the press decides the result; whether
// the release was taken is not checked.
WKE_EXPORT bool wkeKeyPress(wkeWebView view, unsigned charCode, unsigned, bool) {
  // Control characters arrive as their keys through wkeKeyDown.
  if (charCode < 0x20 || charCode == 0x7F) return false;
  const guint keyval = gdk_unicode_to_keyval(charCode);
  const bool pressed = SendKey(view, GDK_KEY_PRESS, keyval);
  SendKey(view, GDK_KEY_RELEASE, keyval);
  return pressed;
}

// Input methods work on the view directly through GTK; there is no caret
// to report to the hosting window.
WKE_EXPORT wkeRect wkeGetCaret(wkeWebView) { return {0, 0, 0, 0}; }
