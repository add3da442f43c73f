#pragma once
// The web engine the player shows its map page with: a small C interface
// in the manner of the wke engine, over WebKitGTK. The player loads this
// library by name at run time and resolves every function by name, so each
// one is exported with C linkage and keeps its signature.
//
// Everything runs on the UI thread. Wide text is UTF-16 (char16_t), like
// the player's own strings.

#include <cstdint>

namespace platform {
struct HWND__;
}

extern "C" {

typedef struct wkeView* wkeWebView;   // one web view inside a hosting window
typedef struct wkeView* jsExecState;  // a view's global script state
typedef int64_t jsValue;              // a script result kept by the view

struct wkeRect {
  int x, y, w, h;
};

// Window types of wkeCreateWebWindow; the player uses a child control.
enum wkeWindowType { WKE_WINDOW_TYPE_POPUP = 0, WKE_WINDOW_TYPE_TRANSPARENT = 1, WKE_WINDOW_TYPE_CONTROL = 2 };

// Called when part of the view changed: view, parameter, device context
// (none here: the view paints itself), dirty rectangle.
typedef void (*wkePaintUpdatedCallback)(wkeWebView view, void* param, void* hdc, int x, int y, int cx, int cy);

// Engine start and end. Settings are not used (null).
void wkeInitializeEx(const void* settings);
void wkeShutdown();
bool wkeIsInitialize();
unsigned wkeGetVersion();
const char* wkeGetVersionString();

// A view as a child control of `parent` (a platform window with a
// procedure), filling its client area. Null when it cannot be made.
wkeWebView wkeCreateWebWindow(int type, platform::HWND__* parent, int x, int y, int width, int height);
void wkeDestroyWebWindow(wkeWebView view);
void wkeOnPaintUpdated(wkeWebView view, wkePaintUpdatedCallback callback, void* param);
void wkeResize(wkeWebView view, int width, int height);
int wkeGetWidth(wkeWebView view);
int wkeGetHeight(wkeWebView view);
void wkeRepaintIfNeeded(wkeWebView view);
// The view paints itself into its window; there is no separate picture.
void* wkeGetViewDC(wkeWebView view);
void wkeFocus(wkeWebView view);
void wkeUnfocus(wkeWebView view);

// Input in the hosting window's terms: window message numbers, client
// coordinates, MK_* flags; key codes are Windows virtual keys, flags 0x4000
// (repeat) and 0x0100 (extended). True when the view took the event.
bool wkeMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags);
bool wkeMouseWheel(wkeWebView view, int x, int y, int delta, unsigned flags);
bool wkeContextMenuEvent(wkeWebView view, int x, int y, unsigned flags);
bool wkeKeyDown(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey);
bool wkeKeyUp(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey);
bool wkeKeyPress(wkeWebView view, unsigned charCode, unsigned flags, bool systemKey);
wkeRect wkeGetCaret(wkeWebView view);

// Navigation and page state.
void wkeLoadURLW(wkeWebView view, const char16_t* url);
void wkeLoadURL(wkeWebView view, const char* utf8Url);
void wkeStopLoading(wkeWebView view);
void wkeReload(wkeWebView view);
bool wkeIsLoading(wkeWebView view);
bool wkeIsLoadComplete(wkeWebView view);  // finished without failing
bool wkeIsLoadFailed(wkeWebView view);

// Scripts. wkeRunJSW returns when the script has run, or after the view's
// time limit (1 s unless set), running the UI loop meanwhile. A view whose
// page failed to load runs nothing. A script that throws, or runs out of
// time, gives undefined.
jsValue wkeRunJSW(wkeWebView view, const char16_t* script);
jsValue wkeRunJS(wkeWebView view, const char* utf8Script);
void wkeSetScriptTimeout(wkeWebView view, unsigned milliseconds);
jsExecState wkeGlobalExec(wkeWebView view);
// Text of a result; valid until the next call for the same view. Unknown
// or forgotten values read "undefined".
const char16_t* jsToStringW(jsExecState es, jsValue value);
const char* jsToString(jsExecState es, jsValue value);
bool jsIsUndefined(jsExecState es, jsValue value);

}  // extern "C"
