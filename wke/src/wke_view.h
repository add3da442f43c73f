#pragma once
// The view record behind a wkeWebView, shared by the view and input code.

#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "wke/wke.h"

#define WKE_EXPORT extern "C" __attribute__((visibility("default")))

struct wkeView {
  GtkWidget* widget = nullptr;  // the WebKitWebView, owned by the hosting window's widget tree
  platform::HWND__* host = nullptr;
  int width = 0, height = 0;
  bool loading = false, finished = false, failed = false;
  unsigned scriptTimeoutMs = 1000;
  wkePaintUpdatedCallback onPaint = nullptr;
  void* onPaintParam = nullptr;
  // Script results by value id; only the last few are kept.
  std::map<jsValue, std::string> results;
  jsValue nextResult = 1;
  std::u16string lastText16;  // what jsToStringW last returned
  std::string lastText8;      // what jsToString last returned
};
