#pragma once
// Sub-pixel refinement of a lens circle. The detector's estimate comes from
// a picture shrunk to 640 pixels and a fit to whole-pixel edge points, which
// can be a few per cent off: enough to bend every unwarped view near its
// edges. The refinement goes back to the full-resolution picture, reads the
// brightness along rays from the estimated centre, takes the outermost
// strong falling edge on each ray (the lens disc ends there and only dark
// follows), drops the rays that disagree and fits a circle to the rest by
// least squares.
//
// Coordinates here are continuous picture coordinates: pixel (i, j) covers
// [i, i + 1) x [j, j + 1), so a frame's centre is (width / 2, height / 2),
// as the engine maps it.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "calib/circle_detector.h"

namespace calib {

struct EdgeSearch {
  int rays = 360;               // evenly spaced directions from the centre
  double window = 0.2;          // search r0 * (1 -/+ window) along each ray
  double step = 0.5;            // pixels between samples on a ray
  double strongFraction = 0.3;  // an edge counts when this strong against the ray's strongest
  double darkRun = 4.0;         // pixels past the edge that must stay dark and inside the frame
  int fewestEdges = 24;         // fewer accepted rays keep the estimate
  double largestChange = 0.15;  // a refined radius further off the estimate than this is refused
};

// The boundary point found on each ray that has one, in picture
// coordinates. `grey` is an 8-bit single-channel picture.
std::vector<cv::Point2d> LensEdgePoints(const cv::Mat& grey, const Circle& estimate, const EdgeSearch& search = {});

// The least-squares circle through the points after repeatedly dropping
// those whose distance to the fitted circle is far off the others'.
std::optional<Circle> FitCircleRobust(std::vector<cv::Point2d> points);

// The refined circle, or nothing when the picture gives too little
// evidence (then the estimate should stand). `picture` is 8-bit grey, BGR
// or BGRA; `estimate` is in picture coordinates.
std::optional<Circle> RefineLensCircle(const cv::Mat& picture, const Circle& estimate, const EdgeSearch& search = {});

}  // namespace calib
