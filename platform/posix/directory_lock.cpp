#include "platform/directory_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorl {

DirectoryLock::DirectoryLock(const char* path) {
  // Only "/" separates directories here: a backslash is part of a name.
  char directory[PATH_MAX] = ".";
  if (const char* slash = std::strrchr(path, '/')) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  descriptor_ = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) return;
  int result;
  do {
    result = ::flock(descriptor_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

DirectoryLock::~DirectoryLock() {
  // Closing the only descriptor of the open directory ends the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace vorl
