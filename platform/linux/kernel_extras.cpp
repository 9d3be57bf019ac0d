// The Linux forms of platform/posix/kernel_extras.h.
#include "platform/posix/kernel_extras.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vorl {
namespace {

// fopen's modes create files with these permissions, less the umask.
constexpr mode_t kNewFileMode = 0666;

// 0 where the process has /proc/self/fd, else the errno of looking.
int ProcError() {
  static const int kProcError = ::access("/proc/self/fd", X_OK) == 0 ? 0 : errno;
  return kProcError;
}

void DescriptorPath(int descriptor, char (&path)[64]) {
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
}

// The signal that tells the holder of a lease that a writer wants its file. By
// default the system sends SIGIO, which would end the program; this one has
// a handler of ours, and only the thread that took the lease receives it.
int LeaseBreakSignal() { return SIGRTMIN + 2; }

// Gives the broken lease up at once: the writer waits in its open until then
// (for the system's lease-break time, 45 s by default, where nobody does).
// The bytes read under the lease are not handed over after that, since
// F_GETLEASE no longer finds it. Only a break from the system (POLL_MSG)
// carries a descriptor; fcntl is async-signal-safe.
void GiveUpBrokenLease(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != POLL_MSG) return;
  const int saved = errno;
  (void)::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}

// Installs the handler once; false where the signal is someone else's. Where
// the system cannot queue our signal (the user's queue is full), it sends
// SIGIO instead, which would end the program: so SIGIO is ignored, unless
// someone handles it already. The writer then waits for the lease-break time,
// and the bytes read are still dropped, since F_GETLEASE sees the break.
bool LeaseBreakHandled() {
  static const bool kHandled = [] {
    struct sigaction current;
    if (::sigaction(LeaseBreakSignal(), nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
    struct sigaction fallback;
    if (::sigaction(SIGIO, nullptr, &fallback) != 0) return false;
    if ((fallback.sa_flags & SA_SIGINFO) == 0 && fallback.sa_handler == SIG_DFL &&
        std::signal(SIGIO, SIG_IGN) == SIG_ERR) {
      return false;
    }
    struct sigaction action {};
    action.sa_sigaction = GiveUpBrokenLease;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(LeaseBreakSignal(), &action, nullptr) == 0;
  }();
  return kHandled;
}

}  // namespace

int OpenUnnamedFile(const char* directory) {
  // The name is given later through the descriptor's entry in /proc, which a
  // run either has or has not.
  if (const int error = ProcError()) {
    errno = error;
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
  DescriptorPath(descriptor, descriptorPath);
  return ::linkat(AT_FDCWD, descriptorPath, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int RenameExclusive(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

bool IsRegularEntry(const dirent& entry, const char* path) {
  // What the entry tells of its kind saves a stat per file; a link is
  // followed, and a file system that does not tell is asked.
  switch (entry.d_type) {
    case DT_REG:
      return true;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status;
      return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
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

int OpenRegularFile(const char* path, struct stat& status) {
  if (const int error = ProcError()) {
    errno = error;
    return -1;
  }
  // An O_PATH descriptor opens nothing of the file itself: a FIFO's writer is
  // not released by it, a device's driver never sees it.
  const int located = ::open(path, O_PATH | O_CLOEXEC);
  if (located < 0) return -1;
  int descriptor = -1;
  if (::fstat(located, &status) != 0) {
    // errno is the one of fstat.
  } else if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
  } else {
    // The entry in /proc names the very file found, whatever stands under
    // `path` by now.
    char locatedPath[64];
    DescriptorPath(located, locatedPath);
    do {
      descriptor = ::open(locatedPath, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
  }
  const int error = errno;
  ::close(located);
  errno = error;
  return descriptor;
}

bool CanOpenRegularFile() { return ProcError() == 0; }

int TakeReadLease(int descriptor) {
  if (!LeaseBreakHandled()) return EINVAL;
  // A thread made with the signal blocked would leave the writer waiting.
  static thread_local bool unblocked = false;
  if (!unblocked) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, LeaseBreakSignal());
    if (::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr) != 0) return EINVAL;
    unblocked = true;
  }
  if (::fcntl(descriptor, F_SETSIG, LeaseBreakSignal()) != 0) return errno;
  if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) return errno;
  // Taking the lease made the whole process its owner; a break until the
  // next call reaches whichever thread, which handles it all the same.
  const f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::syscall(SYS_gettid))};
  if (::fcntl(descriptor, F_SETOWN_EX, &owner) != 0) {
    const int error = errno;
    (void)::fcntl(descriptor, F_SETLEASE, F_UNLCK);
    return error;
  }
  return 0;
}

bool ReadLeaseHeld(int descriptor) { return ::fcntl(descriptor, F_GETLEASE) == F_RDLCK; }

bool CanTakeReadLeases() { return LeaseBreakHandled(); }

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
