#pragma once
// The caption burned into converted pictures: the date and time of the GPS
// record of the picture's second, the speed in the user's unit and the
// position, white on a dark band along the bottom of the picture. The band
// is drawn with Pango/Cairo once per text (the text changes once a second)
// and blended into the Y/U/V planes of every picture that shows it.

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gps/gps_record.h"
#include "gps/speed_unit.h"

namespace domeconvert {

struct CaptionStyle {
  gps::SpeedUnit unit = gps::SpeedUnit::kKmh;
  // North, south, east, west as the user's language writes them.
  std::array<std::string, 4> hemispheres = {"N", "S", "E", "W"};
};

// "2024-05-01 14:03:22  43km/h  N 22.54310°  E 113.95200°"; a record
// without a fix gives its date and time only.
std::string CaptionText(const gps::GpsRecord& record, const CaptionStyle& style);

// "N,S,E,W" (or the words of a language) into the four hemisphere names;
// false unless there are four non-empty ones.
bool ParseHemispheres(const std::string& text, std::array<std::string, 4>* names);

class CaptionPainter {
 public:
  CaptionPainter(int width, int height);

  // Blends the band with `text` into a 4:2:0 picture of the painter's size.
  void Paint(const std::string& text, AVFrame* picture);
  // The first row of the band.
  int band_top() const { return height_ - band_height_; }

  // The band of `text` as premultiplied BGRA rows (Cairo's ARGB32), for
  // tests and for Paint.
  const std::vector<uint8_t>& Band(const std::string& text);

 private:
  // One sample of the band ready to blend: weight of the band (0..256) and
  // its premultiplied value (times 256).
  struct Tap {
    uint16_t alpha;
    uint16_t value;
  };
  void PrepareTaps();

  int width_, height_, band_height_;
  std::string text_;             // what band_ shows
  std::vector<uint8_t> band_;    // width_ * band_height_ * 4
  std::vector<Tap> luma_, u_, v_;  // per luma sample; per chroma sample
  bool drawn_ = false;
};

}  // namespace domeconvert
