#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::ScratchDir;

// Whether some other holder has the lock on `directory`: asked through an open
// of its own, which flock treats as another holder even in this process.
bool LockedByAnother(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(descriptor, 0) << directory;
  if (descriptor < 0) return false;
  const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(descriptor);
  return locked;
}

// A step holds the lock while it lasts and leaves none behind, and the next
// step takes it again: in the working directory, whose descriptor a run keeps
// between steps, as in a directory that each step opens.
TEST(DirectoryLock, HeldForEachStepAndReleasedAfterIt) {
  const ScratchDir scratch;
  struct Case {
    std::string path;
    std::string directory;
  };
  for (const Case& each :
       {Case{"posting.bin(10).tmp", "."}, Case{scratch / "posting.bin(10).tmp", scratch.path()}}) {
    SCOPED_TRACE(each.path);
    for (int step = 1; step <= 2; ++step) {
      SCOPED_TRACE(step);
      {
        const DirectoryLock lock(each.path.c_str());
        EXPECT_TRUE(LockedByAnother(each.directory));
      }
      EXPECT_FALSE(LockedByAnother(each.directory));
    }
  }
}

}  // namespace
}  // namespace vorl
