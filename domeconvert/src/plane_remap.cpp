/*
 * Turns a SourceMap into one fixed-point bilinear tap per output sample of a plane, then applies
 * those taps to a source plane row by row. Build runs once per plane geometry; Run only reads taps
 * and source, so disjoint row ranges can run at once. RowWorkers splits the rows of a job between
 * persistent threads and the caller, waking the workers with a generation counter and waiting on a
 * pending count.
 */
#include "plane_remap.h"

#include <algorithm>
#include <cmath>

namespace domeconvert {
namespace {

constexpr int kWeightOne = 256;  // fixed-point 1.0 of the tap weights

// GL_LINEAR along one axis with clamp-to-edge: the first of the two samples
// and the weight of the second, for a texel coordinate (centres at +0.5).
void AxisTap(double coordinate, int size, int* first, uint16_t* weight) {
  // Size 8, coordinate 3.2: x 2.7, index 2, weight lround(0.7 * 256) = 179.
  const double x = coordinate - 0.5;
  const double floor_x = std::floor(x);
  int index = static_cast<int>(floor_x);
  int w = static_cast<int>(std::lround((x - floor_x) * kWeightOne));
  // A fraction that rounds up to 256 moves to the next sample with weight 0.
  if (w == kWeightOne) ++index, w = 0;
  if (index < 0) index = 0, w = 0;
  // Coordinate 7.9 on size 8 gives index 6 with weight 256, so only the last sample counts; the
  // size must be at least 2.
  if (index >= size - 1) index = size - 2, w = kWeightOne;
  *first = index;
  *weight = static_cast<uint16_t>(w);
}

// The map point an output sample of a subsampled plane stands for: the
// mean of the pixels it covers that one view drew, so that a chroma sample
// never blends two views; black when none of them shows the picture.
bool SubsampledPoint(const SourceMap& map, int subsample, int row, int column, double* u, double* v) {
  int view = -1, count = 0;
  double su = 0, sv = 0;
  for (int dy = 0; dy < subsample; ++dy)
    for (int dx = 0; dx < subsample; ++dx) {
      // Map width 5, subsample 2: column 2 covers x 4 and 5, clamped to 4, so the edge pixel
      // counts twice.
      const int y = std::min(row * subsample + dy, map.height - 1), x = std::min(column * subsample + dx, map.width - 1);
      const size_t i = size_t(y) * map.width + x;
      // The first drawn pixel fixes the view; pixels of other views are skipped.
      if (map.black(i) || (view >= 0 && map.view[i] != view)) continue;
      view = map.view[i];
      su += map.u[i];
      sv += map.v[i];
      ++count;
    }
  if (count == 0) return false;
  *u = su / count;
  *v = sv / count;
  return true;
}

}  // namespace

void PlaneRemap::Build(const SourceMap& map, int subsample, int width, int height, int stride, uint8_t black) {
  // Ceiling division: 1081 map rows at subsample 2 give 541 rows.
  rows_ = (map.height + subsample - 1) / subsample;
  columns_ = (map.width + subsample - 1) / subsample;
  stride_ = stride;
  black_ = black;
  taps_.resize(size_t(rows_) * columns_);
  for (int row = 0; row < rows_; ++row)
    for (int column = 0; column < columns_; ++column) {
      PlaneTap& tap = taps_[size_t(row) * columns_ + column];
      double u, v;
      if (!SubsampledPoint(map, subsample, row, column, &u, &v)) {
        tap = {kBlackTap, 0, 0};
        continue;
      }
      int x0, y0;
      AxisTap(u * width, width, &x0, &tap.fx);
      AxisTap(v * height, height, &y0, &tap.fy);
      // Byte offset of the top-left sample; AxisTap keeps it at most one row and column short of
      // the plane's edge.
      tap.offset = static_cast<uint32_t>(size_t(y0) * stride + x0);
    }
}

void PlaneRemap::Run(const uint8_t* source, uint8_t* out, int out_stride, int first, int last) const {
  const size_t stride = static_cast<size_t>(stride_);
  for (int row = first; row < last; ++row) {
    const PlaneTap* tap = &taps_[size_t(row) * columns_];
    uint8_t* line = out + size_t(row) * out_stride;
    for (int column = 0; column < columns_; ++column, ++tap) {
      if (tap->offset == kBlackTap) {
        line[column] = black_;
        continue;
      }
      const uint8_t* p = source + tap->offset;
      const uint32_t fx = tap->fx, fy = tap->fy;
      const uint32_t top = p[0] * (kWeightOne - fx) + p[1] * fx;
      const uint32_t bottom = p[stride] * (kWeightOne - fx) + p[stride + 1] * fx;
      // Each weight pair sums to 256, so the product reaches at most 255 * 65536; +32768 rounds.
      // Samples 0 and 255 with fx = fy = 128 give 128.
      line[column] = static_cast<uint8_t>((top * (kWeightOne - fy) + bottom * fy + 32768) >> 16);
    }
  }
}

RowWorkers::RowWorkers(int threads) {
  // Slice 0 is the caller, so threads - 1 workers start; 0 or 1 starts none.
  for (int slice = 1; slice < std::max(threads, 1); ++slice) workers_.emplace_back([this, slice] { Work(slice); });
}

RowWorkers::~RowWorkers() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RowWorkers::Run(int rows, const std::function<void(int, int)>& job) {
  const int slices = threads();
  // With one slice the caller runs every row itself.
  if (slices == 1) return job(0, rows);
  {
    std::lock_guard<std::mutex> lock(lock_);
    job_ = &job;
    rows_ = rows;
    pending_ = slices - 1;
    // Each worker runs once per generation; pending_ counts the workers still busy.
    ++generation_;
  }
  start_.notify_all();
  // Rows 10 over 3 slices: caller [0, 3), slice 1 [3, 6), slice 2 [6, 10).
  job(0, rows / slices);
  std::unique_lock<std::mutex> lock(lock_);
  // The job lives in the caller, so Run must not return while a worker still uses it.
  done_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
}

void RowWorkers::Work(int slice) {
  int64_t seen = 0;
  for (;;) {
    const std::function<void(int, int)>* job;
    int rows;
    {
      std::unique_lock<std::mutex> lock(lock_);
      // `seen` keeps a spurious wakeup from rerunning the last job; quit_ is checked first.
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      job = job_;
      rows = rows_;
    }
    const int slices = threads();
    (*job)(rows * slice / slices, rows * (slice + 1) / slices);
    {
      std::lock_guard<std::mutex> lock(lock_);
      --pending_;
    }
    // Only the Run caller waits on done_.
    done_.notify_one();
  }
}

}  // namespace domeconvert
