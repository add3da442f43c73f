/*
 * Reads recording durations from container headers, one path at a time, on a single worker thread.
 * Request enters a path in m_known as unknown and queues it. Work pops each path, runs the reader
 * with the lock released, then stores the result. A path with a known duration is also added to
 * m_answered and announced through ready. The owner then collects those paths with TakeAnswered
 * and reads values with Known. The destructor sets m_quitting so that the default reader stops,
 * clears the queue and joins the worker.
 */
#include "playlist/duration_probe.h"

#include <cstdio>
#include <utility>

#include "avhandles/input_open.h"

#include "platform/text.h"

namespace playlist {

int64_t ReadMediaDurationSeconds(const std::string& path, const std::function<bool()>& stop) {
  av::InputWatch watch(stop);
  av::Input format;
  if (av::OpenWatchedInput(path.c_str(), watch, &format, nullptr, false) < 0) return kDurationUnknown;
  // Containers with an index (MP4) state the duration in their header;
  // transport streams need a short look at the packets.
  if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) {
    // Looks at no more than 1 << 20 bytes of packets when estimating the duration.
    format->probesize = 1 << 20;
    watch.Restart();
    avformat_find_stream_info(format.get(), nullptr);
  }
  const int64_t duration = format->duration;
  if (duration == AV_NOPTS_VALUE || duration < 0) return kDurationUnknown;
  // The duration is in AV_TIME_BASE units and the division truncates, so 90.9 s gives 90.
  return duration / AV_TIME_BASE;
}

std::u16string DurationText(int64_t seconds) {
  if (seconds < 0) return {};
  char text[32];
  if (seconds < 3600) {
    // For example, 125 gives "2:05", and 3725 goes to the other branch as "1:02:05".
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return platform::Utf8ToUtf16(text);
}

// m_worker is declared last, so the thread starts only after every field it reads is built.
DurationProbe::DurationProbe(std::function<void()> ready, Reader reader)
    : m_ready(std::move(ready)), m_reader(std::move(reader)), m_worker([this] { Work(); }) {}

DurationProbe::DurationProbe(std::function<void()> ready)
    : DurationProbe(std::move(ready), [this](const std::string& path) {
        return ReadMediaDurationSeconds(path, [this] { return m_quitting.load(); });
      }) {}

DurationProbe::~DurationProbe() {
  m_quitting = true;  // a read under way gives up
  {
    std::lock_guard<std::mutex> lock(m_guard);
    m_quit = true;
    m_queue.clear();
  }
  m_wake.notify_all();
  m_worker.join();
}

void DurationProbe::Request(const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(m_guard);
    // A failed emplace means the path is known or queued already, so each path is read once per
    // probe.
    if (!m_known.emplace(path, kDurationUnknown).second) return;
    m_queue.push_back(path);
  }
  m_wake.notify_one();
}

std::vector<std::u16string> DurationProbe::TakeAnswered() {
  std::lock_guard<std::mutex> lock(m_guard);
  return std::exchange(m_answered, {});
}

int64_t DurationProbe::Known(const std::u16string& path) const {
  std::lock_guard<std::mutex> lock(m_guard);
  const auto it = m_known.find(path);
  return it == m_known.end() ? kDurationUnknown : it->second;
}

void DurationProbe::Work() {
  std::unique_lock<std::mutex> lock(m_guard);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
    if (m_quit) return;
    const std::u16string path = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    const int64_t seconds = m_reader(platform::Utf16ToUtf8(path));
    lock.lock();
    m_known[path] = seconds;
    // Unknown results are stored but not announced.
    if (seconds == kDurationUnknown) continue;
    m_answered.push_back(path);
    if (!m_ready) continue;
    // The lock is released so that calls from the owner are not blocked while ready runs.
    lock.unlock();
    m_ready();
    lock.lock();
  }
}

}  // namespace playlist
