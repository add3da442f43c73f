#include "render_window.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calib/picture_file.h"
#include "engine_hooks.h"
#include "ogl_rendererMgr/gl_functions.h"
#include "ogl_rendererMgr/ogl_rendererMgr.h"
#include "platform/window_messages.h"

namespace domeview {
namespace {

constexpr int kNativeWindowAttempts = 4;  // the first try and three retries
constexpr int kNativeRetryWaitMs = 50;
constexpr int kDefaultWindowWidth = 960;  // free-standing window without SetWindowRect
constexpr int kDefaultWindowHeight = 540;
constexpr const char* kWindowTitle = "Lumora VR Player";

// KESTRA_PICTURE_DRAW=direct draws every mesh for every picture, as the
// engine did before the source map (to compare the two, or to get round a
// GL driver that mishandles the map); "map" asks for the map whatever the
// view; anything else leaves the choice to the renderer.
PictureDraw PictureDrawAsked() {
  const char* asked = std::getenv("KESTRA_PICTURE_DRAW");
  if (!asked) return PictureDraw::kAuto;
  if (std::strcmp(asked, "direct") == 0) return PictureDraw::kDirect;
  if (std::strcmp(asked, "map") == 0) return PictureDraw::kSourceMap;
  return PictureDraw::kAuto;
}

// SDL's start and end are not safe to run on two threads at once, and two
// engines may start or stop their playback together.
std::mutex& SdlStartLock() {
  static std::mutex lock;
  return lock;
}

// SDL's video part starts with the first playback of the process and stays
// up until the process ends. Quitting and starting it for every playback
// broke X11 error handling for good: SDL installs its X error handler at
// its start and puts back, at its end, the handler it found. Xlib keeps
// one handler for the whole process, which the host's toolkit also saves
// and restores around its own X calls on its thread (GTK's error traps).
// When such a save and restore spanned an engine's SDL end and the next
// engine's start, SDL found its own handler installed and chained to
// itself, and the next X error (the host destroying its window while the
// engine still drew into it) looped in that handler forever.
int StartVideoOnce() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  // The host decides what a termination signal does: SDL would turn
  // SIGINT and SIGTERM into a quit event that no one reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_Init(SDL_INIT_VIDEO);
}

}  // namespace

RenderWindow::RenderWindow(Guarded<ViewBlock>& view, std::condition_variable& viewApplied,
                           Guarded<PlaybackFlags>& flags, Diagnostics& diagnostics, char (&droppedPath)[256])
    : view_(view), view_applied_(viewApplied), flags_(flags), diagnostics_(diagnostics), dropped_path_(droppedPath) {}

RenderWindow::~RenderWindow() { Close(); }

// ---------------------------------------------------------------- start-up

// The sound may do without its subsystem (the audio device then falls back
// to a silent driver); the picture cannot do without the video.
int RenderWindow::StartSdl() {
  std::lock_guard<std::mutex> lock(SdlStartLock());
  if (StartVideoOnce() != 0) {
    return diagnostics_.Set("Could not initialize SDL - %s\n", SDL_GetError()), kIssSdlFailed;
  }
  sdl_started_ = true;
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  return kIssOk;
}

int RenderWindow::Open(int videoWidth, int videoHeight) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  for (const SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE}) {
    SDL_GL_SetAttribute(channel, 8);
  }
  if (const int code = CreateWindow()) return code;
  if (const int code = CreateGlContext()) return code;
  std::string glError;
  if (!LoadGlFunctions(&glError)) return diagnostics_.Set("glew error: %s\n", glError.c_str()), kIssWindowFailed;
  return StartRenderer(videoWidth, videoHeight);
}

// The renderer manager with the calibration and the logo (decoded here;
// the manager reads it only while it makes the texture), then the
// viewports the host set up before Play.
int RenderWindow::StartRenderer(int videoWidth, int videoHeight) {
  const ISS_InitParams* params = view_.Lock()->params;
  ManagerOptions options;
  std::vector<uint8_t> logo;
  if (params) {
    options.calibration_path = params->calibration_path;
    options.need_logo = params->need_logo;
    options.logo_fov = params->logo_fov;
    options.raw_picture = params->raw_picture;
    options.mounting = params->mounting;
  }
  if (options.need_logo) {
    std::string loadError;
    logo = calib::LoadPictureFile(&loadError, params->logo_path ? params->logo_path : "", &options.logo_width,
                                  &options.logo_height);
    if (logo.empty()) return diagnostics_.Set("%s", loadError.c_str()), kIssFailed;
    options.logo_bgr = logo.data();
  }
  options.video_width = videoWidth;
  options.video_height = videoHeight;
  options.draw = PictureDrawAsked();
  auto manager = std::make_unique<ISS_OglRendererMgr>();
  if (manager->init(options) != 0) {
    return diagnostics_.Set("error: in OGL renderer, line: %d: %s\n", 619, manager->error_text()), kIssWindowFailed;
  }
  auto view = view_.Lock();
  renderer_ = std::move(manager);
  renderer_->apply_initial_views(view->viewports);
  view->renderer = renderer_.get();
  redraw_ = true;
  new_picture_ = false;
  return kIssOk;
}

int RenderWindow::CreateWindow() {
  int x, y, width, height;
  platform::HWND nativeWindow = nullptr;
  {
    auto view = view_.Lock();
    if (view->use_native_window) nativeWindow = view->native_window;
    x = view->window_x, y = view->window_y, width = view->window_width, height = view->window_height;
  }
  if (nativeWindow) return CreateWindowFromNative(nativeWindow);
  if (width < 1 || height < 1) width = kDefaultWindowWidth, height = kDefaultWindowHeight;
  SDL_Window* window = nullptr;
  BetweenPumps([&] {
    window = SDL_CreateWindow(kWindowTitle, x, y, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  });
  if (!window) return diagnostics_.Set("error: unable to create sdl window: %s\n", SDL_GetError()), kIssWindowFailed;
  AdoptWindow(window);
  return kIssOk;
}

// The host may still be realising its window when playback starts: the
// first attempt is retried three times. Between attempts this thread drains
// its own event queue (SDL's connection to the display) and waits a little;
// it never dispatches the host's window messages, whose handlers belong on
// the host's user-interface thread.
int RenderWindow::CreateWindowFromNative(platform::HWND nativeWindow) {
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  SDL_Window* window = nullptr;
  for (int attempt = 1; attempt <= kNativeWindowAttempts && !window; ++attempt) {
    if (attempt > 1) {
      BetweenPumps(&SDL_PumpEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(kNativeRetryWaitMs));
    }
    if (TestHooks().native_window_attempt) TestHooks().native_window_attempt(attempt);
    const uint64_t nativeId = platform::GetNativeWindowId(nativeWindow);
    if (nativeId == 0) {  // not realised yet (or not a window at all)
      SDL_SetError("the native window has no X11 window");
      continue;
    }
    BetweenPumps([&] { window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(nativeId))); });
  }
  if (!window) {
    diagnostics_.SetAndPrint("error: unable to create sdl window from native window: %s\n", SDL_GetError());
    return kIssWindowFailed;
  }
  SDL_ShowWindow(window);
  AdoptWindow(window);
  SelectNativeInput();
  return kIssOk;
}

void RenderWindow::AdoptWindow(SDL_Window* window) {
  window_ = window;
  events_ = std::make_unique<WindowEvents>(window);
  window_id_ = events_->window_id();
  ReadWindowGeometry(*view_.Lock());
}

// SDL selects no input on a window it did not create. Without these events
// clicks, drags, the wheel and resizes of the host's window never arrive.
void RenderWindow::SelectNativeInput() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  long mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
              StructureNotifyMask | ExposureMask;
  // Only one client may select button presses on a window; when the host
  // already does, selecting them too would be refused with an X error.
  if ((attributes.all_event_masks & ~attributes.your_event_mask) & ButtonPressMask) {
    diagnostics_.Print("error: the native window's owner takes its button presses;\n");
    mask &= ~ButtonPressMask;
  }
  XSelectInput(display, window, attributes.your_event_mask | mask);
  XFlush(display);
}

int RenderWindow::CreateGlContext() {
  SDL_GLContext context = SDL_GL_CreateContext(window_);
  if (!context) return diagnostics_.Set("error: fail to create gl context: %s\n", SDL_GetError()), kIssWindowFailed;
  gl_context_ = context;
  if (SDL_GL_MakeCurrent(window_, context) != 0) {
    return diagnostics_.Set("error: fail to make current gl context: %s\n", SDL_GetError()), kIssWindowFailed;
  }
  SDL_GL_SetSwapInterval(1);
  return kIssOk;
}

// Tells the host's calls the window's geometry, into the held view block.
void RenderWindow::ReadWindowGeometry(ViewBlock& view) {
  SDL_GetWindowSize(window_, &view.window_width, &view.window_height);
  SDL_GetWindowPosition(window_, &view.window_x, &view.window_y);
}

void RenderWindow::Close() {
  {
    auto view = view_.Lock();
    view->renderer = nullptr;
    renderer_.reset();  // its GL objects go while the context is current
  }
  events_.reset();
  window_id_ = 0;
  SDL_Window* window = std::exchange(window_, nullptr);
  SDL_GLContext context = std::exchange(gl_context_, nullptr);
  if (context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
  }
  if (window) BetweenPumps([window] { SDL_DestroyWindow(window); });
  if (!sdl_started_) return;
  std::lock_guard<std::mutex> lock(SdlStartLock());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_started_ = false;
}

// ---------------------------------------------------------------- frames

int RenderWindow::ApplyPendingRequests() {
  int code = kIssOk;
  {
    auto view = view_.Lock();
    ISS_ViewBlock& viewports = view->viewports;
    if (!viewports.pending_mode_change && !viewports.pending_viewport_change) return kIssOk;
    redraw_ = true;
    if (renderer_->apply_pending(viewports) != 0) {
      diagnostics_.Set("error: in OGL renderer, line: %d: %s\n", 708, renderer_->error_text());
      code = kIssWindowFailed;
    }
  }
  view_applied_.notify_all();
  return code;
}

void RenderWindow::Upload(const AVFrame* picture, int width, int height) {
  if (renderer_) renderer_->upload_frame(picture->data, picture->linesize, width, height);
  redraw_ = new_picture_ = true;
}

bool RenderWindow::PresentIfChanged(bool viewChanged) {
  if (!redraw_ && !viewChanged) return false;
  {
    // The source map covers what GL draws into, whatever resized it.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    renderer_->set_window_size(width, height);
    auto view = view_.Lock();
    renderer_->draw_all(view->viewports.viewport_enabled);
    if (TestHooks().drawn) TestHooks().drawn();
  }
  SDL_GL_SwapWindow(window_);
  redraw_ = false;
  if (TestHooks().presented) TestHooks().presented();
  return std::exchange(new_picture_, false);
}

// ---------------------------------------------------------------- events

void RenderWindow::WaitForEvent(int ms) {
  if (events_) {
    events_->Wait(ms);
  } else {
    SDL_Delay(static_cast<Uint32>(ms));
  }
}

// Only this window's events: another engine's window gets its own.
void RenderWindow::PumpEvents() {
  if (!events_) return;
  SDL_Event event;
  while (events_->Poll(&event)) {
    const bool quit = flags_.Lock()->quit;
    if (!quit) {
      auto view = view_.Lock();
      HandleEvent(*view, event);
    }
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    if (quit) return;
  }
}

void RenderWindow::HandleEvent(ViewBlock& view, const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
        HandleResize(view, event.window.data1, event.window.data2);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      break;
    case SDL_MOUSEMOTION: {
      PointerMotion motion;
      motion.x = event.motion.x, motion.y = event.motion.y;
      motion.dx = event.motion.xrel, motion.dy = event.motion.yrel;
      motion.left_button_only = event.motion.state == SDL_BUTTON_LMASK;
      motion.double_click_seen = double_click_seen_;
      if (renderer_->on_mouse_motion(view.viewports, view.window_height, motion) >= 0) redraw_ = true;
      view.last_mouse_x = event.motion.x;
      view.last_mouse_y = event.motion.y;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      HandleButtonDown(view, event.button);
      break;
    case SDL_MOUSEWHEEL:
      // A sideways scroll has no vertical step and leaves the zoom alone.
      if (event.wheel.y == 0) break;
      renderer_->on_mouse_wheel(view.viewports, view.window_height, view.last_mouse_x, view.last_mouse_y,
                                event.wheel.y);
      redraw_ = true;
      break;
    case SDL_DROPFILE:
      if (event.drop.file) HandleDrop(view, event.drop.file);
      break;
    default:
      break;
  }
}

// Viewports keep their proportions: each enabled one is scaled by the
// change of the window size.
void RenderWindow::HandleResize(ViewBlock& view, int width, int height) {
  if (view.window_width > 0 && view.window_height > 0) {
    const float sx = static_cast<float>(width) / static_cast<float>(view.window_width);
    const float sy = static_cast<float>(height) / static_cast<float>(view.window_height);
    ISS_ViewBlock& viewports = view.viewports;
    for (int vp = 0; vp < kMaxViewports; ++vp) {
      if (!viewports.viewport_enabled[vp]) continue;
      ViewRect& rect = viewports.viewport_rect[vp];
      rect = {static_cast<int>(rect.x * sx), static_cast<int>(rect.y * sy), static_cast<int>(rect.width * sx),
              static_cast<int>(rect.height * sy)};
      renderer_->set_rect(vp, rect);
    }
  }
  ReadWindowGeometry(view);
  redraw_ = true;
}

void RenderWindow::HandleButtonDown(const ViewBlock& view, const SDL_MouseButtonEvent& button) {
  double_click_seen_ = false;
  if (button.clicks != 2) return;
  // The second press of a double-click starts no drag of the view.
  double_click_seen_ = true;
  // The middle button asks the host for its views' starting angles back.
  const platform::UINT message =
      button.button == SDL_BUTTON_MIDDLE ? platform::kMsgMiddleDoubleClicked : platform::kMsgDoubleClicked;
  platform::PostMessage(platform::GetParent(view.native_window), message, 0, 0);
}

// The host reads the path from the engine's buffer when it handles 1125;
// the next drop overwrites it. A path that does not fit is refused whole
// rather than cut into a different path.
void RenderWindow::HandleDrop(const ViewBlock& view, const char* path) {
  if (std::strlen(path) >= sizeof(dropped_path_)) {
    diagnostics_.Print("error: dropped file path is longer than %zu bytes;\n", sizeof(dropped_path_) - 1);
    return;
  }
  std::snprintf(dropped_path_, sizeof(dropped_path_), "%s", path);
  platform::PostMessage(platform::GetParent(view.native_window), platform::kMsgFileDropped,
                        reinterpret_cast<platform::WPARAM>(dropped_path_), 0);
}

}  // namespace domeview
