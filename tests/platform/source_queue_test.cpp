// The queue brings the files after the caller's turn into the page cache, and
// no more than its bounds allow: kFilesAhead files, kBytesAhead bytes.

#include "platform/source_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/page_cache.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::CachedBytes;
using test::ScratchDir;

bool NeverPassedOver(const std::string&) { return false; }
bool ExeIsPassedOver(const std::string& name) { return name.find(".exe") != std::string::npos; }

// `count` files of `size` bytes in `dir`, named `prefix` and a number, out of
// the page cache; their paths.
std::vector<std::string> ColdFiles(const ScratchDir& dir, int count, std::size_t size,
                                   const char* prefix = "f") {
  std::vector<std::string> names;
  const std::string content(size, 'x');
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.txt", prefix, i);
    names.push_back(dir / name);
    test::WriteFile(names.back(), content);
    EXPECT_TRUE(test::DropFromPageCache(names.back()));
  }
  return names;
}

bool EventuallyCached(const std::string& path, long long bytes) {
  return test::Eventually([&] { return CachedBytes(path) >= bytes; });
}

// Time for a queue that would go past its bounds to do so.
void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

class SourceQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!SourceQueue::Supported()) {
      GTEST_SKIP() << "this system cannot be asked to read files ahead";
    }
    // Where dropping from the cache does nothing (tmpfs), nothing here can be seen.
    const std::vector<std::string> probe = ColdFiles(dir_, 1, 8192, "probe");
    if (CachedBytes(probe[0]) != 0) GTEST_SKIP() << "this file system keeps files in memory";
  }
  ScratchDir dir_;
};

TEST_F(SourceQueueTest, WarmsTheFilesAheadOfTheTurnAndNoFurther) {
  const std::vector<std::string> names = ColdFiles(dir_, 40, 8192);
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  queue.Reached(0);
  for (std::size_t i = 1; i <= SourceQueue::kFilesAhead; ++i) {
    EXPECT_TRUE(EventuallyCached(names[i], 8192)) << names[i];
  }
  Linger();
  EXPECT_EQ(CachedBytes(names[0]), 0) << "the caller's own file is the caller's to read";
  for (std::size_t i = SourceQueue::kFilesAhead + 1; i < names.size(); ++i) {
    EXPECT_EQ(CachedBytes(names[i]), 0) << names[i];
  }

  queue.Reached(10);
  for (std::size_t i = 11; i <= 10 + SourceQueue::kFilesAhead; ++i) {
    EXPECT_TRUE(EventuallyCached(names[i], 8192)) << names[i];
  }
  Linger();
  for (std::size_t i = 11 + SourceQueue::kFilesAhead; i < names.size(); ++i) {
    EXPECT_EQ(CachedBytes(names[i]), 0) << names[i];
  }
  queue.Stop();
}

TEST_F(SourceQueueTest, StopsAtTheBoundInBytes) {
  // 24 MiB each: two whole files and 16 MiB of the third make the 64 MiB.
  constexpr std::size_t kSize = 24 << 20;
  static_assert(SourceQueue::kBytesAhead == 64 << 20);
  std::vector<std::string> names = ColdFiles(dir_, 5, kSize);
  for (const std::string& small : ColdFiles(dir_, 10, 4096, "small")) names.push_back(small);
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  EXPECT_TRUE(EventuallyCached(names[1], kSize));
  EXPECT_TRUE(EventuallyCached(names[2], kSize));
  EXPECT_TRUE(EventuallyCached(names[3], 16 << 20));
  Linger();
  EXPECT_LE(CachedBytes(names[3]), 16 << 20);
  EXPECT_EQ(CachedBytes(names[4]), 0);
  EXPECT_EQ(CachedBytes(names[5]), 0);

  // Once the caller has the big ones, their bytes make room for the rest.
  queue.Reached(4);
  EXPECT_TRUE(EventuallyCached(names[5], 4096));
  EXPECT_TRUE(EventuallyCached(names[14], 4096));
}

// The threads take files before the claims ahead of them are counted: the
// one that finds the bound full is warmed once the caller makes room.
TEST_F(SourceQueueTest, AFileThatFoundTheBoundFullIsWarmedOnceThereIsRoom) {
  constexpr std::size_t kSize = 24 << 20;
  std::vector<std::string> names = ColdFiles(dir_, 5, kSize);
  for (const std::string& small : ColdFiles(dir_, 10, 4096, "small")) names.push_back(small);
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  EXPECT_TRUE(EventuallyCached(names[2], kSize));
  EXPECT_TRUE(EventuallyCached(names[3], 16 << 20));
  Linger();
  EXPECT_EQ(CachedBytes(names[4]), 0);

  // The caller's first file after its own frees 24 MiB: the whole of the next.
  queue.Reached(1);
  EXPECT_TRUE(EventuallyCached(names[4], kSize));
}

TEST_F(SourceQueueTest, PassesOverWhatTheCallerPassesOverAndShortLists) {
  std::vector<std::string> names = ColdFiles(dir_, 12, 8192);
  const std::string exe = dir_ / "f005.exe.txt";
  test::WriteFile(exe, std::string(8192, 'x'));
  ASSERT_TRUE(test::DropFromPageCache(exe));
  names[5] = exe;
  {
    SourceQueue queue;
    queue.Start(names, ExeIsPassedOver);
    EXPECT_TRUE(EventuallyCached(names[11], 8192));
    Linger();
    EXPECT_EQ(CachedBytes(exe), 0);
  }

  const std::vector<std::string> few(names.begin() + 12 - SourceQueue::kFewestNames + 1,
                                     names.end());
  for (const std::string& name : few) ASSERT_TRUE(test::DropFromPageCache(name));
  SourceQueue queue;
  queue.Start(few, NeverPassedOver);
  Linger();
  for (const std::string& name : few) EXPECT_EQ(CachedBytes(name), 0) << name;
}

// Over files that are in memory already the threads rest, and a later stretch
// of files that are not is still warmed once one thread has looked again.
TEST_F(SourceQueueTest, RestsOverCachedFilesAndWakesForColdOnes) {
  if (test::RunsUnderEmulator()) {
    GTEST_SKIP() << "the pace of the threads against the caller's is not the machine's under an "
                    "emulator";
  }
  std::vector<std::string> names = ColdFiles(dir_, 600, 4096);
  for (std::size_t i = 0; i < 100; ++i) test::ReadFile(names[i]);  // back into the cache
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  // The caller goes through the cached files slowly enough for the threads
  // to find them cached in a row and rest (on a slow or emulated machine too),
  // then for 256 turns; a caller far past that finds one thread warming again.
  for (std::size_t i = 1; i <= 100; ++i) {
    queue.Reached(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Linger();
  for (std::size_t i = 101; i <= 580; ++i) queue.Reached(i);
  EXPECT_TRUE(EventuallyCached(names[580 + SourceQueue::kFilesAhead], 4096));
  EXPECT_EQ(CachedBytes(names[200]), 0) << "warmed while resting";
}

}  // namespace
}  // namespace vorl
