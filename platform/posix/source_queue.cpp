// The source queue's calls on POSIX, over the calls of platform/posix/kernel_extras.h
// that Linux has beyond POSIX (elsewhere they answer that they cannot, and
// nothing is read ahead).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/os.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_version.h"
#include "platform/posix/kernel_extras.h"

namespace vorl {

// Turns requests about one source file at a time into descriptor calls. QueueOpen gives the handle
// that the warming, cache, lease and version calls then take. Nothing is kept between calls, and
// failure comes back as false or a negative handle.
bool QueueCanWarm() { return CanAdviseWillNeed() && CanOpenRegularFile(); }

bool QueueCanLease() { return CanTakeReadLeases(); }

OsHandle QueueOpen(const char* path, long long& size) {
  struct stat status;
  const int descriptor = OpenRegularFile(path, status);
  // A failed open leaves `size` as the caller had it.
  if (descriptor >= 0) size = static_cast<long long>(status.st_size);
  return descriptor;
}

// The descriptor must lie in the lower half of the soft limit: with a limit of 1024, 511 passes (2
// * 512 = 1024) and 512 does not (1026).
bool QueueLeavesRoom(OsHandle file) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY ||
         2 * (static_cast<rlim_t>(DescriptorOf(file)) + 1) <= limit.rlim_cur;
}

bool QueueWarm(OsHandle file, long long offset, long long length) {
  return AdviseWillNeed(DescriptorOf(file), offset, length);
}

bool QueueIsCached(OsHandle file) { return FirstByteIsCached(DescriptorOf(file)); }

bool QueueTakeLease(OsHandle file) { return TakeReadLease(DescriptorOf(file)) == 0; }

bool QueueLeaseHeld(OsHandle file) { return ReadLeaseHeld(DescriptorOf(file)); }

bool QueueVersion(OsHandle file, FileVersion& version) {
  struct stat status;
  if (::fstat(DescriptorOf(file), &status) != 0) return false;
  version = VersionOf(status);
  return true;
}

bool QueueNow(long long& seconds, long long& nanoseconds) {
  timespec now;
  // Wall-clock time, which can be compared with the times in a stat.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  seconds = static_cast<long long>(now.tv_sec);
  nanoseconds = static_cast<long long>(now.tv_nsec);
  return true;
}

}  // namespace vorl
