/*
 * Builds the converter's parameter record from what a host's preview shows, and supplies the time
 * and output-name helpers the host's dialog uses. Build checks every input before writing the
 * record, copies the three paths into the request's own fixed buffers, and points the record at
 * them, so the record stays valid as long as the request lives. Viewport rectangles are scaled
 * from preview pixels to the chosen quality item's output size.
 */
#include "convert_request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace domeconvert {
namespace {

// Copies a path into a fixed text with its terminating zero; false when it
// does not fit (a cut path would name another file).
bool CopyPath(const std::string& path, char* text, size_t capacity) {
  // A path must leave room for its terminating zero: with a capacity of 260, at most 259 bytes
  // fit.
  if (path.empty() || path.size() >= capacity) return false;
  std::memcpy(text, path.c_str(), path.size() + 1);
  return true;
}

// A preview coordinate in output pixels: scaled, kept in [0, limit] and
// truncated.
int32_t Scale(int value, float scale, int limit) {
  // The value is clamped before truncation, so negatives become 0; e.g. 400 at scale 2.0 with
  // limit 799 gives 799, and 300 gives 600.
  return static_cast<int32_t>(std::min(static_cast<float>(limit), std::max(0.0f, static_cast<float>(value) * scale)));
}

bool ParseWhole(const std::string& text, int64_t* value) {
  // At most nine digits with no sign, so hours up to 999,999,999 times 3,600,000 ms still fit in
  // int64_t.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool ParseSeconds(const std::string& text, double* value) {
  // Only digits and dots pass, which rules out signs, exponents and "inf"; strtod must consume
  // everything, so "1.2.3" stops at the second dot and fails.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*value);
}

}  // namespace

ConvertTime ConvertTimeOf(int64_t ms) {
  // Minutes are not wrapped into hours because ConvertTime has no hour field; 75500 ms gives 1
  // min, 15 s, 500 ms.
  ms = std::max<int64_t>(0, ms);
  return {static_cast<int32_t>(ms / 60000), static_cast<int32_t>(ms / 1000 % 60), static_cast<int32_t>(ms % 1000)};
}

bool ParseClipTime(const std::string& text, int64_t* ms) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  // getline drops a trailing empty part, which is why a trailing colon is checked separately; an
  // empty leading or middle part fails ParseWhole.
  for (std::string part; std::getline(stream, part, ':');) parts.push_back(part);
  if (text.empty() || text.back() == ':' || parts.empty() || parts.size() > 3) return false;
  double seconds = 0;
  if (!ParseSeconds(parts.back(), &seconds)) return false;
  int64_t minutes = 0, hours = 0;
  if (parts.size() >= 2 && !ParseWhole(parts[parts.size() - 2], &minutes)) return false;
  if (parts.size() == 3 && !ParseWhole(parts[0], &hours)) return false;
  // Plain seconds may exceed 59 ("75" is 75000 ms), but not after a colon.
  if (parts.size() >= 2 && seconds >= 60) return false;
  if (parts.size() == 3 && minutes >= 60) return false;
  *ms = (hours * 3600 + minutes * 60) * 1000 + std::llround(seconds * 1000.0);
  return true;
}

std::string ClipTimeText(int64_t ms) {
  ms = std::max<int64_t>(0, ms);
  // 3723500 ms gives hours 1, minutes 2, seconds 3, rest 500, printed as "1:02:03.500".
  const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60, rest = ms % 1000;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld.%03lld", (long long)hours, (long long)minutes,
                  (long long)seconds, (long long)rest);
  else
    std::snprintf(text, sizeof(text), "%02lld:%02lld.%03lld", (long long)minutes, (long long)seconds, (long long)rest);
  return text;
}

std::string OutputPathForSource(const std::string& source) {
  if (source.empty()) return "";
  const size_t slash = source.find_last_of('/');
  const size_t dot = source.find_last_of('.');
  // A dot counts only when it lies after the last slash and is not the file name's first
  // character: "a.b/clip" gives "a.b/clip_out.mp4".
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
  // An end of zero means the source's end, so only a positive end is compared; an end equal to the
  // start is refused.
  if (in.from_ms < 0 || in.to_ms < 0 || (in.to_ms > 0 && in.to_ms <= in.from_ms))
    return *error = "the end of the span lies before its start", nullptr;
  request->start_ = ConvertTimeOf(in.from_ms);
  request->end_ = ConvertTimeOf(in.to_ms);

  p.source_path = request->source_;
  p.calibration_path = request->calibration_;
  p.output_path = request->output_;
  const QualityItem& quality = kQualityItems[in.quality_item];
  p.output_width = quality.width;
  p.output_height = quality.height;
  p.bit_rate = quality.bit_rate;
  p.face = in.face;
  // Quality item 1 (800x480) over a 400x240 preview scales by 2.0 on both axes.
  const float x_scale = static_cast<float>(quality.width) / static_cast<float>(in.preview_width);
  const float y_scale = static_cast<float>(quality.height) / static_cast<float>(in.preview_height);
  for (int i = 0; i < count; ++i) {
    const PreviewView& view = in.views[i];
    // Otherwise angles and zoom keep the zeros of the value-initialized record.
    if (in.engine_playing) {
      p.zoom[i] = view.zoom;
      p.pitch[i] = view.pitch;
      p.yaw[i] = view.yaw;
      p.roll[i] = view.roll;
    }
    // The drop applies even when the engine is not playing, so a zero pitch becomes -18.
    if (count % 2 == 0) p.pitch[i] -= kEvenLayoutPitchDrop;
    p.draw_mode[i] = in.draw_mode;
    // Origins are clamped to the last pixel, while sizes may reach the full output size.
    p.x[i] = Scale(view.x, x_scale, quality.width - 1);
    p.y[i] = Scale(view.y, y_scale, quality.height - 1);
    p.width[i] = Scale(view.width, x_scale, quality.width);
    p.height[i] = Scale(view.height, y_scale, quality.height);
  }
  p.viewport_count = count;
  return request;
}

}  // namespace domeconvert
