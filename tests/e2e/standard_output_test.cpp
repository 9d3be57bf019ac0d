// Standard output as a reader meets it: each message arrives on a pipe as it
// is printed, and a reader that goes away ends the printing, never the work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/test_files.h"
#include "tests/support/vorl_process.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::EncodeSinglePart;
using test::ReadToEnd;
using test::ReadUntil;
using test::ScratchDir;
using test::SeededBytes;
using test::VorlProcess;
using test::WriteFile;

// `vorl '*.txt' | head -3`: the reader takes the banner's three lines and
// goes. Every part of the posting must still arrive, and the end of the run
// is what it would have been: the error notice of the one bad source, exit 0.
TEST(StandardOutput, ReaderThatGoesAwayEndsOnlyThePrinting) {
  constexpr int kParts = 800;
  const std::string whole = SeededBytes(kParts * 128, 21);
  const std::vector<std::string> parts = EncodeMultipart(whole, "x.bin", 128);
  ASSERT_EQ(parts.size(), static_cast<std::size_t>(kParts));
  ScratchDir dir;
  Files files;
  for (int i = 0; i < kParts; ++i) {
    const std::string name = std::string("p").append(std::to_string(1000 + i)).append(".txt");
    WriteFile(dir / name, parts[static_cast<std::size_t>(i)]);
    files[name] = parts[static_cast<std::size_t>(i)];
  }
  const std::string bad = "=ybegin line=128 name=z.bin\r\n";
  WriteFile(dir / "zz.txt", bad);
  files["zz.txt"] = bad;
  files["x.bin"] = whole;
  files["x.bin(" + std::to_string(whole.size()) + ").dec"] = "";  // finished

  int outPipe[2];
  int errPipe[2];
  ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  // A small pipe, so that most of the output must be written after the reader
  // has gone, whatever the buffering (every part prints a line of 30 bytes
  // or more).
  const int capacity = fcntl(outPipe[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0) << std::strerror(errno);
  ASSERT_GT(kParts * 30, 4 * capacity);

  VorlProcess vorl({"*.txt"}, dir.path(), outPipe[1], errPipe[1]);
  close(outPipe[1]);
  close(errPipe[1]);
  std::string head;
  EXPECT_TRUE(ReadUntil(outPipe[0], head, kBanner, 20000)) << test::AsLiteral(head);
  close(outPipe[0]);
  const std::vector<std::string> err = ReadToEnd({errPipe[0]});
  EXPECT_EQ(vorl.Wait(), 0) << "ended by signal " << vorl.signal();
  EXPECT_EQ(test::AsLiteral(err[0]), test::AsLiteral(kErrorNotice));
  ExpectFiles(dir.path(), files);
}

enum class Sink { kPipe, kSocket, kFile };

// Opens the FIFO `path` for writing as soon as a reader waits on it, within
// ten seconds; -1 otherwise.
int OpenOnceRead(const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) return descriptor;
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// The source is a FIFO that is opened for writing only once vorl waits on it,
// after the banner: by then a pipe's or a socket's reader has the banner,
// while a file has nothing yet.
TEST(StandardOutput, LineBufferedOnPipesAndSocketsFullyBufferedOnFiles) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a FIFO as the source and a socket as standard output are POSIX setups";
  const std::string data = SeededBytes(2000, 22);
  const std::string block = EncodeSinglePart(data, "x.bin");
  const std::string expected = kBanner + "Decoded:  ./in.txt --> ./x.bin\r\n";
  for (const Sink sink : {Sink::kPipe, Sink::kSocket, Sink::kFile}) {
    SCOPED_TRACE(sink == Sink::kPipe ? "pipe" : sink == Sink::kSocket ? "socket" : "file");
    ScratchDir dir;
    ScratchDir logs;
    ASSERT_EQ(mkfifo((dir / "in.txt").c_str(), 0600), 0) << std::strerror(errno);
    int out[2] = {-1, -1};  // [0] read by the test, [1] given to vorl
    switch (sink) {
      case Sink::kPipe:
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        break;
      case Sink::kSocket:
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
        break;
      case Sink::kFile:
        out[1] = open((logs / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out[1], 0);
        break;
    }
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    VorlProcess vorl({"./in.txt"}, dir.path(), out[1], errPipe[1]);
    close(out[1]);
    close(errPipe[1]);

    const int source = OpenOnceRead(dir / "in.txt");
    ASSERT_GE(source, 0) << "vorl never opened its source";
    std::string early;
    if (sink == Sink::kFile) {
      EXPECT_EQ(test::ReadFile(logs / "out"), "");
    } else {
      EXPECT_TRUE(ReadUntil(out[0], early, kBanner, 2000))
          << "only this had arrived: " << test::AsLiteral(early);
    }
    EXPECT_EQ(write(source, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    close(source);

    std::vector<int> descriptors = {errPipe[0]};
    if (sink != Sink::kFile) descriptors.push_back(out[0]);
    const std::vector<std::string> texts = ReadToEnd(descriptors);
    EXPECT_EQ(vorl.Wait(), 0);
    const std::string all = sink == Sink::kFile ? test::ReadFile(logs / "out") : early + texts[1];
    EXPECT_EQ(test::AsLiteral(all), test::AsLiteral(expected));
    EXPECT_EQ(test::AsLiteral(texts[0]), test::AsLiteral(kInfoNotice));
    EXPECT_EQ(test::ReadFile(dir / "x.bin"), data);
  }
}

// A standard output that refuses every write: the decoding and its notice
// are untouched.
TEST(StandardOutput, FailingWritesDoNotStopTheDecoding) {
  const std::string data = SeededBytes(300000, 23);
  const std::vector<std::string> parts = EncodeMultipart(data, "x.bin", 1000);
  ScratchDir dir;
  std::string source;
  for (const std::string& part : parts) source += part;
  WriteFile(dir / "a.txt", source);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  int errPipe[2];
  ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  VorlProcess vorl({"./a.txt"}, dir.path(), full, errPipe[1]);
  close(full);
  close(errPipe[1]);
  const std::vector<std::string> err = ReadToEnd({errPipe[0]});
  EXPECT_EQ(vorl.Wait(), 0);
  EXPECT_EQ(test::AsLiteral(err[0]), test::AsLiteral(kInfoNotice));
  ExpectFiles(dir.path(), {{"a.txt", source}, {"x.bin", data}, {"x.bin(300000).dec", ""}});
}

}  // namespace
}  // namespace vorl::e2e
