/*
 * Chooses the main window's size from four fixed rows by monitor width.
 */
#include "controls/window_size.h"

namespace controls {
namespace {

WindowSizeRow Row(int width, int playlist, int edit, int button) {
  // For example, width 775 gives 775 * 4 / 9 + 114 = 458.
  return {width, width * 4 / 9 + 114, playlist, edit, button};
}

}  // namespace

WindowSizeRow WindowSizeForMonitor(int w) {
  if (w <= 1024) return Row(775, 225, 193, 201);
  if (w <= 1280) return Row(968, 225, 193, 201);
  if (w <= 1366) return Row(1058, 246, 214, 222);
  return Row(1224, 225, 193, 201);
}

}  // namespace controls
