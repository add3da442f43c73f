#include "caption.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "gps/track_export.h"

namespace domeconvert {
namespace {

constexpr int kMinBandHeight = 14;   // pixels
constexpr double kBandShare = 1.0 / 14;  // of the picture's height
constexpr double kBandOpacity = 0.55;
constexpr double kTextShare = 0.62;  // of the band's height

// A premultiplied colour in BT.601 limited range, as the player reads it.
struct Yuv {
  double y, u, v;
};
Yuv ToYuv(double r, double g, double b, double a) {
  return {16 * a + 0.257 * r + 0.504 * g + 0.098 * b, 128 * a - 0.148 * r - 0.291 * g + 0.439 * b,
          128 * a + 0.439 * r - 0.368 * g - 0.071 * b};
}

uint8_t Blend(uint8_t under, double over, double alpha) {
  return uint8_t(std::clamp(under * (1 - alpha) + over + 0.5, 0.0, 255.0));
}

}  // namespace

std::string CaptionText(const gps::GpsRecord& r, const CaptionStyle& style) {
  char text[160];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", gps::FullYear(r.year), r.month, r.day, r.hour,
                r.minute, r.second);
  std::string caption = text;
  if (r.Status != 'A' && r.Status != 'a') return caption;
  const std::string& ns = style.hemispheres[r.nsInd == 'S' ? 1 : 0];
  const std::string& ew = style.hemispheres[r.ewInd == 'W' ? 3 : 2];
  std::snprintf(text, sizeof text, "  %s  %s %.5f\u00b0  %s %.5f\u00b0", gps::FormatSpeed(r.speed, style.unit).c_str(),
                ns.c_str(), r.latitude, ew.c_str(), r.longitude);
  return caption + text;
}

bool ParseHemispheres(const std::string& text, std::array<std::string, 4>* names) {
  std::stringstream in(text);
  std::array<std::string, 4> parsed;
  size_t count = 0;
  for (std::string name; std::getline(in, name, ',');) {
    if (count == 4 || name.empty()) return false;
    parsed[count++] = name;
  }
  if (count != 4) return false;
  *names = parsed;
  return true;
}

CaptionPainter::CaptionPainter(int width, int height)
    : width_(width), height_(height),
      band_height_(std::min(height, std::max(kMinBandHeight, int(height * kBandShare) & ~1))) {}

const std::vector<uint8_t>& CaptionPainter::Band(const std::string& text) {
  if (drawn_ && text == text_) return band_;
  text_ = text;
  drawn_ = true;
  band_.assign(size_t(width_) * band_height_ * 4, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(band_.data(), CAIRO_FORMAT_ARGB32, width_,
                                                                 band_height_, width_ * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 0, kBandOpacity);
  cairo_paint(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
  pango_font_description_set_absolute_size(font, band_height_ * kTextShare * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int text_width = 0, text_height = 0;
  pango_layout_get_pixel_size(layout, &text_width, &text_height);
  cairo_move_to(cr, band_height_ * 0.4, (band_height_ - text_height) / 2.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return band_;
}

void CaptionPainter::Paint(const std::string& text, AVFrame* picture) {
  if (text.empty() || picture->width != width_ || picture->height != height_) return;
  const std::vector<uint8_t>& band = Band(text);
  const int top = band_top();
  // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines.
  const auto at = [&](int x, int y, double* r, double* g, double* b) {
    const uint8_t* p = &band[(size_t(y) * width_ + x) * 4];
    *b = p[0], *g = p[1], *r = p[2];
    return p[3] / 255.0;
  };
  for (int y = 0; y < band_height_; ++y) {
    uint8_t* luma = picture->data[0] + size_t(top + y) * picture->linesize[0];
    for (int x = 0; x < width_; ++x) {
      double r, g, b;
      const double a = at(x, y, &r, &g, &b);
      if (a > 0) luma[x] = Blend(luma[x], ToYuv(r, g, b, a).y, a);
    }
  }
  for (int y = 0; y + 1 < band_height_; y += 2) {
    uint8_t* u = picture->data[1] + size_t((top + y) / 2) * picture->linesize[1];
    uint8_t* v = picture->data[2] + size_t((top + y) / 2) * picture->linesize[2];
    for (int x = 0; x + 1 < width_; x += 2) {
      double r, g, b;
      const double a = at(x, y, &r, &g, &b);
      if (a <= 0) continue;
      const Yuv c = ToYuv(r, g, b, a);
      u[x / 2] = Blend(u[x / 2], c.u, a);
      v[x / 2] = Blend(v[x / 2], c.v, a);
    }
  }
}

}  // namespace domeconvert
