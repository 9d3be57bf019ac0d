// The version of a file as fstat tells it.
#pragma once

#include <sys/stat.h>

#include "platform/source_prefetch.h"

namespace vorl {

// Takes the change time beside the modification time: a write that keeps the size and then has its
// modification time set back still stamps a new change time, so the two versions compare as
// different.
inline FileVersion VersionOf(const struct stat& status) {
  FileVersion version;
  version.device = static_cast<unsigned long long>(status.st_dev);
  version.inode = static_cast<unsigned long long>(status.st_ino);
  version.size = static_cast<long long>(status.st_size);
  version.modifiedSeconds = static_cast<long long>(status.st_mtim.tv_sec);
  version.modifiedNanoseconds = static_cast<long long>(status.st_mtim.tv_nsec);
  version.changedSeconds = static_cast<long long>(status.st_ctim.tv_sec);
  version.changedNanoseconds = static_cast<long long>(status.st_ctim.tv_nsec);
  return version;
}

}  // namespace vorl
