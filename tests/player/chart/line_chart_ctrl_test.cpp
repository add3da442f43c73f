// The chart painted into an image surface, checked pixel by pixel: the
// curve of the G-sensor samples, the baseline, the harsh-event ticks, the
// tick paint and click-to-seek.

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>

#include "chart/line_chart_ctrl.h"
#include "temp_folder.h"

using chart::CLineChartCtrl;

namespace {

// A client area painted by the chart, read back as RGB.
class Canvas {
 public:
  Canvas(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  chart::ChartRect Client() const {
    return {0, 0, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
  }
  uint32_t At(int x, int y) {
    cairo_surface_flush(surface_);
    const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  bool IsRed(int x, int y) { return At(x, y) == 0xFF0000; }
  // The red pixel rows of a column, top to bottom, left of the label box.
  std::vector<int> RedRows(int x) {
    std::vector<int> rows;
    for (int y = 0; y < Client().bottom; ++y) {
      if (IsRed(x, y)) rows.push_back(y);
    }
    return rows;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

constexpr uint32_t kBlack = 0x000000, kBaseline = 0x2F2F2F;

void AddSamples(CLineChartCtrl& chart, const std::vector<gps::GSensorSample>& samples) {
  chart.ClearSamples();
  for (const auto& s : samples) chart.AddSample(s.x, s.y, s.z);
  chart.ComputeCurve();
}

// Samples (0,0,0), (3,4,0), (3,4,0), (100,0,0): curve 0, 5, 0, 20. In a
// window 60 pixels high the baseline is y = 50, 5 is drawn 10 pixels up
// and 20 at y = 10; the points are 100 pixels apart.
TEST(LineChartCtrlTest, CurveOfThePartsExampleInASixtyPixelWindow) {
  CLineChartCtrl chart;
  AddSamples(chart, {{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {100, 0, 0}});
  EXPECT_EQ(chart.curve(), (std::vector<double>{0, 5, 0, 20}));
  Canvas canvas(400, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());

  EXPECT_EQ(canvas.At(0, 0), kBlack) << "the drawing rectangle is black";
  EXPECT_TRUE(canvas.IsRed(0, 50)) << "point 0 on the baseline";
  EXPECT_TRUE(canvas.IsRed(100, 40)) << "5 is ten pixels up";
  EXPECT_TRUE(canvas.IsRed(200, 50)) << "0 again";
  EXPECT_TRUE(canvas.IsRed(300, 10)) << "20 is forty pixels up";
  // The polyline's segments between the points: halfway from 0 to 5.
  EXPECT_TRUE(canvas.IsRed(50, 45) || canvas.IsRed(50, 44) || canvas.IsRed(50, 46));
  EXPECT_EQ(canvas.RedRows(300).front(), 10) << "nothing drawn above the peak";
  EXPECT_EQ(canvas.At(330, 50), kBaseline) << "the baseline past the last point";
}

TEST(LineChartCtrlTest, FlatZeroCurveLiesOnTheBaselineWithZeroLabels) {
  CLineChartCtrl chart;
  AddSamples(chart, std::vector<gps::GSensorSample>(30));
  Canvas canvas(300, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());
  for (int x : {0, 50, 150, 250}) {
    EXPECT_EQ(canvas.RedRows(x), std::vector<int>{50}) << "x " << x;
  }
  EXPECT_EQ(chart.layout().labelBox.left, 225);
  EXPECT_EQ(chart.layout().labelBox.right, 300);
  // The labels "X:0.0000" ... start 5 pixels into the label box and end
  // before the window's edge: red text there, none in the last columns.
  int labelPixels = 0, atTheEdge = 0;
  for (int y = 5; y < 45; ++y) {
    for (int x = 230; x < 300; ++x) {
      const bool red = (canvas.At(x, y) >> 16) > 0x80 && y != 50;
      labelPixels += red;
      atTheEdge += red && x >= 297;
    }
  }
  EXPECT_GT(labelPixels, 20);
  EXPECT_EQ(atTheEdge, 0) << "the values are cut off at the right edge";
}

// A tick repaints only the label box and the curve's last ten points.
TEST(LineChartCtrlTest, TickPaintsLabelsAndTheCurveEndOnly) {
  CLineChartCtrl chart;
  std::vector<gps::GSensorSample> samples(40);
  for (size_t i = 0; i < samples.size(); ++i) samples[i].x = (i % 2) * 10;
  AddSamples(chart, samples);
  Canvas canvas(400, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());
  cairo_set_source_rgb(canvas.cr(), 0, 0, 1);  // wipe with blue: what the tick leaves is what it drew
  cairo_paint(canvas.cr());
  chart.SetPosition(3);
  chart.PaintTick(canvas.cr());
  EXPECT_EQ(canvas.At(0, 30), 0x0000FFu) << "the start of the curve is left alone";
  int blueLeft = 0;  // the label box (325..400 x 5..40) is cleared and written
  for (int y = 5; y < 40; ++y) {
    for (int x = 325; x < 400; ++x) blueLeft += canvas.At(x, y) == 0x0000FFu;
  }
  EXPECT_EQ(blueLeft, 0);
  const int lastX = chart.layout().points[39].x;
  EXPECT_FALSE(canvas.RedRows(lastX).empty()) << "the last points are redrawn";

  CLineChartCtrl shortChart;  // ten values or fewer: no polyline at a tick
  AddSamples(shortChart, std::vector<gps::GSensorSample>(10));
  shortChart.PaintFull(canvas.cr(), canvas.Client());
  cairo_set_source_rgb(canvas.cr(), 0, 0, 1);
  cairo_paint(canvas.cr());
  shortChart.PaintTick(canvas.cr());
  EXPECT_EQ(canvas.At(0, 50), 0x0000FFu);
}

// A tick after a longer label leaves nothing of it: whatever the tick
// paints is what a full paint at the same second shows, pixel for pixel,
// and the longest label of the track fits inside the window.
TEST(LineChartCtrlTest, TickRepaintsTheWholeLabelAreaAndLongLabelsFit) {
  const struct {
    const char* name;
    int width;
    std::vector<gps::GSensorSample> samples;
  } cases[] = {
      {"longer numbers first", 400, {{-25500, 12345, -10000}, {255, 0, 1000}, {3, 4, 999}}},
      {"the widest int32 values", 300, {{INT32_MIN, INT32_MIN, INT32_MIN}, {1, 2, 3}}},
      {"a narrow window", 120, {{-1000000, 0, 1000}, {0, 0, 1000}}},
      {"many seconds", 500, std::vector<gps::GSensorSample>(40, gps::GSensorSample{-12000, 3, 1000})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLineChartCtrl chart;
    AddSamples(chart, c.samples);
    Canvas ticked(c.width, 60), fresh(c.width, 60);
    chart.SetPosition(0);
    chart.PaintFull(ticked.cr(), ticked.Client());
    for (int32_t second = 1; second <= int32_t(c.samples.size()); ++second) {  // the last one is past the end
      chart.SetPosition(second);
      chart.PaintTick(ticked.cr());
    }
    // Past the end a tick shows "X:0" where a full paint shows "X:0.0000":
    // compare at the last second instead.
    chart.SetPosition(int32_t(c.samples.size()) - 1);
    chart.PaintTick(ticked.cr());
    chart.PaintFull(fresh.cr(), fresh.Client());
    int differing = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < c.width; ++x) differing += ticked.At(x, y) != fresh.At(x, y);
    }
    EXPECT_EQ(differing, 0) << "pixels an earlier label left behind";

    // The longest label of the track fits between the area's left edge and
    // the window's right edge (a flat curve and no harsh marks, so every
    // red pixel above the baseline is text).
    CLineChartCtrl flat;
    flat.SetHarshThreshold(0);
    AddSamples(flat, std::vector<gps::GSensorSample>(3, c.samples[0]));
    flat.PaintFull(fresh.cr(), fresh.Client());
    const chart::ChartRect area = flat.labelArea();
    int text = 0, outside = 0;
    for (int y = 0; y < 45; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool red = (fresh.At(x, y) >> 16) > 0x60;
        const bool inArea = x >= area.left && x < c.width - 2 && y >= area.top && y < area.bottom;
        text += red && inArea;
        outside += red && !inArea;
      }
    }
    EXPECT_GT(text, 20);
    EXPECT_EQ(outside, 0) << "label pixels outside the area or at the window's edge";
    EXPECT_GE(area.left, 0);
    EXPECT_LE(area.bottom, 60);
  }
}

// A recording longer than the point array stays within it and is drawn
// across the whole width.
TEST(LineChartCtrlTest, LongRecordingIsThinnedAcrossTheWholeWidth) {
  CLineChartCtrl chart;
  std::vector<gps::GSensorSample> samples(5000);
  samples[4900].x = 100;  // a jolt near the end
  AddSamples(chart, samples);
  Canvas canvas(500, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());
  EXPECT_EQ(chart.layout().pointCount, chart::kMaxChartPoints);
  int top = 60;
  for (int x = 480; x < 500; ++x) {
    if (const std::vector<int> rows = canvas.RedRows(x); !rows.empty()) top = std::min(top, rows.front());
  }
  EXPECT_EQ(top, 10) << "the jolt near x = 490 stays visible";
  chart.SetPosition(4999);
  chart.PaintTick(canvas.cr());  // reads the last ten points of the thinned array
}

TEST(LineChartCtrlTest, HarshEventsGetRedTicksAlongTheTop) {
  CLineChartCtrl chart;
  chart.SetHarshThreshold(1400);
  std::vector<gps::GSensorSample> samples(10, gps::GSensorSample{0, 0, 1000});
  samples[6] = {300, 0, 1420};  // |g| = 1451
  AddSamples(chart, samples);
  EXPECT_EQ(chart.harshSeconds(), std::vector<int32_t>{6});
  Canvas canvas(200, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());
  EXPECT_TRUE(canvas.IsRed(121, 2)) << "tick at second 6 (x = 120)";
  EXPECT_FALSE(canvas.IsRed(61, 2)) << "none at an ordinary second";

  chart.SetHarshThreshold(0);  // off
  chart.ComputeCurve();
  EXPECT_TRUE(chart.harshSeconds().empty());
}

TEST(LineChartCtrlTest, HarshThresholdComesFromTheConfiguration) {
  TempFolder folder("chart_config");
  const std::string path = folder.File("dozured.cfg");
  EXPECT_EQ(chart::ReadHarshThreshold(path), chart::kDefaultHarshThreshold);
  std::ofstream(path) << "[play_param]\nharsh_event=1800\n";
  EXPECT_EQ(chart::ReadHarshThreshold(path), 1800);
  std::ofstream(path) << "[play_param]\nharsh_event=-5\n";
  EXPECT_EQ(chart::ReadHarshThreshold(path), 0);
}

TEST(LineChartCtrlTest, ClickPositionGivesTheSecondUnderIt) {
  CLineChartCtrl chart;
  EXPECT_EQ(chart.SecondAt(10), -1) << "no curve, nothing to seek to";
  AddSamples(chart, std::vector<gps::GSensorSample>(120));
  Canvas canvas(240, 60);
  chart.PaintFull(canvas.cr(), canvas.Client());
  EXPECT_EQ(chart.SecondAt(0), 0);
  EXPECT_EQ(chart.SecondAt(121), 60);
  EXPECT_EQ(chart.SecondAt(239), 119);
  EXPECT_EQ(chart.SecondAt(5000), 119);
  EXPECT_EQ(chart.SecondAt(-3), 0);
}

}  // namespace
