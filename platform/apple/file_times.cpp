// The times of a file as Apple's systems name them.
#include "platform/posix/file_times.h"

namespace vorl {

FileTime ModifiedTime(const struct stat& status) {
  return {static_cast<long long>(status.st_mtimespec.tv_sec),
          static_cast<long long>(status.st_mtimespec.tv_nsec)};
}

FileTime ChangedTime(const struct stat& status) {
  return {static_cast<long long>(status.st_ctimespec.tv_sec),
          static_cast<long long>(status.st_ctimespec.tv_nsec)};
}

}  // namespace vorl
