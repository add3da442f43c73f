/*
 * Formats seconds as "HH:MM:SS" label text and converts between positions and per-mille slider
 * values both ways. MySlider paints red marks at chosen values over the base slider. From a
 * button-down until the owner calls ClearDragging, it sends the owner kMsgSliderDragging with its
 * value on every mouse move.
 */
#include "controls/seek_slider.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace controls {
namespace {

// The marks: 2 pixels wide, the slider's height less 4 pixels above and
// below, in the red of the chart's harsh-event ticks.
constexpr int kMarkWidth = 2;
constexpr int kMarkInset = 4;
constexpr double kMarkRed = 1, kMarkGreen = 0, kMarkBlue = 0;

}  // namespace

std::string TimeOfDayText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Negative input counts as zero, and whole days drop out: 90061 s keeps 3661 s and prints
  // "01:01:01".
  const int64_t ofDay = seconds % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                static_cast<int>(ofDay % 60));
  return text;
}

std::u16string TimeLabelText(int64_t positionSec, int64_t durationSec) {
  return platform::Utf8ToUtf16(TimeOfDayText(positionSec) + " / " + TimeOfDayText(durationSec));
}

int SliderValueFor(int64_t positionSec, int64_t durationSec) {
  if (durationSec <= 0) return -1;
  // Example: 30 s of 120 s gives 30 * 1000 / 120 = 250.
  return static_cast<int>(positionSec * kSliderRange / durationSec);
}

int64_t PositionForSliderValue(int value, int64_t durationSec) {
  // Integer division truncates: value 250 of 121 s gives 30250 / 1000 = 30.
  return int64_t{value} * durationSec / kSliderRange;
}

void* MySlider::GetInterface(const char16_t* name) {
  if (std::u16string_view(name) == u"MySlider") return this;
  return CSliderUI::GetInterface(name);
}

void MySlider::SetMarks(std::vector<int> values) {
  // Setting the same marks again skips the repaint.
  if (values == m_marks) return;
  m_marks = std::move(values);
  Invalidate();
}

int MySlider::MarkX(int value) const {
  // The thumb's centre travels over the width less one thumb. With width 200, thumb 10, range
  // 0..1000 and value 500, the mark lands 5 + 190 * 500 / 1000 = 100 pixels right of the left
  // edge.
  const int span = std::max(1, GetMaxValue() - GetMinValue());
  const int travel = std::max(0, GetWidth() - GetThumbSize().cx);
  return GetPos().left + GetThumbSize().cx / 2 +
         static_cast<int>(static_cast<long long>(travel) * (value - GetMinValue()) / span);
}

void MySlider::PaintStatusImage(cairo_t* cr) {
  CSliderUI::PaintStatusImage(cr);
  if (m_marks.empty()) return;
  const platform::RECT& rc = GetPos();
  const int height = std::max(2, (rc.bottom - rc.top) - 2 * kMarkInset);
  cairo_save(cr);
  cairo_set_source_rgb(cr, kMarkRed, kMarkGreen, kMarkBlue);
  // Every mark joins one path, filled once after the base paint, so the marks cover both rail and
  // thumb.
  for (const int value : m_marks) cairo_rectangle(cr, MarkX(value) - kMarkWidth / 2, rc.top + kMarkInset, kMarkWidth, height);
  cairo_fill(cr);
  cairo_restore(cr);
}

void MySlider::DoEvent(dui::TEventUI& event) {
  if (event.Type == kEventButtonDown) m_dragging = 1;
  if (event.Type == kEventMouseMove && m_dragging && m_owner) {
    // The value sent is the one from before the base class handles this move.
    platform::SendMessage(m_owner, kMsgSliderDragging, reinterpret_cast<platform::WPARAM>(this), GetValue());
  }
  CSliderUI::DoEvent(event);
}

}  // namespace controls
