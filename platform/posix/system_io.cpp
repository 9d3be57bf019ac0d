#include "platform/posix/system_io.h"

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
    if (count == 0) return ENOSPC;
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

ssize_t ReadSome(int descriptor, char* data, std::size_t length) {
  ssize_t count;
  do {
    count = ::read(descriptor, data, length);
  } while (count < 0 && errno == EINTR);
  return count;
}

}  // namespace vorl
