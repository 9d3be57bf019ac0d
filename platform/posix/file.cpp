// What a File does as a whole: the calls that involve both sides, and the
// questions put to the system about the open file.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace vorl {

int File::OpenStandardInput(File& file) {
  const int descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return errno;
  File opened(Descriptor{descriptor});
  file.Close();
  file = std::move(opened);
  return 0;
}

int File::Seek(long long offset) {
  const int error = Flush();
  reader_.Drop();  // what was read, or read ahead, is not what follows `offset`
  if (::lseek(channel_.Settled(), static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
  return error;
}

long long File::Length() {
  struct stat status;
  return ::fstat(channel_.Settled(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

long long File::AvailableSpace() {
  struct statvfs status;
  if (::fstatvfs(channel_.Settled(), &status) != 0) return -1;
  const unsigned long long blocks = status.f_bavail;
  // f_bavail counts fragments of f_frsize bytes; a system that leaves that
  // field 0 counts in blocks of f_bsize.
  const unsigned long long blockSize = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
  if (blockSize != 0 && blocks > static_cast<unsigned long long>(LLONG_MAX) / blockSize) {
    return LLONG_MAX;
  }
  return static_cast<long long>(blocks * blockSize);
}

}  // namespace vorl
