/*
 * Hosts the web engine's view in a child native window, CWkeWebkitWnd, which a layout control,
 * CWkeWebkitUI, creates, places and shows. On WM_CREATE the window creates the view at its client
 * size. It then forwards mouse, wheel, context-menu, key, focus and size messages to the engine,
 * and invalidates the areas the engine reports as changed. Control and window point at each other.
 * The window's final message clears the control's pointer and deletes the window, while the
 * control's destructor clears its own pointer and destroys the window. Every engine call is
 * guarded by its table slot and the view pointer, so a missing function only loses that feature.
 */
#include "webview/wke_webkit_ui.h"

#include "dui/paint_manager.h"
#include "platform/ui/window.h"
#include "platform/window_messages.h"

namespace webview {
namespace {

// Codes returned by PageState.
constexpr int kPageLoaded = 0, kPageFailed = 1, kPageLoading = 2;
constexpr WPARAM kMouseFlagsMask = 0x1F;
// Flags given to the engine's key calls; OnKey sets them from lParam bits 30 and 24.
constexpr unsigned kKeyRepeatFlag = 0x4000, kKeyExtendedFlag = 0x0100;

// Signed halves, so coordinates left of or above the origin come out negative: a low word of
// 0xFFFF gives -1.
int16_t LowWord(LPARAM value) { return static_cast<int16_t>(value & 0xFFFF); }
int16_t HighWord(LPARAM value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// Wheel and context-menu messages are matched by their own cases in HandleMessage before this test
// is reached.
bool IsMouseMessage(UINT message) {
  return (message >= platform::WM_MOUSEMOVE && message <= platform::WM_MBUTTONUP + 1) ||
         message == platform::WM_MOUSELEAVE;
}
bool IsButtonDown(UINT message) {
  return message == platform::WM_LBUTTONDOWN || message == platform::WM_RBUTTONDOWN ||
         message == platform::WM_MBUTTONDOWN;
}
bool IsButtonUp(UINT message) {
  return message == platform::WM_LBUTTONUP || message == platform::WM_RBUTTONUP ||
         message == platform::WM_MBUTTONUP;
}

// The paint-updated handler: the view changed inside this rectangle.
void OnPaintUpdated(wkeWebView, void* param, void*, int x, int y, int cx, int cy) {
  // param is the window registered in OnCreate; invalidating the rectangle makes the host window
  // repaint just that part.
  static_cast<CWkeWebkitWnd*>(param)->InvalidateArea(x, y, cx, cy);
}

}  // namespace

// -- CWkeWebkitWnd

CWkeWebkitWnd::~CWkeWebkitWnd() { DestroyView(); }

// Runs on WM_DESTROY and again from the destructor; clearing the pointer makes the second run do
// nothing.
void CWkeWebkitWnd::DestroyView() {
  if (m_view && Wke().wkeDestroyWebWindow) Wke().wkeDestroyWebWindow(m_view);
  m_view = nullptr;
}

void CWkeWebkitWnd::InvalidateArea(int x, int y, int width, int height) {
  // Width and height become right and bottom edges: (10, 20, 30, 40) covers 10,20 to 40,60.
  const RECT area{x, y, x + width, y + height};
  platform::ui::InvalidateRect(m_hWnd, &area);
}

LRESULT CWkeWebkitWnd::OnCreate() {
  if (!Wke().wkeCreateWebWindow) return -1;
  // The view starts at the client size; later sizes reach it through WM_SIZE.
  const RECT client = platform::ui::GetClientRect(m_hWnd);
  m_view = Wke().wkeCreateWebWindow(WKE_WINDOW_TYPE_CONTROL, m_hWnd, 0, 0, platform::RectWidth(client),
                                    platform::RectHeight(client));
  if (!m_view) return -1;
  if (Wke().wkeOnPaintUpdated) Wke().wkeOnPaintUpdated(m_view, &OnPaintUpdated, this);
  return 0;
}

LRESULT CWkeWebkitWnd::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  // A press takes focus so key messages come here, and captures the pointer so a drag leaving the
  // window still reaches the view until the button is released.
  if (IsButtonDown(message)) {
    platform::ui::SetFocus(m_hWnd);
    platform::ui::CapturePointer(m_hWnd);
  } else if (IsButtonUp(message)) {
    platform::ui::ReleasePointerCapture();
  }
  if (!m_view || !Wke().wkeMouseEvent) return platform::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
  // Client coordinates already: the client rectangle starts at (0, 0).
  const bool taken = Wke().wkeMouseEvent(m_view, message, LowWord(lParam), HighWord(lParam),
                                         static_cast<unsigned>(wParam & kMouseFlagsMask));
  // Messages the engine did not take go to default handling.
  return taken ? 0 : platform::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWkeWebkitWnd::OnKey(UINT message, WPARAM wParam, LPARAM lParam) {
  unsigned flags = 0;
  // Bit 30 of lParam sets the repeat flag and bit 24 sets the extended flag; the two can be set
  // together.
  if (lParam & (LPARAM(1) << 30)) flags |= kKeyRepeatFlag;
  if (lParam & (LPARAM(1) << 24)) flags |= kKeyExtendedFlag;
  const auto code = static_cast<unsigned>(wParam);
  bool taken = false;
  // At most one of the three calls matches the message; with no view or no matching function,
  // taken stays false.
  if (m_view && message == platform::WM_KEYDOWN && Wke().wkeKeyDown) taken = Wke().wkeKeyDown(m_view, code, flags, false);
  if (m_view && message == platform::WM_KEYUP && Wke().wkeKeyUp) taken = Wke().wkeKeyUp(m_view, code, flags, false);
  if (m_view && message == platform::WM_CHAR && Wke().wkeKeyPress) taken = Wke().wkeKeyPress(m_view, code, flags, false);
  return taken ? 0 : platform::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Mouse messages without their own case fall to the default branch, where IsMouseMessage sends
// them to OnMouse; everything else goes to the base window class.
LRESULT CWkeWebkitWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case platform::WM_CREATE:
      return OnCreate();
    case platform::WM_DESTROY:
      DestroyView();
      return 0;
    case platform::WM_SIZE: {
      const RECT client = platform::ui::GetClientRect(m_hWnd);
      if (m_view && Wke().wkeResize) Wke().wkeResize(m_view, platform::RectWidth(client), platform::RectHeight(client));
      if (m_view && Wke().wkeRepaintIfNeeded) Wke().wkeRepaintIfNeeded(m_view);
      // After the view is resized, the whole client area is invalidated because every part of it
      // may have changed.
      platform::ui::InvalidateRect(m_hWnd, nullptr);
      return 0;
    }
    case platform::WM_PAINT:
      return 0;  // the view paints itself over the client area
    case platform::WM_SETFOCUS:
      if (m_view && Wke().wkeFocus) Wke().wkeFocus(m_view);
      return 0;
    case platform::WM_KILLFOCUS:
      if (m_view && Wke().wkeUnfocus) Wke().wkeUnfocus(m_view);
      return 0;
    case platform::WM_TIMER:
      return 0;
    case platform::WM_MOUSEWHEEL: {
      // Wheel positions arrive in screen coordinates, unlike the other mouse messages, so they are
      // converted; the delta is the signed high word of wParam, e.g. 0xFF88 gives -120.
      const platform::POINT at = platform::ui::ScreenToClient(m_hWnd, {LowWord(lParam), HighWord(lParam)});
      const bool taken = m_view && Wke().wkeMouseWheel &&
                         Wke().wkeMouseWheel(m_view, at.x, at.y, HighWord(LPARAM(wParam)),
                                             static_cast<unsigned>(wParam & kMouseFlagsMask));
      return taken ? 0 : platform::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
    }
    case platform::WM_CONTEXTMENU: {
      platform::POINT at{LowWord(lParam), HighWord(lParam)};
      // (-1, -1) comes from the keyboard and is passed on as it is.
      if (at.x != -1 && at.y != -1) at = platform::ui::ScreenToClient(m_hWnd, at);
      const bool taken = m_view && Wke().wkeContextMenuEvent &&
                         Wke().wkeContextMenuEvent(m_view, at.x, at.y, static_cast<unsigned>(wParam & kMouseFlagsMask));
      return taken ? 0 : platform::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
    }
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP:
    case platform::WM_CHAR:
      return OnKey(message, wParam, lParam);
    default:
      if (IsMouseMessage(message)) return OnMouse(message, wParam, lParam);
      return dui::CWindowWnd::HandleMessage(message, wParam, lParam);
  }
}

// Repaints the owner and clears its window pointer before deleting itself, so the control keeps no
// pointer to a deleted window.
void CWkeWebkitWnd::OnFinalMessage(HWND) {
  if (m_owner) {
    m_owner->Invalidate();
    m_owner->m_pWindow = nullptr;
  }
  delete this;
}

// -- CWkeWebkitUI

CWkeWebkitUI::~CWkeWebkitUI() {
  if (!m_pWindow) return;
  // Destroyed at once rather than posted: the window must not outlive us.
  CWkeWebkitWnd* window = m_pWindow;
  // Cleared before the window is touched, so nothing reached during its destruction finds this
  // control still holding it.
  m_pWindow = nullptr;
  window->DetachOwner();
  const HWND handle = window->GetHWND();
  // A window that never got a native handle gets no final message, so it is deleted here instead.
  if (platform::ui::IsNativeWindow(handle)) {
    platform::ui::DestroyWindow(handle);  // its final message deletes it
  } else {
    delete window;
  }
}

void* CWkeWebkitUI::GetInterface(const char16_t* name) {
  // Answers its own interface name with itself and passes every other name to the base control.
  if (std::u16string_view(name) == u"WbkWebkit") return this;
  return CControlUI::GetInterface(name);
}

// Copies the control's state onto the native window: hidden when the control is hidden, otherwise
// moved to the control's rectangle and shown without activation. Does nothing until the native
// window exists.
void CWkeWebkitUI::SyncWindow() {
  const HWND window = GetHostWindow();
  if (!platform::ui::IsNativeWindow(window)) return;
  if (!IsVisible()) {
    platform::ui::ShowWindowCommand(window, platform::SW_HIDE);
    return;
  }
  platform::ui::SetWindowPos(window, nullptr, m_rcItem.left, m_rcItem.top, GetWidth(), GetHeight(),
                             platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  platform::ui::ShowWindowCommand(window, platform::SW_SHOWNA);
}

// The base control takes the new rectangle first; the native window then follows it, and
// visibility is left to SyncWindow.
void CWkeWebkitUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  const HWND window = GetHostWindow();
  if (platform::ui::IsNativeWindow(window)) {
    platform::ui::SetWindowPos(window, nullptr, rc.left, rc.top, platform::RectWidth(rc), platform::RectHeight(rc),
                               platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  }
}

// Goes through SetInternVisible so the native window is shown or hidden as well.
void CWkeWebkitUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  SetInternVisible(visible);
}

void CWkeWebkitUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  SyncWindow();
}

void CWkeWebkitUI::DoInit() {
  // The window is made once, and only when a paint manager is attached, because that manager's
  // paint window becomes its parent.
  if (m_pWindow || !m_pManager) return;
  m_pWindow = new CWkeWebkitWnd(this);
  const uint32_t style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPSIBLINGS |
                         platform::WS_CLIPCHILDREN;
  if (!m_pWindow->Create(m_pManager->GetPaintWindow(), nullptr, style, 0, m_rcItem)) return;
  m_pWindow->ShowWindow(true, true);
  SyncWindow();
}

void CWkeWebkitUI::DoEvent(dui::TEventUI& event) {
  // Over the web view the cursor is set to "default" and the event ends here, so the base control
  // does not set its own.
  if (event.Type == dui::UIEVENT_SETCURSOR) {
    if (m_pManager) m_pManager->SetCursor("default");
    return;
  }
  CControlUI::DoEvent(event);
}

void CWkeWebkitUI::Load(const std::u16string& address) {
  if (const wkeWebView view = GetView(); view && Wke().wkeLoadURLW) Wke().wkeLoadURLW(view, address.c_str());
}

std::u16string CWkeWebkitUI::RunScript(const std::u16string& script) {
  const wkeWebView view = GetView();
  // Any missing piece gives an empty string, the same result as a script whose value has no text.
  if (!view || !Wke().wkeRunJSW || !Wke().wkeGlobalExec || !Wke().jsToStringW) return {};
  const jsValue value = Wke().wkeRunJSW(view, script.c_str());
  // The value is turned into text in the view's global execution state; a null text becomes an
  // empty string.
  const char16_t* text = Wke().jsToStringW(Wke().wkeGlobalExec(view), value);
  return text ? std::u16string(text) : std::u16string();
}

// Complete is tested before failed, so a view reporting both counts as loaded; with no view yet,
// the state is loading.
int CWkeWebkitUI::PageState() const {
  const wkeWebView view = GetView();
  if (!view) return kPageLoading;
  if (Wke().wkeIsLoadComplete && Wke().wkeIsLoadComplete(view)) return kPageLoaded;
  if (Wke().wkeIsLoadFailed && Wke().wkeIsLoadFailed(view)) return kPageFailed;
  return kPageLoading;
}

}  // namespace webview
