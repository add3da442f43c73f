#pragma once
// The events of one SDL window. SDL keeps one event queue for the whole
// process and every engine's render thread pumps it: with two engines
// playing at once (the player's and the conversion dialog's preview) each
// took whatever came first, and so the other's drags, wheel steps and
// drops. Here the events are sorted by the window they name: whichever
// render thread pumps moves every queued event into the mailbox of its
// window, and takes only its own. Events of a window no engine has are let
// go; events of no window at all stay with the thread that pumped them.
//
// Made, used and destroyed on the render thread that owns the window.

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>

namespace domeview {

class WindowEvents {
 public:
  explicit WindowEvents(SDL_Window* window);
  ~WindowEvents();  // events still waiting for the window are let go
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // The next event of this window; false when none is waiting. The caller
  // frees a drop event's text as with SDL_PollEvent.
  bool Poll(SDL_Event* event);
  // Waits at most `ms` for an event of this window.
  void Wait(int ms);

  uint32_t window_id() const { return window_id_; }

 private:
  uint32_t window_id_;
};

// The window an event names: SDL's window ID, 0 for events of no window.
uint32_t WindowOfEvent(const SDL_Event& event);

// Runs `action` (making or destroying a window, pumping SDL's queue) while
// no render thread pumps: SDL's X11 pump walks the list of windows that
// making or destroying one changes. Events of a destroyed window have no
// mailbox any more and are let go at the next pump.
void BetweenPumps(const std::function<void()>& action);

}  // namespace domeview
