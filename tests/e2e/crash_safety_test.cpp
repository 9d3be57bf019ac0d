// vorl keeps multipart postings on disk between runs, so a run that is killed at any
// moment must leave files that are still true and that a later run can finish. This
// test kills the real binary many times at moments spread over a whole run, checks
// after every kill that no received byte is wrong and that the records on disk agree
// with the work files, and in the end lets the program finish what the kills left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/posting_check.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace {

using vorl::test::AsLiteral;
using vorl::test::CheckPosting;
using vorl::test::EncodeMultipart;
using vorl::test::Posting;
using vorl::test::PostingCheck;
using vorl::test::PostingState;
using vorl::test::ReadFile;
using vorl::test::RunResult;
using vorl::test::RunVorl;
using vorl::test::ScratchDir;
using vorl::test::SeededBytes;
using vorl::test::VorlBinary;
using vorl::test::WriteFile;
using Clock = std::chrono::steady_clock;

// What a kill left behind, counted only to show where the kills landed.
struct KillTally {
  int rounds = 0;
  int killed = 0;         // the process was still running when the signal came
  int beforeAnyFile = 0;  // it had not yet made a single file
  int finishedFirst = 0;  // it had already exited
  int withFillFile = 0;   // a work file was being filled under its ".new" name
  int withPartTemp = 0;   // a new part-info list was written but not yet renamed
  int withHalfDone = 0;   // some posting had a work file and missing ranges
  int withUnrenamed = 0;  // a posting was recorded as finished but not yet renamed
};

std::vector<Posting> MakePostings() {
  // Sizes that are not multiples of their part size, so every posting ends on a short part.
  std::vector<Posting> postings = {
      {"alpha.bin", SeededBytes(1'500'000, 9101), 40'000},
      {"beta.dat", SeededBytes(700'001, 9202), 25'000},
      {"README", SeededBytes(250'003, 9303), 20'000},
      {"holiday photos.jpg", SeededBytes(1'999'999, 9404), 50'000},
  };
  return postings;
}

// Spreads the parts of all postings, in a fixed shuffled order and with every seventh
// part given twice, over `sourceCount` news-like text files "news01.txt" and on.
void WriteSources(const ScratchDir& dir, const std::vector<Posting>& postings, int sourceCount) {
  std::mt19937 shuffle(20240611u);
  std::vector<std::string> blocks;
  for (const Posting& posting : postings) {
    const std::vector<std::string> parts =
        EncodeMultipart(posting.data, posting.name, posting.partSize);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string header = "From: poster@example.invalid\r\nSubject: " + posting.name + " (" +
                                 std::to_string(i + 1) + "/" + std::to_string(parts.size()) +
                                 ")\r\n\r\n";
      blocks.push_back(header + parts[i] + "-- \r\n\r\n");
      if (i % 7 == 3) blocks.push_back(header + parts[i] + "\r\n");
    }
  }
  // A hand-written Fisher-Yates: std::shuffle may order differently between libraries.
  for (std::size_t i = blocks.size(); i > 1; --i) {
    std::swap(blocks[i - 1], blocks[shuffle() % i]);
  }
  std::vector<std::string> sources(static_cast<std::size_t>(sourceCount),
                                   "Path: news.example.invalid\r\nNewsgroups: alt.test\r\n\r\n");
  for (const std::string& block : blocks) {
    sources[shuffle() % sources.size()] += block;
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "news%02zu.txt", i + 1);
    WriteFile(dir / name, sources[i]);
  }
}

// Removes everything but the source files, so the next run starts from nothing.
void RemoveOutputs(const ScratchDir& dir) {
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".txt") doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) std::filesystem::remove(path);
}

std::set<std::string> FileNames(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Starts `vorl '*.txt'` in `directory` with standard output to `outPath` and standard
// error to `errPath`. Returns the process id, or -1.
pid_t StartVorl(const std::string& directory, const std::string& outPath,
                const std::string& errPath) {
  // Everything the child touches is prepared before fork: it only makes
  // async-signal-safe calls until exec.
  std::string arg0 = "vorl";
  std::string arg1 = "*.txt";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const char* binary = VorlBinary();
  const pid_t child = fork();
  if (child != 0) return child;
  const int input = open("/dev/null", O_RDONLY);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || out < 0 || err < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
      chdir(directory.c_str()) != 0) {
    _exit(126);
  }
  execv(binary, argv);
  _exit(127);
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Checks every posting and tallies the half-made states; `allFinished` tells whether
// each one is recorded as finished.
std::string CheckAll(const ScratchDir& dir, const std::vector<Posting>& postings, KillTally& tally,
                     bool& allFinished) {
  allFinished = true;
  for (const Posting& posting : postings) {
    const PostingCheck check = CheckPosting(dir, posting);
    switch (check.state) {
      case PostingState::kUnsound:
        return check.error;
      case PostingState::kHalfDone:
        ++tally.withHalfDone;
        break;
      case PostingState::kUnrenamed:
        ++tally.withUnrenamed;
        break;
      case PostingState::kNothing:
      case PostingState::kFinished:
        break;
    }
    allFinished = allFinished && (check.state == PostingState::kFinished ||
                                  check.state == PostingState::kUnrenamed);
  }
  return "";
}

// Messages that only a posting damaged on disk, or a failed file operation, brings out.
std::string ForbiddenMessage(const std::string& out) {
  for (const char* message : {"Size mismatch", "Corrupt part-info", "Cannot"}) {
    if (out.find(message) != std::string::npos) return message;
  }
  return "";
}

std::string Excerpt(const std::string& text) {
  return AsLiteral(text.size() <= 3000 ? text : text.substr(0, 3000) + "...");
}

TEST(CrashSafety, KilledRunsLeaveRecordsThatStayTrueAndComplete) {
  const std::vector<Posting> postings = MakePostings();
  ScratchDir dir;
  ScratchDir logs;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_FALSE(logs.path().empty());
  WriteSources(dir, postings, 48);
  const std::set<std::string> sourceNames = FileNames(dir.path());
  const std::string outPath = logs / "stdout";
  const std::string errPath = logs / "stderr";

  // One undisturbed run from nothing, to scale the kill moments to this machine and
  // build; it must also finish every posting, or the kills below would test little.
  KillTally unused;
  const Clock::time_point fullStart = Clock::now();
  const pid_t first = StartVorl(dir.path(), outPath, errPath);
  ASSERT_GT(first, 0) << "fork failed: " << std::strerror(errno);
  const int firstStatus = WaitFor(first);
  const auto fullRun = Clock::now() - fullStart;
  ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0)
      << DescribeStatus(firstStatus) << "\nstderr: " << Excerpt(ReadFile(errPath));
  bool allFinished = false;
  std::string error = CheckAll(dir, postings, unused, allFinished);
  ASSERT_TRUE(error.empty()) << "after the undisturbed run: " << error;
  ASSERT_TRUE(allFinished) << "the undisturbed run did not finish every posting; stdout: "
                           << Excerpt(ReadFile(outPath));
  ASSERT_EQ(ForbiddenMessage(ReadFile(outPath)), "") << Excerpt(ReadFile(outPath));

  // Start-up, the fills and the first records all happen within the first few
  // milliseconds, so a third of the kills fall evenly into the first tenth of a run;
  // the rest are squared uniform numbers, still crowded towards the start, over a range
  // past a full run, so that some runs finish and some are killed near their end.
  const double fullMicros =
      std::max(1.0, double(std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count()));
  std::mt19937 moments(77003u);
  constexpr int kRounds = 90;
  const auto budget = std::chrono::seconds(40);
  const Clock::time_point roundsStart = Clock::now();
  KillTally tally;
  RemoveOutputs(dir);
  for (int round = 0; round < kRounds && Clock::now() - roundsStart < budget; ++round) {
    // Half of the rounds start from nothing, so fills and first records are hit often;
    // the others go on from what the previous kill left.
    const bool fresh = (moments() & 1u) != 0;
    if (fresh || allFinished) RemoveOutputs(dir);
    const bool early = moments() % 3 == 0;
    const double u = double(moments()) / 4294967296.0;
    const double fraction = early ? 0.1 * u : 1.2 * u * u;
    const auto delay = std::chrono::microseconds(static_cast<long long>(fraction * fullMicros));

    const Clock::time_point start = Clock::now();
    const pid_t child = StartVorl(dir.path(), outPath, errPath);
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    std::this_thread::sleep_until(start + delay);
    kill(child, SIGKILL);  // not yet reaped, so the id cannot belong to another process
    const int status = WaitFor(child);
    ++tally.rounds;
    const std::string context = "round " + std::to_string(round) + ", kill after " +
                                std::to_string(delay.count()) + " us (full run " +
                                std::to_string(static_cast<long long>(fullMicros)) + " us): ";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++tally.killed;
    } else {
      ++tally.finishedFirst;
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << context << "vorl ended by itself with " << DescribeStatus(status)
          << "\nstderr: " << Excerpt(ReadFile(errPath));
    }
    const std::string out = ReadFile(outPath);
    ASSERT_EQ(ForbiddenMessage(out), "") << context << "stdout so far: " << Excerpt(out);

    const std::set<std::string> names = FileNames(dir.path());
    if (names == sourceNames) ++tally.beforeAnyFile;
    for (const std::string& name : names) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) ++tally.withFillFile;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".des") == 0) ++tally.withPartTemp;
    }
    error = CheckAll(dir, postings, tally, allFinished);
    ASSERT_TRUE(error.empty()) << context << error;
  }

  // Whatever the last kill left, full runs over all sources finish every posting: a
  // part cut off in the middle comes again from its source file.
  RunResult result;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    result = RunVorl({"*.txt"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << "completion run " << attempt;
    ASSERT_EQ(ForbiddenMessage(result.out), "")
        << "completion run " << attempt << " stdout: " << Excerpt(result.out);
    EXPECT_EQ(result.err, "") << "completion run " << attempt << " stdout: " << Excerpt(result.out);
    error = CheckAll(dir, postings, unused, allFinished);
    ASSERT_TRUE(error.empty()) << "after completion run " << attempt << ": " << error;
    if (allFinished) break;
  }
  ASSERT_TRUE(allFinished) << "postings still unfinished after two full runs; last stdout: "
                           << Excerpt(result.out);
  std::set<std::string> expected = sourceNames;
  for (const Posting& posting : postings) {
    EXPECT_EQ(ReadFile(dir / posting.name), posting.data)
        << posting.name << " is not the original (" << posting.data.size() << " bytes)";
    EXPECT_EQ(ReadFile(dir / posting.PartInfoName()), "") << posting.PartInfoName();
    expected.insert(posting.name);
    expected.insert(posting.PartInfoName());
  }
  // Files a kill left half-made (a fill under ".new", a list under ".des") are taken up
  // again by the runs that redo their step, so none may outlive the completion.
  EXPECT_EQ(FileNames(dir.path()), expected);

  std::printf(
      "[ crash    ] %d rounds: %d killed, %d had exited; after a kill: %d before any file, "
      "%d with a fill file, "
      "%d with an unrenamed part list, %d postings half done, %d finished but not renamed\n",
      tally.rounds, tally.killed, tally.finishedFirst, tally.beforeAnyFile, tally.withFillFile,
      tally.withPartTemp, tally.withHalfDone, tally.withUnrenamed);
}

}  // namespace
