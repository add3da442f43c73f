#include "calib/circle_refinement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace calib {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSmoothSigma = 1.0;    // pixels along a ray
constexpr double kSlopeSpan = 1.0;      // pixels either side of a sample for its slope
constexpr double kLevelDistance = 3.0;  // pixels from the edge where the inside and outside levels are read
constexpr double kWeakestSlope = 1.5;   // grey levels per pixel: flatter rays hold no edge
constexpr double kOutlierSpread = 2.5;  // times the robust spread of the residuals
constexpr double kOutlierFloor = 0.5;   // pixels: residuals below this are never outliers
constexpr int kOutlierRounds = 10;

struct Profile {
  double start = 0;           // distance from the centre of the first sample, pixels
  double step = 0;            // pixels between samples
  std::vector<float> levels;  // brightness, only samples inside the frame
  double Distance(double index) const { return start + index * step; }
};

cv::Mat GreyOf(const cv::Mat& picture) {
  cv::Mat grey;
  if (picture.channels() == 3)
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
  else if (picture.channels() == 4)
    cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
  else
    grey = picture;
  return grey;
}

// Bilinear brightness at a continuous picture point; false outside the
// span of pixel centres.
bool SampleAt(const cv::Mat& grey, double x, double y, float* level) {
  const double u = x - 0.5, v = y - 0.5;  // pixel-centre (index) coordinates
  if (grey.cols < 2 || grey.rows < 2 || u < 0 || v < 0 || u > grey.cols - 1 || v > grey.rows - 1) return false;
  const int i = std::min(static_cast<int>(u), grey.cols - 2);
  const int j = std::min(static_cast<int>(v), grey.rows - 2);
  const double fu = u - i, fv = v - j;
  const uint8_t* row0 = grey.ptr<uint8_t>(j);
  const uint8_t* row1 = grey.ptr<uint8_t>(j + 1);
  const double top = row0[i] * (1 - fu) + row0[i + 1] * fu;
  const double bottom = row1[i] * (1 - fu) + row1[i + 1] * fu;
  *level = static_cast<float>(top * (1 - fv) + bottom * fv);
  return true;
}

// Gaussian smoothing of a profile: takes sensor and compression noise off
// it (cheaper than smoothing the whole picture, of which the rays read a
// small part).
void Smooth(std::vector<float>* levels, double sigmaSamples) {
  const int reach = static_cast<int>(std::ceil(3 * sigmaSamples));
  std::vector<float> weights(2 * reach + 1);
  for (int k = -reach; k <= reach; ++k)
    weights[k + reach] = static_cast<float>(std::exp(-0.5 * k * k / (sigmaSamples * sigmaSamples)));
  const std::vector<float> in = *levels;
  const int n = static_cast<int>(in.size());
  for (int i = 0; i < n; ++i) {
    float sum = 0, weight = 0;
    for (int k = std::max(-reach, -i); k <= reach && i + k < n; ++k) {
      sum += weights[k + reach] * in[i + k];
      weight += weights[k + reach];
    }
    (*levels)[i] = sum / weight;
  }
}

// Brightness along one ray over the search window, up to where the ray
// leaves the frame. Empty when it starts outside the frame.
Profile RayProfile(const cv::Mat& grey, const Circle& estimate, double angle, const EdgeSearch& search) {
  Profile profile;
  profile.start = estimate.r * (1 - search.window);
  profile.step = search.step;
  const double end = estimate.r * (1 + search.window);
  const double dx = std::cos(angle), dy = std::sin(angle);
  for (double t = profile.start; t <= end; t += search.step) {
    float level = 0;
    if (!SampleAt(grey, estimate.cx + t * dx, estimate.cy + t * dy, &level)) break;
    profile.levels.push_back(level);
  }
  Smooth(&profile.levels, kSmoothSigma / search.step);
  return profile;
}

// Where the profile falls through `mid` closest to `near`, interpolated
// between samples; `near` itself when it never does.
double HalfLevelCrossing(const Profile& p, int near, int reach, float mid) {
  double best = near;
  int bestGap = reach + 1;
  const int last = static_cast<int>(p.levels.size()) - 1;
  for (int j = std::max(0, near - reach); j < std::min(last, near + reach); ++j) {
    const float a = p.levels[j], b = p.levels[j + 1];
    if (!(a >= mid && b < mid) || std::abs(j - near) >= bestGap) continue;
    bestGap = std::abs(j - near);
    best = j + (a - mid) / (a - b);
  }
  return best;
}

// Distance of the lens edge on one profile: the outermost strong falling
// edge beyond which the profile stays dark for the rest of the window.
std::optional<double> OutermostEdge(const Profile& p, const EdgeSearch& search) {
  const int n = static_cast<int>(p.levels.size());
  const int span = std::max(1, static_cast<int>(std::lround(kSlopeSpan / p.step)));
  const int levelGap = static_cast<int>(std::lround(kLevelDistance / p.step));
  const int darkSamples = static_cast<int>(std::lround(search.darkRun / p.step));
  if (n < 2 * levelGap + darkSamples) return std::nullopt;
  std::vector<float> slope(n, 0.0f);  // falling brightness, levels per pixel
  float strongest = 0;
  for (int k = span; k + span < n; ++k) {
    slope[k] = static_cast<float>((p.levels[k - span] - p.levels[k + span]) / (2 * span * p.step));
    strongest = std::max(strongest, slope[k]);
  }
  if (strongest < kWeakestSlope) return std::nullopt;
  const float strong = static_cast<float>(search.strongFraction * strongest);
  for (int k = n - 1 - std::max(span, darkSamples); k >= levelGap; --k) {
    const bool peak = slope[k] >= strong && slope[k] >= slope[k - 1] && slope[k] > slope[k + 1];
    if (!peak) continue;
    const float inside = p.levels[k - levelGap];
    const float outside = *std::min_element(p.levels.begin() + k, p.levels.end());
    if (inside - outside < strongest) continue;  // a ripple of the dark outside
    const float mid = (inside + outside) / 2;
    // A falling edge of texture inside the disc rises again further out;
    // so does every edge further in.
    const bool staysDark = std::all_of(p.levels.begin() + std::min(n, k + levelGap), p.levels.end(),
                                       [&](float level) { return level < mid; });
    if (!staysDark) return std::nullopt;
    return p.Distance(HalfLevelCrossing(p, k, levelGap, mid));
  }
  return std::nullopt;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

std::vector<cv::Point2d> LensEdgePoints(const cv::Mat& grey, const Circle& estimate, const EdgeSearch& search) {
  std::vector<cv::Point2d> points;
  for (int ray = 0; ray < search.rays; ++ray) {
    const double angle = 2 * kPi * ray / search.rays;
    const std::optional<double> edge = OutermostEdge(RayProfile(grey, estimate, angle, search), search);
    if (edge) points.emplace_back(estimate.cx + *edge * std::cos(angle), estimate.cy + *edge * std::sin(angle));
  }
  return points;
}

std::optional<Circle> FitCircleRobust(std::vector<cv::Point2d> points) {
  for (int round = 0; round < kOutlierRounds && points.size() >= 3; ++round) {
    const Circle circle = FitCircleLeastSquaresSubpixel(points);
    if (!std::isfinite(circle.r)) return std::nullopt;
    std::vector<double> residuals;
    for (const cv::Point2d& p : points)
      residuals.push_back(std::abs(std::hypot(p.x - circle.cx, p.y - circle.cy) - circle.r));
    // 1.4826 * median absolute residual estimates the spread of the good points.
    const double limit = std::max(kOutlierFloor, kOutlierSpread * 1.4826 * Median(residuals));
    std::vector<cv::Point2d> kept;
    for (size_t i = 0; i < points.size(); ++i) {
      if (residuals[i] <= limit) kept.push_back(points[i]);
    }
    if (kept.size() == points.size()) return circle;
    points.swap(kept);
  }
  return std::nullopt;
}

std::optional<Circle> RefineLensCircle(const cv::Mat& picture, const Circle& estimate, const EdgeSearch& search) {
  if (picture.empty() || picture.depth() != CV_8U || !(estimate.r > 0)) return std::nullopt;
  const cv::Mat grey = GreyOf(picture);
  std::vector<cv::Point2d> points = LensEdgePoints(grey, estimate, search);
  if (static_cast<int>(points.size()) < search.fewestEdges) return std::nullopt;
  const std::optional<Circle> refined = FitCircleRobust(std::move(points));
  if (!refined) return std::nullopt;
  if (std::abs(refined->r - estimate.r) > search.largestChange * estimate.r) return std::nullopt;
  if (std::hypot(refined->cx - estimate.cx, refined->cy - estimate.cy) > search.largestChange * estimate.r) {
    return std::nullopt;
  }
  return refined;
}

}  // namespace calib
