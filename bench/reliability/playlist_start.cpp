/*
 * Times one start of the main window with a stored playlist of symlinks to one recording: until
 * the window is shown, until the playlist panel lists every entry, the UI thread's CPU meanwhile,
 * and its longest stall after showing. The list is stored before the window is created. The stall
 * probe is reset once the window is shown.
 */
#include "playlist_start.h"

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "main_frame.h"
#include "platform/paths.h"
#include "playlist/playlist_store.h"

namespace reliability {
namespace {

// The stored list of `entries` links, made once and reused by later runs.
void StoreListOfLinks(const std::string& recording, int entries) {
  const std::string folder = platform::ProgramFolder() + "long-list/";
  std::filesystem::create_directories(folder);
  std::string text;
  for (int i = 0; i < entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%06d.mp4", i);
    const std::string link = folder + name;
    std::error_code error;
    // Links from earlier runs are kept, so a later run makes only the missing ones; link errors
    // land in error, not exceptions.
    if (!std::filesystem::is_symlink(link, error)) std::filesystem::create_symlink(recording, link, error);
    text += link + "\r\n";
  }
  // One path per CRLF-ended line, e.g. three entries give clip000000.mp4 to clip000002.mp4.
  playlist::ReplaceFileAtomically(playlist::WritableDataFolder() + playlist::kListFileName, text);
  std::filesystem::remove(playlist::WritableDataFolder() + playlist::kModeFileName);
}

int ListedEntries(player::CDuiFrameWnd& frame) {
  auto* header = static_cast<dui::CTreeNodeUI*>(frame.GetPaintManager()->FindControl(u"nodePlaylist"));
  // A node with 1,001 children means 1,000 entries; a missing node counts 0, so the wait runs its
  // full 30 s.
  return header ? header->GetCountChild() - 1 : 0;  // the tool row is not an entry
}

}  // namespace

PlaylistStartFigures MeasurePlaylistStart(const std::string& recording, int entries) {
  PlaylistStartFigures f;
  f.entries = entries;
  StoreListOfLinks(recording, entries);
  StallProbe probe;
  const guint timer = g_timeout_add(2, &StallProbe::Tick, &probe);
  const auto t0 = Clock::now();
  const double cpu0 = ThreadCpuMs();
  // The probe's first gap then counts from the same moment as the timings.
  probe.last = t0;
  auto frame = std::make_unique<player::CDuiFrameWnd>();
  if (frame->Create(nullptr, u"Kestra", 0x10CF0000, 0x110)) {
    frame->ShowWindow(true, true);
    f.shownMs = MsSince(t0);
    probe.last = Clock::now();  // stalls from here on are the list's
    probe.worstMs = 0;
    while (MsSince(t0) < 30000 && ListedEntries(*frame) < entries) RunFor(1);
    // listedMs stays -1 on timeout, which the report treats as a failure.
    if (ListedEntries(*frame) >= entries) f.listedMs = MsSince(t0);
    f.uiCpuMs = ThreadCpuMs() - cpu0;
    RunFor(100);  // the list painted and the window idle again
  }
  f.longestStallMs = probe.worstMs;
  g_source_remove(timer);
  Click(*frame, u"closebtn");
  RunFor(200);
  frame.reset();
  return f;
}

}  // namespace reliability
