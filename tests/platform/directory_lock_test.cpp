#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "platform/names.h"
#include "platform/posix/kernel_extras.h"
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

// The abstract socket name that stands for `directory`'s lock, as every run
// derives it from the directory's device and inode.
std::string SocketName(const std::string& directory) {
  struct stat status;
  EXPECT_EQ(::stat(directory.c_str(), &status), 0) << directory;
  char name[64];
  std::snprintf(name, sizeof name, "vorl-lock-%llx-%llx",
                static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  return name;
}

// Whether another holder has the socket name: asked by binding it.
bool NameHeldByAnother(const std::string& name) {
  const int holder = BindAbstractName(name.c_str());
  if (holder >= 0) ::close(holder);
  return holder < 0 && errno == EADDRINUSE;
}

// Where the system has socket names without files, a step in a directory that
// some users may write but not list holds the directory's name as well as
// the flock, and gives it up after; elsewhere the flock does alone.
TEST(DirectoryLock, AlsoHoldsTheDirectorysSocketNameWhereSomeMayWriteButNotList) {
  for (const mode_t mode : {0733, 0730, 0755, 0700}) {
    SCOPED_TRACE(mode);
    const ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), mode), 0);
    const std::string name = SocketName(scratch.path());
    const int probe = BindAbstractName(name.c_str());
    if (probe < 0 && errno == ENOSYS) GTEST_SKIP() << "no socket names without files here";
    ASSERT_GE(probe, 0) << errno;
    ::close(probe);
    {
      const DirectoryLock lock((scratch / "posting.bin(10).tmp").c_str());
      EXPECT_EQ(NameHeldByAnother(name), (mode & 0077) == 0033 || (mode & 0077) == 0030);
      EXPECT_TRUE(LockedByAnother(scratch.path()));
      EXPECT_FALSE(lock.TimedOut());
      EXPECT_STREQ(lock.directory(), scratch.path().c_str());
    }
    EXPECT_FALSE(NameHeldByAnother(name));
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
  }
}

// A directory that can be written but not listed does not open, so it has no
// flock: a step there (in a child that runs as another user where the test
// runs as root, whom no mode keeps out) holds the socket name alone, and a
// second holder sees it until the step ends.
TEST(DirectoryLock, ADirectoryThatDoesNotOpenIsLockedThroughItsSocketName) {
  const ScratchDir scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::string drop = scratch / "drop";
  ASSERT_EQ(::mkdir(drop.c_str(), 0700), 0);
  const std::string name = SocketName(drop);
  const int probe = BindAbstractName(name.c_str());
  if (probe < 0 && errno == ENOSYS) GTEST_SKIP() << "no socket names without files here";
  ASSERT_GE(probe, 0) << errno;
  ::close(probe);
  uid_t user = ::geteuid();
  gid_t group = ::getegid();
  mode_t mode = 0333;
  if (user == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    user = nobody->pw_uid;
    group = nobody->pw_gid;
    mode = 0733;
  }
  ASSERT_EQ(::chmod(drop.c_str(), mode), 0);

  int taken[2];
  int release[2];
  ASSERT_EQ(::pipe(taken), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() != user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
      std::_Exit(2);
    }
    // The directory is out of reach to this user, as it is meant to be.
    const int opened = ::open(drop.c_str(), O_RDONLY | O_DIRECTORY);
    if (opened >= 0 || errno != EACCES) std::_Exit(3);
    {
      const DirectoryLock lock((drop + "/posting.bin(10).tmp").c_str());
      char byte = lock.TimedOut() ? 'n' : 'y';
      if (::write(taken[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) != 1) std::_Exit(4);
    }
    std::_Exit(0);
  }
  // The child's ends: a child that ends early ends the read below.
  ::close(taken[1]);
  ::close(release[0]);
  char byte = 0;
  EXPECT_EQ(::read(taken[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_TRUE(NameHeldByAnother(name));
  EXPECT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(NameHeldByAnother(name));
  ::close(taken[0]);
  ::close(release[1]);
  ASSERT_EQ(::chmod(drop.c_str(), 0700), 0);
}

}  // namespace
}  // namespace vorl
