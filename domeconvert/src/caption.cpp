/*
 * Turns a GPS record into caption text and paints that text into pictures. CaptionText formats the
 * date and time, adding speed and position only for a record with a fix; ParseHemispheres reads
 * the user's four hemisphere names. CaptionPainter draws the text once onto a translucent dark
 * BGRA band with Pango and Cairo. PrepareTaps then turns that band into per-sample weights and
 * values for Y, U and V, and Paint blends these into the bottom rows of each 4:2:0 picture. The
 * band and taps are kept until the text changes.
 */
#include "caption.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "gps/track_export.h"

namespace domeconvert {
namespace {

constexpr int kMinBandHeight = 14;   // pixels
// E.g. 1080 rows give 77, made even by the mask in the constructor: 76.
constexpr double kBandShare = 1.0 / 14;  // of the picture's height
constexpr double kBandOpacity = 0.55;
constexpr double kTextShare = 0.62;  // of the band's height

// A premultiplied colour in BT.601 limited range, as the player reads it.
struct Yuv {
  double y, u, v;
};
// r, g and b are already multiplied by alpha (0..255) and `a` is 0..1; the 16 and 128 offsets are
// scaled by `a` too, so a transparent pixel adds nothing. Opaque white gives y about 235, u and v
// about 128.
Yuv ToYuv(double r, double g, double b, double a) {
  return {16 * a + 0.257 * r + 0.504 * g + 0.098 * b, 128 * a - 0.148 * r - 0.291 * g + 0.439 * b,
          128 * a + 0.439 * r - 0.368 * g - 0.071 * b};
}

}  // namespace

std::string CaptionText(const gps::GpsRecord& r, const CaptionStyle& style) {
  // Longer text is cut short by snprintf rather than overflowing.
  char text[160];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", gps::FullYear(r.year), r.month, r.day, r.hour,
                r.minute, r.second);
  std::string caption = text;
  // Only status 'A' or 'a' counts as a fix; any other gives the date and time alone.
  if (r.Status != 'A' && r.Status != 'a') return caption;
  // The names sit in the order north, south, east, west: indexes 0 to 3.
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
  // "N,S,E,W" gives four names. "N,,E,W" fails on the empty one, a fifth name fails, and "N,S,E,"
  // stops at three because getline yields no trailing empty field.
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
  // Zeroed, so the band starts fully transparent; the Cairo surface writes straight into this
  // vector with a stride of four bytes per pixel.
  band_.assign(size_t(width_) * band_height_ * 4, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(band_.data(), CAIRO_FORMAT_ARGB32, width_,
                                                                 band_height_, width_ * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 0, kBandOpacity);
  cairo_paint(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
  // Pango absolute sizes are in Pango units, pixels times PANGO_SCALE.
  pango_font_description_set_absolute_size(font, band_height_ * kTextShare * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int text_width = 0, text_height = 0;
  pango_layout_get_pixel_size(layout, &text_width, &text_height);
  // Inset from the left by 0.4 of the band's height and centred vertically.
  cairo_move_to(cr, band_height_ * 0.4, (band_height_ - text_height) / 2.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Finishes Cairo's drawing before band_ is read directly.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  PrepareTaps();
  return band_;
}

void CaptionPainter::PrepareTaps() {
  const int chroma_width = width_ / 2, chroma_rows = band_height_ / 2;
  luma_.assign(size_t(width_) * band_height_, {0, 0});
  u_.assign(size_t(chroma_width) * chroma_rows, {0, 0});
  v_ = u_;
  // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines.
  for (int y = 0; y < band_height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const uint8_t* p = &band_[(size_t(y) * width_ + x) * 4];
      const double a = p[3] / 255.0;
      const Yuv c = ToYuv(p[2], p[1], p[0], a);
      // Alpha becomes a 0..256 weight and the premultiplied colour a value times 256, both in
      // 8-bit fixed point.
      const uint16_t weight = uint16_t(std::lround(a * 256));
      luma_[size_t(y) * width_ + x] = {weight, uint16_t(std::lround(std::clamp(c.y, 0.0, 255.0) * 256))};
      // Chroma takes the top-left pixel of each 2x2 block, without averaging.
      if (y % 2 || x % 2 || y / 2 >= chroma_rows || x / 2 >= chroma_width) continue;
      const size_t i = size_t(y / 2) * chroma_width + x / 2;
      u_[i] = {weight, uint16_t(std::lround(std::clamp(c.u, 0.0, 255.0) * 256))};
      v_[i] = {weight, uint16_t(std::lround(std::clamp(c.v, 0.0, 255.0) * 256))};
    }
  }
}

void CaptionPainter::Paint(const std::string& text, AVFrame* picture) {
  // An empty text or a picture of another size is left untouched.
  if (text.empty() || picture->width != width_ || picture->height != height_) return;
  Band(text);
  const int top = band_top();
  const auto blend = [](const std::vector<Tap>& taps, uint8_t* plane, int stride, int width, int rows) {
    for (int y = 0; y < rows; ++y) {
      uint8_t* row = plane + size_t(y) * stride;
      const Tap* tap = &taps[size_t(y) * width];
      for (int x = 0; x < width; ++x) {
        if (tap[x].alpha == 0) continue;
        // new = (old * (256 - alpha) + value + 128) >> 8. E.g. luma 100 under the black band:
        // alpha 141, value 2253, giving (11500 + 2253 + 128) >> 8 = 54.
        row[x] = uint8_t(std::min(255u, (row[x] * (256u - tap[x].alpha) + tap[x].value + 128u) >> 8));
      }
    }
  };
  blend(luma_, picture->data[0] + size_t(top) * picture->linesize[0], picture->linesize[0], width_, band_height_);
  // Chroma rows are half the luma rows, so the band starts at half its luma top.
  const size_t chroma_top = size_t(top / 2);
  blend(u_, picture->data[1] + chroma_top * picture->linesize[1], picture->linesize[1], width_ / 2, band_height_ / 2);
  blend(v_, picture->data[2] + chroma_top * picture->linesize[2], picture->linesize[2], width_ / 2, band_height_ / 2);
}

}  // namespace domeconvert
