#include "decode/read_line.h"

#include <cstring>

namespace vorl {

char* ReadLine(char* buffer, int bound, File& stream) {
  if (!stream.ReadRawLine(buffer, bound)) return nullptr;
  // The string ends at its first zero byte, so a NUL inside a line hides the
  // rest of it, line end included.
  if (char* lineFeed = std::strrchr(buffer, '\n')) *lineFeed = '\0';
  if (char* carriageReturn = std::strrchr(buffer, '\r')) *carriageReturn = '\0';
  return buffer;
}

}  // namespace vorl
