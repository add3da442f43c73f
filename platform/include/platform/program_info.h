#pragma once
// What every command of the suite answers about itself: --version from the
// one version the build sets, and a wrong command line as one line on
// standard error that says what is wrong and where the help is.

#include <cstdio>
#include <string>

#include "kestra/version.h"

namespace platform {

// "NAME (KestraGo) VERSION" on standard output, as GNU programs print it;
// returns the exit status 0.
inline int PrintVersion(const char* program) {
  std::printf("%s (KestraGo) %s\n", program, KESTRA_VERSION);
  return 0;
}

// "NAME: WHAT (see NAME --help)" on standard error; returns the exit status
// 2 of a wrong command line.
inline int CommandLineError(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", program, what.c_str(), program);
  return 2;
}

}  // namespace platform
