#pragma once
// Settings of the converter beyond the parameter record, for hosts that
// know this library (the command-line converter, benchmarks). A host that
// never calls this gets the defaults.

#include "domeconvert/domeconvert.h"

struct DomeconvertOptions {
  const char* preset;  // x264 preset; null: "veryfast"
  int32_t threads;     // threads for decoding, remapping and encoding; 0: one per processor
};

extern "C" {
// Applies to the next Prepare. 0, or non-zero with the error text set (a
// conversion is running).
int DomeconvertSetOptions(ISS_Domeconvert* converter, const DomeconvertOptions* options);
}
