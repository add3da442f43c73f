#pragma once
// The opaque handle of a window of the programs, on its own: interfaces
// that only pass a window along (the playback engine's) need no more than
// this, and none of the registry behind it.

namespace platform {

struct HWND__;
using HWND = HWND__*;

}  // namespace platform
