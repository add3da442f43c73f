// Views, navigation and scripts over WebKitGTK.

#include <chrono>

#include "kestra/version.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/window.h"
#include "wke_view.h"

namespace {

constexpr unsigned kVersion = 0x00010000;
constexpr size_t kKeptResults = 64;  // script results a view remembers

bool g_initialised = false;

// A script run in flight. It outlives a run that gave up waiting: the
// engine's callback frees it when the run no longer waits for it.
struct PendingScript {
  bool done = false;
  bool abandoned = false;
  bool ok = false;
  std::string text;
};

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<wkeView*>(data);
  // A failure stays until the next load we start: the engine's own error
  // page must not turn a failed page into a loaded one.
  if (event == WEBKIT_LOAD_STARTED) view->loading = true, view->finished = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  view->loading = false;
  view->finished = true;
  // The whole view has new content.
  if (view->onPaint) view->onPaint(view, view->onPaintParam, nullptr, 0, 0, view->width, view->height);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* view = static_cast<wkeView*>(data);
  // A navigation we replaced ourselves is no failure of the page.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  view->failed = true;
  platform::DebugTrace("wke: %s failed to load: %s", uri ? uri : "(none)", error ? error->message : "");
  return TRUE;  // handled: no error page of the engine's own
}

void OnScriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingScript*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    gchar* text = jsc_value_to_string(value);
    pending->text = text ? text : "undefined";
    pending->ok = !jsc_value_is_undefined(value);
    g_free(text);
    g_object_unref(value);
  } else {
    if (error) platform::DebugTrace("wke: script failed: %s", error->message);
    pending->text = "undefined";
  }
  if (error) g_error_free(error);
  if (pending->abandoned) {
    delete pending;
    return;
  }
  pending->done = true;
}

// The map pages are the whole content: the engine's own context menu (Back,
// Forward, Reload) would only let a reload wipe the track.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // handled: no menu
}

// A link the user follows on a map page (the tile credits) opens in the
// desktop's browser; the view keeps its page and the track on it.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (!followed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  GError* error = nullptr;
  if (uri && !g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    platform::DebugTrace("wke: cannot open %s: %s", uri, error ? error->message : "");
  }
  if (error) g_error_free(error);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Tile servers ask an application to name itself (OpenStreetMap's tile
// policy refuses browser-like requests that carry no referring site, and a
// page from the program folder has none).
constexpr const char* kUserAgent = "KestraGo/" KESTRA_VERSION " (panoramic dash-camera player)";

jsValue KeepResult(wkeView* view, std::string text) {
  const jsValue id = view->nextResult++;
  view->results[id] = std::move(text);
  while (view->results.size() > kKeptResults) view->results.erase(view->results.begin());
  return id;
}

const std::string* ResultText(jsExecState es, jsValue value) {
  if (!es) return nullptr;
  const auto found = es->results.find(value);
  return found == es->results.end() ? nullptr : &found->second;
}

// Runs the UI loop until `pending` is done or the time limit passed.
void WaitForScript(const PendingScript& pending, unsigned timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  GMainContext* context = g_main_context_default();
  while (!pending.done && std::chrono::steady_clock::now() < deadline) {
    // Wake at least every 10 ms so the time limit holds even when nothing happens.
    const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(context, TRUE);
    if (GSource* source = g_main_context_find_source_by_id(context, wake)) g_source_destroy(source);
  }
}

}  // namespace

WKE_EXPORT void wkeInitializeEx(const void*) {
  if (g_initialised) return;
  // Pages are ours and local; no cache of theirs is worth keeping on disk.
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_initialised = true;
}

WKE_EXPORT void wkeShutdown() { g_initialised = false; }
WKE_EXPORT bool wkeIsInitialize() { return g_initialised; }
WKE_EXPORT unsigned wkeGetVersion() { return kVersion; }
WKE_EXPORT const char* wkeGetVersionString() { return "kestra-wke 1.0 (WebKitGTK)"; }

WKE_EXPORT wkeWebView wkeCreateWebWindow(int type, platform::HWND__* parent, int, int, int width, int height) {
  if (type != WKE_WINDOW_TYPE_CONTROL || !platform::ui::IsNativeWindow(parent)) return nullptr;
  WebKitSettings* settings = webkit_settings_new();
  // Pages loaded from the program folder may read their own scripts beside them.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_user_agent(settings, kUserAgent);
  GtkWidget* widget = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  auto* view = new wkeView;
  view->widget = widget;
  view->host = parent;
  view->width = width, view->height = height;
  g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), view);
  g_signal_connect(widget, "load-failed", G_CALLBACK(OnLoadFailed), view);
  g_signal_connect(widget, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(widget, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  if (!platform::ui::EmbedWidget(parent, widget)) {
    gtk_widget_destroy(widget);
    delete view;
    return nullptr;
  }
  return view;
}

WKE_EXPORT void wkeDestroyWebWindow(wkeWebView view) {
  if (!view) return;
  g_signal_handlers_disconnect_by_data(view->widget, view);
  webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view->widget));
  gtk_widget_destroy(view->widget);
  delete view;
}

WKE_EXPORT void wkeOnPaintUpdated(wkeWebView view, wkePaintUpdatedCallback callback, void* param) {
  if (!view) return;
  view->onPaint = callback;
  view->onPaintParam = param;
}

// The view follows its hosting window's client area by itself; the size is
// kept for the paint notifications.
WKE_EXPORT void wkeResize(wkeWebView view, int width, int height) {
  if (view) view->width = width, view->height = height;
}
WKE_EXPORT int wkeGetWidth(wkeWebView view) { return view ? view->width : 0; }
WKE_EXPORT int wkeGetHeight(wkeWebView view) { return view ? view->height : 0; }
WKE_EXPORT void wkeRepaintIfNeeded(wkeWebView view) {
  if (view) gtk_widget_queue_draw(view->widget);
}
WKE_EXPORT void* wkeGetViewDC(wkeWebView) { return nullptr; }
WKE_EXPORT void wkeFocus(wkeWebView view) {
  if (view) gtk_widget_grab_focus(view->widget);
}
WKE_EXPORT void wkeUnfocus(wkeWebView view) {
  if (!view) return;
  if (GtkWidget* top = gtk_widget_get_toplevel(view->widget); GTK_IS_WINDOW(top) && gtk_widget_has_focus(view->widget)) {
    gtk_window_set_focus(GTK_WINDOW(top), nullptr);
  }
}

WKE_EXPORT void wkeLoadURL(wkeWebView view, const char* utf8Url) {
  if (!view) return;
  view->finished = false;
  view->failed = false;
  view->results.clear();
  // An empty address has no page: it counts as failed at once.
  if (!utf8Url || !*utf8Url) {
    view->failed = true;
    return;
  }
  view->loading = true;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view->widget), utf8Url);
}

WKE_EXPORT void wkeLoadURLW(wkeWebView view, const char16_t* url) {
  wkeLoadURL(view, url ? platform::Utf16ToUtf8(url).c_str() : nullptr);
}

WKE_EXPORT void wkeStopLoading(wkeWebView view) {
  if (view) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view->widget));
}
WKE_EXPORT void wkeReload(wkeWebView view) {
  if (!view) return;
  view->failed = false;
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view->widget));
}
WKE_EXPORT bool wkeIsLoading(wkeWebView view) { return view && view->loading; }
WKE_EXPORT bool wkeIsLoadComplete(wkeWebView view) { return view && view->finished && !view->failed; }
WKE_EXPORT bool wkeIsLoadFailed(wkeWebView view) { return view && view->failed; }

WKE_EXPORT void wkeSetScriptTimeout(wkeWebView view, unsigned milliseconds) {
  if (view) view->scriptTimeoutMs = milliseconds;
}

WKE_EXPORT jsValue wkeRunJS(wkeWebView view, const char* utf8Script) {
  // A page that failed has no functions to call; waiting would only hang.
  if (!view || !utf8Script || view->failed) return 0;
  auto* pending = new PendingScript;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view->widget), utf8Script, -1, nullptr, nullptr, nullptr,
                                      OnScriptFinished, pending);
  WaitForScript(*pending, view->scriptTimeoutMs);
  if (!pending->done) {
    platform::DebugTrace("wke: script still running after %u ms, result given up", view->scriptTimeoutMs);
    pending->abandoned = true;  // the engine's callback frees it
    return 0;
  }
  const bool ok = pending->ok;
  std::string text = std::move(pending->text);
  delete pending;
  return ok ? KeepResult(view, std::move(text)) : 0;
}

WKE_EXPORT jsValue wkeRunJSW(wkeWebView view, const char16_t* script) {
  return wkeRunJS(view, script ? platform::Utf16ToUtf8(script).c_str() : nullptr);
}

WKE_EXPORT jsExecState wkeGlobalExec(wkeWebView view) { return view; }

WKE_EXPORT const char* jsToString(jsExecState es, jsValue value) {
  static const char kUndefined[] = "undefined";
  const std::string* text = ResultText(es, value);
  if (!text) return kUndefined;
  es->lastText8 = *text;
  return es->lastText8.c_str();
}

WKE_EXPORT const char16_t* jsToStringW(jsExecState es, jsValue value) {
  static const char16_t kUndefined[] = u"undefined";
  const std::string* text = ResultText(es, value);
  if (!text) return kUndefined;
  es->lastText16 = platform::Utf8ToUtf16(*text);
  return es->lastText16.c_str();
}

WKE_EXPORT bool jsIsUndefined(jsExecState es, jsValue value) { return ResultText(es, value) == nullptr; }
