// Opening files, and naming a file that was opened without a name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/posix/file_version.h"
#include "platform/posix/linux_calls.h"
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

}  // namespace

int File::Open(const char* path, int flags, File& file) {
  const int descriptor = OpenMakingRoom([path, flags] {
    int opened;
    do {
      opened = ::open(path, flags | O_CLOEXEC, kNewFileMode);
    } while (opened < 0 && errno == EINTR);
    return opened;
  });
  if (descriptor < 0) return errno;
  File opened(Descriptor{descriptor});
  // What `file` held is closed as Close would, its gathered writes passed on.
  file.Close();
  file = std::move(opened);
  return 0;
}

int File::OpenSource(const char* path, File& file) {
  const int error = Open(path, O_RDONLY, file);
  if (error != 0) return error;
  struct stat status;
  if (::fstat(file.channel_.Settled(), &status) != 0) return 0;
  if (S_ISDIR(status.st_mode)) {
    file.Close();
    return EISDIR;
  }
  // Read already, where this very version was read ahead.
  IoBuffer content;
  std::size_t length = 0;
  if (S_ISREG(status.st_mode) && SourceQueue::Take(path, VersionOf(status), content, length)) {
    file.reader_.Adopt(std::move(content), length);
  }
  return 0;
}

int File::OpenOwn(const char* path, int flags, File& file) {
  const bool empty = (flags & O_TRUNC) != 0;
  // Where nothing stands under `path`, the file made here is a new regular
  // file with one name and no bytes: none of the checks below can refuse it,
  // and its open cannot wait. Anything else (a file left there, a link, a
  // failure) takes the way below, which gives its own outcome.
  if ((flags & O_CREAT) != 0 && Open(path, (flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW, file) == 0) {
    file.lengthAtOpen_ = 0;
    return 0;
  }
  // O_NONBLOCK only keeps the open of a FIFO from waiting; what is read and
  // written later must block as usual. It also makes an open for writing fail
  // (EWOULDBLOCK) where the file is a source read ahead under a read lease,
  // by this run or another one in the same directory, and starts the lease's
  // break: this run's read ahead gives its files up, another's gives its
  // lease up a moment later, and the open is made again until then.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK;
  int openError = Open(path, openFlags, file);
  if (openError == EWOULDBLOCK && (flags & O_ACCMODE) != O_RDONLY) {
    SourceQueue::GiveBackFiles();
    // A holder that never gives its lease up fails the open after a second,
    // as it failed at once before.
    constexpr int kLeaseWaits = 1000;
    constexpr timespec kLeaseWait{0, 1000000};  // a millisecond
    for (int waits = 0; (openError = Open(path, openFlags, file)) == EWOULDBLOCK; ++waits) {
      if (waits == kLeaseWaits) break;
      ::nanosleep(&kLeaseWait, nullptr);
    }
  }
  if (openError != 0) return openError;
  const int descriptor = file.channel_.Settled();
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
    file.Close();
  } else {
    file.lengthAtOpen_ = empty ? 0 : static_cast<long long>(status.st_size);
  }
  return error;
}

int File::CreateUnnamedBeside(const char* path, File& file) {
  char directory[PATH_MAX] = ".";
  if (const char* slash = std::strrchr(path, '/')) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return ENAMETOOLONG;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  const int descriptor = OpenMakingRoom([&directory] { return OpenUnnamedFile(directory); });
  if (descriptor < 0) return errno;
  File opened(Descriptor{descriptor});
  file.Close();
  file = std::move(opened);
  return 0;
}

int File::LinkAs(const char* path) {
  const int error = LinkOpenFile(channel_.Settled(), path);
  return error == EEXIST ? kRenameTargetExists : error;
}

}  // namespace vorl
