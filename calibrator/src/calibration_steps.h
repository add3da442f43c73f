#pragma once
// The calibration tool's arithmetic and file steps, apart from its window:
// getting a frame from a recording or a picture, detecting the lens circle
// in it, the display scale and where the picture sits, the tracker box and
// back, the info text and the saved file.

#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "platform/ui/win_types.h"

namespace kalibro {

// Height of the title strip above the frame, window pixels.
constexpr int kTitleHeight = 34;
// Field of view a calibration starts with, degrees.
constexpr float kDefaultFov = 200.0f;

struct LensCircle {
  float cx = 0, cy = 0, r = 0;  // frame pixels
};

// The frame to calibrate from `path`: a path whose lower-cased text holds
// ".jpg" is read as the picture itself; anything else is a recording whose
// first picture is captured to `snapshotPath` first. An empty matrix when
// no frame could be had (the reason goes to the debug trace). A snapshot of
// an earlier file is never read in place of this one.
cv::Mat LoadFrame(const std::string& path, const std::string& snapshotPath);
bool IsPicturePath(std::string_view path);

// The lens circle of the frame; r keeps the preset 921 (calib::kNoCircleRadius)
// when none was found.
LensCircle DetectLensCircle(const cv::Mat& frame);

// Frame pixels per screen pixel: for a frame opened at start, and for one
// chosen with the file button.
float StartRatio(int width, int height);
float ChosenFileRatio(int width, int height);

// Where the scaled picture's top-left corner goes in the frame area
// (`area`, window pixels). A lens circle inside the picture leaves it at
// the area's top-left corner. A cropped lens reaches past the picture's
// edges: along each axis it reaches past, the picture moves (within the
// area) so that the circle's centre is as near the area's middle as it
// goes, which gives the circle and its handles room around the picture.
platform::POINT PictureOrigin(const LensCircle& circle, float ratio, int width, int height,
                              const platform::RECT& area);

// The tracker's box (window pixels) for a circle, and the circle a
// released box stands for, with the picture's top-left corner at `origin`.
platform::RECT TrackerBoxFor(const LensCircle& circle, float ratio, platform::POINT origin);
LensCircle CircleFromBox(const platform::RECT& box, float ratio, platform::POINT origin);

// Text 6 of the language file filled with cx, cy and r. The text comes from
// a file, so it is used as a format only when it holds exactly three
// floating-point conversions and nothing else that printf would read;
// otherwise `fallback` (which must be such a format) is used.
std::u16string FormatInfoText(std::u16string_view format, std::u16string_view fallback, const LensCircle& circle);
bool IsThreeFloatFormat(std::string_view format);

// The field of view typed in edit_fov, in degrees; false when it is not a
// number a lens can have (above 0, at most 360).
bool ParseFov(std::u16string_view text, float* fov);

}  // namespace kalibro
