// Runs that share an output directory take turns at its posting files through
// the directory's lock. A lock that another process holds is waited for, said
// so and bounded; a run whose source stalls in a part holds no other run; and
// a directory that can be written but not listed is locked all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/kernel_extras.h"
#include "tests/e2e/outcome.h"
#include "tests/support/eventually.h"
#include "tests/support/fault_injection.h"
#include "tests/support/posting_check.h"
#include "tests/support/vorl_process.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::EncodePart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

const std::string kWaiting = "vorl: waiting for another run in .\r\n";
const std::string kLocked = "Output directory is locked by another process (.)\r\n";

// The directory's lock, held by this process for as long as the object lives
// or until Release: to a run, another process that holds it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& directory)
      : descriptor_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0) << std::strerror(errno);
    EXPECT_EQ(flock(descriptor_, LOCK_EX), 0) << std::strerror(errno);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void Release() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
};

// A run started with its standard output and error on pipes that the test reads.
struct PipedRun {
  PipedRun(const std::vector<std::string>& arguments, const std::string& directory) {
    int outPipe[2];
    int errPipe[2];
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    out = outPipe[0];
    err = errPipe[0];
    process = std::make_unique<test::VorlProcess>(arguments, directory, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
  }
  // Reads both streams to their ends (after `errSoFar`, read already) and waits.
  test::RunResult Finish(const std::string& errSoFar = "") {
    const std::vector<std::string> output = test::ReadToEnd({out, err});
    return {output[0], errSoFar + output[1], process->Wait()};
  }

  int out = -1;
  int err = -1;
  std::unique_ptr<test::VorlProcess> process;
};

// A wait that ends within the bound: the run says that it waits, once, and
// then goes on as if it had been alone.
TEST(SharedDirectory, ARunWaitingForALockHeldByAnotherProcessSaysSoAndGoesOnWhenItIsFree) {
  const std::string whole = SeededBytes(2000, 801);
  const std::string source = EncodePart(whole, "x.bin", 1, 1, 1000);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  HeldLock held(dir.path());
  PipedRun run({"a.txt"}, dir.path());
  ASSERT_TRUE(run.process->started());
  std::string err;
  // The notice comes after 2 seconds of waiting.
  EXPECT_TRUE(test::ReadUntil(run.err, err, kWaiting, 30'000)) << test::AsLiteral(err);
  held.Release();
  ExpectOutcome(run.Finish(err), dir,
                {kBanner + "Part#  1: a.txt --> x.bin\r\n",
                 kWaiting,
                 0,
                 {{"a.txt", source},
                  {"x.bin(2000).dec", "1001,2000\r\n"},
                  {"x.bin(2000).tmp", whole.substr(0, 1000) + Unfilled(1000)}}});
}

// A lock held past the bound (10 minutes, here on a clock that runs a
// thousand times faster): each part fails its step, said on standard output and
// counted, leaves nothing behind, and the scan goes on with the next line; a
// later run takes the parts.
TEST(SharedDirectory, AStepThatWaitedItsBoundFailsAndTheScanGoesOn) {
  const std::string whole = SeededBytes(2000, 802);
  const std::vector<std::string> parts = EncodeMultipart(whole, "x.bin", 1000);
  const std::string source = parts[0] + parts[1];
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  {
    const HeldLock held(dir.path());
    ExpectOutcome(
        RunVorl({"a.txt"}, dir.path(),
                {.killAfterSeconds = 120, .environment = test::FastClockEnvironment(1000)}),
        dir,
        {kBanner + kLocked + kLocked + Summary(2),
         kWaiting + kWaiting + kErrorNotice,
         0,
         {{"a.txt", source}}});
  }
  const test::RunResult later = RunVorl({"a.txt"}, dir.path());
  EXPECT_EQ(later.out, kBanner + "Part#  1: a.txt --> x.bin\r\nComplete multipart --> x.bin\r\n" +
                           "Decoded multipart --> x.bin\r\n");
  EXPECT_TRUE(test::ReadFile(dir / "x.bin") == whole);
}

// Run 1 reads a FIFO that stalls half way through a part; run 2, on another
// posting in the same directory, completes meanwhile; then run 1 is fed the
// rest and completes as well.
TEST(SharedDirectory, ARunWhoseSourceStallsInAPartHoldsNoOtherRun) {
  signal(SIGPIPE, SIG_IGN);  // a run that ends early fails the test, not ends it
  const std::string first = SeededBytes(200'000, 803);
  const std::vector<std::string> firstParts = EncodeMultipart(first, "x.bin", 100'000);
  const std::string second = SeededBytes(50'000, 804);
  const std::vector<std::string> secondParts = EncodeMultipart(second, "y.bin", 30'000);
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "feed.txt").c_str(), 0600), 0) << std::strerror(errno);
  WriteFile(dir / "b.txt", secondParts[0] + secondParts[1]);

  // Named with its directory, as a name alone is looked for among regular files.
  PipedRun stalled({"./feed.txt"}, dir.path());
  ASSERT_TRUE(stalled.process->started());
  // Opened once the run has it open for reading (until then ENXIO), then
  // written to with waits.
  int feed = -1;
  EXPECT_TRUE(test::Eventually([&] {
    feed = open((dir / "feed.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return feed >= 0;
  }));
  ASSERT_GE(feed, 0) << std::strerror(errno);
  ASSERT_EQ(fcntl(feed, F_SETFL, 0), 0);
  const std::string fed = firstParts[0] + firstParts[1];
  const std::size_t half = firstParts[0].size() / 2;
  ASSERT_EQ(write(feed, fed.data(), half), static_cast<ssize_t>(half));
  // The posting's files are there: the run has begun the part, and waits for the rest.
  EXPECT_TRUE(test::Eventually([&] { return test::Exists(dir / "x.bin(200000).tmp"); }));

  ExpectOutcome(RunVorl({"b.txt"}, dir.path(), {.killAfterSeconds = 60}), dir,
                {kBanner + "Part#  1: b.txt --> y.bin\r\nComplete multipart --> y.bin\r\n" +
                     "Decoded multipart --> y.bin\r\n",
                 "",
                 0,
                 {{"b.txt", secondParts[0] + secondParts[1]},
                  {"x.bin(200000).dec", "1,200000\r\n"},
                  {"x.bin(200000).tmp", Unfilled(200'000)},
                  {"y.bin(50000).dec", ""},
                  {"y.bin", second}}});

  const std::string rest = fed.substr(half);
  ASSERT_EQ(write(feed, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(feed);
  ExpectOutcome(
      stalled.Finish(), dir,
      {kBanner + "Part#  1: ./feed.txt --> ./x.bin\r\nComplete multipart --> ./x.bin\r\n" +
           "Decoded multipart --> ./x.bin\r\n",
       kInfoNotice,
       0,
       {{"b.txt", secondParts[0] + secondParts[1]},
        {"x.bin(200000).dec", ""},
        {"x.bin", first},
        {"y.bin(50000).dec", ""},
        {"y.bin", second}}});
}

// Twenty runs at once on one posting, each over parts of its own choice, in a
// directory that they can write but not list (mode 0733 to them), so not open
// to lock: they must take turns all the same. They run as nobody where the
// test runs as root, whom no mode keeps out, all but one that runs as root and
// takes its turns with them. No run has the last part, so the
// posting stays incomplete: its record must be true to the work file, and a
// later run over every part stores the original.
TEST(SharedDirectory, RunsInADirectoryThatCannotBeListedTakeTurnsAllTheSame) {
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "runs as another user";
  // Other POSIX systems than Linux have no lock for a directory that does not open.
  if (const int probe = BindAbstractName("vorl-test-probe"); probe >= 0) {
    close(probe);
  } else if (errno == ENOSYS) {
    GTEST_SKIP() << "no socket names without files here";
  }
  uid_t user = geteuid();
  gid_t group = getegid();
  // Root opens any directory: the runs go as nobody; another user is kept
  // out of a directory of its own by mode 0333.
  mode_t mode = 0333;
  if (user == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    user = nobody->pw_uid;
    group = nobody->pw_gid;
    mode = 0733;
  }
  const std::string original = SeededBytes(1'000'000, 805);
  const test::Posting posting{"o.bin", original, 50'000};
  const std::vector<std::string> parts = EncodeMultipart(original, "o.bin", 50'000);
  constexpr int kRuns = 20;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::mt19937 random(static_cast<std::uint32_t>(900 + trial));
    std::bernoulli_distribution taken(0.4);
    std::vector<std::string> names;
    for (int run = 0; run < kRuns; ++run) {
      std::string source;
      for (std::size_t part = 0; part + 1 < parts.size(); ++part) {
        if (taken(random) || part == static_cast<std::size_t>(run)) source += parts[part];
      }
      names.push_back(std::string("s").append(std::to_string(run)).append(".txt"));
      WriteFile(dir / names.back(), source);
      ASSERT_EQ(chmod((dir / names.back()).c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), mode), 0);
    {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(null, 0);
      std::vector<std::unique_ptr<test::VorlProcess>> runs;
      // Files that root's run makes stay writable to the others.
      const mode_t umaskBefore = umask(0);
      for (const std::string& name : names) {
        // The first run is the test's own user, who can open the directory
        // where that is root.
        const bool own = runs.empty();
        // Named with its directory, as a name alone is looked for in a listing.
        runs.push_back(std::make_unique<test::VorlProcess>(
            std::vector<std::string>{"./" + name}, dir.path(), null, null, own ? geteuid() : user,
            own ? getegid() : group));
      }
      umask(umaskBefore);
      close(null);
      for (const auto& run : runs) EXPECT_EQ(run->Wait(), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);

    const test::PostingCheck check = test::CheckPosting(dir, posting);
    EXPECT_EQ(check.state, test::PostingState::kHalfDone) << check.error;
    // Every part but the last was in some run.
    EXPECT_EQ(test::ReadFile(dir / posting.PartInfoName()), "950001,1000000\r\n");
    WriteFile(dir / "last.txt", parts.back());
    RunVorl({"last.txt"}, dir.path());
    EXPECT_TRUE(test::Exists(dir / "o.bin") && test::ReadFile(dir / "o.bin") == original)
        << "a later run did not store the original";
  }
}

}  // namespace
}  // namespace vorl::e2e
