/*
 * Copies an MP4 recording with its 'gps ' index grown to a given number of entries, times how long
 * GpsTrack takes to read the copy's track, then opens the copy in the main window and records the
 * UI thread's longest stall. The index is rewritten inside the file's last 'moov' box, so only the
 * two box sizes change. A StallProbe on a 2 ms timer covers the span from the play request to
 * three seconds of playback.
 */
#include "gps_stall.h"

#include <glib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "bench_support.h"
#include "gps/gps_track.h"
#include "main_frame.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace reliability {
namespace {

// Big-endian, as MP4 box sizes and counts are stored; each char goes through uint8_t so a high
// byte is not sign-extended.
uint32_t ReadU32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint8_t(b[at + 3]);
}

void WriteU32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

std::string U32(uint32_t v) {
  std::string b(4, '\0');
  WriteU32(&b, 0, v);
  return b;
}

// The recording with its 'gps ' index grown to `entries`, cycling over the
// blocks it names; 'moov' is the last box, so nothing else moves.
bool MakeLongGpsIndex(const std::string& from, const std::string& to, int entries, std::string* error) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // When a box name is missing, npos minus 4 wraps to a huge value, which the size checks below
  // reject.
  const size_t moov = bytes.rfind("moov") - 4;
  const size_t gps = bytes.find("gps ", moov) - 4;
  // The 'moov' start plus its size must reach the end of the file, so growing it moves nothing
  // after it.
  if (moov >= bytes.size() || gps >= bytes.size() || moov + ReadU32(bytes, moov) != bytes.size()) {
    return *error = from + " has no 'gps ' index in a last 'moov'", false;
  }
  const uint32_t oldSize = ReadU32(bytes, gps), oldCount = ReadU32(bytes, gps + 12);
  if (oldCount == 0) return *error = from + " has an empty 'gps ' index", false;
  std::string body = U32(0x101) + U32(uint32_t(entries));
  // Entry i copies old entry i mod oldCount: with 3 old entries, entry 4 repeats entry 1.
  for (int i = 0; i < entries; ++i) body += bytes.substr(gps + 16 + 8 * (size_t(i) % oldCount), 8);
  const std::string box = U32(uint32_t(8 + body.size())) + "gps " + body;
  bytes.replace(gps, oldSize, box);
  // The new box changes the length of 'moov', so its size is rewritten from the new end of the
  // file.
  WriteU32(&bytes, moov, uint32_t(bytes.size() - moov));
  std::ofstream(to, std::ios::binary) << bytes;
  return true;
}

// False until the player is playing and its engine has counted at least one presented frame; a
// null engine or a failed count query also gives false.
bool ShowsPicture(player::CDuiFrameWnd& frame) {
  const std::shared_ptr<ISS_Domeview> engine = frame.Player().CurrentEngine();
  ISS_PlaybackCounts counts{};
  return frame.Player().IsPlayerPlaying() && engine && GetDomeviewPlaybackCounts(engine.get(), &counts) == 0 &&
         counts.presented > 0;
}

}  // namespace

GpsStallFigures MeasureLongGpsIndex(const std::string& recording, int entries) {
  GpsStallFigures f;
  f.entries = entries;
  const std::string path = platform::ProgramFolder() + "long_gps_index.mp4";
  if (!MakeLongGpsIndex(recording, path, entries, &f.failure)) return f;
  gps::GpsTrack track;
  const auto read = Clock::now();
  // Runs on this thread before any window exists, so readMs is the read alone.
  track.LoadGpsTrack(path);
  f.readMs = MsSince(read);

  auto frame = std::make_unique<player::CDuiFrameWnd>();
  if (!frame->Create(nullptr, u"Kestra", 0x10CF0000, 0x110)) return f.failure = "no window", f;
  frame->ShowWindow(true, true);
  // The probe starts after this settling time, so stalls from building the window are left out.
  RunFor(500);
  StallProbe probe;
  const guint timer = g_timeout_add(2, &StallProbe::Tick, &probe);
  frame->OpenAtStart({platform::Utf8ToUtf16(path)});
  const auto asked = Clock::now();
  while (!ShowsPicture(*frame) && MsSince(asked) < 30000) RunFor(5);
  // The stall figure is still taken after a timeout.
  if (!ShowsPicture(*frame)) f.failure = "the recording did not play within 30 s";
  RunFor(3000);
  g_source_remove(timer);
  f.longestStallMs = probe.worstMs;
  // The window closes through its own button, and the UI loop runs 300 ms before it is destroyed
  // and the copy deleted.
  Click(*frame, u"closebtn");
  RunFor(300);
  frame.reset();
  std::remove(path.c_str());
  return f;
}

}  // namespace reliability
