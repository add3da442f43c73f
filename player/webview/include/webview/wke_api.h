#pragma once
// The player's table of web engine functions. The engine library
// ("libnode_v8_4_8.so" in the program folder) is loaded by name once at
// start-up and every function is looked up by name into its slot. A name
// the library lacks is reported once in a message box and its slot stays
// empty; callers check the slot before every call (see Has/Call below).

#include <functional>
#include <string>

#include "wke/wke.h"

namespace webview {

// Every function the player resolves, in lookup order.
#define KESTRA_WKE_FUNCTIONS(X)                                                                               \
  X(wkeInitializeEx) X(wkeShutdown) X(wkeIsInitialize) X(wkeGetVersion) X(wkeGetVersionString)                \
  X(wkeCreateWebWindow) X(wkeDestroyWebWindow) X(wkeOnPaintUpdated) X(wkeResize) X(wkeGetWidth)              \
  X(wkeGetHeight) X(wkeRepaintIfNeeded) X(wkeGetViewDC) X(wkeFocus) X(wkeUnfocus) X(wkeMouseEvent)           \
  X(wkeMouseWheel) X(wkeContextMenuEvent) X(wkeKeyDown) X(wkeKeyUp) X(wkeKeyPress) X(wkeGetCaret)            \
  X(wkeLoadURLW) X(wkeLoadURL) X(wkeStopLoading) X(wkeReload) X(wkeIsLoading) X(wkeIsLoadComplete)           \
  X(wkeIsLoadFailed) X(wkeRunJSW) X(wkeRunJS) X(wkeSetScriptTimeout) X(wkeGlobalExec) X(jsToStringW)          \
  X(jsToString) X(jsIsUndefined)

struct WkeApi {
#define KESTRA_WKE_SLOT(name) decltype(&::name) name = nullptr;
  KESTRA_WKE_FUNCTIONS(KESTRA_WKE_SLOT)
#undef KESTRA_WKE_SLOT
};

// The table; all slots are empty until LoadWebEngine succeeded.
const WkeApi& Wke();

// The engine library's file name in the program folder.
inline constexpr const char* kWebEngineLibrary = "libnode_v8_4_8.so";

// Loads the library and fills the table: initialises the engine first, then
// looks up the remaining names, showing "wke api not found" (caption: the
// name) for each one missing. False when the library or wkeInitializeEx is
// missing: the player then runs without a map.
bool LoadWebEngine();
// The same with a lookup of its own (tests, a library elsewhere).
using WkeLookup = std::function<void*(const char* name)>;
bool LoadWebEngine(const WkeLookup& lookup);
// Shuts the engine down after the main window's loop has ended.
void ShutdownWebEngine();

}  // namespace webview
