// Making sure a recording has a calibration file: the program folder's
// width-named file ("1920.inf", "2880.inf") when there is one that
// describes a lens, else one calibrated from the recording's first picture.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calib/calibration_choice.h"
#include "calib/circle_detector.h"
#include "calib/frame_capture.h"
#include "iss_domeview_impl.h"
#include "media_input.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace domeview {
namespace {

// Copies the file over `to` whole or not at all, so that a reader never
// sees half a calibration, unless `to` holds the same bytes already (every
// recording of the same width would rewrite it). False when either side
// fails.
bool CopyFileOver(const std::string& from, const char* to) {
  std::string bytes, current;
  if (!platform::ReadFileBytes(from, &bytes, calib::kCalibrationFileSize)) return false;
  if (platform::ReadFileBytes(to, &current, calib::kCalibrationFileSize) && current == bytes) return true;
  return platform::ReplaceFileContents(to, bytes);
}

}  // namespace

bool ISS_DomeviewImpl::OpenVideoSize(const char* mediaPath, int* width, int* height) {
  std::lock_guard<std::mutex> control(control_lock_);
  if (!media_open_ || !state->video_size_known || std::strcmp(mediaPath, media_path) != 0) return false;
  *width = state->video_width;
  *height = state->video_height;
  return true;
}

int ISS_DomeviewImpl::PrepareCalibration(const char* mediaPath, const char* calibrationPath) {
  if (!mediaPath || !calibrationPath) return diagnostics.Set("error: no media or calibration path given;\n"), kIssFailed;
  const std::string& folder = platform::ProgramFolder();
  int width = 0, height = 0;
  // The media that Init opened is not probed again. One that cannot be
  // read cannot be calibrated either: its own reason is the one to give.
  if (!OpenVideoSize(mediaPath, &width, &height) &&
      ProbeMedia(mediaPath, &width, &height, &diagnostics, StopCheckFromNow()) != 0) {
    return kIssFailed;
  }
  // A width-named file that is no lens (empty, damaged, a lens that sees
  // nothing) is passed over for the detector, with a caution.
  std::vector<std::string> cautions;
  const std::string widthFile = calib::WidthCalibrationFile(folder, width, &cautions);
  for (const std::string& caution : cautions) std::printf("caution: %s;\n", caution.c_str());
  if (!widthFile.empty()) {
    if (CopyFileOver(widthFile, calibrationPath)) return kIssOk;
    return diagnostics.Set("error: can not copy %s to %s;\n", widthFile.c_str(), calibrationPath), kIssFailed;
  }
  const int code = calib::CaculateVideoBiaodingA(mediaPath, calibrationPath);
  if (code == calib::kCalibrationNoCircle) {
    return diagnostics.Set("error: can not calibrate the lens from %s: no lens circle in its first picture;\n",
                          mediaPath),
           kIssFailed;
  }
  if (code == calib::kCalibrationWriteFailed) {
    return diagnostics.Set("error: can not write the calibration file %s;\n", calibrationPath), kIssFailed;
  }
  if (code != 0) {
    return diagnostics.Set("error: can not calibrate the lens from %s: its first picture cannot be read (code %d);\n",
                          mediaPath, code),
           kIssFailed;
  }
  return kIssOk;
}

}  // namespace domeview
