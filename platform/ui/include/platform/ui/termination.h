#pragma once
// Ending a program politely when the session asks it to: SIGTERM (a logout,
// `kill`, the updater), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// terminal went away) reach the UI thread as a call, and the windows it
// waits in are closed the way their users close them.

#include <functional>

#include "platform/ui/win_types.h"

namespace platform::ui {

// From now on those signals no longer end the process at once: each one
// calls `onSignal` with its number on the UI thread, from whichever loop
// (the main one, a modal window's, a dialog's) runs there. Replaces an
// earlier handler. Call after InitUiThread.
void CatchTerminationSignals(std::function<void(int signal)> onSignal);

// Answers every message box and file dialog shown now with Cancel and sends
// WM_CLOSE to every window that runs a modal loop but `mainWindow` (whose
// loop is the program's own), so that the UI thread returns to the main
// loop. True when none was open.
bool CloseModalWindows(HWND mainWindow);

// True while the UI thread runs a loop inside a handler (a dialog's, a
// modal window's, a pumped wait): the handler's window must stay.
bool InNestedLoop();

}  // namespace platform::ui
