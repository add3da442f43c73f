#pragma once
// The converter library's whole contract with its host: the parameter
// record, the progress record, the converter object with its seven
// operations in fixed virtual-table order, and the two exported functions.
//
// A converter turns the views a host set up on a fisheye recording into an
// ordinary flat MP4 (H.264, the recording's sound copied or converted to
// AAC). It needs no display and no GL: the picture is projected on the CPU
// through the same meshes and view transform the playback engine draws with.
//
// Ownership: the host owns the ConvertParams record and its three texts and
// keeps them valid as long as the converter object that received them
// exists. The converter owns everything it allocates; the host destroys it
// only through DestroyDomeconvert (which stops a running conversion and
// removes its unfinished file).
//
// No exception leaves an operation: every failure returns non-zero and
// leaves a text for GetErrorText.

#include <cstddef>
#include <cstdint>

constexpr int kConvertMaxViewports = 4;
constexpr size_t kConvertPathChars = 260;        // fields 0 and 1
constexpr size_t kConvertOutputPathChars = 1024;  // field 2

// 44 fields, zero-filled by the host before it sets them; fields of
// viewports beyond `viewport_count` stay zero. Rectangles are output
// pixels with the origin at the lower-left corner (as the engine's
// viewports). Angles are degrees, zoom the engine's near-plane value.
// An empty calibration path asks for a flat copy: every viewport must then
// have draw mode 0, and each shows the whole picture scaled to it (a rear
// camera's flat recording).
struct ConvertParams {
  char* source_path;       // 0: 260 bytes
  char* calibration_path;  // 1: 260 bytes
  char* output_path;       // 2: 1,024 bytes
  int32_t bit_rate;        // 3: kbit/s of the picture
  int32_t output_width;    // 4
  int32_t output_height;   // 5
  int32_t face;            // 6: 0 up, 1 down, 2 left, 3 right
  int32_t draw_mode[kConvertMaxViewports];  // 7..10
  float pitch[kConvertMaxViewports];        // 11..14
  float yaw[kConvertMaxViewports];          // 15..18
  float roll[kConvertMaxViewports];         // 19..22
  float zoom[kConvertMaxViewports];         // 23..26
  int32_t viewport_count;                   // 27: 1..4
  int32_t x[kConvertMaxViewports];          // 28..31
  int32_t y[kConvertMaxViewports];          // 32..35
  int32_t width[kConvertMaxViewports];      // 36..39
  int32_t height[kConvertMaxViewports];     // 40..43
};

// The layout hosts rely on: three native pointers, then 41 four-byte fields
// in field order.
static_assert(offsetof(ConvertParams, source_path) == 0);
static_assert(offsetof(ConvertParams, calibration_path) == sizeof(void*));
static_assert(offsetof(ConvertParams, output_path) == 2 * sizeof(void*));
static_assert(offsetof(ConvertParams, bit_rate) == 3 * sizeof(void*));
static_assert(offsetof(ConvertParams, draw_mode) == 3 * sizeof(void*) + 4 * 4);
static_assert(offsetof(ConvertParams, pitch) == 3 * sizeof(void*) + 8 * 4);
static_assert(offsetof(ConvertParams, zoom) == 3 * sizeof(void*) + 20 * 4);
static_assert(offsetof(ConvertParams, viewport_count) == 3 * sizeof(void*) + 24 * 4);
static_assert(offsetof(ConvertParams, height) == 3 * sizeof(void*) + 37 * 4);
static_assert(offsetof(ConvertParams, height) + 4 * sizeof(int32_t) == 3 * sizeof(void*) + 41 * 4);
// 188 bytes of fields on 64-bit Linux, padded to 192 by the pointers' alignment.
static_assert(sizeof(ConvertParams) ==
              (3 * sizeof(void*) + 41 * 4 + alignof(ConvertParams) - 1) / alignof(ConvertParams) * alignof(ConvertParams));

struct ConvertProgress {
  int32_t frames_done;        // pictures written so far
  int32_t frames_per_second;  // measured rate, pictures per second
  float percent;              // 0..100, output time against the range asked for
  int32_t remaining_minutes;  // remaining time from the measured rate
  int32_t remaining_seconds;  // 0..59
};
static_assert(sizeof(ConvertProgress) == 20);

struct ConvertTime {
  int32_t minutes;
  int32_t seconds;       // 0..59
  int32_t milliseconds;  // 0..999
};
static_assert(sizeof(ConvertTime) == 12);

class ISS_Domeconvert {
 public:
  // Slot numbers are the virtual-table positions the host relies on.
  // 0 when the record describes a conversion that can run: the source opens
  // and has a picture, the calibration loads, the views project. The record
  // must stay valid while this object exists.
  /* 0 */ virtual int Prepare(ConvertParams* params) = 0;
  // Starts converting [start, end) of the source on a thread of its own and
  // returns; an end of zero (or beyond the source) means to the end, an end
  // before the start is refused.
  /* 1 */ virtual int Convert(ConvertTime start, ConvertTime end) = 0;
  // Ends the conversion: waits for a finished one, stops a running one
  // within a second. A stopped or failed conversion leaves no file (an
  // earlier file of the output's name stays as it was). 0 when the run
  // completed or was stopped here; non-zero when it failed, with the reason
  // in the error text.
  /* 2 */ virtual int Finish() = 0;
  /* 3 */ virtual int GetProgress(ConvertProgress* progress) = 0;
  /* 4 */ virtual int GetLength(ConvertTime* length) = 0;
  // Non-zero while the conversion runs; 0 once it has ended (done, failed
  // or stopped) and after Finish.
  /* 5 */ virtual int IsBusy() = 0;
  // The last error text; empty when nothing failed. Owned by the object.
  /* 6 */ virtual const char* GetErrorText() = 0;
  /* 7 */ virtual ~ISS_Domeconvert() = default;
};

extern "C" {
// A new converter object, or null when it cannot be allocated.
ISS_Domeconvert* CreateDomeconvert();
// Stops a running conversion, removes its unfinished file and destroys the
// object; null is accepted. Always 0.
int DestroyDomeconvert(ISS_Domeconvert* converter);
}
