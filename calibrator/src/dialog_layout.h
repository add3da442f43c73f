#pragma once
// Client layout of the calibration dialog, window pixels.

#include "calibration_steps.h"

namespace kalibro {

// The title strip (kTitleHeight), a frame area as large as either display
// scale needs, and the panel below it.
constexpr int kDialogWidth = 800;
constexpr int kFrameAreaHeight = 600;
constexpr int kPanelHeight = 78;
constexpr int kDialogHeight = kTitleHeight + kFrameAreaHeight + kPanelHeight;
// Where the picture, the circle and its handles are shown.
constexpr platform::RECT kFrameArea{0, kTitleHeight, kDialogWidth, kTitleHeight + kFrameAreaHeight};
// The title buttons' window at the right end of the title strip.
constexpr int kTitleWindowWidth = 66;

}  // namespace kalibro
