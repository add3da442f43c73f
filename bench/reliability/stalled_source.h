#pragma once
// A network source that accepts the connection and then sends nothing: the
// time from the server's accept to the engine's error, for an address of
// each scheme.

#include <string>

namespace reliability {

struct StalledSourceFigures {
  std::string scheme;
  double secondsToError = -1;  // from the accept to Init's answer; -1 when it never came
  int code = 0;                // Init's answer
  std::string error;           // the engine's error text
};

StalledSourceFigures MeasureStalledSource(const std::string& scheme);

}  // namespace reliability
