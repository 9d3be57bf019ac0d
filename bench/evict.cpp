// evict: drops files from the page cache, so that the next read of them comes
// from the disk, as a spool written hours ago does. Used by bench/run --cold.
//
//   evict [--check] PATH...
//
// Each PATH is a file or a directory; a directory stands for every regular file
// under it. Each file is asked out of the cache with posix_fadvise(DONTNEED),
// which drops only pages that are clean: run sync first. With --check, the
// pages still resident afterwards are counted (mincore) and printed as
// "evicted FILES files, BYTES bytes, RESIDENT bytes still cached". Exit status
// 0, or 1 when a path could not be opened or advised.
//
// Only file data leaves the cache. Directory blocks, inodes and names stay,
// since dropping those would take the whole machine's caches (drop_caches)
// from under everyone else's work.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Totals {
  long long files = 0;
  long long bytes = 0;
  long long resident = 0;
  bool failed = false;
};

// Bytes of the open file `descriptor` (of `size` bytes) that are in the page cache.
long long ResidentBytes(int descriptor, long long size) {
  if (size <= 0) return 0;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
  if (map == MAP_FAILED) return -1;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t pages = (static_cast<std::size_t>(size) + page - 1) / page;
  std::vector<unsigned char> present(pages);
  long long resident = 0;
  if (::mincore(map, static_cast<std::size_t>(size), present.data()) == 0) {
    for (unsigned char flag : present) resident += (flag & 1) != 0 ? page : 0;
  } else {
    resident = -1;
  }
  ::munmap(map, static_cast<std::size_t>(size));
  return resident;
}

void Evict(const char* path, bool check, Totals& totals) {
  const int descriptor = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    std::fprintf(stderr, "evict: cannot open %s: %s\n", path, std::strerror(errno));
    totals.failed = true;
    return;
  }
  struct stat status;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const int error = ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    if (error != 0) {
      std::fprintf(stderr, "evict: cannot advise %s: %s\n", path, std::strerror(error));
      totals.failed = true;
    }
    ++totals.files;
    totals.bytes += status.st_size;
    if (check) {
      const long long resident = ResidentBytes(descriptor, status.st_size);
      if (resident > 0) totals.resident += resident;
    }
  }
  ::close(descriptor);
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    check = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: evict [--check] PATH...\n");
    return 2;
  }
  Totals totals;
  for (int i = first; i < argc; ++i) {
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      for (fs::recursive_directory_iterator it(argv[i], error), end; !error && it != end;
           it.increment(error)) {
        if (it->is_regular_file(error)) Evict(it->path().c_str(), check, totals);
      }
      if (error) {
        std::fprintf(stderr, "evict: cannot list %s: %s\n", argv[i], error.message().c_str());
        totals.failed = true;
      }
    } else {
      Evict(argv[i], check, totals);
    }
  }
  if (check) {
    std::printf("evicted %lld files, %lld bytes, %lld bytes still cached\n", totals.files,
                totals.bytes, totals.resident);
  }
  return totals.failed ? 1 : 0;
}
