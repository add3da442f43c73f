/*
 * Formats the engine's error text and its console lines: Set and SetAndPrint pass their arguments
 * to Write, which overwrites the fixed buffer under the one mutex, while Print and Trace write
 * lines without touching that text.
 */
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "platform/trace.h"

namespace domeview {

void Diagnostics::Set(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(false, format, args);
  va_end(args);
}

void Diagnostics::SetAndPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(true, format, args);
  va_end(args);
}

// Overlong text is cut to kSize-1 characters and stays terminated; printing under the same mutex
// keeps this line whole among the lines of Print.
void Diagnostics::Write(bool print, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vsnprintf(text_, sizeof(text_), format, args);
  if (print) {
    std::fputs(text_, stdout);
    std::fflush(stdout);
  }
}

void Diagnostics::Print(const char* format, ...) {
  // Formatted whole first, so that lines of different threads never mix.
  char line[kSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(lock_);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void Diagnostics::Trace(const char* format, ...) {
  if (!platform::TraceRequested()) return;
  va_list args;
  va_start(args, format);
  platform::PrefixedTraceV("domeview: ", format, args);
  va_end(args);
}

}  // namespace domeview
