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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace {

using vorl::test::AsLiteral;
using vorl::test::EncodeMultipart;
using vorl::test::Exists;
using vorl::test::ReadFile;
using vorl::test::RunResult;
using vorl::test::RunVorl;
using vorl::test::ScratchDir;
using vorl::test::SeededBytes;
using vorl::test::VorlBinary;
using vorl::test::WriteFile;
using Clock = std::chrono::steady_clock;

struct Posting {
  std::string name;
  std::string data;
  long long partSize;

  std::string Sized(const char* suffix) const {
    return name + "(" + std::to_string(data.size()) + ")" + suffix;
  }
  std::string WorkName() const { return Sized(".tmp"); }
  std::string PartInfoName() const { return Sized(".dec"); }
};

struct Range {
  long long first;
  long long last;
};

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

// Reads "first,last\r\n" lines strictly; anything else is an error, as the program only
// ever renames a complete list into place.
bool ParseRanges(const std::string& text, long long size, std::vector<Range>& ranges,
                 std::string& error) {
  std::size_t at = 0;
  long long previousLast = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t comma = line.find(',');
    // At most 18 digits each, so that stoll cannot overflow.
    const bool digitsOnly = comma != std::string::npos && comma > 0 && comma <= 18 &&
                            comma + 1 < line.size() && line.size() - comma - 1 <= 18 &&
                            line.find_first_not_of("0123456789") == comma &&
                            line.find_first_not_of("0123456789", comma + 1) == std::string::npos;
    if (end == std::string::npos || !digitsOnly) {
      error = "part-info file does not read as \"first,last\\r\\n\" lines: " +
              AsLiteral(text.substr(0, 400));
      return false;
    }
    const Range range{std::stoll(line.substr(0, comma)), std::stoll(line.substr(comma + 1))};
    if (range.first <= previousLast || range.first > range.last || range.last > size) {
      error = "part-info file lists a range out of order or outside 1.." + std::to_string(size) +
              ": " + AsLiteral(text.substr(0, 400));
      return false;
    }
    ranges.push_back(range);
    previousLast = range.last;
    at = end + 2;
  }
  return true;
}

// The byte ranges (1-based, inclusive) that `missing` does not list.
std::vector<Range> ReceivedRanges(const std::vector<Range>& missing, long long size) {
  std::vector<Range> received;
  long long next = 1;
  for (const Range& range : missing) {
    if (range.first > next) received.push_back({next, range.first - 1});
    next = range.last + 1;
  }
  if (next <= size) received.push_back({next, size});
  return received;
}

// An empty string when `actual` holds the original bytes in `range`, else where it differs.
std::string CompareRange(const std::string& actual, const std::string& original, Range range,
                         const std::string& what) {
  const auto offset = static_cast<std::size_t>(range.first - 1);
  const auto length = static_cast<std::size_t>(range.last - range.first + 1);
  if (std::memcmp(actual.data() + offset, original.data() + offset, length) == 0) return "";
  std::size_t bad = offset;
  while (actual[bad] == original[bad]) ++bad;
  std::ostringstream message;
  message << what << " differs from the original in the received range " << range.first << ","
          << range.last << ", first at position " << bad + 1 << " (byte "
          << int(static_cast<unsigned char>(actual[bad])) << " instead of "
          << int(static_cast<unsigned char>(original[bad])) << ")";
  return message.str();
}

// Checks the files of one posting as a kill may have left them. Returns an empty string
// when they are sound, else what is wrong. Updates the tally of interrupted states.
std::string CheckPosting(const ScratchDir& dir, const Posting& posting, KillTally& tally,
                         bool& finished) {
  const long long size = static_cast<long long>(posting.data.size());
  const std::string infoPath = dir / posting.PartInfoName();
  const std::string workPath = dir / posting.WorkName();
  const std::string targetPath = dir / posting.name;
  const bool hasInfo = Exists(infoPath);
  const bool hasWork = Exists(workPath);
  const bool hasTarget = Exists(targetPath);
  const std::string where = "posting \"" + posting.name + "\": ";
  finished = false;

  std::string work;
  if (hasWork) {
    work = ReadFile(workPath);
    if (static_cast<long long>(work.size()) != size) {
      return where + "work file has " + std::to_string(work.size()) + " bytes instead of " +
             std::to_string(size);
    }
  }
  if (!hasInfo) {
    // The record is only ever replaced in one step, so a work file never stands alone.
    if (hasWork) return where + "work file present but part-info file absent";
    if (hasTarget) return where + "target present but part-info file absent";
    return "";
  }

  const std::string info = ReadFile(infoPath);
  if (info.empty()) {
    finished = true;
    if (hasTarget) {
      if (hasWork) return where + "work file still present beside the finished target";
      const std::string target = ReadFile(targetPath);
      if (static_cast<long long>(target.size()) != size) {
        return where + "finished target has " + std::to_string(target.size()) +
               " bytes instead of " + std::to_string(size);
      }
      return CompareRange(target, posting.data, {1, size}, where + "finished target");
    }
    // Recorded as finished but killed before the final rename: the work file must be whole.
    if (!hasWork) {
      return where + "part-info file is empty but neither target nor work file exists";
    }
    ++tally.withUnrenamed;
    return CompareRange(work, posting.data, {1, size},
                        where + "work file beside an empty part-info file");
  }

  if (hasTarget) return where + "target present while the part-info file lists missing ranges";
  std::vector<Range> missing;
  std::string error;
  if (!ParseRanges(info, size, missing, error)) return where + error;
  const std::vector<Range> received = ReceivedRanges(missing, size);
  if (!hasWork) {
    if (!received.empty()) {
      return where + "part-info file records the received range " +
             std::to_string(received.front().first) + "," + std::to_string(received.front().last) +
             " but there is no work file";
    }
    return "";
  }
  ++tally.withHalfDone;
  for (const Range& range : received) {
    std::string mismatch = CompareRange(work, posting.data, range, where + "work file");
    if (!mismatch.empty()) return mismatch;
  }
  return "";
}

// Checks every posting; `allFinished` tells whether each one is recorded as finished.
std::string CheckAll(const ScratchDir& dir, const std::vector<Posting>& postings, KillTally& tally,
                     bool& allFinished) {
  allFinished = true;
  for (const Posting& posting : postings) {
    bool finished = false;
    std::string error = CheckPosting(dir, posting, tally, finished);
    if (!error.empty()) return error;
    allFinished = allFinished && finished;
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
