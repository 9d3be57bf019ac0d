// The Linux forms of platform/posix/linux_calls.h.
#include "platform/posix/linux_calls.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vorl {
namespace {

// fopen's modes create files with these permissions, less the umask.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

int OpenUnnamedFile(const char* directory) {
  // The name is given later through the descriptor's entry in /proc, which a
  // run either has or has not.
  static const int kProcError = ::access("/proc/self/fd", X_OK) == 0 ? 0 : errno;
  if (kProcError != 0) {
    errno = kProcError;
    return -1;
  }
  int descriptor;
  do {
    descriptor = ::open(directory, O_RDWR | O_TMPFILE | O_CLOEXEC, kNewFileMode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int LinkOpenFile(int descriptor, const char* path) {
  char descriptorPath[64];
  std::snprintf(descriptorPath, sizeof descriptorPath, "/proc/self/fd/%d", descriptor);
  return ::linkat(AT_FDCWD, descriptorPath, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int RenameExclusive(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

bool IsRegularEntry(const dirent& entry) {
  // What the entry tells of its kind saves a stat per file; a link is
  // followed, and a file system that does not tell is asked.
  switch (entry.d_type) {
    case DT_REG:
      return true;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status;
      return ::stat(entry.d_name, &status) == 0 && S_ISREG(status.st_mode);
    }
    default:
      return false;
  }
}

bool FirstByteIsCached(int descriptor) {
  char first;
  iovec vector{&first, 1};
  return ::preadv2(descriptor, &vector, 1, 0, RWF_NOWAIT) == 1;
}

bool CanAdviseWillNeed() { return true; }

bool AdviseWillNeed(int descriptor, long long offset, long long length) {
  return ::posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                         POSIX_FADV_WILLNEED) == 0;
}

int BindAbstractName(const char* name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name follows a first byte 0, which puts it in the abstract namespace;
  // its length is the address's, without a terminating 0.
  const std::size_t length = std::strlen(name);
  if (length + 1 > sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path + 1, name, length);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

}  // namespace vorl
