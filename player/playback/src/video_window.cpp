/*
 * Creates a visible child window of zero size under the given parent and returns its handle.
 */
#include "playback/video_window.h"

#include "platform/ui/window.h"

platform::HWND CreateVideoWindow(platform::HWND parent) {
  platform::ui::WindowSpec spec;
  spec.className = "#32770";
  spec.title = "WndMediaDisplay";
  spec.style = platform::WS_CHILD | platform::WS_VISIBLE;
  spec.parent = parent;
  spec.x = spec.y = spec.width = spec.height = 0;
  return platform::ui::CreateNativeWindow(spec);
}
