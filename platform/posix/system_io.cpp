/*
 * Loops over write and read that restart after a signal (EINTR) and hand a failure back as an
 * errno value in the result.
 */
#include "platform/system_io.h"

#include <unistd.h>

#include <cerrno>

namespace vorl {

int WriteAll(int descriptor, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::write(descriptor, data, length);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero count would leave length as it was and the loop would never end.
    if (count == 0) return ENOSPC;
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

IoOutcome ReadSome(int descriptor, char* data, std::size_t length) {
  IoOutcome outcome;
  ssize_t count;
  do {
    count = ::read(descriptor, data, length);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    outcome.error = errno;
  } else {
    outcome.count = static_cast<std::size_t>(count);
  }
  return outcome;
}

}  // namespace vorl
