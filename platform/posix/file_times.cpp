// The times of a file as POSIX.1-2008 names them, as Linux and the BSDs have them.
#include "platform/posix/file_times.h"

namespace vorl {

FileTime ModifiedTime(const struct stat& status) {
  return {static_cast<long long>(status.st_mtim.tv_sec),
          static_cast<long long>(status.st_mtim.tv_nsec)};
}

FileTime ChangedTime(const struct stat& status) {
  return {static_cast<long long>(status.st_ctim.tv_sec),
          static_cast<long long>(status.st_ctim.tv_nsec)};
}

}  // namespace vorl
