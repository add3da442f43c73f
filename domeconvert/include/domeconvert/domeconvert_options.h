#pragma once
// Settings of the converter beyond the parameter record, for hosts that
// know this library (the command-line converter, benchmarks). A host that
// never calls this gets the defaults.

#include "domeconvert/domeconvert.h"

struct DomeconvertOptions {
  const char* preset;  // x264 preset; null: "veryfast"
  int32_t threads;     // threads for decoding, remapping and encoding; 0: one per processor
  // A caption burned into the picture: the date and time of each second's
  // GPS record, the speed and the position.
  int32_t caption;          // non-zero: burn it in
  int32_t speed_unit;       // 0 km/h, 1 mph
  const char* hemispheres;  // "N,S,E,W" in the user's language; null: those letters
};

extern "C" {
// Applies to the next Prepare. 0, or non-zero with the error text set (a
// conversion is running).
int DomeconvertSetOptions(ISS_Domeconvert* converter, const DomeconvertOptions* options);
}
