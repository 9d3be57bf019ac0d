#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace vorl {
namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
// fopen's modes create files with these permissions, less the umask.
constexpr mode_t kNewFileMode = 0666;

// Returns a new descriptor, or -1 with errno set.
int OpenDescriptor(const char* path, int flags) {
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC, kNewFileMode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    readErrno_ = std::exchange(other.readErrno_, 0);
    readBuffer_ = std::move(other.readBuffer_);
    readStart_ = std::exchange(other.readStart_, 0);
    readEnd_ = std::exchange(other.readEnd_, 0);
  }
  return *this;
}

File::~File() { Close(); }

int File::Open(const char* path, int flags, File& file) {
  const int descriptor = OpenDescriptor(path, flags);
  if (descriptor < 0) return errno;
  file = File(descriptor);
  return 0;
}

int File::OpenRead(const char* path, File& file) {
  const int error = Open(path, O_RDONLY, file);
  if (error != 0) return error;
  struct stat status;
  if (::fstat(file.descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    file.Close();
    return EISDIR;
  }
  return 0;
}

int File::CreateReadWrite(const char* path, File& file) {
  return Open(path, O_RDWR | O_CREAT | O_TRUNC, file);
}

int File::CreateWrite(const char* path, File& file) {
  return Open(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int File::OpenUpdate(const char* path, File& file) {
  return Open(path, O_RDWR, file);
}

bool File::Refill() {
  if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kReadBufferSize);
  readStart_ = readEnd_ = 0;
  ssize_t count;
  do {
    count = ::read(descriptor_, readBuffer_.get(), kReadBufferSize);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    readErrno_ = errno;
    return false;
  }
  readEnd_ = static_cast<std::size_t>(count);
  return count > 0;
}

bool File::ReadRawLine(char* buffer, int bound) {
  const std::size_t wanted = bound > 1 ? static_cast<std::size_t>(bound) - 1 : 0;
  std::size_t taken = 0;
  while (taken < wanted && readErrno_ == 0) {
    if (readStart_ == readEnd_ && !Refill()) break;
    const char* available = readBuffer_.get() + readStart_;
    const std::size_t span = std::min(readEnd_ - readStart_, wanted - taken);
    const void* lineFeed = std::memchr(available, '\n', span);
    const std::size_t piece =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - available) + 1
                 : span;
    std::memcpy(buffer + taken, available, piece);
    taken += piece;
    readStart_ += piece;
    if (lineFeed) break;
  }
  if (bound > 0) buffer[taken] = '\0';
  // Like fgets: a failed read loses the line, even a partly read one.
  return readErrno_ == 0 && taken > 0;
}

int File::Write(const void* data, std::size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t count = ::write(descriptor_, next, length);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return ENOSPC;
    next += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

int File::Seek(long long offset) {
  readStart_ = readEnd_ = 0;
  return ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

long long File::Length() const {
  struct stat status;
  return ::fstat(descriptor_, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

long long File::AvailableSpace() const {
  struct statvfs status;
  if (::fstatvfs(descriptor_, &status) != 0) return -1;
  const unsigned long long blocks = status.f_bavail;
  const unsigned long long blockSize = status.f_frsize;
  if (blockSize != 0 && blocks > static_cast<unsigned long long>(LLONG_MAX) / blockSize) {
    return LLONG_MAX;
  }
  return static_cast<long long>(blocks * blockSize);
}

int File::Close() {
  if (descriptor_ < 0) return 0;
  const int result = ::close(std::exchange(descriptor_, -1));
  readBuffer_.reset();
  readStart_ = readEnd_ = 0;
  readErrno_ = 0;
  return result == 0 ? 0 : errno;
}

}  // namespace vorl
