#pragma once
// The seek slider `sliderPlay` (per mille of the duration) and the time
// label: MySlider tells its owner while the thumb is dragged (message 1127)
// so the label follows the mouse; the arithmetic of the position tick.

#include <cstdint>
#include <string>
#include <vector>

#include "dui/progress.h"

namespace controls {

constexpr platform::UINT kMsgSliderDragging = 1127;  // wParam: the slider, lParam: its value
constexpr int kSliderRange = 1000;                    // per mille
constexpr int kEventMouseMove = 9;
constexpr int kEventButtonDown = 13;

// "HH:MM:SS": the seconds as a UTC time of day ("%X" in the C locale), so a
// day or more wraps the hours.
std::string TimeOfDayText(int64_t seconds);
// "<position> / <duration>".
std::u16string TimeLabelText(int64_t positionSec, int64_t durationSec);
// Slider value for a position; -1 when the duration is not known (0).
int SliderValueFor(int64_t positionSec, int64_t durationSec);
// Position the slider value stands for while it is dragged.
int64_t PositionForSliderValue(int value, int64_t durationSec);

class MySlider : public dui::CSliderUI {
 public:
  explicit MySlider(platform::HWND owner = nullptr) : m_owner(owner) {}
  const char16_t* GetClass() const override { return u"MySlider"; }
  void* GetInterface(const char16_t* name) override;
  void SetOwner(platform::HWND owner) { m_owner = owner; }
  void DoEvent(dui::TEventUI& event) override;

  bool IsDraggingThumb() const { return m_dragging != 0; }

  // Marks along the rail, as slider values (the harsh events of the
  // recording): red ticks drawn over the rail and the thumb.
  void SetMarks(std::vector<int> values);
  const std::vector<int>& marks() const { return m_marks; }
  // The x of a value's mark: where the thumb's centre stands at that value.
  int MarkX(int value) const;
  void PaintStatusImage(cairo_t* cr) override;
  // Cleared only when the slider reports "valuechanged".
  void ClearDragging() { m_dragging = 0; }

 private:
  platform::HWND m_owner;
  uint8_t m_dragging = 0;
  std::vector<int> m_marks;
};

}  // namespace controls
