/*
 * Exports the open recording's GPS track to a GPX file the user picks. A track without a single
 * record the map would plot stops at once with an information box. Otherwise a save dialog opens
 * in the recording's folder with a proposed name, the chosen path gets ".gpx" when it lacks it,
 * and a failed write shows the path and the writer's error text.
 */
#include "gpsview/export_track.h"

#include "gps/gps_presentation.h"
#include "gps/track_export.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_types.h"

namespace gpsview {
namespace {

// Stops at the first record whose status counts as a map fix; an empty track gives false.
bool HasMapFix(const gps::GpsTrack& track) {
  for (const gps::GpsRecord& r : track.records()) {
    if (gps::IsMapFix(r.Status)) return true;
  }
  return false;
}

// "drive.MP4" -> "drive.gpx"
std::string GpxNameFor(const std::string& recordingPath) {
  std::string name = platform::FileNameOf(recordingPath);
  const size_t dot = name.rfind('.');
  // The dot > 0 test keeps a name that only starts with a dot whole: ".trip" gives ".trip.gpx",
  // while "a.b.MP4" loses only ".MP4".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // A recording path without a file name falls back to "track.gpx".
  return (name.empty() ? std::string("track") : name) + ".gpx";
}

}  // namespace

ExportResult ExportTrack(platform::HWND owner, const gps::GpsTrack& track, const std::string& recordingPath,
                         std::string* savedPath, const ExportTexts& texts) {
  if (!HasMapFix(track)) {
    platform::ui::MessageBoxW(owner, texts.noTrack, texts.title, platform::MB_OK | platform::MB_ICONINFORMATION);
    return ExportResult::kNoTrack;
  }
  platform::ui::FileDialogOptions options;
  options.owner = owner;
  options.title = texts.title;
  options.filter = texts.fileType + u" (*.gpx)|*.gpx||";
  options.initialFolder = platform::Utf8ToUtf16(platform::FolderOf(recordingPath));
  options.defaultName = platform::Utf8ToUtf16(GpxNameFor(recordingPath));
  std::string path = platform::Utf16ToUtf8(platform::ui::ShowSaveFileDialog(options));
  // An empty path is taken as a cancelled dialog, and nothing is written.
  if (path.empty()) return ExportResult::kCancelled;
  if (!platform::EndsWithIgnoreCase(path, ".gpx")) path += ".gpx";

  std::string error;
  // The track is named after the recording's file name, extension included.
  if (!gps::ExportTrackGpx(path, track.records(), platform::FileNameOf(recordingPath), &error)) {
    platform::ui::MessageBoxW(owner, texts.notSaved + u"\n" + platform::Utf8ToUtf16(path + ": " + error), texts.title,
                              platform::MB_OK | platform::MB_ICONERROR);
    return ExportResult::kFailed;
  }
  // savedPath is written only on success, so a caller's earlier value survives a cancel or a
  // failure.
  if (savedPath) *savedPath = path;
  return ExportResult::kSaved;
}

}  // namespace gpsview
