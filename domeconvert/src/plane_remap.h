#pragma once
// Every picture of a conversion goes through these: the source map turned
// into fixed-point bilinear taps per output plane, and the remap itself,
// sampling like GL_LINEAR textures with clamped edges.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "source_map.h"

namespace domeconvert {

// One output pixel: the top-left source sample of its 2 x 2 neighbourhood
// and the weights of the right and lower samples, 0..256.
struct PlaneTap {
  uint32_t offset;  // kBlackTap: no picture here
  uint16_t fx, fy;
};
constexpr uint32_t kBlackTap = 0xFFFFFFFFu;

class PlaneRemap {
 public:
  // Taps for an output plane `subsample` times smaller than the map in
  // each direction (1 for Y, 2 for U and V) over a source plane of
  // `width` x `height` samples, rows `stride` bytes apart (at least 2 x 2).
  void Build(const SourceMap& map, int subsample, int width, int height, int stride, uint8_t black);

  // Output rows [first, last) into `out`, rows `out_stride` bytes apart.
  void Run(const uint8_t* source, uint8_t* out, int out_stride, int first, int last) const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int source_stride() const { return stride_; }

 private:
  std::vector<PlaneTap> taps_;
  int rows_ = 0, columns_ = 0, stride_ = 0;
  uint8_t black_ = 0;
};

// A few threads that split row ranges of one job between them and the
// calling thread; Run returns when every slice is done.
class RowWorkers {
 public:
  explicit RowWorkers(int threads);  // threads in all, the caller included
  ~RowWorkers();
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  void Run(int rows, const std::function<void(int first, int last)>& job);
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  void Work(int slice);

  std::vector<std::thread> workers_;
  // -- guarded by lock_
  std::mutex lock_;
  std::condition_variable start_, done_;
  const std::function<void(int, int)>* job_ = nullptr;
  int rows_ = 0;
  int64_t generation_ = 0;
  int pending_ = 0;
  bool quit_ = false;
};

}  // namespace domeconvert
