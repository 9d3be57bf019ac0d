// The queue reads the file after the caller's turn whole on a thread of its
// own, and hands its bytes over only where the file that the caller opened is
// the version it read and nobody has opened it for writing since.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/os.h"
#include "platform/posix/file_version.h"
#include "platform/source_queue.h"
#include "platform/thread_handle.h"
#include "tests/support/eventually.h"
#include "tests/support/limits.h"
#include "tests/support/page_cache.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::ScratchDir;

bool NeverPassedOver(const std::string&) { return false; }
bool ExeIsPassedOver(const std::string& name) { return name.find(".exe") != std::string::npos; }

// Large enough to be read ahead.
constexpr std::size_t kWorthwhile = 300 << 10;
static_assert(static_cast<long long>(kWorthwhile) >= SourceQueue::kWorthwhileBytes &&
              kWorthwhile < kIoBufferSize);
// Enough small files for the threads to rest over; more cold files than are
// warmed ahead.
constexpr int kSmallFiles = static_cast<int>(SourceQueue::kRestAfter) + 24;
constexpr int kColdFiles = static_cast<int>(SourceQueue::kFilesAhead) + 8;

// The number of threads of this process, or -1.
long long Threads() {
  std::ifstream in("/proc/self/status");
  std::string name;
  long long value;
  while (in >> name) {
    if (name == "Threads:" && in >> value) return value;
  }
  return -1;
}

// A thread that has been joined may still count for a moment.
bool ThreadsBecome(long long count) {
  return test::Eventually([count] { return Threads() == count; });
}

FileVersion VersionOfFile(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return VersionOf(status);
}

// Tells when some thread of this process first reads a file (inotify IN_ACCESS).
class FirstRead {
 public:
  explicit FirstRead(const std::string& path) : watch_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(watch_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(watch_, path.c_str(), IN_ACCESS), 0) << std::strerror(errno);
  }
  ~FirstRead() {
    if (watch_ >= 0) close(watch_);
  }
  FirstRead(const FirstRead&) = delete;
  FirstRead& operator=(const FirstRead&) = delete;

  // Waits for it (ten seconds at most); true once it has come.
  bool Wait() {
    pollfd ready{watch_, POLLIN, 0};
    return poll(&ready, 1, 10000) == 1;
  }

 private:
  int watch_;
};

// The whole content of an opened source, as a caller reads it.
std::string ReadAll(File& file) {
  std::string content;
  for (;;) {
    const char* data;
    std::size_t length;
    file.PeekBuffered(data, length);
    content.append(data, length);
    file.Consume(length);
    if (!file.Refill()) return content;
  }
}

// One source as the caller meets it at its turn.
struct Turn {
  std::string name;
  bool opened = true;  // false: gone or not a regular file, so never opened
  bool expectTaken = false;
};

// The files of all tests, written once and left to settle, since only a file
// that has not changed for a while is read ahead.
class SourceQueueWholeTest : public testing::Test {
 protected:
  // Where nothing is read ahead, nothing is handed over.
  void SetUp() override {
    if (!SourceQueue::ReadsWhole()) GTEST_SKIP() << "this system reads no source whole ahead";
  }
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (int i = 0; i < 12; ++i) Write(Numbered("f", i), kWorthwhile, 500 + i);
    for (int i = 0; i < kSmallFiles; ++i) Write(Numbered("small", i), 4096, 600 + i);
    for (int i = 0; i < kColdFiles; ++i) Write(Numbered("cold", i), kWorthwhile, 800 + i);
    // A read's room is one byte too short for this one.
    Write("large.txt", kIoBufferSize, 700);
    Write("f.exe.txt", kWorthwhile, 701);
    Write("rewritten.txt", kWorthwhile, 703);
    test::MakeDirectory(*dir_ / "directory.txt");
    struct stat status;
    ASSERT_EQ(stat((*dir_ / "large.txt").c_str(), &status), 0);
    std::this_thread::sleep_until(
        std::chrono::system_clock::time_point(std::chrono::seconds(status.st_ctim.tv_sec + 1)) +
        std::chrono::seconds(SourceQueue::kSettledSeconds));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Numbered(const char* prefix, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d.txt", prefix, number);
    return name;
  }
  static void Write(const std::string& name, std::size_t size, std::uint32_t seed) {
    test::WriteFile(*dir_ / name, test::SeededBytes(size, seed));
  }

  // Walks the caller's turn through `turns` as a pattern run does, opening
  // (with `opened` as the version found, where given) each file that is
  // there, and checks at each turn whether the bytes read ahead were handed
  // over, and that they are the file's.
  static void Walk(const std::vector<Turn>& turns, bool (*passedOver)(const std::string&),
                   const std::vector<FileVersion>& opened = {}) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (const Turn& turn : turns) {
      names.push_back(*dir_ / turn.name);
      contents.push_back(turn.opened ? test::ReadFile(names.back()) : "");
    }
    SourceQueue queue;
    queue.Start(names, passedOver);
    for (std::size_t i = 0; i < turns.size(); ++i) {
      SCOPED_TRACE(turns[i].name);
      queue.Reached(i);
      if (passedOver(names[i]) || !turns[i].opened) continue;
      IoBuffer buffer;
      std::size_t length = 0;
      const FileVersion version = i < opened.size() ? opened[i] : VersionOfFile(names[i]);
      const bool taken = SourceQueue::Take(names[i].c_str(), version, buffer, length);
      EXPECT_EQ(taken, turns[i].expectTaken);
      if (taken) {
        ASSERT_EQ(buffer.capacity(), kIoBufferCapacity);
        EXPECT_TRUE(std::string_view(buffer.data() + kIoBufferSize, length) == contents[i]);
      }
    }
    queue.Stop();
  }

  // The paths of f00.txt to f08.txt, with `second` in place of f01.txt.
  static std::vector<std::string> Names(const std::string& second = "f01.txt") {
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back(*dir_ / (i == 1 ? second : Numbered("f", i)));
    return names;
  }

  // Starts `queue` over `names`, walks the caller's turn to the first
  // (which starts the thread), and waits until the second is being read
  // ahead; false where it is not.
  static bool ReadAheadTheSecond(SourceQueue& queue, const std::vector<std::string>& names) {
    FirstRead read(names[1]);
    queue.Start(names, NeverPassedOver);
    queue.Reached(0);
    IoBuffer buffer;
    std::size_t length = 0;
    EXPECT_FALSE(SourceQueue::Take(names[0].c_str(), VersionOfFile(names[0]), buffer, length));
    return read.Wait();
  }

  static ScratchDir* dir_;
};

ScratchDir* SourceQueueWholeTest::dir_ = nullptr;

TEST_F(SourceQueueWholeTest, HandsOverEachNextFileWholeButNothingForTheFirst) {
  std::vector<Turn> turns;
  for (int i = 0; i < 10; ++i) turns.push_back({Numbered("f", i), true, i > 0});
  Walk(turns, NeverPassedOver);
}

// Any field of the version that differs, or another name, and the bytes read
// are not this file's; the next file is handed over as before.
TEST_F(SourceQueueWholeTest, KeepsTheBytesFromAnOpenedFileOfAnotherVersion) {
  std::vector<Turn> turns;
  std::vector<FileVersion> opened;
  for (int i = 0; i < 10; ++i) {
    turns.push_back({Numbered("f", i), true, i == 0 ? false : true});
    opened.push_back(VersionOfFile(*dir_ / turns.back().name));
  }
  void (*const changes[])(FileVersion&) = {
      [](FileVersion& v) { ++v.device; },
      [](FileVersion& v) { ++v.inode; },
      [](FileVersion& v) { --v.size; },
      [](FileVersion& v) { ++v.modifiedSeconds; },
      [](FileVersion& v) { v.modifiedNanoseconds ^= 1; },
      [](FileVersion& v) { ++v.changedSeconds; },
      [](FileVersion& v) { v.changedNanoseconds ^= 1; },
  };
  for (std::size_t c = 0; c < std::size(changes); ++c) {
    changes[c](opened[1 + c]);
    turns[1 + c].expectTaken = false;
  }
  Walk(turns, NeverPassedOver, opened);
}

// Not read ahead: a file changed a moment ago, one larger than a read's room,
// one the caller passes over; nor anything the caller does not open. The ones
// after them still are.
TEST_F(SourceQueueWholeTest, ReadsAheadOnlySettledRegularFilesThatFitAndAreTaken) {
  Write("recent.txt", kWorthwhile, 702);
  const std::vector<Turn> turns = {
      {"f00.txt", true, false},       {"recent.txt", true, false}, {"f01.txt", true, true},
      {"large.txt", true, false},     {"f02.txt", true, true},     {"f.exe.txt", true, false},
      {"f03.txt", true, true},        {"directory.txt", false},    {"f04.txt", true, true},
      {"vanished.txt", false, false}, {"f05.txt", true, true},
  };
  Walk(turns, ExeIsPassedOver);
}

TEST_F(SourceQueueWholeTest, ShortListsAreNotReadAhead) {
  std::vector<Turn> turns;
  for (int i = 0; i + 1 < static_cast<int>(SourceQueue::kFewestNames); ++i) {
    turns.push_back({Numbered("f", i), true, false});
  }
  Walk(turns, NeverPassedOver);
}

// Small files that are in the page cache gain nothing from the threads: they
// end after kRestAfter of them in a row, and come back at the next file worth
// reading whole that the caller opens, and the file after it is handed over.
TEST_F(SourceQueueWholeTest, TheThreadsRestOverSmallCachedFilesAndComeBackAtALargeOne) {
  std::vector<std::string> names = {*dir_ / "f00.txt"};
  for (int i = 0; i < kSmallFiles; ++i) {
    names.push_back(*dir_ / Numbered("small", i));
    test::ReadFile(names.back());  // in the page cache
  }
  names.push_back(*dir_ / "f01.txt");
  names.push_back(*dir_ / "f02.txt");
  // Where the system cannot tell that a file is in the page cache (qemu's
  // user mode refuses preadv2's RWF_NOWAIT), every file looks worth warming.
  long long size = 0;
  const OwnedHandle probe(QueueOpen(names[1].c_str(), size));
  if (!probe.IsOpen() || !QueueIsCached(probe.get())) {
    GTEST_SKIP() << "this system cannot tell a file in the page cache";
  }
  // A sanitizer may add a thread of its own with the first one made.
  ThreadHandle first;
  ASSERT_TRUE(first.Start([](void*) {}, nullptr));
  first.Join();
  const long long before = Threads();
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  const long long running = Threads();
  EXPECT_GT(running, before);
  std::size_t position = 0;
  const auto open = [&] {
    queue.Reached(position);
    IoBuffer buffer;
    std::size_t length = 0;
    const bool taken =
        SourceQueue::Take(names[position].c_str(), VersionOfFile(names[position]), buffer, length);
    ++position;
    return taken;
  };
  while (position < names.size() - 2) {
    open();
    // Slow enough for the threads to find the files in the cache before the
    // caller comes to them, on a slow machine too.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ThreadsBecome(before)) << "the threads go after files that gain nothing";
  EXPECT_FALSE(open());
  EXPECT_TRUE(ThreadsBecome(running)) << "and come back for one worth reading whole";
  EXPECT_TRUE(open());
  queue.Stop();
  EXPECT_TRUE(ThreadsBecome(before));
}

// Both kinds of work at once from the one cursor: the file after the turn is
// read whole and handed over while the files after it are warmed, none past
// kFilesAhead of the turn.
TEST_F(SourceQueueWholeTest, ReadsTheNextWholeAndWarmsTheRestWithinTheBound) {
  std::vector<std::string> names;
  for (int i = 0; i < kColdFiles; ++i) {
    names.push_back(*dir_ / Numbered("cold", i));
    ASSERT_TRUE(test::DropFromPageCache(names.back()));
  }
  if (test::CachedBytes(names[0]) != 0) GTEST_SKIP() << "this file system keeps files in memory";
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  queue.Reached(0);
  IoBuffer buffer;
  std::size_t length = 0;
  EXPECT_FALSE(SourceQueue::Take(names[0].c_str(), VersionOfFile(names[0]), buffer, length));
  for (std::size_t i = 1; i <= SourceQueue::kFilesAhead; ++i) {
    EXPECT_TRUE(test::Eventually([&] {
      return test::CachedBytes(names[i]) == static_cast<long long>(kWorthwhile);
    })) << names[i];
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (std::size_t i = SourceQueue::kFilesAhead + 1; i < names.size(); ++i) {
    EXPECT_EQ(test::CachedBytes(names[i]), 0) << names[i];
  }
  queue.Reached(1);
  ASSERT_TRUE(SourceQueue::Take(names[1].c_str(), VersionOfFile(names[1]), buffer, length));
  EXPECT_TRUE(std::string_view(buffer.data() + kIoBufferSize, length) == test::ReadFile(names[1]));
  EXPECT_TRUE(test::Eventually([&] {
    return test::CachedBytes(names[1 + SourceQueue::kFilesAhead]) > 0;
  })) << "the bound moves with the turn";
  queue.Stop();
}

// The file after the first is read ahead; then it is rewritten in place to
// the same length, and its times are put back as `touch -d` puts them. Where
// the file system takes the change time from the modification time (FUSE
// mounts with --ctime-from-mtime), the version at the turn is the one read;
// here the change time moves on, so the version the caller found is given
// with the change time of the read. The bytes read are not handed over: the
// writer's open broke the lease. Nor did the writer wait for the lease to be
// given up for long (the system's lease-break time is 45 s), and the file
// handed over next is closed at once, so a writer opens it at once.
TEST_F(SourceQueueWholeTest, AFileRewrittenWithItsTimesPutBackIsReadAtItsTurn) {
  const std::vector<std::string> names = Names("rewritten.txt");
  const std::string now = test::SeededBytes(kWorthwhile, 704);
  SourceQueue queue;
  ASSERT_TRUE(ReadAheadTheSecond(queue, names)) << "the file after the first was not read ahead";

  struct stat before;
  ASSERT_EQ(stat(names[1].c_str(), &before), 0);
  int writer = -1;
  EXPECT_TRUE(test::Eventually([&] {
    writer = open(names[1].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0 || errno != EWOULDBLOCK;
  })) << "the lease was not given up";
  ASSERT_GE(writer, 0) << std::strerror(errno);
  ASSERT_EQ(pwrite(writer, now.data(), now.size(), 0), static_cast<ssize_t>(now.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(futimens(writer, times), 0);
  ASSERT_EQ(close(writer), 0);
  FileVersion opened = VersionOfFile(names[1]);
  const FileVersion readAhead = VersionOf(before);
  ASSERT_EQ(opened.modifiedSeconds, readAhead.modifiedSeconds);
  ASSERT_EQ(opened.modifiedNanoseconds, readAhead.modifiedNanoseconds);
  opened.changedSeconds = readAhead.changedSeconds;
  opened.changedNanoseconds = readAhead.changedNanoseconds;

  queue.Reached(1);
  IoBuffer buffer;
  std::size_t length = 0;
  const bool taken = SourceQueue::Take(names[1].c_str(), opened, buffer, length);
  EXPECT_FALSE(taken);
  if (taken) {
    EXPECT_TRUE(std::string_view(buffer.data() + kIoBufferSize, length) == now)
        << "the bytes handed over are not the file's";
  }
  queue.Reached(2);
  EXPECT_TRUE(SourceQueue::Take(names[2].c_str(), VersionOfFile(names[2]), buffer, length));
  const int next = open(names[2].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(next, 0) << std::strerror(errno);
  if (next >= 0) close(next);
  queue.Stop();
}

// The run's own files are opened for writing without waiting (a FIFO planted
// under one of their names must not block the run); where one of them is also
// a source read ahead, the open gives the read ahead its lease back and
// succeeds, instead of failing with EWOULDBLOCK.
TEST_F(SourceQueueWholeTest, AFileReadAheadOpensForWritingAsTheRunsOwn) {
  const std::vector<std::string> names = Names();
  SourceQueue queue;
  ASSERT_TRUE(ReadAheadTheSecond(queue, names)) << "the file after the first was not read ahead";
  File own;
  EXPECT_EQ(File::OpenUpdate(names[1].c_str(), own), 0);
  EXPECT_EQ(own.Close(), 0);
  queue.Stop();
}

// With every descriptor under the limit taken but the one that the read ahead
// holds for the next file, the caller's open of that file fails for want of
// descriptors, and is made again once the read ahead has given its file back;
// the file is then read at its turn.
TEST_F(SourceQueueWholeTest, AnOpenShortOfDescriptorsIsMadeAgainOnceTheReadAheadGivesItsFileBack) {
  const std::vector<std::string> names = Names();
  // Room enough for the read ahead to keep a descriptor.
  const int lowest = dup(STDIN_FILENO);
  ASSERT_GE(lowest, 0);
  close(lowest);
  test::ScopedLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(2 * (lowest + 8)));
  ASSERT_TRUE(limit.ok());
  SourceQueue queue;
  ASSERT_TRUE(ReadAheadTheSecond(queue, names)) << "the file after the first was not read ahead";
  std::vector<int> taken;
  for (int descriptor; (descriptor = dup(STDIN_FILENO)) >= 0;) taken.push_back(descriptor);
  EXPECT_EQ(errno, EMFILE);

  queue.Reached(1);
  File source;
  EXPECT_EQ(File::OpenSource(names[1].c_str(), source), 0);
  for (const int descriptor : taken) close(descriptor);
  EXPECT_TRUE(ReadAll(source) == test::ReadFile(names[1])) << "not the file's bytes";
  EXPECT_EQ(source.Close(), 0);
  queue.Stop();
}

}  // namespace
}  // namespace vorl
