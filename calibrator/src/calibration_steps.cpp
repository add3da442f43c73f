/*
 * Gets the frame to calibrate and does the dialog's arithmetic between frame pixels and window
 * pixels: the display ratio, where the scaled picture sits, and the tracker box for a circle and
 * back. It also checks the two texts that reach printf and strtod: the info format, which must
 * hold exactly three floating-point conversions, and the typed field of view.
 */
#include "calibration_steps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "avhandles/input_open.h"
#include "calib/circle_detector.h"
#include "calib/frame_capture.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace kalibro {
namespace {

// The largest frame area, screen pixels, the two display scales aim at.
constexpr float kStartWidth = 800, kChosenWidth = 600, kFrameHeight = 600;
constexpr float kLargestFov = 360;  // degrees

// Both an exception from cv::imread and an unreadable file end in an empty matrix, with the reason
// in the debug trace.
cv::Mat ReadPicture(const std::string& path) {
  cv::Mat picture;
  try {
    picture = cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    platform::DebugTrace("cannot read %s: %s", path.c_str(), e.what());
  }
  if (picture.empty()) platform::DebugTrace("no picture in %s", path.c_str());
  return picture;
}

// Length of the conversion that starts at format[at] ('%'), or 0 when it
// is not one plain floating-point conversion.
size_t FloatConversionLength(std::string_view format, size_t at) {
  // Flags, width, precision and one 'l' are skipped: "%-8.3lf" at 0 gives 7. A '*' width, any
  // other length or a non-float type such as %d gives 0.
  size_t i = at + 1;
  while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
  while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
  if (i < format.size() && format[i] == '.') {
    ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
  }
  if (i < format.size() && format[i] == 'l') ++i;  // "%lf" is a double too
  if (i >= format.size() || !std::strchr("fFeEgGaA", format[i])) return 0;
  return i + 1 - at;
}

}  // namespace

// The text ".jpg" anywhere counts: "A.JPG" and "clip.jpg.mp4" do, "a.jpeg" does not.
bool IsPicturePath(std::string_view path) {
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(".jpg") != std::string::npos;
}

cv::Mat LoadFrame(const std::string& path, const std::string& snapshotPath) {
  // A pipe or a device named like a picture or a recording would hold the
  // reading (and the dialog) for good: it is refused before it is opened.
  if (std::string why; av::CheckOpenable(path.c_str(), &why) != 0) {
    platform::DebugTrace("cannot open %s", why.c_str());
    return {};
  }
  if (IsPicturePath(path)) return ReadPicture(path);
  // The capture removes an earlier snapshot before it starts, so a file
  // without a decodable picture leaves no snapshot at all.
  if (calib::CaptureFrame2Jpg(path.c_str(), snapshotPath.c_str()) != calib::kCaptureDone) return {};
  // A returned kCaptureDone is not taken as proof that a picture was written; the file's presence
  // is.
  if (!platform::FileExists(snapshotPath)) {
    platform::DebugTrace("no picture could be decoded from %s", path.c_str());
    return {};
  }
  return ReadPicture(snapshotPath);
}

LensCircle DetectLensCircle(const cv::Mat& frame) {
  LensCircle circle;
  // Preset because Detect may leave r untouched when it finds nothing.
  circle.r = calib::kNoCircleRadius;
  calib::CircleDetector().Detect(frame, &circle.cx, &circle.cy, &circle.r);
  return circle;
}

// The larger per-axis ratio, so both sides fit: 1920x1080 gives max(1.8, 2.4) = 2.4 here and
// max(1.8, 3.2) = 3.2 below.
float StartRatio(int width, int height) { return std::max(height / kFrameHeight, width / kStartWidth); }
float ChosenFileRatio(int width, int height) { return std::max(height / kFrameHeight, width / kChosenWidth); }

platform::POINT PictureOrigin(const LensCircle& c, float ratio, int width, int height, const platform::RECT& area) {
  const float shownWidth = width / ratio, shownHeight = height / ratio;
  // One axis: the offset of the picture from the area's start.
  const auto offset = [ratio](float centre, float size, float shown, int areaSize, float r) {
    // Ratio 3.2 shows 1920 as 600 in an 800 area, spare 200; a circle at cx 960 with r 1000
    // reaches past and gets clamp(400 - 300, 0, 200) = 100. Inside the picture, or with no spare
    // room, the offset is 0.
    const bool reachesPast = centre - r < 0 || centre + r > size;
    const float spare = areaSize - std::floor(shown);
    if (!reachesPast || spare <= 0) return 0;
    return static_cast<int>(std::lround(std::clamp(areaSize / 2.0f - centre / ratio, 0.0f, spare)));
  };
  return {area.left + offset(c.cx, width, shownWidth, area.right - area.left, c.r),
          area.top + offset(c.cy, height, shownHeight, area.bottom - area.top, c.r)};
}

platform::RECT TrackerBoxFor(const LensCircle& c, float ratio, platform::POINT origin) {
  // Scaled down and shifted, truncated toward zero: cx 960, r 500, ratio 3.2 and origin x 0 give
  // left 143 and right 456.
  return {static_cast<int>((c.cx - c.r) / ratio + origin.x), static_cast<int>((c.cy - c.r) / ratio + origin.y),
          static_cast<int>((c.cx + c.r) / ratio + origin.x), static_cast<int>((c.cy + c.r) / ratio + origin.y)};
}

LensCircle CircleFromBox(const platform::RECT& box, float ratio, platform::POINT origin) {
  LensCircle c;
  // Halved in integers before scaling back: that 143..456 box gives r = 156 * 3.2 = 499.2 and cx =
  // 299 * 3.2 = 956.8.
  c.r = static_cast<float>((box.right - box.left) / 2) * ratio;
  c.cx = static_cast<float>((box.right + box.left) / 2 - origin.x) * ratio;
  c.cy = static_cast<float>((box.top + box.bottom) / 2 - origin.y) * ratio;
  return c;
}

bool IsThreeFloatFormat(std::string_view format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // "%%" reads no argument and is not counted.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    const size_t length = FloatConversionLength(format, i);
    // Any other conversion, a lone trailing '%' included, refuses the whole format.
    if (length == 0) return false;
    ++conversions;
    i += length - 1;
  }
  return conversions == 3;
}

std::u16string FormatInfoText(std::u16string_view format, std::u16string_view fallback, const LensCircle& c) {
  std::string pattern = platform::Utf16ToUtf8(format);
  if (!IsThreeFloatFormat(pattern)) pattern = platform::Utf16ToUtf8(fallback);
  if (!IsThreeFloatFormat(pattern)) return {};
  const double x = c.cx, y = c.cy, r = c.r;
  // Measured with a null buffer first, then written into length + 1 bytes with the terminating
  // zero dropped; doubles suit every accepted conversion, "%lf" included.
  const int length = std::snprintf(nullptr, 0, pattern.c_str(), x, y, r);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern.c_str(), x, y, r);
  text.resize(static_cast<size_t>(length));
  return platform::Utf8ToUtf16(text);
}

bool ParseFov(std::u16string_view text, float* fov) {
  const std::string utf8 = platform::Utf16ToUtf8(text);
  const char* begin = utf8.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(value) || value <= 0 || value > kLargestFov) return false;
  *fov = static_cast<float>(value);
  return true;
}

}  // namespace kalibro
