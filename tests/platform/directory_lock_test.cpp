#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/limits.h"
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

// A step whose open of the working directory fails (no descriptor left) goes
// without the lock, as any step whose directory will not open; the next step
// opens it again and locks. The suite runs each test in a process of its own,
// so no earlier lock has opened the directory yet; the scenario runs in a
// forked child (also under an emulator, which cannot start the binary anew), so
// that the lowered limit and the open directory stay there.
TEST(DirectoryLockDeathTest, AFailedOpenOfTheWorkingDirectoryIsTriedAgainAtTheNextStep) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        // The lowest free descriptor, as the limit: every further open fails.
        const int lowestFree = ::dup(0);
        if (lowestFree < 0) std::_Exit(2);
        ::close(lowestFree);
        {
          const test::ScopedLimit noMoreFiles(RLIMIT_NOFILE, static_cast<rlim_t>(lowestFree));
          if (!noMoreFiles.ok()) std::_Exit(2);
          const DirectoryLock lock("posting.bin(10).tmp");
        }
        bool locked;
        {
          const DirectoryLock lock("posting.bin(10).tmp");
          locked = LockedByAnother(".");
        }
        std::_Exit(locked && !LockedByAnother(".") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorl
