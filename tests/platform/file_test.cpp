#include "platform/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/kernel_extras.h"
#include "tests/support/eventually.h"
#include "tests/support/limits.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The next `count` bytes of `file` (fewer at the end of its input), taken
// through its peek, consume and refill alone.
std::string Take(File& file, std::size_t count) {
  std::string taken;
  for (;;) {
    const char* data;
    std::size_t length;
    file.PeekBuffered(data, length);
    const std::size_t step = std::min(length, count - taken.size());
    taken.append(data, step);
    file.Consume(step);
    if (taken.size() == count || !file.Refill()) return taken;
  }
}

class FileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return scratch_ / name; }

  ScratchDir scratch_;
};

TEST_F(FileTest, OpenReadRefusesDirectoriesAndMissingFiles) {
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  File file;

  EXPECT_EQ(File::OpenRead(Path("directory").c_str(), file), EISDIR);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(File::OpenRead(Path("missing").c_str(), file), ENOENT);
  EXPECT_FALSE(file.IsOpen());
}

// Files of the program's own are opened only as regular files that stand under
// their own names; a source is read wherever its name leads.
TEST_F(FileTest, OwnFilesAreNeverOpenedThroughLinksOrAsSpecialFiles) {
  WriteFile(Path("victim"), "someone else's");
  ASSERT_EQ(::symlink("victim", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::link(Path("victim").c_str(), Path("second name").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  using Opener = int (*)(const char*, File&);
  const struct {
    const char* label;
    Opener open;
    bool empties;
  } openers[] = {{"OpenRead", File::OpenRead, false},
                 {"OpenUpdate", File::OpenUpdate, false},
                 {"CreateWrite", File::CreateWrite, true},
                 {"CreateReadWrite", File::CreateReadWrite, true}};
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.label);
    File file;
    EXPECT_EQ(opener.open(Path("link").c_str(), file), ELOOP);
    EXPECT_EQ(opener.open(Path("dangling").c_str(), file), ELOOP);
    // A FIFO without a reader would block an open for writing for good.
    const int fifo = opener.open(Path("fifo").c_str(), file);
    EXPECT_TRUE(fifo == EINVAL || fifo == ENXIO) << fifo;
    EXPECT_EQ(opener.open(Path("directory").c_str(), file), EISDIR);
    if (opener.empties) {
      EXPECT_EQ(opener.open(Path("second name").c_str(), file), EMLINK);
    }
    EXPECT_EQ(opener.open("/dev/null", file), EINVAL);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadFile(Path("victim")), "someone else's");
  EXPECT_FALSE(Exists(Path("nothing")));

  File source;
  ASSERT_EQ(File::OpenSource(Path("link").c_str(), source), 0);
  EXPECT_EQ(Take(source, 32), "someone else's");
  EXPECT_EQ(File::OpenSource(Path("directory").c_str(), source), EISDIR);
}

// A failed open, whether the system refused it or the checks after it did,
// leaves the file that was open before as it was.
TEST_F(FileTest, AFailedOpenLeavesTheFileItWasGiven) {
  WriteFile(Path("kept"), "kept bytes");
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  File file;
  ASSERT_EQ(File::OpenRead(Path("kept").c_str(), file), 0);

  EXPECT_EQ(File::OpenRead(Path("missing").c_str(), file), ENOENT);
  EXPECT_EQ(File::Open(Path("directory").c_str(), OpenIntent::kOwnToUpdate, file), EISDIR);
  EXPECT_EQ(File::OpenSource(Path("directory").c_str(), file), EISDIR);

  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(Take(file, 32), "kept bytes");
}

// An OwnedHandle closes its descriptor once: when the last owner it was moved
// to goes, not when a moved-from one does, and not again after Close.
TEST(OwnedHandleTest, ClosesItsDescriptorOnceWhereverItWasMoved) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  const auto isOpen = [&ends] { return ::fcntl(ends[0], F_GETFD) != -1; };
  {
    OwnedHandle last;
    {
      OwnedHandle first(OsHandle{ends[0]});
      last = std::move(first);
      EXPECT_FALSE(first.IsOpen());
    }
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(last.get().value, ends[0]);
  }
  EXPECT_FALSE(isOpen());

  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  OwnedHandle owner(OsHandle{ends[0]});
  EXPECT_EQ(owner.Close(), 0);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(owner.Close(), 0);
}

// What a read or update of an own file does once it is open: it reads and
// writes as usual (the open did not leave it non-blocking).
TEST_F(FileTest, OwnFilesOpenForReadingAndUpdate) {
  WriteFile(Path("f"), "abc\n");
  File file;
  ASSERT_EQ(File::OpenUpdate(Path("f").c_str(), file), 0);
  ASSERT_EQ(file.Seek(1), 0);
  ASSERT_EQ(file.Write("X", 1), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(Path("f")), "aXc\n");
  ASSERT_EQ(File::CreateWrite(Path("f").c_str(), file), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(Path("f")), "");
}

// What Refill reads lands behind the bytes not taken yet, whatever their
// number, and the end and a failed read are reported, and stay.
TEST_F(FileTest, RefillKeepsTheUnreadBytesInFront) {
  const std::string content = test::SeededBytes(7 * kIoBufferSize + 999, 4711);
  WriteFile(Path("in"), content);
  File file;
  ASSERT_EQ(File::OpenRead(Path("in").c_str(), file), 0);
  const char* data;
  std::size_t length;
  file.PeekBuffered(data, length);
  EXPECT_EQ(length, 0U) << "nothing is read before the first refill";

  // Each refill reads a whole buffer's worth behind the `kept` bytes left
  // unread before it, read ahead from the second refill on.
  std::size_t taken = 0;
  std::size_t kept = 0;
  std::string seen;
  for (const std::size_t keep : {0UL, 1UL, 4097UL, kIoBufferSize / 2, kIoBufferSize - 1, 7UL}) {
    ASSERT_TRUE(file.Refill()) << "after keeping " << kept;
    file.PeekBuffered(data, length);
    ASSERT_EQ(length, kept + kIoBufferSize);
    seen.assign(data, length);
    ASSERT_TRUE(seen == content.substr(taken, length)) << "after keeping " << kept;
    ASSERT_LT(keep, file.CarryLimit());
    file.Consume(length - keep);
    taken += length - keep;
    kept = keep;
  }
  // Taken to the end: a refill then reads nothing and says so, again and again.
  while (file.Refill()) {
    file.PeekBuffered(data, length);
    seen.assign(data, length);
    ASSERT_TRUE(seen == content.substr(taken, length));
    file.Consume(length);
    taken += length;
  }
  EXPECT_EQ(taken, content.size());
  EXPECT_EQ(file.ReadErrno(), 0);
  EXPECT_FALSE(file.Refill());
  file.PeekBuffered(data, length);
  EXPECT_EQ(length, 0U);
}

TEST_F(FileTest, RefillReportsAFailedRead) {
  File file;
  ASSERT_EQ(File::CreateWrite(Path("out").c_str(), file), 0);
  ASSERT_EQ(file.Write("data\n", 5), 0);

  EXPECT_FALSE(file.Refill());
  EXPECT_EQ(file.ReadErrno(), EBADF);
  EXPECT_FALSE(file.Refill());
  EXPECT_EQ(file.ReadErrno(), EBADF);
}

// A byte taken can be put back, in front of the unread ones.
TEST_F(FileTest, UnreadPutsTakenBytesBack) {
  WriteFile(Path("in"), "first\nsecond\n");
  File file;
  ASSERT_EQ(File::OpenRead(Path("in").c_str(), file), 0);
  EXPECT_EQ(Take(file, 6), "first\n");
  file.Unread(3);
  EXPECT_EQ(Take(file, 100), "st\nsecond\n");
}

// A seek drops what was read ahead: the next read starts at the new position.
TEST_F(FileTest, SeekWhileReadingAhead) {
  std::string content = test::SeededBytes(3 * kIoBufferSize, 9102);
  std::replace(content.begin(), content.end(), '\n', 'n');
  WriteFile(Path("f"), content);
  File file;
  ASSERT_EQ(File::OpenUpdate(Path("f").c_str(), file), 0);

  for (const long long offset : {2500000LL, 10LL, 2 * static_cast<long long>(kIoBufferSize)}) {
    ASSERT_EQ(Take(file, 32).size(), 32U);
    ASSERT_EQ(file.Seek(offset), 0);
    EXPECT_EQ(Take(file, 32), content.substr(offset, 32)) << offset;
  }
  // And a write after a seek lands where it should, with the bytes around it.
  ASSERT_EQ(file.Seek(kIoBufferSize + 1), 0);
  ASSERT_EQ(file.Write("WRITTEN", 7), 0);
  ASSERT_EQ(file.Seek(kIoBufferSize), 0);
  EXPECT_EQ(Take(file, 9),
            content.substr(kIoBufferSize, 1) + "WRITTEN" + content.substr(kIoBufferSize + 8, 1));
}

TEST_F(FileTest, WriteSeekLength) {
  File file;
  ASSERT_EQ(File::CreateReadWrite(Path("f").c_str(), file), 0);
  EXPECT_EQ(file.Length(), 0);

  ASSERT_EQ(file.Write("hello world\n", 12), 0);
  EXPECT_EQ(file.Length(), 12);
  ASSERT_EQ(file.Seek(6), 0);
  ASSERT_EQ(file.Write("WORLD", 5), 0);
  EXPECT_EQ(file.Length(), 12);
  ASSERT_EQ(file.Seek(14), 0);
  ASSERT_EQ(file.Write("!", 1), 0);
  EXPECT_EQ(file.Length(), 15);

  // Reading after a seek sees what was written, also after an earlier read.
  ASSERT_EQ(file.Seek(0), 0);
  EXPECT_EQ(Take(file, 12), "hello WORLD\n");
  ASSERT_EQ(file.Seek(0), 0);
  ASSERT_EQ(file.Write("HELLO", 5), 0);
  ASSERT_EQ(file.Seek(0), 0);
  EXPECT_EQ(Take(file, 12), "HELLO WORLD\n");
  EXPECT_EQ(file.Close(), 0);

  std::string content = ReadFile(Path("f"));
  EXPECT_EQ(content, std::string("HELLO WORLD\n\0\0!", 15)) << AsLiteral(content);
}

TEST_F(FileTest, SeekBeyond32Bits) {
  File file;
  ASSERT_EQ(File::CreateReadWrite(Path("sparse").c_str(), file), 0);

  ASSERT_EQ(file.Seek(5000000000LL), 0);
  ASSERT_EQ(file.Write("x", 1), 0);
  EXPECT_EQ(file.Length(), 5000000001LL);
  ASSERT_EQ(file.Seek(5000000000LL), 0);
  EXPECT_EQ(Take(file, 3), "x");
}

TEST_F(FileTest, CreatorsEmptyAnExistingFile) {
  WriteFile(Path("rw"), "old content");
  WriteFile(Path("w"), "old content");
  File readWrite;
  File writeOnly;

  ASSERT_EQ(File::CreateReadWrite(Path("rw").c_str(), readWrite), 0);
  ASSERT_EQ(File::CreateWrite(Path("w").c_str(), writeOnly), 0);
  EXPECT_EQ(readWrite.Length(), 0);
  EXPECT_EQ(writeOnly.Length(), 0);
  EXPECT_EQ(readWrite.Close(), 0);
  EXPECT_EQ(writeOnly.Close(), 0);
  EXPECT_EQ(ReadFile(Path("rw")), "");
  EXPECT_EQ(ReadFile(Path("w")), "");
}

TEST_F(FileTest, OpenUpdateKeepsTheContent) {
  WriteFile(Path("f"), "abcdef");
  File file;
  ASSERT_EQ(File::OpenUpdate(Path("f").c_str(), file), 0);

  EXPECT_EQ(file.Length(), 6);
  ASSERT_EQ(file.Write("XY", 2), 0);
  ASSERT_EQ(file.Seek(4), 0);
  ASSERT_EQ(file.Write("Z", 1), 0);
  EXPECT_EQ(file.Close(), 0);

  EXPECT_EQ(ReadFile(Path("f")), "XYcdZf");
}

// Another run in the same directory may hold a read lease on one of this
// run's files (its read ahead of a source that matched its pattern). The open
// for writing starts the lease's break and fails at first (EWOULDBLOCK); the
// holder gives the lease up once told, here a moment later, and the open is
// made again until then.
TEST_F(FileTest, OwnFilesOpenForWritingOnceAReadLeaseIsGivenUp) {
  WriteFile(Path("f"), "abcdef");
  std::atomic<int> leased{0};  // 1 held, -1 none to be had
  std::atomic<bool> done{false};
  std::thread holder([&] {
    const int descriptor = open(Path("f").c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = descriptor >= 0 && TakeReadLease(descriptor) == 0;
    // The break is told by a signal, which waits here until the holder is ready.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    leased = held ? 1 : -1;
    if (held) {
      EXPECT_TRUE(test::Eventually([&] { return !ReadLeaseHeld(descriptor); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (descriptor >= 0) close(descriptor);
  });
  while (leased == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (leased < 0) {
    done = true;
    holder.join();
    GTEST_SKIP() << "no read lease to be had here";
  }
  File file;
  EXPECT_EQ(File::OpenUpdate(Path("f").c_str(), file), 0);
  EXPECT_EQ(file.Close(), 0);
  done = true;
  holder.join();
}

TEST_F(FileTest, OpenUpdateMissingFile) {
  File file;

  EXPECT_EQ(File::OpenUpdate(Path("missing").c_str(), file), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(Exists(Path("missing")));
}

TEST_F(FileTest, WriteBeyondWhatTheSystemTakes) {
  File file;
  ASSERT_EQ(File::CreateWrite(Path("f").c_str(), file), 0);
  test::ScopedFileSizeLimit limit(0);
  ASSERT_TRUE(limit.ok());

  EXPECT_EQ(file.Write("x", 1), EFBIG);
}

// Gathered writes reach the file in order across many buffers' worth of
// bytes, whichever call put them there (gathered, in place, or written
// through), and every call that looks at the file sees all the bytes passed on
// before it.
TEST_F(FileTest, GatheredWritesArriveInOrder) {
  const std::string data = test::SeededBytes(5 * kIoBufferSize + 12345, 7301);
  File file;
  ASSERT_EQ(File::CreateReadWrite(Path("f").c_str(), file), 0);
  ASSERT_TRUE(file.BufferWrites());

  std::size_t written = 0;
  std::size_t step = 0;
  while (written < data.size()) {
    std::size_t size = std::min<std::size_t>(data.size() - written, 1 + (step * 7919) % 9000);
    if (step == 200) size = std::min(data.size() - written, kIoBufferSize + 3);
    if (step % 3 == 0) {
      ASSERT_EQ(file.Write(data.data() + written, size), 0) << "step " << step;
    } else if (step % 3 == 2) {
      // Straight from the caller's bytes, after the gathered ones, and all
      // there when the call returns.
      ASSERT_EQ(file.WriteThrough(data.data() + written, size), 0) << "step " << step;
      ASSERT_EQ(file.Length(), static_cast<long long>(written + size)) << "step " << step;
    } else {
      int error = -1;
      size = std::min(size, kWriteSpaceLimit);
      void* space = file.WriteSpace(size, error);
      ASSERT_NE(space, nullptr) << "step " << step << ", error " << error;
      std::memcpy(space, data.data() + written, size);
      file.CommitWrite(size);
    }
    written += size;
    if (step % 150 == 0) {
      const long long length = file.Length();
      ASSERT_LE(length, static_cast<long long>(written));
      ASSERT_EQ(ReadFile(Path("f")), data.substr(0, static_cast<std::size_t>(length)));
    }
    ++step;
  }
  ASSERT_EQ(file.Flush(), 0);
  EXPECT_EQ(file.Length(), static_cast<long long>(data.size()));

  // Overwriting after a seek, and reading it back after another.
  const std::string patch(3 * kIoBufferSize, 'P');
  ASSERT_EQ(file.Seek(1000), 0);
  for (std::size_t at = 0; at < patch.size(); at += 4096) {
    ASSERT_EQ(file.Write(patch.data() + at, 4096), 0);
  }
  ASSERT_EQ(file.Seek(999), 0);
  EXPECT_EQ(Take(file, 2), data.substr(999, 1) + "P");
  EXPECT_EQ(file.Close(), 0);

  std::string expected = data;
  expected.replace(1000, patch.size(), patch);
  EXPECT_TRUE(ReadFile(Path("f")) == expected);
}

// The room after a WriteSpace reaches to the end of the buffer that gathers:
// bytes written there at once are committed a block at a time, each next
// WriteSpace beginning where the last commit ended, until a block no longer
// fits and the buffer is passed on.
TEST_F(FileTest, RoomBeyondAWriteSpaceIsKeptForTheNext) {
  constexpr std::size_t kPrefix = 1000;
  constexpr std::size_t kBlock = 4096;
  const std::string data = test::SeededBytes(kIoBufferSize + 3 * kBlock, 2203);
  File file;
  ASSERT_EQ(File::CreateReadWrite(Path("f").c_str(), file), 0);
  ASSERT_TRUE(file.BufferWrites());
  ASSERT_EQ(file.Write(data.data(), kPrefix), 0);

  int error = -1;
  auto* space = static_cast<char*>(file.WriteSpace(kBlock, error));
  ASSERT_NE(space, nullptr) << "error " << error;
  const std::size_t left = file.WriteSpaceLeft();
  EXPECT_EQ(left, kIoBufferSize - kPrefix);
  std::memcpy(space, data.data() + kPrefix, left);
  std::size_t written = kPrefix;
  for (std::size_t done = 0; done + kBlock <= left; done += kBlock) {
    file.CommitWrite(kBlock);
    written += kBlock;
    auto* next = static_cast<char*>(file.WriteSpace(kBlock, error));
    ASSERT_NE(next, nullptr) << "error " << error;
    if (done + 2 * kBlock <= left) {
      ASSERT_EQ(next, space + done + kBlock) << "after " << done + kBlock << " bytes";
      ASSERT_EQ(file.WriteSpaceLeft(), left - done - kBlock);
    } else {
      // Less than a block is left: the next room is in another buffer.
      EXPECT_EQ(file.WriteSpaceLeft(), kIoBufferSize);
      std::memcpy(next, data.data() + written, kBlock);
      file.CommitWrite(kBlock);
      written += kBlock;
    }
  }
  ASSERT_EQ(file.Close(), 0);
  EXPECT_TRUE(ReadFile(Path("f")) == data.substr(0, written));
  EXPECT_EQ(written, kPrefix + (left / kBlock + 1) * kBlock);
}

// A write that fails behind the caller's back is reported by a later call,
// once: never is a failed write reported as success.
TEST_F(FileTest, GatheredWritesThatTheSystemRefusesFail) {
  File file;
  ASSERT_EQ(File::CreateWrite(Path("f").c_str(), file), 0);
  test::ScopedFileSizeLimit limit(4096);
  ASSERT_TRUE(limit.ok());
  ASSERT_TRUE(file.BufferWrites());
  const std::string block(4096, 'b');

  int error = 0;
  for (std::size_t written = 0; error == 0 && written < 4 * kIoBufferSize; written += 4096) {
    void* space = file.WriteSpace(block.size(), error);
    if (space == nullptr) break;
    std::memcpy(space, block.data(), block.size());
    file.CommitWrite(block.size());
  }
  if (error == 0) error = file.Flush();
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file.Close(), 0) << "the failure was reported already";
}

TEST_F(FileTest, MoveHandsOverTheOpenFile) {
  WriteFile(Path("f"), "one\ntwo\n");
  File first;
  ASSERT_EQ(File::OpenRead(Path("f").c_str(), first), 0);
  ASSERT_EQ(Take(first, 4), "one\n");

  File second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(Take(second, 4), "two\n");

  File third;
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Take(third, 4), "");
  EXPECT_EQ(third.ReadErrno(), 0);
  EXPECT_EQ(third.Close(), 0);
  EXPECT_EQ(third.Close(), 0) << "closing twice does nothing";
  EXPECT_FALSE(third.IsOpen());
}

}  // namespace
}  // namespace vorl
