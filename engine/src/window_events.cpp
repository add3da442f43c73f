#include "window_events.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace domeview {
namespace {

// While another engine's thread pumps too, it may take this window's event
// out of SDL's queue while this thread waits on that queue: the wait then
// looks into its mailbox this often instead (milliseconds).
constexpr int kSharedWaitStepMs = 4;

// The mailboxes of the windows of every engine in the process, and the one
// pump that fills them. Pumping under this lock also keeps two render
// threads from reading the display's connection at once.
struct Mailboxes {
  std::mutex lock;
  std::map<uint32_t, std::deque<SDL_Event>> by_window;
};

Mailboxes& AllMailboxes() {
  static Mailboxes* mailboxes = new Mailboxes;  // never destroyed: render threads may outlive static teardown
  return *mailboxes;
}

void LetGo(SDL_Event& event) {
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

// Moves everything SDL has queued into the mailboxes; the caller holds the
// lock. Events of no window go to the window of the thread that pumps, as
// when each thread polled SDL's queue itself.
void SortQueuedEvents(Mailboxes& mailboxes, uint32_t pumping) {
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    const uint32_t window = WindowOfEvent(event);
    const auto owner = mailboxes.by_window.find(window != 0 ? window : pumping);
    if (owner == mailboxes.by_window.end()) {
      LetGo(event);
    } else {
      owner->second.push_back(event);
    }
  }
}

}  // namespace

uint32_t WindowOfEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return event.drop.windowID;
    default:
      return event.type >= SDL_USEREVENT ? event.user.windowID : 0;
  }
}

WindowEvents::WindowEvents(SDL_Window* window) : window_id_(SDL_GetWindowID(window)) {
  Mailboxes& mailboxes = AllMailboxes();
  std::lock_guard<std::mutex> lock(mailboxes.lock);
  mailboxes.by_window[window_id_];
}

WindowEvents::~WindowEvents() {
  Mailboxes& mailboxes = AllMailboxes();
  std::lock_guard<std::mutex> lock(mailboxes.lock);
  const auto own = mailboxes.by_window.find(window_id_);
  if (own == mailboxes.by_window.end()) return;
  for (SDL_Event& event : own->second) LetGo(event);
  mailboxes.by_window.erase(own);
}

bool WindowEvents::Poll(SDL_Event* event) {
  Mailboxes& mailboxes = AllMailboxes();
  std::lock_guard<std::mutex> lock(mailboxes.lock);
  std::deque<SDL_Event>& own = mailboxes.by_window[window_id_];
  if (own.empty()) SortQueuedEvents(mailboxes, window_id_);
  if (own.empty()) return false;
  *event = own.front();
  own.pop_front();
  return true;
}

void WindowEvents::Wait(int ms) {
  Mailboxes& mailboxes = AllMailboxes();
  {
    std::lock_guard<std::mutex> lock(mailboxes.lock);
    if (!mailboxes.by_window[window_id_].empty()) return;
    // Alone, nothing takes this window's events from SDL's queue: wait on
    // it. The lock stays held, as SDL pumps while it waits; an engine that
    // makes or destroys its window meanwhile waits at most `ms`.
    if (mailboxes.by_window.size() == 1) {
      SDL_WaitEventTimeout(nullptr, ms);
      return;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mailboxes.lock);
      SortQueuedEvents(mailboxes, window_id_);
      if (!mailboxes.by_window[window_id_].empty()) return;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(kSharedWaitStepMs)));
  }
}

void BetweenPumps(const std::function<void()>& action) {
  std::lock_guard<std::mutex> lock(AllMailboxes().lock);
  action();
}

}  // namespace domeview
