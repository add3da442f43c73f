/*
 * Keeps one WindowRecord per handle in a table and builds each window's GTK widgets. A top-level
 * window is an undecorated GtkWindow holding an overlay around a drawing-area canvas. A child
 * window is placed in its parent's overlay at childRect, either as its own overlay and canvas or,
 * when it has no procedure, as a plain surface. Each message reaches Dispatch through
 * SetWindowHandler and then goes to the window's procedure or to DefWindowProc. Creation inserts
 * the record before building widgets, then sends WM_CREATE and WM_SIZE and shows the window.
 * Destruction sends WM_DESTROY, destroys owned and child windows, sends WM_NCDESTROY, ends any
 * modal loop and drops the record before the widgets.
 */
#include "platform/ui/window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timers.h"
#include "window_internal.h"

namespace platform::ui {
namespace detail {
namespace {

// Used for a top-level window whose width or height is CW_USEDEFAULT. Such a child window gets
// size 0 instead.
constexpr int kDefaultWidth = 640;   // pixels, for CW_USEDEFAULT sizes
constexpr int kDefaultHeight = 480;
// Object-data keys: the first stores the handle on a child's outer widget, the second marks
// widgets added by EmbedWidget.
constexpr const char* kHandleKey = "kestra-hwnd";
constexpr const char* kEmbeddedKey = "kestra-embedded";

// Owns every record. A handle counts as a window only while it is in this table, so every function
// that uses Find ignores handles that were destroyed.
std::unordered_map<HWND, std::unique_ptr<WindowRecord>>& Table() {
  static std::unordered_map<HWND, std::unique_ptr<WindowRecord>> table;
  return table;
}

// Registering a name again replaces the earlier class.
std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> classes;
  return classes;
}

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

WindowRecord* Find(HWND window) {
  const auto it = Table().find(window);
  return it == Table().end() ? nullptr : it->second.get();
}

GtkWindow* GtkWindowOf(HWND window) {
  const WindowRecord* record = Find(window);
  // From a child's outer widget this climbs to the enclosing GtkWindow. A widget not yet placed in
  // a window is its own top level and fails the GTK_IS_WINDOW test, giving null.
  GtkWidget* top = record ? gtk_widget_get_toplevel(record->outer) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// A snapshot in no particular order. Callers that send messages while walking it recheck each
// handle with Find, since handlers may destroy windows.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  for (const auto& [handle, record] : Table()) {
    if (!record->child) windows.push_back(handle);
  }
  return windows;
}

// Owned windows are top-level windows whose parent is the owner; child windows are tracked in the
// owner's children list instead.
std::vector<HWND> OwnedWindows(HWND owner) {
  std::vector<HWND> owned;
  for (const auto& [handle, record] : Table()) {
    if (!record->child && record->parent == owner) owned.push_back(handle);
  }
  return owned;
}

// Holds the result of a modal loop whose window was destroyed while the loop ran. DestroyWindow
// stores the result, and RunModalLoop takes it once it finds the record gone.
std::unordered_map<HWND, int>& EndedModalResults() {
  static std::unordered_map<HWND, int> results;
  return results;
}

// Each result is taken once; the answer is 0 when none was stored.
int TakeEndedModalResult(HWND window) {
  const auto it = EndedModalResults().find(window);
  if (it == EndedModalResults().end()) return 0;
  const int result = it->second;
  EndedModalResults().erase(it);
  return result;
}

void StoreEndedModalResult(HWND window, int result) { EndedModalResults()[window] = result; }

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::SendMessage(window, message, wParam, lParam);
}

namespace {

// Every message of our windows passes here: WM_SHOWWINDOW posted by the
// platform core (from any thread) is applied first, then the procedure runs.
LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* record = Find(window);
  if (!record) return 0;
  // Only a real change of visibility is handled here. A WM_SHOWWINDOW that matches the current
  // state goes on to the procedure.
  if (message == WM_SHOWWINDOW && record->visible != (wParam != 0)) {
    ShowWindowCommand(window, wParam ? SW_SHOWNA : SW_HIDE);
    return 0;  // ShowWindowCommand sent the notification itself
  }
  MessageHandler procedure = record->procedure;  // may be replaced while it runs
  return procedure ? procedure(window, message, wParam, lParam)
                   : DefWindowProc(window, message, wParam, lParam);
}

gboolean OnChildPosition(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  // Embedded widgets always cover the overlay's whole area.
  if (g_object_get_data(G_OBJECT(widget), kEmbeddedKey)) {
    *allocation = {0, 0, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)),
                   gtk_widget_get_allocated_height(GTK_WIDGET(overlay))};
    return TRUE;
  }
  const auto window = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kHandleKey));
  const WindowRecord* record = Find(window);
  // Returning FALSE for a widget without a known record leaves its placement to GTK. Negative
  // widths and heights are clamped to 0.
  if (!record) return FALSE;
  const RECT& r = record->childRect;
  *allocation = {r.left, r.top, std::max(0, RectWidth(r)), std::max(0, RectHeight(r))};
  return TRUE;
}

GtkWidget* NewOverlay(GtkWidget* canvas) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), canvas);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(OnChildPosition), nullptr);
  gtk_widget_show(canvas);
  gtk_widget_show(overlay);
  return overlay;
}

// The client-area widget of a window with a procedure: painted through
// WM_PAINT and fed input.
GtkWidget* NewCanvas() {
  GtkWidget* canvas = gtk_drawing_area_new();
  // Without focus the canvas would receive no key events.
  gtk_widget_set_can_focus(canvas, TRUE);
  gtk_widget_add_events(canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                    GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  return canvas;
}

// A plain native surface: no input selected, never painted or cleared by
// GTK, so another client may select button events on it and draw into it.
GtkWidget* NewPlainSurface() {
  GtkWidget* surface = gtk_drawing_area_new();
  gtk_widget_set_app_paintable(surface, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(surface, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(surface, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  return surface;
}

// Only the CW_USEDEFAULT marker is replaced; any other value, including negative ones, passes
// through.
int OrDefault(int value, int fallback) { return value == CW_USEDEFAULT ? fallback : value; }

// For a child, the canvas is realised and must get its own native window before it has an id. Only
// X11 windows publish one. The input method draws relative to the canvas's window.
void PublishNativeId(WindowRecord& record) {
  GtkWidget* widget = record.toplevel ? record.toplevel : record.canvas;
  gtk_widget_realize(widget);
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (!gdkWindow) return;
  if (record.child && !gdk_window_ensure_native(gdkWindow)) {
    DebugTrace("window: no native window for child %p", static_cast<void*>(record.hwnd));
    return;
  }
  if (GDK_IS_X11_WINDOW(gdkWindow)) SetNativeWindowId(record.hwnd, GDK_WINDOW_XID(gdkWindow));
  if (record.inputMethod) gtk_im_context_set_client_window(record.inputMethod, gtk_widget_get_window(record.canvas));
}

bool BuildToplevel(WindowRecord& record, const WindowSpec& spec) {
  // A WS_POPUP window becomes a GTK pop-up, which the window manager does not manage.
  record.toplevel = gtk_window_new((spec.style & WS_POPUP) ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  record.outer = record.toplevel;
  gtk_window_set_decorated(GTK_WINDOW(record.toplevel), FALSE);
  gtk_window_set_title(GTK_WINDOW(record.toplevel), platform::DisplayUtf8(spec.title).c_str());
  // Only top-level windows whose owner has a GtkWindow become transient; RunModalLoop makes a
  // window modal only in that case.
  if (GtkWindow* owner = GtkWindowOf(spec.parent)) gtk_window_set_transient_for(GTK_WINDOW(record.toplevel), owner);
  record.canvas = NewCanvas();
  record.overlay = NewOverlay(record.canvas);
  gtk_container_add(GTK_CONTAINER(record.toplevel), record.overlay);
  // Sizes are at least 1 pixel.
  const int width = std::max(1, OrDefault(spec.width, kDefaultWidth));
  const int height = std::max(1, OrDefault(spec.height, kDefaultHeight));
  RECT rect{OrDefault(spec.x, 0), OrDefault(spec.y, 0), 0, 0};
  // Only an x of CW_USEDEFAULT centres the window in the work area; y alone falls back to 0. For
  // example, with a work area of 0,0,1920,1040 and a 640x480 window, left is 640 and top is 280. A
  // window larger than the area is placed at the area's corner.
  if (spec.x == CW_USEDEFAULT) {
    const RECT area = WorkAreaOf(nullptr);
    rect.left = area.left + std::max(0, (RectWidth(area) - width) / 2);
    rect.top = area.top + std::max(0, (RectHeight(area) - height) / 2);
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  gtk_window_set_default_size(GTK_WINDOW(record.toplevel), width, height);
  gtk_window_move(GTK_WINDOW(record.toplevel), rect.left, rect.top);
  if (spec.exStyle & WS_EX_TOPMOST) {
    gtk_window_set_keep_above(GTK_WINDOW(record.toplevel), TRUE);
    record.topmost = true;
  }
  record.normalRect = rect;
  GeometrySetPlacement(record.hwnd, record.parent, false, rect);
  GeometrySetClientSize(record.hwnd, width, height);
  ConnectToplevelEvents(record);
  return true;
}

bool BuildChild(WindowRecord& record, const WindowSpec& spec) {
  // Plain windows have no overlay, so they cannot hold children.
  WindowRecord* parent = Find(spec.parent);
  if (!parent || !parent->overlay) {
    DebugTrace("window: a child window needs a parent window that can hold children");
    return false;
  }
  if (record.plain) {
    record.canvas = NewPlainSurface();
    record.outer = record.canvas;
    gtk_widget_show(record.canvas);
  } else {
    record.canvas = NewCanvas();
    record.overlay = NewOverlay(record.canvas);
    record.outer = record.overlay;
  }
  // CW_USEDEFAULT gives a child position 0 and size 0, and negative sizes become 0.
  record.childRect = {OrDefault(spec.x, 0), OrDefault(spec.y, 0), 0, 0};
  record.childRect.right = record.childRect.left + std::max(0, OrDefault(spec.width, 0));
  record.childRect.bottom = record.childRect.top + std::max(0, OrDefault(spec.height, 0));
  // OnChildPosition reads this handle back to find childRect.
  g_object_set_data(G_OBJECT(record.outer), kHandleKey, record.hwnd);
  // Keeps the child hidden when the parent is shown with show_all; only ShowWindowCommand reveals
  // it.
  gtk_widget_set_no_show_all(record.outer, TRUE);
  gtk_widget_hide(record.outer);
  gtk_overlay_add_overlay(GTK_OVERLAY(parent->overlay), record.outer);
  // DestroyWindow walks this list to destroy children with their parent.
  parent->children.push_back(record.hwnd);
  GeometrySetPlacement(record.hwnd, record.parent, true, record.childRect);
  GeometrySetClientSize(record.hwnd, RectWidth(record.childRect), RectHeight(record.childRect));
  return true;
}

// An explicit handler wins, then a registered class. The dialog class name is known without a
// procedure and so yields a plain window. Any other name sets *known to false.
MessageHandler ProcedureFor(const WindowSpec& spec, bool* known) {
  *known = true;
  if (spec.handler) return spec.handler;
  const auto it = Classes().find(spec.className);
  if (it != Classes().end()) return it->second.procedure;
  *known = spec.className == kDialogClassName;
  return {};
}

}  // namespace
}  // namespace detail

using detail::Find;
using detail::WindowRecord;

void RegisterWindowClass(const WindowClass& windowClass) { detail::Classes()[windowClass.name] = windowClass; }

bool IsWindowClassRegistered(const std::string& name) {
  // The dialog class counts as registered without being in the map.
  return name == kDialogClassName || detail::Classes().count(name) != 0;
}

bool IsNativeWindow(HWND window) { return Find(window) != nullptr; }

void SetWindowProcedure(HWND window, MessageHandler procedure) {
  if (WindowRecord* record = Find(window)) record->procedure = std::move(procedure);
}

HWND CreateNativeWindow(const WindowSpec& spec) {
  if (!InitUiThread()) return nullptr;
  bool knownClass = false;
  MessageHandler procedure = detail::ProcedureFor(spec, &knownClass);
  if (!knownClass) {
    DebugTrace("window: class \"%s\" is not registered", spec.className.c_str());
    return nullptr;
  }
  auto owned = std::make_unique<WindowRecord>();
  WindowRecord& record = *owned;
  record.child = (spec.style & WS_CHILD) != 0;
  record.hwnd = CreateWindowHandle(spec.parent);
  record.className = spec.className;
  record.procedure = std::move(procedure);
  // Plain windows get no input method and no canvas events, and the painting, focus, cursor and
  // tooltip functions ignore them.
  record.plain = !record.procedure;
  record.style = spec.style;
  record.exStyle = spec.exStyle;
  record.parent = spec.parent;
  record.title = spec.title;
  if (!record.plain) record.inputMethod = gtk_im_multicontext_new();
  // The record is in the table and the handler installed before anything is built. This lets
  // DestroyWindow clean up a failed build and lets every message sent from here on find the
  // window.
  detail::Table()[record.hwnd] = std::move(owned);
  SetWindowHandler(record.hwnd, &detail::Dispatch);

  const bool built = record.child ? detail::BuildChild(record, spec) : detail::BuildToplevel(record, spec);
  if (!built) {
    // A failed build is still torn down through DestroyWindow, which sends WM_DESTROY and
    // WM_NCDESTROY to the half-built window.
    DestroyWindow(record.hwnd);
    return nullptr;
  }
  if (!record.plain) detail::ConnectCanvasEvents(record);
  detail::PublishNativeId(record);
  const HWND handle = record.hwnd;
  // A WM_CREATE result of -1 rejects the window.
  if (detail::Send(handle, WM_CREATE, 0, spec.createParam) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!Find(handle)) return nullptr;  // destroyed by its own WM_CREATE
  RefreshSizeLimits(handle);
  const RECT client = GetClientRect(handle);
  // The first WM_SIZE carries the client size packed low/high. For example, 640x480 gives lParam
  // 0x01E00280.
  detail::Send(handle, WM_SIZE, SIZE_RESTORED, MakeLParam(client.right, client.bottom));
  // Without WS_VISIBLE the window stays hidden until it is shown.
  if (spec.style & WS_VISIBLE) ShowWindowCommand(handle, SW_SHOW);
  if (spec.exStyle & WS_EX_ACCEPTFILES) DragAcceptFiles(handle, true);
  return handle;
}

bool DestroyWindow(HWND window) {
  WindowRecord* record = Find(window);
  // The destroying flag makes a nested call, such as one from a WM_DESTROY handler, return false
  // instead of running twice.
  if (!record || record->destroying) return false;
  record->destroying = true;
  // The window gets WM_DESTROY before its owned and child windows are destroyed, and WM_NCDESTROY
  // after them.
  detail::Send(window, WM_DESTROY);
  for (HWND owned : detail::OwnedWindows(window)) DestroyWindow(owned);
  // Iterates a copy, because each child removes itself from this list when it is destroyed.
  const std::vector<HWND> children = record->children;
  for (HWND child : children) DestroyWindow(child);
  detail::Send(window, WM_NCDESTROY);
  KillAllTimers(window);

  record = Find(window);  // the handlers above may not remove it, but stay safe
  if (!record) return true;
  // RunModalLoop will no longer find the record, so the result is kept in EndedModalResults before
  // its loop is told to quit.
  if (record->modalLoop) {
    detail::StoreEndedModalResult(window, record->modalResult);
    g_main_loop_quit(record->modalLoop);
  }
  if (WindowRecord* parent = record->child ? Find(record->parent) : nullptr) {
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
  }
  // Forget the window before GTK tears the widgets down, so the signals
  // emitted during the destruction find nothing to deliver to.
  std::unique_ptr<WindowRecord> owned = std::move(detail::Table()[window]);
  // The record was moved out first, so it stays alive until the end of this function.
  detail::Table().erase(window);
  detail::GeometryForget(window);
  DestroyWindowHandle(window);
  if (owned->inputMethod) g_object_unref(owned->inputMethod);
  // Destroying the top-level window also destroys the overlay and canvas inside it. A child's
  // outer widget leaves its parent's overlay.
  if (GtkWidget* widget = owned->toplevel ? owned->toplevel : owned->outer) gtk_widget_destroy(widget);
  return true;
}

// WM_CLOSE destroys the window. System commands are matched with their low four bits cleared, and
// SC_CLOSE goes through WM_CLOSE so the procedure can still refuse. Every point hits the client
// area. Double-clicking the caption toggles maximised and restored. Every message returns 0 except
// WM_NCHITTEST.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindowCommand(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindowCommand(window, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindowCommand(window, SW_RESTORE); break;
        case SC_CLOSE: detail::Send(window, WM_CLOSE); break;
        default: break;
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == static_cast<WPARAM>(HTCAPTION)) {
        ShowWindowCommand(window, IsZoomed(window) ? SW_RESTORE : SW_SHOWMAXIMIZED);
      }
      return 0;
    default:
      return 0;
  }
}

void SetWindowText(HWND window, const std::string& utf8) {
  WindowRecord* record = Find(window);
  if (!record) return;
  record->title = utf8;
  // The title is stored for every window but shown only on a top-level window.
  if (record->toplevel) gtk_window_set_title(GTK_WINDOW(record->toplevel), platform::DisplayUtf8(utf8).c_str());
}

std::string GetWindowText(HWND window) {
  const WindowRecord* record = Find(window);
  return record ? record->title : std::string();
}

bool SetWindowIconPng(HWND window, const uint8_t* png, size_t size) {
  WindowRecord* record = Find(window);
  if (!record || !png || size == 0) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // The picture counts only when writing and closing the loader both succeed.
  bool ok = loader && gdk_pixbuf_loader_write(loader, png, size, nullptr);
  ok = loader && gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (picture && record->toplevel) gtk_window_set_icon(GTK_WINDOW(record->toplevel), picture);
  if (loader) g_object_unref(loader);
  // True whenever the PNG decoded, even for a child window, whose icon is not set. The picture
  // belongs to the loader and is released with it.
  return picture != nullptr;
}

void InvalidateRect(HWND window, const RECT* area) {
  const WindowRecord* record = Find(window);
  if (!record || record->plain) return;
  // A null area repaints the whole canvas, while an empty rectangle repaints nothing.
  if (!area) {
    gtk_widget_queue_draw(record->canvas);
  } else if (!RectIsEmpty(*area)) {
    gtk_widget_queue_draw_area(record->canvas, area->left, area->top, RectWidth(*area), RectHeight(*area));
  }
}

void UpdateWindow(HWND window) {
  const WindowRecord* record = Find(window);
  if (!record || record->plain) return;
  if (GdkWindow* gdkWindow = gtk_widget_get_window(record->canvas)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

void SetFocus(HWND window) {
  const WindowRecord* record = Find(window);
  if (record && !record->plain) gtk_widget_grab_focus(record->canvas);
}

bool HasFocus(HWND window) {
  const WindowRecord* record = Find(window);
  return record && !record->plain && gtk_widget_has_focus(record->canvas);
}

void SetForegroundWindow(HWND window) {
  const WindowRecord* record = Find(window);
  if (!record) return;
  if (GtkWindow* top = detail::GtkWindowOf(window)) gtk_window_present(top);
  if (!record->plain) gtk_widget_grab_focus(record->canvas);
}

void EnableWindow(HWND window, bool enable) {
  WindowRecord* record = Find(window);
  // No change means no WM_ENABLE. Sensitivity set on the outer widget also covers the widgets
  // inside it.
  if (!record || record->enabled == enable) return;
  record->enabled = enable;
  gtk_widget_set_sensitive(record->outer, enable);
  detail::Send(window, WM_ENABLE, enable ? 1 : 0);
}

bool IsWindowEnabled(HWND window) {
  const WindowRecord* record = Find(window);
  return record && record->enabled;
}

void SetWindowCursor(HWND window, const char* cursorName) {
  const WindowRecord* record = Find(window);
  if (!record || record->plain || !cursorName) return;
  GdkWindow* gdkWindow = gtk_widget_get_window(record->canvas);
  if (!gdkWindow) return;
  // An unknown name gives a null cursor, and setting null makes the canvas use its parent's
  // cursor.
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), cursorName);
  gdk_window_set_cursor(gdkWindow, cursor);
  if (cursor) g_object_unref(cursor);
}

void SetTooltipProvider(HWND window, TooltipProvider provider) {
  WindowRecord* record = Find(window);
  if (!record || record->plain) return;
  record->tooltip = std::move(provider);
  // A null provider turns tooltips off for the canvas.
  gtk_widget_set_has_tooltip(record->canvas, record->tooltip != nullptr);
}

bool EmbedWidget(HWND window, GtkWidget* widget) {
  const WindowRecord* record = Find(window);
  // Needs an overlay, so plain windows cannot embed widgets. The mark lets OnChildPosition stretch
  // the widget over the whole client area.
  if (!record || !record->overlay || !widget) return false;
  g_object_set_data(G_OBJECT(widget), detail::kEmbeddedKey, GINT_TO_POINTER(1));
  gtk_overlay_add_overlay(GTK_OVERLAY(record->overlay), widget);
  gtk_widget_show(widget);
  return true;
}

namespace {
// The widget holding the toolkit's grab while the pointer is captured.
GtkWidget* g_captured = nullptr;
}  // namespace

// Besides the seat grab, the widget takes the toolkit's grab: inside a
// modal window the toolkit hands every event to the modal window's widgets
// unless a newer grab names the capturing one, and a pop-up of the modal
// window (a drop-down list) then never saw a click and never let go.
bool CapturePointer(HWND window) {
  const WindowRecord* record = Find(window);
  GdkWindow* gdkWindow = record && !record->plain ? gtk_widget_get_window(record->canvas) : nullptr;
  // Only a non-plain window whose canvas is currently viewable can capture.
  if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) return false;
  // Releases any earlier capture first, so only one widget holds the grab.
  ReleasePointerCapture();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow));
  // With owner_events FALSE, all pointer and keyboard events of the seat go to this window until
  // they are released.
  if (gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr, nullptr, nullptr) !=
      GDK_GRAB_SUCCESS) {
    return false;
  }
  g_captured = record->canvas;
  // The weak pointer clears g_captured if the canvas is destroyed while capturing.
  g_object_add_weak_pointer(G_OBJECT(g_captured), reinterpret_cast<gpointer*>(&g_captured));
  gtk_grab_add(g_captured);
  return true;
}

void ReleasePointerCapture() {
  if (g_captured) {
    gtk_grab_remove(g_captured);
    g_object_remove_weak_pointer(G_OBJECT(g_captured), reinterpret_cast<gpointer*>(&g_captured));
    g_captured = nullptr;
  }
  // The seat is ungrabbed even when no widget held the toolkit's grab.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(display));
}

GtkWidget* GetClientWidget(HWND window) {
  const WindowRecord* record = Find(window);
  // Returns the canvas of a normal window and the surface of a plain one.
  return record ? record->canvas : nullptr;
}

}  // namespace platform::ui
