/*
 * Paints the G-sensor chart into its native window and turns that window's messages into paints
 * and seeks. WindowProcedure reaches the chart through g_chart, which CreateChartWindow sets. A
 * paint either lays everything out again (PaintFull) or, when ShowSecond asked for it and the size
 * is unchanged, repaints only TickArea from the last layout (PaintTick). Both end in PaintChart,
 * which draws the background, baseline, labels, curve and harsh marks, while the clip decides
 * which pixels change. A click maps its x back to a second through the last layout's step.
 */
#include "chart/line_chart_ctrl.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/window.h"
#include "platform/window_messages.h"

namespace chart {
namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// The one chart window of the process and its chart: the window procedure
// reaches the chart through this.
CLineChartCtrl* g_chart = nullptr;

constexpr double kBaselineGrey = 47 / 255.0;
constexpr int kLabelLineHeight = 13;   // pixels between the X, Y and Z labels
constexpr int kLabelFontHeight = 12;   // pixels
constexpr int kLabelInset = 5;         // pixels from the label area's left edge to the text
constexpr int kLabelRightMargin = 3;   // pixels kept free right of the longest label
// TickArea reaches back this many points from the end of the curve.
constexpr int kTickPoints = 10;        // points a tick paint redraws
constexpr int kHarshTickHeight = 8;    // pixels of a harsh-event mark

void FillRect(cairo_t* cr, const ChartRect& r, double red, double green, double blue) {
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

// A 1-pixel line through pixel centres without smoothing, as window
// graphics draw it: every pixel of the curve is pure red.
void Polyline(cairo_t* cr, const ChartPoint* points, size_t count) {
  // An empty layout draws nothing. Every coordinate is offset by half a pixel so that the 1-pixel
  // line covers exactly one pixel row or column.
  if (count == 0) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (size_t i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  // A single point gets a zero-length segment; with the square cap set below, it still strokes one
  // pixel.
  if (count == 1) cairo_rel_line_to(cr, 0, 0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_stroke(cr);
}

// A text layout in the labels' font: Arial, 12 pixels, normal weight.
PangoLayout* NewLabelLayout(cairo_t* cr) {
  // The caller owns the returned layout and must release it with g_object_unref. The size is
  // absolute, in Pango units, so it stays 12 pixels whatever the resolution, and the description
  // can be freed once the layout holds it.
  PangoLayout* text = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Arial");
  pango_font_description_set_absolute_size(font, kLabelFontHeight * PANGO_SCALE);
  pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(text, font);
  pango_font_description_free(font);
  return text;
}

}  // namespace

CLineChartCtrl::CLineChartCtrl() : m_layout(std::make_unique<ChartLayout>()) {}

CLineChartCtrl::~CLineChartCtrl() {
  // Only the chart the window procedure points at clears the pointer, so destroying another chart
  // leaves the active one reachable.
  if (g_chart == this) g_chart = nullptr;
}

void CLineChartCtrl::ClearSamples() {
  m_samples.clear();
  m_curve.clear();
  m_harsh.clear();
}

void CLineChartCtrl::AddSample(int32_t x, int32_t y, int32_t z) { m_samples.push_back({x, y, z}); }

void CLineChartCtrl::ComputeCurve() {
  m_curve = chart::ComputeCurve(m_samples);
  // Both results depend on the threshold in force now; a later SetHarshThreshold has no effect
  // until this runs again.
  m_harsh = gps::HarshSeconds(m_samples, m_harshThreshold);
}

void CLineChartCtrl::DrawLabels(cairo_t* cr, const std::array<std::string, 3>& labels) {
  PangoLayout* text = NewLabelLayout(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  for (size_t i = 0; i < labels.size(); ++i) {
    pango_layout_set_text(text, labels[i].c_str(), -1);
    // Lines are stacked 13 pixels apart from the label area's top, 5 pixels in from its left edge.
    cairo_move_to(cr, m_labelArea.left + kLabelInset, m_labelArea.top + int(i) * kLabelLineHeight);
    pango_cairo_show_layout(cr, text);
  }
  g_object_unref(text);
}

// The designed label box, widened to the left for a longer label and made
// as tall as the three lines really are, so that a tick clears every pixel
// an earlier label left.
ChartRect CLineChartCtrl::MeasureLabelArea(cairo_t* cr) const {
  // Reads the layout, so LayOutChart must already have run for the current client rectangle.
  // Example: a right edge of 400 and a widest label of 80 pixels give min(325, 400 - 3 - 80 - 5) =
  // 312 as the left edge, never left of the window. The bottom grows to top + 26 + line height,
  // never below the window.
  const ChartLayout& l = *m_layout;
  PangoLayout* text = NewLabelLayout(cr);
  int widest = 0, lineHeight = 0;
  for (const std::string& label : LongestLabels(m_samples)) {
    int width = 0, height = 0;
    pango_layout_set_text(text, label.c_str(), -1);
    pango_layout_get_pixel_size(text, &width, &height);
    widest = std::max(widest, width);
    lineHeight = std::max(lineHeight, height);
  }
  g_object_unref(text);
  ChartRect area = l.labelBox;
  area.left = std::max(l.drawing.left, std::min(area.left, l.drawing.right - kLabelRightMargin - widest - kLabelInset));
  area.bottom = std::min(l.drawing.bottom, std::max(area.bottom, area.top + 2 * kLabelLineHeight + lineHeight));
  return area;
}

ChartRect CLineChartCtrl::TickArea() const {
  const ChartLayout& l = *m_layout;
  ChartRect area = m_labelArea;
  // With ten points or fewer only the label area is repainted. Otherwise the area widens left to
  // the tenth-last point and takes the window's full height.
  if (l.pointCount > size_t(kTickPoints)) {
    area.left = std::min(area.left, l.points[l.pointCount - kTickPoints].x);
    area.top = l.drawing.top;
    area.bottom = l.drawing.bottom;
  }
  return area;
}

void CLineChartCtrl::DrawHarshTicks(cairo_t* cr) const {
  if (m_harsh.empty() || m_curve.empty()) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_set_line_width(cr, 2);
  for (const int32_t second : m_harsh) {
    // Ticks use the same horizontal step as the curve, and the 2-pixel line centred on floor + 1
    // covers pixels floor and floor + 1. Example: a step of 0.5 and second 7 give x 4, covering
    // pixels 3 and 4.
    const double x = std::floor(second * m_layout->horizontalStep) + 1;
    cairo_move_to(cr, x, m_layout->drawing.top);
    cairo_line_to(cr, x, m_layout->drawing.top + kHarshTickHeight);
  }
  // All marks go into one path and are stroked together.
  cairo_stroke(cr);
}

void CLineChartCtrl::PaintFull(cairo_t* cr, const ChartRect& client) {
  cairo_save(cr);
  FillRect(cr, client, 1, 1, 1);
  // Order matters: the label area is measured from the new layout, and the paint uses both.
  LayOutChart(client, m_curve, m_layout.get());
  m_labelArea = MeasureLabelArea(cr);
  PaintChart(cr, FullRepaintLabels(m_samples, m_position));
  cairo_restore(cr);
}

void CLineChartCtrl::PaintTick(cairo_t* cr) {
  cairo_save(cr);
  // The clip keeps PaintChart, which redraws everything, from touching pixels outside the tick
  // area; the layout used is the last full one.
  const ChartRect area = TickArea();
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  PaintChart(cr, TickLabels(m_samples, m_position));
  cairo_restore(cr);
}

// Everything of the chart in the last layout, drawn over black; the caller
// clips it to what needs painting.
void CLineChartCtrl::PaintChart(cairo_t* cr, const std::array<std::string, 3>& labels) {
  const ChartLayout& l = *m_layout;
  // The whole drawing rectangle is filled first, so whatever earlier labels or points left there
  // is cleared before the new ones are drawn.
  FillRect(cr, l.drawing, 0, 0, 0);
  cairo_set_source_rgb(cr, kBaselineGrey, kBaselineGrey, kBaselineGrey);
  cairo_set_line_width(cr, 1);
  // The half-pixel offset puts the baseline on exactly one pixel row.
  cairo_move_to(cr, l.drawing.left, l.baselineY + 0.5);
  cairo_line_to(cr, l.drawing.right, l.baselineY + 0.5);
  cairo_stroke(cr);
  DrawLabels(cr, labels);
  Polyline(cr, l.points.data(), l.pointCount);
  DrawHarshTicks(cr);
}

int32_t CLineChartCtrl::SecondAt(int32_t x) const {
  // Example: 300 values in 600 pixels give a step of 2, so x 101 is second 50. An x left of 0 or
  // past the last value is clamped to the first or last second.
  if (m_curve.empty() || m_layout->horizontalStep <= 0) return -1;
  const double second = std::floor(x / m_layout->horizontalStep);
  return static_cast<int32_t>(std::clamp(second, 0.0, double(m_curve.size() - 1)));
}

void CLineChartCtrl::RegisterWindowClass() {
  if (platform::ui::IsWindowClassRegistered(kChartWindowClass)) return;
  // Redraw on any size change and report double-clicks, like the design's class.
  platform::ui::RegisterWindowClass({kChartWindowClass, &CLineChartCtrl::WindowProcedure, platform::CS_VREDRAW | platform::CS_HREDRAW | platform::CS_DBLCLKS});
}

HWND CLineChartCtrl::CreateChartWindow(HWND parent) {
  RegisterWindowClass();
  // Set before the window exists, so that messages sent during creation already reach this chart.
  // The window starts at size 0, and the WM_SIZE of a later resize invalidates it for a full
  // paint.
  g_chart = this;
  platform::ui::WindowSpec spec;
  spec.className = kChartWindowClass;
  spec.title = kChartWindowTitle;
  spec.style = platform::WS_CHILD | platform::WS_VISIBLE;
  spec.x = spec.y = spec.width = spec.height = 0;
  spec.parent = parent;
  m_hWnd = platform::ui::CreateNativeWindow(spec);
  if (m_hWnd) platform::ui::UpdateWindow(m_hWnd);
  return m_hWnd;
}

void CLineChartCtrl::ShowSecond(int32_t second) {
  // The second is stored even without a window, so the next full paint shows it.
  m_position = second;
  if (!platform::IsWindow(m_hWnd)) return;
  const ChartRect area = TickArea();
  const platform::RECT rect{area.left, area.top, area.right, area.bottom};
  // The flag tells the next WM_PAINT that only the tick area needs painting; InvalidateAll clears
  // it again.
  m_tickPending = true;
  platform::ui::InvalidateRect(m_hWnd, &rect);
}

void CLineChartCtrl::InvalidateAll() {
  m_tickPending = false;
  if (platform::IsWindow(m_hWnd)) platform::ui::InvalidateRect(m_hWnd, nullptr);
}

LRESULT CLineChartCtrl::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CLineChartCtrl* chart = g_chart;
  // Messages for any window other than this chart's own get default handling.
  if (!chart || chart->m_hWnd != window) return platform::ui::DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case platform::WM_PAINT: {
      // Here wParam carries the paint's Cairo context.
      auto* cr = reinterpret_cast<cairo_t*>(wParam);
      const platform::RECT client = platform::ui::GetClientRect(window);
      // A pending tick is honoured only while the client size still matches the last layout;
      // otherwise, and for every paint without a pending tick, everything is laid out again.
      const bool tickOnly = chart->m_tickPending && chart->m_layout->drawing.right == client.right &&
                            chart->m_layout->drawing.bottom == client.bottom;
      // Cleared before painting, so that a later paint is never mistaken for a tick.
      chart->m_tickPending = false;
      if (tickOnly) {
        chart->PaintTick(cr);
      } else {
        chart->PaintFull(cr, {client.left, client.top, client.right, client.bottom});
      }
      return 0;
    }
    case platform::WM_SIZE:
      chart->InvalidateAll();
      return 0;
    case platform::WM_LBUTTONDOWN: {
      // The low 16 bits of lParam hold x as a signed value, so a position left of the window stays
      // negative and SecondAt clamps it to the first second.
      const auto x = static_cast<int16_t>(lParam & 0xFFFF);
      const int32_t second = chart->SecondAt(x);
      if (second >= 0 && chart->m_onSeek) chart->m_onSeek(second);
      return 0;
    }
    default:
      return platform::ui::DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace chart
