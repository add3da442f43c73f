/*
 * Routes SIGTERM, SIGINT and SIGHUP through GLib Unix signal sources to one replaceable handler
 * that runs on the main context. It also keeps a list of GTK dialogs currently inside RunDialog,
 * so that CloseModalWindows can answer them all with Cancel and post WM_CLOSE to windows running
 * modal loops, letting the UI thread unwind to its main loop.
 */
#include "platform/ui/termination.h"

#include <glib-unix.h>
#include <signal.h>

#include <vector>

#include "window_internal.h"

namespace platform::ui {
namespace {

std::function<void(int)>& SignalHandler() {
  static std::function<void(int)> handler;
  return handler;
}

std::vector<GtkDialog*>& RunningDialogs() {
  static std::vector<GtkDialog*> dialogs;
  return dialogs;
}

gboolean OnSignal(gpointer data) {
  const int signal = GPOINTER_TO_INT(data);
  if (SignalHandler()) SignalHandler()(signal);
  // Keeping the source means later signals are delivered too. Without a handler a signal is
  // swallowed.
  return G_SOURCE_CONTINUE;
}

}  // namespace

namespace detail {

// Dialogs nest, so the list behaves as a stack; each dialog removes itself once gtk_dialog_run
// returns.
int RunDialog(GtkDialog* dialog) {
  RunningDialogs().push_back(dialog);
  const int response = gtk_dialog_run(dialog);
  std::erase(RunningDialogs(), dialog);
  return response;
}

int CancelRunningDialogs() {
  // Works on a copy, because answering a dialog may let code run that changes the list. Returns
  // how many dialogs were answered.
  const std::vector<GtkDialog*> running = RunningDialogs();
  for (GtkDialog* dialog : running) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  return static_cast<int>(running.size());
}

}  // namespace detail

void CatchTerminationSignals(std::function<void(int signal)> onSignal) {
  static bool installed = false;
  // A later call only replaces the handler; the signal sources are added once.
  SignalHandler() = std::move(onSignal);
  if (installed) return;
  installed = true;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, &OnSignal, GINT_TO_POINTER(signal));
  }
}

bool CloseModalWindows(HWND mainWindow) {
  bool none = detail::CancelRunningDialogs() == 0;
  for (HWND window : detail::TopLevelWindows()) {
    const detail::WindowRecord* record = detail::Find(window);
    // The main window and windows without a running modal loop are skipped. The close is posted,
    // so it runs from the loop instead of inside this call.
    if (window == mainWindow || !record || !record->modalLoop) continue;
    none = false;
    PostMessage(window, WM_CLOSE, 0, 0);
  }
  return none;
}

// The main context dispatches at depth 1 from the main loop; a greater depth means a loop started
// inside a handler.
bool InNestedLoop() { return g_main_depth() > 1; }

}  // namespace platform::ui
