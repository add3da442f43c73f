// GTK signals of our windows turned into window messages.

#include <cmath>

#include "platform/text.h"
#include "window_internal.h"

namespace platform::ui::detail {
namespace {

// The signal user data is the window handle itself, not a record pointer, so each handler looks
// the record up with Find on every call and skips a window whose record is gone by the time the
// signal arrives.
HWND HandleOf(gpointer data) { return static_cast<HWND>(data); }

// GDK button 3 is the right button and button 2 the middle one, so the masks cross over here; only
// shift and control survive as modifiers, and every other modifier bit is dropped.
WPARAM KeyState(guint state) {
  WPARAM flags = 0;
  if (state & GDK_BUTTON1_MASK) flags |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) flags |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) flags |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) flags |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) flags |= MK_CONTROL;
  return flags;
}

// The press handler ORs this flag in and the release handler masks it out, so wParam shows the
// button's state after the event; buttons beyond 3 give 0 and change nothing.
WPARAM ButtonFlag(guint button) {
  switch (button) {
    case 1: return MK_LBUTTON;
    case 2: return MK_MBUTTON;
    case 3: return MK_RBUTTON;
    default: return 0;
  }
}

LPARAM ClientPosition(double x, double y) {
  return MakeLParam(static_cast<int>(x), static_cast<int>(y));
}

// A middle double press maps to WM_MBUTTONDOWN again, so the middle button never double-clicks;
// buttons beyond 3 yield 0, which callers take as "send nothing".
UINT ButtonMessage(guint button, GdkEventType type) {
  const bool twice = type == GDK_2BUTTON_PRESS;
  switch (button) {
    case 1: return twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    case 2: return WM_MBUTTONDOWN;
    case 3: return twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    default: return 0;
  }
}

// Any code not listed, HTBOTTOMRIGHT included, falls through to the south-east edge, so callers
// must pass only codes in the HTLEFT..HTBOTTOMRIGHT range.
GdkWindowEdge EdgeOf(LRESULT hit) {
  switch (hit) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

// A press on the caption that may become a move of the window.
struct CaptionPress {
  // Null while no press is pending; rootX and rootY hold the press point in screen coordinates,
  // where a later move drag starts from.
  HWND window = nullptr;
  double rootX = 0;
  double rootY = 0;
};

// One pending press for the whole process, shared by the press, motion and release handlers, so
// only one window can hold it at a time.
CaptionPress& PendingMove() {
  static CaptionPress press;
  return press;
}

// Starts the pending move once the pointer left the drag threshold; true
// while a caption press is pending for the window (its motion is consumed).
bool ContinueCaptionPress(HWND window, GtkWidget* widget, GdkEventMotion* event) {
  CaptionPress& press = PendingMove();
  // Motion over any other window leaves the pending press untouched.
  if (press.window != window) return false;
  // Button 1 no longer held means the release went unseen, so the press is dropped and motion is
  // delivered normally again.
  if (!(event->state & GDK_BUTTON1_MASK)) {
    press = {};
    return false;
  }
  // 8 is only the fallback; g_object_get overwrites it when the setting can be read.
  int threshold = 8;
  g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
  // Inside the threshold on both axes the motion is swallowed, so the window gets no WM_MOUSEMOVE
  // while the press can still become a click; with threshold 8, a pointer 5 px right and 3 px down
  // stays pending, while 8 px on either axis starts the move.
  if (std::abs(event->x_root - press.rootX) < threshold && std::abs(event->y_root - press.rootY) < threshold) return true;
  const WindowRecord* record = Find(window);
  if (record && record->toplevel) {
    // The drag starts from the original press point, not the current pointer, so the window moves
    // as if grabbed where the user clicked.
    gtk_window_begin_move_drag(GTK_WINDOW(record->toplevel), 1, static_cast<int>(press.rootX),
                               static_cast<int>(press.rootY), event->time);
  }
  // Cleared whether or not the move began, so each press starts at most one move.
  press = {};
  return true;
}

// A left press on a top-level window first asks where it landed: on the
// caption it moves the window (or, pressed twice, sends
// WM_NCLBUTTONDBLCLK), on a sizing edge it sizes it; true when consumed.
bool HandleNonClientPress(WindowRecord& record, GdkEventButton* event) {
  // Child windows and buttons other than the left go straight on to client messages.
  if (!record.toplevel || event->button != 1) return false;
  const HWND window = record.hwnd;
  // WM_NCHITTEST takes screen coordinates, unlike the client messages built from event->x and
  // event->y.
  const LPARAM screen = MakeLParam(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
  const LRESULT hit = Send(window, WM_NCHITTEST, 0, screen);
  if (hit == HTCAPTION) {
    if (event->type == GDK_2BUTTON_PRESS) {
      // The double press cancels the move armed by the first press, so a double-click never also
      // drags.
      PendingMove() = {};
      Send(window, WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(HTCAPTION), screen);
    } else if (event->type == GDK_BUTTON_PRESS && !IsZoomed(window)) {
      // The move starts once the pointer has travelled a little, so that a
      // second click can still make a double-click.
      PendingMove() = {window, event->x_root, event->y_root};
    }
    // Caption presses are consumed even when nothing starts, such as a single press on a maximised
    // window, so the window never gets a client button message for its caption.
    return true;
  }
  // Relies on the sizing hit codes running consecutively from HTLEFT to HTBOTTOMRIGHT.
  if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // Only a single press begins a resize; a double press on an edge is swallowed.
    if (event->type == GDK_BUTTON_PRESS) {
      gtk_window_begin_resize_drag(GTK_WINDOW(record.toplevel), EdgeOf(hit), 1, static_cast<int>(event->x_root),
                                   static_cast<int>(event->y_root), event->time);
    }
    return true;
  }
  return false;
}

// GDK reports the second press of a double-click twice: as a press and,
// queued right behind it, as a double press. Windows report it once, as a
// double-click; the plain press is dropped here.
bool IsFirstHalfOfDoublePress(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  GdkEvent* next = gdk_event_peek();
  // Only a double press of the same button counts, so a left press followed by a right double
  // press is still delivered.
  const bool doubled = next && next->type == GDK_2BUTTON_PRESS && next->button.button == event->button;
  if (next) gdk_event_free(next);
  return doubled;
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  // Triple presses and presses on unknown windows are swallowed; returning TRUE stops further GTK
  // handling.
  if (!record || (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS)) return TRUE;
  if (IsFirstHalfOfDoublePress(event)) return TRUE;
  // Clicking the canvas takes keyboard focus, which reaches the window as WM_SETFOCUS through
  // OnFocus.
  if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
  if (HandleNonClientPress(*record, event)) return TRUE;
  // Reached by presses in the client area and by buttons other than the left.
  const UINT message = ButtonMessage(event->button, event->type);
  if (message == 0) return TRUE;
  Send(record->hwnd, message, KeyState(event->state) | ButtonFlag(event->button), ClientPosition(event->x, event->y));
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  // The release ending a caption press that never became a move is swallowed, matching its
  // swallowed press, so the window sees neither down nor up.
  if (PendingMove().window == HandleOf(data) && event->button == 1) {
    PendingMove() = {};
    return TRUE;
  }
  const UINT message = event->button == 1 ? WM_LBUTTONUP : event->button == 3 ? WM_RBUTTONUP
                       : event->button == 2                  ? WM_MBUTTONUP
                                                             : 0;
  if (message != 0 && Find(HandleOf(data))) {
    // Releasing the left button with shift held: state holds MK_LBUTTON|MK_SHIFT, and clearing the
    // button's flag leaves MK_SHIFT.
    const WPARAM state = KeyState(event->state) & ~ButtonFlag(event->button);
    Send(HandleOf(data), message, state, ClientPosition(event->x, event->y));
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  // While a caption press is pending, its window gets no motion messages until the press becomes a
  // move or is dropped.
  if (ContinueCaptionPress(HandleOf(data), widget, event)) return TRUE;
  if (Find(HandleOf(data))) Send(HandleOf(data), WM_MOUSEMOVE, KeyState(event->state), ClientPosition(event->x, event->y));
  return TRUE;
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  // Grab and ungrab crossings are ignored; FALSE lets GTK's own handling carry on.
  if (event->mode != GDK_CROSSING_NORMAL || !Find(HandleOf(data))) return FALSE;
  if (event->type == GDK_LEAVE_NOTIFY) Send(HandleOf(data), WM_MOUSELEAVE);
  return FALSE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  // Discrete steps become ±120, one wheel notch; smooth deltas are scaled by 120 with GDK's
  // down-positive sign flipped, e.g. delta_y 0.5 gives -60; left and right scrolls leave 0 and are
  // swallowed.
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP) delta = 120;
  if (event->direction == GDK_SCROLL_DOWN) delta = -120;
  if (event->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-event->delta_y * 120);
  if (delta == 0 || !Find(HandleOf(data))) return TRUE;
  // The signed delta goes into the high word as 16 bits, e.g. -120 becomes 0xFF88; the position
  // sent is in screen coordinates, unlike the other mouse messages here.
  const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | KeyState(event->state);
  Send(HandleOf(data), WM_MOUSEWHEEL, wParam,
       MakeLParam(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  if (!record) return FALSE;
  // An unmapped key gives 0 and sends no key message, but it still reaches the input method.
  const WPARAM key = VirtualKeyOf(event->keyval);
  const bool pressed = event->type == GDK_KEY_PRESS;
  // The key-up lParam sets bits 30 and 31 (previous state down, transition up) with a repeat count
  // of 1.
  if (key != 0) Send(record->hwnd, pressed ? WM_KEYDOWN : WM_KEYUP, key, pressed ? 1 : static_cast<LPARAM>(0xC0000001));
  // Looked up again because the WM_KEYDOWN handler may have destroyed the window.
  record = Find(HandleOf(data));
  // A key the input method takes yields text only through OnCommit, so no second WM_CHAR is sent
  // for it.
  if (record && record->inputMethod && gtk_im_context_filter_keypress(record->inputMethod, event)) return TRUE;
  // These keys send WM_CHAR directly, with their key codes standing as the control characters
  // (VK_BACK 8, VK_TAB 9, VK_RETURN 13, VK_ESCAPE 27).
  if (pressed && (key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB)) {
    if (Find(HandleOf(data))) Send(HandleOf(data), WM_CHAR, key, 1);
  }
  return TRUE;
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
  // One WM_CHAR per UTF-16 code unit, so a character outside the basic plane arrives as two
  // messages, a surrogate pair.
  for (char16_t unit : platform::Utf8ToUtf16(text)) {
    // Checked before each unit because a WM_CHAR handler may destroy the window; the remaining
    // units are then dropped.
    if (!Find(HandleOf(data))) return;
    Send(HandleOf(data), WM_CHAR, unit, 1);
  }
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  if (!record) return FALSE;
  if (record->inputMethod) {
    if (event->in) gtk_im_context_focus_in(record->inputMethod);
    else gtk_im_context_focus_out(record->inputMethod);
  }
  Send(record->hwnd, event->in ? WM_SETFOCUS : WM_KILLFOCUS);
  // FALSE lets GTK's default focus handling run as well.
  return FALSE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  if (!Find(HandleOf(data))) return TRUE;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // The fractional clip is widened outward, left and top truncated and right and bottom rounded
  // up, e.g. x 10.2..20.3 becomes 10..21.
  const RECT area{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999), static_cast<int>(y2 + 0.999)};
  // The cairo context and the rectangle's stack address are valid only for the duration of this
  // Send.
  Send(HandleOf(data), WM_PAINT, reinterpret_cast<WPARAM>(cr), reinterpret_cast<LPARAM>(&area));
  return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  if (!record) return;
  // The geometry copy is set before WM_SIZE, so a handler calling GetClientRect already sees the
  // new size.
  GeometrySetClientSize(record->hwnd, allocation->width, allocation->height);
  const WPARAM state = record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  Send(record->hwnd, WM_SIZE, state, MakeLParam(allocation->width, allocation->height));
}

gboolean OnTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  // Keyboard-triggered tooltips are declined; FALSE shows no tooltip.
  if (!record || !record->tooltip || keyboard) return FALSE;
  std::string text;
  RECT area;
  // The callback gets the pointer point and fills the text and the rectangle the tip belongs to;
  // false or empty text shows nothing.
  if (!record->tooltip({x, y}, text, area) || text.empty()) return FALSE;
  gtk_tooltip_set_text(tooltip, text.c_str());
  const GdkRectangle tipArea{area.left, area.top, RectWidth(area), RectHeight(area)};
  gtk_tooltip_set_tip_area(tooltip, &tipArea);
  return TRUE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (!record || !gdkWindow) return FALSE;
  int x = 0, y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  // Read before the placement is overwritten, so the move test compares against the last recorded
  // position.
  const RECT old = GetWindowRect(record->hwnd);
  const RECT now{x, y, x + gdk_window_get_width(gdkWindow), y + gdk_window_get_height(gdkWindow)};
  GeometrySetPlacement(record->hwnd, record->parent, false, now);
  // The restored rectangle follows the window only while it is neither maximised nor iconified, so
  // restoring from either returns to the last normal place.
  if (!record->maximized && !record->iconified) record->normalRect = now;
  // Only a change of position sends WM_MOVE; a pure resize does not.
  if (old.left != now.left || old.top != now.top) Send(record->hwnd, WM_MOVE, 0, MakeLParam(x, y));
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  WindowRecord* record = Find(HandleOf(data));
  // Only the iconified bit is followed here; the maximised flag is not read from the window state.
  if (record && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) {
    record->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (Find(HandleOf(data))) Send(HandleOf(data), WM_CLOSE);
  return TRUE;  // the window decides; WM_CLOSE's default destroys it
}

}  // namespace

void ConnectCanvasEvents(WindowRecord& record) {
  GtkWidget* canvas = record.canvas;
  // Every handler gets this handle and resolves it with Find, so it must stay the record's key
  // while the signals are connected.
  const gpointer data = record.hwnd;
  g_signal_connect(canvas, "draw", G_CALLBACK(OnDraw), data);
  g_signal_connect(canvas, "size-allocate", G_CALLBACK(OnSizeAllocate), data);
  g_signal_connect(canvas, "button-press-event", G_CALLBACK(OnButtonPress), data);
  g_signal_connect(canvas, "button-release-event", G_CALLBACK(OnButtonRelease), data);
  g_signal_connect(canvas, "motion-notify-event", G_CALLBACK(OnMotion), data);
  // Only leave crossings are connected, so OnCrossing never sees an enter event.
  g_signal_connect(canvas, "leave-notify-event", G_CALLBACK(OnCrossing), data);
  g_signal_connect(canvas, "scroll-event", G_CALLBACK(OnScroll), data);
  g_signal_connect(canvas, "key-press-event", G_CALLBACK(OnKey), data);
  // Press and release share OnKey, which tells them apart by event type.
  g_signal_connect(canvas, "key-release-event", G_CALLBACK(OnKey), data);
  g_signal_connect(canvas, "focus-in-event", G_CALLBACK(OnFocus), data);
  g_signal_connect(canvas, "focus-out-event", G_CALLBACK(OnFocus), data);
  g_signal_connect(canvas, "query-tooltip", G_CALLBACK(OnTooltip), data);
  // Without an input method no text is committed, so only the control keys handled in OnKey
  // produce WM_CHAR.
  if (record.inputMethod) g_signal_connect(record.inputMethod, "commit", G_CALLBACK(OnCommit), data);
}

void ConnectToplevelEvents(WindowRecord& record) {
  GtkWidget* top = record.toplevel;
  const gpointer data = record.hwnd;
  g_signal_connect(top, "configure-event", G_CALLBACK(OnConfigure), data);
  g_signal_connect(top, "window-state-event", G_CALLBACK(OnWindowState), data);
  g_signal_connect(top, "delete-event", G_CALLBACK(OnDelete), data);
}

WPARAM VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    // GDK reports Shift+Tab as ISO_Left_Tab, so it maps to VK_TAB too.
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return VK_DELETE;
    // Only the question mark maps to VK_OEM_2; GDK_KEY_slash falls through and gives 0.
    case GDK_KEY_question: return VK_OEM_2;
    default: break;
  }
  // F keys are consecutive on both sides, e.g. F5 gives VK_F1 + 4.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  // Both cases give the uppercase code, e.g. GDK_KEY_q and GDK_KEY_Q both give 'Q'.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  // 0 means no mapping, and callers send no key message for it.
  return 0;
}

}  // namespace platform::ui::detail
