// A person at a terminal: with standard error on a terminal, a progress line
// is drawn there and erased before the end-of-run notice, and a summary in
// words follows; standard output is the same byte for byte, and nothing of it
// appears when standard error is no terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/eventually.h"
#include "tests/support/limits.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/vorl_process.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::EncodePart;
using test::EncodeSinglePart;
using test::PseudoTerminal;
using test::ReadToEnd;
using test::ReferenceCrc32;
using test::RunResult;
using test::RunVorl;
using test::ScratchDir;
using test::ScreenText;
using test::SeededBytes;
using test::TerminalScreen;
using test::VorlProcess;
using test::WriteFile;

// The summary ends with how long the run took, which no test can know: its
// seconds are read as "T".
std::string WithTimeAsT(std::string text) {
  for (std::size_t at = text.find("In "); at != std::string::npos; at = text.find("In ", at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const std::size_t digits = at + 3;
    std::size_t end = digits;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.')) {
      ++end;
    }
    if (end > digits && text.compare(end, 4, " s: ") == 0) text.replace(digits, end - digits, "T");
  }
  return text;
}

// The last line of a summary of a run that decoded `megabytes` (as printed).
std::string TimeLine(const std::string& megabytes = "0.0") {
  return "In T s: " + megabytes + " MB decoded.\r\n";
}

struct TerminalRun {
  RunResult result;  // out and err as read, exit status
  double seconds = 0;
};

// Runs vorl with standard error on a terminal, and standard output on the
// same terminal (`outputToo`) or in a file (on a pipe nothing is drawn).
TerminalRun RunAtTerminal(const std::vector<std::string>& arguments, const std::string& directory,
                          bool outputToo) {
  TerminalRun run;
  PseudoTerminal terminal;
  if (!terminal.ok()) return run;
  ScratchDir outputDirectory;
  const std::string outputPath = outputDirectory / "out";
  const int outFile =
      outputToo ? -1 : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (!outputToo && outFile < 0) {
    ADD_FAILURE() << "cannot create " << outputPath;
    return run;
  }
  const auto start = std::chrono::steady_clock::now();
  VorlProcess vorl(arguments, directory, outputToo ? terminal.terminal() : outFile,
                   terminal.terminal());
  terminal.CloseTerminal();
  if (outFile >= 0) close(outFile);
  const std::vector<std::string> texts = ReadToEnd({dup(terminal.master())});
  run.result.exitStatus = vorl.Wait();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.result.err = WithTimeAsT(texts[0]);
  if (!outputToo) run.result.out = test::ReadFile(outputPath);
  return run;
}

// Every kind of outcome the summary tells of, one source file each.
Files MixedSources() {
  const std::string good = SeededBytes(500, 1);
  const std::string damaged = SeededBytes(400, 2);
  const std::string posting = SeededBytes(900, 3);
  const std::string whole = SeededBytes(600, 4);
  std::string damagedBlock = EncodeSinglePart(damaged, "b.bin");
  damagedBlock = ReplaceOnce(damagedBlock, "crc32=" + Hex8(ReferenceCrc32(damaged)),
                             "crc32=" + Hex8(ReferenceCrc32(damaged) ^ 1));
  const std::string cut = EncodeSinglePart(SeededBytes(1000, 5), "f.bin");
  return {
      {"a.txt", EncodeSinglePart(good, "a.bin")},
      {"b.txt", damagedBlock},
      {"c.txt", EncodePart(posting, "p.bin", 1, 1, 300)},
      {"d.txt", EncodePart(posting, "p.bin", 2, 301, 600)},
      {"e.txt", "no yEnc here\r\njust text\r\n"},
      {"f.txt", cut.substr(0, cut.find("=yend"))},
      // One name component longer than the file system allows: the final
      // link fails with ENAMETOOLONG.
      {"g.txt", EncodeSinglePart(good, std::string(252, 'n') + ".bin")},
      {"h.txt", EncodePart(whole, "q.bin", 1, 1, 200) + EncodePart(whole, "q.bin", 2, 201, 600)},
  };
}

const std::string kMixedSummary =
    "Summary: 8 files read, 3 files stored, 4 parts received.\r\n"
    "1 posting completed:\r\n"
    "  q.bin (completed with part 2 from h.txt)\r\n"
    "1 posting still incomplete, with the part-info file that lists what is missing:\r\n"
    "  p.bin(900).dec (part 3 missing)\r\n"
    "1 file held no yEnc block:\r\n"
    "  e.txt\r\n"
    "4 failures:\r\n"
    "  b.txt: Corrupt yEnc binary - CRC mismatch (b(crc=2545a85c).bin)\r\n"
    "  f.txt: Unexpected eof in yEncoded file\r\n"
    "  f.txt: Tamsel failed (reason: 1)\r\n"
    "  g.txt: Cannot create target file (" +
    std::string(252, 'n') +
    ".bin) [reason: 36]\r\n"
    "Error number 36: File name too long\r\n"
    "Tamsel failed (reason: 1): the block ended early: its file ended, or a =ybegin line came, "
    "before its =yend line\r\n" +
    TimeLine();

// The same sources in each of `directories`: one run watched, one plain.
void WriteSourcesTo(const Files& sources, std::initializer_list<const ScratchDir*> directories) {
  for (const ScratchDir* directory : directories) {
    for (const auto& [name, content] : sources) WriteFile(*directory / name, content);
  }
}

struct BothWays {
  RunResult piped;         // in `plain`, standard error on a pipe
  TerminalRun atTerminal;  // in `watched`, standard error on a terminal
};

// Runs vorl with `arguments` over the same `sources` in `plain` and in
// `watched`, as RunVorl and as RunAtTerminal (with `outputToo`).
BothWays RunBothWays(const Files& sources, const std::vector<std::string>& arguments,
                     bool outputToo, const ScratchDir& plain, const ScratchDir& watched) {
  WriteSourcesTo(sources, {&plain, &watched});
  return {RunVorl(arguments, plain.path()), RunAtTerminal(arguments, watched.path(), outputToo)};
}

TEST(Terminal, StandardOutputAndFilesAreTheSameWhenStandardErrorIsATerminal) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  const Files sources = MixedSources();
  ScratchDir plain;
  ScratchDir watched;
  const auto [piped, atTerminal] = RunBothWays(sources, {"*.txt"}, false, plain, watched);

  EXPECT_TRUE(atTerminal.result.out == piped.out)
      << "stdout at a terminal:\n"
      << test::AsLiteral(atTerminal.result.out) << "\nwithout:\n"
      << test::AsLiteral(piped.out);
  EXPECT_EQ(atTerminal.result.exitStatus, 0);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_TRUE(test::ListFiles(watched.path()) == test::ListFiles(plain.path()));
  // Without a terminal: the notice alone, not a byte more.
  EXPECT_EQ(test::AsLiteral(piped.err), test::AsLiteral(kErrorNotice));

  // At the terminal: the progress line first, drawn from the first file on
  // and erased before the notice; the summary in words after it.
  const std::string& err = atTerminal.result.err;
  const std::string tail = kErrorNotice + kMixedSummary;
  ASSERT_GE(err.size(), tail.size()) << test::AsLiteral(err);
  EXPECT_EQ(test::AsLiteral(err.substr(err.size() - tail.size())), test::AsLiteral(tail));
  const std::string progress = err.substr(0, err.size() - tail.size());
  EXPECT_EQ(progress.rfind("\r0/8 files  a.txt  0.0 MB", 0), 0u) << test::AsLiteral(progress);
  EXPECT_EQ(ScreenText(progress), "") << test::AsLiteral(progress);
  EXPECT_EQ(ScreenText(err), ScreenText(tail));
}

// The option form is watched as the first form is: the same progress line and
// the same summary in words after its notice.
TEST(Terminal, TheOptionFormDrawsAndSumsUpAsWell) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  ScratchDir plain;
  ScratchDir watched;
  const auto [piped, atTerminal] =
      RunBothWays(MixedSources(), {"-o", ".", "*.txt"}, false, plain, watched);
  EXPECT_EQ(atTerminal.result.exitStatus, 2);
  EXPECT_TRUE(atTerminal.result.out == piped.out) << test::AsLiteral(atTerminal.result.out);
  EXPECT_EQ(test::AsLiteral(piped.err), test::AsLiteral(kErrorNotice));
  const std::string& err = atTerminal.result.err;
  // Every file the run writes, the part-info file too, is named in "./".
  const std::string tail =
      kErrorNotice +
      ReplaceOnce(ReplaceOnce(ReplaceOnce(kMixedSummary, "  p.bin(900).dec", "  ./p.bin(900).dec"),
                              "  q.bin", "  ./q.bin"),
                  "target file (n", "target file (./n");
  ASSERT_GE(err.size(), tail.size()) << test::AsLiteral(err);
  EXPECT_EQ(test::AsLiteral(err.substr(err.size() - tail.size())), test::AsLiteral(tail));
  EXPECT_EQ(err.rfind("\r0/8 files  a.txt", 0), 0u) << test::AsLiteral(err);
  EXPECT_EQ(ScreenText(err), ScreenText(tail));
}

TEST(Terminal, OneFileDrawsOneLineAndErasesItBeforeTheNotice) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  const std::string data = SeededBytes(700, 6);
  const std::string block = EncodeSinglePart(data, "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", block);
  const TerminalRun run = RunAtTerminal({"./a.txt"}, dir.path(), false);
  // Drawn once, when the file begins: a run this short meets no second look
  // at the clock.
  const std::string line = "0/1 files  ./a.txt  0.0 MB";
  EXPECT_EQ(
      test::AsLiteral(run.result.err),
      test::AsLiteral("\r" + line + "\r" + std::string(line.size(), ' ') + "\r" + kInfoNotice +
                      "Summary: 1 file read, 1 file stored, 0 parts received.\r\n" + TimeLine()));
  EXPECT_EQ(test::AsLiteral(run.result.out),
            test::AsLiteral(kBanner + "Decoded:  ./a.txt --> ./x.bin\r\n"));
  EXPECT_EQ(run.result.exitStatus, 0);
  EXPECT_EQ(test::ReadFile(dir / "x.bin"), data);
}

TEST(Terminal, ProgressLineLeavesNothingAmongTheMessagesOnTheSameTerminal) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  const Files sources = MixedSources();
  ScratchDir plain;
  ScratchDir watched;
  const auto [piped, atTerminal] = RunBothWays(sources, {"*.txt", "/a"}, true, plain, watched);
  EXPECT_EQ(atTerminal.result.exitStatus, 0);
  EXPECT_EQ(ScreenText(atTerminal.result.err),
            ScreenText(piped.out + kErrorNotice + kMixedSummary));
}

TEST(Terminal, ProgressLineIsRedrawnAtMostFourTimesASecond) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  constexpr int kFiles = 300;
  ScratchDir dir;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::string("f").append(std::to_string(1000 + i));
    WriteFile(dir / (name + ".txt"), EncodeSinglePart(SeededBytes(64, 7 + i), name + ".bin"));
  }
  const TerminalRun run = RunAtTerminal({"*.txt"}, dir.path(), false);
  EXPECT_EQ(run.result.exitStatus, 0);
  const std::string& err = run.result.err;
  std::size_t draws = 0;
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    if (err[i] == '\r' && err[i + 1] >= '0' && err[i + 1] <= '9') ++draws;
  }
  EXPECT_GE(draws, 1u);
  EXPECT_LE(static_cast<double>(draws), 2 + run.seconds * 4) << run.seconds << " s";
  EXPECT_EQ(err.rfind("\r0/300 files  f1000.txt  0.0 MB", 0), 0u) << test::AsLiteral(err);
  EXPECT_EQ(ScreenText(err),
            "Summary: 300 files read, 300 files stored, 0 parts received.\n"
            "In T s: 0.0 MB decoded.\n");
}

// Runs vorl with one of its standard streams on a terminal and the other on
// a pipe: standard output on the terminal (`outputAtTerminal`) or standard
// error. Returns what standard output and standard error received.
RunResult RunSplit(const std::vector<std::string>& arguments, const std::string& directory,
                   bool outputAtTerminal) {
  RunResult result;
  PseudoTerminal terminal;
  int other[2];
  if (!terminal.ok() || pipe2(other, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no terminal or no pipe";
    return result;
  }
  VorlProcess vorl(arguments, directory, outputAtTerminal ? terminal.terminal() : other[1],
                   outputAtTerminal ? other[1] : terminal.terminal());
  terminal.CloseTerminal();
  close(other[1]);
  const std::vector<std::string> texts = ReadToEnd({dup(terminal.master()), other[0]});
  result.exitStatus = vorl.Wait();
  result.out = texts[outputAtTerminal ? 0 : 1];
  result.err = WithTimeAsT(texts[outputAtTerminal ? 1 : 0]);
  return result;
}

TEST(Terminal, NothingIsAddedWhenOnlyStandardOutputIsATerminal) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  const Files sources = MixedSources();
  ScratchDir plain;
  ScratchDir watched;
  WriteSourcesTo(sources, {&plain, &watched});
  const RunResult piped = RunVorl({"*.txt"}, plain.path());
  const RunResult split = RunSplit({"*.txt"}, watched.path(), true);
  EXPECT_EQ(split.exitStatus, 0);
  // The terminal receives exactly the bytes of a pipe: raw mode changes none.
  EXPECT_EQ(test::AsLiteral(split.out), test::AsLiteral(piped.out));
  EXPECT_EQ(test::AsLiteral(split.err), test::AsLiteral(kErrorNotice));
}

TEST(Terminal, NothingIsDrawnWhileStandardOutputIsAPipe) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  // A pager downstream may own the terminal: vorl draws nothing on it.
  ScratchDir plain;
  ScratchDir watched;
  WriteSourcesTo(MixedSources(), {&plain, &watched});
  const RunResult piped = RunVorl({"*.txt"}, plain.path());
  const RunResult split = RunSplit({"*.txt"}, watched.path(), false);
  EXPECT_EQ(split.exitStatus, 0);
  EXPECT_EQ(test::AsLiteral(split.err), test::AsLiteral(kErrorNotice));
  EXPECT_EQ(test::AsLiteral(split.out), test::AsLiteral(piped.out));
}

// Names that would retitle the window (OSC), clear the screen (CSI 2J) or
// start a sequence through the C1 control CSI (U+009B) if shown raw.
const std::string kTitleEscape = "\x1b]0;owned\x07";
const std::string kClear = "\x1b[2J";
const std::string kC1Clear =
    "\xc2\x9b"
    "2J";

// A source named with the escapes, holding a block announced with them, a
// posting still incomplete under them, and a source without a block.
Files HostileSources() {
  const std::string posting = SeededBytes(900, 11);
  return {
      {"a" + kC1Clear + kTitleEscape + ".txt",
       EncodeSinglePart(SeededBytes(300, 10), "t" + kTitleEscape + kClear + ".bin")},
      {"b.txt", EncodePart(posting, "p" + kC1Clear + kTitleEscape + ".bin", 1, 1, 300)},
      {"c" + kClear +
           "\xc2\x9d"
           "0;x\x07.txt",
       "no yEnc here\r\n"},
  };
}

TEST(Terminal, NamesFromArticlesReachTheTerminalWithTheirControlsAsQuestionMarks) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  const Files sources = HostileSources();
  ScratchDir plain;
  ScratchDir watched;
  const auto [piped, run] = RunBothWays(sources, {"*.txt"}, true, plain, watched);
  EXPECT_EQ(run.result.exitStatus, 0);

  // A pipe gets the names as they are, byte for byte.
  EXPECT_EQ(test::AsLiteral(piped.out),
            test::AsLiteral(kBanner + "Decoded:  a" + kC1Clear + kTitleEscape + ".txt --> t" +
                            kTitleEscape + kClear + ".bin\r\n" + "Part#  1: b.txt --> p" +
                            kC1Clear + kTitleEscape + ".bin\r\n"));
  // The terminal shows each control as "?", on standard output, on the
  // progress line and in the summary, and nothing retitles or clears it.
  TerminalScreen screen(80);
  screen.Feed(run.result.err);
  EXPECT_EQ(screen.title(), "");
  EXPECT_EQ(screen.clears(), 0);
  EXPECT_EQ(screen.Text(),
            "\n"
            "Vorl version 1\n"
            "\n"
            "Decoded:  a?2J?]0;owned?.txt --> t?]0;owned??[2J.bin\n"
            "Part#  1: b.txt --> p?2J?]0;owned?.bin\n"
            "Summary: 3 files read, 1 file stored, 1 part received.\n"
            "1 posting still incomplete, with the part-info file that lists what is missing:\n"
            "  p?2J?]0;owned?.bin(900).dec (parts 2-3 missing)\n"
            "1 file held no yEnc block:\n"
            "  c?[2J?0;x?.txt\n"
            "In T s: 0.0 MB decoded.\n");
  EXPECT_EQ(run.result.err.find('\x1b'), std::string::npos) << test::AsLiteral(run.result.err);
  EXPECT_EQ(run.result.err.find("\xc2\x9b"), std::string::npos) << test::AsLiteral(run.result.err);
  // The files are stored under the names as announced.
  EXPECT_TRUE(test::ListFiles(watched.path()) == test::ListFiles(plain.path()));

  // A second argument that the shell found is a name too.
  const TerminalRun ignored = RunAtTerminal({"./b.txt", "x" + kTitleEscape}, watched.path(), false);
  TerminalScreen warned(80);
  warned.Feed(ignored.result.err);
  EXPECT_EQ(warned.title(), "");
  EXPECT_EQ(warned.Text().rfind("vorl: second argument ignored: x?]0;owned? (quote a pattern: "
                                "vorl '*.txt')\n",
                                0),
            0u)
      << warned.Text();
}

TEST(Terminal, TheSummaryTakesNoErrorNumberFromTheTextOfAnArticle) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  // The header line is printed inside "(...)": its own "(code=28" then ends
  // the message as a failure to write would.
  ScratchDir dir;
  WriteFile(dir / "a.txt", "=ybegin line=128 size=3 (code=28\r\nabc\r\n=yend size=3\r\n");
  const TerminalRun run = RunAtTerminal({"*.txt"}, dir.path(), false);
  EXPECT_EQ(test::AsLiteral(run.result.out),
            test::AsLiteral(kBanner + "'name=' not found in =ybegin line. (=ybegin line=128 size=3 "
                                      "(code=28)\r\n"
                                      "\r\n1 error(s) during decoding.\r\n"));
  EXPECT_EQ(
      ScreenText(run.result.err),
      ScreenText(
          kErrorNotice +
          "Summary: 1 file read, 0 files stored, 0 parts received.\r\n"
          "1 failure:\r\n"
          "  a.txt: 'name=' not found in =ybegin line. (=ybegin line=128 size=3 (code=28)\r\n" +
          TimeLine()))
      << test::AsLiteral(run.result.err);
}

// Counts the progress lines drawn in `bytes`.
std::size_t Draws(const std::string& bytes, const std::string& start) {
  std::size_t draws = 0;
  for (std::size_t at = bytes.find(start); at != std::string::npos;
       at = bytes.find(start, at + 1)) {
    ++draws;
  }
  return draws;
}

// vorl reading the source `name` in `dir` from a FIFO, with standard error on
// a terminal `columns` wide and standard output in a file, so that the test
// says when the run goes on: the first progress line is drawn before the
// source opens, the next ones as what the test writes is decoded.
class FifoRun {
 public:
  FifoRun(const ScratchDir& dir, const std::string& name, int columns)
      : fifoPath_(dir / name), outputPath_(output_ / "out"), terminal_(columns) {
    if (mkfifo(fifoPath_.c_str(), 0600) != 0 || !terminal_.ok()) return;
    const int outFile = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outFile < 0) return;
    vorl_ = std::make_unique<VorlProcess>(std::vector<std::string>{"./" + name}, dir.path(),
                                          outFile, terminal_.terminal());
    terminal_.CloseTerminal();
    close(outFile);
    master_ = dup(terminal_.master());
  }
  // Should the test stop early, vorl would wait for its FIFO for ever.
  ~FifoRun() {
    if (vorl_ && vorl_->started() && !fed_) kill(vorl_->pid(), SIGKILL);
    if (master_ >= 0) close(master_);
  }

  [[nodiscard]] bool started() const { return vorl_ && vorl_->started() && master_ >= 0; }
  [[nodiscard]] VorlProcess& vorl() { return *vorl_; }
  [[nodiscard]] int masterSide() const { return terminal_.master(); }
  // Reads the terminal until it holds `wanted`.
  bool ReadUntil(std::string& text, std::string_view wanted) {
    return test::ReadUntil(master_, text, wanted, 30000);
  }
  // Writes all of `bytes` into the FIFO and closes it: the source ends.
  bool Feed(const std::string& bytes) {
    int fifo = -1;
    // Opened without waiting once vorl has opened it to read.
    if (!test::Eventually([&] {
          fifo = open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return fifo >= 0;
        })) {
      return false;
    }
    bool whole = fcntl(fifo, F_SETFL, 0) == 0;
    for (std::size_t written = 0; whole && written < bytes.size();) {
      const ssize_t now = write(fifo, bytes.data() + written, bytes.size() - written);
      if (now < 0 && errno == EINTR) continue;
      whole = now > 0;
      if (whole) written += static_cast<std::size_t>(now);
    }
    close(fifo);
    fed_ = whole;
    return whole;
  }
  // The rest of what the terminal shows, once vorl has ended.
  std::string ReadRest() {
    const int master = master_;
    master_ = -1;
    return ReadToEnd({master})[0];
  }
  [[nodiscard]] std::string Output() const { return test::ReadFile(outputPath_); }

 private:
  ScratchDir output_;
  std::string fifoPath_;
  std::string outputPath_;
  PseudoTerminal terminal_;
  std::unique_ptr<VorlProcess> vorl_;
  int master_ = -1;
  bool fed_ = false;
};

TEST(Terminal, TheProgressLineNeverWrapsNorLeavesARowBehindWhenTheTerminalNarrows) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  // A source named with East Asian wide characters (two columns each) and
  // bytes of invalid UTF-8; the line is drawn again once a MiB is decoded.
  std::string name;
  for (int i = 0; i < 45; ++i) name += "\xe4\xb8\x80";
  name += "\xa0\xa0.txt";
  ScratchDir dir;
  const std::string data = SeededBytes(3 << 20, 12);
  FifoRun run(dir, name, 100);
  ASSERT_TRUE(run.started());
  std::string before;
  ASSERT_TRUE(run.ReadUntil(before, " MB")) << test::AsLiteral(before);
  TerminalScreen screen(100);
  screen.Feed(before);
  EXPECT_EQ(screen.RowCount(), 1u) << screen.Text();

  // Narrower now: the terminal cuts its rows, and vorl is told.
  screen.Resize(50);
  winsize size{};
  size.ws_col = 50;
  size.ws_row = 24;
  ASSERT_EQ(ioctl(run.masterSide(), TIOCSWINSZ, &size), 0);
  ASSERT_EQ(kill(run.vorl().pid(), SIGWINCH), 0);
  // Long enough that the first MiB decoded draws the line again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(run.Feed(EncodeSinglePart(data, "x.bin")));
  const std::string after = WithTimeAsT(run.ReadRest());
  EXPECT_EQ(run.vorl().Wait(), 0);
  EXPECT_GE(Draws(after, "\r0/1 files  "), 1u) << test::AsLiteral(after);
  screen.Feed(after);

  // What is left is the notice and the summary, as they show 50 columns
  // wide: no progress row above them, none scrolled up.
  TerminalScreen expected(50);
  expected.Feed(kInfoNotice + "Summary: 1 file read, 1 file stored, 0 parts received.\r\n" +
                TimeLine("3.1"));
  EXPECT_EQ(screen.Text(), expected.Text()) << test::AsLiteral(before + after);
  EXPECT_EQ(test::AsLiteral(run.Output()),
            test::AsLiteral(kBanner + "Decoded:  ./" + name + " --> ./x.bin\r\n"));
  EXPECT_EQ(test::ReadFile(dir / "x.bin"), data);
}

// Whether the process `pid` has ended within `milliseconds` (it is left to be
// reaped).
bool EndsWithin(pid_t pid, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sends `signalNumber` to vorl. ThreadSanitizer holds a signal back until the
// call that it came in returns, and vorl is blocked opening its FIFO: a signal
// that comes just as it enters that call would wait for ever (a run under CI's
// load once did). There, and there only, the signal is sent again until vorl
// ends.
void Interrupt(pid_t pid, int signalNumber) {
  ASSERT_EQ(kill(pid, signalNumber), 0);
  if (!test::BuiltWithThreadSanitizer()) return;
  for (int again = 0; again < 30 && !EndsWithin(pid, 1000); ++again) kill(pid, signalNumber);
}

TEST(Terminal, AnInterruptedRunErasesItsProgressLineAndEndsByTheSignal) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a POSIX terminal (a pseudo-terminal) is no Windows console";
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    ScratchDir dir;
    FifoRun run(dir, "a.txt", 80);
    ASSERT_TRUE(run.started());
    std::string shown;
    ASSERT_TRUE(run.ReadUntil(shown, " MB")) << test::AsLiteral(shown);
    Interrupt(run.vorl().pid(), signalNumber);
    shown += run.ReadRest();
    EXPECT_EQ(run.vorl().Wait(), -1);
    EXPECT_EQ(run.vorl().signal(), signalNumber);
    EXPECT_EQ(ScreenText(shown), "") << test::AsLiteral(shown);
  }
}

}  // namespace
}  // namespace vorl::e2e
