/*
 * Decides whether decoded calibration values can describe a lens, and picks calibration files by
 * the first two rules of the choice. Problems come back as short reasons, with empty meaning
 * usable, so each chooser can turn a reason into a caution and move on. Both choosers check each
 * file through CalibrationFileProblem, which reads and decodes the bytes and then applies
 * CalibrationProblem.
 */
#include "calib/calibration_choice.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/file_io.h"
#include "platform/find_files.h"
#include "platform/paths.h"

namespace calib {
namespace {

// Upper bound for max_angle, in radians.
constexpr double kMaxHalfFieldOfView = 3.14159265;  // radians: the whole sphere
constexpr int32_t kMaxPictureSide = 16384;          // pixels
constexpr double kLeastLensRadius = 1.0;            // pixels

bool AllFinite(const CalibrationValues& v) {
  const auto finite = [](float f) { return std::isfinite(f); };
  for (const auto& rotation : v.rotations)
    if (!std::all_of(std::begin(rotation), std::end(rotation), finite)) return false;
  for (const auto& centre : v.centres)
    if (!std::all_of(std::begin(centre), std::end(centre), finite)) return false;
  return finite(v.k1) && finite(v.k2) && finite(v.k3) && finite(v.max_angle);
}

// The image radius at the edge of the field, as the engine computes it.
double EdgeRadius(const CalibrationValues& v) {
  const double a = v.max_angle;
  // Example: k1 = 1, k2 = k3 = 0 and max_angle = 1.745 give 700 * 1.745 = 1221.5 pixels.
  return kLensScale * (v.k1 * a + v.k2 * a * a * a + v.k3 * a * a * a * a * a);
}

void Caution(std::vector<std::string>* cautions, const std::string& text) {
  if (cautions) cautions->push_back(text);
}

}  // namespace

std::string CalibrationProblem(const CalibrationValues& v) {
  // The checks run in order, and the first one that fails names the problem.
  if (v.camera_count != 1 && v.camera_count != 2) {
    return "its camera count is " + std::to_string(v.camera_count) + ", not 1 or 2";
  }
  if (!AllFinite(v)) return "it holds values that are not numbers";
  // Written as a negated range test, so any value outside (0, bound] is refused.
  if (!(v.max_angle > 0 && v.max_angle <= kMaxHalfFieldOfView)) {
    return "its half field of view is " + std::to_string(v.max_angle) + " radians, not above 0 and up to pi";
  }
  if (v.width < 1 || v.height < 1 || v.width > kMaxPictureSide || v.height > kMaxPictureSide) {
    return "its picture size " + std::to_string(v.width) + " x " + std::to_string(v.height) + " is not one";
  }
  const double radius = EdgeRadius(v);
  // A radius below one pixel, including a negative one from the polynomial, is refused.
  if (!(radius >= kLeastLensRadius) || !std::isfinite(radius)) return "its lens circle has no size";
  return {};
}

std::string CalibrationFileProblem(const std::string& path, CalibrationValues* values) {
  std::string content;
  // Asks for one byte more than a calibration holds, so a longer file shows up as too long.
  if (!platform::ReadFileBytes(path, &content, kCalibrationFileSize + 1)) return "it cannot be read";
  if (content.size() != static_cast<size_t>(kCalibrationFileSize)) {
    return "it holds " + std::string(content.size() > static_cast<size_t>(kCalibrationFileSize) ? "more" : "less") +
           " than the " + std::to_string(kCalibrationFileSize) + " bytes of a calibration";
  }
  std::array<uint8_t, kCalibrationFileSize> bytes{};
  std::copy(content.begin(), content.end(), bytes.begin());
  const CalibrationValues read = DecodeCalibration(bytes);
  // The decoded values are handed back before the check, so callers get them even when a problem
  // is reported.
  if (values) *values = read;
  return CalibrationProblem(read);
}

std::string ChooseCalibrationBeside(const std::string& mediaPath, int width, int height,
                                    std::vector<std::string>* cautions) {
  // A media path shorter than five characters yields no file.
  if (mediaPath.size() < 5) return {};
  const std::string folder = platform::FolderOf(mediaPath);
  std::string first;
  // An empty folder searches the current directory, and each path is then the bare file name.
  for (const std::string& name : platform::FindFiles(folder.empty() ? "." : folder, "*.inf")) {
    const std::string path = folder + name;
    CalibrationValues values;
    if (const std::string problem = CalibrationFileProblem(path, &values); !problem.empty()) {
      Caution(cautions, "skipping " + path + ": not a lens calibration (" + problem + ")");
      continue;
    }
    // An exact size match returns at once; otherwise the first usable file in FindFiles order
    // wins. Example: for a 2880 x 2880 recording with a.inf (1920 x 1080) and b.inf (2880 x 2880),
    // b.inf is chosen; for size 0 x 0, a.inf is chosen.
    if (width > 0 && height > 0 && values.width == width && values.height == height) return path;
    if (first.empty()) first = path;
  }
  return first;
}

std::string WidthCalibrationFile(const std::string& programFolder, int width, std::vector<std::string>* cautions) {
  // A width of zero or less means the size is not known.
  if (width <= 0) return {};
  const std::string path = platform::JoinPath(programFolder, std::to_string(width) + ".inf");
  // A missing file gives an empty result without a caution; only a file that is present but
  // unusable adds one.
  if (!platform::FileExists(path)) return {};
  if (const std::string problem = CalibrationFileProblem(path); !problem.empty()) {
    Caution(cautions, "skipping " + path + ": not a lens calibration (" + problem + ")");
    return {};
  }
  return path;
}

}  // namespace calib
