// platform/posix/linux_calls.h where the Linux calls are not used: each
// answer is the one a Linux system gives when it cannot, so that the callers
// take the same POSIX roads that they take there in that case.
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/linux_calls.h"

namespace vorl {

int OpenUnnamedFile(const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

int LinkOpenFile(int, const char*) { return EOPNOTSUPP; }

int RenameExclusive(const char*, const char*) { return ENOSYS; }

// POSIX promises only d_name in a directory entry.
bool IsRegularEntry(const dirent& entry) {
  struct stat status;
  return ::stat(entry.d_name, &status) == 0 && S_ISREG(status.st_mode);
}

// Without a way to ask, sources are read at their turn, as without warming.
bool FirstByteIsCached(int) { return false; }

bool CanAdviseWillNeed() { return false; }

bool AdviseWillNeed(int, long long, long long) { return false; }

// Only Linux has names without files for local sockets.
int BindAbstractName(const char*) {
  errno = ENOSYS;
  return -1;
}

}  // namespace vorl
