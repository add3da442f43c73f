#include "convert_request.h"

#include <algorithm>
#include <cstring>

namespace domeconvert {
namespace {

// Copies a path into a fixed text with its terminating zero; false when it
// does not fit (a cut path would name another file).
bool CopyPath(const std::string& path, char* text, size_t capacity) {
  if (path.empty() || path.size() >= capacity) return false;
  std::memcpy(text, path.c_str(), path.size() + 1);
  return true;
}

// A preview coordinate in output pixels: scaled, kept in [0, limit] and
// truncated.
int32_t Scale(int value, float scale, int limit) {
  return static_cast<int32_t>(std::min(static_cast<float>(limit), std::max(0.0f, static_cast<float>(value) * scale)));
}

}  // namespace

std::string OutputPathForSource(const std::string& source) {
  if (source.empty()) return "";
  const size_t slash = source.find_last_of('/');
  const size_t dot = source.find_last_of('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? source.substr(0, dot) : source) + "_out.mp4";
}

std::unique_ptr<ConvertRequest> ConvertRequest::Build(const ConvertInputs& in, std::string* error) {
  std::unique_ptr<ConvertRequest> request(new ConvertRequest);
  ConvertParams& p = request->params_;
  if (in.output_path.empty()) return *error = "no output path", nullptr;
  if (!CopyPath(in.output_path, request->output_, sizeof(request->output_)))
    return *error = "the output path is longer than " + std::to_string(kConvertOutputPathChars - 1) + " bytes", nullptr;
  if (!CopyPath(in.source_path, request->source_, sizeof(request->source_)) ||
      !CopyPath(in.calibration_path, request->calibration_, sizeof(request->calibration_)))
    return *error = "the source or calibration path is empty or longer than 259 bytes", nullptr;
  if (in.quality_item < 0 || in.quality_item >= static_cast<int>(kQualityItems.size()))
    return *error = "no quality item " + std::to_string(in.quality_item), nullptr;
  const int count = static_cast<int>(in.views.size());
  if (count < 1 || count > kConvertMaxViewports) return *error = "the preview shows no viewport", nullptr;
  if (in.preview_width <= 0 || in.preview_height <= 0) return *error = "the preview window has no size", nullptr;

  p.source_path = request->source_;
  p.calibration_path = request->calibration_;
  p.output_path = request->output_;
  const QualityItem& quality = kQualityItems[in.quality_item];
  p.output_width = quality.width;
  p.output_height = quality.height;
  p.bit_rate = quality.bit_rate;
  p.face = in.face;
  const float x_scale = static_cast<float>(quality.width) / static_cast<float>(in.preview_width);
  const float y_scale = static_cast<float>(quality.height) / static_cast<float>(in.preview_height);
  for (int i = 0; i < count; ++i) {
    const PreviewView& view = in.views[i];
    if (in.engine_playing) {
      p.zoom[i] = view.zoom;
      p.pitch[i] = view.pitch;
      p.yaw[i] = view.yaw;
      p.roll[i] = view.roll;
    }
    if (count % 2 == 0) p.pitch[i] -= kEvenLayoutPitchDrop;
    p.draw_mode[i] = in.draw_mode;
    p.x[i] = Scale(view.x, x_scale, quality.width - 1);
    p.y[i] = Scale(view.y, y_scale, quality.height - 1);
    p.width[i] = Scale(view.width, x_scale, quality.width);
    p.height[i] = Scale(view.height, y_scale, quality.height);
  }
  p.viewport_count = count;
  return request;
}

}  // namespace domeconvert
