#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/file_system.h"
#include "platform/posix/io_thread.h"

namespace vorl {
namespace {

// fopen's modes create files with these permissions, less the umask.
constexpr mode_t kNewFileMode = 0666;
// Reads go to the back half of the read buffer, and read as much as that half
// holds; the bytes carried over from the last read (fewer than a half, the
// longest piece) are put right in front of them.
std::size_t ReadSize(const IoBuffer& buffer) { return buffer.capacity() / 2; }
static_assert(kIoBufferCapacity / 2 == kIoBufferSize);

}  // namespace

File::File() = default;

File::File(int descriptor) : descriptor_(descriptor) {}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    readErrno_ = std::exchange(other.readErrno_, 0);
    readEnded_ = std::exchange(other.readEnded_, false);
    readBuffer_ = std::move(other.readBuffer_);
    readSpare_ = std::move(other.readSpare_);
    readAhead_ = std::move(other.readAhead_);
    readAheadInFlight_ = std::exchange(other.readAheadInFlight_, false);
    readStart_ = std::exchange(other.readStart_, 0);
    readEnd_ = std::exchange(other.readEnd_, 0);
    zeroFound_ = std::exchange(other.zeroFound_, kNoZero);
    zeroSearched_ = std::exchange(other.zeroSearched_, 0);
    writeBuffer_ = std::move(other.writeBuffer_);
    writePending_ = std::exchange(other.writePending_, 0);
    writeSpare_ = std::move(other.writeSpare_);
    writeBehind_ = std::move(other.writeBehind_);
    writeInFlight_ = std::exchange(other.writeInFlight_, false);
    writeErrno_ = std::exchange(other.writeErrno_, 0);
  }
  return *this;
}

File::~File() { Close(); }

int File::Open(const char* path, int flags, File& file) {
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC, kNewFileMode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  file = File(descriptor);
  return 0;
}

int File::OpenSource(const char* path, File& file) {
  const int error = Open(path, O_RDONLY, file);
  if (error != 0) return error;
  struct stat status;
  if (::fstat(file.descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    file.Close();
    return EISDIR;
  }
  return 0;
}

int File::OpenOwn(const char* path, int flags, File& file) {
  const bool empty = (flags & O_TRUNC) != 0;
  // O_NONBLOCK only keeps the open of a FIFO from waiting; what is read and
  // written later must block as usual.
  if (const int error = Open(path, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK, file)) {
    return error;
  }
  int error = 0;
  struct stat status;
  const int statusFlags = ::fcntl(file.descriptor_, F_GETFL);
  if (statusFlags < 0 || ::fcntl(file.descriptor_, F_SETFL, statusFlags & ~O_NONBLOCK) != 0 ||
      ::fstat(file.descriptor_, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  } else if (empty && status.st_nlink > 1) {
    error = EMLINK;
  } else if (empty && status.st_size != 0 && ::ftruncate(file.descriptor_, 0) != 0) {
    error = errno;
  }
  if (error != 0) file.Close();
  return error;
}

int File::OpenRead(const char* path, File& file) { return OpenOwn(path, O_RDONLY, file); }

int File::CreateReadWrite(const char* path, File& file) {
  return OpenOwn(path, O_RDWR | O_CREAT | O_TRUNC, file);
}

int File::CreateWrite(const char* path, File& file) {
  return OpenOwn(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int File::OpenUpdate(const char* path, File& file) { return OpenOwn(path, O_RDWR, file); }

int File::CreateUnnamedBeside(const char* path, File& file) {
  // The name is given later through the descriptor's entry in /proc, which a
  // run either has or has not.
  static const int kProcError = ::access("/proc/self/fd", X_OK) == 0 ? 0 : errno;
  if (kProcError != 0) return kProcError;
  char directory[PATH_MAX] = ".";
  if (const char* slash = std::strrchr(path, '/')) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return ENAMETOOLONG;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  return Open(directory, O_RDWR | O_TMPFILE, file);
}

int File::LinkAs(const char* path) {
  char descriptorPath[64];
  std::snprintf(descriptorPath, sizeof descriptorPath, "/proc/self/fd/%d", descriptor_);
  if (::linkat(AT_FDCWD, descriptorPath, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno == EEXIST ? kRenameTargetExists : errno;
}

bool File::Refill() {
  if (readEnded_ || readErrno_ != 0) return false;
  // The thread's write moves the position that the read starts at.
  AwaitWriteBehind();
  const std::size_t unread = readEnd_ - readStart_;
  const std::size_t readSize = ReadSize(readBuffer_);
  const std::size_t start = readSize - unread;
  IoThread::Outcome outcome;
  if (readAheadInFlight_) {
    readAheadInFlight_ = false;
    outcome = readAhead_->Wait();
    std::memcpy(readSpare_.data() + start, readBuffer_.data() + readStart_, unread);
    std::swap(readBuffer_, readSpare_);
  } else {
    char* buffer = readBuffer_.data();
    std::memmove(buffer + start, buffer + readStart_, unread);
    const ssize_t count = ReadSome(descriptor_, buffer + readSize, readSize);
    if (count < 0) {
      outcome.error = errno;
    } else {
      outcome.count = static_cast<std::size_t>(count);
    }
  }
  // What is known of zero bytes moves with the carried bytes.
  if (zeroFound_ != kNoZero && zeroFound_ >= readStart_) {
    zeroFound_ = zeroFound_ - readStart_ + start;
  } else {
    zeroFound_ = kNoZero;
  }
  zeroSearched_ = zeroSearched_ > readStart_ ? zeroSearched_ - readStart_ + start : start;
  readStart_ = start;
  readEnd_ = readSize;
  if (outcome.error != 0) {
    readErrno_ = outcome.error;
    return false;
  }
  if (outcome.count == 0) {
    readEnded_ = true;
    return false;
  }
  readEnd_ += outcome.count;
  // A read that filled its room means a large file: the next read goes on
  // while these bytes are decoded.
  if (outcome.count == kIoBufferSize) StartReadAhead();
  return true;
}

void File::StartReadAhead() {
  // Only a large buffer gets a thread, and only one as large as itself.
  if (readBuffer_.capacity() != kIoBufferCapacity) return;
  if (!readAhead_) {
    if (!readSpare_.Acquire()) return;
    readAhead_.reset(new (std::nothrow) IoThread);
    if (!readAhead_ || !readAhead_->Start()) {
      readAhead_.reset();
      readSpare_.Release();
      return;
    }
  }
  readAhead_->BeginRead(descriptor_, readSpare_.data() + kIoBufferSize, kIoBufferSize);
  readAheadInFlight_ = true;
}

void File::AwaitReadAhead() {
  if (!readAheadInFlight_) return;
  // The outcome stays with the thread for the Refill that takes its bytes.
  [[maybe_unused]] const IoThread::Outcome outcome = readAhead_->Wait();
}

std::size_t File::FindZero(std::size_t from, std::size_t to) {
  if (zeroFound_ != kNoZero && zeroFound_ >= from) return zeroFound_ < to ? zeroFound_ : kNoZero;
  const std::size_t start = std::max(from, zeroSearched_);
  const char* buffer = readBuffer_.data();
  const void* zero = start < to ? std::memchr(buffer + start, '\0', to - start) : nullptr;
  if (zero == nullptr) {
    zeroFound_ = kNoZero;
    zeroSearched_ = std::max(zeroSearched_, to);
  } else {
    zeroFound_ = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    zeroSearched_ = zeroFound_ + 1;
  }
  return zeroFound_;
}

bool File::NextPiece(std::size_t maxLength, const char*& piece, std::size_t& length,
                     std::size_t& textLength) {
  // Where memory is short, a small buffer does, with shorter pieces.
  if (!readBuffer_ && !readBuffer_.AcquireAny()) {
    readErrno_ = ENOMEM;
    return false;
  }
  maxLength = std::clamp<std::size_t>(maxLength, 1, ReadSize(readBuffer_));
  std::size_t searched = 0;  // bytes already known to hold no line feed
  for (;;) {
    const char* start = readBuffer_.data() + readStart_;
    const std::size_t span = std::min(readEnd_ - readStart_, maxLength);
    const void* lineFeed =
        span > searched ? std::memchr(start + searched, '\n', span - searched) : nullptr;
    if (lineFeed != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start) + 1;
      break;
    }
    searched = span;
    if (span == maxLength) {
      length = span;
      break;
    }
    // The piece runs past the buffered bytes: read more behind them.
    if (!Refill()) {
      if (readErrno_ != 0 || readEnd_ == readStart_) return false;
      length = readEnd_ - readStart_;
      break;
    }
  }
  piece = readBuffer_.data() + readStart_;
  const std::size_t zero = FindZero(readStart_, readStart_ + length);
  textLength = zero != kNoZero ? zero - readStart_ : length;
  readStart_ += length;
  return true;
}

bool File::ReadRawLine(char* buffer, int bound) {
  if (bound < 2) return false;
  const char* piece;
  std::size_t length;
  std::size_t textLength;
  if (!NextPiece(static_cast<std::size_t>(bound) - 1, piece, length, textLength)) return false;
  std::memcpy(buffer, piece, length);
  buffer[length] = '\0';
  return true;
}

bool File::BufferWrites() { return writeBuffer_.Acquire(); }

void File::AwaitWriteBehind() {
  if (!writeInFlight_) return;
  writeInFlight_ = false;
  const int error = writeBehind_->Wait().error;
  if (writeErrno_ == 0) writeErrno_ = error;
}

int File::PassOnFullBuffer() {
  AwaitReadAhead();
  if (!writeBehind_ && writeSpare_.Acquire()) {
    writeBehind_.reset(new (std::nothrow) IoThread);
    if (writeBehind_ && !writeBehind_->Start()) writeBehind_.reset();
    if (!writeBehind_) writeSpare_.Release();
  }
  if (!writeBehind_) return Flush();
  AwaitWriteBehind();
  if (writeErrno_ != 0) {
    // After a failed write the bytes behind it are given up as well: they
    // would land where the lost ones belong.
    writePending_ = 0;
    return std::exchange(writeErrno_, 0);
  }
  writeBehind_->BeginWrite(descriptor_, writeBuffer_.data(), std::exchange(writePending_, 0));
  writeInFlight_ = true;
  std::swap(writeBuffer_, writeSpare_);
  return 0;
}

int File::Write(const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  AwaitReadAhead();
  if (!writeBuffer_) return WriteAll(descriptor_, bytes, length);
  if (length >= kIoBufferSize) {
    // A write as large as the buffer gains nothing from a copy.
    if (const int error = Flush()) return error;
    return WriteAll(descriptor_, bytes, length);
  }
  if (writePending_ + length > kIoBufferSize) {
    if (const int error = PassOnFullBuffer()) return error;
  }
  std::memcpy(writeBuffer_.data() + writePending_, bytes, length);
  writePending_ += length;
  return 0;
}

void* File::WriteSpace(std::size_t size, int& error) {
  error = 0;
  if (!writeBuffer_) return nullptr;
  if (writePending_ + size > kIoBufferSize) {
    error = PassOnFullBuffer();
    if (error != 0) return nullptr;
  }
  return writeBuffer_.data() + writePending_;
}

int File::Flush() {
  AwaitReadAhead();
  AwaitWriteBehind();
  // The bytes are given up whether or not they arrive: a failure is reported
  // once, by this call.
  const std::size_t pending = std::exchange(writePending_, 0);
  if (writeErrno_ != 0) return std::exchange(writeErrno_, 0);
  return pending == 0 ? 0 : WriteAll(descriptor_, writeBuffer_.data(), pending);
}

int File::Seek(long long offset) {
  const int error = Flush();
  readAheadInFlight_ = false;  // its bytes are not the ones after `offset`
  readStart_ = readEnd_ = 0;
  readEnded_ = false;
  zeroFound_ = kNoZero;
  zeroSearched_ = 0;
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
  return error;
}

long long File::Length() {
  AwaitWriteBehind();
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
  const int flushError = Flush();
  const int closeResult = ::close(std::exchange(descriptor_, -1));
  const int closeError = closeResult == 0 ? 0 : errno;
  readAhead_.reset();
  readAheadInFlight_ = false;
  readBuffer_.Release();
  readSpare_.Release();
  writeBehind_.reset();
  writeBuffer_.Release();
  writeSpare_.Release();
  readStart_ = readEnd_ = 0;
  readErrno_ = 0;
  readEnded_ = false;
  zeroFound_ = kNoZero;
  zeroSearched_ = 0;
  return flushError != 0 ? flushError : closeError;
}

}  // namespace vorl
