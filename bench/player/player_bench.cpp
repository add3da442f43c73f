// Figures of the player's main window, in this process (the window's own
// code, the embedded skin, the engine):
//  - start to first picture: from building the main window with a
//    recording to play until the video window shows the picture;
//  - the UI thread's longest stall while playing, seeking and switching
//    layouts: gaps between ticks of a 2 ms UI timer.
// Needs a display: scripts/run-with-display.sh build/bench/player_bench
// [--smoke] (a short run for the test suite).

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_frame.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "services/update_schedule.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void RunFor(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    platform::ui::DispatchPending();
    g_usleep(1000);
  }
}

// The share of non-black pixels of the video window, as another X client sees it.
double LitShare(platform::HWND window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const auto id = static_cast<Window>(platform::GetNativeWindowId(window));
  XWindowAttributes a{};
  double share = 0;
  if (id && XGetWindowAttributes(display, id, &a) && a.width > 8 && a.height > 8) {
    if (XImage* image = XGetImage(display, id, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      long lit = 0, total = 0;
      for (int y = 0; y < image->height; y += 8) {
        for (int x = 0; x < image->width; x += 8, ++total) {
          const unsigned long p = XGetPixel(image, x, y);
          if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60) ++lit;
        }
      }
      share = total ? double(lit) / total : 0;
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return share;
}

void StageProgramFolder() {
  for (const char* name : {"liblingua.so", "kestraui.osd", "dozured.cfg"}) {
    const std::string from = std::string(KESTRA_BIN_DIR) + "/" + name;
    std::error_code error;
    std::filesystem::copy_file(from, platform::ProgramFolderFile(name), std::filesystem::copy_options::update_existing,
                               error);
  }
  // A fresh stamp: the updater is not started.
  services::WriteStamp(platform::ProgramFolderFile("tstamp.qvt"), services::NowUnixMs());
}

// The calling thread's scheduler figures (Linux): CPU time it ran and time
// it waited, runnable, for a processor; both in ms since it started.
struct SchedulerTimes {
  double runMs = 0, waitMs = 0;
};
SchedulerTimes ThreadSchedulerTimes() {
  SchedulerTimes times;
  if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) times = {run / 1e6, wait / 1e6};
    std::fclose(f);
  }
  return times;
}

// Gaps between the ticks of a UI timer: every stall of the UI thread shows.
// `phase` names what the bench was doing, so that the worst stall says
// where to look; the scheduler's figures split it into the thread's own
// work, waiting for a processor (a loaded machine) and the rest, waiting
// for something else (a lock, the X server).
struct StallProbe {
  Clock::time_point last = Clock::now();
  SchedulerTimes lastTimes = ThreadSchedulerTimes();
  double worstMs = 0;
  SchedulerTimes worstTimes;
  std::string phase = "playing", worstPhase;
  std::vector<double> gaps;
  static gboolean Tick(gpointer data) {
    auto* probe = static_cast<StallProbe*>(data);
    const double gap = MsSince(probe->last);
    const SchedulerTimes now = ThreadSchedulerTimes();
    probe->last = Clock::now();
    probe->gaps.push_back(gap);
    if (gap > probe->worstMs) {
      probe->worstMs = gap;
      probe->worstPhase = probe->phase;
      probe->worstTimes = {now.runMs - probe->lastTimes.runMs, now.waitMs - probe->lastTimes.waitMs};
    }
    probe->lastTimes = now;
    return G_SOURCE_CONTINUE;
  }
};

void Click(player::CDuiFrameWnd& frame, const char16_t* name) {
  dui::CPaintManagerUI* manager = frame.GetPaintManager();
  if (dui::CControlUI* control = manager->FindControl(name)) manager->SendNotify(control, u"click");
}

void Seek(player::CDuiFrameWnd& frame, int permille) {
  dui::CPaintManagerUI* manager = frame.GetPaintManager();
  auto* slider = static_cast<dui::CSliderUI*>(manager->FindControl(u"sliderPlay"));
  slider->SetValue(permille);
  manager->SendNotify(slider, u"valuechanged");
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && !std::strcmp(argv[1], "--smoke");
  if (!platform::ui::InitUiThread()) return std::fputs("player_bench: no display\n", stderr), 1;
  StageProgramFolder();
  const std::string sample = std::string(KESTRA_SAMPLES_DIR) + (smoke ? "/front_1080p30.mp4" : "/front_2880p30.mp4");
  if (!platform::FileExists(sample)) return std::fprintf(stderr, "player_bench: no %s\n", sample.c_str()), 1;

  const auto t0 = Clock::now();
  auto frame = std::make_unique<player::CDuiFrameWnd>();
  if (!frame->Create(nullptr, u"Kestra", 0x10CF0000, 0x110)) return std::fputs("player_bench: no window\n", stderr), 1;
  frame->ShowWindow(true, true);
  frame->OpenAtStart({platform::Utf8ToUtf16(sample)});
  const double windowMs = MsSince(t0);
  double firstPictureMs = -1;
  while (MsSince(t0) < 20000) {
    RunFor(10);
    const auto* video = static_cast<dui::CWndUI*>(frame->GetPaintManager()->FindControl(u"wndMedia"));
    if (frame->Player().IsPlayerPlaying() && LitShare(video->GetHWND()) > 0.3) {
      firstPictureMs = MsSince(t0);
      break;
    }
  }
  std::printf("start to first picture (%s): %.0f ms (window built in %.0f ms; target under 1000 ms)\n",
              platform::FileNameOf(sample).c_str(), firstPictureMs, windowMs);

  StallProbe probe;
  const guint timer = g_timeout_add(2, &StallProbe::Tick, &probe);
  RunFor(smoke ? 300 : 1500);
  double worstSeekMs = 0, worstLayoutMs = 0;
  for (int permille : {500, 100, 800, 300}) {
    probe.phase = "seeking to " + std::to_string(permille / 10) + " %";
    const auto t = Clock::now();
    Seek(*frame, permille);
    worstSeekMs = std::max(worstSeekMs, MsSince(t));
    RunFor(smoke ? 150 : 500);
  }
  // Back to the start, so that the recording (3 s in the test set) does not
  // end while the layouts change: the end of a file is not measured here.
  Seek(*frame, 0);
  RunFor(smoke ? 150 : 300);
  for (const char16_t* layout : {u"split2btn", u"widebtn", u"ballbtn", u"split4btn"}) {
    probe.phase = "switching to " + platform::Utf16ToUtf8(layout);
    const auto t = Clock::now();
    Click(*frame, layout);
    worstLayoutMs = std::max(worstLayoutMs, MsSince(t));
    RunFor(smoke ? 150 : 500);
  }
  g_source_remove(timer);
  std::vector<double> gaps = probe.gaps;
  std::sort(gaps.begin(), gaps.end());
  const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
  std::printf("UI thread while playing, seeking and switching layouts: longest stall %.1f ms, 99th percentile "
              "%.1f ms over %zu ticks (target under 50 ms; the longest while %s)\n",
              probe.worstMs, p99, gaps.size(), probe.worstPhase.c_str());
  std::printf("  in it the UI thread ran %.1f ms, waited %.1f ms for a processor and %.1f ms for anything else\n",
              probe.worstTimes.runMs, probe.worstTimes.waitMs,
              std::max(0.0, probe.worstMs - probe.worstTimes.runMs - probe.worstTimes.waitMs));
  std::printf("  longest seek handler %.1f ms, longest layout switch %.1f ms\n", worstSeekMs, worstLayoutMs);
  Click(*frame, u"closebtn");
  RunFor(300);
  frame.reset();
  return firstPictureMs < 0 ? 1 : 0;
}
