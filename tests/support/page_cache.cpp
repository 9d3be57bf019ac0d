/*
 * Empties the page cache of one file and measures how much of it is cached, each call opening the
 * file for itself.
 */
#include "tests/support/page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vorl::test {

bool DropFromPageCache(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  // The sync comes first because POSIX_FADV_DONTNEED does not drop dirty pages.
  const bool dropped =
      fdatasync(descriptor) == 0 && posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED) == 0;
  close(descriptor);
  return dropped;
}

long long CachedBytes(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status;
  long long cached = -1;
  // An empty file is answered here, since mmap rejects a length of zero.
  if (fstat(descriptor, &status) == 0 && status.st_size == 0) {
    cached = 0;
  } else if (fstat(descriptor, &status) == 0) {
    const auto length = static_cast<std::size_t>(status.st_size);
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    if (map != MAP_FAILED) {
      const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      // mincore fills one byte per page, so the count rounds up: 5000 bytes in 4096-byte pages
      // need 2 entries, and count as 8192 when both are resident.
      std::vector<unsigned char> present((length + page - 1) / page);
      if (mincore(map, length, present.data()) == 0) {
        cached = 0;
        for (unsigned char flag : present) {
          if ((flag & 1) != 0) cached += static_cast<long long>(page);
        }
      }
      munmap(map, length);
    }
  }
  close(descriptor);
  return cached;
}

}  // namespace vorl::test
