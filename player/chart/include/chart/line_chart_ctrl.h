#pragma once
// CLineChartCtrl: the G-sensor strip chart below the seek slider. It owns
// the samples of the open recording, their curve and the last layout, and
// paints with Cairo into its own native child window (class "#32775"),
// which the skin hosts in a CWndUI. Everything runs on the UI thread.
//
// Beyond the plain strip chart it marks harsh events (seconds whose
// G-sensor magnitude passes a threshold) with red ticks along the top, and
// a click on the chart asks the owner to seek to the second under the
// pointer.

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/g_sensor_curve.h"
#include "gps/harsh_events.h"
#include "platform/window_registry.h"

namespace chart {

using platform::HWND;

// The window class of the chart and the title of its window.
inline constexpr const char* kChartWindowClass = "#32775";
inline constexpr const char* kChartWindowTitle = "WndImageCalibration";

// The harsh-event threshold (gps/harsh_events.h); 0 turns the marks off.
using gps::kDefaultHarshThreshold;
using gps::ReadHarshThreshold;

class CLineChartCtrl {
 public:
  CLineChartCtrl();
  virtual ~CLineChartCtrl();
  CLineChartCtrl(const CLineChartCtrl&) = delete;
  CLineChartCtrl& operator=(const CLineChartCtrl&) = delete;

  // The skin tag the chart stands for.
  virtual const char16_t* GetClass() const { return u"LineCharUI"; }

  // -- samples (the track builder)
  void ClearSamples();
  void AddSample(int32_t x, int32_t y, int32_t z);
  // Builds the curve and finds the harsh seconds from the samples.
  void ComputeCurve();
  const std::vector<double>& curve() const { return m_curve; }
  const std::vector<gps::GSensorSample>& samples() const { return m_samples; }
  const std::vector<int32_t>& harshSeconds() const { return m_harsh; }
  void SetHarshThreshold(int threshold) { m_harshThreshold = threshold; }
  int harshThreshold() const { return m_harshThreshold; }

  // -- the current second (the one-second timer)
  void SetPosition(int32_t second) { m_position = second; }
  int32_t position() const { return m_position; }

  // -- painting; `client` is the window's client rectangle
  void PaintFull(cairo_t* cr, const ChartRect& client);
  // The labels and the curve's last ten points of the last full layout:
  // everything in TickArea() is painted again, nothing outside it.
  void PaintTick(cairo_t* cr);
  const ChartLayout& layout() const { return *m_layout; }
  // Where the value labels go: measured at the last full paint to hold
  // every label the track can show, inside the window.
  const ChartRect& labelArea() const { return m_labelArea; }
  // What a tick repaints: the label area and the span of the last ten points.
  ChartRect TickArea() const;

  // -- click to seek
  using SeekHandler = std::function<void(int32_t second)>;
  void SetSeekHandler(SeekHandler handler) { m_onSeek = std::move(handler); }
  // The second drawn at window x by the last layout; -1 without a curve.
  int32_t SecondAt(int32_t x) const;

  // -- the native window
  // Registers the class "#32775" (once) with the chart's procedure.
  static void RegisterWindowClass();
  // Creates the chart window as a visible child of `parent` at size 0.
  HWND CreateChartWindow(HWND parent);
  HWND window() const { return m_hWnd; }
  // The timer's part: store the second and repaint the labels and the
  // curve's end (a tick paint), nothing else.
  void ShowSecond(int32_t second);
  // A new track: repaint everything.
  void InvalidateAll();

 private:
  static platform::LRESULT WindowProcedure(HWND window, platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam);
  void PaintChart(cairo_t* cr, const std::array<std::string, 3>& labels);
  void DrawLabels(cairo_t* cr, const std::array<std::string, 3>& labels);
  void DrawHarshTicks(cairo_t* cr) const;
  ChartRect MeasureLabelArea(cairo_t* cr) const;

  std::vector<double> m_curve;
  std::vector<gps::GSensorSample> m_samples;
  std::vector<int32_t> m_harsh;
  int m_harshThreshold = kDefaultHarshThreshold;
  int32_t m_position = 0;
  std::unique_ptr<ChartLayout> m_layout;  // 2,048 points: kept off the stack
  ChartRect m_labelArea;
  SeekHandler m_onSeek;
  HWND m_hWnd = nullptr;
  bool m_tickPending = false;  // the next paint only needs the tick area
};

}  // namespace chart
