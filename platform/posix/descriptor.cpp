#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace vorl {

int Descriptor::Close() {
  if (value_ < 0) return 0;
  // Not retried on EINTR: the descriptor is gone whatever close returns.
  return ::close(std::exchange(value_, -1)) == 0 ? 0 : errno;
}

}  // namespace vorl
