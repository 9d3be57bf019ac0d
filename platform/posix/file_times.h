// The times in a file's status, which systems spell differently: POSIX names
// them st_mtim and st_ctim, Apple's systems st_mtimespec and st_ctimespec.
// Nothing else of the program reads those fields: CMake picks the file that
// reads them for the system at hand.
#pragma once

#include <sys/stat.h>

namespace vorl {

// A time of a file, in seconds and nanoseconds since the epoch.
struct FileTime {
  long long seconds = 0;
  long long nanoseconds = 0;
};

// When the file's data were last modified (st_mtim).
[[nodiscard]] FileTime ModifiedTime(const struct stat& status);

// When the file's status last changed (st_ctim).
[[nodiscard]] FileTime ChangedTime(const struct stat& status);

}  // namespace vorl
