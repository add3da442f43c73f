#pragma once
// "Export track...": asks where to save the open recording's GPS track and
// writes it as GPX 1.1 (the same writer as kestra-gps --gpx). Runs on the
// UI thread; says in a message box when there is nothing to export or the
// file cannot be written.

#include <string>

#include "gps/gps_track.h"
#include "platform/window_registry.h"

namespace gpsview {

enum class ExportResult { kSaved, kCancelled, kNoTrack, kFailed };

// What the export shows, in the user's language; the defaults are the
// English texts.
struct ExportTexts {
  std::u16string title = u"Export track";  // the dialog's title and the messages' caption
  std::u16string noTrack = u"This recording holds no GPS positions to export.";
  std::u16string fileType = u"GPX track";  // the dialog's filter name
  std::u16string notSaved = u"The track could not be saved.";
};

// `recordingPath` (UTF-8) names the recording: the track is named after it
// and the dialog proposes "<name>.gpx" in its folder. `savedPath` receives
// the file written, when wanted.
ExportResult ExportTrack(platform::HWND owner, const gps::GpsTrack& track, const std::string& recordingPath,
                         std::string* savedPath = nullptr, const ExportTexts& texts = {});

}  // namespace gpsview
