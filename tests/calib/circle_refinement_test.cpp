#include "calib/circle_refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgcodecs.hpp>

#include "calib/circle_detector.h"
#include "samplegen/geometry.h"
#include "test_pictures.h"

using namespace calib;

namespace {

// How the brightness of a lens disc runs out towards its edge.
enum class Rim {
  kBright,     // bright up to the edge
  kDark,       // a dim scene: the edge only a few tens of levels above black
  kVignetted,  // bright in the middle, falling off to a quarter at the edge
};

double RimLevel(Rim rim, double rho, double r) {
  const double q = rho / r;
  switch (rim) {
    case Rim::kBright: return 200;
    case Rim::kDark: return 60 - 30 * q;
    case Rim::kVignetted: return 220 * (1 - 0.75 * q * q);
  }
  return 0;
}

// A lens disc on black with texture inside (dark spokes and a dark ring
// just inside the edge, where a careless search would stop), anti-aliased
// edge, sensor noise and JPEG compression, as a camera frame has them.
cv::Mat DiscPicture(int width, int height, double cx, double cy, double r, Rim rim) {
  cv::Mat picture(height, width, CV_8UC3);
  std::mt19937 random(width * 7 + height);
  std::normal_distribution<double> noise(0, 2.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, rho = std::hypot(dx, dy);
      const double coverage = std::clamp(r - rho + 0.5, 0.0, 1.0);
      double level = RimLevel(rim, rho, r);
      const bool spoke = std::sin(std::atan2(dy, dx) * 12) > 0.9;
      const bool ring = std::abs(rho - 0.93 * r) < 0.01 * r;
      if (spoke || ring) level *= 0.35;
      const double value = std::clamp(coverage * level + 3 + noise(random), 0.0, 255.0);
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uint8_t>(std::lround(value)));
    }
  }
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
  return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

struct RefineCase {
  const char* name;
  int width, height;
  double cx, cy, r;
  Rim rim;
  bool scene;  // the generator's fisheye scene in place of a textured disc
};

const RefineCase kRefineCases[] = {
    {"scene_640_square", 640, 640, 320, 320, 319.5, Rim::kBright, true},
    {"scene_cut_by_16_9_frame", 1920, 1080, 960, 540, 640, Rim::kBright, true},
    // Noise in the black surround of these two misleads the sampled fit
    // (a far too large circle, or none); the bright disc's rows mend it.
    {"bright_whole", 640, 640, 320, 320, 319.5, Rim::kBright, false},
    {"dark_off_centre", 1280, 960, 700, 430, 400, Rim::kDark, false},
    {"vignetted_cut_by_frame", 1920, 1080, 960, 540, 640, Rim::kVignetted, false},
    {"dark_cut_by_frame", 1920, 1080, 980, 530, 600, Rim::kDark, false},
    {"vignetted_large", 2880, 2880, 1440, 1440, 1400, Rim::kVignetted, false},
};

void PrintTo(const RefineCase& c, std::ostream* out) { *out << c.name; }

class RefinementTest : public testing::TestWithParam<RefineCase> {};

// The whole detector, sampled estimate plus refinement, as the engine and
// the calibration tool call it.
TEST_P(RefinementTest, DetectorFindsTheCircleWithinAFewTenthsOfAPercent) {
  const RefineCase& c = GetParam();
  const cv::Mat picture = c.scene
                              ? calibtest::RenderFrame(samplegen::FisheyeLens(c.cx, c.cy, c.r, 200), c.width, c.height)
                              : DiscPicture(c.width, c.height, c.cx, c.cy, c.r, c.rim);
  for (uint32_t seed : {1u, 77u, 4242u}) {
    SCOPED_TRACE(seed);
    CircleDetector detector;
    detector.SetSeed(seed);
    float cx = 0, cy = 0, r = kNoCircleRadius;
    ASSERT_TRUE(detector.Detect(picture, &cx, &cy, &r));
    EXPECT_NEAR(cx, c.cx, 0.005 * c.r);
    EXPECT_NEAR(cy, c.cy, 0.005 * c.r);
    EXPECT_NEAR(r, c.r, 0.01 * c.r);
  }
}

INSTANTIATE_TEST_SUITE_P(Lenses, RefinementTest, testing::ValuesIn(kRefineCases),
                         [](const testing::TestParamInfo<RefineCase>& param) { return std::string(param.param.name); });

TEST(RefinementTest, MendsAnEstimateThatIsSeveralPercentOff) {
  const cv::Mat picture = DiscPicture(640, 640, 320, 320, 319.5, Rim::kBright);
  // The size of the error the sampled fit made on such a frame.
  const std::optional<Circle> refined = RefineLensCircle(picture, {321.9, 322.4, 329.7});
  ASSERT_TRUE(refined.has_value());
  EXPECT_NEAR(refined->cx, 320, 0.5);
  EXPECT_NEAR(refined->cy, 320, 0.5);
  EXPECT_NEAR(refined->r, 319.5, 0.5);
}

TEST(RefinementTest, GivesNothingWithoutALensEdge) {
  const cv::Mat grey(480, 640, CV_8UC3, cv::Scalar::all(128));
  EXPECT_FALSE(RefineLensCircle(grey, {320, 240, 200}).has_value());
  // Bright to the border of the frame: no ray finds dark beyond an edge.
  const cv::Mat filled = DiscPicture(640, 480, 320, 240, 600, Rim::kBright);
  EXPECT_FALSE(RefineLensCircle(filled, {320, 240, 300}).has_value());
  EXPECT_FALSE(RefineLensCircle(cv::Mat(), {320, 240, 200}).has_value());
  EXPECT_FALSE(RefineLensCircle(grey, {320, 240, 0}).has_value());
}

TEST(RefinementTest, RobustFitDropsPointsOffTheCircle) {
  std::vector<cv::Point2d> points;
  for (int i = 0; i < 200; ++i) {
    const double a = 2 * samplegen::kPi * i / 200;
    points.emplace_back(400 + 250.3 * std::cos(a), 300 + 250.3 * std::sin(a));
  }
  std::mt19937 random(3);
  for (int i = 0; i < 60; ++i) points.emplace_back(200 + random() % 400, 100 + random() % 400);
  const std::optional<Circle> circle = FitCircleRobust(points);
  ASSERT_TRUE(circle.has_value());
  EXPECT_NEAR(circle->cx, 400, 0.05);
  EXPECT_NEAR(circle->cy, 300, 0.05);
  EXPECT_NEAR(circle->r, 250.3, 0.05);
  EXPECT_FALSE(FitCircleRobust({{1, 1}, {2, 2}}).has_value());
}

}  // namespace
