#pragma once
// Where the engine says what went wrong, and what it is doing when asked.
// Every thread reports through the engine's one Diagnostics:
//   - failures go to the error text that GetErrorText returns, some also
//     to standard output as the host's log expects. The text is overwritten
//     by the next failure and never emptied: a failure of the render thread
//     stays readable whatever the host calls before it asks;
//   - cautions that fail nothing (a damaged packet) go to standard output
//     only, each line whole;
//   - traces of the engine's own work go to standard error, and only when
//     KESTRA_TRACE asks for them.

#include <cstdarg>
#include <mutex>

namespace domeview {

class Diagnostics {
 public:
  static constexpr int kSize = 1024;

  void Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Sets the text and prints the same text on standard output.
  void SetAndPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* c_str() const { return text_; }

  // Standard output only; the error text stays as it is.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Standard error, only when traces are requested.
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  void Write(bool print, const char* format, va_list args);

  std::mutex lock_;
  char text_[kSize] = {};
};

}  // namespace domeview
