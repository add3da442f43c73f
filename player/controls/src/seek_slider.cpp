#include "controls/seek_slider.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace controls {

std::string TimeOfDayText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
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
  return static_cast<int>(positionSec * kSliderRange / durationSec);
}

int64_t PositionForSliderValue(int value, int64_t durationSec) {
  return int64_t{value} * durationSec / kSliderRange;
}

void* MySlider::GetInterface(const char16_t* name) {
  if (std::u16string_view(name) == u"MySlider") return this;
  return CSliderUI::GetInterface(name);
}

void MySlider::DoEvent(dui::TEventUI& event) {
  if (event.Type == kEventButtonDown) m_dragging = 1;
  if (event.Type == kEventMouseMove && m_dragging && m_owner) {
    platform::SendMessage(m_owner, kMsgSliderDragging, reinterpret_cast<platform::WPARAM>(this), GetValue());
  }
  CSliderUI::DoEvent(event);
}

}  // namespace controls
