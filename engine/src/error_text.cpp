/*
 * Keeps the last failure's text in a fixed buffer guarded by one mutex: Set and SetAndPrint format
 * into it through Write, and Clear empties it.
 */
#include "error_text.h"

#include <cstdarg>
#include <cstdio>

namespace domeview {

void ErrorText::Set(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(false, format, args);
  va_end(args);
}

void ErrorText::SetAndPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(true, format, args);
  va_end(args);
}

void ErrorText::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  text_[0] = '\0';
}

// vsnprintf cuts overlong text to kSize-1 characters, still terminated.
void ErrorText::Write(bool print, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vsnprintf(text_, sizeof(text_), format, args);
  if (print) {
    std::fputs(text_, stdout);
    std::fflush(stdout);
  }
}

}  // namespace domeview
