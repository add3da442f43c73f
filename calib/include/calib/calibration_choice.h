#pragma once
// Which calibration file a recording is unwarped with: the one rule the
// player and the converter share, so that a converted file shows what the
// player showed.
//
//  1. A calibration file beside the recording ("*.inf" in its folder) wins.
//     Among several, the one made for the recording's picture size; when
//     none is (or the size is not known yet), the first in the folder's
//     order.
//  2. Otherwise the program folder's file named after the picture width
//     ("2880.inf").
//  3. Otherwise one is prepared from the recording's first picture with the
//     lens circle detector (frame_capture.h).
// Files that do not describe a lens (an SD card's autorun.inf, an empty or
// damaged file, a lens that sees nothing) are skipped at every step with a
// caution, and the next rule decides.

#include <string>
#include <vector>

#include "calib/calibration_file.h"

namespace calib {

// Why these values cannot describe a lens; empty when they can. A camera
// count other than 1 or 2, a value that is not a number, a half field of
// view outside (0, pi], a picture side outside 1..16384, or a lens whose
// circle at the edge of its field has no size.
std::string CalibrationProblem(const CalibrationValues& values);

// Reads the file and checks it as above: empty when it describes a lens,
// else why not (which also covers a missing, short or long file).
std::string CalibrationFileProblem(const std::string& path, CalibrationValues* values = nullptr);

// Rule 1: the calibration file beside the recording for a picture of
// width x height (0 x 0: not known), or empty. Each file skipped adds a
// line to `cautions` (when given).
std::string ChooseCalibrationBeside(const std::string& mediaPath, int width, int height,
                                    std::vector<std::string>* cautions);

// Rule 2: "<programFolder><width>.inf" when it describes a lens, or empty
// (with a caution when the file is there but does not).
std::string WidthCalibrationFile(const std::string& programFolder, int width, std::vector<std::string>* cautions);

}  // namespace calib
