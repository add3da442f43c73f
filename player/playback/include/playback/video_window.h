#pragma once
// The native window the engine draws a recording into: a child of the
// window that shows the picture (the player's main window, the conversion
// dialog's preview), created hidden-size; the hosting control places it.

#include "platform/window_registry.h"

// A new child window of `parent` of the class and name the engine's window
// search expects; null when it could not be created.
platform::HWND CreateVideoWindow(platform::HWND parent);
