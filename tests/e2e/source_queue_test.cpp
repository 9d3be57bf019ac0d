// A pattern run takes its list of sources at the start and reads the next ones
// into the page cache ahead of their turn. What it prints and stores must stay
// what the list and the files at each turn say: a source that is gone, or is no
// longer a regular file, when its turn comes is passed over without a word,
// even when it was read ahead while it was still there; what the run passes
// over is never opened; and reading ahead takes no descriptor the run needs.

#include "platform/source_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/eventually.h"
#include "tests/support/page_cache.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/vorl_process.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// True once a process waits for an flock on the file with inode `inode`
// (a line "N: -> FLOCK ... MAJOR:MINOR:INODE ..." of /proc/locks).
bool SomeoneWaitsForLock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  // Built by append: GCC 12 at -O3 warns of a false overlap in ":" + std::string.
  const std::string key = std::string(":").append(std::to_string(inode)).append(" ");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(key) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Bytes that process `pid` has read with read() and its kind, or -1.
long long BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Asks `condition` until it holds or `seconds` have passed, and says which.
template <typename Condition>
bool WithinSeconds(int seconds, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the time of the last change of `path` lies kSettledSeconds in
// the past, as it must for the file to be read ahead at all.
void WaitUntilSettled(const std::string& path) {
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  std::this_thread::sleep_until(
      std::chrono::system_clock::time_point(std::chrono::seconds(status.st_ctim.tv_sec + 1)) +
      std::chrono::seconds(SourceQueue::kSettledSeconds));
}

// A pattern run over "*.txt" in a directory, held at its first multipart part
// by a lock on the directory that the test takes first (runs in one directory
// take whole parts in turn): the run has taken its list and reads ahead while
// the test waits.
class HeldRun {
 public:
  HeldRun() = default;
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  ~HeldRun() {
    for (const int descriptor : {directory_, out_, err_}) {
      if (descriptor >= 0) close(descriptor);
    }
  }

  // Takes the lock, starts the run, and waits until the run waits for the lock.
  void Start(const std::string& directory) {
    directory_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory_, 0) << std::strerror(errno);
    ASSERT_EQ(flock(directory_, LOCK_EX), 0) << std::strerror(errno);
    struct stat status;
    ASSERT_EQ(fstat(directory_, &status), 0);
    int outPipe[2];
    int errPipe[2];
    ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    out_ = outPipe[0];
    err_ = errPipe[0];
    vorl_ = std::make_unique<test::VorlProcess>(std::vector<std::string>{"*.txt"}, directory,
                                                outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    ASSERT_TRUE(vorl_->started());
    EXPECT_TRUE(test::Eventually([&] { return SomeoneWaitsForLock(status.st_ino); }))
        << "the run never waited for the directory's lock";
  }

  [[nodiscard]] pid_t pid() const { return vorl_->pid(); }

  // Lets the run go on; its standard output and error once it has ended, and
  // its exit status in `status`.
  std::vector<std::string> Finish(int& status) {
    EXPECT_EQ(close(std::exchange(directory_, -1)), 0);  // the lock goes with it
    std::vector<std::string> output =
        test::ReadToEnd({std::exchange(out_, -1), std::exchange(err_, -1)});
    status = vorl_->Wait();
    return output;
  }

 private:
  int directory_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::unique_ptr<test::VorlProcess> vorl_;
};

std::string SourceName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "s%02d.txt", number);
  return name;
}

// What a held run over a first part of `whole` (parts of `part` bytes, in
// a00.txt) and single parts after it leaves: `expected` on standard output,
// exit status 0, and `files` with the posting's work files.
void ExpectHeldRunOutcome(const std::vector<std::string>& output, int exitStatus,
                          const std::string& expected, const std::string& directory, Files files,
                          const std::string& whole, std::size_t part) {
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(test::AsLiteral(output[0]), test::AsLiteral(expected));
  const std::string size = std::to_string(whole.size());
  files["x.bin(" + size + ").dec"] = std::to_string(part + 1) + "," + size + "\r\n";
  files["x.bin(" + size + ").tmp"] = whole.substr(0, part) + Unfilled(whole.size() - part);
  ExpectFiles(directory, files);
}

// The run is held at its first source, while the sources after it are read
// ahead. Then two of them change, the lock goes, and the run goes on.
TEST(PatternRunReadAhead, SourcesGoneOrTurnedIntoDirectoriesAfterTheListIsTakenArePassedOver) {
  if (!SourceQueue::Supported()) {
    GTEST_SKIP() << "this system cannot be asked to read files ahead";
  }
  constexpr int kSources = 12;
  const std::string whole = SeededBytes(200, 71);
  const std::vector<std::string> parts = test::EncodeMultipart(whole, "x.bin", 100);
  ScratchDir dir;
  Files files;
  WriteFile(dir / "a00.txt", parts[0]);
  files["a00.txt"] = parts[0];
  for (int i = 1; i <= kSources; ++i) {
    const std::string name = SourceName(i);
    const std::string block =
        test::EncodeSinglePart(SeededBytes(3000, 100 + i), name.substr(0, 3) + ".bin");
    WriteFile(dir / name, block);
    files[name] = block;
  }
  // Out of the page cache, so that what is cached at the start of the run
  // was read ahead by it.
  for (const auto& [name, content] : files) {
    ASSERT_TRUE(test::DropFromPageCache(dir / name)) << name;
  }

  HeldRun run;
  ASSERT_NO_FATAL_FAILURE(run.Start(dir.path()));
  // The run reads ahead while it waits: a file of the list that it has not
  // come to is in the page cache before its turn (unless the file system
  // keeps no cache apart from the files, where the drop above did nothing).
  EXPECT_TRUE(test::Eventually([&] { return test::CachedBytes(dir / "s05.txt") > 0; }))
      << "s05.txt was not read ahead";

  ASSERT_EQ(unlink((dir / "s05.txt").c_str()), 0);
  files.erase("s05.txt");
  ASSERT_EQ(unlink((dir / "s06.txt").c_str()), 0);
  files.erase("s06.txt");
  test::MakeDirectory(dir / "s06.txt");
  int exitStatus = -1;
  const std::vector<std::string> output = run.Finish(exitStatus);
  EXPECT_EQ(exitStatus, 0);

  std::string expected = kBanner + "Part#  1: a00.txt --> x.bin\r\n";
  for (int i = 1; i <= kSources; ++i) {
    if (i == 5 || i == 6) continue;
    const std::string name = SourceName(i);
    expected += "Decoded:  " + name + " --> " + name.substr(0, 3) + ".bin\r\n";
    files[name.substr(0, 3) + ".bin"] = SeededBytes(3000, 100 + i);
  }
  EXPECT_EQ(test::AsLiteral(output[0]), test::AsLiteral(expected));
  EXPECT_EQ(test::AsLiteral(output[1]), test::AsLiteral(""));
  files["x.bin(200).dec"] = "101,200\r\n";
  files["x.bin(200).tmp"] = whole.substr(0, 100) + Unfilled(100);
  ExpectFiles(dir.path(), files);
}

// A source's bytes in two versions whose texts have the same length: some
// bytes are written as 'A' in the first and as 'B' in the second.
struct TwoVersions {
  std::string after;
  std::string textBefore;
  std::string textAfter;
};

TwoVersions SourceInTwoVersions(std::size_t size, std::uint32_t seed) {
  std::string before = SeededBytes(size, seed);
  for (std::size_t at = 1000; at < before.size(); at += 4096) before[at] = 'A' - 42;
  TwoVersions versions{before, test::EncodeSinglePart(before, "s01.bin"), ""};
  for (std::size_t at = 1000; at < versions.after.size(); at += 4096) {
    versions.after[at] = 'B' - 42;
  }
  versions.textAfter = test::EncodeSinglePart(versions.after, "s01.bin");
  return versions;
}

// Writes a00.txt (`first`), s01.txt (the first version of `source`) and small
// single parts s02.txt to s08.txt into `dir`, and enters in `files` what the
// run leaves once s01.txt is rewritten to the second version. Returns what
// the run prints.
std::string WriteSourcesOfAHeldRun(const ScratchDir& dir, const std::string& first,
                                   const TwoVersions& source, Files& files) {
  WriteFile(dir / "a00.txt", first);
  files["a00.txt"] = first;
  WriteFile(dir / "s01.txt", source.textBefore);
  files["s01.txt"] = source.textAfter;
  files["s01.bin"] = source.after;
  std::string expected = kBanner + "Part#  1: a00.txt --> x.bin\r\n";
  for (int i = 1; i <= 8; ++i) {
    const std::string name = SourceName(i);
    expected += "Decoded:  " + name + " --> " + name.substr(0, 3) + ".bin\r\n";
    if (i == 1) continue;
    const std::string block =
        test::EncodeSinglePart(SeededBytes(3000, 100 + i), name.substr(0, 3) + ".bin");
    WriteFile(dir / name, block);
    files[name] = block;
    files[name.substr(0, 3) + ".bin"] = SeededBytes(3000, 100 + i);
  }
  return expected;
}

// A source of the size that is read ahead into memory is read while the run
// waits for the lock at the one before it; then it is rewritten in place, to
// the same length. The run must decode what the file holds at its turn.
TEST(PatternRunReadAhead, ASourceRewrittenInPlaceAfterItWasReadAheadIsDecodedAsItIsAtItsTurn) {
  if (!SourceQueue::ReadsWhole()) GTEST_SKIP() << "this system reads no source ahead";
  constexpr std::size_t kPart = 300 << 10;
  const std::string whole = SeededBytes(2 * kPart, 72);
  const std::vector<std::string> parts = test::EncodeMultipart(whole, "x.bin", kPart);
  const TwoVersions versions = SourceInTwoVersions(kPart, 73);
  const std::string& textBefore = versions.textBefore;
  const std::string& textAfter = versions.textAfter;
  ASSERT_EQ(textBefore.size(), textAfter.size());
  ASSERT_NE(textBefore, textAfter);

  ScratchDir dir;
  Files files;
  const std::string expected = WriteSourcesOfAHeldRun(dir, parts[0], versions, files);
  // Only a file that has not changed for a while is read ahead.
  ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(dir / SourceName(8)));

  HeldRun run;
  ASSERT_NO_FATAL_FAILURE(run.Start(dir.path()));
  const long long bothRead = static_cast<long long>(parts[0].size() + textBefore.size());
  EXPECT_TRUE(test::Eventually([&] { return BytesReadBy(run.pid()) >= bothRead; }))
      << "s01.txt was not read ahead";

  const int source = open((dir / "s01.txt").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(source, 0) << std::strerror(errno);
  ASSERT_EQ(pwrite(source, textAfter.data(), textAfter.size(), 0),
            static_cast<ssize_t>(textAfter.size()));
  ASSERT_EQ(close(source), 0);
  int exitStatus = -1;
  const std::vector<std::string> output = run.Finish(exitStatus);
  EXPECT_EQ(test::AsLiteral(output[1]), test::AsLiteral(""));
  ExpectHeldRunOutcome(output, exitStatus, expected, dir.path(), files, whole, kPart);
}

// As above, but the source is rewritten through a shared mapping made before
// the run, whose pages were written once already: the later write marks no
// page anew, so it changes neither time of the file, and only the rule that a
// file open for writing anywhere is not read ahead keeps its old bytes out.
TEST(PatternRunReadAhead, ASourceRewrittenThroughASharedMappingIsDecodedAsItIsAtItsTurn) {
  if (!SourceQueue::ReadsWhole()) GTEST_SKIP() << "this system reads no source ahead";
  constexpr std::size_t kPart = 300 << 10;
  const std::string whole = SeededBytes(2 * kPart, 74);
  const std::vector<std::string> parts = test::EncodeMultipart(whole, "x.bin", kPart);
  const TwoVersions versions = SourceInTwoVersions(kPart, 75);
  const std::string& textBefore = versions.textBefore;
  const std::string& textAfter = versions.textAfter;
  ASSERT_EQ(textBefore.size(), textAfter.size());

  ScratchDir dir;
  Files files;
  const std::string expected = WriteSourcesOfAHeldRun(dir, parts[0], versions, files);
  const int source = open((dir / "s01.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(source, 0) << std::strerror(errno);
  void* const mapped =
      mmap(nullptr, textBefore.size(), PROT_READ | PROT_WRITE, MAP_SHARED, source, 0);
  ASSERT_EQ(close(source), 0);
  ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
  volatile char* const bytes = static_cast<char*>(mapped);
  const long page = sysconf(_SC_PAGESIZE);
  // Each page written once, with what it holds: from now on a write to it
  // touches no time of the file.
  for (std::size_t at = 0; at < textBefore.size(); at += static_cast<std::size_t>(page)) {
    bytes[at] = bytes[at];
  }
  ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(dir / SourceName(8)));

  HeldRun run;
  ASSERT_NO_FATAL_FAILURE(run.Start(dir.path()));
  // Time for the read ahead to read s01.txt, where it would (a moment: the
  // run is held meanwhile, and a wait for the lock may be bounded): the
  // mapping keeps the file open for writing, so it must not.
  const long long bothRead = static_cast<long long>(parts[0].size() + textBefore.size());
  (void)WithinSeconds(1, [&] { return BytesReadBy(run.pid()) >= bothRead; });
  for (std::size_t at = 0; at < textAfter.size(); ++at) bytes[at] = textAfter[at];
  ASSERT_EQ(munmap(mapped, textBefore.size()), 0);
  int exitStatus = -1;
  const std::vector<std::string> output = run.Finish(exitStatus);
  ExpectHeldRunOutcome(output, exitStatus, expected, dir.path(), files, whole, kPart);
}

// A writer that waits in its open of a FIFO is released by the first reader
// that opens it, and its next write, with nobody reading any more, ends it
// with SIGPIPE. The run passes over what is not a regular file at its turn
// without opening it; so must everything that reads ahead of it, both the
// warming of the files ahead and the read into memory of the next one (the
// file before the FIFO is of that size).
TEST(PatternRunReadAhead, AFifoThatTakesASourcesPlaceAfterTheListIsTakenIsNeverOpened) {
  if (!SourceQueue::Supported()) {
    GTEST_SKIP() << "this system cannot be asked to read files ahead";
  }
  constexpr int kSources = 24;
  constexpr int kFifo = 20;  // beyond what is warmed while the run is held
  static_assert(kFifo > static_cast<int>(SourceQueue::kFilesAhead));
  constexpr std::size_t kPart = 300 << 10;
  const std::string whole = SeededBytes(2 * kPart, 76);
  const std::vector<std::string> parts = test::EncodeMultipart(whole, "x.bin", kPart);
  ScratchDir dir;
  Files files;
  WriteFile(dir / "a00.txt", parts[0]);
  files["a00.txt"] = parts[0];
  std::string expected = kBanner + "Part#  1: a00.txt --> x.bin\r\n";
  for (int i = 1; i <= kSources; ++i) {
    const std::string name = SourceName(i);
    const std::string out = name.substr(0, 3) + ".bin";
    const std::string data = SeededBytes(i == kFifo - 1 ? kPart : 3000, 300 + i);
    const std::string block = test::EncodeSinglePart(data, out);
    WriteFile(dir / name, block);
    if (i == kFifo) continue;
    files[name] = block;
    files[out] = data;
    expected += "Decoded:  " + name + " --> " + out + "\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(dir / SourceName(kSources)));

  HeldRun run;
  ASSERT_NO_FATAL_FAILURE(run.Start(dir.path()));
  const std::string fifo = dir / SourceName(kFifo);
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::atomic<long> writerThread{0};
  std::atomic<bool> released{false};
  std::thread writer([&] {
    writerThread = static_cast<long>(syscall(SYS_gettid));
    const int end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    released = true;
    if (end >= 0) close(end);
  });
  // The writer waits in its open (its system call, first on the line of
  // /proc/.../syscall) before the run goes on. Under an emulator the line
  // tells the emulator's own call, with the host's number.
  EXPECT_TRUE(test::Eventually([&] {
    if (writerThread == 0) return false;
    std::ifstream call("/proc/self/task/" + std::to_string(writerThread.load()) + "/syscall");
    long number = -1;
    return call >> number && (number == SYS_openat || (test::RunsUnderEmulator() && number >= 0));
  })) << "the writer never waited in its open";
  int exitStatus = -1;
  const std::vector<std::string> output = run.Finish(exitStatus);
  EXPECT_FALSE(released) << "the run released the writer at the FIFO";
  // Lets the writer go.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) close(reader);
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ExpectHeldRunOutcome(output, exitStatus, expected, dir.path(), files, whole, kPart);
}

// Sources of the size read into memory ahead, and postings whose two parts lie
// in two files, so that the run opens work files while sources are read
// ahead. Under a descriptor limit that the run's own files fit, the run
// prints and stores what it does without the limit.
TEST(PatternRunReadAhead, ALowDescriptorLimitThatTheRunsOwnFilesFitFailsNoOpen) {
  // The emulator holds descriptors of its own in the process, beyond the run's.
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "the limit would count the emulator's files";
  constexpr int kPostings = 10;
  constexpr int kSingleParts = 20;
  constexpr std::size_t kPart = 260 << 10;
  static_assert(static_cast<long long>(kPart) >= SourceQueue::kWorthwhileBytes);
  ScratchDir limited;
  ScratchDir unlimited;
  Files files;
  std::string expected = kBanner;
  for (int p = 0; p < kPostings; ++p) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "m%02d", p);
    const std::string out = std::string(stem) + ".bin";
    const std::string whole = SeededBytes(2 * kPart, 400 + p);
    const std::vector<std::string> parts = test::EncodeMultipart(whole, out, kPart);
    files[std::string(stem) + "a.txt"] = parts[0];
    files[std::string(stem) + "b.txt"] = parts[1];
    files[out] = whole;
    files[out + "(" + std::to_string(whole.size()) + ").dec"] = "";
    // The part that completes a posting is announced by its completion.
    expected += "Part#  1: " + std::string(stem) + "a.txt --> " + out + "\r\n" +
                "Complete multipart --> " + out + "\r\n" + "Decoded multipart --> " + out + "\r\n";
  }
  for (int i = 0; i < kSingleParts; ++i) {
    const std::string name = SourceName(i);
    const std::string out = name.substr(0, 3) + ".bin";
    const std::string data = SeededBytes(i % 2 == 0 ? kPart : 3000, 500 + i);
    files[name] = test::EncodeSinglePart(data, out);
    files[out] = data;
    expected += "Decoded:  " + name + " --> " + out + "\r\n";
  }
  for (const auto& [name, content] : files) {
    if (name.ends_with(".txt")) {
      WriteFile(limited / name, content);
      WriteFile(unlimited / name, content);
    }
  }
  // Read ahead only once settled, and warmed only where not cached already.
  ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(unlimited / SourceName(kSingleParts - 1)));
  for (const auto& [name, content] : files) {
    if (name.ends_with(".txt")) {
      ASSERT_TRUE(test::DropFromPageCache(limited / name)) << name;
    }
  }

  const test::RunResult free = test::RunVorl({"*.txt"}, unlimited.path());
  test::RunOptions options;
  options.descriptorLimit = 7;
  const test::RunResult held = test::RunVorl({"*.txt"}, limited.path(), options);
  EXPECT_EQ(test::AsLiteral(free.out), test::AsLiteral(expected));
  EXPECT_EQ(test::AsLiteral(held.out), test::AsLiteral(free.out));
  EXPECT_EQ(test::AsLiteral(held.err), test::AsLiteral(free.err));
  EXPECT_EQ(held.exitStatus, 0);
  ExpectFiles(unlimited.path(), files);
  ExpectFiles(limited.path(), files);
}

}  // namespace
}  // namespace vorl::e2e
