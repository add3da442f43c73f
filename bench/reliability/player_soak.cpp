#include "player_soak.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "hang_watchdog.h"
#include "main_frame.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A change not done within this is a freeze: the run ends there.
constexpr auto kChangeLimit = 30s;

// The player shows `path`: its start is over and its engine has put a
// picture on the screen.
bool ShowsPicture(player::CDuiFrameWnd& frame, const std::string& path) {
  CSDLAVPlayer& player = frame.Player();
  if (player.MediaPath() != path || player.IsStarting() || !player.IsPlayerPlaying()) return false;
  const std::shared_ptr<ISS_Domeview> engine = player.CurrentEngine();
  ISS_PlaybackCounts counts{};
  return engine && GetDomeviewPlaybackCounts(engine.get(), &counts) == 0 && counts.presented > 0;
}

// Every thread's stack, from gdb when it is installed: where a hang sits.
void PrintThreadStacks() {
  const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(getpid()) +
                              " -batch -nx -ex 'thread apply all bt 30' 2>/dev/null | grep -v '^\\[New LWP'";
  if (std::system(command.c_str()) != 0) std::puts("(no gdb to show the threads' stacks)");
}

std::vector<std::u16string> LinkedRecordings(const std::string& folder, const std::string& sample, int count) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::u16string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/clip%05d.mp4", i);
    std::filesystem::create_symlink(sample, folder + name);
    paths.push_back(platform::Utf8ToUtf16(folder + name));
  }
  return paths;
}

}  // namespace

SoakFigures RunPlayerSoak(const SoakOptions& options) {
  SoakFigures figures;
  const std::string folder = platform::ProgramFolder() + "soak-list";
  const std::vector<std::u16string> paths = LinkedRecordings(folder, options.recording, options.entries);
  auto frame = std::make_unique<player::CDuiFrameWnd>();
  if (!frame->Create(nullptr, u"Kestra", 0x10CF0000, 0x110)) return figures.failure = "no window", figures;
  frame->ShowWindow(true, true);
  frame->OpenAtStart(paths);

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> nextAfterMs(options.nextMinMs, options.nextMaxMs);
  std::uniform_int_distribution<int> percent(0, 99);
  StallProbe probe;
  const guint timer = g_timeout_add(2, &StallProbe::Tick, &probe);
  // A frozen player cannot report from inside its own loop.
  testsupport::HangWatchdog watchdog(kChangeLimit + 10s, [](int change) {
    std::printf("HANG: the UI thread did not come back during change %d\n", change);
    std::fflush(stdout);
    PrintThreadStacks();
  });
  std::string shown;  // the recording whose picture the last change showed
  std::vector<double> changeMs;  // Next to the next recording's first picture
  bool byNext = false;
  Clock::time_point asked = Clock::now();
  for (int change = 0; change <= options.changes; ++change) {
    watchdog.Step(change);
    // The player moves on to whichever entry comes next (a Next click at
    // the very end of a recording moves it on twice), then shows it.
    std::string target;
    while (target.empty() || !ShowsPicture(*frame, target)) {
      if (Clock::now() - asked > kChangeLimit) {
        figures.failure = "change " + std::to_string(change) + " from " + shown + " showed no new picture within " +
                          std::to_string(kChangeLimit.count()) + " s (player at " + frame->Player().MediaPath() +
                          (frame->Player().IsPlayerPlaying() ? ", playing" : ", not playing") +
                          (frame->Player().IsStarting() ? ", starting)" : ")");
        std::printf("FROZEN: %s\n", figures.failure.c_str());
        PrintThreadStacks();
        break;
      }
      RunFor(2);
      if (frame->Player().MediaPath() != shown) target = frame->Player().MediaPath();
    }
    if (!figures.failure.empty()) break;
    if (byNext) changeMs.push_back(MsSince(asked));
    shown = target;
    if (change == std::min(1, options.changes)) figures.residentFirstKiB = ResidentKiB();
    figures.changes = change;
    if (change == options.changes) break;
    // The next entry: by the Next button after a short while, or by the
    // end of the recording.
    byNext = percent(random) >= options.throughPercent;
    if (byNext) {
      RunFor(nextAfterMs(random));
      Click(*frame, u"btnNextPlay");
    }
    asked = Clock::now();
  }
  g_source_remove(timer);
  figures.residentLastKiB = ResidentKiB();
  figures.longestStallMs = probe.worstMs;
  figures.longestStallPhase = probe.worstPhase;
  figures.changeMs = Summarise(changeMs);
  Click(*frame, u"closebtn");
  RunFor(300);
  frame.reset();
  std::filesystem::remove_all(folder);
  return figures;
}

}  // namespace reliability
