#pragma once
// Where the controls of the skinned panel lie in the dialog's client area,
// as "ctrlPanel.xml" lays them out (insets 12/8, 10 pixels between
// children, buttons right-aligned): the tests click them with the real
// pointer from another process.

#include "dialog_layout.h"
#include "platform/ui/win_types.h"

namespace kalibro {

enum PanelButton { kSelectButton, kAutoButton, kSaveButton, kExitButton };

inline platform::POINT PanelButtonCentre(PanelButton button) {
  constexpr int kRight[] = {478, 588, 698, 788};  // right edges in the panel
  constexpr int kWidth[] = {100, 100, 100, 80};
  constexpr int kButtonMiddle = 37;  // 8 inset + 11 padding + 36 / 2
  return {kRight[button] - kWidth[button] / 2, kTitleHeight + kFrameAreaHeight + kButtonMiddle};
}

inline platform::POINT FovEditCentre() { return {12 + 250 + 10 + 32, kTitleHeight + kFrameAreaHeight + 52}; }

}  // namespace kalibro
