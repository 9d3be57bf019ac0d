#include "platform/directory_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorl {

namespace {

// The output directory of most steps is the working directory, which a run
// never leaves: once opened, it stays open for every later step that locks it,
// until the process ends. Each step still takes and releases the lock. An open
// that fails is tried again at the next step, as for any other directory, so
// that one failure does not leave the rest of the run without the lock. Only
// the decoding thread takes the lock.
int WorkingDirectoryDescriptor() {
  static int descriptor = -1;
  if (descriptor < 0) descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return descriptor;
}

}  // namespace

DirectoryLock::DirectoryLock(const char* path) {
  // Only "/" separates directories here: a backslash is part of a name.
  char directory[PATH_MAX] = ".";
  const char* slash = std::strrchr(path, '/');
  if (slash != nullptr) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    descriptor_ = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    descriptor_ = WorkingDirectoryDescriptor();
    shared_ = true;
  }
  if (descriptor_ < 0) return;
  int result;
  do {
    result = ::flock(descriptor_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (!shared_) ::close(descriptor_);
    descriptor_ = -1;
  }
}

DirectoryLock::~DirectoryLock() {
  if (descriptor_ < 0) return;
  if (shared_) {
    ::flock(descriptor_, LOCK_UN);
  } else {
    // Closing the only descriptor of the open directory ends the lock.
    ::close(descriptor_);
  }
}

}  // namespace vorl
