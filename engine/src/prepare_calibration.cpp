// Making sure a recording has a calibration file: the program folder's
// width-named file ("1920.inf", "2880.inf") when there is one, else one
// calibrated from the recording's first picture.

#include <cstdio>
#include <fstream>
#include <string>

#include "calib/circle_detector.h"
#include "calib/frame_capture.h"
#include "iss_domeview_impl.h"
#include "media_input.h"
#include "platform/paths.h"

namespace domeview {
namespace {

// Copies the file over `to`, replacing it. False when either side fails.
bool CopyFileOver(const std::string& from, const char* to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return static_cast<bool>(out.flush());
}

}  // namespace

int ISS_DomeviewImpl::PrepareCalibration(const char* mediaPath, const char* calibrationPath) {
  diagnostics.Clear();
  if (!mediaPath || !calibrationPath) return diagnostics.Set("error: no media or calibration path given;\n"), kIssFailed;
  const std::string& folder = platform::ProgramFolder();
  int width = 0, height = 0;
  // A media that cannot be read cannot be calibrated either: its own
  // reason is the one to give.
  if (ProbeMedia(mediaPath, &width, &height, &diagnostics, StopCheckFromNow()) != 0) return kIssFailed;
  char widthFile[512];
  std::snprintf(widthFile, sizeof(widthFile), "%s%d.inf", folder.c_str(), width);
  if (std::ifstream(widthFile, std::ios::binary)) {
    if (CopyFileOver(widthFile, calibrationPath)) return kIssOk;
    return diagnostics.Set("error: can not copy %s to %s;\n", widthFile, calibrationPath), kIssFailed;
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
