// Figures of the player's reliability, on this machine:
//  - soak: file changes through the real main window (a playlist of links
//    to a 2 s recording, moved on by Next or by the end of the recording):
//    changes done, the UI thread's longest stall, resident memory at the
//    first and the last change, and the time of a change (Next to the next
//    recording's first picture);
//  - start with a long playlist: 1,000, 10,000 and 100,000 stored entries,
//    the window shown, every entry listed, and the UI thread's longest
//    stall meanwhile;
//  - a recording whose 'gps ' index holds a million entries (10 MB): the
//    time to read its track and the UI thread's longest stall while the
//    window opens and plays it;
//  - a network source that accepts and then says nothing, over HTTP and
//    RTSP: the time from the accept to the engine's error.
// Needs a display: scripts/run-with-display.sh build/bench/reliability_bench
//   [--soak CHANGES] [--list ENTRIES]... [--gps ENTRIES] [--network] [--smoke]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/ui/message_loop.h"
#include "gps_stall.h"
#include "player_soak.h"
#include "playlist_start.h"
#include "stalled_source.h"

namespace {

int ReportSoak(const reliability::SoakOptions& options) {
  const reliability::SoakFigures f = reliability::RunPlayerSoak(options);
  std::printf("soak: %d of %d file changes through the player (%d %% by the end of the recording, the rest by Next "
              "after %d-%d ms)%s%s\n",
              f.changes, options.changes, options.throughPercent, options.nextMinMs, options.nextMaxMs,
              f.failure.empty() ? "" : "; FAILED: ", f.failure.c_str());
  std::printf("  longest UI stall %.1f ms; resident memory %ld KiB at the first change, %ld KiB at the last\n",
              f.longestStallMs, f.residentFirstKiB, f.residentLastKiB);
  std::printf("  file change, Next to first picture: median %.0f ms, 90th percentile %.0f ms, longest %.0f ms over %zu "
              "changes (target under 300 ms)\n",
              f.changeMs.medianMs, f.changeMs.p90Ms, f.changeMs.maxMs, f.changeMs.count);
  return f.failure.empty() ? 0 : 1;
}

int ReportPlaylistStart(const std::string& recording, int entries) {
  const reliability::PlaylistStartFigures f = reliability::MeasurePlaylistStart(recording, entries);
  std::printf("start with %d stored entries: window shown in %.0f ms, every entry listed in %.0f ms (UI thread CPU "
              "%.0f ms), longest UI stall %.1f ms (targets: listed under 1000 ms for 100,000; stall under 50 ms)\n",
              f.entries, f.shownMs, f.listedMs, f.uiCpuMs, f.longestStallMs);
  return f.listedMs < 0 ? 1 : 0;
}

int ReportLongGpsIndex(const std::string& recording, int entries) {
  const reliability::GpsStallFigures f = reliability::MeasureLongGpsIndex(recording, entries);
  std::printf("'gps ' index of %d entries: track read in %.0f ms, longest UI stall %.1f ms from the play request to 3 s "
              "of playback (target under 100 ms)%s%s\n",
              f.entries, f.readMs, f.longestStallMs, f.failure.empty() ? "" : "; FAILED: ", f.failure.c_str());
  return f.failure.empty() ? 0 : 1;
}

int ReportStalledSources() {
  int failures = 0;
  for (const char* scheme : {"http", "rtsp"}) {
    const reliability::StalledSourceFigures f = reliability::MeasureStalledSource(scheme);
    std::printf("stalled %s server: accept to error %.1f s (target at most 11 s), Init %d: %s\n", scheme,
                f.secondsToError, f.code, f.error.c_str());
    failures += f.secondsToError < 0;  // an answer that never came; the time is a figure
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  bool smoke = false;
  bool soakAsked = false;
  std::vector<int> lists;
  int gpsEntries = 0;
  bool network = false;
  reliability::SoakOptions soak;
  soak.recording = std::string(KESTRA_SAMPLES_DIR) + "/front_1080p30_short.mp4";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--smoke")) smoke = true;
    else if (!std::strcmp(argv[i], "--soak") && i + 1 < argc) soak.changes = std::max(1, std::atoi(argv[++i])), soakAsked = true;
    else if (!std::strcmp(argv[i], "--list") && i + 1 < argc) lists.push_back(std::max(1, std::atoi(argv[++i])));
    else if (!std::strcmp(argv[i], "--gps") && i + 1 < argc) gpsEntries = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--network")) network = true;
    else return std::fprintf(stderr, "usage: reliability_bench [--soak CHANGES] [--list ENTRIES]... [--gps ENTRIES] [--network] [--smoke]\n"), 2;
  }
  const bool all = !soakAsked && lists.empty() && gpsEntries == 0 && !network;
  if (smoke) soak.changes = 6, lists = {1000}, gpsEntries = 10000, network = true;
  if (all && !smoke) lists = {1000, 10000, 100000}, gpsEntries = 1000000, network = true;
  soak.entries = 2 * soak.changes + 10;  // a Next at the very end of a recording moves on twice
  if (!platform::ui::InitUiThread()) return std::fputs("reliability_bench: no display\n", stderr), 1;
  reliability::StageProgramFolder();
  int failures = network ? ReportStalledSources() : 0;
  for (int entries : lists) failures += ReportPlaylistStart(soak.recording, entries);
  if (gpsEntries > 0) failures += ReportLongGpsIndex(soak.recording, gpsEntries);
  if (soakAsked || all || smoke) failures += ReportSoak(soak);
  return failures ? 1 : 0;
}
