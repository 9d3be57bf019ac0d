/*
 * Formats printf-style messages into the C library's standard output stream and flushes it on
 * request.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

namespace vorl {

void Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stdout, format, arguments);
  va_end(arguments);
}

void FlushOutput() { std::fflush(stdout); }

}  // namespace vorl
