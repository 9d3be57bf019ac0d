// The source queue's calls on POSIX, over the calls of platform/posix/linux_calls.h
// that Linux has beyond POSIX (elsewhere they answer that they cannot, and
// nothing is read ahead).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/os.h"
#include "platform/posix/file_version.h"
#include "platform/posix/linux_calls.h"
#include "platform/system_io.h"

namespace vorl {

bool QueueCanWarm() { return CanAdviseWillNeed() && CanOpenRegularFile(); }

bool QueueCanLease() { return CanTakeReadLeases(); }

int QueueOpen(const char* path, long long& size) {
  struct stat status;
  const int descriptor = OpenRegularFile(path, status);
  if (descriptor >= 0) size = static_cast<long long>(status.st_size);
  return descriptor;
}

void QueueClose(int file) { ::close(file); }

bool QueueLeavesRoom(int file) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY || 2 * (static_cast<rlim_t>(file) + 1) <= limit.rlim_cur;
}

bool QueueWarm(int file, long long offset, long long length) {
  return AdviseWillNeed(file, offset, length);
}

bool QueueIsCached(int file) { return FirstByteIsCached(file); }

bool QueueTakeLease(int file) { return TakeReadLease(file) == 0; }

bool QueueLeaseHeld(int file) { return ReadLeaseHeld(file); }

bool QueueVersion(int file, FileVersion& version) {
  struct stat status;
  if (::fstat(file, &status) != 0) return false;
  version = VersionOf(status);
  return true;
}

bool QueueNow(long long& seconds, long long& nanoseconds) {
  timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  seconds = static_cast<long long>(now.tv_sec);
  nanoseconds = static_cast<long long>(now.tv_nsec);
  return true;
}

long long QueueRead(int file, char* into, std::size_t room) {
  const IoOutcome outcome = ReadSome(file, into, room);
  return outcome.error != 0 ? -1 : static_cast<long long>(outcome.count);
}

}  // namespace vorl
