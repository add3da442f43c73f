/*
 * Holds the shared helpers of the reliability benches: wall and thread CPU time, resident memory
 * from /proc, staging the program folder, clicking skin controls by name, a timer-driven stall
 * probe and a summary of timings. StallProbe::Tick is meant to run from a GLib timer on the UI
 * thread, and its gaps only mean anything while RunFor keeps that thread dispatching.
 */
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/ui/message_loop.h"
#include "services/update_schedule.h"

namespace reliability {

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The do-while dispatches pending UI work at least once, even when ms is zero or negative.
void RunFor(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    platform::ui::DispatchPending();
    g_usleep(1000);
  } while (Clock::now() < end);
}

// The second statm field is resident pages, turned into KiB by the page size; an unreadable file
// gives 0.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The first schedstat field is the thread's CPU time in nanoseconds, so dividing by 1e6 gives
// milliseconds.
double ThreadCpuMs() {
  double ms = 0;
  if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long run = 0;
    if (std::fscanf(f, "%llu", &run) == 1) ms = run / 1e6;
    std::fclose(f);
  }
  return ms;
}

void StageProgramFolder() {
  for (const char* name : {"liblingua.so", "kestraui.osd", "dozured.cfg", "1920.inf", "2880.inf"}) {
    const std::string from = std::string(KESTRA_BIN_DIR) + "/" + name;
    std::error_code error;
    std::filesystem::copy_file(from, platform::ProgramFolderFile(name), std::filesystem::copy_options::update_existing,
                               error);
  }
  // Removing these two files makes each run start without them; copy failures above are ignored.
  for (const char* name : {"ZUV.cfg", "Playlist.kst"}) std::filesystem::remove(platform::ProgramFolderFile(name));
  services::WriteStamp(platform::ProgramFolderFile("tstamp.qvt"), services::NowUnixMs());
}

void Click(dui::WindowImplBase& window, const char16_t* name) {
  dui::CPaintManagerUI* manager = window.GetPaintManager();
  if (dui::CControlUI* control = manager->FindControl(name)) manager->SendNotify(control, u"click");
}

gboolean StallProbe::Tick(gpointer data) {
  auto* probe = static_cast<StallProbe*>(data);
  const double gap = MsSince(probe->last);
  probe->last = Clock::now();
  if (gap > probe->worstMs) {
    probe->worstMs = gap;
    probe->worstPhase = probe->phase;
  }
  return G_SOURCE_CONTINUE;
}

Summary Summarise(std::vector<double> values) {
  Summary s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.count = values.size();
  s.medianMs = values[values.size() / 2];
  // With 10 values the p90 index is 9, which is also the maximum.
  s.p90Ms = values[values.size() * 9 / 10];
  s.maxMs = values.back();
  return s;
}

}  // namespace reliability
