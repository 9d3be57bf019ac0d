// platform/posix/kernel_extras.h where the Linux calls are not used: each
// answer is the one a Linux system gives when it cannot, so that the callers
// take the same POSIX roads that they take there in that case.
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/kernel_extras.h"

namespace vorl {

int OpenUnnamedFile(const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

int LinkOpenFile(int, const char*) { return EOPNOTSUPP; }

int RenameExclusive(const char*, const char*) { return ENOSYS; }

// POSIX promises only d_name in a directory entry.
bool IsRegularEntry(const dirent&, const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// Without a way to ask, sources are read at their turn, as without warming.
bool FirstByteIsCached(int) { return false; }

bool CanAdviseWillNeed() { return false; }

bool AdviseWillNeed(int, long long, long long) { return false; }

// Without a way to open a name only once it is known to be a regular file,
// helper threads open nothing.
int OpenRegularFile(const char*, struct stat&) {
  errno = ENOSYS;
  return -1;
}

bool CanOpenRegularFile() { return false; }

// Without leases, nothing read ahead can be shown to be unchanged at its turn.
int TakeReadLease(int) { return EINVAL; }

bool ReadLeaseHeld(int) { return false; }

bool CanTakeReadLeases() { return false; }

// Only Linux has names without files for local sockets.
int BindAbstractName(const char*) {
  errno = ENOSYS;
  return -1;
}

}  // namespace vorl
