// The version of a file as fstat tells it.
#pragma once

#include <sys/stat.h>

#include "platform/posix/file_times.h"
#include "platform/source_queue.h"

namespace vorl {

// Copies one stat result into a FileVersion, which SourcePrefetch::Take compares with that of the
// file its caller opened, to tell whether the same file still stands under the name.
inline FileVersion VersionOf(const struct stat& status) {
  FileVersion version;
  version.device = static_cast<unsigned long long>(status.st_dev);
  version.inode = static_cast<unsigned long long>(status.st_ino);
  version.size = static_cast<long long>(status.st_size);
  // Both times go in, since a program can set the modification time back after a write, which
  // normally still moves the change time.
  const FileTime modified = ModifiedTime(status);
  const FileTime changed = ChangedTime(status);
  version.modifiedSeconds = modified.seconds;
  version.modifiedNanoseconds = modified.nanoseconds;
  version.changedSeconds = changed.seconds;
  version.changedNanoseconds = changed.nanoseconds;
  return version;
}

}  // namespace vorl
