// What of a file the page cache holds, for tests of reading ahead.
#pragma once

#include <string>

namespace vorl::test {

// Writes the file at `path` back to the disk and drops its data from the page
// cache (fdatasync, then posix_fadvise DONTNEED). False when the system would
// not; a file system that keeps everything in memory (tmpfs) keeps it cached.
bool DropFromPageCache(const std::string& path);

// Bytes of the file at `path` that the page cache holds (mincore), whole pages;
// -1 when it cannot be told.
long long CachedBytes(const std::string& path);

}  // namespace vorl::test
