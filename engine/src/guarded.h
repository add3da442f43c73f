#pragma once
// A value and the mutex that guards it, kept together so that the value can
// only be reached through a held lock: `auto g = x.Lock(); g->field = 1;`.
// Code that touches a guarded field without the lock does not compile,
// which is what keeps each thread's shared state honest.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace domeview {

template <typename T>
class Guarded {
 public:
  // The lock and access to the value while it is held. Waiting on a
  // condition variable releases and retakes the lock like any unique_lock.
  class Handle {
   public:
    Handle(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    Handle(std::mutex& mutex, T& value, std::try_to_lock_t) : lock_(mutex, std::try_to_lock), value_(&value) {}

    bool owns_lock() const { return lock_.owns_lock(); }
    T* operator->() { return value_; }
    T& operator*() { return *value_; }

    void Wait(std::condition_variable& changed) { changed.wait(lock_); }
    template <typename Predicate>
    void Wait(std::condition_variable& changed, Predicate done) {
      changed.wait(lock_, [&] { return done(*value_); });
    }
    // False when the time ran out before `done` held.
    template <typename Rep, typename Period, typename Predicate>
    bool WaitFor(std::condition_variable& changed, std::chrono::duration<Rep, Period> timeout, Predicate done) {
      return changed.wait_for(lock_, timeout, [&] { return done(*value_); });
    }
    template <typename Rep, typename Period>
    void WaitFor(std::condition_variable& changed, std::chrono::duration<Rep, Period> timeout) {
      changed.wait_for(lock_, timeout);
    }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Handle Lock() { return Handle(mutex_, value_); }
  // For a thread that must never block on this lock (SDL's audio thread);
  // check owns_lock() before touching the value.
  Handle TryLock() { return Handle(mutex_, value_, std::try_to_lock); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace domeview
