#pragma once
// The render thread's window: SDL's video and audio subsystems, the SDL
// window (its own, or wrapped around the host's native window), its GL
// context, the renderer manager that draws the viewports, and the window's
// events. All of it is made, used and destroyed on the render thread; the
// host's calls reach the viewports through the view block, where the
// renderer manager is published while it exists.

extern "C" {
#include <libavutil/frame.h>
}

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>

#include "diagnostics.h"
#include "guarded.h"
#include "video_state.h"
#include "window_events.h"

namespace domeview {

class ISS_OglRendererMgr;

class RenderWindow {
 public:
  // `droppedPath` is the engine's buffer the host reads a dropped file's
  // path from; `viewApplied` wakes the host calls that wait for the view
  // requests to be applied.
  RenderWindow(Guarded<ViewBlock>& view, std::condition_variable& viewApplied, Guarded<PlaybackFlags>& flags,
               Diagnostics& diagnostics, char (&droppedPath)[256]);
  ~RenderWindow();
  RenderWindow(const RenderWindow&) = delete;
  RenderWindow& operator=(const RenderWindow&) = delete;

  // SDL's video subsystem (started once per process, then kept) and, when
  // it can, its audio subsystem; the audio device opens after it.
  int StartSdl();
  // The window, its GL context and the renderer for pictures of this size,
  // with the viewports the host set up before playback.
  int Open(int videoWidth, int videoHeight);
  // Everything Open and StartSdl made, in reverse order, but SDL's video
  // subsystem, which stays up; safe to repeat.
  void Close();

  // Hands SetDrawMode's and SetViewport's requests to the renderer and
  // wakes their callers.
  int ApplyPendingRequests();
  // The picture the next present shows.
  void Upload(const AVFrame* picture, int width, int height);
  // Draws and swaps when anything changed since the last present (or the
  // host changed the view). True when a new picture reached the screen.
  bool PresentIfChanged(bool viewChanged);
  // Handles the window's pending events, stopping once playback quits.
  void PumpEvents();
  // Waits at most `ms` for a window event: a drag or a wheel step is drawn
  // at once rather than after the rest of a pass's wait.
  void WaitForEvent(int ms);
  // SDL's ID of the window while it exists, else 0 (any thread).
  uint32_t window_id() const { return window_id_; }
  // Draw on the next pass, whether or not anything changed.
  void RequestRedraw() { redraw_ = true; }

 private:
  int CreateWindow();
  int CreateWindowFromNative(platform::HWND nativeWindow);
  void AdoptWindow(SDL_Window* window);  // this thread's window from now on
  void SelectNativeInput();
  int CreateGlContext();
  int StartRenderer(int videoWidth, int videoHeight);
  void ReadWindowGeometry(ViewBlock& view);

  void HandleEvent(ViewBlock& view, const SDL_Event& event);
  void HandleResize(ViewBlock& view, int width, int height);
  void HandleButtonDown(const ViewBlock& view, const SDL_MouseButtonEvent& button);
  void HandleDrop(const ViewBlock& view, const char* path);

  Guarded<ViewBlock>& view_;
  std::condition_variable& view_applied_;
  Guarded<PlaybackFlags>& flags_;
  Diagnostics& diagnostics_;
  char (&dropped_path_)[256];

  bool sdl_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_context_ = nullptr;
  std::unique_ptr<ISS_OglRendererMgr> renderer_;
  std::unique_ptr<WindowEvents> events_;  // this window's share of SDL's events
  std::atomic<uint32_t> window_id_{0};
  bool redraw_ = false;             // something changed since the last present
  bool new_picture_ = false;        // uploaded and not presented yet
  bool double_click_seen_ = false;  // the last press was a double-click's second
};

}  // namespace domeview
