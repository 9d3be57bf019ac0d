// Files on POSIX: the opens by intent over open(2), and the calls on an open
// descriptor. An OsHandle holds the descriptor as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/os.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_version.h"
#include "platform/posix/kernel_extras.h"
#include "platform/source_queue.h"

namespace vorl {
namespace {

// fopen's modes create files with these permissions, less the umask.
constexpr mode_t kNewFileMode = 0666;

// Calls `open` (a descriptor, or -1 with errno set), and where it failed for
// want of descriptors while helper threads held some, calls it again once they
// have given all theirs back and while they take no more.
template <typename Opener>
int OpenMakingRoom(Opener open) {
  const int descriptor = open();
  if (descriptor >= 0) return descriptor;
  const int error = errno;
  if ((error != EMFILE && error != ENFILE) || !HelperFilesPause::Held()) {
    errno = error;
    return -1;
  }
  HelperFilesPause pause;
  SourceQueue::GiveBackFiles();
  pause.WaitUntilNoneHeld();
  return open();
}

// Opens `path` with the open flags `flags` into `handle`; 0 or errno.
int OpenWithFlags(const char* path, int flags, OwnedHandle& handle) {
  const int descriptor = OpenMakingRoom([path, flags] {
    int opened;
    do {
      opened = ::open(path, flags | O_CLOEXEC, kNewFileMode);
    } while (opened < 0 && errno == EINTR);
    return opened;
  });
  if (descriptor < 0) return errno;
  handle = OwnedHandle(descriptor);
  return 0;
}

int OpenSource(const char* path, OpenedFile& opened) {
  if (const int error = OpenWithFlags(path, O_RDONLY, opened.handle)) return error;
  struct stat status;
  if (::fstat(DescriptorOf(opened.handle.get()), &status) != 0) return 0;
  if (S_ISDIR(status.st_mode)) {
    opened.handle.Close();
    return EISDIR;
  }
  // Read already, where this very version was read ahead.
  IoBuffer content;
  std::size_t length = 0;
  if (S_ISREG(status.st_mode) && SourceQueue::Take(path, VersionOf(status), content, length)) {
    opened.content = std::move(content);
    opened.contentLength = length;
  }
  return 0;
}

int OpenStandardInput(OpenedFile& opened) {
  const int descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return errno;
  opened.handle = OwnedHandle(descriptor);
  return 0;
}

// Opens one of the program's own files with `flags` as platform/file.h says;
// O_TRUNC in `flags` empties the file once it is known to be safe to.
int OpenOwn(const char* path, int flags, OpenedFile& opened) {
  const bool empty = (flags & O_TRUNC) != 0;
  // Where nothing stands under `path`, the file made here is a new regular
  // file with one name and no bytes: none of the checks below can refuse it,
  // and its open cannot wait. Anything else (a file left there, a link, a
  // failure) takes the way below, which gives its own outcome.
  if ((flags & O_CREAT) != 0 &&
      OpenWithFlags(path, (flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW, opened.handle) == 0) {
    opened.lengthAtOpen = 0;
    return 0;
  }
  // O_NONBLOCK only keeps the open of a FIFO from waiting; what is read and
  // written later must block as usual. It also makes an open for writing fail
  // (EWOULDBLOCK) where the file is a source read ahead under a read lease,
  // by this run or another one in the same directory, and starts the lease's
  // break: this run's read ahead gives its files up, another's gives its
  // lease up a moment later, and the open is made again until then.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK;
  int openError = OpenWithFlags(path, openFlags, opened.handle);
  if (openError == EWOULDBLOCK && (flags & O_ACCMODE) != O_RDONLY) {
    SourceQueue::GiveBackFiles();
    // A holder that never gives its lease up fails the open after a second,
    // as it failed at once before.
    constexpr int kLeaseWaits = 1000;
    constexpr timespec kLeaseWait{0, 1000000};  // a millisecond
    for (int waits = 0; (openError = OpenWithFlags(path, openFlags, opened.handle)) == EWOULDBLOCK;
         ++waits) {
      if (waits == kLeaseWaits) break;
      ::nanosleep(&kLeaseWait, nullptr);
    }
  }
  if (openError != 0) return openError;
  const int descriptor = DescriptorOf(opened.handle.get());
  int error = 0;
  struct stat status;
  // O_NONBLOCK is the only status flag asked for above that F_SETFL changes,
  // so clearing them all clears it, with no F_GETFL first.
  if (::fcntl(descriptor, F_SETFL, 0) != 0 || ::fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  } else if (empty && status.st_nlink > 1) {
    error = EMLINK;
  } else if (empty && status.st_size != 0 && ::ftruncate(descriptor, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    opened.handle.Close();
  } else {
    opened.lengthAtOpen = empty ? 0 : static_cast<long long>(status.st_size);
  }
  return error;
}

int OpenUnnamedBeside(const char* path, OpenedFile& opened) {
  char directory[PATH_MAX] = ".";
  if (const char* slash = std::strrchr(path, '/')) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return ENAMETOOLONG;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  const int descriptor = OpenMakingRoom([&directory] { return OpenUnnamedFile(directory); });
  if (descriptor < 0) return errno;
  opened.handle = OwnedHandle(descriptor);
  return 0;
}

}  // namespace

int OpenFile(const char* path, OpenIntent intent, OpenedFile& opened) {
  switch (intent) {
    case OpenIntent::kSource:
      return OpenSource(path, opened);
    case OpenIntent::kStandardInput:
      return OpenStandardInput(opened);
    case OpenIntent::kOwnToRead:
      return OpenOwn(path, O_RDONLY, opened);
    case OpenIntent::kOwnToUpdate:
      return OpenOwn(path, O_RDWR, opened);
    case OpenIntent::kOwnEmptiedToWrite:
      return OpenOwn(path, O_WRONLY | O_CREAT | O_TRUNC, opened);
    case OpenIntent::kOwnEmptiedReadWrite:
      return OpenOwn(path, O_RDWR | O_CREAT | O_TRUNC, opened);
    case OpenIntent::kUnnamedBeside:
      return OpenUnnamedBeside(path, opened);
  }
  return EINVAL;
}

int NameOpenFile(OsHandle handle, const char* path) {
  const int error = LinkOpenFile(DescriptorOf(handle), path);
  return error == EEXIST ? kRenameTargetExists : error;
}

int CloseOsHandle(OsHandle handle) {
  // Not retried on EINTR: the descriptor is gone whatever close returns.
  return ::close(DescriptorOf(handle)) == 0 ? 0 : errno;
}

int WriteAll(OsHandle handle, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::write(DescriptorOf(handle), data, length);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return ENOSPC;
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

IoOutcome ReadSome(OsHandle handle, char* data, std::size_t length) {
  IoOutcome outcome;
  ssize_t count;
  do {
    count = ::read(DescriptorOf(handle), data, length);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    outcome.error = errno;
  } else {
    outcome.count = static_cast<std::size_t>(count);
  }
  return outcome;
}

int SeekTo(OsHandle handle, long long offset) {
  return ::lseek(DescriptorOf(handle), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

long long FileLength(OsHandle handle) {
  struct stat status;
  return ::fstat(DescriptorOf(handle), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

long long SpaceAvailable(OsHandle handle) {
  struct statvfs status;
  if (::fstatvfs(DescriptorOf(handle), &status) != 0) return -1;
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
